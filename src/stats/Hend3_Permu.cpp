#include "stats/Hend3_Permu.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _OPENMP
#include <omp.h>
#endif


#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/OrderForms.h"
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

namespace {

inline double Dot(const double* a, const double* b, long n) {
    double s = 0.0;
    for (long i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// a'Ba of a small test (B t x t, row-major) by the steps of MatFunc::At_B_A___,
// bit for bit, its partial sums held in registers: it runs once per test and
// order.
template <int T>
inline double QuadFormOf(const double* a, const double* B) {
    double s[T];
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) s[i] = 0.0;
#pragma GCC unroll 8
    for (int j = 0; j < T; ++j)
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) s[i] += B[j * T + i] * a[j];
    double res = 0.0;
#pragma GCC unroll 8
    for (int i = 0; i < T; ++i) res += s[i] * a[i];
    return res;
}

constexpr long SMALL_FORM = 4;

inline double QuadForm(const double* a, const double* B, long t) {
    switch (t) {
        case 1: return QuadFormOf<1>(a, B);
        case 2: return QuadFormOf<2>(a, B);
        case 3: return QuadFormOf<3>(a, B);
        case 4: return QuadFormOf<4>(a, B);
        default: return MatFunc::At_B_A___(a, B, 0, t);
    }
}

// ssm[r] = b_r' B b_r for the R orders, b_r[j] = b[r * stride + idx[j]]. Small
// tests take the unrolled form per order; wider ones run several orders side
// by side, with the same bits.
void OrderQuadForms(const double* b, long stride, const long* idx, long t, long R, const double* B, double* ssm) {
    if (t > SMALL_FORM) {
        OrderForms::QuadForms(b, stride, idx, t, R, B, ssm);
        return;
    }
    bool run = true;
    for (long j = 1; j < t; ++j) run = run && idx[j] == idx[0] + j;
    if (run) {
        for (long r = 0; r < R; ++r) ssm[r] = QuadForm(b + r * stride + idx[0], B, t);
        return;
    }
    double bt[SMALL_FORM];
    for (long r = 0; r < R; ++r) {
        for (long j = 0; j < t; ++j) bt[j] = b[r * stride + idx[j]];
        ssm[r] = QuadForm(bt, B, t);
    }
}

#if VARNEX_RATIO_LANES
// F of eight orders of a two-column test from their cross products a0 and a1
// and the inverse B: the steps of QuadFormOf<2> and of Hend3_ST::FRatio in
// each lane (separate multiplies and adds, the same guards), bit for bit.
__attribute__((target("avx512f"), always_inline)) inline __m512d PairLanesF(__m512d a0, __m512d a1, __m512d B0,
                                                                             __m512d B1, __m512d B2, __m512d B3,
                                                                             const RatioLanes::Test& test) {
    const __m512d zero = _mm512_setzero_pd();
    __m512d s0 = _mm512_add_pd(zero, _mm512_mul_pd(B0, a0));
    __m512d s1 = _mm512_add_pd(zero, _mm512_mul_pd(B1, a0));
    s0 = _mm512_add_pd(s0, _mm512_mul_pd(B2, a1));
    s1 = _mm512_add_pd(s1, _mm512_mul_pd(B3, a1));
    __m512d ssm = _mm512_add_pd(zero, _mm512_mul_pd(s0, a0));
    ssm = _mm512_add_pd(ssm, _mm512_mul_pd(s1, a1));
    return RatioLanes::F(ssm, test);
}

// F of the orders of a two-column test (ssm_r = b_r' B b_r, b_r[j] =
// b[r * stride + at_j]), eight orders a step in the lanes of a register:
// each lane takes the steps of QuadFormOf<2> and of Hend3_ST::FRatio for its
// order (separate multiplies and adds, the same guards), bit for bit. The
// orders from the returned one on, past the last whole eight, are left to
// the caller. big: the bound above which a mean square is unusable.
// With blocked, b holds the cross products as the kernel sums them (see
// PermuKernel::CrossProductsPermutedBlocksPart, stride columns): the eight
// orders of a column are read as one run instead of gathered.
__attribute__((target("avx512f"))) long PairRatiosAvx512(const double* b, long stride, long at0, long at1,
                                                         const double* B, long R, double ssy, double ssm_reduced,
                                                         double df1, double df2, double big, bool blocked,
                                                         double* F) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d B0 = _mm512_set1_pd(B[0]), B1 = _mm512_set1_pd(B[1]), B2 = _mm512_set1_pd(B[2]),
                  B3 = _mm512_set1_pd(B[3]);
    const RatioLanes::Test test = RatioLanes::Of(ssy, ssm_reduced, df1, df2,
                                                 static_cast<double>(CommFunc::FLOAT_TOL), big);
    const __m512i lanes = _mm512_setr_epi64(0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride, 6 * stride,
                                            7 * stride);
    const __m512i step = _mm512_set1_epi64(8 * stride);
    __m512i i0 = _mm512_add_epi64(lanes, _mm512_set1_epi64(at0));
    __m512i i1 = _mm512_add_epi64(lanes, _mm512_set1_epi64(at1));
    long r = 0;
    for (; r + 8 <= R; r += 8) {
        __m512d a0, a1;
        if (blocked) {
            a0 = _mm512_loadu_pd(b + r * stride + at0 * 8);
            a1 = _mm512_loadu_pd(b + r * stride + at1 * 8);
        } else {
            a0 = _mm512_mask_i64gather_pd(zero, 0xFF, i0, b, 8);
            a1 = _mm512_mask_i64gather_pd(zero, 0xFF, i1, b, 8);
            i0 = _mm512_add_epi64(i0, step);
            i1 = _mm512_add_epi64(i1, step);
        }
        _mm512_storeu_pd(F + r, PairLanesF(a0, a1, B0, B1, B2, B3, test));
    }
    return r;
}
#endif

}  // namespace

Hend3_Permu::Hend3_Permu() : _permu_num(0) {}

Hend3_Permu::Hend3_Permu(long P) : _permu_num(P) {
    if (P < 0) throw "Invalid permutation number! Hend3_Permu::Hend3_Permu";
}

Hend3_Permu::~Hend3_Permu() = default;

void Hend3_Permu::PrepareF_Test(const Orders& orders) {
    const long n = _n, P = _permu_num;
    std::shared_ptr<const PermuKernel::Table> table = PermuKernel::Share(orders, P, n);
    if (!table) throw "Invalid permutation order! Hend3_Permu::PrepareF_Test";
    PrepareF_Test(std::move(table));
}

void Hend3_Permu::PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table) {
    const long n = _n;
    if (!table || table->P != _permu_num || table->n != n) throw "Invalid permutation order! Hend3_Permu::PrepareF_Test";
    PackModel();

    // The background's rank, and its columns and inverse Gram matrix for the
    // projection of the test columns.
    const long k = _x_col_num;
    _bg_inv.assign(static_cast<size_t>(k * k), 0.0);
    _bg_cols.resize(static_cast<size_t>(k));
    for (long j = 0; j < k; ++j) _bg_cols[j] = _X_pack.data() + j * n;
    _df_absorbed = k > 0 ? PermuKernel::InvertGram(_bg_cols.data(), k, n, _bg_inv.data(), SVD_TOL) : 0.0;
    _background.Set(_X_pack.data(), _project ? k : 0, n, _bg_inv.data());

    // The two buffers trade places, so that an engine prepared again (a
    // scan's refilled engine) reuses both.
    _resid.resize(static_cast<size_t>(n));
    EstResidue(_Y.data(), _resid.data());
    _Y.swap(_resid);

    // The background is absorbed: it adds nothing to any later sum of squares.
    std::fill(_X_pack.begin(), _X_pack.end(), 0.0);
    std::fill(_XtX.begin(), _XtX.end(), 0.0);
    std::fill(_Xty.begin(), _Xty.end(), 0.0);
    _SSM_reduced = 0.0;
    _df_reduced = 0.0;
    _SSY = Dot(_Y.data(), _Y.data(), n);

    // The permuted residuals are read through the table by the kernel,
    // never stored whole.
    _order = std::move(table);
    _permuted.reset();
}

void Hend3_Permu::KeepPermuted(bool on) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::KeepPermuted");
    _permuted = on ? PermuKernel::Permute(_Y.data(), *_order) : nullptr;
}

void Hend3_Permu::RequirePrepared(const char* msg) const {
    if (!_order) throw msg;
}

// ---------------------------------------------------------------- sums of squares

const double* const* Hend3_Permu::Project(const double* const* cols, long t) const {
    if (_background.Size() == 0 || t <= 0) return cols;
    Scratch& s = ThreadScratch();
    s.proj.resize(static_cast<size_t>(t * _n));
    s.pcols.resize(static_cast<size_t>(t));
    _background.Project(cols, t, s.proj.data());
    for (long c = 0; c < t; ++c) s.pcols[c] = s.proj.data() + c * _n;
    return s.pcols.data();
}

void Hend3_Permu::OrderSSM(const double* const* cols, long t, double* SSM, double& df) const {
    Scratch& s = ThreadScratch();
    cols = Project(cols, t);
    s.A.resize(static_cast<size_t>(t > 0 ? t * t : 0));
    df = PermuKernel::InvertGram(cols, t, _n, s.A.data(), SVD_TOL);
    OrderProducts(cols, t, s.A.data(), SSM);
}

void Hend3_Permu::OrderProducts(const double* const* cols, long t, const double* Ainv, double* SSM) const {
    Scratch& s = ThreadScratch();
    const long R = _permu_num + 1;
    s.b.resize(static_cast<size_t>(R * t));
    PermuKernel::CrossProductsParallel(_Y.data(), *_order, cols, t, s.b.data());
    if (t == 0) throw "Empty matrix! MatFunc::At_B_A";
    thread_local std::vector<long> idx;
    idx.resize(static_cast<size_t>(t));
    for (long j = 0; j < t; ++j) idx[j] = j;
    OrderQuadForms(s.b.data(), t, idx.data(), t, R, Ainv, SSM);
}

void Hend3_Permu::CalcuSSM(double* SSM, double& df) const {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::CalcuSSM");
    OrderSSM(PendingColumns(), _t_col_num, SSM, df);
}

