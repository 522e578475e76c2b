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

namespace {

using vector = mixed_model::vector;
using matrix = mixed_model::matrix;
using lvector = mixed_model::lvector;
using lmatrix = mixed_model::lmatrix;

// Every random deviate of a chain (a normal one per effect, then the
// chi-square ones of the variances) depends on the generator alone, never on
// the values drawn: they are drawn in their order in blocks of iterations,
// by other threads ahead of the chain where there are some (produce, then
// transform), and the chain reads them in the same order (slot).
class ChainDeviates {
public:
    static constexpr long SLOTS = 8;
    // chi_df: the degrees of freedom of the variances' chi-square deviates,
    // residual first (none: normal deviates alone).
    ChainDeviates(RandomCore::MinStdShuffle<long>& gen, long& seed, long iterations, long m, const vector& chi_df)
        : gen_(gen), seed_(seed), iterations_(iterations), m_(m), chi_df_(chi_df),
          per_it_(m + static_cast<long>(chi_df.size())) {
        // Blocks of 1024 iterations, fewer where there are many effects: a
        // slot holds at most 2^16 deviates (the buffers stay within about 10 MB).
        block = std::max(1L, std::min(1024L, 65536 / per_it_));
        nblocks = (iterations + block - 1) / block;
        const long slots = std::min(nblocks, SLOTS);
        max_pairs_ = (block * m + 1) / 2;
        // The deviates of the blocks in flight, then (normal deviates alone)
        // the polar method's points of each.
        devs_ = chain_buffer(static_cast<std::size_t>(slots * block * per_it_) +
                             (normal_only() ? static_cast<std::size_t>(slots * 3 * max_pairs_) : 0));
        polar_ = devs_ + slots * block * per_it_;
        if (normal_only()) has_carry_ = gen_.take_stored(seed_, carry_);
    }
    long block = 0, nblocks = 0;
    // The deviates of block b (iterations b block .. (b + 1) block - 1).
    double* slot(long b) const { return devs_ + (b % SLOTS) * block * per_it_; }
    void produce(long b);
    void transform(long b);
    // A normal deviate left over goes back to the generator.
    void finish() {
        if (has_carry_) gen_.store(carry_);
    }

private:
    bool normal_only() const { return chi_df_.empty(); }
    double* points(long b) const { return polar_ + (b % SLOTS) * 3 * max_pairs_; }
    RandomCore::MinStdShuffle<long>& gen_;
    long& seed_;
    const long iterations_, m_;
    const vector& chi_df_;
    const long per_it_;
    long max_pairs_ = 0;
    double* devs_ = nullptr;
    double* polar_ = nullptr;
    double carry_ = 0.0;
    bool has_carry_ = false;
    long whole_pairs_[SLOTS] = {}, pair_start_[SLOTS] = {};
};

// Normal deviates alone (no variance sampled): the polar method's points of
// a block are drawn first (the generator's steps and the acceptance test:
// the sequential part) and transformed apart, as gasdev would draw and
// transform them one by one. A pair split between two blocks leaves its
// second deviate for the next; a deviate stored by an earlier gasdev comes
// first, and one left at the end is stored back.
void ChainDeviates::produce(long b) {
    double* z = slot(b);
    const long first = b * block, last = std::min(iterations_, (b + 1) * block);
    if (normal_only()) {
        const long need = (last - first) * m_;
        long pos = 0;
        if (has_carry_) {
            z[pos++] = carry_;
            has_carry_ = false;
        }
        const long rest = need - pos, full = rest / 2;
        double* x1 = points(b);
        double* x2 = x1 + max_pairs_;
        double* r = x2 + max_pairs_;
        gen_.polar_pairs(seed_, (rest + 1) / 2, x1, x2, r);
        whole_pairs_[b % SLOTS] = full;
        pair_start_[b % SLOTS] = pos;
        if (rest % 2 != 0) {
            const double fac = RandomCore::MinStdShuffle<long>::polar_factor(r[full]);
            z[need - 1] = x2[full] * fac;
            carry_ = x1[full] * fac;
            has_carry_ = true;
        }
        return;
    }
    for (long it = first; it < last; ++it) {
        // From the caller's generator: the blocks may be drawn on another
        // thread, whose own generator is another one.
        for (long k = 0; k < m_; ++k) *z++ = gen_.gasdev(seed_);
        for (double df : chi_df_) *z++ = chidev_of(gen_, seed_, df);
    }
}

void ChainDeviates::transform(long b) {
    if (!normal_only()) return;
    const double* x1 = points(b);
    RandomCore::MinStdShuffle<long>::polar_values(whole_pairs_[b % SLOTS], x1, x1 + max_pairs_, x1 + 2 * max_pairs_,
                                                  slot(b) + pair_start_[b % SLOTS]);
}

// The model's parts that a chain drawing the variances reads: the fixed
// columns, the random ones (stored sparse), the observations.
struct ChainData {
    const matrix& X;
    const lvector& U_r;
    const lmatrix& U_p;
    const matrix& U_v;
    const vector& Y;
    long n, r;
};

// The state of a chain: the effects, the variance components (the
// residual's last), the diagonal D of the equations with the priors and
// every effect's variance given the rest, with its square root.
struct ChainState {
    const matrix& WtW;
    long m, r;
    lvector factor;  // of every effect (-1 for a fixed column)
    vector sigma, D, theta, cond_var, cond_sd;
    // A fixed column that is 0 on every observation has no information: its
    // effect stays 0 instead of dividing by a zero diagonal.
    std::vector<char> empty_fixed;

