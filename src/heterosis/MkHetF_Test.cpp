// Set-up and the one-marker half of the heterosis F tests: designs, windows,
// the preliminary scan, the peak filter, stepwise marker selection, the
// conditional scan and the support intervals.
#include "heterosis/MkHetF_Test.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <omp.h>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MemoryBudget.h"
#include "common/OmpThreads.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "heterosis/OrderMinP.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"

MkHetF_Test::MkHetF_Test() : MkHetF_Test(nullptr) {}

// A null population is accepted here, but Init dereferences _data at once, so one must be in place
// before Implement runs.
MkHetF_Test::MkHetF_Test(data* population)
    : _data(population), _mk_num(0), _env_num(0), _trait_num(0), _permu_num(0) {}

MkHetF_Test::~MkHetF_Test() = default;

// The one-marker scan runs twice. The first pass tests each marker without cofactors and leaves
// the selected ones in _slct_mk_pre; the second tests each marker again with those as cofactors
// and fills _slct_mk. Each step reads what the one before it stored, so the order is fixed. With P
// below 1 the permutation thresholds are never filled, which is why the FDR thresholds are passed
// instead.
void MkHetF_Test::Implement(long P) {
    std::cout << "Initializing......" << std::endl;
    Init(P);
    // Below 1 / SL permutations no minimum lies beyond the level: the
    // threshold then comes from the two smallest minima, not from the level.
    if (P >= 1 && static_cast<double>(P) * g_SL_mk < 1.0) {
        // With P = 10 and a level of 0.05 the product is 0.5, and the count named is 20. The small
        // subtraction keeps a quotient that rounding lifts just above a whole number from being
        // raised to the next one.
        std::cout << "Warning: " << P << " permutation(s) can not estimate the critical P at the significance level "
                  << g_SL_mk << ": at least " << static_cast<long>(std::ceil(1.0 / g_SL_mk - 1e-9))
                  << " are needed; the threshold is taken from the smallest permutation minima." << std::endl;
    }
    std::cout << "\nPerform single-marker scan for heterosis......" << std::endl;
    PlotMk();
    FltMk(_slct_mk_pre, _log_p_pre, _thr_pre);
    SlctMdl_Mk(_slct_mk_pre);
    CondPlotMk();
    FltMk(_slct_mk, _log_p, P < 1 ? _thr_FDR : _thr_permu);
    SlctMdl_Mk(_slct_mk);
    CalcuCI();
    std::cout << "\nPerform two-marker scan for heterosis......" << std::endl;
    PlotMk_2();
    FltMk_2(_slct_pair, P < 1 ? _thr_FDR_2 : _thr_permu_2);
    SlctMdl_Mk_2(_slct_mk, _slct_pair);
    CalcuEpiCI();
    std::cout << "\nPerform parameter estimatiion......" << std::endl;
    FullMdl();
}

// Estimates the memory of the permutation tables, refuses a count that not even one thread could
// hold, and otherwise lowers the number of threads until the tables fit.
void MkHetF_Test::FitPermutations(long P, std::ostream& out) const {
    if (P < 1) return;
    const double n = static_cast<double>(_data->_obs_num), T = static_cast<double>(_data->trait_num());
    // One place more than P, because place 0 belongs to the data in their own order, like Fs[0] in
    // CondPlotMk.
    const double perms = static_cast<double>(P) + 1.0;
    // Shared: every trait's orders (at most 4 bytes a place) and its two
    // lists of per-permutation minima. Per thread: the F values of a group of
    // pair columns and the minima of the thread's classes of degrees of freedom.
    const double shared = perms * T * (4.0 * n + 2.0 * sizeof(double));
    // At least 1, since halving a count of 1 would give 0 and drop the F values from the estimate.
    const double GROUP = static_cast<double>(std::max(1L, PermuKernel::ColumnsPerCall(_data->_obs_num) / 2));
    // Under an address-space limit a thread's stack and memory pool count too.
    const double per_thread =
        perms * sizeof(double) * (GROUP + 12.0) + (MemoryBudget::limit() > 0.0 ? OmpThreads::thread_reserve() : 0.0);
    const double have = MemoryBudget::available();
    if (shared + per_thread > have) {
        throw "The permutation count " + std::to_string(P) + " needs about " +
            MemoryBudget::gigabytes(shared + per_thread) + " of memory for " + std::to_string(_data->_obs_num) +
            " observations, more than the " + MemoryBudget::gigabytes(have) +
            " this run may take: give fewer permutations!";
    }
    const long team = omp_get_max_threads();
    // The check above leaves room for at least one thread, so fit is 1 or more. With 10 GB
    // available, 2 GB shared and 3 GB per thread, 8 / 3 gives 2 threads. The minimum is taken
    // before the cast, so a very large quotient cannot overflow the integer.
    const long fit = static_cast<long>(std::min(static_cast<double>(team), (have - shared) / per_thread));
    if (fit < team) {
        out << "Warning: the tables of " << P << " permutations fit the memory of " << fit << " threads, not "
            << team << "; " << fit << " are used." << std::endl;
        // The lower thread count stays in force for later parallel regions after this method
        // returns.
        omp_set_num_threads(static_cast<int>(fit));
    }
}

