// Single-site Gibbs sampler of the mixed model.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>
#include <type_traits>

#include "common/CommFunc.h"
#include "common/MatFunc.h"
#include "common/OmpThreads.h"
#include "common/RandomCore.h"
#include "common/StatFunc.h"
#include "stats/mixed_model.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// StatFunc::chidev drawn from the given generator (the same steps: twice a
// gamma deviate of shape k / 2 by Cheng's ratio of uniforms).
double chidev_of(RandomCore::MinStdShuffle<long>& gen, long& seed, double k) {
    if (!(k > 2.0)) throw "Invalid degree of freedom! StatFunc::chidev";
    const double alpha = k / 2.0;
    const double b = alpha - 1.0;
    const double c = alpha - 1.0 / (6.0 * alpha);
    for (;;) {
        const double u1 = gen.ran1(seed);
        const double u2 = gen.ran1(seed);
        const double V = u1 * c / (b * u2);
        if (2.0 * (u2 - 1.0) / b + V + 1.0 / V < 2.0) return 2.0 * (b * V);
        if (2.0 * std::log(u2) / b - std::log(V) + V < 1.0) return 2.0 * (b * V);
    }
}

}  // namespace

namespace {

// Waits, politely once it lasts, for another thread of run_ahead. A thread
// ahead of the chain (patient) sleeps once the wait is long: it has blocks in
// hand, and its spinning would only take a core from others.
void wait_turn(int& spins, bool patient) {
    if (++spins < 64) return;
    if (patient && spins > 256)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    else
        std::this_thread::yield();
}

// Runs produce(b), transform(b) and consume(b) for b = 0 .. n - 1 in that
// order for each b: produce and consume in the order of b, transform(b)
// after produce(b), consume(b) after transform(b), and produce(b) after
// consume(b - slots) (slots blocks in flight). With three threads each stage
// has one, the consumer being the calling thread; with two the second thread
// produces and transforms. (A team smaller than the pool ends the pool's
// surplus threads, and a later parallel region starts them again; a full
// team would keep them spinning at the barrier the whole chain long, which
// costs more.) False, with nothing run, when no second thread is free. An
// exception of any stage is rethrown here.
template <class Produce, class Transform, class Consume>
bool run_ahead(long n, long slots, Produce produce, Transform transform, Consume consume) {
    int threads = 1;
#ifdef _OPENMP
    if (n >= 2 && !omp_in_parallel()) threads = std::min(3, omp_get_max_threads());
#endif
    if (threads < 2) return false;
    std::atomic<long> produced{0}, transformed{0}, consumed{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error[3];
    const auto wait_for = [&](const std::atomic<long>& done, long b, bool patient) {
        int spins = 0;
        while (done.load(std::memory_order_acquire) <= b && !failed.load(std::memory_order_relaxed))
            wait_turn(spins, patient);
        return done.load(std::memory_order_acquire) > b;
    };
    // Threads with nothing left to do wait here for the consumer, asleep
    // until it is two blocks from the end, instead of spinning at the
    // region's closing barrier.
    const auto wait_end = [&]() {
        long c;
        while ((c = consumed.load(std::memory_order_acquire)) < n && !failed.load(std::memory_order_relaxed)) {
            if (n - c > 2)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            else
                std::this_thread::yield();
        }
    };
    // The stages run side by side: each on a processor of its own, next
    // to the consumer's.
    const int consumer_cpu = OmpThreads::current_cpu();
#pragma omp parallel num_threads(threads)
    {
#ifdef _OPENMP
        const int me = omp_get_thread_num();
        const int team = omp_get_num_threads();
#else
        const int me = 0;
        const int team = 1;
#endif
        if (me != 0) OmpThreads::place_after(consumer_cpu, me);
        try {
            if (team < 2) {
                for (long b = 0; b < n; ++b) {
                    produce(b);
                    transform(b);
                    consume(b);
                }
            } else if (me == 1) {
                // The producer (and transformer, in a team of two).
                for (long b = 0; b < n; ++b) {
                    if (b >= slots && !wait_for(consumed, b - slots, true)) break;
                    produce(b);
                    if (team == 2) {
                        transform(b);
                        transformed.store(b + 1, std::memory_order_release);
                    } else {
                        produced.store(b + 1, std::memory_order_release);
                    }
                }
            } else if (me == 2) {
                for (long b = 0; b < n; ++b) {
                    if (!wait_for(produced, b, true)) break;
                    transform(b);
                    transformed.store(b + 1, std::memory_order_release);
                }
            } else if (me == 0) {
                for (long b = 0; b < n; ++b) {
                    if (!wait_for(transformed, b, false)) break;
                    consume(b);
                    consumed.store(b + 1, std::memory_order_release);
                }
            }
            if (me != 0 && team >= 2) wait_end();
        } catch (...) {
            error[me] = std::current_exception();
            failed.store(true);
        }
    }
    for (const std::exception_ptr& e : error)
        if (e) std::rethrow_exception(e);
    return true;
}

// A buffer of at least n doubles, uninitialised, kept by the calling thread
// from call to call: a fresh large allocation would fault its pages in and
// zero them at every chain.
double* chain_buffer(std::size_t n) {
    static thread_local std::unique_ptr<double[]> buffer;
    static thread_local std::size_t size = 0;
    if (n > size) {
        buffer.reset(new double[n]);
        size = n;
    }
    return buffer.get();
}

// The entries of a square matrix off its diagonal that are not exactly 0,
// row by row in ascending column order. A sum of the products of a row with
// finite values, taken over these entries from +0 in the same order, has
// the bits of the sum over the whole row (-ffp-contract=off): a skipped
// product is +0 or -0, and a sum started at +0 never becomes -0, so adding
// it changes nothing. A NaN entry is kept.
class OffDiagonalRows {
public:
    // False, with nothing kept, where more than a quarter of the entries are
    // not 0: then the whole rows cost less than the index.
    bool build(const std::vector<std::vector<double>>& A) {
        const long m = static_cast<long>(A.size());
        long count = 0;
        for (long k = 0; k < m; ++k)
            for (long l = 0; l < m; ++l)
                if (l != k && A[k][l] != 0.0) ++count;
        if (count > m * m / 4) return false;
        start_.assign(static_cast<std::size_t>(m + 1), 0);
        col_.resize(static_cast<std::size_t>(count));
        val_.resize(static_cast<std::size_t>(count));
        long e = 0;
        for (long k = 0; k < m; ++k) {
            const double* row = A[k].data();
            for (long l = 0; l < m; ++l)
                if (l != k && row[l] != 0.0) {
                    col_[e] = l;
                    val_[e++] = row[l];
                }
            start_[k + 1] = e;
        }
        return true;
    }
    // sum over l != k of A[k][l] x[l], from +0 in ascending l.
    double dot(long k, const double* x) const {
        double s = 0.0;
        for (long e = start_[k]; e < start_[k + 1]; ++e) s += val_[e] * x[col_[e]];
        return s;
    }

private:
    std::vector<long> start_, col_;
    std::vector<double> val_;
};

// Chains of at most this many effects (variances not sampled) sweep with
// the number of effects known at compile time, fully unrolled.
constexpr long UNROLLED_EFFECTS = 12;

// f(std::integral_constant<long, m>()) for m = 1 .. W, else
// f(std::integral_constant<long, 0>()).
template <long W, class F>
void with_width(long m, F&& f) {
    if constexpr (W == 0) {
        f(std::integral_constant<long, 0>());
    } else {
        if (m == W)
            f(std::integral_constant<long, W>());
        else
            with_width<W - 1>(m, f);
    }
}

}  // namespace

long mixed_model::CalcuWtW(std::vector<const vector*>& W, matrix& WtW) const {
    const long first_U = static_cast<long>(W.size()) + _X_c;
    for (const vector& x : _X) W.push_back(&x);
    for (const vector& u : _U) W.push_back(&u);
    const long m = static_cast<long>(W.size());
    WtW.resize(m);
    for (vector& row : WtW) row.resize(m, 0.0);
    for (long a = 0; a < m; ++a) {
        const vector& wa = *W[a];
        for (long b = a; b < m; ++b) {
            const vector& wb = *W[b];
            double s = 0.0;
            if (b >= first_U) {
                // A random column: only its nonzero entries contribute.
                const long u = b - first_U;
                for (long e = 0; e < _U_r[u]; ++e) s += wa[_U_p[u][e]] * _U_v[u][e];
            } else {
                for (long j = 0; j < _n; ++j) s += wa[j] * wb[j];
            }
            WtW[a][b] += s;
            WtW[b][a] = WtW[a][b];
        }
    }
    return m;
}

void mixed_model::summarise_effect(double mean_sum, double se2, long N, double& est, double& se, double& t,
                                   double& p) {
    est = mean_sum / static_cast<double>(N);
    if (CommFunc::FloatNotEqual(est, 0.0)) {
        se = std::sqrt(se2);
        t = CommFunc::FloatEqual(se, 0.0) ? mixed_model::T_OF_ZERO_SE : std::fabs(est / se);
        p = StatFunc::t_prob(static_cast<double>(N), t, true);
    } else {
        se = 0.0;
        t = 0.0;
        p = 1.0;
    }
}

double mixed_model::GibbsRun::combination_se(std::size_t b, const double* h) const {
    const long w = blocks[b].second;
    const vector& S = block_cov[b];
    double v = 0.0;
    for (long i = 0; i < w; ++i) {
        if (h[i] == 0.0) continue;
        double s = 0.0;
        for (long j = 0; j < w; ++j) s += S[static_cast<std::size_t>(i * w + j)] * h[j];
        v += h[i] * s;
    }
    // Rounding can leave a combination of no spread a hair below 0.
    return v > 0.0 ? std::sqrt(v) : 0.0;
}

void mixed_model::GibbsRun::combination_cov(std::size_t b, const matrix& M, vector& out) const {
    const long w = blocks[b].second;
    const vector& S = block_cov[b];
    const std::size_t k = M.size();
    // SM[a] = S M[a]: then entry (a, c) is M[c] . SM[a].
    matrix SM(k, vector(static_cast<std::size_t>(w), 0.0));
    for (std::size_t a = 0; a < k; ++a)
        for (long i = 0; i < w; ++i) {
            double s = 0.0;
            for (long j = 0; j < w; ++j) s += S[static_cast<std::size_t>(i * w + j)] * M[a][j];
            SM[a][i] = s;
        }
    out.assign(k * k, 0.0);
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t c = a; c < k; ++c) {
            double s = 0.0;
            for (long i = 0; i < w; ++i) s += M[c][i] * SM[a][i];
            out[a * k + c] = out[c * k + a] = s;
        }
}

