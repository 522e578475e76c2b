// Carries an exception out of an OpenMP loop. An exception that leaves the body
// of an OpenMP loop ends the process, so each iteration runs its body through
// the guard, which catches and keeps what was thrown, and the thread that
// opened the loop rethrows it once the loop is over:
//
//     OmpGuard guard;
//     #pragma omp parallel for schedule(dynamic)
//     for (long i = 0; i < n; ++i)
//         guard.run(i, [&] { ...work of item i... });
//     guard.rethrow();
//
// With an index the guard keeps the exception of the lowest failing index, the
// one a sequential loop would have met first, so the message does not depend on
// the thread count or the schedule; an iteration above a failure already kept
// is skipped, since a sequential loop would never have reached it. Without an
// index (run(body)) the first exception in time is kept and nothing is skipped.
// The exception is rethrown as it was thrown (a C string stays a C string).
#ifndef VARNEX_COMMON_OMPGUARD_H
#define VARNEX_COMMON_OMPGUARD_H

#include <atomic>
#include <exception>
#include <limits>
#include <mutex>

class OmpGuard {
public:
    OmpGuard() = default;
    OmpGuard(const OmpGuard&) = delete;
    OmpGuard& operator=(const OmpGuard&) = delete;

    // Runs body() for loop item index; never throws.
    template <class Body>
    void run(long index, Body&& body) noexcept {
        if (index > _first.load(std::memory_order_relaxed)) return;
        try {
            body();
        } catch (...) {
            keep(index, std::current_exception());
        }
    }

    // Runs body() and keeps the first exception in time; never throws.
    template <class Body>
    void run(Body&& body) noexcept {
        try {
            body();
        } catch (...) {
            keep(std::numeric_limits<long>::max(), std::current_exception());
        }
    }

    // True once an exception has been kept.
    bool failed() const noexcept { return _failed.load(std::memory_order_acquire); }

    // After the loop: rethrows the kept exception, if any; otherwise returns.
    void rethrow() const {
        if (failed()) std::rethrow_exception(_error);
    }

private:
    void keep(long index, std::exception_ptr e) noexcept {
        std::lock_guard<std::mutex> lock(_mutex);
        // Index-less failures all carry the largest index: the earliest is kept.
        if (_failed.load(std::memory_order_relaxed) && index >= _first.load(std::memory_order_relaxed)) return;
        _error = e;
        _first.store(index, std::memory_order_relaxed);
        _failed.store(true, std::memory_order_release);
    }

    std::mutex _mutex;
    std::exception_ptr _error;
    std::atomic<long> _first{std::numeric_limits<long>::max()};
    std::atomic<bool> _failed{false};
};

// f(i) for i = 0 .. n-1: on a team of its own when team is set (runs of
// `run` consecutive items handed to the threads as they come free), else in
// order on the calling thread. Either way the exception that leaves is the
// one a sequential loop would have met first.
template <class F>
void ForEachItem(bool team, long n, long run, F&& f) {
    if (!team) {
        for (long i = 0; i < n; ++i) f(i);
        return;
    }
    if (run < 1) run = 1;
    const long runs = (n + run - 1) / run;
    OmpGuard guard;
#pragma omp parallel for schedule(dynamic, 1)
    for (long r = 0; r < runs; ++r) {
        const long end = r * run + run < n ? r * run + run : n;
        for (long i = r * run; i < end; ++i) guard.run(i, [&] { f(i); });
    }
    guard.rethrow();
}

#endif
