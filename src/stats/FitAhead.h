// Gibbs chains of mixed models fitted ahead of their turn, on threads of
// their own. An engine that fits several models one after another (the
// traits of a set) hands the later ones here and takes each at its turn.
// A chain's numbers depend on its model alone: a model not fitted yet holds
// the start seed, from which the chain restarts the generator, and the
// generator is the thread's own. So a fit made earlier on another thread has
// the bits of the fit at its turn; the state it leaves its generator in is
// handed to the thread that takes it, as if that thread had drawn it.
#ifndef VARNEX_STATS_FITAHEAD_H
#define VARNEX_STATS_FITAHEAD_H

#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "common/RandomCore.h"
#include "stats/mixed_model.h"

class FitAhead {
public:
    FitAhead() = default;
    FitAhead(const FitAhead&) = delete;
    FitAhead& operator=(const FitAhead&) = delete;
    ~FitAhead();

    // Starts the chains (N kept draws, variances not sampled) of the models,
    // in list order, on `workers` threads of `threads_each` threads each. A
    // model of a derived type is not started. What an earlier call started
    // and nobody took is dropped first.
    void start(std::vector<std::unique_ptr<mixed_model>> models, long N, int workers, int threads_each);
    // When a model started and not taken is the same as mm (same_unfitted):
    // waits for its fit, puts it in mm, prints the fit's progress lines,
    // leaves this thread's generator as the fit left its own, and answers
    // true. A fit that failed is rethrown after the first line, as the fit
    // at its turn would be. False otherwise, mm untouched.
    bool take(mixed_model& mm);
    // Waits for the threads and drops what was not taken.
    void clear();
    // Lets at most n worker threads start from now on (n < 0: no limit);
    // the next start is refused as the system refuses a thread it cannot
    // make. Tests use it to show that such a run fits every model in turn.
    static void limit_threads(int n);
    // How many models take has answered true for since the process began:
    // tests tell by it that a run fitted models ahead at all.
    static long taken_count();

private:
    struct Job {
        std::unique_ptr<mixed_model> handed;  // the model as handed
        std::unique_ptr<mixed_model> model;  // fitted on a worker
        RandomCore::MinStdShuffle<long> gen;
        std::exception_ptr error;
        std::promise<void> done;
        std::future<void> ready;
        bool taken = false;
    };
    std::vector<std::unique_ptr<Job>> _jobs;
    std::vector<std::thread> _workers;
};

#endif
