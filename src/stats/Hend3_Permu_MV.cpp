#include "stats/Hend3_Permu_MV.h"

#include <algorithm>
#include <cmath>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"

namespace {

inline double Dot(const double* a, const double* b, long n) {
    double s = 0.0;
    for (long i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// Working storage of one thread, reused from test to test: inverse Gram
// matrices, cross products of every order, one error matrix, the columns,
// the ranks of a set of tests and the residual rows.
struct PermuScratch {
    std::vector<double> A, E, rank, proj;
    // Every entry is written by the kernel before it is read: a resize
    // leaves it unwritten, for the kernel's threads to touch first.
    std::vector<double, PermuKernel::NoInit<double>> B;
    std::vector<const double*> cols, rows;
    std::vector<long> first, off;  // where each set starts among the columns and the inverses
    std::vector<double*> out;      // where the columns are projected
};

PermuScratch& ThreadPermu() {
    thread_local PermuScratch s;
    return s;
}

}  // namespace

Hend3_Permu_MV::Hend3_Permu_MV() : _permu_num(0) {}

Hend3_Permu_MV::Hend3_Permu_MV(long P) : _permu_num(P) {
    if (P < 0) throw "Invalid permutation number! Hend3_Permu_MV::Hend3_Permu_MV";
}

Hend3_Permu_MV::~Hend3_Permu_MV() = default;

void Hend3_Permu_MV::PrepareF_Test(const Orders& orders) {
    std::shared_ptr<const PermuKernel::Table> table = PermuKernel::Share(orders, _permu_num, _n);
    if (!table) throw "Invalid permutation order! Hend3_Permu_MV::PrepareF_Test";
    PrepareF_Test(std::move(table));
}

void Hend3_Permu_MV::PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table) {
    const long n = _n, t = _trait_num;
    if (!table || table->P != _permu_num || table->n != n)
        throw "Invalid permutation order! Hend3_Permu_MV::PrepareF_Test";
    PackModel();
    const long k = _x_col_num;
    _bg_inv.assign(static_cast<std::size_t>(k * k), 0.0);
    // The model's cross products are those just packed.
    std::copy(_XtX.begin(), _XtX.begin() + k * k, _bg_inv.begin());
    _df_absorbed = k > 0 ? MatFunc::SVDInversion_(_bg_inv.data(), k, SVD_TOL) : 0.0;
    _background.Set(_X_pack.data(), _project ? k : 0, n, _bg_inv.data());
    // The two buffers trade places, so that an engine prepared again (a
    // scan's refilled engine) reuses both.
    _resid.resize(static_cast<std::size_t>(t * n));
    for (long a = 0; a < t; ++a) Hend3_ST::EstResidue(_Y.data() + a * n, _bg_inv.data(), _resid.data() + a * n);
    _Y.swap(_resid);
    // The background is absorbed: it adds nothing to any later product.
    std::fill(_X_pack.begin(), _X_pack.end(), 0.0);
    std::fill(_XtX.begin(), _XtX.end(), 0.0);
    std::fill(_Xty.begin(), _Xty.end(), 0.0);
    _XtY.assign(static_cast<std::size_t>(_x_col_num * t), 0.0);
    _SSP_M.assign(static_cast<std::size_t>(t * t), 0.0);
    _df_reduced = 0.0;
    Init();
    _R = _SSP_Y;
    _det_R = AbsDet(_R.data(), t);
    _order = std::move(table);
}

void Hend3_Permu_MV::RequirePrepared(const char* msg) const {
    if (!_order) throw msg;
}

void Hend3_Permu_MV::FillResults(const double* B, long m, long c0, long q, const double* Ainv, double r_full,
                                 bool record, Vec* F, Vec* p) {
    const long t = _trait_num, R = _permu_num + 1;
    const double dfE = static_cast<double>(_n) - r_full - _df_absorbed;
    const double df1 = std::fabs(r_full - _df_reduced);
    const Rao rao = RaoDF(dfE, df1, t);
    if (record) RecordTest(0.0, rao.df1_cut, 0.0, rao.df2_cut);
    if (F) F->assign(static_cast<std::size_t>(R), 0.0);
    if (p) p->assign(static_cast<std::size_t>(R), 1.0);
    if (RaoGuard(rao)) return;
    PermuScratch& s = ThreadPermu();
    s.E.resize(static_cast<std::size_t>(t * t));
    double* E = s.E.data();
    for (long r = 0; r < R; ++r) {
        Hypothesis(B + r * t * m, t, m, c0, q, Ainv, E);
        for (long c = 0; c < t * t; ++c) E[c] = _SSP_Y[c] - E[c];
        // A statistic a rounding error made negative is kept: it never
        // raises a permutation maximum.
        const double f = RaoF(AbsDet(E, t), _det_R, rao, t, df1);
        if (F) (*F)[r] = f;
        // Only a positive statistic has a p value below 1; the F
        // distribution refuses negative ones.
        if (p && f > 0.0) (*p)[r] = StatFunc::F_prob(rao.df1_cut, rao.df2_cut, f);
    }
}

const double* const* Hend3_Permu_MV::Project(const double* const* cols, long q) const {
    const long n = _n;
    if (_background.Size() == 0 || q <= 0) return cols;
    thread_local Vec proj;
    thread_local std::vector<const double*> pcols;
    proj.resize(static_cast<std::size_t>(q * n));
    pcols.resize(static_cast<std::size_t>(q));
    _background.Project(cols, q, proj.data());
    for (long c = 0; c < q; ++c) pcols[c] = proj.data() + c * n;
    return pcols.data();
}

void Hend3_Permu_MV::TestColumns(const double* const* cols, long q, bool record, Vec* F, Vec* p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu_MV::F_Test");
    cols = Project(cols, q);
    PermuScratch& s = ThreadPermu();
    const long t = _trait_num, R = _permu_num + 1;
    s.A.resize(static_cast<std::size_t>(q > 0 ? q * q : 0));
    const double r_full = PermuKernel::InvertGram(cols, q, _n, s.A.data(), SVD_TOL);
    s.B.resize(static_cast<std::size_t>(R * t * q));
    s.rows.resize(static_cast<std::size_t>(t));
    for (long a = 0; a < t; ++a) s.rows[a] = _Y.data() + a * _n;
    PermuKernel::CrossProductsRowsParallel(s.rows.data(), t, *_order, cols, q, s.B.data());
    FillResults(s.B.data(), q, 0, q, s.A.data(), r_full, record, F, p);
}

void Hend3_Permu_MV::F_Test(const Mat& T, Vec& F) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu_MV::F_Test");
    PushBackXtoTest(T);
    TestColumns(PendingColumns(), _t_col_num, true, &F, nullptr);
    PopBackXtoTest();
}

