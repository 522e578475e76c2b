// Permutation F tests: the background model is absorbed once into residuals,
// then every test compares the test columns against the residuals in the
// observed order (entry 0) and in P permuted orders (entries 1..P).
// The test columns are first projected off the background and the error
// degrees of freedom are n - rank(background) - rank(test), so that the
// observed F is the ordinary partial F of the columns, the F of the engine
// without permutations: a column tested raw against the residuals has its F
// deflated by its correlation with the background (a backcross code 1/0
// with the mean, a marker linked to a cofactor), and an error count that
// ignores the background inflates every F by (n - t) / (n - k - t), a
// factor that differs between tests whose backgrounds differ in size.
//
// The permuted residuals are not stored: every test reads the residuals
// through the orders (see PermuKernel.h), so the engine's memory is linear in
// n, unless a caller of many grouped tests asks to keep them (KeepPermuted). The orders handed to PrepareF_Test are packed into a table that engines
// prepared with equal orders share.
//
// Concurrency: after PrepareF_Test(orders), F_Test(T, F, bool), F_TestSets,
// F_Test(T, p, int) and F_Test(T, p, bool, int) may be called from several
// threads at once on one engine (per-thread working storage; the degrees of
// freedom are recorded under a lock). F_Test(T, F) and F_Test(T, F, p) use the
// engine's pending buffer and are single-threaded, as is everything else.
#ifndef VARNEX_STATS_HEND3_PERMU_H
#define VARNEX_STATS_HEND3_PERMU_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"
#include "stats/PermuScanPart.h"

class Hend3_Permu : public Hend3_ST {
public:
    Hend3_Permu();
    explicit Hend3_Permu(long P);
    ~Hend3_Permu() override;

    using Hend3_ST::CalcuSSM;
    using Hend3_ST::F_Test;
    using Hend3_ST::PrepareF_Test;

