/*
 * Tests single intervals of founder designs and turns their p-values into selected intervals and a
 * marker plot. Marker designs are built per trait, as founder contrasts where the data is a
 * data_MT, and an interval takes the columns of its two flanking markers. The tests leave F, p
 * and, with permutations, the permuted minima in member arrays; the threshold, the filter and the
 * output read these in turn, so designs and intervals must be ready first and the steps must run
 * in that order.
 */
#include "selection/mk_slct_MT.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFuncSort.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "crosses/data_MT.h"
#include "data/data.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"


mk_slct_MT::mk_slct_MT(data* d) : mk_slct(d) {}

mk_slct_MT::mk_slct_MT() = default;

mk_slct_MT::~mk_slct_MT() = default;

// Each output column is a weighted sum of the group contents, a group's weight being the mean of
// its founders' entries in one Hadamard row. Row 0 is left out, so F founders give F - 1 columns.
// A group of two founders with entries 1 and -1 gets (1 - 1) / 2 = 0 and is skipped in the sum.
void mk_slct_MT::founder_contrasts(const Mat& content, const std::vector<std::vector<long>>& groups, long F,
                                   Mat& out) {
    if (content.size() != groups.size()) throw "The founder groups don't match the design! mk_slct_MT::founder_contrasts";
    const std::size_t n = content.empty() ? 0 : content[0].size();
    // Kept per thread: the scans call this at every test point between the
    // markers of founder-coded crosses.
    thread_local std::vector<std::vector<long>> H;
    thread_local Mat w;
    if (static_cast<long>(H.size()) != F) H = MatFunc::generateHadamard(F);
    // w[j][g]: weight of group g's content in contrast j, its founders'
    // Hadamard entries shared out equally.
    w.resize(static_cast<std::size_t>(F - 1));
    for (std::vector<double>& row : w) row.assign(groups.size(), 0.0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty()) throw "An empty founder group! mk_slct_MT::founder_contrasts";
        const double share = 1.0 / static_cast<double>(groups[g].size());
        for (long f : groups[g]) {
            if (f < 0 || f >= F) throw "A founder outside the cross! mk_slct_MT::founder_contrasts";
            for (long j = 1; j < F; ++j) w[j - 1][g] += share * static_cast<double>(H[j][f]);
        }
    }
    out.resize(static_cast<std::size_t>(F - 1));
    for (long j = 0; j + 1 < F; ++j) {
        std::vector<double>& col = out[j];
        // Cleared before content is read, so out and content must be different matrices.
        col.assign(n, 0.0);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const double a = w[j][g];
            if (a == 0.0) continue;
            const std::vector<double>& c = content[g];
            for (std::size_t i = 0; i < n; ++i) col[i] += a * c[i];
        }
    }
}

void mk_slct_MT::init_mk_designs(long t) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Only ever grown, so designs already built for other traits stay.
    if (_pf_mat.size() < T) _pf_mat.resize(T);
    if (_X_mk_D_MT.size() < T) _X_mk_D_MT.resize(T);
    _data->X_mk_A(t, _pf_mat[t]);
    _data->X_mk_D(t, _X_mk_D_MT[t]);
    const data_MT* coded = dynamic_cast<const data_MT*>(_data);
    if (!coded) return;
    // Founder contents per founder present: into contrasts, in place.
    const long F = _data->cross_category();
    std::vector<std::vector<long>> groups;
    Mat X;
    for (long mk = 0; mk < static_cast<long>(_pf_mat[t].size()); ++mk) {
        groups.clear();
        // LG and SN_to_mk take marker numbers from 1, while mk counts from 0.
        coded->GetAEffHomo(groups, _data->LG(mk + 1), _data->SN_to_mk(mk + 1));
        founder_contrasts(_pf_mat[t][mk], groups, F, X);
        // The old contents end up in X, whose storage the next marker overwrites.
        _pf_mat[t][mk].swap(X);
    }
}