void Hend3_Permu::CalcuSSM(double* SSM, double& df, const double* T, long t) const {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::CalcuSSM");
    std::vector<const double*> cols(static_cast<size_t>(t > 0 ? t : 0));
    for (long c = 0; c < t; ++c) cols[c] = T + c * _n;
    OrderSSM(cols.data(), t, SSM, df);
}

// ---------------------------------------------------------------- tests

void Hend3_Permu::FillResults(const double* ssm, double df_full, Out what, bool record, Vec* F, Vec* p) {
    const long R = _permu_num + 1;
    const double df2 = ErrorDF(df_full);
    const double df1 = std::fabs(df_full - _df_reduced);
    if (record) {
        std::lock_guard<std::mutex> lock(_result_mutex);
        _df_test = df1;
        _df_err = df2;
    }
    // Every entry is written once: 0 (F) and 1 (p) where a guard holds.
    if (F) F->resize(static_cast<size_t>(R));
    if (p) p->resize(static_cast<size_t>(R));
    if (!ssm) {  // a degree-of-freedom guard holds for every order
        if (F) std::fill(F->begin(), F->end(), 0.0);
        if (p) std::fill(p->begin(), p->end(), 1.0);
        return;
    }
    double* f_out = F ? F->data() : nullptr;
    if (what == OUT_F && !p) {
        for (long r = 0; r < R; ++r) {
            double sse = std::fabs(_SSY - ssm[r]);
            double ss = std::fabs(ssm[r] - _SSM_reduced);
            FRatio(ss, df1, sse, df2, f_out[r]);  // 0 when a guard holds
        }
        return;
    }
    for (long r = 0; r < R; ++r) {
        double sse = std::fabs(_SSY - ssm[r]);
        double ss = std::fabs(ssm[r] - _SSM_reduced);
        double f = 0.0;
        const bool passed = FRatio(ss, df1, sse, df2, f) == F_PASSED;
        if (F) f_out[r] = what != OUT_P ? f : 0.0;
        if (p) (*p)[r] = passed && what != OUT_F ? StatFunc::F_prob(df1, df2, f) : 1.0;
    }
}

void Hend3_Permu::TestColumns(const double* const* cols, long t, Out what, bool record, Vec* F, Vec* p) {
    Scratch& s = ThreadScratch();
    cols = Project(cols, t);
    s.A.resize(static_cast<size_t>(t > 0 ? t * t : 0));
    const double df_full = PermuKernel::InvertGram(cols, t, _n, s.A.data(), SVD_TOL);
    if (DFGuard(std::fabs(df_full - _df_reduced), ErrorDF(df_full))) {
        // The same outcome for every order: the sums of squares are not needed.
        FillResults(nullptr, df_full, what, record, F, p);
        return;
    }
    s.ssm.resize(static_cast<size_t>(_permu_num + 1));
    OrderProducts(cols, t, s.A.data(), s.ssm.data());
    FillResults(s.ssm.data(), df_full, what, record, F, p);
}

void Hend3_Permu::PendingTest(const Mat& T, Out what, Vec* F, Vec* p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_Test");
    PushBackXtoTest(T);
    TestColumns(PendingColumns(), _t_col_num, what, true, F, p);
    PopBackXtoTest();
}

void Hend3_Permu::F_Test(const Mat& T, Vec& F) { PendingTest(T, OUT_F, &F, nullptr); }

void Hend3_Permu::F_Test(const Mat& T, Vec& F, Vec& p) { PendingTest(T, OUT_BOTH, &F, &p); }

void Hend3_Permu::F_Test(const Mat& T, Vec& F, bool) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_Test");
    CheckColumns(T, "The test column is shorter than the observations! Hend3_Permu::F_Test");
    Scratch& s = ThreadScratch();
    s.cols.resize(T.size());
    for (size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
    TestColumns(s.cols.data(), static_cast<long>(T.size()), OUT_F, true, &F, nullptr);
}

void Hend3_Permu::F_Test(const Mat& T, Vec& p, int) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_Test");
    CheckColumns(T, "The test column is shorter than the observations! Hend3_Permu::F_Test");
    Scratch& s = ThreadScratch();
    s.cols.resize(T.size());
    for (size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
    TestColumns(s.cols.data(), static_cast<long>(T.size()), OUT_P, false, nullptr, &p);
}

void Hend3_Permu::F_Test(const Mat& T, Vec& p, bool, int) { F_Test(T, p, 0); }

void Hend3_Permu::F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, nullptr);
}

void Hend3_Permu::F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, OwnColumns(count, sets));
}

void Hend3_Permu::F_TestSetsChained(long count, std::vector<Mat>& sets, const std::vector<char>& chained, Mat& F,
                                    bool record, Mat* p) {
    if (static_cast<long>(chained.size()) < count) throw "Illegal test sets! Hend3_Permu::F_TestSets";
    TestSets(count, sets, F, record, p, OwnColumns(count, sets), chained.data());
}

void Hend3_Permu::TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p,
                           double* const* own, const char* chained) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    if (count <= 0) return;
    if (static_cast<long>(sets.size()) < count || static_cast<long>(F.size()) < count ||
        (p && static_cast<long>(p->size()) < count))
        throw "Illegal test sets! Hend3_Permu::F_TestSets";
    Scratch& s = ThreadScratch();
    thread_local std::vector<long> width;
    width.resize(static_cast<size_t>(count));
    long m = 0;
    for (long k = 0; k < count; ++k) {
        width[k] = static_cast<long>(sets[k].size());
        m += width[k];
    }
    s.cols.resize(static_cast<size_t>(m));
    for (long k = 0, c = 0; k < count; ++k)
        for (long j = 0; j < width[k]; ++j, ++c) {
            // A chained column is not read: it need not hold n values.
            const bool repeat = chained && k > 0 && chained[k] && j == 0 && width[k - 1] > 0;
            if (!repeat && static_cast<long>(sets[k][j].size()) < _n)
                throw "The test column is shorter than the observations! Hend3_Permu::F_TestSets";
            s.cols[c] = sets[k][j].data();
        }
    TestColumnSets(count, width.data(), s.cols.data(), own, chained, F, record, p);
}

void Hend3_Permu::F_TestSetsChained(long count, const long* width, double* const* cols, const char* chained, Mat& F,
                                    bool record, Mat* p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestSets");
    TestColumnSets(count, width, cols, cols, chained, F, record, p);
}

void Hend3_Permu::TestColumnSets(long count, const long* width, const double* const* cols_in, double* const* own,
                                 const char* chained, Mat& F, bool record, Mat* p) {
    if (count <= 0) return;
    if (static_cast<long>(F.size()) < count || (p && static_cast<long>(p->size()) < count))
        throw "Illegal test sets! Hend3_Permu::F_TestSets";
    const Out what = p ? OUT_BOTH : OUT_F;
    Scratch& s = ThreadScratch();
    long m = 0, a = 0;
    bool small = true;  // every set of 1 .. SMALL_FORM columns
    // Whether set k's first column is the last column of set k - 1.
    auto repeats = [&](long k) { return chained && k > 0 && chained[k] && width[k] > 0 && width[k - 1] > 0; };
    for (long k = 0; k < count; ++k) {
        const long t = width[k];
        m += t;
        a += t * t;
        small = small && t >= 1 && t <= SMALL_FORM;
    }
    s.A.resize(static_cast<size_t>(a));
    s.df.resize(static_cast<size_t>(count));
    // The call's own lists, named by reference: a team's threads read the
    // calling thread's lists, not their own.
    struct Lists {
        std::vector<long> first, off;   // where each set starts among the columns and the inverses
        std::vector<long> at;           // distinct column of each column
        std::vector<const double*> uniq; // the distinct columns
        std::vector<double*> uown;      // their own storage, with own
        std::vector<const double*> pc;  // projected column of each column
        // Entries of the sets' Gram matrices: the two columns of each
        // distinct entry, its value, and the entry of each set's cell.
        std::vector<const double*> ex, ey;
        std::vector<double> gram;
        std::vector<long> cell;
    };
    thread_local Lists lists;
    std::vector<long>& first = lists.first;
    std::vector<long>& off = lists.off;
    first.resize(static_cast<size_t>(count));
    off.resize(static_cast<size_t>(count));
    for (long k = 0, c = 0, o = 0; k < count; ++k) {
        const long t = width[k];
        first[k] = c;
        off[k] = o;
        c += t;
        o += t * t;
    }
    // A column equal bit for bit to one of the previous set's (the product
    // that neighbouring pairs share) is projected and summed once: the sums
    // of its copy are the same bits.
    std::vector<long>& at = lists.at;
    std::vector<const double*>& uniq = lists.uniq;
    std::vector<double*>& uown = lists.uown;
    std::vector<const double*>& pc = lists.pc;
    at.resize(static_cast<size_t>(m));
    uniq.clear();
    uown.clear();
    const size_t bytes = static_cast<size_t>(_n) * sizeof(double);
    for (long k = 0, c0 = 0, p0 = 0; k < count; ++k) {
        const long t = width[k];
        for (long j = 0; j < t; ++j) {
            // Compared with the distinct column each earlier one maps to
            // (the same values): a chained column holds none of its own.
            long u = j == 0 && repeats(k) ? at[c0 - 1] : -1;
            for (long q = p0; q < c0 && u < 0; ++q)
                if (std::memcmp(cols_in[c0 + j], uniq[at[q]], bytes) == 0) u = at[q];
            if (u < 0) {
                u = static_cast<long>(uniq.size());
                uniq.push_back(cols_in[c0 + j]);
                if (own) uown.push_back(own[c0 + j]);
            }
            at[c0 + j] = u;
        }
        p0 = c0;
        c0 += t;
    }
    const long mu = static_cast<long>(uniq.size());
    const long R = _permu_num + 1;
    // Called outside a parallel region with a large group, the call shares
    // its steps among a team of its own: the columns, the sets and the blocks
    // of orders are independent, so the results are the same bits.
    const bool team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(_n, _permu_num, mu));
    const double* const* cols = uniq.data();
    if (_background.Size() > 0) {
        double* const* out = uown.data();
        if (!own) {
            s.proj.resize(static_cast<size_t>(mu * _n));
            s.own.resize(static_cast<size_t>(mu));
            for (long c = 0; c < mu; ++c) s.own[c] = s.proj.data() + c * _n;
            out = s.own.data();
        }
        constexpr long W = 4;  // columns a pass over the background
        ForEachItem(team, (mu + W - 1) / W, 1, [&](long q) {
            const long c0 = q * W;
            _background.Project(cols + c0, std::min(W, mu - c0), out + c0);
        });
        s.pcols.assign(out, out + mu);
        cols = s.pcols.data();
    }
    pc.resize(static_cast<size_t>(m));
    for (long c = 0; c < m; ++c) pc[c] = cols[at[c]];
    // Pairs take their F ratios in lanes of eight orders (below); with every
    // set a pair and the residuals kept, the cross products stay as the
    // kernel sums them, eight orders of a column side by side.
    bool lanes = false, blocked = false;
