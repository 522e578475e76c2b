// The multi-parent Monte-Carlo evaluator: founder numbering, true effects,
// the replicate loop and the console driver.
#include "simulation/SimuTest_MT.h"

#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "engine/Varnex.h"
#include "simulation/cross_simu_MT.h"
#include "simulation/simu_shared.h"

SimuTest_MT::SimuTest_MT() : SimuTest_MT(100) {}

SimuTest_MT::SimuTest_MT(long times) : SimuTest(times) {}

SimuTest_MT::~SimuTest_MT() = default;

// ---- founder numbering ------------------------------------------------------

long SimuTest_MT::pair_number(long a, long b, long n) {
    // Pairs of founders before a: (n-1) + (n-2) + ... + (n-a).
    return a * (2 * n - a - 1) / 2 + (b - a - 1);
}

std::pair<long, long> SimuTest_MT::founder_pair(long p, long n) {
    for (long a = 0; a + 1 < n; ++a) {
        const long in_row = n - 1 - a;
        if (p < in_row) return {a, a + 1 + p};
        p -= in_row;
    }
    return {-1, -1};
}

namespace {

std::string env_suffix(long e) { return e < 0 ? std::string() : "E" + std::to_string(e + 1); }

}  // namespace

std::string SimuTest_MT::label_A(long k, long e) { return "A" + std::to_string(k + 1) + env_suffix(e); }

std::string SimuTest_MT::label_D(long p, long n, long e) {
    const std::pair<long, long> ab = founder_pair(p, n);
    return "D" + std::to_string(ab.first + 1) + std::to_string(ab.second + 1) + env_suffix(e);
}

std::string SimuTest_MT::label_AA(long c, long n, long e) {
    return "AA" + std::to_string(c / n + 1) + std::to_string(c % n + 1) + env_suffix(e);
}

// ---- true values ------------------------------------------------------------

namespace {

// Entry i of a list, null where it has none (a negative i included).
template <class T>
const T* entry(const std::vector<T>& v, long i) {
    return i >= 0 ? SimuTest::row(&v, static_cast<std::size_t>(i)) : nullptr;
}

double at(const SimuTest::Vec* v, long i) {
    const double* x = v ? entry(*v, i) : nullptr;
    return x ? *x : 0.0;
}

double at(const SimuTest::Mat* m, long i, long e) { return at(m ? entry(*m, i) : nullptr, e); }

long at(const SimuTest::LVec* v, long i) {
    const long* x = v ? entry(*v, i) : nullptr;
    return x ? *x : -1;
}

}  // namespace

// The engine codes the founder effects of a QTL to sum to 0 over the
// founders (and an AA table to margins of 0): the true values are centred
// the same way, so that an estimate is compared with what it estimates.
double SimuTest_MT::centred(const std::function<double(long)>& raw, long k) const {
    const long n = _founder_num;
    if (n <= 0) return raw(k);
    double sum = 0.0;
    for (long f = 0; f < n; ++f) sum += raw(f);
    return raw(k) - sum / static_cast<double>(n);
}

double SimuTest_MT::double_centred(const std::function<double(long)>& raw, long c) const {
    const long n = _founder_num;
    if (n <= 0) return raw(c);
    const long a = c / n, b = c % n;
    double row = 0.0, col = 0.0, all = 0.0;
    for (long x = 0; x < n; ++x) {
        row += raw(a * n + x);
        col += raw(x * n + b);
        for (long y = 0; y < n; ++y) all += raw(x * n + y);
    }
    const double N = static_cast<double>(n);
    return raw(c) - row / N - col / N + all / (N * N);
}

double SimuTest_MT::true_A(std::size_t t, long k) const {
    return centred(
        [this, t](long f) {
            const long c = at(entry(_par_MT_founder_cat, static_cast<long>(t)), f);
            return at(entry(_par_MT_A, static_cast<long>(t)), c);
        },
        k);
}

namespace {

// The dominance index of founder pair p at a true QTL: the class-by-class
// matrix at the classes of its two founders.
long dominance_index(const SimuTest::LVec* cat, const SimuTest::LMat* D_cat, long p, long n) {
    const std::pair<long, long> ab = SimuTest_MT::founder_pair(p, n);
    const long ca = at(cat, ab.first), cb = at(cat, ab.second);
    return D_cat ? at(entry(*D_cat, ca), cb) : -1;
}

}  // namespace

