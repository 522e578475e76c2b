/*
 * Computes one quadratic form per permutation order while touching just the entries of A that are
 * not zero. EntriesOf lists those entries by column; QuadForms then gathers the t values of each
 * order from b through idx, forms A'b from the list and multiplies it with the same values again.
 * One list can serve many calls on the same A.
 */
#include "stats/SparseForms.h"

#include <cmath>
#include <vector>

namespace SparseForms {

namespace {

// A's entries that are not zero, column by column (rows ascending within a
// column), or false where more than an eighth of them are not zero.
bool Columns(const double* A, long t, std::vector<long>& start, std::vector<long>& row, std::vector<double>& val) {
    // Rounds down: for t = 10 up to 12 entries may be non-zero, while for t of 1 or 2 the cap is 0
    // and a single one is refused.
    const long cap = t * t / 8;
    // A dense matrix is told from its first and last rows at once.
    long edge = 0;
    for (long i = 0; i < t; ++i) edge += (A[i] != 0.0) + (A[(t - 1) * t + i] != 0.0);
    if (edge > cap) return false;
    start.assign(static_cast<size_t>(t + 1), 0);
    long count = 0;
    for (long j = 0; j < t; ++j) {
        const double* a = A + j * t;
        for (long i = 0; i < t; ++i)
            if (a[i] != 0.0) {
                ++start[static_cast<size_t>(i + 1)];
                if (++count > cap) return false;
            }
    }
    // Running sums turn the counts per column into offsets: counts 2, 0, 1 give start = 0, 2, 2,
    // 3, so column i owns the slots from start[i] up to start[i + 1].
    for (long i = 0; i < t; ++i) start[i + 1] += start[i];
    row.resize(static_cast<size_t>(count));
    val.resize(static_cast<size_t>(count));
    thread_local std::vector<long> fill;
    fill.assign(start.begin(), start.end() - 1);
    for (long j = 0; j < t; ++j) {
        const double* a = A + j * t;
        for (long i = 0; i < t; ++i)
            if (a[i] != 0.0) {
                // Rows are visited in ascending j, so taking the column's next free slot keeps its
                // rows ascending.
                const long at = fill[static_cast<size_t>(i)]++;
                row[static_cast<size_t>(at)] = j;
                val[static_cast<size_t>(at)] = a[i];
            }
    }
    return true;
}

}  // namespace

void EntriesOf(const double* A, long t, Entries& e) {
    e.t = t;
    e.sparse = t >= 1 && Columns(A, t, e.start, e.row, e.val);
}

bool QuadForms(const double* b, long stride, const long* idx, long R, const Entries& e, double* out) {
    const long t = e.t;
    if (!e.sparse || t < 1 || R < 1) return false;
    // Every order is checked before the first result is stored, hence a late non-finite value
    // cannot leave out half filled.
    for (long r = 0; r < R; ++r)
        for (long j = 0; j < t; ++j)
            if (!std::isfinite(b[r * stride + idx[j]])) return false;
    thread_local std::vector<double> bt, s;
    bt.resize(static_cast<size_t>(t));
    s.resize(static_cast<size_t>(t));
    const long* start = e.start.data();
    const long* row = e.row.data();
    const double* val = e.val.data();
    for (long r = 0; r < R; ++r) {
        for (long j = 0; j < t; ++j) bt[j] = b[r * stride + idx[j]];
        for (long i = 0; i < t; ++i) {
            double si = 0.0;
            for (long q = start[i]; q < start[i + 1]; ++q) si += val[q] * bt[row[q]];
            s[i] = si;
        }
        double res = 0.0;
        for (long i = 0; i < t; ++i) res += s[i] * bt[i];
        out[r] = res;
    }
    return true;
}

bool QuadForms(const double* b, long stride, const long* idx, long t, long R, const double* A, double* out) {
    if (t < 1 || R < 1) return false;
    thread_local Entries e;
    EntriesOf(A, t, e);
    return QuadForms(b, stride, idx, R, e, out);
}

}  // namespace SparseForms
