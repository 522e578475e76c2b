#include "hostpathogen/MCIM_HPI.h"

#include <ctime>
#include <iomanip>
#include <memory>
#include <new>

#include "common/GlobVarb.h"
#include "common/OmpThreads.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/Varnex.h"

#ifdef _OPENMP
#include <omp.h>
#endif

void MCIM_HPI_console(std::istream& in, std::ostream& out) {
    const std::string stars(74, '*');
    out << stars << "\n";
    out << "                     Varnex_HPI 1.5.5Beta\n";
    out << "\n";
    out << "NOTE:\n";
    out << "The current version of this software is a testing version which only have\n";
    out << "the capacity of analyzing data from an experimental DH or RI population.\n";
    out << "A more powerful version is under programming!\n\n";
    out << "You can do some settings in \"varnex.conf\" in the current directory.\n";
    out << stars << "\n";
    static const char* const prompts[5] = {
        "Please input the map file of host: ", "Please input the map file of pathogen: ",
        "Please input the data file of host: ", "Please input the data file of pathogen: ",
        "Please input a filename to save result: "};
    // Answers are words of any length up to a bound that no path reaches.
    constexpr std::streamsize MAX_ANSWER = 4096;
    std::vector<std::string> a(6);
    for (int i = 0; i < 5; ++i) {
        out << prompts[i] << std::flush;
        if (!(in >> std::setw(MAX_ANSWER) >> a[i + 1])) throw "No answer given to \"" + std::string(prompts[i]) + "\"!";
        if (a[i + 1].size() >= static_cast<std::size_t>(MAX_ANSWER)) throw "The file name is too long!";
    }
    run_MCIM_HPI(a);
    out << "\nWhole computation complete!" << std::string(4, '\a') << std::endl;
}

void run_MCIM_HPI(const std::vector<std::string>& a) {
    if (a.size() < 6) throw "The host-pathogen run needs two map files, two data files and a report file!";
    const std::time_t start = std::time(nullptr);
#ifdef _OPENMP
    if (g_Threads != 0) omp_set_num_threads(static_cast<int>(g_Threads));
#endif
    const std::string& report = a[5];
    // Refused before anything is read: the report must never replace one of
    // the four inputs, however its name reaches them (links, "./").
    SafeOutFile::check_outputs({report}, {a[1], a[2], a[3], a[4]});
    std::unique_ptr<data> popu(data_creator::malloc_data(a[1], a[2], a[3], a[4]));
    Varnex::check_traits(*popu, a[3]);
    Varnex::check_scan_step(*popu);
    // Opened before the analysis: a report that cannot be written ends the
    // run at once, and an earlier report is replaced only by a whole one.
    SafeOutFile out(report, "Can not open file \"" + report + "\"!");
    {
        std::unique_ptr<MCIM> engine = Varnex::interval_engine(popu.get());
        try {
            engine->implement(g_PermuTimes);
            engine->output(out.stream(), g_precision, 15, g_ShowF_val, g_ShowF_val);
        } catch (const std::bad_alloc&) {
            throw OmpThreads::out_of_memory("the host-pathogen analysis of " + std::to_string(popu->ttl_mk_num()) +
                                            " markers");
        }
    }
    popu.reset();
    Varnex::write_time_used(out, start);
}