void Hend3_Permu_MV::F_Test(const Mat& T, Vec& F, Vec& p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu_MV::F_Test");
    PushBackXtoTest(T);
    TestColumns(PendingColumns(), _t_col_num, true, &F, &p);
    PopBackXtoTest();
}

void Hend3_Permu_MV::F_Test(const Mat& T, Vec& F, bool) {
    CheckColumns(T, "The test column is shorter than the observations! Hend3_Permu_MV::F_Test");
    PermuScratch& s = ThreadPermu();
    s.cols.resize(T.size());
    for (std::size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
    TestColumns(s.cols.data(), static_cast<long>(T.size()), true, &F, nullptr);
}

void Hend3_Permu_MV::F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, nullptr);
}

void Hend3_Permu_MV::F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record, Mat* p) {
    TestSets(count, sets, F, record, p, OwnColumns(count, sets));
}

void Hend3_Permu_MV::TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p,
                              double* const* own) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu_MV::F_TestSets");
    if (count <= 0) return;
    if (static_cast<long>(sets.size()) < count || static_cast<long>(F.size()) < count ||
        (p && static_cast<long>(p->size()) < count))
        throw "Illegal test sets! Hend3_Permu_MV::F_TestSets";
    PermuScratch& s = ThreadPermu();
    const long t = _trait_num, R = _permu_num + 1, n = _n;
    long m = 0, a = 0;
    for (long k = 0; k < count; ++k) {
        CheckColumns(sets[k], "The test column is shorter than the observations! Hend3_Permu_MV::F_TestSets");
        const long q = static_cast<long>(sets[k].size());
        m += q;
        a += q * q;
    }
    s.cols.resize(static_cast<std::size_t>(m));
    s.A.resize(static_cast<std::size_t>(a));
    s.rank.resize(static_cast<std::size_t>(count));
    s.first.resize(static_cast<std::size_t>(count));
    s.off.resize(static_cast<std::size_t>(count));
    for (long k = 0, c = 0, o = 0; k < count; ++k) {
        s.first[k] = c;
        s.off[k] = o;
        for (const Vec& col : sets[k]) s.cols[c++] = col.data();
        o += static_cast<long>(sets[k].size() * sets[k].size());
    }
    // Called outside a parallel region with a large group, the call shares
    // its steps among a team of its own: the columns, the blocks of orders
    // and the sets are independent, so the results are the same bits.
    const bool team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(n, _permu_num, m * t));
    if (_background.Size() > 0) {
        double* const* out = own;
        if (!own) {
            s.proj.resize(static_cast<std::size_t>(m * n));
            s.out.resize(static_cast<std::size_t>(m));
            for (long c = 0; c < m; ++c) s.out[c] = s.proj.data() + c * n;
            out = s.out.data();
        }
        constexpr long W = 4;  // columns a pass over the background
        const double* const* in = s.cols.data();
        ForEachItem(team, (m + W - 1) / W, 1, [&](long w) {
            const long c0 = w * W;
            _background.Project(in + c0, std::min(W, m - c0), out + c0);
        });
        for (long c = 0; c < m; ++c) s.cols[c] = out[c];
    }
    // The cross products of every set in one pass over the orders; each is
    // summed alone, so they equal those of the single tests.
    s.B.resize(static_cast<std::size_t>(R * t * m));
    s.rows.resize(static_cast<std::size_t>(t));
    for (long r = 0; r < t; ++r) s.rows[r] = _Y.data() + r * n;
    const long parts = team ? PermuKernel::TeamSize() : 1;
    ForEachItem(team, parts, 1, [&](long w) {
        PermuKernel::CrossProductsRowsPart(s.rows.data(), t, *_order, s.cols.data(), m, s.B.data(), w, parts);
    });
    // Each set: its inverse and rank, then its statistic of every order;
    // the last set records its degrees of freedom, as in a sequential run.
    ForEachItem(team, count, 4, [&](long k) {
        const long q = static_cast<long>(sets[k].size());
        const long c = s.first[k];
        double* A = s.A.data() + s.off[k];
        s.rank[k] = PermuKernel::InvertGram(s.cols.data() + c, q, n, A, SVD_TOL);
        FillResults(s.B.data(), m, c, q, A, s.rank[k], record && k == count - 1, &F[k], p ? &(*p)[k] : nullptr);
    });
}

void Hend3_Permu_MV::CalcuSSM(double* SSM_all, double& rank) const {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu_MV::CalcuSSM");
    const long t = _trait_num, R = _permu_num + 1, q = _t_col_num;
    const double* const* cols = Project(PendingColumns(), q);
    std::vector<double> A(static_cast<std::size_t>(q > 0 ? q * q : 0)), B(static_cast<std::size_t>(R * t * q));
    rank = PermuKernel::InvertGram(cols, q, _n, A.data(), SVD_TOL);
    std::vector<const double*> rows(static_cast<std::size_t>(t));
    for (long a = 0; a < t; ++a) rows[a] = _Y.data() + a * _n;
    PermuKernel::CrossProductsRowsParallel(rows.data(), t, *_order, cols, q, B.data());
    for (long r = 0; r < R; ++r) Hypothesis(B.data() + r * t * q, t, q, 0, q, A.data(), SSM_all + r * t * t);
}
