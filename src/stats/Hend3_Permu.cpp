// The permutation tests of one set of columns: the orders prepared, the
// residuals' sums of squares, the F tests and their batches, the output.
#include "stats/Hend3_Permu.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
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
#include "stats/Hend3_Permu_forms.h"
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

using PermuForms::OrderQuadForms;

namespace {

inline double Dot(const double* a, const double* b, long n) {
    double s = 0.0;
    for (long i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

Hend3_Permu::Hend3_Permu() : _permu_num(0) {}

// P counts the permuted orders alone. Result arrays hold P + 1 values with entry 0 for the
// observed order, so P = 999 gives 1000 entries.
Hend3_Permu::Hend3_Permu(long P) : _permu_num(P) {
    if (P < 0) throw "Invalid permutation number! Hend3_Permu::Hend3_Permu";
}

// Gives the bytes reserved by this engine back to the process-wide count; without it the budget of
// the other engines would stay smaller for good.
Hend3_Permu::~Hend3_Permu() { DropProjected(); }

void Hend3_Permu::PrepareF_Test(const Orders& orders) {
    const long n = _n, P = _permu_num;
    std::shared_ptr<const PermuKernel::Table> table = PermuKernel::Share(orders, P, n);
    if (!table) throw "Invalid permutation order! Hend3_Permu::PrepareF_Test";
    PrepareF_Test(std::move(table));
}

// The steps depend on their order: the background is inverted and set, _Y is replaced by its
// residuals, and only then is the model emptied and _SSY formed. Afterwards _Y no longer holds the
// observations, and _x_col_num is 0, so preparing again without refilling the model would absorb
// no columns.
void Hend3_Permu::PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table) {
    const long n = _n;
    if (!table || table->P != _permu_num || table->n != n) throw "Invalid permutation order! Hend3_Permu::PrepareF_Test";
    // The model's columns are read where they are: the background keeps its
    // own copy of them, so no record x k pack is made.
    const double* const* model = ModelColumns();
    // Columns kept by their entries are read there (no column written out).
    const PermuKernel::SparseColumn* const* entries = ModelEntries();

    // The background's rank, and its columns and inverse Gram matrix for the
    // projection of the test columns.
    const long k = _x_col_num;
    _bg_inv.assign(static_cast<size_t>(k * k), 0.0);
    // The model's cross products are those just formed.
    std::copy(_XtX.begin(), _XtX.begin() + k * k, _bg_inv.begin());
    // The rank can be below k when columns depend on each other: two equal columns absorb one
    // degree of freedom, not two.
    _df_absorbed = k > 0 ? PermuKernel::InvertColumnsGram(model, k, n, _bg_inv.data(), SVD_TOL, entries) : 0.0;
    // With _project off the background is given no columns. The residuals below are still those of
    // the full model, but test columns are then used as they come.
    _background.Set(model, _project ? k : 0, n, _bg_inv.data(), entries);

    // The two buffers trade places, so that an engine prepared again (a
    // scan's refilled engine) reuses both.
    _resid.resize(static_cast<size_t>(n));
    EstResidue(model, _Y.data(), _bg_inv.data(), _resid.data(), entries);
    _Y.swap(_resid);

    // The background is absorbed: it adds nothing to any later sum of squares.
    _x_col_num = 0;
    _XtX.clear();
    _Xty.clear();
    _SSM_reduced = 0.0;
    _df_reduced = 0.0;
    // Taken after the swap, so it is the residual sum of squares. Reordering the records does not
    // change it, which is why one value can serve every order while _ssy_order is empty.
    _SSY = Dot(_Y.data(), _Y.data(), n);

    // The permuted residuals are read through the table by the kernel,
    // never stored whole.
    _order = std::move(table);
    // A number no other preparation of any engine takes: what a thread
    // keeps from the tests of this preparation is known by it.
    static std::atomic<std::uint64_t> preparations{0};
    // The increment comes first, so numbers start at 1 and 0 is never handed out.
    _prepared = ++preparations;
    {
        // Whatever was derived from the former residuals or table has to go: class sums, permuted
        // copies, projected residuals and sums by order. A survivor would mix two preparations in
        // one test.
        std::lock_guard<std::mutex> lock(_class_mutex);
        _class_sums.reset();
    }
    _permuted.reset();
    DropProjected();
    _ssy_order.clear();
    if (_error_off_background && _background.Size() > 0) OrderSumsOfSquares();
}

// Once permuted, the residuals are in general no longer orthogonal to the background, so what
// remains after projecting them differs from order to order. Entry 0 keeps _SSY because the
// observed residuals are already free of the background. Needs _Y, _order and _background in their
// final state.
void Hend3_Permu::OrderSumsOfSquares() {
    const long n = _n, P = _permu_num;
    _ssy_order.assign(static_cast<size_t>(P + 1), _SSY);
    OmpGuard guard;
#pragma omp parallel
    {
        Vec v(static_cast<size_t>(n)), w(static_cast<size_t>(n));
#pragma omp for schedule(static)
        for (long r = 1; r <= P; ++r)
            guard.run(r, [&] {
                for (long k = 0; k < n; ++k) v[k] = _Y[_order->At(r, k)];
                const double* col = v.data();
                _background.Project(&col, 1, w.data());
                _ssy_order[r] = Dot(w.data(), w.data(), n);
            });
    }
    // An exception may not leave an OpenMP region, so a failure inside the loop is raised here,
    // after the threads have joined.
    guard.rethrow();
}

namespace {

// Bytes of projected residuals all engines hold.
std::atomic<long>& ProjectedHeld() {
    static std::atomic<long> held{0};
    return held;
}

}  // namespace

// Adds bytes to the shared count only if the total stays within PROJECTED_BYTES. With a limit of
// 100 and 70 held, a request for 40 is refused and the count stays 70. With alone set, a request
// of any size passes while nothing is held.
bool Hend3_Permu::ReserveProjected(long bytes, bool alone) {
    std::atomic<long>& held = ProjectedHeld();
    long was = held.load();
    auto room = [&](long w) { return w + bytes <= PROJECTED_BYTES || (alone && w == 0); };
    while (room(was) && !held.compare_exchange_weak(was, was + bytes)) {
    }
    // A successful exchange leaves was at the count before the addition, so room(was) still holds;
    // a failed one reloads was, and the loop ends when the new count has no room. The test
    // therefore tells the two endings apart.
    return room(was);
}

void Hend3_Permu::ReleaseProjected(long bytes) { ProjectedHeld() -= bytes; }

// Locks _projected_mutex first and _bg_products_mutex second; code that needs both must keep this
// order or risk a deadlock. Clearing _projected_tried allows a new attempt at the next request.
void Hend3_Permu::DropProjected() {
    std::lock_guard<std::mutex> lock(_projected_mutex);
    _projected.reset();
    _projected_tried = false;
    // Zero for residuals handed in through HoldProjected, which therefore leave the shared count
    // as it is.
    ProjectedHeld() -= _projected_bytes;
    _projected_bytes = 0;
    std::lock_guard<std::mutex> lock2(_bg_products_mutex);
    _bg_products.reset();
}

// Builds the projected residuals at the first request and returns null if the budget has no room.
// The refusal is remembered until DropProjected, even if other engines free memory meanwhile. The
// engine gives up its hold on the returned object at the next preparation, HoldProjected or
// destruction, so the pointer should not be kept beyond these.
const PermuKernel::ProjectedOrders* Hend3_Permu::ProjectedResiduals() const {
    std::lock_guard<std::mutex> lock(_projected_mutex);
    if (!_projected_tried) {
        _projected_tried = true;
        const long bytes = static_cast<long>(PermuKernel::ProjectedBytes(_n, _permu_num));
        if (ReserveProjected(bytes)) {
            // Noted before the projection runs, so that DropProjected returns the bytes even if
            // ProjectOrders throws.
            _projected_bytes = bytes;
            _projected = PermuKernel::ProjectOrders(_background, _Y.data(), *_order);
        }
    }
    return _projected.get();
}

std::shared_ptr<const PermuKernel::ProjectedOrders> Hend3_Permu::MakeProjected() const {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::MakeProjected");
    return PermuKernel::ProjectOrders(_background, _Y.data(), *_order);
}

// Only the sizes are compared; that p comes from the same residuals and orders is up to the
// caller. A null p is accepted and makes ProjectedResiduals return null until the next drop.
void Hend3_Permu::HoldProjected(std::shared_ptr<const PermuKernel::ProjectedOrders> p) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::HoldProjected");
    if (p && (p->n != _n || p->P != _permu_num))
        throw "The projected residuals are not of this engine's orders! Hend3_Permu::HoldProjected";
    // Must come before the lock below: it takes the same mutex, which is not recursive.
    DropProjected();
    std::lock_guard<std::mutex> lock(_projected_mutex);
    _projected = std::move(p);
    _projected_tried = true;  // not counted in the shared budget: the caller's
}

// Each preparation discards the permuted copy, so this has to be called again after PrepareF_Test.
void Hend3_Permu::KeepPermuted(bool on) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::KeepPermuted");
    _permuted = on ? PermuKernel::Permute(_Y.data(), *_order) : nullptr;
}

