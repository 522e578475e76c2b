// The SNP engines' one-dimensional scan: every SNP of every trait is tested
// against the trait's background, the observations whose genotype is
// missing at the SNP left out of its test.
//
// The SNPs of a trait are shared among the threads in one loop. The
// permutation orders are drawn once per trait, before the loop. A SNP without
// missing genotypes is tested on the trait's whole background, which each
// thread prepares once per trait; any other SNP refills a second model the
// thread keeps, without the observations missing at the SNP, on buffers the
// thread owns (no model is built per SNP). A test that leaves m observations
// out reads the orders without their values n - m .. n - 1: with
// permutations the loop takes the SNPs by their number of missing
// observations, so that a thread shortens the orders again only when that
// number changes. Every SNP's results are stored by its index and the
// permutation maxima merged by taking the largest, so the tables depend
// neither on the number of threads nor on the order the SNPs are taken in.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <iostream>
#include <memory>
#include <type_traits>

#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "snp/MCIM_S.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// What one thread keeps from SNP to SNP of a trait.
struct Work {
    std::unique_ptr<Hend3_ST> full;     // the trait's whole background, prepared
    std::unique_ptr<Hend3_ST> reduced;  // refilled for each SNP with missing genotypes
    BackgroundModel::Subset sub;        // the reduced background of that SNP
    std::shared_ptr<PermuKernel::Table> table;  // the orders shortened for it
    long table_m = 0;                           // by this many observations (0: none yet)
    MCIM_S::Mat X;
    MCIM_S::LVec missing;  // the observations missing at the SNP
    MCIM_S::Vec Fs;
    MCIM_S::Vec max_F;  // largest permuted F of this thread's SNPs
};

// Results of one SNP.
struct SnpTest {
    double F = 0.0, p = 1.0, df1 = 0.0, df2 = 0.0;
    double log_p = 0.0;  // ln p, without permutations only
};

// Tests SNP k of trait t. full_table: the trait's orders (null without
// permutations).
SnpTest test_snp(MCIM_S& e, long t, long k, const std::shared_ptr<const PermuKernel::Table>& full_table,
                 Work& w) {
    SnpTest r;
    const long P = e._permu_num;
    const long n = e._obs_num[t];
    e.constr_indi_mat(t, k, w.X, w.missing);
    const MCIM_S::LVec& missing = w.missing;
    const long m = static_cast<long>(missing.size());
    // A SNP missing in every observation tells nothing.
    if (m >= n) return r;

    Hend3_ST* model;
    if (m == 0) {
        if (!w.full) {
            w.full.reset(e.init_Hend3(t, P));
            if (P >= 1)
                w.full->PrepareF_Test(full_table);
            else
                w.full->PrepareF_Test();
        }
        model = w.full.get();
    } else {
        const BackgroundModel::Tables b = e.background(true);
        BackgroundModel::subset(b, t, missing, w.sub);
        for (MCIM_S::Vec& c : w.X) BackgroundModel::keep_rows(c, missing);
        if (!w.reduced) {
            w.reduced.reset(BackgroundModel::F_test(b, w.sub, P));
        } else {
            BackgroundModel::refill(*w.reduced, b, w.sub);
        }
        if (P >= 1) {
            // Only this thread's reduced model reads the table, and it is
            // prepared again below: the orders are shortened in place, when
            // this SNP leaves out another number of observations than the
            // thread's last.
            if (!w.table) w.table = std::make_shared<PermuKernel::Table>();
            if (w.table_m != m) {
                MCIM_S::shorten_orders(*full_table, m, *w.table);
                w.table_m = m;
            }
            w.reduced->PrepareF_Test(w.table);
        } else {
            w.reduced->PrepareF_Test();
        }
        model = w.reduced.get();
    }

    if (P < 1) {
        r.p = model->F_Test(w.X, r.F, true);
        model->DF(r.df1, r.df2);
        // Where p underflows its log still orders the SNPs of a support interval.
        r.log_p = r.p >= std::numeric_limits<double>::min() || !(r.df1 > 0 && r.df2 > 0)
                      ? std::log(r.p)
                      : StatFunc::F_log_prob(r.df1, r.df2, r.F);
        return r;
    }
    model->F_Test(w.X, w.Fs, true);
    model->DF(r.df1, r.df2);
    r.F = w.Fs[0];
    r.p = (r.df1 > 0 && r.df2 > 0) ? StatFunc::F_prob(r.df1, r.df2, r.F) : 1.0;
    double* mx = w.max_F.data();
    const double* f = w.Fs.data() + 1;
    for (long j = 0; j < P; ++j) mx[j] = std::max(mx[j], f[j]);
    return r;
}