#if VARNEX_RATIO_LANES
    lanes = what == OUT_F && !p && PermuKernel::CurrentPath() == PermuKernel::Path::AVX512;
    blocked = lanes && _permuted;
    for (long k = 0; k < count && blocked; ++k) blocked = width[k] == 2;
#endif
    (void)lanes;
    s.b.resize(static_cast<size_t>(blocked ? _permuted->Blocks() * PermuKernel::ROWS * mu : R * mu));
    const long parts = team ? PermuKernel::TeamSize() : 1;
    ForEachItem(team, parts, 1, [&](long q) {
        const double* y = _Y.data();
        if (blocked)
            PermuKernel::CrossProductsPermutedBlocksPart(*_permuted, cols, mu, s.b.data(), q, parts);
        else if (_permuted)
            PermuKernel::CrossProductsPermutedPart(*_permuted, cols, mu, s.b.data(), q, parts);
        else
            PermuKernel::CrossProductsRowsPart(&y, 1, *_order, cols, mu, s.b.data(), q, parts);
    });
    // Small sets: the entries of their Gram matrices are summed side by
    // side, each distinct entry once (a column shared with the previous set
    // brings its own entry along), instead of a few sums at a time per set.
    std::vector<long>& cell = lists.cell;
    std::vector<double>& gram = lists.gram;
    if (small) {
        std::vector<const double*>& ex = lists.ex;
        std::vector<const double*>& ey = lists.ey;
        ex.clear();
        ey.clear();
        cell.resize(static_cast<size_t>(a));
        for (long k = 0; k < count; ++k) {
            const long t = width[k], c = first[k];
            const long tp = k > 0 ? width[k - 1] : 0, cp = k > 0 ? first[k - 1] : 0;
            long* e = cell.data() + off[k];
            for (long i = 0; i < t; ++i)
                for (long j = i; j < t; ++j) {
                    const long u = at[c + i], v = at[c + j];
                    long q = -1;
                    for (long i2 = 0; i2 < tp && q < 0; ++i2)
                        for (long j2 = i2; j2 < tp && q < 0; ++j2) {
                            const long u2 = at[cp + i2], v2 = at[cp + j2];
                            if ((u2 == u && v2 == v) || (u2 == v && v2 == u)) q = cell[off[k - 1] + i2 * tp + j2];
                        }
                    if (q < 0) {
                        q = static_cast<long>(ex.size());
                        ex.push_back(pc[c + i]);
                        ey.push_back(pc[c + j]);
                    }
                    e[i * t + j] = e[j * t + i] = q;
                }
        }
        const long E = static_cast<long>(ex.size());
        gram.resize(static_cast<size_t>(E));
        constexpr long RUN = 64;  // entries a step of a team
        ForEachItem(team, (E + RUN - 1) / RUN, 1, [&](long q) {
            const long e0 = q * RUN;
            PermuKernel::PairDots(ex.data() + e0, ey.data() + e0, std::min(RUN, E - e0), _n, gram.data() + e0);
        });
    }
    // Each set: its inverse and rank (the sets are independent of one
    // another and of the cross products), then its sums of squares and F of
    // every order. The degrees of freedom are recorded by the last set only:
    // the last recorded in a sequential run, whatever the threads.
    ForEachItem(team, count, 4, [&](long k) {
        const long t = width[k];
        const long c = first[k];
        if (small) {
            double* A = s.A.data() + off[k];
            for (long e = 0; e < t * t; ++e) A[e] = gram[cell[off[k] + e]];
            s.df[k] = MatFunc::SVDInversion_(A, t, SVD_TOL);
        } else {
            s.df[k] = PermuKernel::InvertGram(pc.data() + c, t, _n, s.A.data() + off[k], SVD_TOL);
        }
        const double df_full = s.df[k];
        const bool rec = record && k == count - 1;
        if (DFGuard(std::fabs(df_full - _df_reduced), ErrorDF(df_full))) {
            FillResults(nullptr, df_full, what, rec, &F[k], p ? &(*p)[k] : nullptr);
            return;
        }
        if (t == 0) throw "Empty matrix! MatFunc::At_B_A";
#if VARNEX_RATIO_LANES
        if (t == 2 && lanes) {
            // Pairs: the forms and F ratios of eight orders at once.
            const double df1 = std::fabs(df_full - _df_reduced), df2 = ErrorDF(df_full);
            if (rec) {
                std::lock_guard<std::mutex> lock(_result_mutex);
                _df_test = df1;
                _df_err = df2;
            }
            const double* b = s.b.data();
            const double* B = s.A.data() + off[k];
            const long a0 = at[c], a1 = at[c + 1];
            F[k].resize(static_cast<size_t>(R));
            double* f = F[k].data();
            long r = PairRatiosAvx512(b, mu, a0, a1, B, R, _SSY, _SSM_reduced, df1, df2, UNUSABLE_ABOVE, blocked, f);
            for (; r < R; ++r) {
                const long l = r % PermuKernel::ROWS, r0 = r - l;  // block of the order, its lane
                const double a[2] = {blocked ? b[r0 * mu + a0 * PermuKernel::ROWS + l] : b[r * mu + a0],
                                     blocked ? b[r0 * mu + a1 * PermuKernel::ROWS + l] : b[r * mu + a1]};
                const double ssm = QuadForm(a, B, 2);
                double sse = std::fabs(_SSY - ssm);
                double ss = std::fabs(ssm - _SSM_reduced);
                FRatio(ss, df1, sse, df2, f[r]);
            }
            return;
        }
#endif
        Scratch& w = ThreadScratch();  // this thread's sums of squares
        w.ssm.resize(static_cast<size_t>(R));
        // The set's cross products, side by side in s.b or not.
        OrderQuadForms(s.b.data(), mu, at.data() + c, t, R, s.A.data() + off[k], w.ssm.data());
        FillResults(w.ssm.data(), df_full, what, rec, &F[k], p ? &(*p)[k] : nullptr);
    });
}

// ---------------------------------------------------------------- scans

long Hend3_Permu::ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                           const std::function<void(long, double)>& observed, double* max_F, bool record,
                           std::exception_ptr& error) {
    return Scan(total, group, 0, &make, nullptr, observed, max_F, record, error);
}

long Hend3_Permu::ScanColumnSets(long total, long group, long width,
                                 const std::function<long(long, const double**)>& cols,
                                 const std::function<void(long, double)>& observed, double* max_F, bool record,
                                 std::exception_ptr& error) {
    return Scan(total, group, std::max(width, 1L), nullptr, &cols, observed, max_F, record, error);
}

long Hend3_Permu::Scan(long total, long group, long width, const std::function<void(long, Mat&)>* make,
                       const std::function<long(long, const double**)>* given,
                       const std::function<void(long, double)>& observed, double* max_F, bool record,
                       std::exception_ptr& error) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSets");
    error = nullptr;
    if (total <= 0) return total;
    ScanPart part{this, total, make, given, width, &observed, record};
    long failed = 0;
    return ScanParts(&part, 1, group, max_F, failed, error);
}

long Hend3_Permu::ScanSetsOfParts(const std::vector<ScanPart>& parts, long group, double* max_F, long& failed,
                                  std::exception_ptr& error) {
    error = nullptr;
    failed = static_cast<long>(parts.size());
    if (parts.empty()) return 0;
    const Hend3_Permu& lead = *parts[0].engine;
    for (const ScanPart& pt : parts) {
        pt.engine->RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSets");
        if (pt.engine->_n != lead._n || pt.engine->_permu_num != lead._permu_num || pt.total < 0 ||
            (!pt.make && !pt.given) || !pt.observed)
            throw "The scans of one team differ in their observations or orders! Hend3_Permu::ScanSetsOfParts";
    }
    return ScanParts(parts.data(), static_cast<long>(parts.size()), group, max_F, failed, error);
}