void Hend3_Permu::RequirePrepared(const char* msg) const {
    if (!_order) throw msg;
}

// ---------------------------------------------------------------- sums of squares

namespace {

// This thread's test columns kept by their entries (see PermuKernel::SparseOf).
struct SparseTests {
    std::vector<PermuKernel::SparseColumn> col;
    std::vector<const PermuKernel::SparseColumn*> ptr;
    bool any = false;
};

// Project fills this and ProjectedGram and OrderProducts read it, so the three must run on one
// thread, for the same columns, with no other Project call in between.
SparseTests& ThreadSparse() {
    thread_local SparseTests s;
    return s;
}

}  // namespace

// Returns either the caller's own pointers or pointers into this thread's scratch, which the next
// projection overwrites; a caller that needs them longer must copy them, as Batch does.
const double* const* Hend3_Permu::Project(const double* const* cols, long t) const {
    // Columns mostly of zeros are kept by their entries before they are
    // projected: their sums then cost their entries (see ProductsPart).
    SparseTests& sp = ThreadSparse();
    // Grown before any address is taken, since a reallocation would leave the pointers in ptr
    // dangling.
    if (static_cast<long>(sp.col.size()) < t) sp.col.resize(static_cast<size_t>(t));
    sp.ptr.assign(static_cast<size_t>(t > 0 ? t : 0), nullptr);
    sp.any = false;
    for (long c = 0; c < t; ++c)
        if (PermuKernel::SparseOf(cols[c], _n, sp.col[c])) {
            sp.ptr[c] = &sp.col[c];
            sp.any = true;
        }
    // Comes after the search for sparse columns on purpose: without a background the later steps
    // still read sp, which must describe these columns and not those of an earlier call.
    if (_background.Size() == 0 || t <= 0) return cols;
    Scratch& s = ThreadScratch();
    s.proj.resize(static_cast<size_t>(t * _n));
    s.pcols.resize(static_cast<size_t>(t));
    for (long c = 0; c < t; ++c) s.pcols[c] = s.proj.data() + c * _n;
    if (!sp.any) {
        _background.Project(cols, t, s.proj.data());
    } else {
        for (long c = 0; c < t; ++c) {
            double* out = s.proj.data() + c * _n;
            if (sp.ptr[c])
                _background.ProjectSparse(cols[c], *sp.ptr[c], out);
            else
                _background.Project(cols + c, 1, &out);
        }
    }
    return s.pcols.data();
}

