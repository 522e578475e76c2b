// Construction, true-effect intake, replicate loops and console driver of the
// Monte-Carlo evaluator.
#include "simulation/SimuTest.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "common/CommFunc.h"
#include "common/ConsoleLines.h"
#include "common/GlobVarb.h"
#include "common/MemoryBudget.h"
#include "common/OmpGuard.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "engine/Varnex.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"
#include "snp/MCIM_S.h"

SimuTest::SimuTest() : SimuTest(100) {}

// Init sets _times to 100, so the given count has to be stored after it.
SimuTest::SimuTest(long times) {
    Init();
    _times = times;
}

SimuTest::~SimuTest() = default;

// Counters start at zero because the summaries add to them. A head-line column of -1 means that
// the effect is absent from the report.
void SimuTest::Init() {
    _times = 100;
    _env_num = 0;
    _par_QTL_num = _par_epi_num = _par_tri_num = 0;
    _QTL_detected = _QTL_false = _epi_detected = _epi_false = _tri_detected = _tri_false = 0;
    for (long* c : {&_col_D, &_col_AE, &_col_DE, &_col_AA, &_col_AD, &_col_DA, &_col_DD, &_col_AAE, &_col_ADE,
                    &_col_DAE, &_col_DDE, &_col_AAA, &_col_AAAE, &_col_DDD, &_col_DDDE})
        *c = -1;
}

// ---- true effects ---------------------------------------------------------

namespace {

// QTL, pairs and triplets all ask this one test, so they agree on which effects count as zero.
bool nonzero(double v) { return CommFunc::FloatNotEqual(v, 0.0); }

// A missing row k counts as no effect, and a row shorter than n is read to its own end.
bool any_nonzero(const SimuTest::Mat& m, long k, long n) {
    if (k >= static_cast<long>(m.size())) return false;
    for (long e = 0; e < n && e < static_cast<long>(m[k].size()); ++e) {
        if (nonzero(m[k][e])) return true;
    }
    return false;
}

// Index of the QTL named name (the first of that name).
long QTL_of(const cross_simu& s, const std::string& name, const std::string& item) {
    for (std::size_t q = 0; q < s._QTL_name.size(); ++q) {
        if (s._QTL_name[q] == name) return static_cast<long>(q);
    }
    // Throws instead of returning a marker value, since the callers use the index at once to read
    // the QTL's chromosome and position.
    throw "The QTL \"" + name + "\" of " + item + " is not among the QTL of the parameter-setting file!";
}

// Items are appended in the order they enter, so entry u of the effect tables belongs to true item
// u as long as the source table covers the items. Nothing is padded: a source without entry k
// leaves the target shorter.
template <class T>
void append_if(std::vector<T>& to, const std::vector<T>& from, long k, bool when) {
    if (when && k < static_cast<long>(from.size())) to.push_back(from[k]);
}

}  // namespace

// Called for replicate 0 alone. The three readers append to the _par_ tables, so a second call
// would list the true items twice.
void SimuTest::GetParInfo(cross_simu* s) {
    GetQTLParInfo(s);
    GetEpiParInfo(s);
    GetTriParInfo(s);
}

void SimuTest::GetQTLParInfo(cross_simu* s) {
    // A single environment is treated as none: 1 becomes 0, while 3 stays 3.
    _env_num = s->_env_num == 1 ? 0 : s->_env_num;
    for (long k = 0; k < s->_QTL_num; ++k) {
        const bool enters = nonzero(s->_A[k]) || nonzero(s->_D[k]) || any_nonzero(s->_AE, k, s->_env_num) ||
                            any_nonzero(s->_DE, k, s->_env_num);
        // Skipped QTL take no number among the true items. With effects on QTL 0 and 2 but none on
        // QTL 1, QTL 2 becomes true item 1.
        if (!enters) continue;
        _par_QTL_chs.push_back(s->_QTL_chr[k]);
        _par_QTL_pos.push_back(s->_QTL_pos[k]);
        _par_A.push_back(s->_A[k]);
        _par_D.push_back(s->_D[k]);
        // The environment effects are kept only when the simulation has variances for them;
        // otherwise the table stays empty.
        append_if(_par_AE, s->_AE, k, !s->_V_AE.empty());
        append_if(_par_DE, s->_DE, k, !s->_V_DE.empty());
    }
}

