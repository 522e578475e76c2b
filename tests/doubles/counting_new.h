// Counting replacements of the global allocation functions, for tests and
// benchmarks that show a loop allocates nothing. Include it in exactly one
// file of an executable: it defines the replaceable operators.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// Allocations made while g_count_allocs is set (it is from the start).
inline std::atomic<long> g_allocs{0};
inline std::atomic<bool> g_count_allocs{true};

namespace counting_new {
// Kept out of line so that the compiler does not pair malloc with delete.
__attribute__((noinline)) inline void* acquire(std::size_t size) { return std::malloc(size ? size : 1); }
__attribute__((noinline)) inline void release(void* p) noexcept { std::free(p); }
}  // namespace counting_new

void* operator new(std::size_t size) {
    if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = counting_new::acquire(size)) return p;
    throw std::bad_alloc();
}
// The no-throw form too: left to the library it would hand out memory that
// the sanitizers' allocator owns, which the delete above then frees with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    return counting_new::acquire(size);
}
void operator delete(void* p) noexcept { counting_new::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counting_new::release(p); }
void operator delete(void* p, std::size_t) noexcept { counting_new::release(p); }