long Hend3_Permu::ScanParts(const ScanPart* parts, long nparts, long group, double* max_F, long& failed,
                            std::exception_ptr& error) {
    if (group < 1) group = 1;
    const Hend3_Permu& lead = *parts[0].engine;
    const long n = lead._n, R = lead._permu_num + 1;
    // The passes of the parts one after another: pass p is local pass
    // p - pass0[i] of part i = part_of[p].
    std::vector<long> pass0(static_cast<size_t>(nparts + 1), 0), part_of;
    for (long i = 0; i < nparts; ++i) {
        const long np = (parts[i].total + group - 1) / group;
        pass0[i + 1] = pass0[i] + np;
        part_of.insert(part_of.end(), static_cast<size_t>(np), i);
    }
    const long passes = pass0[nparts];
    long total = 0;
    for (long i = 0; i < nparts; ++i) total += parts[i].total;
    if (passes == 0) return 0;
    const long blocks = (lead._permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
    // A pass's sets with their inverses and ranks, in two slots: the threads
    // make the sets of one pass while they test the other. The calling
    // thread keeps them for its next scans.
    struct Slot {
        // The sets made (projected in place), or the projections of the
        // distinct columns of the sets given, in order.
        std::vector<Mat> sets;
        std::vector<std::vector<const double*>> raw;  // the columns given
        // The columns tested (projected), per set.
        std::vector<std::vector<const double*>> col;
        std::vector<Vec> inv;
        Vec df;
        // Per set, for each column, the column of the set before it that
        // holds the same values (made by the same thread), else -1: such a
        // column is projected and summed once, as by F_TestSets.
        std::vector<std::vector<long>> same;
    };
    struct Buffers {
        Slot slot[2];
        std::vector<double, PermuKernel::NoInit<double>> b;  // R x (columns of a pass)
    };
    thread_local Buffers kept;
    Buffers& buf = kept;  // the calling thread's, named so in the team
    for (Slot& sl : buf.slot) {
        if (static_cast<long>(sl.sets.size()) < group) sl.sets.resize(static_cast<size_t>(group));
        if (static_cast<long>(sl.inv.size()) < group) sl.inv.resize(static_cast<size_t>(group));
        if (static_cast<long>(sl.same.size()) < group) sl.same.resize(static_cast<size_t>(group));
        if (static_cast<long>(sl.col.size()) < group) sl.col.resize(static_cast<size_t>(group));
        if (static_cast<long>(sl.raw.size()) < group) sl.raw.resize(static_cast<size_t>(group));
        sl.df.resize(static_cast<size_t>(std::max<long>(group, static_cast<long>(sl.df.size()))));
    }
    // The failure a pass by pass scan meets first: the lowest pass, within
    // it a failed design before a failed test, each the lowest set's.
    std::mutex mutex;
    long bad_pass = passes, bad_key = 0;
    auto fail = [&](long pass, long key, std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (pass < bad_pass || (pass == bad_pass && key < bad_key)) {
            bad_pass = pass;
            bad_key = key;
            error = e;
        }
    };
    // Whether the making of a pass, or the test of a pass on some thread,
    // failed: each written before the barrier after which it is read.
    std::unique_ptr<std::atomic<bool>[]> made_bad(new std::atomic<bool>[passes + 1]);
    std::unique_ptr<std::atomic<bool>[]> test_bad(new std::atomic<bool>[passes + 1]);
    for (long p = 0; p <= passes; ++p) made_bad[p] = test_bad[p] = false;
    // The rank of the last set of every part, kept when it is made (its
    // slot is reused by later passes).
    Vec last_df(static_cast<size_t>(nparts), 0.0);
    long cap = static_cast<long>(buf.b.size());
    const bool team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(n, lead._permu_num, std::min(group, total)));
    constexpr long RUN = 4;  // sets a thread makes and projects together
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
#pragma omp parallel if (team)
    {
#ifdef _OPENMP
        const long q = omp_get_thread_num(), Q = omp_get_num_threads();
#else
        const long q = 0, Q = 1;
#endif
        // This thread's blocks of orders: rows r0 .. r1 - 1 of every pass.
        const long b0 = blocks * q / Q, b1 = blocks * (q + 1) / Q;
        const long r0 = std::min(R, b0 * PermuKernel::ROWS), r1 = std::min(R, b1 * PermuKernel::ROWS);
        thread_local std::vector<long> first, at;
        thread_local std::vector<const double*> cols, own;
        thread_local std::vector<double*> dst;
        thread_local Vec ssm;
        for (long pass = 0; pass <= passes; ++pass) {
            if (pass > 0) {
                // Test the previous pass on this thread's orders.
                const long p = pass - 1;
                const ScanPart& part = parts[part_of[p]];
                const Hend3_Permu& E = *part.engine;
                const long k0 = (p - pass0[part_of[p]]) * group, count = std::min(group, part.total - k0);
                const double df_reduced = E._df_reduced, ssy = E._SSY, ssm_reduced = E._SSM_reduced;
                Slot& sl = buf.slot[p % 2];
                try {
                    // The distinct columns of the pass, and the distinct
                    // column of every set's columns.
                    first.resize(static_cast<size_t>(count + 1));
                    at.clear();
                    cols.clear();
                    for (long k = 0; k < count; ++k) {
                        first[k] = static_cast<long>(at.size());
                        const long t = static_cast<long>(sl.col[k].size());
                        for (long j = 0; j < t; ++j) {
                            long e = sl.same[k][j];
                            if (e < 0 && k % RUN == 0 && k > 0) {
                                // The first set of a run against the last of
                                // the one before, made by another thread:
                                // compared here, projected.
                                const long tp = first[k] - first[k - 1];
                                for (long i = 0; i < tp && e < 0; ++i)
                                    if (std::memcmp(sl.col[k][j], cols[at[first[k - 1] + i]], bytes) == 0)
                                        e = i;
                            }
                            if (e >= 0) {
                                at.push_back(at[first[k - 1] + e]);
                            } else {
                                at.push_back(static_cast<long>(cols.size()));
                                cols.push_back(sl.col[k][j]);
                            }
                        }
                    }
                    first[count] = static_cast<long>(at.size());
                    const long m = static_cast<long>(cols.size());
                    const double* y = E._Y.data();
                    double* b = buf.b.data();
                    if (r1 > r0) PermuKernel::CrossProductsRowsPart(&y, 1, *E._order, cols.data(), m, b, q, Q);
                    ssm.resize(static_cast<size_t>(std::max(r1 - r0, 1L)));
                    for (long k = 0; k < count && r1 > r0; ++k) {
                        const long t = first[k + 1] - first[k];
                        const double df_full = sl.df[k];
                        const double df1 = std::fabs(df_full - df_reduced), df2 = E.ErrorDF(df_full);
                        const bool guard = DFGuard(df1, df2);
                        if (!guard) {
                            OrderQuadForms(b + r0 * m, m, at.data() + first[k], t, r1 - r0, sl.inv[k].data(),
                                           ssm.data());
                            // The F of these orders, in place of their sums of squares.
                            FRatios(ssm.data(), r1 - r0, ssy, ssm_reduced, df1, df2, ssm.data());
                        }
                        for (long r = r0; r < r1; ++r) {
                            const double f = guard ? 0.0 : ssm[r - r0];
                            if (r == 0)
                                (*part.observed)(k0 + k, f);
                            else
                                max_F[r - 1] = std::max(max_F[r - 1], f);
                        }
                    }
                } catch (...) {
                    fail(p, 3 * group, std::current_exception());
                    test_bad[p] = true;
                }
            }
            if (pass == passes) break;
            const long cap_seen = cap;  // cap changes only after the barrier below
            {
                // Make, check, project and invert the sets of this pass.
                const long pi = part_of[pass];
                const ScanPart& part = parts[pi];
                const Hend3_Permu& E = *part.engine;
                const std::function<void(long, Mat&)>* make = part.make;
                const std::function<long(long, const double**)>* given = part.given;
                const long width = part.width;
                const long k0 = (pass - pass0[pi]) * group, count = std::min(group, part.total - k0);
                Slot& sl = buf.slot[pass % 2];
                const long runs = (count + RUN - 1) / RUN;
#pragma omp for schedule(dynamic, 1)
                for (long u = 0; u < runs; ++u) {
                    const long c0 = u * RUN, c1 = std::min(count, c0 + RUN);
                    bool ok = true;
                    for (long c = c0; c < c1; ++c) {
                        std::vector<const double*>& raw = sl.raw[c];
                        if (given) {
                            try {
                                raw.resize(static_cast<size_t>(width));
                                const long t = (*given)(k0 + c, raw.data());
                                if (t < 0 || t > width) throw "Illegal test sets! Hend3_Permu::ScanColumnSets";
                                raw.resize(static_cast<size_t>(t));
                            } catch (...) {
                                fail(pass, c, std::current_exception());
                                made_bad[pass] = true;
                                ok = false;
                            }
                            continue;
                        }
                        try {
                            (*make)(k0 + c, sl.sets[c]);
                        } catch (...) {
                            fail(pass, c, std::current_exception());
                            made_bad[pass] = true;
                            ok = false;
                            continue;
                        }
                        try {
                            E.CheckColumns(sl.sets[c],
                                           "The test column is shorter than the observations! Hend3_Permu::F_TestSets");
                        } catch (...) {
                            fail(pass, group + c, std::current_exception());
                            made_bad[pass] = true;
                            ok = false;
                        }
                        raw.resize(sl.sets[c].size());
                        for (size_t j = 0; j < raw.size(); ++j) raw[j] = sl.sets[c][j].data();
                    }
                    if (!ok) continue;
                    try {
                        // The columns projected off the background (made
                        // sets in place, given ones into the slot), a column
                        // equal to one of the set before once.
                        own.clear();
                        dst.clear();
                        const bool project = E._background.Size() > 0;
                        for (long c = c0; c < c1; ++c) {
                            const std::vector<const double*>& raw = sl.raw[c];
                            std::vector<long>& same = sl.same[c];
                            std::vector<const double*>& col = sl.col[c];
                            same.assign(raw.size(), -1);
                            col.resize(raw.size());
                            size_t kept = 0;  // distinct columns of a given set stored
                            for (size_t j = 0; j < raw.size(); ++j) {
                                const double* x = raw[j];
                                const std::vector<const double*>& prev = sl.raw[c > c0 ? c - 1 : c];
                                for (size_t e = 0; c > c0 && e < prev.size() && same[j] < 0; ++e)
                                    if (x == prev[e] || std::memcmp(x, prev[e], bytes) == 0)
                                        same[j] = static_cast<long>(e);
                                if (same[j] >= 0) {
                                    col[j] = sl.col[c - 1][static_cast<size_t>(same[j])];
                                    continue;
                                }
                                double* out = nullptr;
                                if (!given) {
                                    out = sl.sets[c][j].data();
                                } else if (project) {
                                    // Storage kept for later scans, as that of sets made.
                                    Mat& store = sl.sets[c];
                                    if (store.size() < ++kept) store.resize(kept);
                                    std::vector<double>& v = store[kept - 1];
                                    if (v.size() < static_cast<size_t>(n)) v.resize(static_cast<size_t>(n));
                                    out = v.data();
                                }
                                col[j] = out ? out : x;
                                if (project) {
                                    own.push_back(x);
                                    dst.push_back(out);
                                }
                            }
                        }
                        if (!own.empty()) E._background.Project(own.data(), static_cast<long>(own.size()), dst.data());
                    } catch (...) {
                        fail(pass, 2 * group + c0, std::current_exception());
                        made_bad[pass] = true;
                        continue;
                    }
                    for (long c = c0; c < c1; ++c) {
                        try {
                            const long t = static_cast<long>(sl.col[c].size());
                            sl.inv[c].resize(static_cast<size_t>(t * t));
                            sl.df[c] = PermuKernel::InvertGram(sl.col[c].data(), t, n, sl.inv[c].data(), SVD_TOL);
                            if (k0 + c == part.total - 1) last_df[pi] = sl.df[c];
                        } catch (...) {
                            fail(pass, 2 * group + c, std::current_exception());
                            made_bad[pass] = true;
                        }
                    }
                }
                // (the barrier of the loop: the pass is made, the previous one tested)
                if (made_bad[pass] || (pass > 0 && test_bad[pass - 1])) break;
                // Room for the cross products of the pass, R rows of all its
                // columns: the same decision on every thread.
                long m = 0;  // at most this many distinct columns
                for (long c = 0; c < count; ++c)
                    for (long e : sl.same[c]) m += e < 0;
                if (R * m > cap_seen) {
#pragma omp single
                    {
                        buf.b.resize(static_cast<size_t>(R * m));
                        cap = R * m;
                    }
                }
            }
        }
    }
    if (error) {
        failed = part_of[bad_pass];
        const long k0 = (bad_pass - pass0[failed]) * group;
        return bad_key < group ? k0 + bad_key : k0;
    }
    failed = nparts;
    for (long i = 0; i < nparts; ++i) {
        if (!parts[i].record || parts[i].total <= 0) continue;
        Hend3_Permu& E = *parts[i].engine;
        std::lock_guard<std::mutex> lock(E._result_mutex);
        E._df_test = std::fabs(last_df[i] - E._df_reduced);
        E._df_err = E.ErrorDF(last_df[i]);
    }
    return total;
}

