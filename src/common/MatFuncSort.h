// Reproducible shuffles, a stable merge sort, triplet ordering and Hadamard
// designs (part of the MatFunc group).
//
// The shuffles draw from the process-wide generator of StatFunc: main thread
// only. Each call restarts the generator from a fixed seed, so the same input
// always gives the same permutations whatever ran before. Large shuffles
// build their copies on the threads of a parallel region of their own, with
// the same result for any thread count.
#ifndef VARNEX_COMMON_MATFUNCSORT_H
#define VARNEX_COMMON_MATFUNCSORT_H

#include <cstdint>
#include <vector>

namespace MatFunc {

// n shuffled copies of x (each copy starts again from x).
void ShuffleVec(const std::vector<double>& x, long n, std::vector<std::vector<double>>& out);
void ShuffleVec(const std::vector<long>& x, long n, std::vector<std::vector<long>>& out);
// n copies of strata[0], each shuffled only within the position lists strata[1..].
void ShuffleVec(const std::vector<std::vector<long>>& strata, long n, std::vector<std::vector<long>>& out);
// The same n copies written as rows of out (n x strata[0].size(), row-major,
// filled here without a pass before): copy c of ShuffleVec(strata, n, ...)
// is row c, and the generator ends alike. The entries of strata[0] must fit
// the rows' type (32 or 16 bits) and those of strata[1..] must be places of
// a row.
void ShuffleRows(const std::vector<std::vector<long>>& strata, long n, std::int32_t* out);
void ShuffleRows(const std::vector<std::vector<long>>& strata, long n, std::uint16_t* out);

// Orders that move whole lines. Line l's records sit in the columns of row
// l of a grid: at[c * lines + l] is the place in a copy of its record in
// column c, or -1 where it has none there. Each copy draws one shuffle pi
// of the lines (lines - 1 draws, as ShuffleVec of lines entries), and in
// every column the record of line l takes the entry of line pi(l) in that
// column; where pi(l) has no record there, of the first line after it
// along pi's cycle that has one (pi(pi(l)), ...). So a column's entries
// never leave it, each column's order is a uniform shuffle of its own lines,
// and lines with a record in every column keep their records together:
// exactly pi when no record is missing. Places outside the grid keep their
// base entries.
struct LineGrid {
    std::vector<long> base;  // a copy before the shuffle (as strata[0])
    long lines = 0;
    long cols = 0;
    std::vector<long> at;  // lines x cols, a column after another
};
void ShuffleVec(const LineGrid& grid, long n, std::vector<std::vector<long>>& out);
void ShuffleRows(const LineGrid& grid, long n, std::int32_t* out);
void ShuffleRows(const LineGrid& grid, long n, std::uint16_t* out);

// Every shuffle restarts the generator from one seed and so reads the first
// draws of one stream. The serial part of a shuffle is the generator's run
// through them; these start it on a thread of its own, so that it goes on
// while the caller does other work. The run keeps the stream's state every
// few thousand draws, and every later shuffle of the calling thread
// (ShuffleVec or ShuffleRows) builds its copies from there, with the same
// copies and generator state after; one that needs more of the stream lets
// the run go on. Main thread only.
//
// ShuffleAhead: the run through the draws of n shuffled copies of strata.
void ShuffleAhead(const std::vector<std::vector<long>>& strata, long n);
void ShuffleAhead(const LineGrid& grid, long n);
// DrawAhead: a run through the first `draws` draws, before the shuffles are
// known (a guess: the first shuffle or ShuffleAhead sets how far it goes).
void DrawAhead(long draws);

// Stable ascending sort of key; idx (filled by the caller) is permuted alike.
void MergeSort(std::vector<double>& key, std::vector<long>& idx);
// One merge pass of run width `width` over `size` elements from src to dst.
void MergeSorthelper(std::vector<double>& src, std::vector<double>& dst, long width, long size,
                     std::vector<long>& srcidx, std::vector<long>& dstidx);
// Merges src[lo, mid) and src[mid, hi) into dst[lo, hi).
void MergeSortPass(std::vector<double>& src, std::vector<double>& dst, long lo, long mid, long hi,
                   std::vector<long>& srcidx, std::vector<long>& dstidx);

// Sorts the triplets (a[i], b[i], c[i]) lexicographically ascending.
void sort_vec_triplet(std::vector<long>& a, std::vector<long>& b, std::vector<long>& c);

// Sylvester matrix of order n (n >= 1; a Hadamard matrix when n is a power of 2).
std::vector<std::vector<long>> generateHadamard(long n);

}  // namespace MatFunc

#endif
