// Permuted cross products: the one kernel behind every permutation F test.
//
// For a vector e of n residuals, R = P + 1 orders (order 0 the observed one,
// order r row r of the table) and m test columns, it forms
//
//     B[r * m + c] = sum over i = 0 .. n-1 of cols[c][i] * e[order_r[i]]
//
// in one blocked pass: the permuted residuals are never stored whole. A block
// of ROWS orders is gathered a chunk of CHUNK positions at a time into a
// small buffer owned by the calling thread, and every column of the call is
// multiplied against that chunk while it sits in the first-level cache, so
// the orders are read once per call however many columns (test points of an
// interval, pairs of a 2D scan, SNPs of a window) the call carries. The
// blocks go a panel at a time, chunk by chunk, so that a chunk of the
// columns is read from memory once per panel of blocks: calls of many
// columns (a few hundred) keep the arithmetic busy.
//
// Results are bit-identical to the plain sums above: each entry is summed
// from 0.0 in ascending i with a separate multiply and add, whatever the
// blocking, the number of threads, the other columns of the call or the
// width of the vector lanes (chosen at run time, see Path). Callers
// may therefore split a scan into calls in any way and compare results.
//
// Memory: the kernel itself holds 2 * ROWS * CHUNK doubles per thread and
// residual row, and the running sums of a panel (at most 256 KB, or two
// blocks of ROWS * m), whatever n and P; the caller provides B (R * m doubles).
//
// The orders are handed in as a Table: P rows of n positions, packed and
// checked once, and shared by every engine prepared with the same orders.
#ifndef VARNEX_STATS_PERMUKERNEL_H
#define VARNEX_STATS_PERMUKERNEL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/MatFuncSort.h"