// The SNPs of trait t by their number of missing observations (counted on
// the threads, into their own lists), ascending; SNPs with equal numbers in
// their order.
void by_missing(const MCIM_S& e, long t, std::vector<Work>& work, MCIM_S::LVec& count, MCIM_S::LVec& order) {
    const long S = e._snp_num;
    count.resize(static_cast<std::size_t>(S));
    const int threads = static_cast<int>(work.size());
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long k = 0; k < S; ++k) {
#ifdef _OPENMP
        Work& w = work[static_cast<std::size_t>(omp_get_thread_num())];
#else
        Work& w = work[0];
#endif
        e._data->miss_mk_indi_one(t, k, w.missing);
        count[static_cast<std::size_t>(k)] = static_cast<long>(w.missing.size());
    }
    long most = 0;
    for (long c : count) most = std::max(most, c);
    MCIM_S::LVec start(static_cast<std::size_t>(most) + 2, 0);
    for (long c : count) ++start[static_cast<std::size_t>(c) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    order.resize(static_cast<std::size_t>(S));
    for (long k = 0; k < S; ++k) order[static_cast<std::size_t>(start[static_cast<std::size_t>(count[k])]++)] = k;
}

int scan_threads() {
#ifdef _OPENMP
    return g_Threads > 0 ? g_Threads : omp_get_max_threads();
#else
    return 1;
#endif
}

}  // namespace

void MCIM_S::MapQTL() {
    _snp_num = _data->ttl_mk_num();
    _candi_SNP.clear();
    for (long k = 0; k < _snp_num; ++k) _candi_SNP.push_back(k);
    std::cout << "1D genome scan for single-locus effect QTLs ......\n\n";
    scan_1D();
    calcu_crt_val_1D();
    flt_scan_rst_1D(_peak_1D, _QTL_SNP, true);
    if (g_ShowAllPeaks) {
        flt_scan_rst_1D(_all_peak_1D, _all_peak_SNP, false);
        Output1DPeaks(g_precision);
    }
    slct_QTL(true);
    calcu_QTL_CI();
    ObtainMissIndi_1D();
    std::cout << "1D genome scan complete!\n\n";
}

MCIM_S::LVec MCIM_S::constr_indi_mat(long t, long snp, Mat& X) const {
    LVec miss;
    constr_indi_mat(t, snp, X, miss);
    return miss;
}

void MCIM_S::constr_indi_mat(long t, long snp, Mat& X, LVec& miss) const {
    test_columns(t, snp, X);
    _data->miss_mk_indi_one(t, snp, miss);
}

void MCIM_S::test_columns(long t, long snp, Mat& X) const {
    X.resize(1);
    xA(X[0], t, snp);
}

void MCIM_S::last_tested_df(const Vec& df1, const Vec& df2, double& out1, double& out2) {
    out1 = 0.0;
    out2 = 0.0;
    for (std::size_t k = df1.size(); k-- > 0;) {
        if (df1[k] > 0) {
            out1 = df1[k];
            out2 = df2[k];
            return;
        }
    }
}

