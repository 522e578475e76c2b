// How much memory a run may still take: the machine's memory, or less under
// an address-space limit of the process (ulimit -v). Counts that would need
// more are refused before anything is reserved from them.
#ifndef VARNEX_COMMON_MEMORYBUDGET_H
#define VARNEX_COMMON_MEMORYBUDGET_H

#include <string>

namespace MemoryBudget {

// The soft address-space limit of the process in bytes; 0 when there is none.
double limit();

// The address space the process holds now (0 where the system does not tell).
double used();

// The machine's memory in bytes; 0 where the system does not tell.
double physical();

// Bytes the run may still take: the machine's memory, and no more than the
// address-space limit leaves (16 GiB where neither is known).
double available();

// How many of count items of each bytes one step may hold together: as many
// as fit in cap bytes and in an eighth of what the run may still take, at
// least one.
long items_within(double each, long count, double cap);

// bytes in gigabytes with one decimal ("3.7 GB").
std::string gigabytes(double bytes);

}  // namespace MemoryBudget

#endif