namespace PermuKernel {

using Orders = std::vector<std::vector<long>>;

// Storage of at least LARGE_BYTES on 2 MB boundaries, which the system is
// asked to back with large pages where it can: a table of some megabytes is
// then first touched in a few faults instead of thousands. Freed by
// FreeLarge only.
constexpr std::size_t LARGE_BYTES = std::size_t(4) << 20;
void* AllocLarge(std::size_t bytes);
void FreeLarge(void* p) noexcept;

// Leaves the elements of a resize uninitialised: a table's rows are written
// once, each by the thread that packs it, with no zero pass before. Large
// blocks come from AllocLarge.
template <class T>
struct NoInit : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoInit<U>;
    };
    NoInit() = default;
    template <class U>
    NoInit(const NoInit<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n >= LARGE_BYTES / sizeof(T)) return static_cast<T*>(AllocLarge(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n >= LARGE_BYTES / sizeof(T))
            FreeLarge(p);
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Rows of at most this many positions are held in 16 bits.
constexpr long NARROW_N = 65536;

// Orders 1 .. P (row r - 1 holds order r), each n positions in 0 .. n-1.
// Up to NARROW_N positions a row the positions are 16-bit (half the pages
// to fill and half the bytes every gather reads), wider rows 32-bit: one
// form is held, the other is empty.
struct Table {
    long P = 0;
    long n = 0;
    bool narrow = false;
    std::vector<std::uint16_t, NoInit<std::uint16_t>> pos16;  // P x n row-major, narrow
    std::vector<std::int32_t, NoInit<std::int32_t>> pos32;    // P x n row-major, wide
    const std::uint16_t* Row16(long r) const { return pos16.data() + (r - 1) * n; }
    const std::int32_t* Row32(long r) const { return pos32.data() + (r - 1) * n; }
    // Row r in the form I of the table (std::uint16_t or std::int32_t).
    template <class I>
    const I* RowAs(long r) const;
    // Position i of order r (1 <= r <= P), either form.
    long At(long r, long i) const { return narrow ? Row16(r)[i] : Row32(r)[i]; }
    // Sizes the storage of P x n positions (and `spare` more) in the form
    // the width n takes, releasing the other form; the entries are left
    // unwritten.
    void Shape(long rows, long width, long spare = 0);
    // Bytes of positions held.
    double Bytes() const {
        return static_cast<double>(pos16.size()) * sizeof(std::uint16_t) +
               static_cast<double>(pos32.size()) * sizeof(std::int32_t);
    }
    // Same P, n and orders, whatever the forms.
    bool SameOrders(const Table& other) const;
};

template <>
inline const std::uint16_t* Table::RowAs<std::uint16_t>(long r) const {
    return Row16(r);
}
template <>
inline const std::int32_t* Table::RowAs<std::int32_t>(long r) const {
    return Row32(r);
}

// Whether tables of n positions a row take the 16-bit form.
bool NarrowRows(long n);
// For tests: with true, every table made afterwards takes the 32-bit form.
// Returns the setting before. Not to be called while tables are made.
bool ForceWideRows(bool wide);

// The table of the first n entries of the first P lists of orders, or null
// when there are fewer than P lists, a list is shorter than n or an entry
// lies outside 0 .. n-1. Successive calls with equal orders (the engines of
// one scan, say) share one table: it is checked against the last table
// made, which costs one read of the orders, and is not copied again.
std::shared_ptr<const Table> Share(const Orders& orders, long P, long n);

// The table of the first n entries of the first P lists, built afresh (on
// the threads of a parallel region of its own when it is large), or null as
// for Share. It is not remembered for later calls of Share.
std::shared_ptr<const Table> Pack(const Orders& orders, long P, long n);

// P orders drawn straight into a new table's rows: row r - 1 is copy r - 1
// of MatFunc::ShuffleVec(strata, P, ...), so the table equals Pack of those
// orders, without the lists. Null when strata[0] does not hold n entries,
// an entry of strata[0] lies outside 0 .. n-1 or a stratum names a place
// outside the row (nothing is drawn then).
std::shared_ptr<const Table> Draw(const std::vector<std::vector<long>>& strata, long P, long n);
// The same for the orders that move whole lines (MatFunc::LineGrid): row
// r - 1 is copy r - 1 of MatFunc::ShuffleVec(grid, P, ...). Null when
// grid.base does not hold n entries or an entry of base or a place of the
// grid lies outside 0 .. n-1.
std::shared_ptr<const Table> Draw(const MatFunc::LineGrid& grid, long P, long n);

// Orders per block and positions per chunk of the gathered residuals.
constexpr long ROWS = 8;
constexpr long CHUNK = 128;

// B (R x m row-major, R = P + 1) as above. Runs on the calling thread; makes
// no allocation once the thread's buffer exists.
void CrossProducts(const double* e, const Table& order, const double* const* cols, long m, double* B);

// The same, with the blocks of orders shared among the threads of a parallel
// region of its own when it is called outside one (identical results for any
// thread count); inside a parallel region it runs as CrossProducts.
void CrossProductsParallel(const double* e, const Table& order, const double* const* cols, long m, double* B);

// The same for t residual rows e[0 .. t-1] at once: B ((P + 1) x t x m,
// row-major) holds at [(r * t + a) * m + c] what CrossProducts(e[a], ...)
// puts at [r * m + c], bit for bit. Each chunk of the orders is gathered
// once for all rows.
void CrossProductsRows(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                       double* B);
void CrossProductsRowsParallel(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                               double* B);

// Part `part` of `parts` (0 <= part < parts) of CrossProductsRows: the rows
// of B of the blocks of orders CrossProductsRowsParallel would give to one of
// `parts` threads. Calls with every part, on any threads, fill B together,
// bit for bit as CrossProductsRows.
void CrossProductsRowsPart(const double* const* e, long t, const Table& order, const double* const* cols, long m,
                           double* B, long part, long parts);

// CrossProductsRowsPart of one residual vector summed over positions lo ..
// hi - 1 only (0 <= lo < hi <= n): for columns that are zero outside them
// (a code within one environment's records, say), each sum the kernel's sum
// over those positions. Nothing is written when the range is empty.
void CrossProductsRangePart(const double* e, const Table& order, const double* const* cols, long m, long lo, long hi,
                            double* B, long part, long parts);

// The residuals e read through the observed order and every order of a
// table, laid out as the kernel reads them: the chunk of CHUNK positions
// from i0 (a multiple of CHUNK) of block b of ROWS orders (order b * ROWS + l
// in lane l, zero past order P) position by position at At(b, i0), and the
// blocks of a chunk one after another, so that the kernel reads a chunk of
// all orders as one stream. A caller that makes many calls on one residual
// vector (a group of pairs a call, each call a pass over all orders) keeps
// them instead of gathering the orders afresh in every call: (P + 1) x n
// doubles, rounded up to whole blocks.
struct Permuted {
    long P = 0;
    long n = 0;
    std::vector<double, NoInit<double>> val;
    long Blocks() const { return (P + ROWS) / ROWS; }
    long Offset(long b, long i0) const { return i0 * Blocks() * ROWS + b * (n - i0 < CHUNK ? n - i0 : CHUNK) * ROWS; }
    const double* At(long b, long i0) const { return val.data() + Offset(b, i0); }
};

// The residuals e through the orders of the table (on the threads of a
// parallel region of its own when it is called outside one).
std::shared_ptr<const Permuted> Permute(const double* e, const Table& order);

// Bytes of the Permuted of P orders of n positions.
inline double PermutedBytes(long n, long P) {
    return static_cast<double>((P + ROWS) / ROWS) * ROWS * static_cast<double>(n) * sizeof(double);
}

// Part `part` of `parts` of CrossProducts with the residuals kept in e:
// bit for bit the rows of B that CrossProductsRowsPart of the same residuals
// fills.
void CrossProductsPermutedPart(const Permuted& e, const double* const* cols, long m, double* B, long part,
                               long parts);

// The same sums laid out as the kernel forms them, for callers that read
// eight orders of a column at once: block b of ROWS orders at B + b * m *
// ROWS, order b * ROWS + l of column c at [c * ROWS + l] (lanes past order P
// hold 0); e.Blocks() * ROWS * m doubles. Rows are not transposed.
void CrossProductsPermutedBlocksPart(const Permuted& e, const double* const* cols, long m, double* B, long part,
                                     long parts);

// Whether a call of this many multiply-adds should share its work among a
// team of its own: it runs outside a parallel region, with threads to share
// it, and is large enough to pay for the team.
bool OwnTeam(double work);
// Threads of such a team.
long TeamSize();

// The instruction sets the kernel can run on. The widest one the CPU has is
// chosen when the program starts; every path gives the same bits.
enum class Path { PORTABLE, AVX2, AVX512 };

// The paths this CPU can run, narrowest first (PORTABLE always).
std::vector<Path> Paths();
Path CurrentPath();
// Makes later calls use the path (for tests and benchmarks); false, and no
// change, when the CPU lacks it. Not to be called while a kernel call runs.
bool UsePath(Path path);
const char* PathName(Path path);

// Test columns a caller should hand one call when it can group its tests
// (pairs of a selection, points of a 2D grid): some hundreds keep the
// arithmetic busy against the gathering of the orders, and the columns of a
// call (with their projected copies) stay near 16 MB a thread at large n.
inline long ColumnsPerCall(long n) {
    constexpr long BUDGET = 1L << 20;  // doubles of one copy of the columns
    const long c = n > 0 ? BUDGET / n : 256;
    return c < 64 ? 64 : (c > 256 ? 256 : c);
}

// Multiply-adds of one call, for benchmarks: (P + 1) * m * n.
inline double MultiplyAdds(long n, long P, long m) {
    return static_cast<double>(P + 1) * static_cast<double>(m) * static_cast<double>(n);
}

// A test column mostly of zeros (a locus's code in one environment of many)
// kept by its entries that are not zero: their positions, ascending, and
// values.
struct SparseColumn {
    bool sparse = false;
    std::vector<long> pos;
    std::vector<double> val;
};

// Projection of test columns off a background of k columns (x - G beta with
// beta = (G'G)^- G'x), shared by the single-trait and joint permutation F
// tests. Each cross product G_j'x is the plain ascending sum, each result
// entry x_i - G_i0 beta_0 - G_i1 beta_1 - ..., bit for bit; the k cross
// products of a column are summed side by side in vector lanes from a copy
// of G laid out position-major, eight columns a block. A column mostly of
// zeros (environments, blocks, a locus's code in one environment) is read
// only where it is not zero: its cross products are the same sums, and every
// entry of a result that is not zero the same bits; an entry that is zero is
// formed whole, so that even the sign of a zero is the formula's.
class Background {
public:
    // k columns of n values (column j at cols + j * n) and the k x k
    // generalised inverse of their cross products (row-major); k = 0 for none.
    void Set(const double* cols, long k, long n, const double* inverse);
    // The same with column j at cols[j] (nothing packed first); with
    // entries, the columns kept by their entries as Gram reads them.
    void Set(const double* const* cols, long k, long n, const double* inverse,
             const SparseColumn* const* entries = nullptr);
    long Size() const { return _k; }
    // Column j (n values); a column kept by its entries is written out in
    // this thread's buffer, valid until the thread's next call.
    const double* Column(long j) const;
    // The t columns projected into out (t x n, column c at out + c * n).
    // Concurrent; no allocation once this thread has projected a column.
    void Project(const double* const* cols, long t, double* out) const;
    // The same into out[c], which may be cols[c] itself (a column projected
    // in place: its cross products are summed before it is written).
    // With betas, also the coefficients of column c at betas + c * k.
    // With zero_signs false, an entry of a result that is zero may differ
    // from the formula's in its sign alone (no sum is changed by that: a sum
    // from +0 is never -0): callers that only sum the results skip the
    // pass that forms such entries whole.
    void Project(const double* const* cols, long t, double* const* out, double* betas = nullptr,
                 bool zero_signs = true) const;
    // Column x (n values) whose entries not zero are sx, projected into out
    // (which may be x) bit for bit as Project with zero_signs false: its
    // cross products are summed over its entries, and its coefficients over
    // the cross products that are not zero.
    void ProjectSparse(const double* x, const SparseColumn& sx, double* out) const;
    // The Gram entries x_a'(I - H) x_b of q sparse columns (n values each)
    // into A (q x q, row-major) at A[where[a] * lda + where[b]] and its
    // mirror, as x_a'x_b - (G'x_a)'(G'G)^- (G'x_b): the cross products with
    // the background summed over the columns' entries, as ProjectSparse sums
    // them, and no column projected. With E environments a locus's E columns
    // then cost their entries and the background's columns that meet them,
    // not E x n. Each entry the same sums whatever the threads. k = 0 too.
    void GramSparse(const SparseColumn* const* cols, long q, long n, const long* where, long lda, double* A) const;
    // Lets go of the working storage GramSparse keeps on the calling thread
    // (a stage of many large calls done, the next holding other blocks).
    static void ReleaseScratch();
    // For t columns (at most four) that are zero outside positions lo ..
    // hi - 1: their cross products with the background's columns (k each,
    // summed over those positions only) into dots + c * k and their
    // coefficients (as Project forms them from such cross products) into
    // betas + c * k; nothing is projected.
    void RunCoefficients(const double* const* cols, long t, long lo, long hi, double* dots, double* betas) const;
    // Where every column is kept by its entries (or there is none), or is
    // a dense one whose row and column of the inverse are zeros (in the
    // others' span, see InvertColumnsGram): the part of each position (n),
    // positions joined where a column kept by its entries has entries at
    // both. Records of different parts share no column, so the
    // projection never carries one part into another (with environments:
    // each environment a part). Null where a column is summed whole.
    const long* Parts() const { return _parts.empty() ? nullptr : _parts.data(); }
    long Positions() const { return _n; }

private:
    long _k = 0, _n = 0;
    std::vector<long> _parts;  // see Parts()
    void SetParts();
    // The cross products G'x of a sparse column into dots (k), summed over
    // its entries (ascending) as ProjectSparse sums them.
    void SparseColumnDots(const SparseColumn& sx, double* dots) const;
    // The cross products of the sparse columns with x into dots (k).
    void SparseDots(const double* x, double* dots) const;
    // x - G beta into o (o may be x), the sparse columns read where they
    // are not zero.
    void SubtractSparse(const double* x, const double* beta, double* o, bool zero_signs) const;

    std::vector<double> _cols;     // the dense columns (_dense), n values each, in order
    std::vector<long> _dense_at;   // [j] column j's place among them (-1 for a sparse one)
    const double* Dense(long j) const { return _cols.data() + _dense_at[static_cast<size_t>(j)] * _n; }
    std::vector<double, NoInit<double>> _blocked;  // blocks of n x 8 of the dense columns, zero past the last
    std::vector<double> _inverse;  // k x k
    // Its entries that are not zero column by column (rows ascending): with
    // environments it is block diagonal, and the coefficients of a sparse
    // column are summed over these instead of k rows of it.
    std::vector<long> _inv_start, _inv_row;
    std::vector<double> _inv_val;
    std::vector<long> _dense;                 // the columns summed in lanes, ascending
    std::vector<long> _sparse;                // the columns read where they are not zero, ascending
    std::vector<char> _is_sparse;             // [j] whether column j is one of them
    std::vector<std::vector<long>> _rows;     // [j] where such a column is not zero
    std::vector<std::vector<double>> _values;  // [j] its values there
    // The same entries position by position: those of position i at
    // _entry_start[i] .. _entry_start[i + 1] - 1, column and value.
    std::vector<long> _entry_start, _entry_col;
    std::vector<double> _entry_val;
};

// out[j] = x'ys[j] for j < m, each the plain ascending sum of separate
// products and adds, bit for bit the one-at-a-time dot product; the m sums
// run side by side, bound by the arithmetic instead of the latency of one add.
void Dots(const double* x, const double* const* ys, long m, long n, double* out);

// out[j] = x[j]'y[j] for j < m, each the plain ascending sum of separate
// products and adds (bit for bit the entry Dots gives for the two columns
// either way round); the m sums run side by side, four at a time.
void PairDots(const double* const* x, const double* const* y, long m, long n, double* out);

// A (q x q, row-major, both triangles) = T'T of q columns of length n, and
// with y also b (q) = T'y, each entry bit for bit the sum Dots gives; columns
// mostly of zeros are summed where they are not zero.
// With entries, column a with entries[a] not null is kept by its entries
// (cols[a] is not read): every value finite, at most an eighth of the n not
// zero, ascending, as SparseOf keeps them; the same bits as the column whole.
void Gram(const double* const* cols, long q, long n, const double* y, double* A, double* b,
          const SparseColumn* const* entries = nullptr);

// Cross products of one column x with each of q model columns (out[j] =
// cols[j]'x), each the plain ascending sum from +0: the columns at most a
// quarter not zero (environments, blocks) are read where they are not zero,
// position by position, the others through Dots. The model columns are
// read in place (kept alive and unchanged by the caller); only the
// positions and values of the sparse ones are kept. A value of x or of the
// columns that is not finite takes the plain sums (0 x inf stays NaN).
class ModelCross {
public:
    void Set(const double* const* cols, long q, long n);
    long Size() const { return _q; }
    void Dots(const double* x, double* out) const;

private:
    long _q = 0, _n = 0;
    bool _finite = true;
    std::vector<const double*> _cols;   // every column
    std::vector<const double*> _dense;  // the columns summed by Dots
    std::vector<long> _dense_at;        // their places among the q
    std::vector<long> _start;           // n + 1: the sparse entries of position i
    std::vector<long> _col;             // the column of each entry
    std::vector<double> _val;           // its value
};

// x'y over the entries of x: the plain ascending sum of value times y at
// its position, from +0.
double SparseDot(const SparseColumn& x, const double* y);

// Writes x out over n positions: its entries, zeros elsewhere.
void WriteOut(const SparseColumn& x, long n, double* to);

// Fills s from the n values of x and returns true when at most an eighth of
// them are not zero and all are finite; otherwise marks s not sparse. Below
// that share the sums over the entries cost less than the kernel's dense
// ones.
bool SparseOf(const double* x, long n, SparseColumn& s);
// The same column as SparseOf keeps of the product of x with a column whose
// only values not zero are vals at the ascending positions rows (those under
// n): made from those entries, the product never formed.
bool SparseOfRows(const double* x, const std::vector<long>& rows, const double* vals, long n, SparseColumn& s);

// Cross products of sparse test columns with the residuals e through the
// orders, the column projected off the background: B[r * stride + where[c]]
// = x_c'(I - H) e_r, summed as the sum over the entries of x_c of value
// times ((I - H) e_r) at its position, where (I - H) e_r is e through
// order r projected off bg as Background::Project projects a column. It
// equals, up to rounding, the cross product of the projected column with
// e_r ((I - H) is symmetric and idempotent), at the cost of the column's
// entries instead of n: with E environments a locus's interaction columns
// together cost what one column does. Each sum runs from +0 in ascending
// position, so the results do not depend on the threads, the parts or the
// other columns of a call. Fills the orders of part `part` of `parts` split
// as CrossProductsRowsPart splits them.
// With held (null for none), the projected residuals are read from it
// instead of being gathered and projected block by block: the same bits.
// With row0, order r goes to row r - row0 of B (a caller that takes one
// block of orders at a time holds only that block's rows).
struct ProjectedOrders;
void SparseCrossProductsPart(const Background& bg, const double* e, const Table& order,
                             const SparseColumn* const* cols, long m, const long* where, long stride, double* B,
                             long part, long parts, const ProjectedOrders* held = nullptr, long row0 = 0);
// The same for blocks b0 .. b1 - 1 of eight orders (order r in row r - row0
// of B): the same bits, whatever the blocks of a call.
void SparseCrossProductsBlocks(const Background& bg, const double* e, const Table& order,
                               const SparseColumn* const* cols, long m, const long* where, long stride, double* B,
                               long b0, long b1, const ProjectedOrders* held = nullptr, long row0 = 0);

// The residuals e through every order of a table, each projected off the
// background as SparseCrossProductsPart projects them, kept for the calls
// that follow: block b of ROWS orders at Block(b), n positions of ROWS
// values (order b * ROWS + l in lane l, zero past order P).
struct ProjectedOrders {
    long P = 0;
    long n = 0;
    std::vector<double, NoInit<double>> val;
    long Blocks() const { return (P + ROWS) / ROWS; }
    const double* Block(long b) const { return val.data() + b * n * ROWS; }
};
inline double ProjectedBytes(long n, long P) { return PermutedBytes(n, P); }
// Made on the threads of a team of its own when called outside a parallel
// region.
std::shared_ptr<const ProjectedOrders> ProjectOrders(const Background& bg, const double* e, const Table& order);

// The Gram matrix of q projected columns (A, q x q, row-major, both
// triangles) and its generalised inverse in place, as InvertGram, where
// sparse[a], when not null and sparse, holds column a before it was
// projected: the entry of a and b is then x_a'(I - H) x_b, summed over the
// entries of x_a only. Returns the rank.
// With bg (not null), the entries of two sparse columns are those of
// Background::GramSparse instead, and the projections of the sparse columns
// (proj[a]) are not read.
double InvertGramSparse(const double* const* proj, const SparseColumn* const* sparse, long q, long n, double* A,
                        double tol, const Background* bg = nullptr);

// The generalised inverse of A (q x q, row-major, in place), the Gram
// matrix x_a'(I - H) x_b of q sparse columns (every one kept by its entries)
// off background bg, as MatFunc::SVDInversion_ with tol; returns the rank.
// Where bg's parts (Background::Parts) split the columns into blocks that
// meet no common part, A is block diagonal: the blocks are inverted one by
// one with the cut of the whole matrix (its largest singular value, over
// all blocks), the entries between blocks set to zero (the whole
// inversion's were rounding of zeros). With E environments a locus's E
// columns then cost E small inversions instead of one of order E.
double InvertSparseGram(const SparseColumn* const* cols, long q, const Background& bg, double* A, double tol);

// The generalised inverse of A (k x k, in place), the cross products of k
// columns of n values (column j at cols[j]), as MatFunc::SVDInversion_ with
// tol; returns the rank. Where every column has at most an eighth of its
// values not zero (see SparseOf) and the columns fall into blocks that share no position
// (environments, a cofactor's columns in each), A is block diagonal and is
// inverted block by block with the whole matrix's cut, as
// InvertSparseGram inverts. A few dense columns besides (the mean, a
// covariate: at most eight) border the blocks: a generalised inverse of the
// same rank is formed from the blocks' and the dense columns' Schur
// complement (not the Moore-Penrose one, but the projection X G X' it gives
// is the same).
// With entries, the columns kept by their entries as Gram reads them.
double InvertColumnsGram(const double* const* cols, long k, long n, double* A, double tol,
                         const SparseColumn* const* entries = nullptr);

// Generalised inverse of T'T (q x q, row-major into A) of q columns of length n;
// returns the rank. Shared by the single-trait and joint permutation F tests.
double InvertGram(const double* const* cols, long q, long n, double* A, double tol);

}  // namespace PermuKernel

#endif
