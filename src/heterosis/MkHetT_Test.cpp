// Heterosis t tests: class indicators, the t test of one, two and three
// markers, the three scans with their false-discovery thresholds and the
// peak selections.
#include "heterosis/MkHetT_Test.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"

// Leaves _data null. Init and Window dereference it, so the scans cannot run on such an object
// unless a derived class sets the pointer.
MkHetT_Test::MkHetT_Test() : MkHetT_Test(nullptr) {}

// Only the pointer is stored. The population must outlive the scans and the selections, since
// Window still asks it for chromosome edges after Init has copied the observations.
MkHetT_Test::MkHetT_Test(data* population) : _data(population), _mk_num(0), _trait_num(0) {}

MkHetT_Test::~MkHetT_Test() = default;

void MkHetT_Test::Implement() {
    std::cout << "Initializing......" << std::endl;
    // Init must come first because it sizes and fills the observations and classes that all three
    // scans read. The scans do not use each other's results.
    Init();
    std::cout << "\nPerform single-marker scan for heterosis......" << std::endl;
    OneLocusHet();
    std::cout << "\nPerform two-marker scan for heterosis......" << std::endl;
    TwoLocusHet();
    std::cout << "\nPerform three-marker scan for heterosis......" << std::endl;
    ThreeLocusHet();
}

// The scan has to precede both selections, which read its -log10 P values and its threshold. The
// pair and triplet scans follow the same order.
void MkHetT_Test::OneLocusHet() {
    PlotMk();
    FltMk(_slct_mk, false);
    FltMk(_slct_mk_FDR, true);
}

void MkHetT_Test::TwoLocusHet() {
    PlotMk_2();
    FltMk_2(_slct_pair, false);
    FltMk_2(_slct_pair_FDR, true);
}

void MkHetT_Test::ThreeLocusHet() {
    PlotMk_3();
    FltMk_3(_slct_tri, false);
    FltMk_3(_slct_tri_FDR, true);
}

void MkHetT_Test::Init() {
    _mk_num = _data->ttl_mk_num();
    _trait_num = _data->trait_num();
    _mk_name.resize(static_cast<std::size_t>(_mk_num));
    // The population numbers markers from 1, hence the shift; Window makes the same one.
    for (long m = 0; m < _mk_num; ++m) _mk_name[m] = _data->mk_name(m + 1);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _y.assign(T, Vec());
    _X_P1.assign(T, Mat());
    _X_F1.assign(T, Mat());
    _X_P2.assign(T, Mat());
    _class.assign(T, std::vector<Classes>());
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _y[t]);
        _data->X_mk_H(t, _X_P1[t], _X_F1[t], _X_P2[t]);
        const std::size_t n = _y[t].size();
        _class[t].assign(static_cast<std::size_t>(_mk_num), Classes(n, 0));
        // The heterozygote indicator is checked first, then the second parent's. An observation
        // with neither equal to exactly 1 falls into class 0, so class 0 is also the default.
        for (long m = 0; m < _mk_num; ++m)
            for (std::size_t o = 0; o < n; ++o)
                _class[t][m][o] = _X_F1[t][m][o] == 1.0 ? 1 : (_X_P2[t][m][o] == 1.0 ? 2 : 0);
    }
}

// The first marker's class is the reference, so count must be at least 1. With two markers, an
// observation of classes (1,1) goes to list 1, while one of classes (1,2) goes to no list and
// takes no part in the test.
void MkHetT_Test::ClassesOf(long t, const long* markers, int count, ClassLists& out) const {
    for (LVec& l : out) l.clear();
    const Classes& c0 = _class[t][markers[0]];
    const long n = static_cast<long>(c0.size());
    for (long o = 0; o < n; ++o) {
        const unsigned char c = c0[o];
        bool same = true;
        for (int u = 1; u < count && same; ++u) same = _class[t][markers[u]][o] == c;
        if (same) out[c].push_back(o);
    }
}