void mixed_model::gibbs_chain(bool sampleVariances, long N, const matrix* C, bool announce, GibbsRun& run) {
    std::vector<const vector*> W;
    matrix WtW;
    const long m = CalcuWtW(W, WtW);
    const long p = _X_c;
    vector Wty(m, 0.0);
    for (long k = 0; k < m; ++k) {
        double s = 0.0;
        if (k >= p) {
            s = U_col_dot(k - p, _Y.data());
        } else {
            for (long j = 0; j < _n; ++j) s += (*W[k])[j] * _Y[j];
        }
        Wty[k] = s;
    }

    // A constraint on the fixed effects is part of every later use of W'W,
    // the diagonal D included.
    if (C) {
        for (long k = 0; k < p && k < static_cast<long>(C->size()); ++k)
            for (long l = 0; l < p && l < static_cast<long>((*C)[k].size()); ++l) WtW[k][l] += (*C)[k][l];
    }

    set_method(5, 1, 1);
    if (announce) announce_estimation(false);
    var_est();
    fixed_eff_est(false);
    random_eff_pre();
    if (announce) announce_estimation(true);

    // Factor of every effect (-1 for a fixed column).
    lvector factor(m, -1);
    for (long i = 0, k = p; i < _r; ++i)
        for (long l = 0; l < _Uu_c[i]; ++l, ++k) factor[k] = i;
    vector sigma = _var_comp;
    vector D(m, 0.0);
    // A fixed column that is 0 on every observation has no information: its
    // effect stays 0 instead of dividing by a zero diagonal.
    std::vector<char> empty_fixed(m, 0);
    auto set_D = [&]() {
        for (long k = 0; k < m; ++k) {
            if (factor[k] < 0) {
                D[k] = WtW[k][k];
                empty_fixed[k] = CommFunc::FloatEqual(D[k], 0.0) ? 1 : 0;
            } else {
                D[k] = WtW[k][k] + sigma[_r] / sigma[factor[k]];
            }
        }
    };
    set_D();
    vector theta(m, 0.0);
    for (long k = 0; k < p; ++k) theta[k] = _b[k];
    for (long i = 0, k = p; i < _r; ++i)
        for (long l = 0; l < _Uu_c[i]; ++l, ++k) theta[k] = _e[i][l];

    run.m = m;
    run.mean_sum.assign(m, 0.0);
    vector& mean_sum = run.mean_sum;
    // The sums of the kept conditional variances (the general columns' are
    // replaced after the chain).
    run.se2.assign(m, 0.0);
    vector& se2_sum = run.se2;
    for (const auto& b : run.blocks)
        if (b.first < 0 || b.second < 0 || b.first + b.second > p)
            throw "A block of fixed columns lies outside the model! mixed_model::gibbs_chain";
    matrix var_draws;
    if (sampleVariances) var_draws.assign(_r + 1, vector(N, 0.0));
    vector fit(sampleVariances ? _n : 0, 0.0);
    run.factor_start.assign(_r + 1, p);
    lvector& factor_start = run.factor_start;
    for (long i = 1; i <= _r; ++i) factor_start[i] = factor_start[i - 1] + _Uu_c[i - 1];

    const long iterations = 11 * N;
    // Every random deviate of the chain (a normal one per effect, then the
    // chi-square ones of the variances) depends on the generator alone, never
    // on the values drawn: they are drawn in their order in blocks of
    // iterations, by other threads ahead of the chain where there are some,
    // and the chain reads them in the same order.
    const long per_it = m + (sampleVariances ? _r + 1 : 0);
    // Blocks of 1024 iterations, fewer where there are many effects: a slot
    // holds at most 2^16 deviates (the buffers stay within about 10 MB).
    const long block = std::max(1L, std::min(1024L, 65536 / per_it));
    const long nblocks = (iterations + block - 1) / block;
    constexpr long SLOTS = 8;
    const long slots = std::min(nblocks, SLOTS);
    const long max_pairs = (block * m + 1) / 2;
    // The deviates of the blocks in flight, then (normal deviates alone) the
    // polar method's points of each.
    double* const devs = chain_buffer(static_cast<std::size_t>(slots * block * per_it) +
                                      (sampleVariances ? 0 : static_cast<std::size_t>(slots * 3 * max_pairs)));
    double* const polar = devs + slots * block * per_it;
    const auto slot_of = [&](long b) { return devs + (b % SLOTS) * block * per_it; };
    RandomCore::MinStdShuffle<long>& gen = StatFunc::generator();
    // Normal deviates alone (no variance sampled): the polar method's points
    // of a block are drawn first (the generator's steps and the acceptance
    // test: the sequential part) and transformed apart, as gasdev would draw
    // and transform them one by one. A pair split between two blocks leaves
    // its second deviate for the next; a deviate stored by an earlier gasdev
    // comes first, and one left at the end is stored back.
    double carry = 0.0;
    bool has_carry = false;
    long whole_pairs[SLOTS] = {}, pair_start[SLOTS] = {};
    const auto points_of = [&](long b) { return polar + (b % SLOTS) * 3 * max_pairs; };
    if (!sampleVariances) has_carry = gen.take_stored(_seed, carry);
    const auto produce = [&](long b) {
        double* z = slot_of(b);
        const long first = b * block, last = std::min(iterations, (b + 1) * block);
        if (!sampleVariances) {
            const long need = (last - first) * m;
            long pos = 0;
            if (has_carry) {
                z[pos++] = carry;
                has_carry = false;
            }
            const long rest = need - pos, full = rest / 2;
            double* x1 = points_of(b);
            double* x2 = x1 + max_pairs;
            double* r = x2 + max_pairs;
            gen.polar_pairs(_seed, (rest + 1) / 2, x1, x2, r);
            whole_pairs[b % SLOTS] = full;
            pair_start[b % SLOTS] = pos;
            if (rest % 2 != 0) {
                const double fac = RandomCore::MinStdShuffle<long>::polar_factor(r[full]);
                z[need - 1] = x2[full] * fac;
                carry = x1[full] * fac;
                has_carry = true;
            }
            return;
        }
        for (long it = first; it < last; ++it) {
            // From the caller's generator: the blocks may be drawn on another
            // thread, whose own generator is another one.
            for (long k = 0; k < m; ++k) *z++ = gen.gasdev(_seed);
            *z++ = chidev_of(gen, _seed, static_cast<double>(_n + 2));
            for (long i = 0; i < _r; ++i) *z++ = chidev_of(gen, _seed, static_cast<double>(_Uu_c[i] + 2));
        }
    };
    const auto transform = [&](long b) {
        if (sampleVariances) return;
        const double* x1 = points_of(b);
        RandomCore::MinStdShuffle<long>::polar_values(whole_pairs[b % SLOTS], x1, x1 + max_pairs, x1 + 2 * max_pairs,
                                                      slot_of(b) + pair_start[b % SLOTS]);
    };

    // Variance of each effect given the rest, and its square root: fixed
    // while the variance components are.
    vector cond_var(m, 0.0), cond_sd(m, 0.0);
    const auto set_cond = [&]() {
        for (long k = 0; k < m; ++k) {
            cond_var[k] = empty_fixed[k] ? 0.0 : sigma[_r] / D[k];
            cond_sd[k] = std::sqrt(cond_var[k]);
        }
    };
    set_cond();
    long kept = 0;
    // W'W by rows in one piece, fixed for the whole chain, where the sweep
    // unrolls (few effects); otherwise its rows are read in place, or only
    // their entries that are not 0 where most are (indicators of
    // environments, blocks and their interactions meet only within their
    // own records).
    std::vector<double> wtw;
    if (m <= UNROLLED_EFFECTS && !sampleVariances) {
        wtw.resize(static_cast<std::size_t>(m * m));
        for (long k = 0; k < m; ++k) std::copy(WtW[k].begin(), WtW[k].end(), wtw.begin() + k * m);
    }
    OffDiagonalRows rows;
    bool sparse_rows = m > UNROLLED_EFFECTS && rows.build(WtW) && std::all_of(theta.begin(), theta.end(), [](double v) {
        return std::isfinite(v);
    });
    // Iterations first .. last - 1 of the chain, their deviates read from z
    // in the order they were drawn. Each effect's mean waits for the effect
    // before: that sweep is the chain's critical path. Where the number of
    // effects is a small constant (width, 0 for any) the effects stay in
    // registers and the loops unroll; the terms of every sum and their order
    // are the same.
    const auto chain = [&](auto width, long first, long last, const double* z) {
        constexpr long W = decltype(width)::value;
        const long mw = W > 0 ? W : m;
        double local[W > 0 ? W : 1];
        double* th = theta.data();
        if constexpr (W > 0) {
            std::copy(theta.begin(), theta.end(), local);
            th = local;
        }
        for (long it = first; it < last; ++it) {
            const bool keep = it >= N && it % 10 == 0;
#pragma GCC unroll 16
            for (long k = 0; k < mw; ++k) {
                double s = 0.0;
                if constexpr (W > 0) {
                    // The first term opens the sum instead of 0 + term: one
                    // add less on the sweep's path. The two differ only where
                    // the term is -0, and then the sums only in the sign of a
                    // zero, which Wty[k] - s does not show (Wty[k], a sum from
                    // +0, is never -0).
                    const double* row = wtw.data() + k * mw;
                    const long first = k == 0 ? 1 : 0;
                    if (first < mw) s = row[first] * th[first];
#pragma GCC unroll 16
                    for (long l = first + 1; l < k; ++l) s += row[l] * th[l];
#pragma GCC unroll 16
                    for (long l = std::max(k, first) + 1; l < mw; ++l) s += row[l] * th[l];
                } else if (sparse_rows) {
                    s = rows.dot(k, th);
                } else {
                    const double* row = WtW[k].data();
                    for (long l = 0; l < k; ++l) s += row[l] * th[l];
                    for (long l = k + 1; l < m; ++l) s += row[l] * th[l];
                }
                double mean = 0.0;
                if (!empty_fixed[k]) mean = (Wty[k] - s) / D[k];
                th[k] = mean + cond_sd[k] * *z++;
                // A skipped 0 times a non-finite effect would be NaN in the
                // plain sum: from here on every term is taken.
                if constexpr (W == 0)
                    if (sparse_rows && !std::isfinite(th[k])) sparse_rows = false;
                if (keep) {
                    mean_sum[k] += mean;
                    se2_sum[k] += cond_var[k];
                }
            }
            if constexpr (W == 0) {
                if (sampleVariances) {
                    std::fill(fit.begin(), fit.end(), 0.0);
                    for (long k = 0; k < p; ++k) {
                        const double* x = _X[k].data();
                        const double tk = th[k];
                        for (long j = 0; j < _n; ++j) fit[j] += x[j] * tk;
                    }
                    for (long k = p; k < m; ++k) {
                        const long u = k - p;
                        const double tk = th[k];
                        for (long e = 0; e < _U_r[u]; ++e) fit[_U_p[u][e]] += _U_v[u][e] * tk;
                    }
                    double ssr = 0.0;
                    for (long j = 0; j < _n; ++j) ssr += (_Y[j] - fit[j]) * (_Y[j] - fit[j]);
                    sigma[_r] = ssr / *z++;
                    for (long i = 0; i < _r; ++i) {
                        double ss = 0.0;
                        for (long k = factor_start[i]; k < factor_start[i + 1]; ++k) ss += th[k] * th[k];
                        sigma[i] = ss / *z++;
                    }
                    set_D();
                    set_cond();
                    if (keep)
                        for (long i = 0; i <= _r; ++i) var_draws[i][kept] = sigma[i];
                }
            }
            if (keep) ++kept;
        }
        if constexpr (W > 0) std::copy(local, local + W, theta.begin());
    };
    const auto drawn = [&](long b) {
        const long first = b * block, last = std::min(iterations, (b + 1) * block);
        if (sampleVariances)
            chain(std::integral_constant<long, 0>(), first, last, slot_of(b));
        else
            with_width<UNROLLED_EFFECTS>(m, [&](auto width) { chain(width, first, last, slot_of(b)); });
    };
    if (!run_ahead(nblocks, SLOTS, produce, transform, drawn)) {
        // One thread: each block drawn, then run.
        for (long b = 0; b < nblocks; ++b) {
            produce(b);
            transform(b);
            drawn(b);
        }
    }
    if (has_carry) gen.store(carry);

    const double n_kept = static_cast<double>(N);
    for (long k = 0; k < m; ++k) se2_sum[k] /= n_kept;

    _var_se.resize(_r + 1, 0.0);
    _var_p.resize(_r + 1, 0.0);
    if (sampleVariances) {
        for (long i = 0; i <= _r; ++i) {
            double mean = 0.0;
            for (long s = 0; s < N; ++s) mean += var_draws[i][s];
            mean /= static_cast<double>(N);
            double ss = 0.0;
            for (long s = 0; s < N; ++s) ss += (var_draws[i][s] - mean) * (var_draws[i][s] - mean);
            _var_comp[i] = mean;
            if (CommFunc::FloatNotEqual(mean, 0.0)) {
                _var_se[i] = std::sqrt(ss / static_cast<double>(N));
                const double t = CommFunc::FloatEqual(_var_se[i], 0.0) ? mixed_model::T_OF_ZERO_SE : std::fabs(mean / _var_se[i]);
                _var_p[i] = StatFunc::t_prob(static_cast<double>(N - 1), t, true);
            } else {
                _var_se[i] = 0.0;
                _var_p[i] = 1.0;
            }
        }
    }
    keep_span_covariances(WtW, N);
    keep_marginal_covariances(WtW);
    general_covariance(WtW, run);
}