double SimuTest_MT::true_D(std::size_t t, long p) const {
    const long i = static_cast<long>(t);
    const long d = dominance_index(entry(_par_MT_founder_cat, i), entry(_par_MT_D_cat, i), p, _founder_num);
    return at(entry(_par_MT_D, i), d);
}

double SimuTest_MT::true_AE(std::size_t t, long k, long e) const {
    const long i = static_cast<long>(t);
    return centred(
        [this, i, e](long f) {
            const long c = at(entry(_par_MT_founder_cat, i), f);
            return at(entry(_par_MT_AE, i), c, e);
        },
        k);
}

double SimuTest_MT::true_DE(std::size_t t, long p, long e) const {
    const long i = static_cast<long>(t);
    const long d = dominance_index(entry(_par_MT_founder_cat, i), entry(_par_MT_D_cat, i), p, _founder_num);
    return at(entry(_par_MT_DE, i), d, e);
}

namespace {

long AA_class(const SimuTest_MT::LCube& cats, std::size_t u, long c, long n) {
    const SimuTest::LMat* m = entry(cats, static_cast<long>(u));
    return n > 0 && m ? at(entry(*m, c / n), c % n) : -1;
}

}  // namespace

double SimuTest_MT::true_AA(std::size_t u, long c) const {
    return double_centred(
        [this, u](long x) {
            return at(entry(_par_MT_AA, static_cast<long>(u)), AA_class(_par_MT_AA_cat, u, x, _founder_num));
        },
        c);
}

double SimuTest_MT::true_AAE(std::size_t u, long c, long e) const {
    return double_centred(
        [this, u, e](long x) {
            return at(entry(_par_MT_AAE, static_cast<long>(u)), AA_class(_par_MT_AA_cat, u, x, _founder_num), e);
        },
        c);
}

// ---- true effects of the simulation -----------------------------------------

namespace {

bool nonzero(double v) { return CommFunc::FloatNotEqual(v, 0.0); }

bool any_nonzero(const SimuTest::Vec& v) {
    for (double x : v) {
        if (nonzero(x)) return true;
    }
    return false;
}

bool any_nonzero(const SimuTest::Mat& m) {
    for (const SimuTest::Vec& v : m) {
        if (any_nonzero(v)) return true;
    }
    return false;
}

template <class T>
const T& or_empty(const std::vector<T>& v, long i) {
    static const T none{};
    const T* x = entry(v, i);
    return x ? *x : none;
}

long QTL_index(const cross_simu_MT& s, const std::string& name, const std::string& pair) {
    for (std::size_t q = 0; q < s._QTL_name.size(); ++q) {
        if (s._QTL_name[q] == name) return static_cast<long>(q);
    }
    throw "The QTL \"" + name + "\" of the epistasis " + pair + " is not among the QTL of the parameter-setting file!";
}

}  // namespace

void SimuTest_MT::GetParInfo(cross_simu_MT* s) {
    _founder_num = s->_founder_num;
    GetQTLParInfo(s);
    GetEpiParInfo(s);
}

void SimuTest_MT::GetQTLParInfo(cross_simu_MT* s) {
    _env_num = s->_env_num == 1 ? 0 : s->_env_num;
    for (long i = 0; i < s->_QTL_num; ++i) {
        // Every entry counts: a QTL whose class 0 carries no effect (A 0, 1,
        // -1) is still a QTL, and a detection of it no false discovery.
        const bool enters = any_nonzero(or_empty(s->_A_value, i)) || any_nonzero(or_empty(s->_D_value, i)) ||
                            any_nonzero(or_empty(s->_QTL_AE, i)) || any_nonzero(or_empty(s->_QTL_DE, i));
        if (!enters) continue;
        _par_QTL_chs.push_back(s->_QTL_chr[i]);
        _par_QTL_pos.push_back(s->_QTL_pos[i]);
        _par_MT_founder_cat.push_back(or_empty(s->_founder_cat, i));
        _par_MT_D_cat.push_back(or_empty(s->_D_cat, i));
        _par_MT_A.push_back(or_empty(s->_A_value, i));
        // One entry per true QTL in every table, so that index t is the same
        // QTL throughout; the simulator's realised x-environment tables hold
        // zeros where it drew no such effect.
        _par_MT_D.push_back(or_empty(s->_D_value, i));
        _par_MT_AE.push_back(or_empty(s->_QTL_AE, i));
        _par_MT_DE.push_back(or_empty(s->_QTL_DE, i));
    }
}

