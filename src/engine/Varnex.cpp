#include "engine/Varnex.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"

namespace Varnex {

std::string time_used(long seconds) {
    return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60) + ":" +
           std::to_string(seconds % 60);
}

}  // namespace Varnex

void run_MCIM() {
    const std::time_t start = std::time(nullptr);

    if (g_QTLMapping != 0 && g_QTLMapping != 1)
        throw "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).";

    std::unique_ptr<data> popu(srcType == 0 ? data_creator::malloc_data(srcForm, mapPath, "", txtPath)
                                            : data_creator::malloc_data(srcForm, "", gnoPath, pnoPath));

    // The report replaces an earlier one only when the whole run succeeded.
    SafeOutFile out(prePath, std::string("Can not open report(*.pre) file \"") + prePath + "\".");
    std::ostream& report = out.stream();

    if (g_QTLMapping == 0) {
        std::unique_ptr<MCIM> engine(MCIM_creator::maclloc_MCIM(popu.get()));
        if (!engine)
            throw "No interval mapping method is available for such data (" +
                MCIM_creator::describe(MCIM_creator::design_of(popu.get())) + ")!";
        engine->implement(g_PermuTimes);
        engine->output(report, g_precision, 15, g_ShowF_val, g_ShowF_val);
    } else {
        // No SNP engine is built yet: the factory refuses every design with a
        // message of its own, or finds none.
        MCIM_creator::maclloc_MCIM_S(popu.get());
        throw "No SNP mapping method is available for such data (" +
            MCIM_creator::describe(MCIM_creator::design_of(popu.get())) + ")!";
    }
    popu.reset();

    const long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start));
    const std::string line = "Time used: " + Varnex::time_used(elapsed);
    report << "\n" << line << "\n";
    out.commit();
    std::cout << "\n" << line << "\n";
}

void debug() {
    GlobVarb::set_path(mapPath, "../example/Sim_fourway_1.map", "the map file");
    GlobVarb::set_path(txtPath, "../example/Sim_fourway_1.txt", "the data file");
    GlobVarb::set_path(prePath, "../example/Sim_fourway_1.pre", "the report file");
    run_MCIM();
}
