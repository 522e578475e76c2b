// The minimal-standard generator with a 32-entry shuffle table and the polar
// normal deviate, written once for any signed integer width. StatFunc keeps a
// 64-bit instance, CommFunc a separate 32-bit one; both give the same numbers
// for seeds from 1 to 2147483646. Not thread-safe: each instance is process state.
#ifndef VARNEX_COMMON_RANDOMCORE_H
#define VARNEX_COMMON_RANDOMCORE_H

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace RandomCore {

// 16807^e mod (2^31 - 1): the minimal-standard multiplier raised to e.
constexpr long long minstd_power(int e) {
    long long p = 1;
    for (int q = 0; q < e; ++q) p = p * 16807 % 2147483647;
    return p;
}

template <typename Int>
class MinStdShuffle {
public:
    static constexpr Int IA = 16807, IM = 2147483647, IQ = 127773, IR = 2836;
    static constexpr int NTAB = 32;
    static constexpr Int NDIV = 67108864;  // 1 + (IM - 1) / NTAB
    static constexpr double AM = 4.656612875245797e-10;  // 1 / IM
    static constexpr double RNMX = 0.9999999999999997;

    double ran1(Int& seed) {
        if (seed <= 0 || iy_ == 0) {
            // Negation through the unsigned type keeps the most negative seed defined.
            if (seed < 0)
                seed = static_cast<Int>(Unsigned(0) - static_cast<Unsigned>(seed));
            else
                seed = 1;
            if (seed < IM) return restart(seed);
            // Beyond the modulus the steps are not plain powers: take them one by one.
            pending_ = 0;
            for (int j = NTAB + 7; j >= 0; --j) {
                step(seed);
                if (j < NTAB) iv_[j] = seed;
            }
            iy_ = iv_[0];
        }
        if (pending_ != 0) fill_table();
        step(seed);
        const Int j = iy_ / NDIV;
        iy_ = iv_[j];
        iv_[j] = seed;
        const double u = AM * static_cast<double>(iy_);
        return u > RNMX ? RNMX : u;
    }

    // Leaves the generator and seed as k calls of ran1 would, without
    // forming the numbers: the steps and table moves alone.
    void skip(Int& seed, long k) {
        if (k <= 0) return;
        // The first draw takes any restart; the table of a restart is
        // written before the next draw, as ran1 does.
        ran1(seed);
        if (k > 1 && pending_ != 0) fill_table();
        long i = 1;
        if (seed > 0 && seed < IM && iy_ > 0) {
            // Eight states at a time from the last, s * IA^1 .. s * IA^8
            // (independent products), then their eight moves through the
            // table in order: the chain of table moves alone bounds the run.
            Int s = seed, iy = iy_;
            Int next[SKIP_LANES];
            for (; i + SKIP_LANES <= k; i += SKIP_LANES) {
                for (int l = 0; l < SKIP_LANES; ++l) next[l] = mersenne_mul(SKIP_POWERS[l], s);
                for (int l = 0; l < SKIP_LANES; ++l) iy = table_move(iy, next[l]);
                s = next[SKIP_LANES - 1];
            }
            seed = s;
            iy_ = iy;
        }
        for (; i < k; ++i) {
            step(seed);
            const Int j = iy_ / NDIV;
            iy_ = iv_[j];
            iv_[j] = seed;
        }
    }

    // k draws of ran1 in turn, each handed to f(u): the same numbers, and
    // the generator left as the k calls would leave it. The states of a
    // plain run are formed eight at a time from the last (as skip's), so
    // only the table moves chain from draw to draw. f must not use this
    // generator.
    template <class F>
    void draws(Int& seed, long k, F&& f) {
        long i = 0;
        // A restart, a pending table or a seed outside (0, IM) take ran1's
        // own path until the state is a plain one.
        for (; i < k && !(seed > 0 && seed < IM && iy_ > 0 && pending_ == 0); ++i) f(ran1(seed));
        if (i >= k) return;
        Int s = seed, iy = iy_;
        Int next[SKIP_LANES];
        for (; i + SKIP_LANES <= k; i += SKIP_LANES) {
            for (int l = 0; l < SKIP_LANES; ++l) next[l] = mersenne_mul(SKIP_POWERS[l], s);
            for (int l = 0; l < SKIP_LANES; ++l) {
                iy = table_move(iy, next[l]);
                f(uniform_of(iy));
            }
            s = next[SKIP_LANES - 1];
        }
        for (; i < k; ++i) {
            step(s);
            iy = table_move(iy, s);
            f(uniform_of(iy));
        }
        seed = s;
        iy_ = iy;
    }

    // Takes the uniform draws' state of another instance (the shuffle table,
    // its last output and a pending restart) and keeps this one's stored
    // normal deviate: as if this instance had made the other's ran1 calls
    // since the other's last restart.
    void take_uniform_state(const MinStdShuffle& o) {
        for (int j = 0; j < NTAB; ++j) iv_[j] = o.iv_[j];
        iy_ = o.iy_;
        pending_ = o.pending_;
        pending_j_ = o.pending_j_;
    }

    double gasdev(Int& seed) {
        double v;
        if (take_stored(seed, v)) return v;
        double x1, x2, r;
        polar_pair(seed, x1, x2, r);
        const double fac = polar_factor(r);
        store(x1 * fac);
        return x2 * fac;
    }

    // gasdev in pieces, for callers that draw many normal deviates ahead and
    // transform them elsewhere. gasdev returns the stored second deviate of
    // the last pair when there is one (take_stored), else draws a new pair
    // (polar_pairs: the generator's steps and the acceptance test alone),
    // returns x2 * f and stores x1 * f, f = polar_factor(r) (polar_values).
    bool take_stored(const Int& seed, double& v) {
        if (seed < 0) {
            iset_ = 0;
            return false;
        }
        if (!iset_) return false;
        iset_ = 0;
        v = gset_;
        return true;
    }
    void store(double v) {
        gset_ = v;
        iset_ = 1;
    }
    static double polar_factor(double r) { return std::sqrt(-2.0 * std::log(r) / r); }

    // The accepted points (x1, x2) and r = x1^2 + x2^2 of the next `pairs`
    // new pairs, leaving the generator as that many pair draws of gasdev do.
    void polar_pairs(Int& seed, long pairs, double* x1, double* x2, double* r) {
        long n = 0;
        // A restart, a pending table or a seed outside (0, IM) take ran1's
        // own path until the state is a plain one.
        while (n < pairs && !(seed > 0 && seed < IM && iy_ != 0 && pending_ == 0)) {
            polar_pair(seed, x1[n], x2[n], r[n]);
            ++n;
        }
        // The state in locals (no store of the seed between steps), and every
        // attempt's two uniforms drawn whatever its outcome: a rejected point
        // is overwritten by the next attempt.
        // The second state is IA^2 * s mod IM, from s: the two steps of an
        // attempt do not wait for each other.
        Int s = seed, iy = iy_;
        while (n < pairs) {
            const Int s1 = mersenne_mul(IA, s);
            const Int s2 = mersenne_mul(IA2, s);
            s = s2;
            iy = table_move(iy, s1);
            const double u1 = uniform_of(iy);
            iy = table_move(iy, s2);
            const double u2 = uniform_of(iy);
            const double a = 2.0 * u1 - 1.0;
            const double b = 2.0 * u2 - 1.0;
            const double rr = a * a + b * b;
            x1[n] = a;
            x2[n] = b;
            r[n] = rr;
            n += (rr >= 1.0 || rr == 0.0) ? 0 : 1;
        }
        seed = s;
        iy_ = iy;
    }

    // The deviates of `pairs` pairs in gasdev's order (x2 f, x1 f each).
    static void polar_values(long pairs, const double* x1, const double* x2, const double* r, double* out) {
        for (long i = 0; i < pairs; ++i) {
            const double fac = polar_factor(r[i]);
            out[2 * i] = x2[i] * fac;
            out[2 * i + 1] = x1[i] * fac;
        }
    }

    // n deviates gasdev * sqrt(variance) + mean, drawn in index order.
    template <typename Count>
    void gasdev_seq(Int& seed, std::vector<double>& v, Count n, double mean, double variance) {
        v.clear();
        if (n <= 0) return;
        v.resize(static_cast<size_t>(n));
        const double sd = std::sqrt(variance);
        for (auto& e : v) e = gasdev(seed) * sd + mean;
    }

private:
    using Unsigned = std::make_unsigned_t<Int>;

    // IA^k mod IM for k = 0 .. NTAB + 9: the state k steps after s is
    // IA^k * s mod IM, which the steps compute exactly for 0 < s < IM.
    struct Powers {
        long long p[NTAB + 10];
        constexpr Powers() : p() {
            p[0] = 1;
            for (int k = 1; k < NTAB + 10; ++k) p[k] = p[k - 1] * IA % IM;
        }
    };
    static constexpr Powers POW{};
    static Int state(Int s0, int k) { return static_cast<Int>(POW.p[k] * static_cast<long long>(s0) % IM); }

    // The first draw after a restart from s0 without building the table: it
    // would hold iv[j] = state(NTAB + 8 - j), and the draw reads iv[j] for
    // j = state(NTAB + 8) / NDIV and puts the next state there.
    double restart(Int& seed) {
        const Int s0 = seed;
        const Int top = state(s0, NTAB + 8);
        const Int j = top / NDIV;
        seed = state(s0, NTAB + 9);
        iy_ = state(s0, NTAB + 8 - static_cast<int>(j));
        pending_ = s0;
        pending_j_ = j;
        const double u = AM * static_cast<double>(iy_);
        return u > RNMX ? RNMX : u;
    }

    // Writes the table of the pending restart as the step-by-step fill and
    // its first draw would have left it.
    void fill_table() {
        for (int j = 0; j < NTAB; ++j) iv_[j] = state(pending_, NTAB + 8 - j);
        iv_[pending_j_] = state(pending_, NTAB + 9);
        pending_ = 0;
    }
    // One accepted polar point through ran1.
    void polar_pair(Int& seed, double& x1, double& x2, double& r) {
        do {
            x1 = 2.0 * ran1(seed) - 1.0;
            x2 = 2.0 * ran1(seed) - 1.0;
            r = x1 * x1 + x2 * x2;
        } while (r >= 1.0 || r == 0.0);
    }

    // a * s mod IM for 0 < s < IM and 0 < a < IM below 2^32, by the Mersenne
    // reduction (IM = 2^31 - 1): a * s < 2^62, so one reduction leaves less
    // than 2 IM, and the residue is never 0 (IM is prime). With a = IA it is
    // what step() computes by Schrage's form in that range, with a shorter
    // chain of dependent operations.
    static constexpr long long IA2 = static_cast<long long>(IA) * IA;  // IA^2 < IM
    // IA^e mod IM for e = 1 .. SKIP_LANES (skip's steps ahead).
    static constexpr int SKIP_LANES = 8;
    static constexpr long long SKIP_POWERS[SKIP_LANES] = {minstd_power(1), minstd_power(2), minstd_power(3),
                                                          minstd_power(4), minstd_power(5), minstd_power(6),
                                                          minstd_power(7), minstd_power(8)};
    static Int mersenne_mul(long long a, Int s) {
        const unsigned long long p = static_cast<unsigned long long>(a) * static_cast<unsigned long long>(s);
        unsigned long long q = (p & static_cast<unsigned long long>(IM)) + (p >> 31);
        if (q >= static_cast<unsigned long long>(IM)) q -= static_cast<unsigned long long>(IM);
        return static_cast<Int>(q);
    }
    // ran1's move through the shuffle table for the new state s; iy is
    // positive, so its quotient by NDIV is a shift.
    Int table_move(Int iy, Int s) {
        const Int j = static_cast<Int>(static_cast<Unsigned>(iy) / static_cast<Unsigned>(NDIV));
        const Int out = iv_[j];
        iv_[j] = s;
        return out;
    }
    static double uniform_of(Int iy) {
        const double u = AM * static_cast<double>(iy);
        return u > RNMX ? RNMX : u;
    }

    static void step(Int& s) {
        const Int k = s / IQ;
        s = IA * (s - k * IQ) - IR * k;
        if (s < 0) s += IM;
    }

    Int iv_[NTAB] = {};
    Int iy_ = 0;
    // A restart whose shuffle table is not written yet (0: none pending).
    // Callers that restart before every draw (the fixed small floors of the
    // mixed model) never need the table, so it is filled only when a draw
    // continues from it.
    Int pending_ = 0;
    Int pending_j_ = 0;
    int iset_ = 0;
    double gset_ = 0.0;
};

}  // namespace RandomCore

#endif