    ChainState(const matrix& wtw, long p, const lvector& Uu_c, const vector& var_comp)
        : WtW(wtw), m(static_cast<long>(wtw.size())), r(static_cast<long>(var_comp.size()) - 1),
          factor(static_cast<std::size_t>(m), -1), sigma(var_comp), D(static_cast<std::size_t>(m), 0.0),
          theta(static_cast<std::size_t>(m), 0.0), cond_var(static_cast<std::size_t>(m), 0.0),
          cond_sd(static_cast<std::size_t>(m), 0.0), empty_fixed(static_cast<std::size_t>(m), 0) {
        for (long i = 0, k = p; i < r; ++i)
            for (long l = 0; l < Uu_c[i]; ++l, ++k) factor[k] = i;
        set_D();
        set_cond();
    }
    void set_D() {
        for (long k = 0; k < m; ++k) {
            if (factor[k] < 0) {
                D[k] = WtW[k][k];
                empty_fixed[k] = CommFunc::FloatEqual(D[k], 0.0) ? 1 : 0;
            } else {
                D[k] = WtW[k][k] + sigma[r] / sigma[factor[k]];
            }
        }
    }
    // Fixed while the variance components are.
    void set_cond() {
        for (long k = 0; k < m; ++k) {
            cond_var[k] = empty_fixed[k] ? 0.0 : sigma[r] / D[k];
            cond_sd[k] = std::sqrt(cond_var[k]);
        }
    }
};

// The variances' step of an iteration (after the effects' sweep): the
// residual's from the sum of squared residuals, every factor's from its
// effects, each over its chi-square deviate; kept draws by [factor][draw].
class VarianceDraws {
public:
    VarianceDraws(const ChainData& d, const lvector& factor_start, long p, long N)
        : d_(d), factor_start_(factor_start), p_(p), draws_(d.r + 1, vector(N, 0.0)), fit_(d.n, 0.0) {}
    void draw(ChainState& st, const double* th, const double*& z, bool keep, long kept);
    // Posterior means of the draws into comp, their SDs into se, t tests (N -
    // 1 degrees of freedom) into pval.
    void summarise(long N, vector& comp, vector& se, vector& pval) const;

private:
    const ChainData& d_;
    const lvector& factor_start_;
    long p_;
    matrix draws_;
    vector fit_;
};

void VarianceDraws::draw(ChainState& st, const double* th, const double*& z, bool keep, long kept) {
    const long m = st.m, n = d_.n, r = d_.r;
    std::fill(fit_.begin(), fit_.end(), 0.0);
    for (long k = 0; k < p_; ++k) {
        const double* x = d_.X[k].data();
        const double tk = th[k];
        for (long j = 0; j < n; ++j) fit_[j] += x[j] * tk;
    }
    for (long k = p_; k < m; ++k) {
        const long u = k - p_;
        const double tk = th[k];
        for (long e = 0; e < d_.U_r[u]; ++e) fit_[d_.U_p[u][e]] += d_.U_v[u][e] * tk;
    }
    double ssr = 0.0;
    for (long j = 0; j < n; ++j) ssr += (d_.Y[j] - fit_[j]) * (d_.Y[j] - fit_[j]);
    st.sigma[r] = ssr / *z++;
    for (long i = 0; i < r; ++i) {
        double ss = 0.0;
        for (long k = factor_start_[i]; k < factor_start_[i + 1]; ++k) ss += th[k] * th[k];
        st.sigma[i] = ss / *z++;
    }
    st.set_D();
    st.set_cond();
    if (keep)
        for (long i = 0; i <= r; ++i) draws_[i][kept] = st.sigma[i];
}

void VarianceDraws::summarise(long N, vector& comp, vector& se, vector& pval) const {
    for (long i = 0; i <= d_.r; ++i) {
        double mean = 0.0;
        for (long s = 0; s < N; ++s) mean += draws_[i][s];
        mean /= static_cast<double>(N);
        double ss = 0.0;
        for (long s = 0; s < N; ++s) ss += (draws_[i][s] - mean) * (draws_[i][s] - mean);
        comp[i] = mean;
        if (CommFunc::FloatNotEqual(mean, 0.0)) {
            se[i] = std::sqrt(ss / static_cast<double>(N));
            const double t = CommFunc::FloatEqual(se[i], 0.0) ? mixed_model::T_OF_ZERO_SE : std::fabs(mean / se[i]);
            pval[i] = StatFunc::t_prob(static_cast<double>(N - 1), t, true);
        } else {
            se[i] = 0.0;
            pval[i] = 1.0;
        }
    }
}

// The sweeps of a chain: iterations first .. last - 1, every effect drawn
// given the rest, keeping every tenth iteration's conditional means and
// variances from iteration N on. Each effect's mean waits for the effect
// before: that sweep is the chain's critical path.
class ChainSweep {
public:
    ChainSweep(ChainState& st, const matrix& WtW, const vector& Wty, long N, VarianceDraws* variances, vector& mean_sum,
               vector& se2_sum)
        : st_(st), WtW_(WtW), Wty_(Wty), m_(st.m), N_(N), variances_(variances), mean_sum_(mean_sum),
          se2_sum_(se2_sum) {
        // W'W by rows in one piece, fixed for the whole chain, where the
        // sweep unrolls (few effects); otherwise its rows are read in place,
        // or only their entries that are not 0 where most are (indicators of
        // environments, blocks and their interactions meet only within their
        // own records).
        if (m_ <= UNROLLED_EFFECTS && !variances_) {
            wtw_.resize(static_cast<std::size_t>(m_ * m_));
            for (long k = 0; k < m_; ++k) std::copy(WtW[k].begin(), WtW[k].end(), wtw_.begin() + k * m_);
        }
        sparse_rows_ = m_ > UNROLLED_EFFECTS && rows_.build(WtW) &&
                       std::all_of(st.theta.begin(), st.theta.end(), [](double v) { return std::isfinite(v); });
    }
    // The iterations, their deviates read from z in the order they were
    // drawn. Where the number of effects is a small constant (width, 0 for
    // any) the effects stay in registers and the loops unroll; the terms of
    // every sum and their order are the same.
    template <class Width>
    void run(Width width, long first, long last, const double* z);
    // The chain's iterations of block b of the deviates.
    void run_block(const ChainDeviates& dev, long b, long iterations) {
        const long first = b * dev.block, last = std::min(iterations, (b + 1) * dev.block);
        if (variances_)
            run(std::integral_constant<long, 0>(), first, last, dev.slot(b));
        else
            with_width<UNROLLED_EFFECTS>(m_, [&](auto width) { run(width, first, last, dev.slot(b)); });
    }

private:
    ChainState& st_;
    const matrix& WtW_;
    const vector& Wty_;
    const long m_, N_;
    VarianceDraws* variances_;
    vector& mean_sum_;
    vector& se2_sum_;
    std::vector<double> wtw_;
    OffDiagonalRows rows_;
    bool sparse_rows_ = false;
    long kept_ = 0;
};

template <class Width>
void ChainSweep::run(Width, long first, long last, const double* z) {
    constexpr long W = Width::value;
    const long m = m_;
    const long mw = W > 0 ? W : m;
    vector& theta = st_.theta;
    const vector& D = st_.D;
    const vector& cond_var = st_.cond_var;
    const vector& cond_sd = st_.cond_sd;
    const std::vector<char>& empty_fixed = st_.empty_fixed;
    double local[W > 0 ? W : 1];
    double* th = theta.data();
    if constexpr (W > 0) {
        std::copy(theta.begin(), theta.end(), local);
        th = local;
    }
    for (long it = first; it < last; ++it) {
        const bool keep = it >= N_ && it % 10 == 0;
#pragma GCC unroll 16
        for (long k = 0; k < mw; ++k) {
            double s = 0.0;
            if constexpr (W > 0) {
                // The first term opens the sum instead of 0 + term: one add
                // less on the sweep's path. The two differ only where the
                // term is -0, and then the sums only in the sign of a zero,
                // which Wty[k] - s does not show (Wty[k], a sum from +0, is
                // never -0).
                const double* row = wtw_.data() + k * mw;
                const long first_l = k == 0 ? 1 : 0;
                if (first_l < mw) s = row[first_l] * th[first_l];
#pragma GCC unroll 16
                for (long l = first_l + 1; l < k; ++l) s += row[l] * th[l];
#pragma GCC unroll 16
                for (long l = std::max(k, first_l) + 1; l < mw; ++l) s += row[l] * th[l];
            } else if (sparse_rows_) {
                s = rows_.dot(k, th);
            } else {
                const double* row = WtW_[k].data();
                for (long l = 0; l < k; ++l) s += row[l] * th[l];
                for (long l = k + 1; l < m; ++l) s += row[l] * th[l];
            }
            double mean = 0.0;
            if (!empty_fixed[k]) mean = (Wty_[k] - s) / D[k];
            th[k] = mean + cond_sd[k] * *z++;
            // A skipped 0 times a non-finite effect would be NaN in the plain
            // sum: from here on every term is taken.
            if constexpr (W == 0)
                if (sparse_rows_ && !std::isfinite(th[k])) sparse_rows_ = false;
            if (keep) {
                mean_sum_[k] += mean;
                se2_sum_[k] += cond_var[k];
            }
        }
        if constexpr (W == 0)
            if (variances_) variances_->draw(st_, th, z, keep, kept_);
        if (keep) ++kept_;
    }
    if constexpr (W > 0) std::copy(local, local + W, theta.begin());
}

}  // namespace