// Returns the marker at which stop first holds, itself included, or else the first marker of the
// linkage group. From marker 5 in a group that begins at 2, a stop at 3 gives 3 and no stop gives
// 2. stop is not asked about i itself, and the edge is checked before each step, so the walk does
// not leave the group.
long MkHetF_Test::walk_left(long i, const std::function<bool(long)>& stop) const {
    long lo = i;
    while (!_data->left_LG_edge(lo + 1)) {
        --lo;
        if (stop(lo)) break;
    }
    return lo;
}

// Mirror of walk_left, ending at the last marker of the group at the latest.
long MkHetF_Test::walk_right(long i, const std::function<bool(long)>& stop) const {
    long hi = i;
    while (!_data->right_LG_edge(hi + 1)) {
        ++hi;
        if (stop(hi)) break;
    }
    return hi;
}

void MkHetF_Test::Init(long P) {
    _permu_num = P;
    _mk_num = _data->ttl_mk_num();
    _mk_name.resize(static_cast<std::size_t>(_mk_num));
    // The population numbers markers from 1, the vectors here from 0; hence the + 1 wherever a
    // marker index is passed to _data.
    for (long m = 0; m < _mk_num; ++m) _mk_name[m] = _data->mk_name(m + 1);
    _trait_num = _data->trait_num();
    _env_num = _data->env_num();

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _y.assign(T, Vec());
    _X_miu.assign(T, Mat());
    _X_env.assign(T, Mat());
    _line_of.assign(T, std::vector<long>());
    _X_A.assign(T, Mat());
    _X_D.assign(T, Mat());
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _y[t]);
        std::vector<std::string> labels;
        _data->Miu(t, labels);
        MatFunc::coeff_mat(labels, _X_miu[t]);
        // With a single environment _X_env[t] and _line_of[t] stay empty.
        if (_env_num > 1) {
            MatFunc::coeff_mat(_data->env_data(t), _X_env[t]);
            BackgroundModel::line_levels(_data->indi_data(t), _line_of[t]);
        }
        _data->X_mk_A(t, _X_A[t]);
        _data->X_mk_D(t, _X_D[t]);
    }

    _flt_range.assign(static_cast<std::size_t>(_mk_num), {0, 0});
    _test_range.assign(static_cast<std::size_t>(_mk_num), {0, 0});
    for (long i = 0; i < _mk_num; ++i) {
        for (int w = 0; w < 2; ++w) {
            const double W = w == 0 ? g_flt_wnd : g_test_wnd;
            // The first marker beyond W is part of the window; one at exactly W is not a stop.
            auto beyond = [&](long k) { return _data->M_M_dst(i + 1, k + 1) > W; };
            // Both ends are inclusive. With markers at 0, 4, 10 and 12 cM and W = 10, the window
            // of the first one reaches the marker at 12: the one at exactly 10 does not stop the
            // walk, and the one at 12 does and is included.
            std::array<long, 2>& r = w == 0 ? _flt_range[i] : _test_range[i];
            r[0] = walk_left(i, beyond);
            r[1] = walk_right(i, beyond);
        }
    }

    // Without permutations the entries stay null, which prepare_permu checks for.
    _permu_tables.assign(T, nullptr);
    if (P > 0)
        for (long t = 0; t < _trait_num; ++t)
            _permu_tables[t] = _data->OrderTable(t, P, static_cast<long>(_y[t].size()));

    // Built last, as MkCoeffMat_Q copies columns from _X_A and _X_D. The scans and the marker
    // selection all read these matrices instead of building them again.
    _X_Q.assign(T, std::vector<Mat>());
    for (long t = 0; t < _trait_num; ++t) {
        _X_Q[t].resize(static_cast<std::size_t>(_mk_num));
        for (long m = 0; m < _mk_num; ++m) MkCoeffMat_Q(t, m, _X_Q[t][m]);
    }
}