    // Absorbs the background into residuals and builds the order table from
    // the first P lists of orders (each at least n positions in 0..n-1).
    void PrepareF_Test(const Orders& orders) override;
    // The same with the table of PermuKernel::Share(orders, P, n) made once
    // by the caller: the engines of a scan skip the reading of the orders.
    void PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table) override;

    // All forms leave exactly P + 1 entries in their outputs.
    void F_Test(const Mat& T, Vec& F) override;               // pending buffer
    void F_Test(const Mat& T, Vec& F, bool) override;         // concurrent, F
    void F_Test(const Mat& T, Vec& p, int) override;          // concurrent, p
    void F_Test(const Mat& T, Vec& p, bool, int) override;    // concurrent, p
    void F_Test(const Mat& T, Vec& F, Vec& p) override;       // pending buffer, F and p
    // The sets sets[0 .. count-1] (the test points of an interval, say), each
    // tested as by F_Test(T, F, bool), into F[0 .. count-1] (P + 1 entries
    // each, equal bit for bit to the single tests), with one pass over the
    // orders for all of them; the degrees of freedom of the last set are
    // recorded unless record is false (callers that test groups on several
    // threads record only the group that a sequential run would test last,
    // so that the recorded degrees of freedom do not depend on the threads).
    // Concurrent; no allocation once this thread's storage and the rows of F
    // have grown to the sizes of the call. With p given, its rows get the
    // p-values of the same tests (P + 1 each).
    void F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record = true,
                    Mat* p = nullptr) override;
    // (In place, a column may also be left as it was: see RunSums.)
    void F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record = true,
                           Mat* p = nullptr) override;
    // As F_TestSetsInPlace, where chained[k] (k >= 1) marks a set whose
    // first column holds the values of the last column of set k - 1 (the
    // product that neighbouring pairs share): that column is neither read
    // nor checked, so the caller need not fill it, and it is tested as the
    // column it repeats, bit for bit as the filled set would be.
    void F_TestSetsChained(long count, std::vector<Mat>& sets, const std::vector<char>& chained, Mat& F,
                           bool record = true, Mat* p = nullptr);
    // The same with the sets' columns by pointer: set k has width[k]
    // columns, the next ones of cols (n values each, projected in place);
    // the first pointer of a chained set is not read and may be null.
    void F_TestSetsChained(long count, const long* width, double* const* cols, const char* chained, Mat& F,
                           bool record = true, Mat* p = nullptr);
    // Sets whose columns are all mostly zeros (a locus's code in one
    // environment of many), gathered one by one and then tested together in
    // one pass over the orders. A set is held by its columns' entries, the
    // inverse of its Gram matrix and its sums of squares, never by dense
    // columns, so one pass takes the many sets whose cross products cost
    // what a few dense columns do, and the residuals through the orders are
    // projected off the background once for them all. Each set's F are
    // those F_TestSets gives it, bit for bit.
    struct SparseSets {
        long count = 0;
        std::vector<long> width;                       // columns of each set
        std::vector<PermuKernel::SparseColumn> cols;   // their entries, set after set (grown, reused)
        Vec A;                                         // the sets' inverses, t x t each, one after another
        Vec df;                                        // their ranks
        double bytes = 0.0;                            // held for the sets gathered
        long Columns() const;
        void Clear();
        // Appends the sets of from (from is left empty, its entries'
        // storage swapped into this one's spare columns for reuse).
        void Append(SparseSets& from);
    };
    // Adds set (n values a column) to sets: its columns kept by their entries,
    // projected off the background and its Gram matrix inverted as
    // F_TestSets does. False, and sets unchanged, when a column is not mostly
    // zeros (or not finite): such a set is tested by F_TestSets. Concurrent.
    bool AddSparseSet(SparseSets& sets, const Mat& set) const;
    // The same for a set of t columns the caller keeps by their entries:
    // fill(j, s) puts column j's into s as PermuKernel::SparseOf would (false
    // when it would not keep the column so), never forming the dense column.
    bool AddSparseSet(SparseSets& sets, long t, const std::function<bool(long, PermuKernel::SparseColumn&)>& fill) const;
    // The F of every order of each set gathered into F[0 .. count-1] (P + 1
    // entries each), as F_TestSets would give them, then clears sets; the
    // degrees of freedom of the last set are recorded when record is set.
    // Concurrent.
    void F_TestSparseSets(SparseSets& sets, Mat& F, bool record = true);
    // A pass of count sets: set c's entries in one[c] where kept[c] (gathered
    // into all, in order, and tested by F_TestSparseSets), else its dense
    // columns in dense[c] (tested by F_TestSetsInPlace, and handed back).
    // row[c] points to set c's F (P + 1 entries, in this thread's storage
    // until its next call); the degrees of freedom of set count - 1 are
    // recorded when record is set. Not concurrent on one thread.
    void F_TestKeptSets(long count, const std::vector<char>& kept, std::vector<SparseSets>& one,
                        std::vector<Mat>& dense, SparseSets& all, bool record, std::vector<const Vec*>& row);
    // The tests of count pairs of intervals whose columns are products of
    // marker columns: pair c tests the set {A[I[c] - 1] * A[J[c] - 1],
    // A[I[c]] * A[J[c]]} (elementwise, 1 <= I[c] < J[c] < A.size()), as
    // F_TestSets would. observed[c] gets the observed F of pair c; max_F[r -
    // 1] folds the F of order r of every pair by std::max. No degrees of
    // freedom are recorded.
    // The cross products C[p][q] of A[p] * A[q] with the residuals through
    // the orders are not summed over every line: C[p][q] is C[p - 1][q] +
    // C[p][q - 1] - C[p - 1][q - 1] plus the sum over the lines where A[p]
    // differs from A[p - 1] and A[q] from A[q - 1] (a crossover or a missing
    // code in both intervals: a few lines in a hundred) of the two
    // differences times the residual. They are then projected off the
    // background through the background's own cross products. Each is the
    // same sum whatever the threads, so the results are the same bits for
    // any thread count and path; against F_TestSets they differ by
    // rounding only. The sets' inverses and ranks are those of F_TestSets,
    // bit for bit.
    // Each thread holds the residuals through 16 of its orders at a time (n
    // x 16 doubles), and the lines of the sums of a block of markers are
    // held at once: at most `held` of them (0: two million) unless one
    // marker has more.
    void F_TestMarkerPairs(const Mat& A, long count, const long* I, const long* J, double* observed,
                           double* max_F, long held = 0);
    // The same for sets of products of several kinds: kind a multiplies
    // marker columns of X by those of Y, and pair c tests {X_a[I[c] - 1] *
    // Y_a[J[c] - 1] for every kind a, then X_a[I[c]] * Y_a[J[c]] for every
    // kind} (an F2's AA, AD, DA and DD, say). Every kind's transpose (Y, X)
    // must be among the kinds. Up to four kinds are summed together over
    // their lines in common (where one of their codes changes in both
    // intervals), each line's residuals read once for all of them.
    struct MarkerKind {
        const Mat* X;
        const Mat* Y;
    };
    void F_TestMarkerPairs(const std::vector<MarkerKind>& kinds, long count, const long* I, const long* J,
                           double* observed, double* max_F, long held = 0);
    // A scan of `total` sets made on the fly: make(k, set) fills set k (any
    // number of columns of at least n values), each tested as by F_TestSets,
    // `group` sets a pass over the orders. observed(k, F) receives the
    // observed F of set k, in order of k, and max_F[r - 1] folds the F of
    // order r of every set in order of k (std::max, as a loop over the F
    // rows would), so the results are those of F_TestSets bit for bit. The
    // degrees of freedom of the last set are recorded when record is set.
    // Outside a parallel region the scan runs on one team for all its
    // passes: the threads take pieces of the blocks of orders of a pass to
    // test and runs of sets of the next pass to make, project and invert
    // from one queue, so a pass costs the team one barrier, no thread waits
    // on a fixed share and the designs are made while the orders are read. A failure stops the scan after the pass it belongs to:
    // error holds it and the index it is charged to is returned (that of
    // the set whose design failed, else the first set of the pass whose
    // test failed); total when none failed.
    bool Scans() const override { return true; }
    long ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                  const std::function<void(long, double)>& observed, double* max_F, bool record,
                  std::exception_ptr& error) override;
    // ScanSets with the columns of each set given by pointer instead of made:
    // cols(k, out) puts the columns of set k (at most width of them, each of
    // at least n values, left unchanged until the scan returns) in out and
    // returns their number. They are projected off the background straight
    // into the scan's own storage (read where they are without a
    // background): no copy of them is made. The same results as ScanSets of
    // sets holding those columns.
    long ScanColumnSets(long total, long group, long width, const std::function<long(long, const double**)>& cols,
                        const std::function<void(long, double)>& observed, double* max_F, bool record,
                        std::exception_ptr& error) override;
    // The p-value form of ScanSets: observed(k, F, p) receives the observed
    // F and p of set k, and min_p[r - 1] folds the p of order r of every set
    // by std::min, each as F_TestSets with p gives them, bit for bit.
    long ScanSetsLowestP(long total, long group, const std::function<void(long, Mat&)>& make,
                         const std::function<void(long, double, double)>& observed, double* min_p, bool record,
                         std::exception_ptr& error);
    // A scan of one engine: its sets made by make (else given by given, at
    // most width columns a set), observed and record as for ScanSets.
    using ScanPart = PermuScanPart<Hend3_Permu>;
    // The scans of several prepared engines of the same observations and
    // orders on one team, one after another as the passes of one scan (the
    // designs of a scan are made while the last orders of the one before
    // are read): each part's results are those of its own ScanSets or
    // ScanColumnSets, its orders folded into the one max_F. A part with
    // prepare (see PermuScanPart) has its engine prepared on the team while
    // the passes before it run (the first part's while the designs of the
    // first pass are made); a failed preparation is charged to the part's
    // set 0. A failure stops them all after the pass it belongs to: error
    // holds it, failed is its part and the index within the part is
    // returned as by ScanSets (failed is parts.size() when none failed).
    // Throws when the engines differ in their observations or orders.
    static long ScanSetsOfParts(const std::vector<ScanPart>& parts, long group, double* max_F, long& failed,
                                std::exception_ptr& error);
    void F_Test_(long B, const std::vector<Mat>& sets, Mat& Fout) override;
    void F_Test_omp(long start, long end, const std::vector<Mat>& sets, Mat& Fout) override;
    void get_Y(float* out) const override;
    void Output(std::ostream& os) const override;

    // Model sums of squares of every order (P + 1 values into SSM) and the rank
    // of the test columns: the pending ones, or t packed columns of T.
    void CalcuSSM(double* SSM, double& df) const;
    void CalcuSSM(double* SSM, double& df, const double* T, long t) const;

    long PermuNum() const override { return _permu_num; }

    // Keeps the residuals read through every order ((P + 1) x n doubles,
    // see PermuKernel::Permuted) for the grouped tests that follow, so that
    // each group is multiplied against them without gathering the orders
    // again (the same bits); off frees them. Called after PrepareF_Test,
    // not while tests run; a later PrepareF_Test drops them.
    void KeepPermuted(bool on);

    // On by default: every later test projects its columns off the
    // background before the sums of squares (set before PrepareF_Test).
    // Off, the columns are tested raw against the residuals (not the partial
    // F unless they are orthogonal to the background).
    void ProjectTests(bool on) { _project = on; }
    // Orders that do not keep the background's space (records of a factor
    // of the background moved apart, as in an incomplete cross of lines and
    // isolates) leave part of each permuted residual in that space, where no
    // projected test column reaches it: the error sum of squares of such an
    // order then counts dimensions the observed one does not, and every
    // permuted F falls short. With this on (set before PrepareF_Test, with
    // ProjectTests on) each order's residuals are projected off the
    // background once and their own sum of squares is its error's. Only
    // F_TestSets and F_TestSetsInPlace read them; other tests refuse.
    void ErrorOffBackground(bool on) { _error_off_background = on; }
    // Off by default. On, F_TestSets and F_TestSetsInPlace sum a test
    // column that is zero outside one run of records (a code within one
    // environment's records) over that run only (see RunSums): the F then
    // differ from the projected columns' by rounding, so it is for callers
    // whose tests need not equal another road's bit for bit (the founder
    // pair grid). Set before the tests; the results stay the same at any
    // thread count.
    void SumRuns(bool on) { _sum_runs = on; }
    // Test columns that are functions of a few classes of lines (a founder
    // pair's probability products, fixed by the line's founders at the four
    // flanking markers): where a call's columns take the same values on
    // every line of a class and the classes are well fewer than the lines,
    // the residuals through each order are first summed by class and each
    // column's cross products taken over the classes, not the lines. The F
    // differ from the plain sums' by rounding only, and are the same bits
    // for any thread count. Set before the tests.
    void SumClasses(bool on) { _sum_classes = on; }
    // Classes of lines the calling thread's tests are to take first (the
    // founders at an interval pair's four markers, found once for the pair):
    // of[i] the class of line i (n of them), numbered in order of their first
    // lines, G classes; null to clear. A call of columns each constant on
    // every class sums by these classes, and a thread reuses the class sums
    // of its last call of the same engine and classes; any other call finds
    // its own classes. Read where it lies until cleared. The classes are to
    // be a function of the columns' source alone (the pair), never of the
    // threads.
    static void ThreadClasses(const long* of, long G);
    // The classes of n lines by their values in the m columns (two lines in
    // one class when a hash of their values is the same: the tests check
    // the values themselves), numbered in order of their first lines into
    // of; their number, or -1 when there are more than `most`.
    static long ClassesOf(const double* const* cols, long m, long n, long most, std::vector<long>& of);
    // The residuals through every order projected off the background (as
    // the sparse tests read them), made now on this engine and held by the
    // caller, outside the engines' shared budget. After PrepareF_Test.
    std::shared_ptr<const PermuKernel::ProjectedOrders> MakeProjected() const;
    // The bytes the projected residuals of all engines hold together at
    // most (their own copies and those a caller holds for them): a copy
    // made takes its share (false when there is no room), let go gives it
    // back. Alone, a copy larger than that bound is let in while no other
    // copy is held: a caller that makes one copy for many tests (at 1,000
    // environments 1.2 GB, which each test would otherwise project again
    // over every record) holds it one at a time.
    static constexpr long PROJECTED_BYTES = 256L << 20;
    static bool ReserveProjected(long bytes, bool alone = false);
    static void ReleaseProjected(long bytes);
    // Reads p as its projected residuals: made by MakeProjected on an engine
    // of the same trait, background columns (the same, in the same order),
    // table of orders and settings, so that they are the bits this engine
    // would make. Null: none held, each test projects the blocks it sums
    // (the same bits). After PrepareF_Test, before the tests.
    void HoldProjected(std::shared_ptr<const PermuKernel::ProjectedOrders> p);
    bool ProjectsTests() const { return _project; }