long mixed_model::gibbs_equations(const matrix* C, matrix& WtW, vector& Wty) const {
    std::vector<const vector*> W;
    const long m = CalcuWtW(W, WtW);
    const long p = _X_c;
    Wty.assign(m, 0.0);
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
    return m;
}

void mixed_model::gibbs_chain(bool sampleVariances, long N, const matrix* C, bool announce, GibbsRun& run) {
    matrix WtW;
    vector Wty;
    const long m = gibbs_equations(C, WtW, Wty);
    const long p = _X_c;

    set_method(5, 1, 1);
    if (announce) announce_estimation(false);
    var_est();
    fixed_eff_est(false);
    random_eff_pre();
    if (announce) announce_estimation(true);

    ChainState st(WtW, p, _Uu_c, _var_comp);
    for (long k = 0; k < p; ++k) st.theta[k] = _b[k];
    for (long i = 0, k = p; i < _r; ++i)
        for (long l = 0; l < _Uu_c[i]; ++l, ++k) st.theta[k] = _e[i][l];

    run.m = m;
    // The sums of the kept conditional variances (the general columns' are
    // replaced after the chain).
    run.mean_sum.assign(m, 0.0);
    run.se2.assign(m, 0.0);
    for (const auto& b : run.blocks)
        if (b.first < 0 || b.second < 0 || b.first + b.second > p)
            throw "A block of fixed columns lies outside the model! mixed_model::gibbs_chain";
    run.factor_start.assign(_r + 1, p);
    for (long i = 1; i <= _r; ++i) run.factor_start[i] = run.factor_start[i - 1] + _Uu_c[i - 1];

    const ChainData data{_X, _U_r, _U_p, _U_v, _Y, _n, _r};
    std::unique_ptr<VarianceDraws> variances;
    vector chi_df;
    if (sampleVariances) {
        variances = std::make_unique<VarianceDraws>(data, run.factor_start, p, N);
        chi_df.push_back(static_cast<double>(_n + 2));
        for (long i = 0; i < _r; ++i) chi_df.push_back(static_cast<double>(_Uu_c[i] + 2));
    }
    const long iterations = 11 * N;
    ChainDeviates dev(StatFunc::generator(), _seed, iterations, m, chi_df);
    ChainSweep sweep(st, WtW, Wty, N, variances.get(), run.mean_sum, run.se2);
    const auto produce = [&](long b) { dev.produce(b); };
    const auto transform = [&](long b) { dev.transform(b); };
    const auto drawn = [&](long b) { sweep.run_block(dev, b, iterations); };
    if (!run_ahead(dev.nblocks, ChainDeviates::SLOTS, produce, transform, drawn)) {
        // One thread: each block drawn, then run.
        for (long b = 0; b < dev.nblocks; ++b) {
            produce(b);
            transform(b);
            drawn(b);
        }
    }
    dev.finish();

    const double n_kept = static_cast<double>(N);
    for (long k = 0; k < m; ++k) run.se2[k] /= n_kept;
    _var_se.resize(_r + 1, 0.0);
    _var_p.resize(_r + 1, 0.0);
    if (variances) variances->summarise(N, _var_comp, _var_se, _var_p);
    run.C = C;
    if (_line_of.empty()) {
        _line_rho = 0.0;
    } else {
        vector theta(static_cast<std::size_t>(m));
        for (long k = 0; k < m; ++k) theta[k] = run.mean_sum[k] / n_kept;
        line_share(theta);
    }
    keep_span_covariances(WtW, N, C);
    keep_marginal_covariances(WtW, C);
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
    matrix B;
    line_gram(cols, WtW, run.C, B);
    for (std::size_t i = 0; i < g; ++i) B[i][i] += prior[i];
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

void mixed_model::keep_span_covariances(const matrix& WtW, long N, const matrix* C) {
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
            throw "A span of random columns lies outside the model! mixed_model::keep_span_covariances";
        lvector cols(static_cast<std::size_t>(w));
        for (long i = 0; i < w; ++i) cols[i] = first + i;
        matrix M;
        line_gram(cols, WtW, C, M);
        for (long i = 0; i < w; ++i) M[i][i] += sigma[_r] / sigma[factor[first + i]];
        MatFunc::SVDInversion(M, 1e-12);
        vector S(static_cast<std::size_t>(w * w), 0.0);
        for (long i = 0; i < w; ++i)
            for (long j = 0; j < w; ++j) S[static_cast<std::size_t>(i * w + j)] = sigma[_r] * M[i][j];
        _cov_span_cov.push_back(std::move(S));
    }
}

void mixed_model::keep_marginal_covariances(const matrix& WtW, const matrix* C) {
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
    matrix M;
    line_gram(cols, WtW, C, M);
    for (std::size_t i = 0; i < g; ++i) M[i][i] += prior[i];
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