void SimuTest::GetEpiParInfo(cross_simu* s) {
    // Row 0 holds the first locus of the pairs and row 1 the second. Both rows exist even when no
    // pair enters.
    _par_epi_chs.resize(2);
    _par_epi_pos.resize(2);
    for (long k = 0; k < s->_epi_num; ++k) {
        bool enters = false;
        // The interactions with environments are judged by their variances here, not by their
        // values as for QTL. The size test lets a table be absent or short. A pair with AA = 0 but
        // a nonzero V_AAE still enters, with 0 as its true AA.
        for (const Vec* v : {&s->_AA, &s->_AD, &s->_DA, &s->_DD, &s->_V_AAE, &s->_V_ADE, &s->_V_DAE, &s->_V_DDE})
            enters = enters || (k < static_cast<long>(v->size()) && nonzero((*v)[k]));
        if (!enters) continue;
        const std::string item = "the epistasis " + s->_epi_name[k];
        // Names are looked up after the pair is known to enter, so an unknown QTL name in a pair
        // without effects raises no error.
        const long i = QTL_of(*s, s->_epi_QTL_i[k], item);
        const long j = QTL_of(*s, s->_epi_QTL_j[k], item);
        _par_epi_chs[0].push_back(s->_QTL_chr[i]);
        _par_epi_pos[0].push_back(s->_QTL_pos[i]);
        _par_epi_chs[1].push_back(s->_QTL_chr[j]);
        _par_epi_pos[1].push_back(s->_QTL_pos[j]);
        _par_AA.push_back(s->_AA[k]);
        append_if(_par_AD, s->_AD, k, true);
        append_if(_par_DA, s->_DA, k, true);
        append_if(_par_DD, s->_DD, k, true);
        append_if(_par_AAE, s->_AAE, k, !s->_V_AAE.empty());
        append_if(_par_ADE, s->_ADE, k, !s->_V_ADE.empty());
        append_if(_par_DAE, s->_DAE, k, !s->_V_DAE.empty());
        append_if(_par_DDE, s->_DDE, k, !s->_V_DDE.empty());
    }
}

// Works as GetEpiParInfo does, with three loci per item and only AAA, DDD and their environment
// variances deciding whether a triplet enters.
void SimuTest::GetTriParInfo(cross_simu* s) {
    _par_tri_chs.resize(3);
    _par_tri_pos.resize(3);
    for (long t = 0; t < s->_tri_num; ++t) {
        bool enters = false;
        for (const Vec* v : {&s->_AAA, &s->_DDD, &s->_V_AAAE, &s->_V_DDDE})
            enters = enters || (t < static_cast<long>(v->size()) && nonzero((*v)[t]));
        if (!enters) continue;
        const std::string item = "the triplet " + s->_tri_name[t];
        const long q[3] = {QTL_of(*s, s->_tri_QTL_i[t], item), QTL_of(*s, s->_tri_QTL_j[t], item),
                           QTL_of(*s, s->_tri_QTL_k[t], item)};
        // Locus m of the triplet goes to row m, so column u of the three rows together describes
        // true triplet u.
        for (int m = 0; m < 3; ++m) {
            _par_tri_chs[m].push_back(s->_QTL_chr[q[m]]);
            _par_tri_pos[m].push_back(s->_QTL_pos[q[m]]);
        }
        _par_AAA.push_back(s->_AAA[t]);
        append_if(_par_DDD, s->_DDD, t, true);
        append_if(_par_AAAE, s->_AAAE, t, !s->_V_AAAE.empty());
        append_if(_par_DDDE, s->_DDDE, t, !s->_V_DDDE.empty());
    }
}