// ---------------------------------------------------------------- batches

void Hend3_Permu::Batch(long B, const std::vector<Mat>& sets, Mat& Fout, const char* msg) {
    if (B <= 0) return;
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_Test_");
    if (static_cast<long>(sets.size()) < B || static_cast<long>(Fout.size()) < B) throw msg;
    const long t = static_cast<long>(sets[0].size());
    const long n = _n, R = _permu_num + 1;
    for (long b = 0; b < B; ++b) {
        if (static_cast<long>(sets[b].size()) != t) throw msg;
        CheckColumns(sets[b], msg);
    }
    // All sets packed into single buffers: test columns, inverses, cross products.
    Vec tbuf(static_cast<size_t>(B * t * n)), abuf(static_cast<size_t>(B * t * t)), bbuf(static_cast<size_t>(B * t));
    Vec ssm(static_cast<size_t>(R));
    double df_full = 0.0;
    for (long b = 0; b < B; ++b) {
        PushBackXtoTest(sets[b], tbuf.data() + b * t * n);
        std::vector<const double*> own(static_cast<size_t>(t));
        for (long c = 0; c < t; ++c) own[c] = tbuf.data() + (b * t + c) * n;
        const double* const* proj = Project(own.data(), t);
        for (long c = 0; c < t; ++c)
            if (proj[c] != own[c]) std::copy(proj[c], proj[c] + n, tbuf.data() + (b * t + c) * n);
        double* A = abuf.data() + b * t * t;
        for (long a = 0; a < t; ++a)
            for (long c = a; c < t; ++c) A[a * t + c] = A[c * t + a] = Dot(tbuf.data() + ((b * t + a) * n), tbuf.data() + ((b * t + c) * n), n);
        df_full = MatFunc::SVDInversion__(abuf.data(), b, t, SVD_TOL);  // the last set's rank serves all
    }
    // The cross products of every set in one pass over the orders.
    std::vector<const double*> all(static_cast<size_t>(B * t));
    for (long c = 0; c < B * t; ++c) all[c] = tbuf.data() + c * n;
    Vec prod(static_cast<size_t>(R * B * t));
    PermuKernel::CrossProductsParallel(_Y.data(), *_order, all.data(), B * t, prod.data());
    for (long b = 0; b < B; ++b) {
        for (long r = 0; r < R; ++r) {
            for (long c = 0; c < t; ++c) bbuf[b * t + c] = prod[r * B * t + b * t + c];
            ssm[r] = MatFunc::At_B_A___(bbuf.data(), abuf.data(), b, t);
        }
        FillResults(ssm.data(), df_full, OUT_F, b == 0, Fout.data() + b, nullptr);
    }
}

void Hend3_Permu::F_Test_(long B, const std::vector<Mat>& sets, Mat& Fout) {
    Batch(B, sets, Fout, "Illegal test sets! Hend3_Permu::F_Test_");
}

void Hend3_Permu::F_Test_omp(long start, long end, const std::vector<Mat>& sets, Mat& Fout) {
    if (THREAD_NUM <= 0) return;
    const long count = std::min(static_cast<long>(THREAD_NUM), end - start);
    Batch(count, sets, Fout, "Illegal test sets! Hend3_Permu::F_Test_omp");
}

// ---------------------------------------------------------------- output

void Hend3_Permu::get_Y(float* out) const {
    if (_permu_num < 0 || _n < 1) return;
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::get_Y");
    const long w = (_n + 1) & ~1L;
    for (long i = 0; i < _n; ++i) out[i] = static_cast<float>(_Y[i]);
    for (long r = 1; r <= _permu_num; ++r) {
        const std::int32_t* o = _order->Row(r);
        for (long i = 0; i < _n; ++i) out[r * w + i] = static_cast<float>(_Y[o[i]]);
    }
}

void Hend3_Permu::Output(std::ostream& os) const {
    WriteModel(os, "_n = ", "factor level number: ", "data lines: ");
}

// ---------------------------------------------------------------- marker pairs

namespace {

// Orders a panel of the marker pair sweep: the residuals of a panel's orders
// (n x SWEEP_ORDERS doubles, 640 KB at 5,000 lines) stay in the second-level
// cache while every product of markers is summed over its lines.
constexpr long SWEEP_ORDERS = 16;
// Entries of the sums of a block of markers, held at once.
constexpr long SWEEP_ENTRIES = 1L << 21;
// Kinds of products (an F2's AA, AD, DA and DD) summed together over their
// lines in common, each line's residuals read once for all of them.
constexpr long SWEEP_KINDS = 4;

// Lanes of doubles, each with its own IEEE multiply and add: the same bits
// as the scalar steps. Loops over w values, w even.
typedef double v2d __attribute__((vector_size(16)));
inline v2d Load2(const double* p) {
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(double* p, v2d v) { std::memcpy(p, &v, sizeof v); }
// acc += b * a
inline void AddScaled(double* acc, const double* a, double b, long w) {
    const v2d v = {b, b};
    for (long x = 0; x < w; x += 2) Store2(acc + x, Load2(acc + x) + v * Load2(a + x));
}

// One product of markers (p, q) on the SWEEP_ORDERS orders of a panel:
// out = ((up + left) - diag) + S, S the sum over its entries e of
// weight[e] * Y[line[e] * SWEEP_ORDERS + o], taken as four running sums (of
// the entries e = 0, 1, 2, 3 mod 4, each in turn) added as (s0 + s1) +
// (s2 + s3): the same steps on every path.
void CellPortable(const std::int32_t* line, const double* weight, long m, const double* Y, const double* up,
                  const double* left, const double* diag, double* out) {
    double s[4][SWEEP_ORDERS] = {};
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        double* t = s[e & 3];
        for (long o = 0; o < SWEEP_ORDERS; ++o) t[o] += weight[e] * y[o];
    }
    for (long o = 0; o < SWEEP_ORDERS; ++o)
        out[o] = ((up[o] + left[o]) - diag[o]) + ((s[0][o] + s[1][o]) + (s[2][o] + s[3][o]));
}

// The products of K kinds of markers (p, q) on the orders of a panel at
// once, from their entries in common (every line where a code of the row's
// marker and one of the column's change; a kind whose own codes did not
// both change there has weight 0): out[a] = ((up[a] + left[a]) - diag[a]) +
// S_a, S_a the sum over the entries e in turn of weight[e * K + a] *
// Y[line[e] * SWEEP_ORDERS + o], one running sum a kind: the same steps on
// every path.
void CellsPortable(long K, const std::int32_t* line, const double* weight, long m, const double* Y,
                   const double* const* up, const double* const* left, const double* const* diag,
                   double* const* out) {
    double s[SWEEP_KINDS][SWEEP_ORDERS] = {};
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const double* w = weight + e * K;
        for (long a = 0; a < K; ++a)
            for (long o = 0; o < SWEEP_ORDERS; ++o) s[a][o] += w[a] * y[o];
    }
    for (long a = 0; a < K; ++a)
        for (long o = 0; o < SWEEP_ORDERS; ++o) out[a][o] = ((up[a][o] + left[a][o]) - diag[a][o]) + s[a][o];
}

#if VARNEX_RATIO_LANES
template <int K>
__attribute__((target("avx512f"))) void CellsAvx512(const std::int32_t* line, const double* weight, long m,
                                                    const double* Y, const double* const* up,
                                                    const double* const* left, const double* const* diag,
                                                    double* const* out) {
    static_assert(SWEEP_ORDERS == 16 && K <= SWEEP_KINDS, "two registers of orders a kind");
    __m512d s[K][2];
#pragma GCC unroll 4
    for (int a = 0; a < K; ++a) s[a][0] = s[a][1] = _mm512_setzero_pd();
    for (long e = 0; e < m; ++e) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const __m512d y0 = _mm512_loadu_pd(y), y1 = _mm512_loadu_pd(y + 8);
        const double* w = weight + e * K;
#pragma GCC unroll 4
        for (int a = 0; a < K; ++a) {
            const __m512d v = _mm512_set1_pd(w[a]);
            s[a][0] = _mm512_add_pd(s[a][0], _mm512_mul_pd(v, y0));
            s[a][1] = _mm512_add_pd(s[a][1], _mm512_mul_pd(v, y1));
        }
    }
#pragma GCC unroll 4
    for (int a = 0; a < K; ++a)
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m512d c = _mm512_sub_pd(
                _mm512_add_pd(_mm512_loadu_pd(up[a] + 8 * h), _mm512_loadu_pd(left[a] + 8 * h)),
                _mm512_loadu_pd(diag[a] + 8 * h));
            _mm512_storeu_pd(out[a] + 8 * h, _mm512_add_pd(c, s[a][h]));
        }
}