void MCIM_S::scan_1D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t N = static_cast<std::size_t>(_snp_num);
    _F_1D.assign(T, Vec());
    _p_1D_permu.assign(T, Vec());
    _scan_SNP.assign(T, LVec());
    _df1_1D.assign(T, 0.0);
    _df2_1D.assign(T, 0.0);
    if (_permu_num < 1) {
        _p_1D.assign(T, Vec());
        _log_p_1D.assign(T, Vec());
    } else {
        _max_F_1D.assign(T, Vec(static_cast<std::size_t>(_permu_num), 0.0));
    }

    const int threads = scan_threads();
#ifdef _OPENMP
    if (g_Threads > 0) omp_set_num_threads(g_Threads);
#endif
    std::vector<SnpTest> res(N);
    Vec df1(N), df2(N);
    LVec order, count;  // the SNPs in the order the loop takes them
    for (long t = 0; t < _trait_num; ++t) {
        std::shared_ptr<const PermuKernel::Table> table;
        if (_permu_num >= 1) {
            table = _data->OrderTable(t, _permu_num, _obs_num[t]);
            if (!table) throw "Invalid permutation order! MCIM_S::scan_1D";
        }
        std::vector<Work> work(static_cast<std::size_t>(threads));
        for (Work& w : work)
            if (_permu_num >= 1) w.max_F.assign(static_cast<std::size_t>(_permu_num), 0.0);

        OmpGuard guard;
        const long S = _snp_num;
        if (_permu_num >= 1) {
            by_missing(*this, t, work, count, order);
        } else {
            order.resize(N);
            for (std::size_t k = 0; k < N; ++k) order[k] = static_cast<long>(k);
        }
        // Contiguous stretches of that order taken as threads come free,
        // shorter towards the end, so that no thread is left with a long
        // stretch when the others are done.
#pragma omp parallel for schedule(guided, 4) num_threads(threads)
        for (long i = 0; i < S; ++i) {
#ifdef _OPENMP
            Work& w = work[static_cast<std::size_t>(omp_get_thread_num())];
#else
            Work& w = work[0];
#endif
            const long k = order[static_cast<std::size_t>(i)];
            guard.run(k, [&] { res[k] = test_snp(*this, t, k, table, w); });
        }
        guard.rethrow();

        Vec& F = _F_1D[t];
        Vec& p = _permu_num >= 1 ? _p_1D_permu[t] : _p_1D[t];
        F.resize(N);
        p.resize(N);
        _scan_SNP[t].resize(N);
        if (_permu_num < 1) _log_p_1D[t].resize(N);
        for (std::size_t k = 0; k < N; ++k) {
            F[k] = res[k].F;
            p[k] = res[k].p;
            if (_permu_num < 1) _log_p_1D[t][k] = res[k].log_p;
            df1[k] = res[k].df1;
            df2[k] = res[k].df2;
            _scan_SNP[t][k] = static_cast<long>(k);
        }
        if (_permu_num >= 1) {
            Vec& mx = _max_F_1D[t];
            for (const Work& w : work)
                for (long j = 0; j < _permu_num; ++j) mx[j] = std::max(mx[j], w.max_F[j]);
        }
        last_tested_df(df1, df2, _df1_1D[t], _df2_1D[t]);
    }
}

void MCIM_S::scan_itvl_S(long t, long snp, Orders& orders) {
    std::shared_ptr<const PermuKernel::Table> table;
    Work w;
    if (_permu_num >= 1) {
        table = PermuKernel::Share(orders, _permu_num, _obs_num[t]);
        if (!table) throw "Invalid permutation order! MCIM_S::scan_itvl_S";
        w.max_F.assign(static_cast<std::size_t>(_permu_num), 0.0);
    }
    const SnpTest r = test_snp(*this, t, snp, table, w);
    _F_1D[t].push_back(r.F);
    (_permu_num >= 1 ? _p_1D_permu[t] : _p_1D[t]).push_back(r.p);
    if (_permu_num < 1) {
        if (_log_p_1D.size() <= static_cast<std::size_t>(t)) _log_p_1D.resize(static_cast<std::size_t>(t) + 1);
        _log_p_1D[t].push_back(r.log_p);
    }
    _scan_SNP[t].push_back(snp);
    if (_permu_num >= 1)
        for (long j = 0; j < _permu_num; ++j) _max_F_1D[t][j] = std::max(_max_F_1D[t][j], w.max_F[j]);
    if (r.df1 > 0) {
        _df1_1D[t] = r.df1;
        _df2_1D[t] = r.df2;
    }
}