// Compares the heterozygote mean with the average of the two homozygote means, using a variance
// pooled over the three classes. Each early return leaves t = 0 and P = 1, which reads as no
// evidence in the scans.
void MkHetT_Test::TestClasses(long t, const ClassLists& c, double min_class, bool zero_se, double& t_val,
                              double& p_val) const {
    t_val = 0.0;
    p_val = 1.0;
    const Vec& y = _y[t];
    double n[3], mean[3];
    for (int k = 0; k < 3; ++k) n[k] = static_cast<double>(c[k].size());
    const double df = n[0] + n[1] + n[2] - 3.0;
    // A minimum of 3 per class implies at least nine observations and so df of 6 or more, which is
    // why df is checked only in the other branch. There, classes of one observation each give df =
    // 0 and are refused.
    if (min_class > 0.0) {
        if (n[0] < min_class || n[1] < min_class || n[2] < min_class) return;
    } else if (n[0] == 0.0 || n[1] == 0.0 || n[2] == 0.0 || df < 1.0) {
        return;  // a class mean or the pooled variance does not exist
    }
    // Two passes: the class means, then the squares about them.
    for (int k = 0; k < 3; ++k) {
        double s = 0.0;
        for (long o : c[k]) s += y[o];
        mean[k] = s / n[k];
    }
    double SS = 0.0;
    for (int k = 0; k < 3; ++k)
        for (long o : c[k]) {
            const double d = y[o] - mean[k];
            SS += d * d;
        }
    const double s2 = SS / df;
    // The homozygote means enter the contrast with weight 0.5, so their variances get 0.25. With
    // four observations per class the factor is 0.375; s2 = 6 then gives se = 1.5, and means 10,
    // 14, 12 give a contrast of 3 and t = 2 on 9 df.
    const double se = std::sqrt(s2 * (1.0 / n[1] + 0.25 / n[0] + 0.25 / n[2]));
    const double contrast = mean[1] - 0.5 * mean[0] - 0.5 * mean[2];
    if (zero_se && !CommFunc::FloatNotEqual(se, 0.0)) return;
    // Classes without spread within them (a binary trait in small classes)
    // give no t value: an infinite t would be reported as certain heterosis.
    // Round-off of equal values counts as no spread.
    const double scale = std::fabs(mean[0]) + std::fabs(mean[1]) + std::fabs(mean[2]);
    // The limit scales with the means, so it does not depend on the unit of the trait. Writing the
    // comparison negated also sends a NaN standard error to the return.
    if (!(se > 1e-12 * scale) || se == 0.0) return;
    t_val = contrast / se;
    // The P value is computed from the size of t, while t_val keeps its sign: positive when the
    // heterozygotes exceed the mid-parent.
    p_val = StatFunc::t_prob(df, std::fabs(t_val), true);
}

void MkHetT_Test::CalcuT_Mk(long t, long i, double& t_val, double& p_val) const {
    // This throws a string literal, so a handler has to catch const char*; one for std::exception
    // would not see it.
    if (_y[t].empty()) throw "Empty vector! MatFunc::vec_multiply";
    ClassLists c;
    ClassesOf(t, &i, 1, c);
    TestClasses(t, c, 0.0, false, t_val, p_val);
}

// PlotMk_2 repeats these two steps with its own reused lists instead of calling this method, so
// the class minimum of 3 must be changed in both places.
void MkHetT_Test::CalcuT_Mk_2(long t, long i, long j, double& t_val, double& p_val) const {
    ClassLists c;
    const long m[2] = {i, j};
    ClassesOf(t, m, 2, c);
    TestClasses(t, c, 3.0, false, t_val, p_val);
}

// Must agree with PlotMk_3, which reaches the same class lists by narrowing those of a pair and
// passes the same limits.
void MkHetT_Test::CalcuT_Mk_3(long t, long i, long j, long k, double& t_val, double& p_val) const {
    ClassLists c;
    const long m[3] = {i, j, k};
    ClassesOf(t, m, 3, c);
    TestClasses(t, c, 3.0, true, t_val, p_val);
}

double MkHetT_Test::FdrCritP(const Vec& p, double sl) {
    // Where no P qualifies (or there is no test), the threshold is the one
    // the smallest P would have had to reach, sl / n: a finite level that no
    // test reaches, where a critical P of 0 would be an infinite -log10 P.
    const double n = static_cast<double>(p.size());
    // Returns before any division by n, which is zero here.
    if (p.empty()) return sl;
    const double crit = StatFunc::ControlFDR_Zou(p, sl);
    // The rule qualifies the largest P exactly when it is at most n sl / n;
    // otherwise an answer of sl is its fallback for no qualifying P.
    const double last = (n * sl) / n;
    // With sl = 0.05 and P values 0.2 and 0.6, an answer of 0.05 is the fallback, since 0.6
    // exceeds it, and 0.025 is returned instead. With 0.01 and 0.04 the same answer is genuine and
    // kept.
    if (crit == sl && *std::max_element(p.begin(), p.end()) > last) return sl / n;
    return crit;
}