private:
    enum Out { OUT_F, OUT_P, OUT_BOTH };
    // SSM of every order for t columns given by pointer.
    void OrderSSM(const double* const* cols, long t, double* SSM, double& df) const;
    // SSM of every order from the inverse of T'T already formed.
    void OrderProducts(const double* const* cols, long t, const double* Ainv, double* SSM) const;
    // Part `part` of `parts` of the cross products of every order with mu
    // projected columns (B, R x mu) as CrossProductsRowsPart sums them, where
    // sp[c], when not null and sparse, holds column c before its projection:
    // its sums then run over its entries (PermuKernel::SparseCrossProductsPart).
    void ProductsPart(const double* const* cols, const PermuKernel::SparseColumn* const* sp, long mu, double* B,
                      long part, long parts) const;
    // One test of t columns; fills F and/or p with the guard values of the form.
    void TestColumns(const double* const* cols, long t, Out what, bool record, Vec* F, Vec* p);
    void FillResults(const double* ssm, double df_full, Out what, bool record, Vec* F, Vec* p);
    // Error degrees of freedom of a test of rank df_full.
    double ErrorDF(double df_full) const { return static_cast<double>(_n) - _df_absorbed - df_full; }
    // The single-threaded forms: T goes through the pending buffer.
    void PendingTest(const Mat& T, Out what, Vec* F, Vec* p);
    void RequirePrepared(const char* msg) const;
    // The scan's team, shared with the joint engine (Hend3_Permu_scan.cpp).
    friend struct PermuScan;
    // The marker pair sweep of F_TestMarkerPairs, step by step.
    struct PairSweep;
    void Batch(long B, const std::vector<Mat>& sets, Mat& Fout, const char* msg);
    // The t columns projected off the background (into this thread's
    // storage), so that the observed F is the ordinary partial F whatever
    // the centring of the columns; the columns themselves without a
    // background.
    const double* const* Project(const double* const* cols, long t) const;
    // The generalised inverse of the Gram matrix of the t columns Project
    // returned last on this thread (into A), and its rank.
    double ProjectedGram(const double* const* cols, long t, double* A) const;
    // The body of the F_TestSets forms; own (null for none) are the sets'
    // columns, writable, to hold their projections; chained as for
    // F_TestSetsChained (null for none).
    void TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p, double* const* own,
                  const char* chained = nullptr);
    // Its body, the sets' columns by pointer (width[k] columns a set, the
    // lengths checked).
    void TestColumnSets(long count, const long* width, const double* const* cols, double* const* own,
                        const char* chained, Mat& F, bool record, Mat* p);
    // Its steps (Hend3_Permu_sets.cpp).
    struct ColumnSets;

    long _permu_num;
    // The order table (order r of the tests is row r); null until
    // PrepareF_Test(orders).
    std::shared_ptr<const PermuKernel::Table> _order;
    std::shared_ptr<const PermuKernel::Permuted> _permuted;  // see KeepPermuted
    // The residuals through every order projected off the background, for
    // the sums of sparse test columns: made by the first test that has such
    // columns while the engines' copies together stay within PROJECTED_BYTES
    // (else each call projects the blocks it sums: the same bits), dropped by
    // PrepareF_Test and the destructor.
    mutable std::mutex _projected_mutex;
    mutable bool _projected_tried = false;
    mutable long _projected_bytes = 0;  // of the shared budget, held by this engine
    mutable std::shared_ptr<const PermuKernel::ProjectedOrders> _projected;
    const PermuKernel::ProjectedOrders* ProjectedResiduals() const;
    void DropProjected();
    // The background columns and the generalised inverse of their cross
    // products, kept by PrepareF_Test(orders) for the projection of the test
    // columns (none when the tests are not projected).
    bool _project = true;
    bool _error_off_background = false;
    bool _sum_runs = false;
    bool _sum_classes = false;
    // This preparation's number (see PrepareF_Test), 0 before the first.
    std::uint64_t _prepared = 0;
    // The sums of the classes a caller named last (see ThreadClasses),
    // dropped by PrepareF_Test.
    struct ClassSums;
    mutable std::mutex _class_mutex;
    std::shared_ptr<const ClassSums> _class_sums;
    // With _error_off_background: per order (0 the data) the sum of squares
    // of the residuals through it, projected off the background.
    Vec _ssy_order;
    void OrderSumsOfSquares();
    PermuKernel::Background _background;
    Vec _bg_inv;

