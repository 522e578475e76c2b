// Dot products and updates of long columns that give the same bits on every
// instruction set: a dot product keeps eight running sums, sum k taking the
// products of the entries i = k mod 8 (the tail goes to sum 0), added up in
// one fixed order; an update is entry by entry. Each path does the scalar
// form's multiplies and adds (no fused multiply-add), so it is bound by
// neither one sum's latency nor the width of the scalar form.
#ifndef VARNEX_STATS_LANEDOTS_H
#define VARNEX_STATS_LANEDOTS_H

#include <cstddef>

namespace LaneDots {

// sum over i of a[i] b[i].
double Dot(const double* a, const double* b, std::size_t n);
// p -= d q, then the dot product of next with the updated p (next may be p
// itself: the squared length of the updated p). One pass over p where the
// update and the next dot product would take two.
double SubtractDot(double* p, const double* q, double d, const double* next, std::size_t n);
// SubtractDot for `count` vectors p[j] against the one q, each with its own
// d[j], into out[j] (out may be d): the bits of count calls, the vectors'
// passes side by side. next is shared by all; null for each p[j] itself.
void SubtractDots(double* const* p, std::size_t count, const double* q, const double* d, const double* next,
                  std::size_t n, double* out);
// p[i] -= d q[i].
void Subtract(double* p, const double* q, double d, std::size_t n);
// p[i] -= c[b] q[b stride + i] for b = 0 .. m - 1 in turn: every entry takes
// its m updates in the order of b, as m calls of Subtract would give them.
void SubtractRows(double* p, const double* q, std::size_t stride, const double* c, std::size_t m, std::size_t n);
// SubtractRows for `rows` vectors at once: vector r is p + r p_stride with
// the coefficients c + r c_stride (the same bits; the vectors' updates run
// side by side where one vector's would wait on each other).
void SubtractRowsMany(double* p, std::size_t p_stride, const double* c, std::size_t c_stride, std::size_t rows,
                      const double* q, std::size_t stride, std::size_t m, std::size_t n);

// out[i nb + j] = Dot(a[i], b + j b_stride, n) for i < na, j < nb: the bits
// of Dot, several products in flight at once.
void DotsMany(const double* const* a, std::size_t na, const double* b, std::size_t b_stride, std::size_t nb,
              std::size_t n, double* out);
// Class sums of eight values a line, four running sums a class: the eight
// values of line i (rows + i stride) are added, entry by entry, to row
// cls[i] of block i mod 4 of acc (four blocks of G rows of eight values).
void ClassRowSums8(const double* rows, std::size_t stride, const int* cls, std::size_t n, std::size_t G, double* acc);

}  // namespace LaneDots

#endif
