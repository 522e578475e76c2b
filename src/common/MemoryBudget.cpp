/*
 * Asks the system afresh on each call and keeps no state; available() joins the other three
 * figures, and items_within() sizes a step from it.
 */
#include "common/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace MemoryBudget {

double limit() {
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0.0;
    return static_cast<double>(r.rlim_cur);
}

double used() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0;
    // The first field counts all mapped pages, resident or not, which is what RLIMIT_AS bounds.
    if (!(statm >> pages)) return 0.0;
    const long page = sysconf(_SC_PAGESIZE);
    return pages * static_cast<double>(page > 0 ? page : 4096);
}

double physical() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page > 0) return static_cast<double>(pages) * static_cast<double>(page);
#endif
    return 0.0;
}

double available() {
    double have = physical();
    const double cap = limit();
    if (cap > 0.0) {
        const double left = std::max(cap - used(), 0.0);
        have = have > 0.0 ? std::min(have, left) : left;
    }
    // Under a limit, 0 means nothing is left, so the fallback must not replace it.
    return have > 0.0 || cap > 0.0 ? have : 16.0 * 1024.0 * 1024.0 * 1024.0;
}

long items_within(double each, long count, double cap) {
    const double room = std::min(cap, available() / 8.0);
    const double fit = room / std::max(each, 1.0);
    // With 8 GiB available, a larger cap and 256 MiB items, room is 1 GiB and fit 4. Comparing as
    // doubles first keeps an oversized fit from the cast; a count of 0 still gives 1.
    return std::max(1L, std::min(count, fit < static_cast<double>(count) ? static_cast<long>(fit) : count));
}

std::string gigabytes(double bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

}  // namespace MemoryBudget
