// Entry point of the mapping command.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/Varnex.h"
#include "engine/VarnexCMD.h"

namespace {

// The heap's top below a 2 MB boundary, set aside. Volatile: an allocation
// whose block is never used may be dropped.
void* volatile set_aside = nullptr;

// A run reads the population into a great many small blocks, and its
// stages free and allocate large buffers again and again. A page touched
// for the first time costs far more here than the work done on it, so the
// heap is set up once: large buffers come from the heap rather than from
// mappings of their own, freed memory is kept for the next stage instead of
// being returned and faulted in again, and the heap grows by one large step
// from a 2 MB boundary on, so that huge pages can back it (one fault for
// 512 pages). Only touched memory is resident, as before.
void settle_heap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    constexpr std::size_t probe = std::size_t(1) << 20;
    // The threads of the team allocate from this heap too, rather than from
    // heaps of their own, each touched page by page: they allocate once per
    // stage, not in their loops, and small blocks come from their own caches.
    if (!mallopt(M_ARENA_MAX, 1) || !mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 1 << 30) ||
        !mallopt(M_TOP_PAD, 64 << 20))
        return;
    // A block larger than any free one is cut from the top and makes the
    // heap grow by the step now; freed, it is the top again.
    void* const block = std::malloc(probe);
    if (!block) return;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(block);
    if (at + probe > end) return;  // not from the heap's top
    // Huge pages only where nothing has been touched yet (a page touched
    // in a 2 MB range keeps the whole range on small pages): from the first
    // boundary past the header written behind the block. The top up to it
    // is set aside and never touched; the blocks of the run start there.
    const std::uintptr_t from = (at + probe + 4096 + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = end & ~(huge - 1);
    if (to <= from) return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    set_aside = std::malloc(from - at);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    settle_heap();
    const int status = VarnexCMD::main_entry(argc, argv, run_MCIM);
#if !defined(__SANITIZE_ADDRESS__)
    // Every file is written and closed by now: the process ends at once,
    // without stopping the threads one by one and running their exit work
    // (the leak check of the sanitizer builds still runs at a normal end).
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
#else
    return status;
#endif
}
