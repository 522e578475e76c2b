// The two-marker half of the heterosis F tests: the pair scan for AA and DD
// interaction over the final markers, the pair peak filter, stepwise pair
// selection, the pair support intervals and the final mixed model.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "heterosis/MkHetF_Test.h"
#include "heterosis/OrderMinP.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"
#include "stats/mixed_model.h"

void MkHetF_Test::MkCoeffMat_A_2(long t, long i, long j, Mat& out) const {
    out.assign(3, Vec());
    out[0] = _X_A[t][i];
    out[1] = _X_A[t][j];
    MatFunc::com_pdct(_X_A[t][i], _X_A[t][j], out[2]);
}

void MkHetF_Test::MkCoeffMat_D_2(long t, long i, long j, Mat& out) const {
    out.assign(3, Vec());
    out[0] = _X_D[t][i];
    out[1] = _X_D[t][j];
    MatFunc::com_pdct(_X_D[t][i], _X_D[t][j], out[2]);
}

void MkHetF_Test::MkCoeffMat_AA(long t, long i, long j, Mat& out) const {
    out.assign(1, Vec());
    MatFunc::com_pdct(_X_A[t][i], _X_A[t][j], out[0]);
}

void MkHetF_Test::MkCoeffMat_DD(long t, long i, long j, Mat& out) const {
    out.assign(1, Vec());
    MatFunc::com_pdct(_X_D[t][i], _X_D[t][j], out[0]);
}

void MkHetF_Test::MkCoeffMat_QQ(long t, long i, long j, Mat& out) const {
    out.resize(2);
    MatFunc::com_pdct(_X_A[t][i], _X_A[t][j], out[0]);
    MatFunc::com_pdct(_X_D[t][i], _X_D[t][j], out[1]);
}

void MkHetF_Test::CoFactor_2(long t, Hend3_ST* model, long i, long j) const {
    for (long c : _slct_mk[t])
        if (c != i && c != j) model->PushBackX(_X_Q[t][c]);
}

void MkHetF_Test::PlotMk_2() {
    const long P = _permu_num, n = _mk_num;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_val_2.assign(T, PairTable());
    _p_val_2.assign(T, PairTable());
    _log_p_2.assign(T, PairTable());
    _thr_FDR_2.assign(T, 0.0);
    _p_sorted_2.assign(T, Vec());
    _q_val_2.assign(T, Vec());
    if (P > 0) {
        _min_p_permu_2.assign(T, Vec(static_cast<std::size_t>(P), 1.0));
        _thr_permu_2.assign(T, 0.0);
    }
    for (long t = 0; t < _trait_num; ++t) {
        _F_val_2[t].assign(n);
        _p_val_2[t].assign(n, 1.0);
        _log_p_2[t].assign(n);
        std::unique_ptr<Hend3_ST> H;
        std::vector<std::unique_ptr<Hend3_ST>> H0s;
        PairEngines_2(t, H, H0s);
        TestPairs_2(t, *H, H0s);
        H.reset();
        H0s.clear();

        if (P < 1) {
            _p_sorted_2[t] = _p_val_2[t].values();  // row order
            _thr_FDR_2[t] = FdrCritP(_p_sorted_2[t], _q_val_2[t], g_SL_mk);
        } else {
            _thr_permu_2[t] = PermuCritP(_min_p_permu_2[t], g_SL_mk);
        }
    }
}

// One model serves every pair of the trait. With permutations a second
// engine on the same background holds the observed order alone: it gives the
// F of that order from one row of residuals, so the pass over all orders is
// made once per pair, for the P values. Each thread has its own, whose
// recorded degrees of freedom are those of the pair it tested last.
void MkHetF_Test::PairEngines_2(long t, std::unique_ptr<Hend3_ST>& H,
                                std::vector<std::unique_ptr<Hend3_ST>>& H0s) const {
    const long P = _permu_num;
    H.reset(InitHend3(t, P));
    for (long c : _slct_mk[t]) H->PushBackX(_X_Q[t][c]);
    H0s.clear();
    if (P < 1) {
        H->PrepareF_Test();
        return;
    }
    prepare_permu(*H, t);
    H0s.resize(static_cast<std::size_t>(omp_get_max_threads()));
    for (std::unique_ptr<Hend3_ST>& H0 : H0s) {
        H0.reset(new Hend3_Permu(0));
        H0->PushBackY(_y[t]);
        H0->Init();
        H0->PushBackX(_X_miu[t]);
        if (_env_num > 1) H0->PushBackX(_X_env[t]);
        for (long c : _slct_mk[t]) H0->PushBackX(_X_Q[t][c]);
        // No orders: the reduced engine only gives the observed F.
        H0->PrepareF_Test(Orders());
    }
}

