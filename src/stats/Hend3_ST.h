// Fixed linear model y = Xb + e fitted by least squares, with F tests of sets of
// test columns against the model (reduction sums of squares, fitting constants)
// and stepwise selection of candidate column groups.
//
// Model columns are held by pointer: the caller keeps every pushed column (and
// every candidate group handed to ModelSlct) alive and unmoved until the last
// operation that reads it (PrepareF_Test, ModelSlct, Output, and the residual
// step of Hend3_Permu::PrepareF_Test). Observations and test columns are copied.
//
// Concurrency: after PrepareF_Test, F_Test(T, F, wantP) with a non-empty T may be
// called from several threads at once on one engine; it keeps its working
// storage per thread and records its results under a lock. Every feeding
// operation, the pending-test operations and ModelSlct are single-threaded.
#ifndef VARNEX_STATS_HEND3_ST_H
#define VARNEX_STATS_HEND3_ST_H

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "common/CommFunc.h"
#include "common/StatFunc.h"
#include "stats/PermuKernel.h"


class Hend3_ST {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<std::vector<double>>;  // a list of columns
    using Orders = std::vector<std::vector<long>>;

    Hend3_ST();
    Hend3_ST(const Hend3_ST&) = delete;
    Hend3_ST& operator=(const Hend3_ST&) = delete;
    virtual ~Hend3_ST();