// The caller owns the result and here puts it in a unique_ptr at once. The preliminary scan and
// the selection pass 0 for P; the conditional scan passes the permutation count.
Hend3_ST* MkHetF_Test::InitHend3(long t, long P) const {
    const BackgroundModel::Tables b{_y, _X_miu, _no_group, _no_group, _X_env, 0, 0, _env_num};
    return BackgroundModel::F_test(b, t, P);
}

// The orders made in Init serve only a model with the same number of observations, because they
// index its rows. Sharing them means that permutation k is the same shuffle for each marker tested
// with the table, which the minimum over markers per permutation in CondPlotMk relies on.
void MkHetF_Test::prepare_permu(Hend3_ST& H, long t) const {
    const std::shared_ptr<const PermuKernel::Table>& table = _permu_tables[t];
    if (table && table->n == H.Get_n())
        H.PrepareF_Test(table);
    else
        H.PrepareF_Test(Orders());
}

void MkHetF_Test::MkCoeffMat_A(long t, long m, Mat& out) const {
    out.clear();
    out.push_back(_X_A[t][m]);
}

void MkHetF_Test::MkCoeffMat_D(long t, long m, Mat& out) const {
    out.clear();
    out.push_back(_X_D[t][m]);
}

// Joins the marker's column from _X_A and its column from _X_D, in that order, so that one F test
// covers both. out is cleared first and may be reused.
void MkHetF_Test::MkCoeffMat_Q(long t, long m, Mat& out) const {
    out.clear();
    out.push_back(_X_A[t][m]);
    out.push_back(_X_D[t][m]);
}

void MkHetF_Test::PlotMk() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_val_pre.assign(T, Vec());
    _p_val_pre.assign(T, Vec());
    _log_p_pre.assign(T, Vec());
    _thr_pre.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        _F_val_pre[t].assign(static_cast<std::size_t>(_mk_num), 0.0);
        _p_val_pre[t].assign(static_cast<std::size_t>(_mk_num), 1.0);
        _log_p_pre[t].assign(static_cast<std::size_t>(_mk_num), 0.0);
        std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
        H->PrepareF_Test();
        for (long m = 0; m < _mk_num; ++m) {
            double F = 0.0;
            _p_val_pre[t][m] = H->F_Test(_X_Q[t][m], F, true);
            _F_val_pre[t][m] = F;
            _log_p_pre[t][m] = -std::log10(_p_val_pre[t][m]);
        }
        H.reset();
        // FdrCritP reorders its first argument, so it gets a copy; _p_val_pre must stay in marker
        // order.
        Vec p(_p_val_pre[t]), q;
        _thr_pre[t] = FdrCritP(p, q, g_SL_mk);
    }
}

void MkHetF_Test::FltMk(std::vector<LVec>& peaks, const std::vector<Vec>& logP, const Vec& pCrit) const {
    peaks.assign(static_cast<std::size_t>(_trait_num), LVec());
    for (long t = 0; t < _trait_num; ++t) {
        // A critical P of 0.001 gives a bar of 3, and a value equal to the bar passes. A critical
        // P of 0, which FdrCritP returns when nothing is significant, gives an infinite bar that
        // no finite value reaches.
        const double L = -std::log10(pCrit[t]);
        const Vec& v = logP[t];
        for (long m = 0; m < _mk_num; ++m) {
            if (v[m] < L) continue;
            bool peak = true;
            // Only a strictly higher neighbour rules a marker out. With 3.2, 5.1, 5.1, 4.0 in one
            // common window and a bar of 3, both markers at 5.1 are kept, and the model selection
            // decides between them.
            for (long k = _flt_range[m][0]; k <= _flt_range[m][1] && peak; ++k)
                if (k != m && v[k] > v[m]) peak = false;
            if (peak) peaks[t].push_back(m);
        }
    }
}

