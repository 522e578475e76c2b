#include "engine/Varnex.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFuncSort.h"
#include "common/OmpThreads.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "engine/ScanFunc.h"
#include "snp/MCIM_S.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace Varnex {

namespace {

// Two passes: the mean, then the squares about it (no loss for large means).
double standard_deviation(const std::vector<double>& y) {
    if (y.size() < 2) return 0.0;
    double mean = 0.0;
    for (double v : y) mean += v;
    mean /= static_cast<double>(y.size());
    double ss = 0.0;
    for (double v : y) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / static_cast<double>(y.size() - 1));
}

// True when two observations of one environment differ (env: the
// environment of each value, as the data gives them).
bool varies_within(const std::vector<double>& y, const std::vector<std::string>& env) {
    if (env.size() != y.size()) return true;  // not comparable: leave it to the analysis
    std::map<std::string, double> first;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const auto [at, fresh] = first.emplace(env[i], y[i]);
        if (!fresh && at->second != y[i]) return true;
    }
    return false;
}

}  // namespace

std::string time_used(long seconds) {
    return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60) + ":" +
           std::to_string(seconds % 60);
}

void check_traits(data& d, const std::string& path) {
    // Only virtual operations: a multi-trait object answers per trait group
    // and leaves the per-trait fields of its own part empty.
    std::vector<std::vector<double>> rows(1);
    const std::vector<std::string> envs = d.env_class();
    for (long t = 0; t < d.trait_num(); ++t) {
        const std::string trait = "The trait \"" + d.trait_name(t) + "\"";
        if (d.multiple_traits_analysis()) {
            d.obs(t, rows);
        } else {
            rows.resize(1);
            d.obs(t, rows[0]);
        }
        if (rows.empty() || rows[0].empty()) {
            throw trait + " has no observation with a value in the data file \"" + path + "\"!";
        }
        // Without variance every test would measure round-off; in units far
        // from the trait's spread the fixed tolerances of the variance
        // components and inversions take real effects for noise, and the
        // report would silently show no QTL.
        for (const std::vector<double>& y : rows) {
            if (!y.empty() && std::equal(y.begin() + 1, y.end(), y.begin())) {
                throw trait + " has the same value at every observation in the data file \"" + path +
                    "\": there is no variance to map!";
            }
            const double sd = standard_deviation(y);
            if (!(sd >= MIN_TRAIT_SD && sd <= MAX_TRAIT_SD)) {
                std::ostringstream text;
                text << trait << " has a standard deviation of " << sd << " in the data file \"" << path
                     << "\": give it in units where that lies between " << MIN_TRAIT_SD << " and " << MAX_TRAIT_SD
                     << "!";
                throw text.str();
            }
        }
        // A trait whose every environment holds one value has nothing left
        // to map once the environments' means are fitted: the scans would
        // run long on round-off and find nothing.
        if (d.env_num() > 1) {
            const std::vector<std::string> env = d.env_data(t);
            for (const std::vector<double>& y : rows) {
                if (!varies_within(y, env)) {
                    throw trait + " has no variance within environments in the data file \"" + path +
                        "\": every environment holds one value, there is nothing to map!";
                }
            }
        }
        for (std::size_t e = 0; d.env_num() > 1 && e < envs.size(); ++e) {
            bool share = false;
            try {
                share = d.sample_ratio(t, static_cast<long>(e)) > 0.0;
            } catch (const char*) {
                // a share of zero
            }
            if (!share) {
                throw trait + " has no observation with a value in environment \"" + envs[e] +
                    "\" in the data file \"" + path + "\"!";
            }
        }
    }
}

std::unique_ptr<MCIM> interval_engine(data* d) {
    std::unique_ptr<MCIM> engine(MCIM_creator::maclloc_MCIM(d));
    if (!engine)
        throw "No interval mapping method is available for such data (" +
            MCIM_creator::describe(MCIM_creator::design_of(d)) + ")!";
    return engine;
}

void write_time_used(SafeOutFile& report, std::time_t start) {
    const long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start));
    const std::string line = "Time used: " + time_used(elapsed);
    report.stream() << "\n" << line << "\n";
    report.commit();
    std::cout << "\n" << line << "\n";
}

void check_genotypes(const data& d, const std::string& path) {
    for (const auto& chromosome : d._geno) {
        for (const auto& line : chromosome) {
            for (char c : line) {
                if (c != '.') return;
            }
        }
    }
    if (!d._geno.empty())
        throw "Every marker genotype in the data file \"" + path + "\" is missing: there is nothing to map!";
}

void check_before_analysis(data& d) {
    check_genotypes(d, g_QTLMapping == 0 ? txtPath : mapPath);
    check_traits(d, txtPath);
    if (g_QTLMapping == 0) check_scan_step(d);
}