void mixed_model::general_factor(long f) {
    if (f < 0 || f >= _r) throw "No such random factor! mixed_model::general_factor";
    if (std::find(_general.begin(), _general.end(), f) == _general.end()) _general.push_back(f);
}

void mixed_model::general_covariance(const matrix& WtW, GibbsRun& run) const {
    const long p = _X_c;
    const vector& sigma = _var_comp;
    // The general columns: the fixed ones, then those of the general
    // factors (in factor order), each with its prior.
    lvector cols;
    vector prior;
    for (long k = 0; k < p; ++k) {
        cols.push_back(k);
        prior.push_back(0.0);
    }
    for (long f = 0; f < _r; ++f) {
        if (std::find(_general.begin(), _general.end(), f) == _general.end()) continue;
        for (long l = 0; l < _Uu_c[f]; ++l) {
            cols.push_back(run.factor_start[f] + l);
            prior.push_back(sigma[_r] / sigma[f]);
        }
    }
    const std::size_t g = cols.size();
    if (g == 0) return;
    matrix B(g, vector(g, 0.0));
    for (std::size_t i = 0; i < g; ++i) {
        for (std::size_t j = 0; j < g; ++j) B[i][j] = WtW[cols[i]][cols[j]];
        B[i][i] += prior[i];
    }
    // A column with no information (0 on every observation) has no row in
    // the generalised inverse: its effect stays 0 with SE 0.
    MatFunc::SVDInversion(B, 1e-8);
    const double s2 = sigma[_r];
    for (std::size_t i = 0; i < g; ++i) run.se2[cols[i]] = B[i][i] > 0.0 ? s2 * B[i][i] : 0.0;
    // The fixed columns are the first p of the block, in place.
    run.block_cov.assign(run.blocks.size(), vector());
    for (std::size_t b = 0; b < run.blocks.size(); ++b) {
        const long first = run.blocks[b].first, w = run.blocks[b].second;
        vector& S = run.block_cov[b];
        S.assign(static_cast<std::size_t>(w * w), 0.0);
        for (long i = 0; i < w; ++i)
            for (long j = 0; j < w; ++j) S[static_cast<std::size_t>(i * w + j)] = s2 * B[first + i][first + j];
    }
}

