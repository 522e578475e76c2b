#include "stats/FitAhead.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <typeinfo>
#include <utility>

#include "common/OmpThreads.h"
#include "common/StatFunc.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
std::atomic<int> g_thread_limit{-1};
std::atomic<long> g_taken{0};
}

void FitAhead::limit_threads(int n) { g_thread_limit = n; }

long FitAhead::taken_count() { return g_taken.load(); }

FitAhead::~FitAhead() { clear(); }

void FitAhead::clear() {
    for (std::thread& w : _workers)
        if (w.joinable()) w.join();
    _workers.clear();
    _jobs.clear();
}

void FitAhead::start(std::vector<std::unique_ptr<mixed_model>> models, long N, int workers, int threads_each) {
    clear();
    for (std::unique_ptr<mixed_model>& m : models) {
        if (!m || typeid(*m) != typeid(mixed_model)) continue;
        std::unique_ptr<Job> job(new Job);
        job->handed.reset(new mixed_model(*m));
        job->model = std::move(m);
        job->ready = job->done.get_future();
        _jobs.push_back(std::move(job));
    }
    const std::size_t W = std::min(_jobs.size(), static_cast<std::size_t>(std::max(workers, 0)));
    try {
        _workers.reserve(W);
        for (std::size_t w = 0; w < W; ++w) {
            if (g_thread_limit >= 0) {
                if (g_thread_limit == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                --g_thread_limit;
            }
            // Worker w fits jobs w, w + W, ... in turn; the jobs list is not
            // changed while the workers run (clear joins them first). Its
            // chain's team, like the caller's, takes threads_each
            // processors: the worker starts past those before it.
            _workers.emplace_back([this, w, W, N, threads_each, creator = OmpThreads::current_cpu()]() {
                OmpThreads::place_after(creator, static_cast<int>(w + 1) * std::max(threads_each, 1));
#ifdef _OPENMP
                omp_set_num_threads(std::max(threads_each, 1));
#else
                (void)threads_each;
#endif
                for (std::size_t i = w; i < _jobs.size(); i += W) {
                    Job& job = *_jobs[i];
                    try {
                        job.model->fit_chain(false, N, false);
                        job.gen = StatFunc::generator();
                    } catch (...) {
                        job.error = std::current_exception();
                    }
                    job.done.set_value();
                }
            });
        }
    } catch (const std::system_error&) {
        // A worker that could not start leaves its jobs unfitted, and their
        // takers would wait for ever: every model is then fitted in turn.
        clear();
    }
    if (W == 0) _jobs.clear();
}

bool FitAhead::take(mixed_model& mm) {
    for (std::unique_ptr<Job>& p : _jobs) {
        Job& job = *p;
        if (job.taken || !job.handed->same_unfitted(mm)) continue;
        job.taken = true;
        job.ready.wait();
        mixed_model::announce_estimation(false);
        if (job.error) std::rethrow_exception(job.error);
        mm = *job.model;
        job.model.reset();
        mixed_model::announce_estimation(true);
        StatFunc::generator() = job.gen;
        ++g_taken;
        return true;
    }
    return false;
}