// Prunes each trait's list in place to the markers that stepwise selection keeps.
void MkHetF_Test::SlctMdl_Mk(std::vector<LVec>& markers) {
    for (long t = 0; t < _trait_num; ++t) {
        LVec& list = markers[t];
        if (list.empty()) continue;
        std::vector<Mat> candidates;
        candidates.reserve(list.size());
        for (long m : list) candidates.push_back(_X_Q[t][m]);
        std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
        const LVec S = H->ModelSlct(candidates, g_SL_mk, g_SL_mk, 2, false);
        // S holds positions in the candidate list, not marker numbers: for markers {4, 9, 15} and
        // S = {0, 2}, marker 9 is erased. Going from the back keeps the positions still to be
        // checked valid.
        for (long k = static_cast<long>(list.size()) - 1; k >= 0; --k)
            if (std::find(S.begin(), S.end(), k) == S.end()) list.erase(list.begin() + k);
    }
}

// Adds the preliminary markers outside the test window of m. The window contains m, so a marker is
// never its own cofactor. CondPlotMk groups markers by the same condition, and the two must stay
// alike.
void MkHetF_Test::CoFactor(long t, Hend3_ST* model, long m) const {
    for (long c : _slct_mk_pre[t])
        if (c < _test_range[m][0] || c > _test_range[m][1]) model->PushBackX(_X_Q[t][c]);
}

// Sorts the minima in place and returns the midpoint between the k-th smallest and the next, with
// k = P * sl. For P = 1000 and sl = 0.05 that is the mean of minP[49] and minP[50]; for P = 10, k
// is raised from 0 to 1 and the two smallest are averaged.
double MkHetF_Test::PermuCritP(Vec& minP, double sl) {
    const long P = static_cast<long>(minP.size());
    if (P == 0) return 0.0;
    std::stable_sort(minP.begin(), minP.end());
    if (P == 1) return minP[0];
    const double kd = static_cast<double>(P) * sl;
    long k = kd >= static_cast<double>(P) ? P : static_cast<long>(kd);
    // Too few permutations for the level: the nearest pair of order statistics.
    if (k < 1) k = 1;
    // minP[k] is read below, so k may be at most P - 1; a level of 1 then averages the two largest
    // minima.
    if (k > P - 1) k = P - 1;
    return (minP[k - 1] + minP[k]) / 2.0;
}

// Leaves p sorted and q in the same order. The result 0 means that even the smallest q-value
// exceeds the level.
double MkHetF_Test::FdrCritP(Vec& p, Vec& q, double sl) {
    double fdr = 0.0;
    const double crit = StatFunc::ControlFDR_Storey(p, q, sl, fdr);
    // q-values rise with P: the first is the smallest.
    if (!q.empty() && q.front() > sl) return 0.0;
    return crit;
}