void mixed_model::keep_span_covariances(const matrix& WtW, long N) {
    forget_combinations();
    _fit_p = _X_c;
    _cov_draws = N;
    const long m = static_cast<long>(WtW.size());
    lvector factor(static_cast<std::size_t>(m), -1);
    for (long i = 0, k = _X_c; i < _r; ++i)
        for (long l = 0; l < _Uu_c[i] && k < m; ++l, ++k) factor[k] = i;
    // sigma_e^2 (W_B'W_B + diag(sigma_e^2 / sigma_f^2))^-1: the covariance
    // of the span given the rest, at the components the chain ended with
    // (their posterior means when sampled). A span of one column gives the
    // level's own conditional variance.
    const vector& sigma = _var_comp;
    for (const auto& span : _cov_spans) {
        const long first = span.first, w = span.second;
        if (first < _X_c || first + w > m)
            throw "A span of random columns lies outside the model! mixed_model::MCMC";
        matrix M(static_cast<std::size_t>(w), vector(static_cast<std::size_t>(w), 0.0));
        for (long i = 0; i < w; ++i) {
            for (long j = 0; j < w; ++j) M[i][j] = WtW[first + i][first + j];
            M[i][i] += sigma[_r] / sigma[factor[first + i]];
        }
        MatFunc::SVDInversion(M, 1e-12);
        vector S(static_cast<std::size_t>(w * w), 0.0);
        for (long i = 0; i < w; ++i)
            for (long j = 0; j < w; ++j) S[static_cast<std::size_t>(i * w + j)] = sigma[_r] * M[i][j];
        _cov_span_cov.push_back(std::move(S));
    }
}