// Rows are independent: each cell is written by one thread only and the
// per-permutation minima are merged with min, so every thread count gives
// the same tables and thresholds.
void MkHetF_Test::TestPairs_2(long t, Hend3_ST& H, const std::vector<std::unique_ptr<Hend3_ST>>& H0s) {
    const long P = _permu_num, n = _mk_num;
    OmpGuard guard;
    Vec* mins = P > 0 ? &_min_p_permu_2[t] : nullptr;
    PairTable &F2 = _F_val_2[t], &P2 = _p_val_2[t], &L2 = _log_p_2[t];
    const Mat &A = _X_A[t], &D = _X_D[t];
#pragma omp parallel
    {
        // The pairs of a row go to both engines in groups of some hundred
        // columns, each group tested in one pass over the orders; every
        // value is computed as alone.
        const long GROUP = std::max(1L, PermuKernel::ColumnsPerCall(static_cast<long>(_y[t].size())) / 2);
        // The thread's buffers, made through the guard: a thread whose
        // buffers do not fit fails its rows, never the process.
        std::vector<Mat> sets;
        Mat Fk;
        Vec F0;
        Hend3_ST* H0 = P > 0 ? H0s[static_cast<std::size_t>(omp_get_thread_num())].get() : nullptr;
        // Every order's smallest p-value: only the F values matter
        // there, and the p-values of the pairs that can hold it.
        std::unique_ptr<OrderMinP> local;
        guard.run([&] {
            sets.assign(static_cast<std::size_t>(GROUP), Mat(2));
            Fk.resize(static_cast<std::size_t>(GROUP));
            local = std::make_unique<OrderMinP>(P > 0 ? P : 0);
        });
#pragma omp for schedule(dynamic)
        for (long i = 0; i < n - 1; ++i) {
            guard.run(i, [&] {
                if (!local) throw std::bad_alloc();
                for (long j0 = i + 1; j0 < n; j0 += GROUP) {
                    const long count = std::min(GROUP, n - j0);
                    for (long g = 0; g < count; ++g) {
                        MatFunc::com_pdct(A[i], A[j0 + g], sets[g][0]);
                        MatFunc::com_pdct(D[i], D[j0 + g], sets[g][1]);
                    }
                    if (P > 0) H.F_TestSets(count, sets, Fk, false);
                    for (long g = 0; g < count; ++g) {
                        const long j = j0 + g;
                        double F = 0.0, p = 1.0;
                        // The shared engine of the tests without
                        // permutations keeps no degrees of freedom per
                        // thread: there -log10 p is that of the p-value.
                        double df1 = 0.0, df2 = 0.0;
                        if (P < 1) {
                            p = H.F_Test(sets[g], F, true);
                        } else {
                            H0->F_Test(sets[g], F0, true);
                            H0->DF(df1, df2);
                            F = F0[0];
                            const double* Fs = Fk[g].data();
                            p = OrderMinP::p_of(df1, df2, Fs[0]);
                            local->add(df1, df2, Fs + 1);
                        }
                        F2.cell(i, j) = F;
                        P2.cell(i, j) = p;
                        L2.cell(i, j) = OrderMinP::minus_log10_p(p, df1, df2, F);
                    }
                }
            });
        }
        if (P > 0 && local) {
#pragma omp critical
            local->merge_into(*mins);
        }
    }
    guard.rethrow();
}

void MkHetF_Test::FltMk_2(std::vector<std::array<LVec, 2>>& pairs, const Vec& pCrit) const {
    const long n = _mk_num;
    pairs.assign(static_cast<std::size_t>(_trait_num), std::array<LVec, 2>());
    for (long t = 0; t < _trait_num; ++t) {
        const double L = -std::log10(pCrit[t]);
        const PairTable& V = _log_p_2[t];
        for (long i = 0; i < n - 1; ++i) {
            for (long j = i + 2; j < n; ++j) {  // neighbouring indices never pair
                const double v = V.at(i, j);
                if (v < L) continue;
                bool peak = true;
                for (long r = _flt_range[i][0]; r <= _flt_range[i][1] && peak; ++r)
                    for (long c = _flt_range[j][0]; c <= _flt_range[j][1] && peak; ++c)
                        if ((r != i || c != j) && V.at(r, c) > v) peak = false;
                if (!peak) continue;
                pairs[t][0].push_back(i);
                pairs[t][1].push_back(j);
            }
        }
    }
}

void MkHetF_Test::SlctMdl_Mk_2(std::vector<LVec>& markers, std::vector<std::array<LVec, 2>>& pairs) {
    for (long t = 0; t < _trait_num; ++t) {
        std::array<LVec, 2>& list = pairs[t];
        if (list[0].empty()) continue;
        std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
        for (long m : markers[t]) H->PushBackX(_X_Q[t][m]);
        std::vector<Mat> candidates(list[0].size());
        for (std::size_t k = 0; k < list[0].size(); ++k) MkCoeffMat_QQ(t, list[0][k], list[1][k], candidates[k]);
        const LVec S = H->ModelSlct(candidates, g_SL_mk, g_SL_mk, 2, false);
        for (long k = static_cast<long>(list[0].size()) - 1; k >= 0; --k) {
            if (std::find(S.begin(), S.end(), k) != S.end()) continue;
            list[0].erase(list[0].begin() + k);
            list[1].erase(list[1].begin() + k);
        }
    }
}