__attribute__((target("avx512f"))) void CellAvx512(const std::int32_t* line, const double* weight, long m,
                                                   const double* Y, const double* up, const double* left,
                                                   const double* diag, double* out) {
    static_assert(SWEEP_ORDERS == 16, "two registers of orders");
    __m512d a[4][2];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) a[j][0] = a[j][1] = _mm512_setzero_pd();
    long e = 0;
    for (; e + 4 <= m; e += 4) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const double* y = Y + line[e + j] * SWEEP_ORDERS;
            const __m512d w = _mm512_set1_pd(weight[e + j]);
            a[j][0] = _mm512_add_pd(a[j][0], _mm512_mul_pd(w, _mm512_loadu_pd(y)));
            a[j][1] = _mm512_add_pd(a[j][1], _mm512_mul_pd(w, _mm512_loadu_pd(y + 8)));
        }
    }
    for (int j = 0; e < m; ++e, ++j) {
        const double* y = Y + line[e] * SWEEP_ORDERS;
        const __m512d w = _mm512_set1_pd(weight[e]);
        a[j][0] = _mm512_add_pd(a[j][0], _mm512_mul_pd(w, _mm512_loadu_pd(y)));
        a[j][1] = _mm512_add_pd(a[j][1], _mm512_mul_pd(w, _mm512_loadu_pd(y + 8)));
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m512d sum = _mm512_add_pd(_mm512_add_pd(a[0][h], a[1][h]), _mm512_add_pd(a[2][h], a[3][h]));
        const __m512d c = _mm512_sub_pd(_mm512_add_pd(_mm512_loadu_pd(up + 8 * h), _mm512_loadu_pd(left + 8 * h)),
                                        _mm512_loadu_pd(diag + 8 * h));
        _mm512_storeu_pd(out + 8 * h, _mm512_add_pd(c, sum));
    }
}

// The 128-bit quarters of a and b that IMM picks (two of each).
template <int IMM>
__attribute__((target("avx512f"), always_inline)) inline __m512d Quarters(__m512d a, __m512d b) {
    return _mm512_maskz_shuffle_f64x2(0xFF, a, b, IMM);
}

// g[a] += x_a[l] * v, v the eight columns at line l.
__attribute__((target("avx512f"), always_inline)) inline void GramLine(__m512d* g, const double* const* x, long l,
                                                                       __m512d v) {
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) g[a] = _mm512_add_pd(g[a], _mm512_mul_pd(_mm512_set1_pd(x[a][l]), v));
}

// The Gram matrix of eight columns (cols + at[j] * n, j < 8): G[a * 8 + b]
// is the plain sum over the lines in turn of x_a * x_b, a row of G in the
// lanes of a register (products of two values are the same either way
// round): the same bits as PermuKernel::PairDots gives each entry. The
// columns are read eight lines at a time and turned line by line.
__attribute__((target("avx512f"))) void Gram8Avx512(const double* cols, const long* at, long n, double* G) {
    const double* x[8];
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) x[a] = cols + at[a] * n;
    __m512d g[8];
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) g[a] = _mm512_setzero_pd();
    long l0 = 0;
    for (; l0 + 8 <= n; l0 += 8) {
        // c_j: column j at lines l0 .. l0 + 7; r_i: the eight columns at line l0 + i.
        const __m512d t0 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[0] + l0), _mm512_loadu_pd(x[1] + l0));
        const __m512d t1 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[0] + l0), _mm512_loadu_pd(x[1] + l0));
        const __m512d t2 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[2] + l0), _mm512_loadu_pd(x[3] + l0));
        const __m512d t3 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[2] + l0), _mm512_loadu_pd(x[3] + l0));
        const __m512d t4 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[4] + l0), _mm512_loadu_pd(x[5] + l0));
        const __m512d t5 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[4] + l0), _mm512_loadu_pd(x[5] + l0));
        const __m512d t6 = _mm512_maskz_unpacklo_pd(0xFF, _mm512_loadu_pd(x[6] + l0), _mm512_loadu_pd(x[7] + l0));
        const __m512d t7 = _mm512_maskz_unpackhi_pd(0xFF, _mm512_loadu_pd(x[6] + l0), _mm512_loadu_pd(x[7] + l0));
        const __m512d u0 = Quarters<0x88>(t0, t2), u2 = Quarters<0xDD>(t0, t2);
        const __m512d u1 = Quarters<0x88>(t1, t3), u3 = Quarters<0xDD>(t1, t3);
        const __m512d u4 = Quarters<0x88>(t4, t6), u6 = Quarters<0xDD>(t4, t6);
        const __m512d u5 = Quarters<0x88>(t5, t7), u7 = Quarters<0xDD>(t5, t7);
        GramLine(g, x, l0, Quarters<0x88>(u0, u4));
        GramLine(g, x, l0 + 1, Quarters<0x88>(u1, u5));
        GramLine(g, x, l0 + 2, Quarters<0x88>(u2, u6));
        GramLine(g, x, l0 + 3, Quarters<0x88>(u3, u7));
        GramLine(g, x, l0 + 4, Quarters<0xDD>(u0, u4));
        GramLine(g, x, l0 + 5, Quarters<0xDD>(u1, u5));
        GramLine(g, x, l0 + 6, Quarters<0xDD>(u2, u6));
        GramLine(g, x, l0 + 7, Quarters<0xDD>(u3, u7));
    }
    for (; l0 < n; ++l0)
        GramLine(g, x, l0,
                 _mm512_set_pd(x[7][l0], x[6][l0], x[5][l0], x[4][l0], x[3][l0], x[2][l0], x[1][l0], x[0][l0]));
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) _mm512_storeu_pd(G + 8 * a, g[a]);
}

// The F of a set of T columns on the SWEEP_ORDERS orders of a panel: the
// columns' cross products c[i] less their projections (coefficients
// beta[i * k ..] times the background's cross products G, k rows ldg apart),
// then the quadratic form with the inverse B and the F ratio, lane by lane
// the steps of the scalar path (AddScaled, QuadForm, FRatio): the same bits.
template <int T>
__attribute__((target("avx512f"))) void PanelSetAvx512(const double* const* c, const double* G, long ldg, long k,
                                                       const double* beta, const double* B, double ssy,
                                                       double ssm_reduced, double df1, double df2, double big,
                                                       double* F) {
    const RatioLanes::Test test = RatioLanes::Of(ssy, ssm_reduced, df1, df2,
                                                 static_cast<double>(CommFunc::FLOAT_TOL), big);
    const __m512d zero = _mm512_setzero_pd();
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        __m512d a[T];
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) {
            __m512d s = zero;
            const double* bi = beta + i * k;
            for (long j = 0; j < k; ++j)
                s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_set1_pd(bi[j]), _mm512_loadu_pd(G + j * ldg + 8 * h)));
            a[i] = _mm512_sub_pd(_mm512_loadu_pd(c[i] + 8 * h), s);
        }
        __m512d ssm = zero;
#pragma GCC unroll 8
        for (int i = 0; i < T; ++i) {
            __m512d s = zero;
#pragma GCC unroll 8
            for (int j = 0; j < T; ++j) s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_set1_pd(B[j * T + i]), a[j]));
            ssm = _mm512_add_pd(ssm, _mm512_mul_pd(s, a[i]));
        }
        _mm512_storeu_pd(F + 8 * h, RatioLanes::F(ssm, test));
    }
}
#endif

}  // namespace

void Hend3_Permu::F_TestMarkerPairs(const Mat& A, long count, const long* I, const long* J, double* observed,
                                    double* max_F, long held) {
    F_TestMarkerPairs(std::vector<MarkerKind>{{&A, &A}}, count, I, J, observed, max_F, held);
}