void MkHetF_Test::CondPlotMk() {
    const long P = _permu_num;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_val.assign(T, Vec());
    _p_val.assign(T, Vec());
    _log_p.assign(T, Vec());
    _thr_FDR.assign(T, 0.0);
    _p_sorted.assign(T, Vec());
    _q_val.assign(T, Vec());
    if (P > 0) {
        // Starts at 1, the largest possible p-value, so that merging minima can only lower it.
        _min_p_permu.assign(T, Vec(static_cast<std::size_t>(P), 1.0));
        _thr_permu.assign(T, 0.0);
    }
    Vec Fs;
    for (long t = 0; t < _trait_num; ++t) {
        OrderMinP mins(P > 0 ? P : 0);
        _F_val[t].assign(static_cast<std::size_t>(_mk_num), 0.0);
        _p_val[t].assign(static_cast<std::size_t>(_mk_num), 1.0);
        _log_p[t].assign(static_cast<std::size_t>(_mk_num), 0.0);
        // Markers whose test windows leave the same cofactors out share one
        // model: the model of a marker depends on nothing else.
        std::map<LVec, LVec> by_cofactors;
        // With cofactors 10 and 40, markers whose windows cover only 10 share the key {40}, and
        // markers far from both share {10, 40}.
        for (long m = 0; m < _mk_num; ++m) {
            LVec key;
            for (long c : _slct_mk_pre[t])
                if (c < _test_range[m][0] || c > _test_range[m][1]) key.push_back(c);
            by_cofactors[key].push_back(m);
        }
        for (const auto& group : by_cofactors) {
            std::unique_ptr<Hend3_ST> H(InitHend3(t, P));
            // The first marker can stand for the whole group, since its members have the same
            // cofactors outside their windows.
            CoFactor(t, H.get(), group.second.front());
            if (P < 1)
                H->PrepareF_Test();
            else
                prepare_permu(*H, t);
            for (long m : group.second) {
                double df1 = 0.0, df2 = 0.0;
                if (P < 1) {
                    double F = 0.0;
                    _p_val[t][m] = H->F_Test(_X_Q[t][m], F, true);
                    H->DF(df1, df2);
                    _F_val[t][m] = F;
                } else {
                    // The F of every order; the p-values where they count.
                    H->F_Test(_X_Q[t][m], Fs);
                    H->DF(df1, df2);
                    // Fs[0] belongs to the data in their own order and gives the reported values;
                    // the P values after it feed only the minima. The degrees of freedom go along,
                    // because F values are comparable across markers only as p-values.
                    _F_val[t][m] = Fs[0];
                    _p_val[t][m] = OrderMinP::p_of(df1, df2, Fs[0]);
                    mins.add(df1, df2, Fs.data() + 1);
                }
                // Computed with F and the degrees of freedom as well as p, because CalcuCI relies
                // on this value where p underflows.
                _log_p[t][m] = OrderMinP::minus_log10_p(_p_val[t][m], df1, df2, _F_val[t][m]);
            }
        }
        if (P < 1) {
            // A copy that gets sorted. _q_val[t] runs parallel to it and not to the markers, so
            // CalcuCI has to look q-values up by p.
            _p_sorted[t] = _p_val[t];
            _thr_FDR[t] = FdrCritP(_p_sorted[t], _q_val[t], g_SL_mk);
        } else {
            // The merge must come first: PermuCritP then sorts the minima, after which their index
            // no longer tells the permutation.
            mins.merge_into(_min_p_permu[t]);
            _thr_permu[t] = PermuCritP(_min_p_permu[t], g_SL_mk);
        }
    }
}

void MkHetF_Test::CalcuCI() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _mk_SI.assign(T, std::array<LVec, 2>());
    _q_mk.assign(T, Vec());
    for (long t = 0; t < _trait_num; ++t) {
        const Vec& p = _p_val[t];
        // ln p from -log10 p, read only where p underflows.
        auto ln_p = [&](long k) { return -_log_p[t][k] * std::log(10.0); };
        _q_mk[t].assign(_slct_mk[t].size(), 0.0);
        for (long m : _slct_mk[t]) {
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), p[m], [&] { return ln_p(m); });
            auto above = [&](long k) { return rule.above(p[k], [&] { return ln_p(k); }); };
            // The walks include the marker that stops them, so each bound is the first marker
            // beyond the drop-off, or the end of the linkage group. Both lists run parallel to
            // _slct_mk[t].
            _mk_SI[t][0].push_back(walk_left(m, above));
            _mk_SI[t][1].push_back(walk_right(m, above));
        }
        if (_permu_num < 1) {
            for (std::size_t k = 0; k < _slct_mk[t].size(); ++k) {
                // Exact comparison works because _p_sorted holds copies of these same values. With
                // sorted p {0.001, 0.02, 0.3} and q {0.003, 0.03, 0.3}, a marker with p = 0.02
                // gets q = 0.03. Under permutations the q-values stay 0.
                const double pk = p[_slct_mk[t][k]];
                const auto it = std::find(_p_sorted[t].begin(), _p_sorted[t].end(), pk);
                if (it != _p_sorted[t].end()) _q_mk[t][k] = _q_val[t][it - _p_sorted[t].begin()];
            }
        }
    }
}