void MkHetF_Test::CalcuEpiCI() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _pair_SI.assign(T, std::array<LVec, 4>());
    _q_pair.assign(T, Vec());
    for (long t = 0; t < _trait_num; ++t) {
        const PairTable& P2 = _p_val_2[t];
        // ln p of a cell from -log10 p, read only where p underflows; the
        // cells at or below the diagonal hold p 0 (see below) and so -inf.
        auto ln_p = [&](long a, long b) {
            return a < b ? -_log_p_2[t].at(a, b) * std::log(10.0) : -std::numeric_limits<double>::infinity();
        };
        const LVec &first = _slct_pair[t][0], &second = _slct_pair[t][1];
        std::array<LVec, 4>& si = _pair_SI[t];
        // Cells at or below the diagonal read 0: a walk of one marker that
        // reaches the other marker of its pair goes on to the chromosome end.
        for (std::size_t k = 0; k < first.size(); ++k) {
            const long i = first[k], j = second[k];
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), P2.at(i, j), [&] { return ln_p(i, j); });
            auto above = [&](long a) { return rule.above(P2.at(a, j), [&] { return ln_p(a, j); }); };
            si[0].push_back(walk_left(i, above));
            si[1].push_back(walk_right(i, above));
        }
        for (std::size_t k = 0; k < first.size(); ++k) {
            const long i = first[k], j = second[k];
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), P2.at(i, j), [&] { return ln_p(i, j); });
            auto above = [&](long b) { return rule.above(P2.at(i, b), [&] { return ln_p(i, b); }); };
            si[2].push_back(walk_left(j, above));
            si[3].push_back(walk_right(j, above));
        }
        if (_permu_num < 1) {
            _q_pair[t].assign(first.size(), 0.0);
            for (std::size_t k = 0; k < first.size(); ++k) {
                const double p = P2.at(first[k], second[k]);
                const auto it = std::find(_p_sorted_2[t].begin(), _p_sorted_2[t].end(), p);
                if (it != _p_sorted_2[t].end()) _q_pair[t][k] = _q_val_2[t][it - _p_sorted_2[t].begin()];
            }
        }
    }
}

mixed_model* MkHetF_Test::init_MLM(long t) const {
    BackgroundModel::Tables b{_y, _X_miu, _no_group, _no_group, _X_env, 0, 0, _env_num};
    b.line = &_line_of;
    return BackgroundModel::mixed(b, t);
}

void MkHetF_Test::FullMdl() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (auto* v : {&_eff_A, &_p_A, &_eff_D, &_p_D, &_eff_AA, &_p_AA, &_eff_DD, &_p_DD}) v->assign(T, Vec());
    Vec col;
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& mk = _slct_mk[t];
        const std::array<LVec, 2>& pr = _slct_pair[t];
        const long m = static_cast<long>(mk.size()), q = static_cast<long>(pr[0].size());
        std::unique_ptr<mixed_model> M(init_MLM(t));
        for (long c : mk) M->push_back_X(_X_A[t][c]);
        for (long c : mk) M->push_back_X(_X_D[t][c]);
        for (long k = 0; k < q; ++k) {
            MatFunc::com_pdct(_X_A[t][pr[0][k]], _X_A[t][pr[1][k]], col);
            M->push_back_X(col);
        }
        for (long k = 0; k < q; ++k) {
            MatFunc::com_pdct(_X_D[t][pr[0][k]], _X_D[t][pr[1][k]], col);
            M->push_back_X(col);
        }
        M->MCMC(false, g_GibbsSmplSize);
        double b = 0.0, se = 0.0, p = 1.0;
        // Positions count back from the last column pushed (0 = the last DD column).
        for (long k = 0; k < m; ++k) {
            M->b(b, se, p, 2 * (m + q) - 1 - k);
            _eff_A[t].push_back(b);
            _p_A[t].push_back(p);
            M->b(b, se, p, m + 2 * q - 1 - k);
            _eff_D[t].push_back(b);
            _p_D[t].push_back(p);
        }
        for (long k = 0; k < q; ++k) {
            M->b(b, se, p, 2 * q - 1 - k);
            _eff_AA[t].push_back(b);
            _p_AA[t].push_back(p);
            M->b(b, se, p, q - 1 - k);
            _eff_DD[t].push_back(b);
            _p_DD[t].push_back(p);
        }
    }
}