void MkHetT_Test::PlotMk() {
    const std::size_t T = static_cast<std::size_t>(_trait_num), n = static_cast<std::size_t>(_mk_num);
    _t_val.assign(T, Vec(n, 0.0));
    _p_val.assign(T, Vec(n, 1.0));
    _log_p.assign(T, Vec(n, 0.0));
    _thr_FDR.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        for (long i = 0; i < _mk_num; ++i) {
            CalcuT_Mk(t, i, _t_val[t][i], _p_val[t][i]);
            _log_p[t][i] = -std::log10(_p_val[t][i]);
        }
        // Markers that could not be tested stay in the list with P = 1, so they count towards the
        // number of tests.
        _thr_FDR[t] = FdrCritP(_p_val[t], g_SL_mk);
    }
}

void MkHetT_Test::PlotMk_2() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _t_val_2.assign(T, PairTable());
    _p_val_2.assign(T, PairTable());
    _log_p_2.assign(T, PairTable());
    _thr_FDR_2.assign(T, 0.0);
    // The lists are cleared but not freed between pairs, which spares an allocation for each of
    // the many tests.
    ClassLists c;
    for (long t = 0; t < _trait_num; ++t) {
        _t_val_2[t].assign(_mk_num);
        _p_val_2[t].assign(_mk_num, 1.0);
        _log_p_2[t].assign(_mk_num);
        for (long i = 0; i + 1 < _mk_num; ++i)
            for (long j = i + 1; j < _mk_num; ++j) {
                const long m[2] = {i, j};
                ClassesOf(t, m, 2, c);
                double tv = 0.0, pv = 1.0;
                TestClasses(t, c, 3.0, false, tv, pv);
                _t_val_2[t].cell(i, j) = tv;
                _p_val_2[t].cell(i, j) = pv;
                _log_p_2[t].cell(i, j) = -std::log10(pv);
            }
        // The threshold rests on all pairs, neighbouring markers included, although FltMk_2 does
        // not report neighbouring ones.
        _thr_FDR_2[t] = FdrCritP(_p_val_2[t].values(), g_SL_mk);
    }
}

void MkHetT_Test::PlotMk_3() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _val_3.assign(T, TripletTable());
    _thr_FDR_3.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        TripletTable& V = _val_3[t];
        V.assign(_mk_num);
        // Each triplet is written by one thread only: the table is the same
        // for every thread count.
        OmpGuard guard;
#pragma omp parallel
        {
            // Declared inside the parallel region, so each thread fills its own lists.
            ClassLists pair, tri;
#pragma omp for schedule(dynamic)
            // The work per i shrinks quickly: with 100 markers, i = 0 has 4851 triplets and i = 97
            // has one. Dynamic scheduling keeps threads from idling behind the first values.
            for (long i = 0; i < _mk_num - 2; ++i) {
                guard.run(i, [&] {
                    for (long j = i + 1; j + 1 < _mk_num; ++j) {
                        // Observations alike at i and j, then those also alike at k.
                        const long m[2] = {i, j};
                        ClassesOf(t, m, 2, pair);
                        for (long k = j + 1; k < _mk_num; ++k) {
                            const Classes& ck = _class[t][k];
                            for (int c = 0; c < 3; ++c) {
                                tri[c].clear();
                                // Members of pair[c] already have class c at i and j, so one
                                // comparison at k is enough. The pair lists are built once per (i,
                                // j) and serve every k, instead of rescanning all observations per
                                // triplet.
                                for (long o : pair[c])
                                    if (ck[o] == c) tri[c].push_back(o);
                            }
                            double tv = 0.0, pv = 1.0;
                            TestClasses(t, tri, 3.0, true, tv, pv);
                            V.set(i, j, k, tv, pv);
                        }
                    }
                });
            }
        }
        // Comes before the threshold, so a failed scan does not yield one computed from a partly
        // filled table.
        guard.rethrow();
        _thr_FDR_3[t] = FdrCritP(V.p_values(), g_SL_mk);
    }
}

// The edge is checked before each step, so the window never leaves the chromosome and spans at
// most seven markers. If marker 4 is a left edge, x = 5 gives lo = 4. The first and last markers
// of the genome must report as edges, or the indices would run out of range.
void MkHetT_Test::Window(long x, long& lo, long& hi) const {
    lo = x;
    for (int s = 0; s < 3 && !_data->left_LG_edge(lo + 1); ++s) --lo;
    hi = x;
    for (int s = 0; s < 3 && !_data->right_LG_edge(hi + 1); ++s) ++hi;
}