void mixed_model::keep_marginal_covariances(const matrix& WtW) {
    _marg_span_cov.clear();
    if (_marg_spans.empty()) return;
    const long m = static_cast<long>(WtW.size());
    const vector& sigma = _var_comp;
    // The effects the chain moves: a fixed column with information, a random
    // one whose factor has variance (the others stay at 0). Their joint
    // posterior is normal with covariance sigma_e^2 (W'W + prior)^-; the
    // generalised inverse leaves out what the fixed columns cannot tell apart.
    lvector cols, where(static_cast<std::size_t>(m), -1);
    vector prior;
    for (long k = 0; k < m; ++k) {
        long f = -1;
        for (long i = 0, c = _X_c; i < _r && k >= _X_c; c += _Uu_c[i], ++i)
            if (k < c + _Uu_c[i]) {
                f = i;
                break;
            }
        if (f < 0 && CommFunc::FloatEqual(WtW[k][k], 0.0)) continue;
        if (f >= 0 && !(sigma[f] > 0.0)) continue;
        where[k] = static_cast<long>(cols.size());
        cols.push_back(k);
        prior.push_back(f < 0 ? 0.0 : sigma[_r] / sigma[f]);
    }
    const std::size_t g = cols.size();
    matrix M(g, vector(g, 0.0));
    for (std::size_t i = 0; i < g; ++i) {
        for (std::size_t j = 0; j < g; ++j) M[i][j] = WtW[cols[i]][cols[j]];
        M[i][i] += prior[i];
    }
    if (g > 0) MatFunc::SVDInversion(M, 1e-10);
    for (const auto& span : _marg_spans) {
        const long first = span.first, w = span.second;
        if (first < _X_c || first + w > m)
            throw "A span of random columns lies outside the model! mixed_model::keep_marginal_covariances";
        vector S(static_cast<std::size_t>(w * w), 0.0);
        for (long i = 0; i < w; ++i)
            for (long j = 0; j < w; ++j) {
                const long a = where[first + i], b = where[first + j];
                if (a >= 0 && b >= 0) S[static_cast<std::size_t>(i * w + j)] = sigma[_r] * M[a][b];
            }
        _marg_span_cov.push_back(std::move(S));
    }
}