double Hend3_Permu::ProjectedGram(const double* const* cols, long t, double* A) const {
    const SparseTests& sp = ThreadSparse();
    if (sp.any)
        return PermuKernel::InvertGramSparse(cols, sp.ptr.data(), t, _n, A, SVD_TOL,
                                             _background.Size() > 0 ? &_background : nullptr);
    return PermuKernel::InvertGram(cols, t, _n, A, SVD_TOL);
}

void Hend3_Permu::OrderSSM(const double* const* cols, long t, double* SSM, double& df) const {
    Scratch& s = ThreadScratch();
    cols = Project(cols, t);
    s.A.resize(static_cast<size_t>(t > 0 ? t * t : 0));
    df = ProjectedGram(cols, t, s.A.data());
    OrderProducts(cols, t, s.A.data(), SSM);
}

// For each order r, SSM[r] is the quadratic form b' Ainv b of that order's t cross products. With
// one column, b = 6 and Ainv = 0.25 give 9. SSM needs room for P + 1 values.
void Hend3_Permu::OrderProducts(const double* const* cols, long t, const double* Ainv, double* SSM) const {
    Scratch& s = ThreadScratch();
    const long R = _permu_num + 1;
    s.b.resize(static_cast<size_t>(R * t));
    const SparseTests& sp = ThreadSparse();
    if (sp.any && t > 0) {
        // The P + 1 orders divided by ROWS, rounded up: if ROWS were 8, P = 16 would give 24 / 8 =
        // 3 blocks for 17 orders.
        const long blocks = (_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
        const bool outer = blocks > 1 && PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(_n, _permu_num, t));
        const long parts = outer ? std::min(blocks, PermuKernel::TeamSize()) : 1;
        // Fetched before the parallel region because the sparse columns and the scratch belong to
        // the calling thread; a worker asking for them would get its own.
        const PermuKernel::SparseColumn* const* ptr = sp.ptr.data();
        double* b = s.b.data();
#pragma omp parallel for schedule(static) if (outer)
        for (long q = 0; q < parts; ++q) ProductsPart(cols, ptr, t, b, q, parts);
    } else {
        PermuKernel::CrossProductsParallel(_Y.data(), *_order, cols, t, s.b.data());
    }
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

// T holds the columns one after another, n values each: with n = 100, column 2 starts at T + 200.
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
        // Tests may finish on several threads at once; the lock keeps the two degrees of freedom a
        // pair from one test.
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
            // With _SSY = 100, ssm[r] = 20 and nothing in the reduced model, the error part is 80
            // and the tested part 20.
            double sse = std::fabs((_ssy_order.empty() ? _SSY : _ssy_order[r]) - ssm[r]);
            double ss = std::fabs(ssm[r] - _SSM_reduced);
            FRatio(ss, df1, sse, df2, f_out[r]);  // 0 when a guard holds
        }
        return;
    }
    for (long r = 0; r < R; ++r) {
        double sse = std::fabs((_ssy_order.empty() ? _SSY : _ssy_order[r]) - ssm[r]);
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
    const double df_full = ProjectedGram(cols, t, s.A.data());
    // The guard depends on ranks alone, which no reordering of the records changes, so it can be
    // decided before the costly cross products.
    if (DFGuard(std::fabs(df_full - _df_reduced), ErrorDF(df_full))) {
        // The same outcome for every order: the sums of squares are not needed.
        FillResults(nullptr, df_full, what, record, F, p);
        return;
    }
    s.ssm.resize(static_cast<size_t>(_permu_num + 1));
    OrderProducts(cols, t, s.A.data(), s.ssm.data());
    FillResults(s.ssm.data(), df_full, what, record, F, p);
}