void MkHetT_Test::FltMk(std::vector<LVec>& out, bool fdr) const {
    out.assign(static_cast<std::size_t>(_trait_num), LVec());
    for (long t = 0; t < _trait_num; ++t) {
        // On the -log10 scale a smaller P is a larger value, so v >= h means P at or below the
        // threshold; a level of 0.05 becomes about 1.301.
        const double h = -std::log10(fdr ? _thr_FDR[t] : g_SL_mk);
        const Vec& v = _log_p[t];
        for (long i = 0; i < _mk_num; ++i) {
            if (v[i] < h) continue;
            long lo = 0, hi = 0;
            Window(i, lo, hi);
            bool peak = true;
            // Only a strictly larger neighbour removes a marker. Neighbours with equal values
            // therefore all stay, and a plateau is reported in full.
            for (long y = lo; y <= hi && peak; ++y)
                if (y != i && v[y] > v[i]) peak = false;
            if (peak) out[t].push_back(i);
        }
    }
}

void MkHetT_Test::FltMk_2(std::vector<std::array<LVec, 2>>& out, bool fdr) const {
    out.assign(static_cast<std::size_t>(_trait_num), std::array<LVec, 2>());
    for (long t = 0; t < _trait_num; ++t) {
        const double h = -std::log10(fdr ? _thr_FDR_2[t] : g_SL_mk);
        const PairTable& V = _log_p_2[t];
        for (long i = 0; i + 1 < _mk_num; ++i) {
            for (long j = i + 2; j < _mk_num; ++j) {  // consecutive markers never pair
                const double v = V.at(i, j);
                if (v < h) continue;
                long li = 0, hi_i = 0, lj = 0, hj = 0;
                Window(i, li, hi_i);
                Window(j, lj, hj);
                bool peak = true;
                // The pair competes with up to 7 by 7 cells around it. Windows of close markers
                // overlap, so a < b keeps to pairs in ascending order. Neighbouring pairs still
                // compete: a higher (5,6) removes (4,6) although (5,6) itself is not reported.
                for (long a = li; a <= hi_i && peak; ++a)
                    for (long b = lj; b <= hj && peak; ++b)
                        if (a < b && (a != i || b != j) && V.at(a, b) > v) peak = false;
                if (!peak) continue;
                // The two lists are parallel: entry n of each together form one selected pair.
                out[t][0].push_back(i);
                out[t][1].push_back(j);
            }
        }
    }
}

void MkHetT_Test::FltMk_3(std::vector<std::array<LVec, 3>>& out, bool fdr) const {
    out.assign(static_cast<std::size_t>(_trait_num), std::array<LVec, 3>());
    for (long t = 0; t < _trait_num; ++t) {
        // Both calls read the same stored table and differ only in this cut-off, so the peak rule
        // is identical for the plain and the false-discovery selection.
        const double h = -std::log10(fdr ? _thr_FDR_3[t] : g_SL_mk);
        const TripletTable& V = _val_3[t];
        for (long i = 0; i + 2 < _mk_num; ++i)
            for (long j = i + 2; j + 1 < _mk_num; ++j)
                for (long k = j + 2; k < _mk_num; ++k) {  // no two consecutive markers
                    const double v = V.log_p(i, j, k);
                    if (v < h) continue;
                    long w[3][2];
                    Window(i, w[0][0], w[0][1]);
                    Window(j, w[1][0], w[1][1]);
                    Window(k, w[2][0], w[2][1]);
                    bool peak = true;
                    // Starting b after a and c after b keeps each compared triplet ascending where
                    // windows overlap. Up to 343 cells are visited, and the peak flag ends all
                    // three loops at the first higher one. Triplets with consecutive markers are
                    // compared too, though they cannot be selected.
                    for (long a = w[0][0]; a <= w[0][1] && peak; ++a)
                        for (long b = std::max(w[1][0], a + 1); b <= w[1][1] && peak; ++b)
                            for (long c = std::max(w[2][0], b + 1); c <= w[2][1] && peak; ++c)
                                if ((a != i || b != j || c != k) && V.log_p(a, b, c) > v) peak = false;
                    if (!peak) continue;
                    out[t][0].push_back(i);
                    out[t][1].push_back(j);
                    out[t][2].push_back(k);
                }
    }
}