protected:
    // The classes the calling thread's last call of the F_TestSets forms
    // summed by (see SumClasses), 0 when it took the plain sums.
    static long LastClasses();
    // Test columns zero outside one run of positions (a code within one
    // environment's records, the records kept environment by environment):
    // their cross products with the orders are summed raw over the run, and
    // the share of their projection taken off afterwards through their
    // coefficients on the background and the background's own cross
    // products with the orders, x'(I - H)e = x'e - beta'(W'e): the sums of
    // the positions outside the run, which the projected column fills, are
    // not taken. Where every column of a call goes by its run (a locus's
    // codes in each environment, say) none is projected at all: the Gram
    // matrices are formed as X'X - (W'X)'beta, X'X over the runs' overlaps
    // only, and W'X over each run. Otherwise the Gram matrices and ranks are
    // those of the projected columns. Either way the F differ from those of
    // the projected columns by rounding only; whether a column goes by its
    // run depends on the call's columns alone, never on the threads.
    struct RunSums {
        long m = 0;                     // the columns summed by runs
        std::vector<long> which;        // each one's place among the distinct columns
        std::vector<char> by_run;       // [c] whether distinct column c is one of them
        std::vector<long> lo, hi;       // its run of positions
        std::vector<long> group;        // first of each run of columns with the same run (m at the end)
        std::vector<const double*> col; // the raw columns, in that order
        std::vector<long> run_lo, run_hi;  // the run of each distinct column (mu)
        std::vector<long> chunk;        // the columns' coefficients a pass: up to four of one run (m at the end)
        Vec dots;                       // with gram: their cross products with the background, k each (mu x k)
        bool gram = false;              // every distinct column goes by its run: nothing projected
        Vec beta;                       // coefficients of every distinct column, k each
        Vec beta_t;                     // those of the m columns, k x m (coefficient l of all of them side by side)
        std::vector<double, PermuKernel::NoInit<double>> raw;  // R x m raw cross products
    };
    // Marks the distinct columns (cols, mu of them; is_sparse ones are not)
    // whose runs save more sums than the background's products cost.
    long FindRuns(const double* const* cols, long mu, const std::vector<char>& is_sparse, RunSums& r) const;