    // ---- feeding the model ----
    void PushBackY(const Vec& y);
    virtual void PushBackY(const Mat& Y);  // multi-trait observations; nothing here
    virtual void Init();
    // The model columns are kept by pointer, not copied: the caller keeps them
    // alive and unchanged until PrepareF_Test has packed them (and WriteModel,
    // which reads them too, has written them).
    void PushBackX(const Mat& group);
    void PushBackX(const Vec& column);
    // A group of columns kept by their entries (a locus's code in each of
    // many environments): each column sparse, every value finite and at
    // most an eighth of the records not zero (as PermuKernel::SparseOf keeps
    // a dense column), held by pointer as the dense ones are. The permutation
    // forms' preparation reads them where they are; every other step reads
    // them written out. The same results as the dense columns, bit for bit.
    void PushBackX(const std::vector<PermuKernel::SparseColumn>& group);
    void PopBackX(long g);
    // Drops every model column (their storage is kept for the next ones).
    void ClearX();
    virtual void PrepareF_Test();
    virtual void PrepareF_Test(const Orders& orders);  // permutation form; nothing here
    // The permutation form with an order table made once by the caller
    // (PermuKernel::Share or a selector's kept table); nothing here.
    virtual void PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table);
    // Permutations of a permutation engine; 0 for a plain one.
    virtual long PermuNum() const { return 0; }

    // ---- test columns ----
    void PushBackXtoTest(const Mat& T);
    void PushBackXtoTest(const Vec& column);
    // Packs T's first n values per column into buffer (columns x n doubles).
    void PushBackXtoTest(const Mat& T, double* buffer) const;
    void PopBackXtoTest();
    // Releases a buffer allocated with new double[] for the form above.
    void PopBackXtoTestX(double* buffer) const;

    // ---- tests ----
    // F test of T against the prepared model; an empty T tests the pending
    // columns and consumes them (a non-empty T leaves them pending). F
    // receives the statistic; returns p when wantP, else 0.0.
    virtual double F_Test(const Mat& T, double& F, bool wantP);
    // The test of F_Test(T, F, wantP) for orthonormal columns (T'T = I; a
    // column of zeros tests nothing). The test depends only on the space the
    // columns span: they are taken off an orthonormal basis of the model and
    // only their own t x t cross products are factored (t^2 k work for a
    // model of k columns, where F_Test inverts the (k + t)-square model with
    // them). The same statistic to rounding. Needs PrepareOrthonormalTests
    // after PrepareF_Test; concurrent calls as F_Test's.
    double F_TestOrthonormal(const Mat& T, double& F, bool wantP);
    // The orthonormal basis of the prepared model columns and the
    // observations off them, for F_TestOrthonormal.
    void PrepareOrthonormalTests();
    // After PrepareOrthonormalTests: the observations off the model (e) and
    // each observation's leverage (its diagonal entry of the hat matrix).
    void ResidualsAndLeverages(Vec& e, Vec& leverage) const;
    // For test columns that are constant within classes of lines (lines
    // that share every value the columns are made of): sums gets, per class
    // c, scale[c] times the sum over its lines of the observations off the
    // model (sums[c]) and of each model basis column b (sums[(b + 1) G + c]).
    // cls[i] is the class of line i, 0 .. G - 1; scale[c] is one over the
    // square root of class c's size.
    void OrthonormalClassSums(const int* cls, long G, const double* scale, Vec& sums) const;
    // F_TestOrthonormal of the columns T_j[i] = U[j][c] scale[c], c the class
    // of line i, given U (G values a column, orthonormal: then so are the
    // T_j) and the sums of OrthonormalClassSums. Beyond the sums the work
    // does not grow with the lines.
    double F_TestOrthonormalClasses(const Mat& U, const Vec& sums, double& F, bool wantP);
    // The same for t columns each zero but on one run of classes: column j
    // holds size[j] values, cols[j][0 ..), for the classes first[j] ..
    // first[j] + size[j] - 1 of the G classes of sums (columns of disjoint
    // runs, as a column per environment, cost their own classes only).
    double F_TestOrthonormalClassRuns(long t, const double* const* cols, const long* first, const long* size,
                                      const Vec& sums, long G, double& F, bool wantP);
    // Permutation forms (Hend3_Permu); nothing here.
    virtual void F_Test(const Mat& T, Vec& F);
    virtual void F_Test(const Mat& T, Vec& F, bool);
    virtual void F_Test(const Mat& T, Vec& p, int);
    virtual void F_Test(const Mat& T, Vec& p, bool, int);
    virtual void F_Test_(long B, const std::vector<Mat>& sets, Mat& Fout);
    virtual void F_Test_omp(long start, long end, const std::vector<Mat>& sets, Mat& Fout);
    virtual void get_Y(float* out) const;
    virtual void F_Test(const Mat& T, Vec& F, Vec& p);
    // Permutation form: sets[0 .. count-1] each tested as by F_Test(T, F,
    // bool) into F[0 .. count-1] (and, with p, their p-values into p[0 ..
    // count-1]), with one pass over the orders for all of them; the degrees
    // of freedom of the last set are recorded when record is set. Nothing
    // here.
    virtual void F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record = true, Mat* p = nullptr);
    // The same, for callers that fill the sets afresh for every call: the
    // columns are projected off the background in their own storage (the
    // sets hold those projections afterwards), so that a group of some
    // hundred columns is not copied once more. The same results, bit for bit.
    virtual void F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record = true,
                                   Mat* p = nullptr);
    // Permutation form: whether ScanSets and ScanColumnSets run (see
    // Hend3_Permu::ScanSets): a scan of sets made on the fly, every pass over
    // the orders on one team. Not here: both throw.
    virtual bool Scans() const { return false; }
    virtual long ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                          const std::function<void(long, double)>& observed, double* max_F, bool record,
                          std::exception_ptr& error);
    virtual long ScanColumnSets(long total, long group, long width,
                                const std::function<long(long, const double**)>& cols,
                                const std::function<void(long, double)>& observed, double* max_F, bool record,
                                std::exception_ptr& error);

    void DF(double& df1, double& df2) const;
    void MSX(double& ms1, double& ms2) const;
    double SSX(double& SSM, double& SSE) const;
    virtual double SSX(Mat&, Mat&);  // multi-trait form; returns 0 here
    long Get_n() const { return _n; }
    // The F of sums of squares ss (df1) and sse (df2) with the guards of
    // every F test of the engine (0 where one holds).
    static double PartialF(double ss, double df1, double sse, double df2) {
        double F = 0.0;
        FRatio(ss, df1, sse, df2, F);
        return F;
    }

    // ---- residuals, sums of squares, dump ----
    virtual void EstResidue();
    virtual void EstResidue(const double* y, double* e) const;
    // The same with the generalised inverse of the packed model's cross
    // products at hand (k x k).
    void EstResidue(const double* y, const double* inverse, double* e) const;
    // The same with the model's columns at cols (k = the model's columns);
    // with entries, those kept by their entries (see PushBackX) read there.
    void EstResidue(const double* const* cols, const double* y, const double* inverse, double* e,
                    const PermuKernel::SparseColumn* const* entries = nullptr) const;
    virtual void Output(std::ostream& os) const;
    virtual void CalcuSSM(double& SSM, double& df) const;

    // ---- stepwise selection of candidate column groups ----
    // method 0 forward, 1 backward, 2 stepwise; returns candidate positions.
    std::vector<long> ModelSlct(const std::vector<Mat>& candidates, double entry, double stay, long method, bool fdr);
    std::vector<long> Forward(const std::vector<Mat>& candidates, double level, bool fdr);
    std::vector<long> Backward(const std::vector<Mat>& candidates, double level, bool fdr);
    std::vector<long> Stepwise(const std::vector<Mat>& candidates, double entry, double stay, bool fdr);
    bool SlctEntry(const std::vector<Mat>& candidates, std::vector<long>& selected, std::vector<long>& remaining,
                   double level, bool fdr);
    bool SlctStay(const std::vector<Mat>& candidates, std::vector<long>& selected, std::vector<long>& removed,
                  double level, bool fdr);
    // The tests of a selection among candidates numbered from 0: prepare(model)
    // fits the background with the candidates listed, and p(c) is then the
    // p-value of candidate c against that fit. The forms above test on this
    // engine; a caller with a fit of its own selects by the same steps.
    struct StepTests {
        std::function<void(const std::vector<long>&)> prepare;
        std::function<double(long)> p;
    };
    static std::vector<long> Stepwise(long count, const StepTests& tests, double entry, double stay, bool fdr);
    static bool SlctEntry(const StepTests& tests, std::vector<long>& selected, std::vector<long>& remaining,
                          double level, bool fdr);
    static bool SlctStay(const StepTests& tests, std::vector<long>& selected, std::vector<long>& removed,
                         double level, bool fdr);
    // The p-value of F_Test's statistic from its sums of squares (ss with df1
    // against sse with df2), with its guards; F receives the statistic.
    static double PartialP(double ss, double df1, double sse, double df2, double& F) {
        const FGuard g = FRatio(ss, df1, sse, df2, F);
        return g == F_GUARD_DF ? 1.0 : StatFunc::F_prob(df1, df2, F);
    }