void check_scan_step(const data& d) {
    for (long g = 0; g < d.LG_num(); ++g) {
        for (long m = 1; m < d.mk_num_per_LG(g); ++m) {
            if (d.M_dst(g, m) / g_wk_spd > ScanFunc::MAX_TEST_POINTS_PER_INTERVAL) {
                throw "Too many test points in a marker interval: the scan step is too small!";
            }
        }
    }
}

namespace {

// What a finished run leaves: its engine and population are freed with the
// process, at once, instead of block by block while the program ends (the
// mapping command ends without running destructors); a later run in the
// same process frees them first.
struct Leftovers {
    std::unique_ptr<data> popu;  // declared first: freed after the engines
    std::unique_ptr<MCIM> engine;
    std::unique_ptr<MCIM_S> snp_engine;

    void free() {
        snp_engine.reset();
        engine.reset();
        popu.reset();
    }
};

Leftovers& leftovers() {
    static Leftovers kept;
    return kept;
}

}  // namespace

}  // namespace Varnex

namespace {
// The run ahead of the orders' draws before the data are read: as many
// draws a copy as this many observations need (at most this many copies).
constexpr long AHEAD_DRAWS = 1L << 14;
constexpr long AHEAD_COPIES = 1L << 16;
}  // namespace

void run_MCIM() {
    const std::time_t start = std::time(nullptr);
    Varnex::leftovers().free();
#ifdef _OPENMP
    // From the reading of the data on: every parallel stage uses the threads asked for.
    if (g_Threads != 0) omp_set_num_threads(static_cast<int>(g_Threads));
#endif

    if (g_QTLMapping != 0 && g_QTLMapping != 1)
        throw "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).";

#ifdef _OPENMP
    // The permutation orders' draws read one stream, whatever the data: its
    // run starts now, beside the reading, for some thousand observations a
    // copy (the first trait's orders set how far it goes).
    if (g_QTLMapping == 0 && g_PermuTimes >= 1 && omp_get_max_threads() > 1)
        MatFunc::DrawAhead(std::min(g_PermuTimes, AHEAD_COPIES) * AHEAD_DRAWS);
#endif
    std::unique_ptr<data> popu(srcType == 0 ? data_creator::malloc_data(srcForm, mapPath, "", txtPath)
                                            : data_creator::malloc_data(srcForm, "", gnoPath, pnoPath));

#ifdef _OPENMP
    // The interval road's first trait is permuted first: the run through
    // its draws goes on beside the checks and the engine's set-up (the
    // selection's own call lets it go on).
    if (g_QTLMapping == 0 && g_PermuTimes >= 1 && popu->trait_num() >= 1 && omp_get_max_threads() > 1)
        popu->PermuAhead(0, g_PermuTimes);
#endif
    Varnex::check_before_analysis(*popu);
    // The report replaces an earlier one only when the whole run succeeded;
    // opened now, an output that cannot be written ends the run at once.
    SafeOutFile out(prePath, std::string("Can not open report(*.pre) file \"") + prePath + "\".");

    auto out_of_memory = [&popu]() {
        return OmpThreads::out_of_memory("the analysis of " + std::to_string(popu->_geno_num) + " lines, " +
                                         std::to_string(popu->_obs_num) + " observations and " +
                                         std::to_string(popu->ttl_mk_num()) + " markers");
    };
    if (g_QTLMapping == 0) {
        std::unique_ptr<MCIM> engine = Varnex::interval_engine(popu.get());
        try {
            engine->implement(g_PermuTimes);
            engine->output(out.stream(), g_precision, 15, g_ShowF_val, g_ShowF_val);
        } catch (const std::bad_alloc&) {
            throw out_of_memory();
        }
        Varnex::leftovers().engine = std::move(engine);
    } else {
        std::unique_ptr<MCIM_S> engine(MCIM_creator::maclloc_MCIM_S(popu.get()));
        if (!engine)
            throw "No SNP mapping method is available for such data (" +
                MCIM_creator::describe(MCIM_creator::design_of(popu.get())) + ")!";
        try {
            engine->implement(g_PermuTimes);
            engine->output(out.stream(), g_precision, 15, g_ShowF_val, g_ShowF_val);
        } catch (const std::bad_alloc&) {
            throw out_of_memory();
        }
        Varnex::leftovers().snp_engine = std::move(engine);
    }
    Varnex::leftovers().popu = std::move(popu);
    Varnex::write_time_used(out, start);
}

void debug() {
    GlobVarb::set_path(mapPath, "../example/Sim_fourway_1.map", "the map file");
    GlobVarb::set_path(txtPath, "../example/Sim_fourway_1.txt", "the data file");
    GlobVarb::set_path(prePath, "../example/Sim_fourway_1.pre", "the report file");
    run_MCIM();
}