void Hend3_Permu::F_TestMarkerPairs(const std::vector<MarkerKind>& kinds, long count, const long* I, const long* J,
                                    double* observed, double* max_F, long held) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_TestMarkerPairs");
    if (count <= 0) return;
    const long K = static_cast<long>(kinds.size());
    if (K == 0) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
    const long n = _n, k = _background.Size(), R = _permu_num + 1;
    const long markers = static_cast<long>(kinds[0].X->size());
    // Each kind's transpose (Y, X) among the kinds: it gives the kind's
    // products below the diagonal.
    std::vector<long> tr(static_cast<size_t>(K), -1);
    for (long a = 0; a < K; ++a) {
        for (long b = 0; b < K; ++b)
            if (kinds[b].X == kinds[a].Y && kinds[b].Y == kinds[a].X) tr[a] = b;
        if (tr[a] < 0) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
        for (const Mat* M : {kinds[a].X, kinds[a].Y}) {
            if (static_cast<long>(M->size()) != markers) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
            for (const Vec& v : *M)
                if (static_cast<long>(v.size()) < n)
                    throw "The test column is shorter than the observations! Hend3_Permu::F_TestMarkerPairs";
        }
    }
    for (long c = 0; c < count; ++c)
        if (I[c] < 1 || J[c] <= I[c] || J[c] >= markers) throw "Illegal test sets! Hend3_Permu::F_TestMarkerPairs";
    constexpr long L = PermuKernel::ROWS;
    const long t = 2 * K;  // columns of a set: every kind's left-hand product, then every right-hand one

    // Each pair's inverse and rank, and its columns' coefficients on the
    // background, as F_TestSets forms them (projected columns, their Gram
    // matrix by plain sums, its inverse). A pair one on from the one before
    // along a diagonal takes over its right-hand columns as its left-hand
    // ones. Pairs go to the threads a run at a time, each run's columns
    // projected together and its Gram entries summed side by side.
    const long per = t * t + 1 + t * k;  // inverse, rank, coefficients of the columns
    std::vector<double> info(static_cast<size_t>(count * per));
    std::vector<char> guarded(static_cast<size_t>(count), 0);
    constexpr long RUN = 16;  // pairs a step of a thread: their columns stay in cache

    // The sweep runs over the markers s0 .. q1: C[p][q], the cross products
    // of X[p] * Y[q] (a kind) with the residuals through the orders, is
    //     C[p - 1][q] + C[p][q - 1] - C[p - 1][q - 1]
    //         + sum over the lines where X[p] differs from X[p - 1] and
    //           Y[q] from Y[q - 1] of (the two differences) x residual,
    // the markers before s0 taken as 0: a line enters the sum only with a
    // crossover (or a missing code) in both intervals, a few lines in a
    // hundred. Rows p = s0 .. p1, columns q = p .. q1; C[p][p - 1] is the
    // transposed kind's C[p - 1][p].
    long s0 = markers, p1 = 0, q1 = 0;
    for (long c = 0; c < count; ++c) {
        s0 = std::min(s0, I[c] - 1);
        p1 = std::max(p1, I[c]);
        q1 = std::max(q1, J[c]);
    }
    const long nm = q1 - s0 + 1, np = p1 - s0 + 1;
    // The pairs by the right-hand marker of their first interval.
    std::vector<long> at_p(static_cast<size_t>(np + 1), 0), pairs(static_cast<size_t>(count));
    for (long c = 0; c < count; ++c) ++at_p[I[c] - s0 + 1];
    for (long p = 1; p <= np; ++p) at_p[p] += at_p[p - 1];
    {
        std::vector<long> fill(at_p.begin(), at_p.end() - 1);
        for (long c = 0; c < count; ++c) pairs[fill[I[c] - s0]++] = c;
    }
    // The codes the kinds read (each once), the lines where each marker's
    // code differs from the one before as bits, and the number of entries of
    // every product of every kind.
    std::vector<const Mat*> codes;
    std::vector<long> kx(static_cast<size_t>(K)), ky(static_cast<size_t>(K));
    auto code_of = [&](const Mat* M) {
        for (size_t x = 0; x < codes.size(); ++x)
            if (codes[x] == M) return static_cast<long>(x);
        codes.push_back(M);
        return static_cast<long>(codes.size() - 1);
    };
    for (long a = 0; a < K; ++a) {
        kx[a] = code_of(kinds[a].X);
        ky[a] = code_of(kinds[a].Y);
    }
    const long nc = static_cast<long>(codes.size());
    const long words = (n + 63) / 64;
    // A few kinds are summed together over their lines in common: one list of
    // lines a product (p, q), those where one of the kinds' codes changes at
    // p and one at q (bits nc and nc + 1), with a weight of every kind a line.
    const bool merged = K >= 2 && K <= SWEEP_KINDS;
    const long KE = merged ? 1 : K, WK = merged ? K : 1;  // lists of lines; weights a line
    const long nbits = nc + (merged ? 2 : 0);
    std::vector<std::uint64_t> bits(static_cast<size_t>(nbits * nm * words), 0);
    auto bx = [&](long a) { return merged ? nc : kx[a]; };
    auto by = [&](long a) { return merged ? nc + 1 : ky[a]; };
    const long ld = nm + 1;  // a row's products of a kind, one place before q = s0
    // entries[(a * np + p - s0) * ld + (q - p)]: offsets within row p of list a.
    std::vector<long> entries(static_cast<size_t>(KE * np * ld), 0);
    auto row_entries = [&](long a, long p) { return entries[(a * np + p - s0) * ld + (q1 - p + 1)]; };
    // Blocks of rows whose entries (of every kind) are held at once.
    std::vector<long> block;
    std::vector<long> row_at(static_cast<size_t>(KE * np + 1), 0);
    // Written once each (megabytes: large pages, no zero pass before).
    std::vector<std::int32_t, PermuKernel::NoInit<std::int32_t>> line;
    std::vector<double, PermuKernel::NoInit<double>> weight;

    // One team for all steps, each thread with its own orders (SWEEP_ORDERS
    // a panel): it takes its share of the bits, the pairs' inverses and each
    // block's entries, and sweeps every block of rows on its orders.
    const long blocks = (R + L - 1) / L;
#ifdef _OPENMP
    const long parts = std::min<long>(blocks, omp_get_max_threads());
#else
    const long parts = 1;
#endif
    const bool wide = PermuKernel::CurrentPath() == PermuKernel::Path::AVX512;
    (void)wide;
    const double* y = _Y.data();
    OmpGuard guard;