// Sums the interval distances into positions, from 0 at the first marker of each chromosome. Three
// markers with distances 10 and 5 lie at 0, 10 and 15; an unknown distance adds 0, which puts the
// marker on the one before it.
SimuTest::Mat SimuTest::marker_positions(const cross_simu& s) {
    Mat map;
    for (long c = 0; c < s._chr_num && c < static_cast<long>(s._mk_num.size()); ++c) {
        Vec pos(static_cast<std::size_t>(s._mk_num[c]), 0.0);
        for (std::size_t m = 1; m < pos.size(); ++m) {
            const bool known = c < static_cast<long>(s._itvl_dst.size()) && m - 1 < s._itvl_dst[c].size();
            pos[m] = pos[m - 1] + (known ? s._itvl_dst[c][m - 1] : 0.0);
        }
        map.push_back(pos);
    }
    return map;
}

// ---- replicate loops ------------------------------------------------------

void SimuTest::say(long r, const char* ending) { std::cout << "The " << r + 1 << ending << std::endl; }

// The time shown runs from the start of the whole run, in whole seconds, and is not the time of
// replicate r alone.
void SimuTest::progress(long r, long times, std::time_t start) {
    const long elapsed = static_cast<long>(std::difftime(std::time(nullptr), start));
    std::cout << "Replicate " << r + 1 << " of " << times << " done, time used " << Varnex::time_used(elapsed)
              << std::endl;
}

std::string SimuTest::open_error(const std::string& path) {
    return "Can not open the result file \"" + path + "\"!";
}

// Has to run before the result file is opened, so that a mistyped command ends with an error while
// the parameter file is still untouched.
void SimuTest::check_result_file(const std::string& result_file, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs) {
        if (SafeOutFile::same_file(result_file, in))
            throw "The result file \"" + result_file + "\" is the parameter-setting file \"" + in + "\"!";
    }
}

// Takes the file names from the simulation object, so the callers run it after implement, on the
// first replicate.
void SimuTest::check_result_file(const std::string& result_file, const cross_simu& s) {
    check_result_file(result_file, {s._map_file, s._data_file, s._QTL_eff_file, s._given_map}, s._par_file);
}

void SimuTest::check_result_file(const std::string& result_file, const std::vector<std::string>& files,
                                 const std::string& par_file) {
    for (const std::string& f : files) {
        // Empty names stand for files that are not in use and are passed over.
        if (!f.empty() && SafeOutFile::same_target(result_file, f))
            throw "The result file \"" + result_file + "\" is the file \"" + f +
                "\" of the parameter-setting file \"" + par_file + "\"!";
    }
}

// Tables are set up from the first engine that fills them: while a position table is still empty,
// the next replicate's engine is asked again, and reading is skipped until the table exists. With
// triplets false the triplet tables are left alone.
void SimuTest::read_interval_engine(long r, MCIM* engine, bool triplets, bool lines) {
    if (_rst_QTL_chs.empty()) QTLInitQTLRstInfo(engine);
    if (_rst_epi_chs.empty()) QTLInitEpiRstInfo(engine);
    if (triplets && _rst_tri_chs.empty()) QTLInitTriRstInfo(engine);
    if (!_rst_QTL_chs.empty()) {
        QTLGetQTLResInfo(r, engine);
        if (lines) std::cout << "GetQTL is ok!" << std::endl;
    }
    if (!_rst_epi_chs.empty()) {
        QTLGetEpiResInfo(r, engine);
        if (lines) std::cout << "GetEpi is ok!" << std::endl;
    }
    if (triplets && !_rst_tri_chs.empty()) {
        QTLGetTriResInfo(r, engine);
        if (lines) std::cout << "GetTri is ok!" << std::endl;
    }
}