void SimuTest_MT::GetEpiParInfo(cross_simu_MT* s) {
    _par_epi_chs.resize(2);
    _par_epi_pos.resize(2);
    for (long u = 0; u < s->_epi_num; ++u) {
        const bool enters = any_nonzero(or_empty(s->_epi_AA_value, u)) || any_nonzero(or_empty(s->_epi_AAE, u));
        if (!enters) continue;
        const std::string& name = or_empty(s->_epi_name, u);
        const long i = QTL_index(*s, or_empty(s->_epi_QTL_i, u), name);
        const long j = QTL_index(*s, or_empty(s->_epi_QTL_j, u), name);
        _par_MT_AA_cat.push_back(or_empty(s->_epi_AA_cat, u));
        _par_epi_chs[0].push_back(s->_QTL_chr[i]);
        _par_epi_pos[0].push_back(s->_QTL_pos[i]);
        _par_epi_chs[1].push_back(s->_QTL_chr[j]);
        _par_epi_pos[1].push_back(s->_QTL_pos[j]);
        _par_MT_AA.push_back(or_empty(s->_epi_AA_value, u));
        _par_MT_AAE.push_back(or_empty(s->_epi_AAE, u));
    }
}

// ---- replicate loop ---------------------------------------------------------

void SimuTest_MT::Run(const std::string& par_file, const std::string& result_file) {
    SimuTest::check_result_file(result_file, {par_file});
    // Opened before the first replicate: a result file that cannot be written
    // ends the run at once instead of losing every replicate's work.
    SafeOutFile out(result_file, open_error(result_file));
    const std::time_t start = std::time(nullptr);
    InFlight slot(_times);
    batched(
        _times,
        [&](long r) {
            std::unique_ptr<cross_simu_MT> simu(new cross_simu_MT());
            {
                // Replicate r draws from stream r of the file's seed.
                const simu_shared::stream_scope stream(r);
                simu->implement(par_file, false, true);
            }
            if (r == 0) {
                SimuTest::check_result_file(
                    result_file, {simu->_map_file, simu->_data_file, simu->_QTL_eff_file, simu->_given_map},
                    simu->_par_file);
                // Two founders make a two-parent population whose engine reports
                // "A" and "D", not founder effects.
                if (simu->_founder_num < 4)
                    throw "The parameter-setting file \"" + par_file + "\" simulates " +
                        std::to_string(simu->_founder_num) +
                        " founders: the multi-parent evaluation needs four or eight (simutest evaluates two-parent "
                        "crosses)!";
                _founder_num = simu->_founder_num;
                GetQTLParInfo(simu.get());
                GetEpiParInfo(simu.get());
            }
            _replicate = r;
            say(r, "th data generation complete!");
            _env_num = simu->_env_num > 1 ? simu->_env_num : 0;
            Replicate& s = slot(r);
            s.popu = population(simu->_map_file, "", {simu->_data_file});
            // The interval engines, whatever the algorithm setting.
            s.engine = Varnex::interval_engine(s.popu.get());
        },
        [&](long r) { slot(r).map(); },
        [&](long r) {
            Replicate& s = slot(r);
            _replicate = r;
            say(r, "th computation complete!");
            if (_rst_QTL_chs.empty()) QTLInitQTLRstInfo(s.engine.get());
            if (_rst_epi_chs.empty()) QTLInitEpiRstInfo(s.engine.get());
            if (!_rst_QTL_chs.empty()) QTLGetQTLResInfo(r, s.engine.get());
            if (!_rst_epi_chs.empty()) QTLGetEpiResInfo(r, s.engine.get());
            say(r, "th result reading complete!");
            s.release();
            progress(r, _times, start);
        });
    CalcuQTLSummStat();
    CalcuEpiSummStat();
    output(out.stream());
    out.commit();
}

void RunSimuTest_MT(int argc, char** argv) {
    if (argc != 4) throw "More command-line parameters required!";
    std::unique_ptr<SimuTest_MT> test(new SimuTest_MT(SimuTest::replicate_count(argv[3])));
    test->Run(argv[1], argv[2]);
}