void mk_slct_MT::init(long permutations) {
    mk_slct::init(permutations);
    // From the map geometry: the founder-coded classes count the edge
    // markers of their own queries from 0.
    _itvl.clear();
    // An interval carries the number, from 1, of its left marker, so the last marker of an LG
    // starts none: LGs of 3 and 2 markers give intervals 1, 2 and 4.
    for (long k = 1; k <= _ttl_mk_num; ++k)
        if (_data->SN_to_mk(k) + 1 < _data->mk_num_per_LG(_data->LG(k))) _itvl.push_back(k);
    _itvl_num = static_cast<long>(_itvl.size());
}

// Here k is a position in _itvl, not an interval number; the two drift apart after the first LG.
bool mk_slct_MT::window_starts(long k) const { return first_itvl_of_LG(_itvl[k]); }

bool mk_slct_MT::window_ends(long k) const { return last_itvl_of_LG(_itvl[k]); }

// The reference points into _pf_mat, so rebuilding the trait's designs changes what it shows.
const mk_slct_MT::Mat& mk_slct_MT::marker_design(long t, long mk) const {
    if (t < 0 || t >= static_cast<long>(_pf_mat.size()) || mk < 0 || mk >= static_cast<long>(_pf_mat[t].size()))
        throw "No founder design of the marker! mk_slct_MT::marker_design";
    return _pf_mat[t][mk];
}

void mk_slct_MT::MkCoeffMat(long t, long mk, Mat& X) const { X = marker_design(t, mk); }

// Interval k lies between markers k - 1 and k counted from 0; the left marker's columns come
// first.
void mk_slct_MT::ItvlCoeffMat(long t, long k, Mat& X) const {
    std::size_t n_out = 0;
    put_columns(marker_design(t, k - 1), X, n_out);
    put_columns(marker_design(t, k), X, n_out);
    // Drops columns beyond those just written, since callers reuse X from one interval to the
    // next.
    X.resize(n_out);
}

void mk_slct_MT::plot_itvl() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long P = _permu_times;
    const bool permu = P >= 1;
    const long C = _itvl_num;
    _P_1D.assign(T, std::vector<double>());
    _F_1D.assign(T, std::vector<double>());
    _df1_1D.assign(T, 0.0);
    _df2_1D.assign(T, 0.0);
    // Starts at 1, the largest p-value, because minima are gathered here; without permutations the
    // array is not set.
    if (permu) _min_p_1D.assign(T, std::vector<double>(static_cast<std::size_t>(P), 1.0));
    for (long t = 0; t < _trait_num; ++t) {
        _P_1D[t].assign(static_cast<std::size_t>(C), 1.0);
        _F_1D[t].assign(static_cast<std::size_t>(C), 0.0);
        std::unique_ptr<Hend3_ST> E(init_Hend3(t, P));
        if (!permu)
            E->PrepareF_Test();
        else
            prepare_permu(*E, t, P);
        Hend3_Permu* H = permu ? dynamic_cast<Hend3_Permu*>(E.get()) : nullptr;
        if (permu && !H) throw "A permutation test engine is needed! mk_slct_MT::plot_itvl";
        std::vector<double>& p1 = _P_1D[t];
        std::vector<double>& F1 = _F_1D[t];
        if (H) {
            permu_interval_tests(t, *H, F1, &p1, _min_p_1D[t]);
        } else {
            // One engine serves all threads, while X is private to each. Results go to cell k
            // alone, and the guard carries an exception out of the parallel region, which it may
            // not leave by itself.
            OmpGuard guard;
#pragma omp parallel
            {
                Mat X;
#pragma omp for schedule(dynamic, 1)
                for (long k = 0; k < C; ++k) {
                    guard.run(k, [&] {
                        ItvlCoeffMat(t, _itvl[k], X);
                        double F = 0.0;
                        p1[k] = E->F_Test(X, F, true);
                        F1[k] = F;
                    });
                }
            }
            guard.rethrow();
        }
        E->DF(_df1_1D[t], _df2_1D[t]);
    }
}