void mixed_model::announce_estimation(bool done) {
    if (done)
        std::cout << "GPU computing for MINQUE,GLS,LUP complete! " << "\n" << std::endl;
    else
        std::cout << "GPU computing for MINQUE,GLS,LUP begin......" << "\n" << std::endl;
}

void mixed_model::MCMC(bool sampleVariances, long N) { fit_chain(sampleVariances, N, true); }

void mixed_model::fit_chain(bool sampleVariances, long N, bool announce) {
    if (N < 1) throw "Invalid Gibbs sample size! mixed_model::MCMC";
    GibbsRun run;
    gibbs_chain(sampleVariances, N, nullptr, announce, run);
    const vector& mean_sum = run.mean_sum;
    const vector& se2 = run.se2;
    const lvector& factor_start = run.factor_start;
    const long p = _X_c;
    _b.assign(p, 0.0);
    _b_se.assign(p, 0.0);
    _b_t.assign(p, 0.0);
    _b_p.assign(p, 0.0);
    for (long k = 0; k < p; ++k) summarise_effect(mean_sum[k], se2[k], N, _b[k], _b_se[k], _b_t[k], _b_p[k]);
    _e_se.assign(_r, vector());
    _e_p.assign(_r, vector());
    double t_unused;
    for (long i = 0; i < _r; ++i) {
        const long ci = _Uu_c[i];
        _e_se[i].assign(ci, 0.0);
        _e_p[i].assign(ci, 0.0);
        for (long l = 0; l < ci; ++l) {
            const long k = factor_start[i] + l;
            summarise_effect(mean_sum[k], se2[k], N, _e[i][l], _e_se[i][l], t_unused, _e_p[i][l]);
        }
    }
}