namespace {

// The orders of full (positions of form In) without their values from cut
// on, into dst (form Out): n values a row, or a throw when a row keeps
// another number.
template <class In, class Out>
void shorten_rows(const PermuKernel::Table& full, long n, Out* dst) {
    const long cut = n;  // compared wide: a cut of 65,536 does not fit 16 bits
    // An order drops only m of its n + m values: stretches of B without one
    // are copied whole.
    constexpr long B = 32;
    for (long r = 1; r <= full.P; ++r) {
        const In* row = full.RowAs<In>(r);
        Out* const first = dst;
        long i = 0;
        for (; i + B <= full.n; i += B) {
            bool drop = false;
            for (long k = 0; k < B; ++k) drop |= static_cast<long>(row[i + k]) >= cut;
            if (!drop) {
                if constexpr (std::is_same<In, Out>::value) {
                    std::memcpy(dst, row + i, sizeof(Out) * B);
                } else {
                    for (long k = 0; k < B; ++k) dst[k] = static_cast<Out>(row[i + k]);
                }
                dst += B;
                continue;
            }
            for (long k = 0; k < B; ++k)
                if (static_cast<long>(row[i + k]) < cut) *dst++ = static_cast<Out>(row[i + k]);
        }
        for (; i < full.n; ++i)
            if (static_cast<long>(row[i]) < cut) *dst++ = static_cast<Out>(row[i]);
        if (dst - first != n) throw "Invalid permutation order! MCIM_S::shorten_orders";
    }
}

}  // namespace

void MCIM_S::shorten_orders(const PermuKernel::Table& full, long m, PermuKernel::Table& out) {
    const long n = full.n - m;
    // m spare places at the end: an order that is not a permutation (more
    // than n values below the cut) is caught at its end, before it could
    // write past the table.
    out.Shape(full.P, n, m);
    if (full.narrow) {
        if (out.narrow)
            shorten_rows<std::uint16_t>(full, n, out.pos16.data());
        else
            shorten_rows<std::uint16_t>(full, n, out.pos32.data());
    } else {
        if (out.narrow)
            shorten_rows<std::int32_t>(full, n, out.pos16.data());
        else
            shorten_rows<std::int32_t>(full, n, out.pos32.data());
    }
}

void MCIM_S::Mod_PermuSeq(Orders& orders, long t, long m) const {
    if (m < 1) return;
    const long n = _obs_num[t];
    const long P = std::min<long>(_permu_num, static_cast<long>(orders.size()));
    for (long j = 0; j < P; ++j) {
        LVec& o = orders[j];
        o.erase(std::remove_if(o.begin(), o.end(), [&](long v) { return v >= n - m && v < n; }), o.end());
    }
}

void MCIM_S::ObtainMissIndi_1D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _X_QTL.assign(T, std::vector<Mat>());
    _miss_QTL.assign(T, LVec());
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& snps = _QTL_SNP[t];
        _X_QTL[t].assign(snps.size(), Mat());
        for (std::size_t i = 0; i < snps.size(); ++i) test_columns(t, snps[i], _X_QTL[t][i]);
        if (!snps.empty()) _miss_QTL[t] = _data->miss_mk_indi(t, snps);
    }
}

void MCIM_S::append_grid(const Mat& rows, bool negate, Vec& out) {
    for (const Vec& row : rows)
        for (double v : row) out.push_back(negate ? -v : v);
}
