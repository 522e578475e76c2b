/*
 * Tests whether a set of columns explains several traits jointly, beyond a background model. The
 * traits lie one after another in a flat array; Init forms their cross products and PrepareF_Test
 * packs and fits the background, so both must run before a test. Each test then borders the
 * model's cross products with its own columns, inverts the result and forms the explained t x t
 * matrix. The residual determinants of the full and the reduced fit are compared, and Rao's
 * formula turns their ratio into F. Working arrays belong to the thread, while the prepared sums
 * are members that the tests only read.
 */
#include "stats/Hend3_ST_MV.h"

#include <algorithm>
#include <cmath>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"

namespace {

inline double Dot(const double* a, const double* b, long n) {
    double s = 0.0;
    for (long i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// Working storage of the joint tests of one thread, reused from test to test.
struct JointScratch {
    // A, B, with and dots belong to JointSSM, H and cols to the tests that call it, and E to
    // JointF. The split matters because the calls nest: F_Test holds pointers into H and cols
    // while JointSSM resizes its own vectors.
    std::vector<double> A, B, H, E, dots;
    std::vector<const double*> cols, with;
    // A test without some rows: the model's cross products less theirs, and
    // the reduced model's H.
    std::vector<double> XtX, XtY, SSP_Y, H_red;
};

JointScratch& ThreadJoint() {
    thread_local JointScratch s;
    return s;
}

}  // namespace

Hend3_ST_MV::Hend3_ST_MV() : _trait_num(0) {}

Hend3_ST_MV::~Hend3_ST_MV() = default;

void Hend3_ST_MV::PushBackY(const Mat& Y) {
    if (Y.empty() || Y[0].empty()) throw "Y is a empty vector! Hend3_ST::init";
    // The first trait fixes n, and longer rows are cut to it. The length checks come before any
    // member changes, so a throw leaves the earlier observations in place.
    const long n = static_cast<long>(Y[0].size());
    for (const Vec& row : Y)
        if (static_cast<long>(row.size()) < n)
            throw "A trait holds fewer observations than the first! Hend3_ST_MV::PushBackY";
    _trait_num = static_cast<long>(Y.size());
    _n = n;
    _Y.assign(static_cast<std::size_t>(_trait_num * n), 0.0);
    for (long a = 0; a < _trait_num; ++a)
        for (long i = 0; i < n; ++i) _Y[a * n + i] = Y[a][i];
}

void Hend3_ST_MV::Init() {
    const long t = _trait_num;
    _SSP_Y.assign(static_cast<std::size_t>(t * t), 0.0);
    for (long a = 0; a < t; ++a)
        for (long b = a; b < t; ++b) _SSP_Y[a * t + b] = _SSP_Y[b * t + a] = Dot(&_Y[a * _n], &_Y[b * _n], _n);
}

void Hend3_ST_MV::JointSSM(const double* const* cols, long q, double* H, double& rank) const {
    JointSSM(_XtX.data(), _XtY.data(), cols, q, H, rank);
}

void Hend3_ST_MV::JointSSM(const double* XtX, const double* XtY, const double* const* cols, long q, double* H,
                           double& rank) const {
    const long t = _trait_num, k = _x_col_num, n = _n;
    const long p = k + q;
    for (long c = 0; c < t * t; ++c) H[c] = 0.0;
    // With no columns at all H stays zero and rank is not written, so callers set rank to 0
    // beforehand.
    if (p == 0) return;
    JointScratch& s = ThreadJoint();
    s.A.resize(static_cast<std::size_t>(p * p));
    s.B.resize(static_cast<std::size_t>(t * p));
    double* A = s.A.data();
    double* B = s.B.data();  // B[a * p + c]: column c against trait a
    for (long i = 0; i < k; ++i) {
        for (long a = 0; a < t; ++a) B[a * p + i] = XtY[i * t + a];
        for (long j = 0; j < k; ++j) A[i * p + j] = XtX[i * k + j];
    }
    // Each test column against every trait, model column and later test
    // column, the sums side by side (each the plain ascending dot product).
    s.with.resize(static_cast<std::size_t>(t + k + q));
    s.dots.resize(static_cast<std::size_t>(t + k + q));
    for (long a = 0; a < t; ++a) s.with[a] = &_Y[a * n];
    for (long j = 0; j < k; ++j) s.with[t + j] = _X_pack.data() + j * n;
    for (long c = 0; c < q; ++c) {
        const long r = k + c;
        // Only the tail of the list changes with c: it holds test columns c to q - 1, and the dots
        // come back in that order. With t = 1, k = 2, q = 2 and c = 1 the call takes 4 dots, and
        // dot[3], the column with itself, lands in A[15], the last cell of the 4 x 4 matrix.
        for (long d = c; d < q; ++d) s.with[t + k + d - c] = cols[d];
        PermuKernel::Dots(cols[c], s.with.data(), t + k + q - c, n, s.dots.data());
        const double* dot = s.dots.data();
        for (long a = 0; a < t; ++a) B[a * p + r] = dot[a];
        for (long j = 0; j < k; ++j) A[r * p + j] = A[j * p + r] = dot[t + j];
        for (long d = c; d < q; ++d) A[r * p + k + d] = A[(k + d) * p + r] = dot[t + k + d - c];
    }
    // From here on A is read as the inverse and no longer holds the cross products. The rank, not
    // p, is what the tests build their degrees of freedom from.
    rank = MatFunc::SVDInversion_(A, p, SVD_TOL);
    Hypothesis(B, t, p, 0, p, A, H);
}

// For each pair of traits h is B_a' Ainv B_b, built from one inner sum per column i. Only b >= a
// is computed; copying h to the mirrored cell relies on Ainv being symmetric.
void Hend3_ST_MV::Hypothesis(const double* B, long t, long stride, long off, long p, const double* Ainv, double* H) {
    for (long a = 0; a < t; ++a) {
        const double* Ba = B + a * stride + off;
        for (long b = a; b < t; ++b) {
            const double* Bb = B + b * stride + off;
            double h = 0.0;
            for (long i = 0; i < p; ++i) {
                double si = 0.0;
                for (long j = 0; j < p; ++j) si += Ainv[j * p + i] * Ba[j];
                h += si * Bb[i];
            }
            H[a * t + b] = H[b * t + a] = h;
        }
    }
}

void Hend3_ST_MV::CalcuSSM(double* SSM, double& rank) const { JointSSM(PendingColumns(), _t_col_num, SSM, rank); }

double Hend3_ST_MV::SSX(Mat& SSM, Mat& SSE) {
    const long t = _trait_num;
    Vec H(static_cast<std::size_t>(t * t), 0.0);
    double rank = 0.0;
    CalcuSSM(H.data(), rank);
    SSM.assign(static_cast<std::size_t>(t), Vec(static_cast<std::size_t>(t), 0.0));
    Mat Y(static_cast<std::size_t>(t), Vec(static_cast<std::size_t>(t), 0.0));
    for (long a = 0; a < t; ++a)
        for (long b = 0; b < t; ++b) {
            SSM[a][b] = H[a * t + b];
            Y[a][b] = _SSP_Y[a * t + b];
        }
    MatFunc::mat_minus_mat(Y, SSM, SSE);
    return rank;
}

void Hend3_ST_MV::PrepareF_Test() {
    // PackModel must come first, because the loops below read _X_pack.
    PackModel();
    const long t = _trait_num, k = _x_col_num;
    _XtY.assign(static_cast<std::size_t>(k * t), 0.0);
    for (long i = 0; i < k; ++i)
        for (long a = 0; a < t; ++a) _XtY[i * t + a] = Dot(_X_pack.data() + i * _n, &_Y[a * _n], _n);
    _SSP_M.assign(static_cast<std::size_t>(t * t), 0.0);
    // Zeroed before the call because an empty model leaves the rank unwritten. JointSSM also reads
    // the _XtY filled above, so it has to come last.
    _df_reduced = 0.0;
    _df_absorbed = 0.0;  // the background is fitted, not absorbed
    JointSSM(nullptr, 0, _SSP_M.data(), _df_reduced);
}

// Example: dfE = 90, q = 2 and t = 3 give m = 92 - 3 = 89, s = sqrt(32 / 8) = 2, lambda = 2 and
// df2 = 89 * 2 - 2 = 176, with df1 = 6. RaoF scales by the uncut df2, while the cut values go to
// the F distribution.
Hend3_ST_MV::Rao Hend3_ST_MV::RaoDF(double dfE, double q, long traits) {
    const double t = static_cast<double>(traits);
    Rao r;
    const double m = (dfE + q) - (q + t + 1.0) * 0.5;
    const double num = q * q * t * t - 4.0;
    const double den = q * q + t * t - 5.0;
    // Rao's s is 1 where q^2 + t^2 - 5 is not above 0 (one test column and
    // at most two traits, or one trait and at most two columns); with one
    // column or one trait the ratio is 1 too, and the F is then exact
    // (Hotelling's T^2, or the ordinary F of one trait).
    const double s2 = den > 0.0 && !CommFunc::FloatEqual(num, den) ? num / den : 1.0;
    r.s = std::sqrt(std::fabs(s2));
    const double lambda = ((t * q - 2.0) * 0.25) * 2.0;
    r.df2 = m * r.s - lambda;
    r.df1_cut = std::trunc(t * q);
    r.df2_cut = std::trunc(r.df2);
    return r;
}

bool Hend3_ST_MV::RaoGuard(const Rao& r) {
    // A negative df2 would pass the size guards and make the F distribution
    // throw: it has no more meaning than df2 = 0.
    return DFGuard(r.df1_cut, r.df2_cut) || r.df2_cut < 0.0 || r.df1_cut < 0.0;
}

// With s = 2 a ratio of 0.81 gives L = 0.9, and df2 = 176, t = 3, q = 2 make F = (0.1 / 0.9) * 176
// / 6, about 3.26. A ratio above 1 makes F negative, which JointF raises to 0.
double Hend3_ST_MV::RaoF(double det_E, double det_R, const Rao& r, long t, double q) {
    // With s = 1 (two traits and one column, or one trait) the root is the
    // ratio itself, which pow returns exactly: the call is spared.
    const double L = r.s == 1.0 ? det_E / det_R : std::pow(det_E / det_R, 1.0 / r.s);
    const double F = ((1.0 - L) / L) * r.df2 / (static_cast<double>(t) * q);
    // The guard of every F test: a statistic of 0 or above 1e28 is none.
    return DFGuard(F, 1.0) ? 0.0 : F;
}

double Hend3_ST_MV::AbsDet(double* A, long t) {
    // Implicit partial pivoting as in MatFunc::ludcmp: rows scaled by their
    // largest entry, a zero row refused, a zero pivot replaced by 1e-8.
    double scale[16];
    std::vector<double> big_scale;
    double* sc = scale;
    if (t > 16) {
        big_scale.resize(static_cast<std::size_t>(t));
        sc = big_scale.data();
    }
    for (long i = 0; i < t; ++i) {
        double big = 0.0;
        for (long j = 0; j < t; ++j) big = std::max(big, std::fabs(A[i * t + j]));
        if (CommFunc::FloatEqual(big, 0.0)) throw "Singular matrix in routine ludcmp";
        sc[i] = 1.0 / big;
    }
    // The determinant is the product of the pivots. Row swaps change only its sign, which the
    // absolute value drops, so they are not counted.
    double det = 1.0;
    for (long j = 0; j < t; ++j) {
        long imax = j;
        double big = -1.0;
        for (long i = j; i < t; ++i) {
            const double v = sc[i] * std::fabs(A[i * t + j]);
            if (v >= big) {
                big = v;
                imax = i;
            }
        }
        if (imax != j) {
            for (long c = 0; c < t; ++c) std::swap(A[imax * t + c], A[j * t + c]);
            // The scale travels with its row; otherwise later pivots would be weighed by another
            // row's largest entry.
            std::swap(sc[imax], sc[j]);
        }
        if (A[j * t + j] == 0.0) A[j * t + j] = 1e-8;
        const double piv = A[j * t + j];
        det *= piv;
        // Only columns to the right of j are updated. The entries below the pivot keep stale
        // values, which no later step reads.
        for (long i = j + 1; i < t; ++i) {
            const double f = A[i * t + j] / piv;
            for (long c = j + 1; c < t; ++c) A[i * t + c] -= f * A[j * t + c];
        }
    }
    return std::fabs(det);
}

double Hend3_ST_MV::F_Test(const Mat& T, double& F, bool wantP) {
    const long t = _trait_num;
    JointScratch& s = ThreadJoint();
    const double* const* cols;
    long q_cols;
    const bool pending = T.empty();
    if (!pending) {
        CheckColumns(T, "The test column is shorter than the observations! Hend3_ST_MV::F_Test");
        s.cols.resize(T.size());
        for (std::size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
        cols = s.cols.data();
        q_cols = static_cast<long>(T.size());
    } else {
        cols = PendingColumns();
        q_cols = _t_col_num;
    }
    s.H.resize(static_cast<std::size_t>(t * t));
    double r_full = 0.0;
    JointSSM(cols, q_cols, s.H.data(), r_full);
    // The pending columns are given up only after JointSSM has read them through cols. A test of a
    // given T leaves them alone.
    if (pending) PopBackXtoTest();
    Rao rao;
    const double p = JointF(_SSP_Y.data(), _SSP_M.data(), _df_reduced, s.H.data(), r_full,
                            static_cast<double>(_n) - _df_absorbed, F, rao, wantP);
    RecordTest(0.0, rao.df1_cut, 0.0, rao.df2_cut);
    return p;
}

double Hend3_ST_MV::JointF(const double* SSP_Y, const double* H_red, double r_red, const double* H, double r_full,
                           double n, double& F, Rao& rao, bool wantP) const {
    const long t = _trait_num;
    const double dfE = std::fabs(n - r_full);
    const double q = std::fabs(r_full - r_red);
    rao = RaoDF(dfE, q, t);
    F = 0.0;
    // Without a usable F distribution the test reports F = 0 and p = 1 and never reaches the
    // determinants.
    if (RaoGuard(rao)) return wantP ? 1.0 : 0.0;

    JointScratch& s = ThreadJoint();
    s.E.resize(static_cast<std::size_t>(2 * t * t));
    double* E = s.E.data();
    double* R = E + t * t;
    // E is what the full model leaves unexplained, R what the reduced one leaves. AbsDet
    // overwrites its input, so both are built afresh for each test.
    for (long c = 0; c < t * t; ++c) {
        E[c] = SSP_Y[c] - H[c];
        R[c] = SSP_Y[c] - H_red[c];
    }
    const double det_E = AbsDet(E, t);
    const double det_R = AbsDet(R, t);
    F = RaoF(det_E, det_R, rao, t, q);
    if (F < 0.0) F = 0.0;
    if (!wantP) return 0.0;
    return StatFunc::F_prob(rao.df1_cut, rao.df2_cut, F);
}

bool Hend3_ST_MV::F_TestWithout(const Mat& T, const std::vector<long>& out, double& F, double& p, double& df1,
                                double& df2, bool wantP) const {
    const long t = _trait_num, k = _x_col_num, n = _n;
    JointScratch& s = ThreadJoint();
    // The rows are taken out of copies, so the members stay intact for later calls and for tests
    // running on other threads.
    s.XtX.assign(_XtX.begin(), _XtX.end());
    s.XtY.assign(_XtY.begin(), _XtY.end());
    s.SSP_Y.assign(_SSP_Y.begin(), _SSP_Y.end());
    double* XtX = s.XtX.data();
    double* XtY = s.XtY.data();
    double* SSP = s.SSP_Y.data();
    // An index is subtracted each time it appears, so a repeat in out would remove its row twice
    // and also lower the observation count twice.
    for (long l : out) {
        if (l < 0 || l >= n) throw "A row left out lies outside the observations! Hend3_ST_MV::F_TestWithout";
        for (long i = 0; i < k; ++i) {
            const double xi = _X_pack[static_cast<std::size_t>(i * n + l)];
            for (long j = i; j < k; ++j) XtX[i * k + j] -= xi * _X_pack[static_cast<std::size_t>(j * n + l)];
            for (long a = 0; a < t; ++a) XtY[i * t + a] -= xi * _Y[static_cast<std::size_t>(a * n + l)];
        }
        for (long a = 0; a < t; ++a)
            for (long b = a; b < t; ++b)
                SSP[a * t + b] -= _Y[static_cast<std::size_t>(a * n + l)] * _Y[static_cast<std::size_t>(b * n + l)];
    }
    for (long i = 0; i < k; ++i) {
        const double full = _XtX[static_cast<std::size_t>(i * k + i)];
        // A column whose sum of squares falls from 100 to 0.00005, below 1e-6 * 100 = 0.0001, is
        // given up. Written as !(a > b), the check also catches NaN. A column that was zero from
        // the start passes.
        if (full > 0.0 && !(XtX[i * k + i] > 1e-6 * full)) return false;
        for (long j = i; j < k; ++j) {
            if (!std::isfinite(XtX[i * k + j])) return false;
            XtX[j * k + i] = XtX[i * k + j];
        }
        for (long a = 0; a < t; ++a)
            if (!std::isfinite(XtY[i * t + a])) return false;
    }
    for (long a = 0; a < t; ++a)
        for (long b = a; b < t; ++b) {
            if (!std::isfinite(SSP[a * t + b])) return false;
            SSP[b * t + a] = SSP[a * t + b];
        }
    CheckColumns(T, "The test column is shorter than the observations! Hend3_ST_MV::F_TestWithout");
    s.cols.resize(T.size());
    for (std::size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();

    s.H_red.resize(static_cast<std::size_t>(t * t));
    double r_red = 0.0;
    JointSSM(XtX, XtY, nullptr, 0, s.H_red.data(), r_red);
    s.H.resize(static_cast<std::size_t>(t * t));
    double r_full = 0.0;
    // The products of T run over the full n rows, which is why T must be 0 at the rows left out:
    // those terms then add nothing.
    JointSSM(XtX, XtY, s.cols.data(), static_cast<long>(T.size()), s.H.data(), r_full);
    Rao rao;
    // The reduced fit is recomputed on the kept rows as well, so both ranks and both matrices
    // describe the same observations. With n = 100 and 3 rows out, the test counts 97, less
    // _df_absorbed.
    p = JointF(SSP, s.H_red.data(), r_red, s.H.data(), r_full, static_cast<double>(n - static_cast<long>(out.size())) - _df_absorbed,
               F, rao, wantP);
    df1 = rao.df1_cut;
    df2 = rao.df2_cut;
    return true;
}

void Hend3_ST_MV::EstResidue(const double* y, double* e) const {
    // Both arrays are trait-major, so each trait is one block of _n values for the single-trait
    // version.
    for (long a = 0; a < _trait_num; ++a) Hend3_ST::EstResidue(y + a * _n, e + a * _n);
}