// Same scheme as read_interval_engine, but triplets are read in all cases and the progress lines
// are always printed.
void SimuTest::read_SNP_engine(long r, MCIM_S* engine) {
    if (_rst_QTL_chs.empty()) SNPInitQTLRstInfo(engine);
    if (_rst_epi_chs.empty()) SNPInitEpiRstInfo(engine);
    if (_rst_tri_chs.empty()) SNPInitTriRstInfo(engine);
    if (!_rst_QTL_chs.empty()) {
        SNPGetQTLResInfo(r, engine);
        std::cout << "GetQTL is ok!" << std::endl;
    }
    if (!_rst_epi_chs.empty()) {
        SNPGetEpiResInfo(r, engine);
        std::cout << "GetEpi is ok!" << std::endl;
    }
    if (!_rst_tri_chs.empty()) {
        SNPGetTriResInfo(r, engine);
        std::cout << "GetTri is ok!" << std::endl;
    }
}

// Needs at least one data file, as data_files[0] is read unconditionally. One file goes to the
// single-population form of malloc_data, several go together to the form that takes a list. The
// caller owns the result.
std::unique_ptr<data> SimuTest::population(const std::string& map, const std::string& geno,
                                           const std::vector<std::string>& data_files) {
    std::unique_ptr<data> popu(data_files.size() == 1 ? data_creator::malloc_data(0, map, geno, data_files[0])
                                                      : data_creator::malloc_data(0, map, geno, data_files));
    if (!popu) throw "No population could be built from the data file \"" + data_files[0] + "\"!";
    // Refused as the mapping command refuses it: a trait without variance
    // (a simulation whose every effect is zero) has nothing to map.
    std::string files = data_files[0];
    // The outer quotes are left out: files a and b are joined as a", "b.
    for (std::size_t f = 1; f < data_files.size(); ++f) files += "\", \"" + data_files[f];
    Varnex::check_traits(*popu, files);
    return popu;
}

// The returned engine is built on popu without owning it, so the population has to outlive it.
std::unique_ptr<MCIM_S> SimuTest::SNP_engine(data* popu) {
    std::unique_ptr<MCIM_S> engine(MCIM_creator::maclloc_MCIM_S(popu));
    if (!engine)
        throw "No SNP mapping method is available for such data (" +
            MCIM_creator::describe(MCIM_creator::design_of(popu)) + ")!";
    return engine;
}

// g_QTLMapping picks the engine in run_replicates: 0 the interval engine, 1 the SNP engine. Other
// values are refused before a file is opened.
void SimuTest::Run(const std::string& par_file, const std::string& result_file) {
    if (g_QTLMapping != 0 && g_QTLMapping != 1)
        throw "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).";
    run_replicates(par_file, result_file, [] { return new cross_simu(); }, false);
}

// The number of replicates that may be in flight, between prepare and finish. With 8 threads, 100
// replicates give 32 and 20 replicates give 20; with one thread it is 1.
long SimuTest::batch_width(long times) {
    long threads = 1;
#ifdef _OPENMP
    threads = omp_get_max_threads();
#endif
    // Four replicates a thread: a thread that finishes a short replicate
    // takes the next instead of waiting for the batch's longest.
    return std::max(1L, std::min(times, threads > 1 ? 4 * threads : 1));
}

SimuTest::Replicate::Replicate() = default;
SimuTest::Replicate::~Replicate() = default;

// The run loops set one of the two engines for a replicate, and the one left null is skipped.
void SimuTest::Replicate::map() const {
    if (engine) engine->implement(g_PermuTimes);
    if (snp) snp->implement(g_PermuTimes);
}

// The engines go first because they were built on the raw pointer of popu.
void SimuTest::Replicate::release() {
    engine.reset();
    snp.reset();
    popu.reset();
}

// No more threads than replicates: with 8 threads, 3 replicates use 3 and 100 use 8. The lower
// bound of 1 keeps the count valid for zero replicates.
int SimuTest::batch_threads(long replicates) {
    long threads = 1;
#ifdef _OPENMP
    threads = omp_get_max_threads();
#endif
    return static_cast<int>(std::max(1L, std::min(replicates, threads)));
}

namespace {

// A replicate's simulated files are read back at once and overwritten by the
// next replicate: they are written without a sync to the disk.
void prepared_unsynced(const std::function<void(long)>& prepare, long r) {
    // Lives just for the call of prepare, so mapping and finishing run outside its scope.
    const SafeOutFile::Unsynced unsynced;
    prepare(r);
}

}  // namespace