// The test columns are added to the engine for the length of the test, so this changes the
// engine's state; the overloads with an unnamed bool or int read T in place instead.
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

// The unnamed int only selects this overload. It yields p values alone and leaves the recorded
// degrees of freedom untouched.
void Hend3_Permu::F_Test(const Mat& T, Vec& p, int) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::F_Test");
    CheckColumns(T, "The test column is shorter than the observations! Hend3_Permu::F_Test");
    Scratch& s = ThreadScratch();
    s.cols.resize(T.size());
    for (size_t c = 0; c < T.size(); ++c) s.cols[c] = T[c].data();
    TestColumns(s.cols.data(), static_cast<long>(T.size()), OUT_P, false, nullptr, &p);
}

void Hend3_Permu::F_Test(const Mat& T, Vec& p, bool, int) { F_Test(T, p, 0); }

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
        // Projected columns lie in scratch that the next set reuses, so they are copied back over
        // the set's own block. Without a background the pointers are unchanged and nothing is
        // copied.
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
            // A row of prod holds the products of all sets for one order. With B = 3 and t = 2,
            // column 0 of set 1 in order 4 is at 4 * 6 + 2 = 26.
            for (long c = 0; c < t; ++c) bbuf[b * t + c] = prod[r * B * t + b * t + c];
            ssm[r] = MatFunc::At_B_A___(bbuf.data(), abuf.data(), b, t);
        }
        FillResults(ssm.data(), df_full, OUT_F, b == 0, Fout.data() + b, nullptr);
    }
}

void Hend3_Permu::F_Test_(long B, const std::vector<Mat>& sets, Mat& Fout) {
    Batch(B, sets, Fout, "Illegal test sets! Hend3_Permu::F_Test_");
}

// start and end only set how many sets are tested; they are read from index 0. With THREAD_NUM =
// 8, the range 16 to 20 tests sets 0 to 3.
void Hend3_Permu::F_Test_omp(long start, long end, const std::vector<Mat>& sets, Mat& Fout) {
    if (THREAD_NUM <= 0) return;
    const long count = std::min(static_cast<long>(THREAD_NUM), end - start);
    Batch(count, sets, Fout, "Illegal test sets! Hend3_Permu::F_Test_omp");
}

// ---------------------------------------------------------------- output

void Hend3_Permu::get_Y(float* out) const {
    if (_permu_num < 0 || _n < 1) return;
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::get_Y");
    // Rows are spaced by n rounded up to an even number: 5 gives 6, 6 stays 6. The extra element
    // of an odd row is not written, and out needs (P + 1) * w floats.
    const long w = (_n + 1) & ~1L;
    for (long i = 0; i < _n; ++i) out[i] = static_cast<float>(_Y[i]);
    for (long r = 1; r <= _permu_num; ++r) {
        for (long i = 0; i < _n; ++i) out[r * w + i] = static_cast<float>(_Y[_order->At(r, i)]);
    }
}

void Hend3_Permu::Output(std::ostream& os) const {
    WriteModel(os, "_n = ", "factor level number: ", "data lines: ");
}