private:
    // Part `part` of `parts` of the raw cross products (orders split as
    // CrossProductsRowsPart splits them).
    void RunProductsPart(RunSums& r, long part, long parts) const;
    // With gram: the coefficients of the columns of chunk q (dots, beta).
    void RunCoefficientsPart(RunSums& r, long q) const;
    // With gram: the inverse of the Gram matrix of a set of t of the
    // distinct columns (u), its projected columns' cross products formed as
    // x_a'x_b - (W'x_a)'beta_b (x_a'x_b over the runs' overlap, none when
    // they do not meet), and its rank.
    double RunGramInverse(const RunSums& r, const double* const* cols, const long* u, long t, double* A) const;
    // beta_t from beta, once the columns are projected.
    static void RunCoefficients(RunSums& r, long k);
    // B[row * mu + which[j]] = raw - beta'(W'e) for the rows of part `part`.
    void RunFinishPart(const RunSums& r, double* B, long mu, long part, long parts) const;
    // W'e of every order (R x k), made on first use and kept until the next
    // PrepareF_Test.
    const double* BackgroundProducts() const;
    mutable std::mutex _bg_products_mutex;
    mutable std::shared_ptr<const Vec> _bg_products;
    Vec _resid;  // the residuals' buffer before PrepareF_Test swaps it in
};

#endif