// Runs prepare, map and finish for replicates 0 to times - 1. Calls of prepare and finish never
// overlap, so they may write the evaluator's members; map can run for several replicates at once
// and must therefore keep to what belongs to its own replicate.
void SimuTest::batched(long times, const std::function<void(long)>& prepare, const std::function<void(long)>& map,
                       const std::function<void(long)>& finish) {
    const int threads = batch_threads(times);
    if (threads <= 1) {
        // One thread: one replicate after another, the engine's own loops
        // on the threads.
        for (long r = 0; r < times; ++r) {
            prepared_unsynced(prepare, r);
            map(r);
            finish(r);
        }
        return;
    }
    // Every thread loops: under one lock it finishes the mapped replicates
    // in replicate order and prepares the next replicate (at most `window`
    // ahead of the last one finished), then maps it outside the lock. The
    // serial steps (which share process-wide state) thus never overlap, run
    // in replicate order as a sequential loop runs them, and any thread does
    // them as it comes back from mapping: no thread waits for a batch to
    // drain, and every thread maps. Every step runs through the guard, so
    // the error that ends the run is the one a sequential loop would have
    // met first.
    const long window = batch_width(times);
    // Replicates print their engines' progress at the same time.
    const ConsoleLines whole_lines;
    // One entry per replicate, not per place in the window, so an entry is never reused and needs
    // no reset. The loop below gives the start values, which new[] does not do for atomics before
    // C++20.
    std::unique_ptr<std::atomic<int>[]> state(new std::atomic<int>[static_cast<std::size_t>(times)]);
    for (long r = 0; r < times; ++r) state[r].store(0);  // 0 mapping, 1 mapped, 2 not mapped
    OmpGuard guard;
    std::mutex serial;
    long prepared = 0, finished = 0;  // under serial
    // Finishes the replicates mapped, in order (serial held).
    auto finish_mapped = [&]() {
        // Stops at the first replicate still being mapped. If 2 is in work and 3 is mapped, 3
        // waits until 2 is done, which keeps finish in replicate order.
        while (finished < prepared) {
            // Acquire pairs with the release stores below: once 1 is seen here, what the mapping
            // thread wrote for the replicate is visible to finish.
            const int s = state[finished].load(std::memory_order_acquire);
            if (s == 0) return;
            // The count moves on before finish runs, and also for state 2, so a failed replicate
            // is passed over and cannot hold up those behind it.
            const long r = finished++;
            if (s == 1) guard.run(r, [&] { finish(r); });
        }
    };
#pragma omp parallel num_threads(threads)
    {
        for (;;) {
            long r = -1;
            bool done = false;
            {
                const std::lock_guard<std::mutex> lock(serial);
                finish_mapped();
                // After an error no new replicate is prepared, but those already being mapped run
                // to their end.
                done = prepared >= times || guard.failed();
                // With a window of 32, replicate 32 is not prepared before replicate 0 has been
                // finished, however many later ones are mapped. This bounds the populations and
                // engines held at once.
                if (!done && prepared - finished < window) {
                    r = prepared;
                    guard.run(r, [&] { prepared_unsynced(prepare, r); });
                    // Raised even when prepare failed, so the replicate counts as prepared and
                    // needs a final state; left at 0 it would stop finish_mapped for good.
                    prepared = r + 1;
                    // The error may also come from another thread's mapping. Since r is the latest
                    // replicate prepared, that error belongs to an earlier one, and r can be
                    // dropped unmapped.
                    if (guard.failed()) {
                        state[r].store(2, std::memory_order_release);
                        r = -1;
                        done = true;
                    }
                }
            }
            if (r >= 0) {
                // Starts as not mapped and becomes 1 only after map has returned, so a replicate
                // whose mapping threw is never handed to finish.
                int s = 2;
                guard.run(r, [&] {
                    map(r);
                    s = 1;
                });
                // Stored whatever the outcome, because finish_mapped waits for a state other than
                // 0.
                state[r].store(s, std::memory_order_release);
            } else if (done) {
                // A thread may leave while others are still mapping; what they complete last is
                // finished by them or after the parallel region.
                break;
            } else {
                // The window is full: the oldest replicate in flight is still
                // being mapped.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // Every replicate prepared is mapped now.
    finish_mapped();
    // An exception must not leave an OpenMP region, so the error kept by the guard is thrown here,
    // after the threads have joined.
    guard.rethrow();
}

// The loop for one population per replicate: simulate to files, read them back as a population,
// map it, collect the results, then summarise over the replicates. make supplies a new simulation
// object each time. With selected true the interval engine is used whatever g_QTLMapping says, and
// triplets are neither read nor summarised.
void SimuTest::run_replicates(const std::string& par_file, const std::string& result_file,
                              const std::function<cross_simu*()>& make, bool selected) {
    check_result_file(result_file, {par_file});
    // Opened before the first replicate: a result file that cannot be written
    // ends the run at once instead of losing every replicate's work.
    SafeOutFile out(result_file, open_error(result_file));
    const std::time_t start = std::time(nullptr);
    const bool interval = selected || g_QTLMapping == 0;
    // Keeps a replicate's population and engine from prepare until finish releases them; at most
    // batch_width(_times) replicates are in flight.
    InFlight slot(_times);
    batched(
        _times,
        [&](long r) {
            // Lives until the end of this step only: the population is built from the files the
            // simulation wrote, and mapping does not use the object.
            std::unique_ptr<cross_simu> simu(make());
            {
                // Replicate r draws from stream r of the file's seed.
                const simu_shared::stream_scope stream(r);
                simu->implement(par_file, false, true);
            }
            if (r == 0) {
                // The names of the simulated files come from the parameter file, so one check on
                // the first replicate is enough, together with one intake of the true effects.
                check_result_file(result_file, *simu);
                GetParInfo(simu.get());
            }
            _replicate = r;
            say(r, "th data generation complete!");
            // Selection can keep nobody (an intercross after the first
            // generation): there is nothing to map.
            if (simu->_popu.empty())
                throw "The population simulated from the parameter-setting file \"" + par_file +
                    "\" has no individual!";
            _env_num = simu->_env_num > 1 ? simu->_env_num : 0;
            Replicate& s = slot(r);
            s.popu = population(simu->_map_file, "", {simu->_data_file});
            if (interval) {
                s.engine = Varnex::interval_engine(s.popu.get());
            } else {
                s.snp = SNP_engine(s.popu.get());
                _SNP_map = marker_positions(*simu);
            }
        },
        [&](long r) { slot(r).map(); },
        [&](long r) {
            Replicate& s = slot(r);
            // Set again, because other replicates may have been prepared since this one was.
            _replicate = r;
            say(r, "th computation complete!");
            if (interval) {
                read_interval_engine(r, s.engine.get(), !selected, !selected);
            } else {
                read_SNP_engine(r, s.snp.get());
            }
            say(r, "th result reading complete!");
            // Frees the population and engine once their results are in the tables, so memory
            // follows the window and not the number of replicates.
            s.release();
            progress(r, _times, start);
        });
    // The summaries need the results of all replicates, so they follow batched. An error in any
    // step leaves by exception before this point, and then neither output nor commit is reached.
    CalcuQTLSummStat();
    CalcuEpiSummStat();
    if (!selected) CalcuTriSummStat();
    output(out.stream());
    out.commit();
}

// Each replicate simulates one population per parameter file and maps them jointly with the
// interval engine, without consulting g_QTLMapping. Triplets are neither read nor summarised. At
// least one parameter file is needed, since simus[0] is read.
void SimuTest::RunMultiPopu(const std::vector<std::string>& par_files, const std::string& result_file) {
    check_result_file(result_file, par_files);
    SafeOutFile out(result_file, open_error(result_file));
    const std::time_t start = std::time(nullptr);
    InFlight slot(_times);
    batched(
        _times,
        [&](long r) {
            _replicate = r;
            say(r, "th data generating start!");
            std::vector<std::unique_ptr<cross_simu>> simus;
            std::vector<std::string> data_files;
            // Every population of every replicate draws from a stream of its own.
            const long P = static_cast<long>(par_files.size());
            for (long p = 0; p < P; ++p) {
                simus.emplace_back(new cross_simu());
                // Replicate r takes streams r * P to r * P + P - 1, so no two populations share
                // one. With P = 3, population 1 of replicate 2 draws from stream 7.
                const simu_shared::stream_scope stream(r * P + p);
                simus.back()->implement(par_files[p], false, true);
                if (r == 0) check_result_file(result_file, *simus.back());
                data_files.push_back(simus.back()->_data_file);
            }
            // The true effects, the map and the number of environments are taken from the first
            // parameter file and stand for all populations.
            if (r == 0) GetParInfo(simus[0].get());
            say(r, "th data generating complete!");
            _env_num = simus[0]->_env_num > 1 ? simus[0]->_env_num : 0;
            Replicate& s = slot(r);
            s.popu = population(simus[0]->_map_file, "", data_files);
            s.engine = Varnex::interval_engine(s.popu.get());
        },
        [&](long r) { slot(r).map(); },
        [&](long r) {
            Replicate& s = slot(r);
            // Set again for the same reason as in run_replicates: prepare may have moved it on to
            // a later replicate.
            _replicate = r;
            say(r, "th computation complete!");
            read_interval_engine(r, s.engine.get(), false, false);
            say(r, "th result reading complete!");
            s.release();
            say(r, "th object cleaning complele!");
            progress(r, _times, start);
        });
    CalcuQTLSummStat();
    CalcuEpiSummStat();
    output(out.stream());
    out.commit();
}

// ---- console driver -------------------------------------------------------

void SimuTest::check_replicate_memory(long replicates, long rows) {
    // Every row is a list of its own, empty until the replicate detects.
    const double need = static_cast<double>(replicates) * static_cast<double>(rows) * sizeof(Vec);
    const double have = MemoryBudget::available();
    if (need <= have) return;
    throw "The number of replicates " + std::to_string(replicates) + " needs about " + MemoryBudget::gigabytes(need) +
        " of memory for the results kept of every replicate, more than the " + MemoryBudget::gigabytes(have) +
        " this run may take: give fewer replicates!";
}

long SimuTest::replicate_count(const char* text) {
    // A whole decimal number from 1 that fits 32 bits: a count that is no
    // number, a fraction or one below 1 would give a report of no replicate
    // (rates 0/0) in place of the file's last one.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // end equal to text means no digits at all, and a character left at end refuses "10.5" and
    // "1e3". The INT_MAX test matters where long has 64 bits, as ERANGE then comes much later.
    if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > INT_MAX)
        throw std::string("Invalid number of replicates \"") + text + "\": give a whole number from 1!";
    check_replicate_memory(n, MIN_ROWS);
    return n;
}

// The arguments are the parameter files, the result file and the number of replicates. Four
// entries in argv, program name included, mean one population; with five, argv[1] and argv[2] are
// parameter files, argv[3] the result file and argv[4] the count. The count is checked before make
// is called, and the object made is owned and deleted here.
void SimuTest::drive(int argc, char** argv, const std::function<SimuTest*(long)>& make) {
    if (argc < 4) throw "More command-line parameters required!";
    std::unique_ptr<SimuTest> test(make(replicate_count(argv[argc - 1])));
    if (argc == 4) {
        test->Run(argv[1], argv[2]);
    } else {
        test->RunMultiPopu(std::vector<std::string>(argv + 1, argv + argc - 2), argv[argc - 2]);
    }
}

void RunSimuTest(int argc, char** argv) {
    // drive takes ownership of the evaluator returned, so it must come from new.
    SimuTest::drive(argc, argv, [](long n) { return new SimuTest(n); });
}