#pragma omp parallel num_threads(static_cast<int>(parts))
    {
#ifdef _OPENMP
        const long part = omp_get_thread_num(), team = omp_get_num_threads();
#else
        const long part = 0, team = 1;
#endif
        const long r0 = std::min(R, blocks * part / team * L), r1 = std::min(R, blocks * (part + 1) / team * L);
        const long W = r1 - r0;                                      // orders of the part
        const long panels = (W + SWEEP_ORDERS - 1) / SWEEP_ORDERS;
        // A panel's residuals through its orders, line by line (640 KB at
        // 5,000 lines: they stay in the second-level cache), and the
        // background's cross products with them, made for each panel in turn.
        std::vector<double> Y(static_cast<size_t>(n * SWEEP_ORDERS)), G(static_cast<size_t>(k * SWEEP_ORDERS));
        auto panel_residuals = [&](long pn) {
            const long o0 = pn * SWEEP_ORDERS;
            constexpr long STEP = 16;  // lines a step: the orders' rows stay in cache
            for (long i0 = 0; i0 < n; i0 += STEP) {
                const long i1 = std::min(n, i0 + STEP);
                for (long o = 0; o < SWEEP_ORDERS; ++o) {
                    const long r = r0 + o0 + o;
                    const std::int32_t* row = r > 0 && o0 + o < W ? _order->Row(r) : nullptr;
                    double* to = Y.data() + o;
                    for (long i = i0; i < i1; ++i)
                        to[i * SWEEP_ORDERS] = o0 + o >= W ? 0.0 : (row ? y[row[i]] : y[i]);
                }
            }
            std::fill(G.begin(), G.end(), 0.0);
            for (long j = 0; j < k; ++j) {
                const double* g = _background.Column(j);
                double* gj = G.data() + j * SWEEP_ORDERS;
                for (long i = 0; i < n; ++i) AddScaled(gj, Y.data() + i * SWEEP_ORDERS, g[i], SWEEP_ORDERS);
            }
        };
#pragma omp for schedule(dynamic, 4) nowait
        for (long xm = 0; xm < nbits * nm; ++xm) {
            const long x = xm / nm, m = s0 + xm % nm;
            std::uint64_t* b = bits.data() + xm * words;
            // A code of its own, else any of the kinds' row (nc) or column codes.
            for (long a = 0; a < (x < nc ? 1 : K); ++a) {
                const Mat& M = *codes[x < nc ? x : x == nc ? kx[a] : ky[a]];
                for (long i = 0; i < n; ++i)
                    if (M[m][i] != (m > s0 ? M[m - 1][i] : 0.0)) b[i / 64] |= std::uint64_t(1) << (i % 64);
            }
        }
        {
            // Two sets of columns a pair at most.
            std::vector<double> cols(static_cast<size_t>(RUN * t * n)), betas(static_cast<size_t>(RUN * t * k));
            std::vector<const double*> in(static_cast<size_t>(RUN * t)), ex, ey;
            std::vector<double*> out(static_cast<size_t>(RUN * t));
            std::vector<long> set(static_cast<size_t>(RUN * t)), cell;
            std::vector<double> gram;
#pragma omp for schedule(dynamic)
            for (long g = 0; g < (count + RUN - 1) / RUN; ++g) {
                guard.run(g, [&] {
                    const long c0 = g * RUN, c1 = std::min(count, c0 + RUN);
                    long u = 0;  // distinct columns of the run
                    auto product = [&](long a, long p, long q) {
                        double* o = cols.data() + u * n;
                        MatFunc::com_pdct((*kinds[a].X)[p].data(), (*kinds[a].Y)[q].data(), o, n);
                        in[u] = o;
                        out[u] = o;
                        return u++;
                    };
                    // An F2's eight columns a set: each Gram matrix whole, in
                    // lanes, without a list of its entries.
                    bool lanes = false;
#if VARNEX_RATIO_LANES
                    lanes = wide && t == 8;
#endif
                    ex.clear();
                    ey.clear();
                    // The Gram entries (i <= j) of each set: cell[(c - c0) * t * t + i * t + j].
                    cell.assign(lanes ? 0 : static_cast<size_t>(t * t * (c1 - c0)), -1);
                    for (long c = c0; c < c1; ++c) {
                        const bool on = c > c0 && I[c] == I[c - 1] + 1 && J[c] == J[c - 1] + 1;
                        long* s = set.data() + (c - c0) * t;
                        long* e = cell.data() + (c - c0) * t * t;
                        for (long a = 0; a < K; ++a) {
                            s[a] = on ? s[a - t + K] : product(a, I[c] - 1, J[c] - 1);
                            s[K + a] = product(a, I[c], J[c]);
                        }
                        if (lanes) continue;
                        if (on)  // the left-hand block repeats the last set's right-hand one
                            for (long i = 0; i < K; ++i)
                                for (long j = i; j < K; ++j) e[i * t + j] = e[(K + i) * t + K + j - t * t];
                        for (long i = 0; i < t; ++i)
                            for (long j = i; j < t; ++j) {
                                if (e[i * t + j] >= 0) continue;
                                e[i * t + j] = static_cast<long>(ex.size());
                                ex.push_back(cols.data() + s[i] * n);
                                ey.push_back(cols.data() + s[j] * n);
                            }
                    }
                    if (k > 0) _background.Project(in.data(), u, out.data(), betas.data());
                    gram.resize(ex.size());
                    if (!lanes)
                        PermuKernel::PairDots(ex.data(), ey.data(), static_cast<long>(ex.size()), n, gram.data());
                    for (long c = c0; c < c1; ++c) {
                        const long* e = lanes ? nullptr : cell.data() + (c - c0) * t * t;
                        const long* s = set.data() + (c - c0) * t;
                        double* o = info.data() + c * per;
#if VARNEX_RATIO_LANES
                        if (lanes) Gram8Avx512(cols.data(), s, n, o);
#endif
                        for (long i = 0; i < t && !lanes; ++i)
                            for (long j = i; j < t; ++j) o[i * t + j] = o[j * t + i] = gram[e[i * t + j]];
                        o[t * t] = MatFunc::SVDInversion_(o, t, SVD_TOL);
                        for (long i = 0; i < t; ++i) std::copy_n(betas.data() + s[i] * k, k, o + t * t + 1 + i * k);
                        if (DFGuard(std::fabs(o[t * t] - _df_reduced), ErrorDF(o[t * t]))) {
                            guarded[c] = 1;
                            observed[c] = 0.0;
                        }
                    }
                });
            }
        }
#pragma omp for schedule(dynamic, 4)
        for (long ap = 0; ap < KE * np; ++ap) {
            const long a = ap / np, p = s0 + ap % np;
            const std::uint64_t* bp = bits.data() + (bx(a) * nm + p - s0) * words;
            long* e = entries.data() + ap * ld;
            for (long q = p; q <= q1; ++q) {
                const std::uint64_t* bq = bits.data() + (by(a) * nm + q - s0) * words;
                long c = 0;
                for (long w = 0; w < words; ++w) c += __builtin_popcountll(bp[w] & bq[w]);
                e[q - p + 1] = e[q - p] + c;
            }
        }
#pragma omp single
        {
            block.assign(1, s0);
            const long most = held > 0 ? held : SWEEP_ENTRIES / WK;
            for (long p = s0, sum = 0; p <= p1; ++p) {
                long e = 0;
                for (long a = 0; a < KE; ++a) e += row_entries(a, p);
                if (sum > 0 && sum + e > most) {
                    block.push_back(p);
                    sum = 0;
                }
                sum += e;
            }
            block.push_back(p1 + 1);
        }
        // Per panel and kind the rows p - 1 and p.
        const long rows_of = 2 * ld * SWEEP_ORDERS;  // a kind's two rows
        std::vector<double> rows(static_cast<size_t>(panels * K * rows_of), 0.0);
        std::vector<double> a_lr(static_cast<size_t>(t * SWEEP_ORDERS)), F(static_cast<size_t>(SWEEP_ORDERS)),
            corr(static_cast<size_t>(t * SWEEP_ORDERS));
        std::vector<char> flip(static_cast<size_t>(panels), 0);
        std::vector<const double*> panel_cols(static_cast<size_t>(t));
        // A merged cell's rows of every kind.
        const double* up[SWEEP_KINDS];
        const double* left[SWEEP_KINDS];
        const double* diag[SWEEP_KINDS];
        double* outs[SWEEP_KINDS];
        for (size_t b = 0; b + 1 < block.size(); ++b) {
            const long pa = block[b], pb = block[b + 1], nb = pb - pa;
            // Entries of row p of kind a from row_at[a * nb + p - pa].
#pragma omp single
            {
                row_at[0] = 0;
                for (long a = 0; a < KE; ++a)
                    for (long p = pa; p < pb; ++p)
                        row_at[a * nb + p - pa + 1] = row_at[a * nb + p - pa] + row_entries(a, p);
                line.resize(static_cast<size_t>(row_at[KE * nb]));
                weight.resize(static_cast<size_t>(row_at[KE * nb] * WK));
            }
#pragma omp for schedule(dynamic, 2)
            for (long ap = 0; ap < KE * nb; ++ap) {
                const long a = ap / nb, p = pa + ap % nb;
                const std::uint64_t* bp = bits.data() + (bx(a) * nm + p - s0) * words;
                long x = row_at[ap];
                // The codes each weight reads (every kind's, or list a's own):
                // X at the row's marker and the one before, Y at the column's.
                const double *xp[SWEEP_KINDS], *xb[SWEEP_KINDS], *yq[SWEEP_KINDS], *yb[SWEEP_KINDS];
                for (long b = 0; b < WK; ++b) {
                    const Mat& X = *codes[kx[merged ? b : a]];
                    xp[b] = X[p].data();
                    xb[b] = p > s0 ? X[p - 1].data() : nullptr;
                }
                for (long q = p; q <= q1; ++q) {
                    const std::uint64_t* bq = bits.data() + (by(a) * nm + q - s0) * words;
                    for (long b = 0; b < WK; ++b) {
                        const Mat& Yc = *codes[ky[merged ? b : a]];
                        yq[b] = Yc[q].data();
                        yb[b] = q > s0 ? Yc[q - 1].data() : nullptr;
                    }
                    for (long w = 0; w < words; ++w)
                        for (std::uint64_t v = bp[w] & bq[w]; v; v &= v - 1) {
                            const long i = w * 64 + __builtin_ctzll(v);
                            line[x] = static_cast<std::int32_t>(i);
                            // The codes' changes, those before s0 taken as 0.
                            for (long b = 0; b < WK; ++b)
                                weight[x * WK + b] =
                                    (xp[b][i] - (xb[b] ? xb[b][i] : 0.0)) * (yq[b][i] - (yb[b] ? yb[b][i] : 0.0));
                            ++x;
                        }
                }
            }
            guard.run(part, [&] {
                for (long pn = 0; pn < panels; ++pn) {
                    panel_residuals(pn);
                    const double* Yp = Y.data();
                    const long o0 = pn * SWEEP_ORDERS, Rp = std::min(SWEEP_ORDERS, W - o0);
                    double* panel = rows.data() + pn * K * rows_of;
                    for (long p = pa; p < pb; ++p) {
                        auto prev_of = [&](long a) { return panel + a * rows_of + (flip[pn] ? ld : 0) * SWEEP_ORDERS; };
                        auto cur_of = [&](long a) { return panel + a * rows_of + (flip[pn] ? 0 : ld) * SWEEP_ORDERS; };
                        if (merged) {
                            const long* e = entries.data() + (p - s0) * ld;
                            const long base = row_at[p - pa];
                            for (long q = p; q <= q1; ++q) {
                                const long x0 = base + e[q - p], m = e[q - p + 1] - e[q - p];
                                const long at = q - s0 + 1;
                                for (long a = 0; a < K; ++a) {
                                    const double* prev = prev_of(a);
                                    double* cur = cur_of(a);
                                    up[a] = prev + at * SWEEP_ORDERS;
                                    left[a] = q == p ? prev_of(tr[a]) + at * SWEEP_ORDERS
                                                     : cur + (at - 1) * SWEEP_ORDERS;
                                    diag[a] = prev + (at - 1) * SWEEP_ORDERS;
                                    outs[a] = cur + at * SWEEP_ORDERS;
                                }
                                const std::int32_t* ln = line.data() + x0;
                                const double* wt = weight.data() + x0 * K;
#if VARNEX_RATIO_LANES
                                if (wide && K == 4) {
                                    CellsAvx512<4>(ln, wt, m, Yp, up, left, diag, outs);
                                    continue;
                                }
                                if (wide && K == 2) {
                                    CellsAvx512<2>(ln, wt, m, Yp, up, left, diag, outs);
                                    continue;
                                }
#endif
                                CellsPortable(K, ln, wt, m, Yp, up, left, diag, outs);
                            }
                        }
                        for (long a = 0; a < KE && !merged; ++a) {
                            const double* prev = prev_of(a);
                            double* cur = cur_of(a);
                            const long* e = entries.data() + (a * np + p - s0) * ld;
                            const long base = row_at[a * nb + p - pa];
                            for (long q = p; q <= q1; ++q) {
                                const long x0 = base + e[q - p], m = e[q - p + 1] - e[q - p];
                                const long at = q - s0 + 1;
                                const double* up = prev + at * SWEEP_ORDERS;
                                const double* left =
                                    q == p ? prev_of(tr[a]) + at * SWEEP_ORDERS : cur + (at - 1) * SWEEP_ORDERS;
                                const double* diag = prev + (at - 1) * SWEEP_ORDERS;
                                double* out = cur + at * SWEEP_ORDERS;
#if VARNEX_RATIO_LANES
                                if (wide) {
                                    CellAvx512(line.data() + x0, weight.data() + x0, m, Yp, up, left, diag, out);
                                    continue;
                                }
#endif
                                CellPortable(line.data() + x0, weight.data() + x0, m, Yp, up, left, diag, out);
                            }
                        }
                        // The pairs whose first interval ends at p: their
                        // columns' cross products (of p - 1 and p) projected
                        // off the background, then the F of the panel's orders.
                        for (long u = at_p[p - s0]; u < at_p[p - s0 + 1]; ++u) {
                            const long c = pairs[u];
                            if (guarded[c]) continue;
                            const double* o = info.data() + c * per;
                            const double* beta = o + t * t + 1;
                            const double df1 = std::fabs(o[t * t] - _df_reduced), df2 = ErrorDF(o[t * t]);
#if VARNEX_RATIO_LANES
                            if (wide && (t == 2 || t == 8) && Rp == SWEEP_ORDERS) {
                                for (long i = 0; i < t; ++i)
                                    panel_cols[i] = i < K ? prev_of(i) + (J[c] - s0) * SWEEP_ORDERS
                                                          : cur_of(i - K) + (J[c] - s0 + 1) * SWEEP_ORDERS;
                                (t == 2 ? PanelSetAvx512<2> : PanelSetAvx512<8>)(
                                    panel_cols.data(), G.data(), SWEEP_ORDERS, k, beta, o, _SSY, _SSM_reduced, df1,
                                    df2, UNUSABLE_ABOVE, F.data());
                            } else
#endif
                            {
                                // Column i's cross products less their
                                // projection, order by order: a_lr[r * t + i].
                                std::fill(corr.begin(), corr.end(), 0.0);
                                for (long i = 0; i < t; ++i) {
                                    double* ci = corr.data() + i * SWEEP_ORDERS;
                                    for (long j = 0; j < k; ++j)
                                        AddScaled(ci, G.data() + j * SWEEP_ORDERS, beta[i * k + j], SWEEP_ORDERS);
                                    const double* cc = i < K ? prev_of(i) + (J[c] - s0) * SWEEP_ORDERS
                                                             : cur_of(i - K) + (J[c] - s0 + 1) * SWEEP_ORDERS;
                                    for (long r = 0; r < Rp; ++r) a_lr[r * t + i] = cc[r] - ci[r];
                                }
                                for (long r = 0; r < Rp; ++r) {
                                    const double ssm = QuadForm(a_lr.data() + r * t, o, t);
                                    double sse = std::fabs(_SSY - ssm);
                                    double ss = std::fabs(ssm - _SSM_reduced);
                                    FRatio(ss, df1, sse, df2, F[r]);
                                }
                            }
                            for (long r = 0; r < Rp; ++r) {
                                const long g = r0 + o0 + r;  // the order
                                if (g == 0)
                                    observed[c] = F[r];
                                else
                                    max_F[g - 1] = std::max(max_F[g - 1], F[r]);
                            }
                        }
                        flip[pn] = !flip[pn];
                    }
                }
            });
#pragma omp barrier
        }
    }
    guard.rethrow();
}