protected:
    // Tolerance of the generalised inverses: singular values at or below it are dropped.
    static constexpr double SVD_TOL = 1e-8;

    // Which guard of an F ratio held.
    enum FGuard { F_PASSED = 0, F_GUARD_DF, F_GUARD_MS };
    // Turns sums of squares into mean squares and F with the guards of every
    // F test: a degree of freedom equal to 0 or above 1e28 (ss, sse untouched),
    // then a mean square equal to 0 or above 1e28. F is 0 when a guard holds.
    // Inline: it runs once per test and order.
    static FGuard FRatio(double& ss, double df1, double& sse, double df2, double& F) {
        F = 0.0;
        if (DFGuard(df1, df2)) return F_GUARD_DF;
        ss /= df1;
        sse /= df2;
        if (Unusable(ss) || Unusable(sse)) return F_GUARD_MS;
        F = ss / sse;
        return F_PASSED;
    }
    // F of R orders, F[r] as FRatio gives it for ss = |ssm[r] - ssm_reduced|
    // and sse = |ssy - ssm[r]|, bit for bit: eight orders a step in vector
    // lanes where the CPU has them (the kernel's current path), with the same
    // subtractions and divisions lane by lane. F may be ssm. It runs once per
    // test of a scan for all its orders.
    static void FRatios(const double* ssm, long R, double ssy, double ssm_reduced, double df1, double df2, double* F);
    // True when a degree of freedom equals 0 or exceeds 1e28 in size.
    static bool DFGuard(double df1, double df2) { return Unusable(df1) || Unusable(df2); }
    // A degree of freedom or mean square that no F ratio can use: 0, or
    // above 1e28 in size.
    static bool Unusable(double x) { return CommFunc::FloatEqual(x, 0.0) || std::fabs(x) > UNUSABLE_ABOVE; }
    static constexpr double UNUSABLE_ABOVE = 1e28;
    // The F test of the full model's sum of squares and rank against the
    // prepared model: F, the test recorded, p when wantP (else 0).
    double FullModelTest(double ssm_full, double df_full, double& F, bool wantP);
    // The orthonormal test from column j's squared length len[j], its cross
    // product g[j] with the observations off the model and C[j k + b] with
    // model basis column b (k basis columns).
    double OrthonormalFactorTest(long t, const double* len, const double* g, const double* C, double& F, bool wantP);
    // Pointers to the pending test columns, in this thread's working storage.
    const double* const* PendingColumns() const;

    // Copies the first _n values of every model column into _X_pack and caches
    // the model block of X'X and X'y.
    void PackModel();
    // As PackModel without the packed copy (none is kept): the model's
    // columns where they are, valid until this thread's next call. For an
    // engine that absorbs its background at once and keeps no copy of it.
    const double* const* ModelColumns();
    // The model's columns kept by their entries (null for a dense one), in
    // the order of ModelColumns; null when every column is dense.
    const PermuKernel::SparseColumn* const* ModelEntries() const {
        return _x_entries ? _X_entries.data() : nullptr;
    }
    // Model column j (n values) written out in buf where it is kept by its
    // entries.
    const double* WholeColumn(long j, Vec& buf) const;
    // The model block of X'X and X'y of the k columns at cols.
    void ModelProducts(const double* const* cols, long k);
    // Model sum of squares and rank over the packed model columns and t extra
    // columns; leaves SSM and df alone when there are no columns at all.
    // After PrepareF_Test of a model of many columns (see ABSORB_FROM) the
    // model is absorbed (AbsorbedSSM); otherwise the whole (k + t)-square
    // matrix is inverted.
    void ModelSSM(const double* const* cols, long t, double& SSM, double& df) const;
    // The same from the prepared model's generalised inverse G: with
    // M = I - X G X', the columns T add (T'My)' (T'MT)^+ (T'My) to the
    // model's sum of squares and rank(T'MT) to its rank, singular values of
    // T'MT cut as those of the whole (k + t)-square cross products would be
    // (see the definition). n k t + k^2 t + t^3 work, where the whole
    // inversion is (k + t)^3: hundreds of environment columns cost their
    // inversion once per model, not once per test.
    void AbsorbedSSM(const double* const* cols, long t, double& SSM, double& df) const;
    // Working storage of one test, one per thread, reused from test to test so
    // that a steady series of tests allocates nothing of its own.
    struct Scratch {
        Vec A;                           // square matrix to invert, row-major
        // Cross products with the observations; a resize leaves them
        // unwritten (every user writes them first: the kernel's threads, a
        // test's large table, touch their own rows first).
        std::vector<double, PermuKernel::NoInit<double>> b;
        Vec ssm;                         // one model sum of squares per order
        Vec df;                          // rank of each set of a multi-set test
        std::vector<const double*> cols; // test columns
        Vec proj;                        // test columns projected off the background
        Vec w;                           // background cross products of one column
        std::vector<const double*> pcols; // the projected columns
        std::vector<double*> own;        // test columns projected in place
    };
    static Scratch& ThreadScratch();
    // The columns of sets[0 .. count-1], writable, in order (this thread's
    // storage): where F_TestSetsInPlace projects them.
    static double* const* OwnColumns(long count, std::vector<Mat>& sets);
    // Records the results of a finished test (under the lock).
    void RecordTest(double ss_test, double df_test, double ss_err, double df_err);
    void CheckColumns(const Mat& T, const char* msg) const;
    void WriteModel(std::ostream& os, const char* n_label, const char* grp_label, const char* data_label) const;

    long _n;
    long _x_col_num;
    long _t_col_num;
    Vec _Y;
    Vec _X_pack;
    Vec _T_pack;
    std::vector<const double*> _X;
    std::vector<long> _X_len;  // length of each caller column behind _X
    // [j] column j's entries where it is kept by them (_X[j] null), else null.
    std::vector<const PermuKernel::SparseColumn*> _X_entries;
    long _x_entries = 0;  // the columns kept so
    std::vector<long> _grp_size;
    double _SSY;
    double _df_reduced;
    // Rank of a background absorbed into the observations (by the
    // permutation forms' preparation): counted in the error degrees of
    // freedom of every later test, so that they stay those of the full model.
    double _df_absorbed = 0.0;
    double _SSM_reduced;
    double _SS_test;
    double _df_test;
    double _SS_err;
    double _df_err;
    // Model block of X'X (row-major, _x_col_num square) and X'y of the packed columns.
    Vec _XtX;
    Vec _Xty;
    // The absorbed model (set by PrepareF_Test, dropped by PackModel): G = (X'X)^+ (row-major), beta = G X'y, the
    // largest singular value of X'X and the sparse-aware cross products.
    struct Absorbed {
        bool ready = false;
        Vec G, beta;
        bool finite = false;  // every entry of G and beta
        double top = 0.0;
        PermuKernel::ModelCross cross;
    } _absorbed;
    // Orthonormal basis of the model columns (_q_bg columns of _n values) and
    // the observations off it (PrepareOrthonormalTests).
    Vec _Q_bg, _e_bg;
    long _q_bg = 0;
    // The same line by line: row i holds e_bg[i] and the basis columns' entry
    // i, _qe_width values a row (padded to whole lanes), for the class sums.
    Vec _QE_rows;
    std::size_t _qe_width = 0;
    mutable std::mutex _result_mutex;
};

#endif