// Takes the midpoint between the k-th and (k + 1)-th smallest minima, k being level times P
// rounded down. At level 0.05 with 1000 permutations k is 50, so the 50th and 51st are averaged.
// Sorts min_p in place.
double mk_slct_MT::permu_p_crt(std::vector<double>& min_p, double level) {
    const long P = static_cast<long>(min_p.size());
    if (P == 0) return 0.0;
    std::stable_sort(min_p.begin(), min_p.end());
    if (P == 1) return min_p[0];
    const double kd = level * static_cast<double>(P);
    // The comparisons come before the cast, so a NaN or a huge product never reaches it. Keeping k
    // within 1 to P - 1 leaves both neighbours inside the array.
    long k = !(kd >= 1.0) ? 1 : kd >= static_cast<double>(P) ? P - 1 : static_cast<long>(kd);
    k = std::min(std::max(k, 1L), P - 1);
    return 0.5 * (min_p[k - 1] + min_p[k]);
}

// A negative permutations means the run's own count. Without permutations the threshold comes from
// the observed p-values by Storey's FDR, and min_p, possibly empty then, is not touched.
double mk_slct_MT::p_threshold(const std::vector<double>& p, const std::vector<std::vector<double>>& min_p, long t,
                               long permutations) const {
    if ((permutations < 0 ? _permu_times : permutations) < 1) {
        std::vector<double> copy = p;
        std::vector<double> q;
        double fdr = 0.0;
        return StatFunc::ControlFDR_Storey(copy, q, g_SL_mk, fdr);
    }
    // Copied because permu_p_crt sorts, which would lose the order of the permutations.
    std::vector<double> m = min_p[t];
    return permu_p_crt(m, g_SL_mk);
}

// Both arrays receive the same threshold on the p scale; _F_crt_1D holds no F value here.
void mk_slct_MT::calcu_F_crt_1D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _P_crt_1D.assign(T, 0.0);
    _F_crt_1D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        if (_itvl_num == 0) continue;  // nothing tested: nothing passes
        _P_crt_1D[t] = p_threshold(_P_1D[t], _min_p_1D, t);
        // The plot block prints this as the trait's critical value.
        _F_crt_1D[t] = _P_crt_1D[t];
    }
}

void mk_slct_MT::flt_itvl() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _slct_itvl.resize(T);
    _itvl_X.resize(T);
    _plot_mk.clear();
    for (long m = 0; m < _ttl_mk_num; ++m) _plot_mk.push_back(m);
    _plot_val.assign(T, std::vector<double>(static_cast<std::size_t>(_ttl_mk_num), 0.0));
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<double>& p = _P_1D[t];
        keep_itvl_peaks(t, p, _P_crt_1D[t], true);
        _itvl_X[t].resize(_slct_itvl[t].size());
        for (std::size_t u = 0; u < _slct_itvl[t].size(); ++u) ItvlCoeffMat(t, _slct_itvl[t][u], _itvl_X[t][u]);
        // Marker k - 1 and k flank interval k: each marker shows the
        // smallest p of the intervals it flanks.
        std::vector<double> best(static_cast<std::size_t>(_ttl_mk_num), 1.0);
        // With p 0.01 in interval 1 and 0.0001 in interval 2, marker 0 keeps 0.01 while markers 1
        // and 2 keep 0.0001, plotted as 2, 4 and 4.
        for (long i = 0; i < _itvl_num; ++i) {
            const long k = _itvl[i];
            for (long m : {k - 1, k})
                if (m >= 0 && m < _ttl_mk_num) best[m] = std::min(best[m], p[i]);
        }
        // The floor caps the height at 300, where a p of 0 would give infinity.
        for (long m = 0; m < _ttl_mk_num; ++m) _plot_val[t][m] = -std::log10(std::max(best[m], 1e-300));
    }
}

// The number format and precision set here stay on the stream after the call.
void mk_slct_MT::output(long t, std::ostream& os, long prec) const {
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(prec);
    // p-values are shown as -log10 p, which fixed notation carries.
    const double crt = t < static_cast<long>(_F_crt_1D.size()) ? _F_crt_1D[t] : 1.0;
    os << "_plot_marker\n";
    // Same scale and floor as the plotted values, so the two compare directly; a threshold of 0
    // prints as 300.
    os << "_critical_value " << -std::log10(std::max(crt, 1e-300)) << '\n';
    os << "_marker ";
    for (long m : _plot_mk) os << m + 1 << ' ';
    os << ";\n";
    if (t < static_cast<long>(_plot_val.size()))
        for (double v : _plot_val[t]) os << v << ' ';
    os << ";\n" << '\n';
}
