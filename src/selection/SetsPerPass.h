// How many sets kept by their entries one pass over the permutation orders
// tests together.
#ifndef VARNEX_SELECTION_SETSPERPASS_H
#define VARNEX_SELECTION_SETSPERPASS_H

#include "common/MemoryBudget.h"
#include "stats/PermuKernel.h"

// Of count sets of each bytes, those one pass over the residuals of n records
// through the orders takes. Too many to hold projected off the background,
// every pass projects them all again: as many sets as fit in 256 MB (within
// the memory left); else 16 MB.
inline long SetsPerPass(double each, long count, long n, long orders) {
    const double pass = PermuKernel::ProjectedBytes(n, orders) > 256.0 * (1 << 20) ? 256.0 : 16.0;
    return MemoryBudget::items_within(each, count, pass * (1 << 20));
}

#endif
