// Founder-allele and founder-pair coefficients of a multi-way cross.
//
// The class probabilities of an individual at a locus are q .* L .* R, where
// L and R are the likelihoods of its marker texts on either side: the row
// sums of the product of the step matrices out to the nearest marker with a
// homozygous text (beyond it the texts no longer depend on the locus). The
// product is folded back from that marker as a vector, so an observed text
// costs one column of its step matrix, O(G) a step, and only a missing one a
// full matrix-vector product. The steps between markers come from the
// read-only tables; only the first step of each side, from the locus, is
// computed per call, once for all individuals.
#include <algorithm>
#include <vector>

#include "common/CommFunc.h"
#include "common/GenetFunc.h"
#include "crosses/data_MT.h"

namespace {

// Walks of up to this many classes keep their buffers on the stack.
constexpr long kStackClasses = 36;

// Two n x n step matrices plus the four vectors u, w, L and R. For n = 36 that is 2592 + 144 =
// 2736 doubles. carve must hand out exactly this much.
std::size_t walk_doubles(long n) { return static_cast<std::size_t>(2 * n * n + 4 * n); }

void carve(data_MT::Walk& wk, long n, double* b) {
    wk.n = n;
    wk.bufL = b;
    wk.bufR = b + n * n;
    wk.u = b + 2 * n * n;
    wk.w = wk.u + n;
    wk.L = wk.w + n;
    wk.R = wk.L + n;
    // Default targets only: marker_probs points these at the read-only tables instead, so the
    // walks must read the first steps through firstL and firstR.
    wk.firstL = wk.bufL;
    wk.firstR = wk.bufR;
}

// Runs fn with the buffers of one walk of n classes: on the stack up to 36
// classes, else in a buffer owned by the thread (grown once, then reused).
template <class Fn>
void with_walk(long n, Fn fn) {
    // The buffers start with unspecified contents, so fn has to fill a first step before a side
    // reads it. Nothing in wk may be kept after fn returns: the stack buffer is gone by then, and
    // the thread's buffer is overwritten by later walks.
    data_MT::Walk wk;
    if (n <= kStackClasses) {
        double buf[2 * kStackClasses * kStackClasses + 4 * kStackClasses];
        carve(wk, n, buf);
        fn(wk);
        return;
    }
    thread_local std::vector<double> big;
    if (big.size() < walk_doubles(n)) big.resize(walk_doubles(n));
    carve(wk, n, big.data());
    fn(wk);
}

}  // namespace

void data_MT::check_indexed() const {
    // Catches an object filled in memory without a call to index_genotypes, before any table is
    // subscripted.
    if (_class_of.size() != static_cast<std::size_t>(_LG_num) ||
        _step_right.size() != static_cast<std::size_t>(_LG_num)) {
        throw "The genotypes of the multi-way cross are not indexed! data_MT";
    }
}

// The order of the tests matters: chr is checked before it subscripts the marker counts and
// _class_of. mkR has no upper bound because a value past the last marker means an empty right
// side, just as mkL = -1 means an empty left one. The last test bounds indi through the table
// size: with 5 markers and 3 individuals the table has 15 entries, so indi = 2 passes (15 <= 15)
// and indi = 3 fails (20).
void data_MT::check_locus(long indi, long chr, long mkL, long mkR, double rL, double rR, long mk0) const {
    const bool ok = indi >= 0 && chr >= 0 && chr < _LG_num && mkR >= 0 && rL >= 0.0 && rL <= 0.5 && rR >= 0.0 &&
                    rR <= 0.5 && mkL >= -1 && mkL < _mk_num_per_LG[chr] && mk0 >= -1 && mk0 < _mk_num_per_LG[chr] &&
                    static_cast<std::size_t>((indi + 1) * _mk_num_per_LG[chr]) <= _class_of[chr].size();
    if (!ok) throw "Illegal inputted parameters! data::calcu_pk";
}

// Runs in two passes: outwards from mk to find where the walk may stop, then back to mk, folding
// one step matrix at a time into a vector. u receives the result and w is scratch, so the two must
// not overlap.
void data_MT::side(double* u, double* w, const double* first, long indi, long chr, long mk, bool rightward) const {
    const long n = walk_classes();
    const long F = _cross_category;
    const long nm = _mk_num_per_LG[chr];
    std::fill(u, u + n, 1.0);
    // With no marker on this side every class is equally likely, so the ones stand and first is
    // never read.
    if (rightward ? mk >= nm : mk < 0) return;
    const std::int16_t* cls = &_class_of[chr][static_cast<std::size_t>(indi * nm)];
    const long step = rightward ? 1 : -1;
    long stop = mk;
    for (;;) {
        const long c = cls[stop];
        // Only a homozygous text or the end of the chromosome stops the search; pair texts and
        // missing ones are walked through. With F = 4 and classes -1, 5, 2 at markers 3, 4, 5, a
        // rightward walk from 3 stops at 5 and folds back over 5, 4, 3.
        if ((c >= 0 && c < F) || (rightward ? stop + 1 >= nm : stop == 0)) break;
        stop += step;
    }
    const std::vector<double>& table = rightward ? _step_right[chr] : _step_left[chr];
    const std::size_t sq = static_cast<std::size_t>(n * n);
    double* a = u;
    double* b = w;
    for (long k = stop;; k -= step) {
        // Both tables are indexed by the marker a step arrives at, so k selects the right matrix
        // in either direction. The step into mk itself starts at the locus, not at a neighbouring
        // marker, and therefore comes from first.
        const double* M = k == mk ? first : &table[static_cast<std::size_t>(k) * sq];
        const long c = cls[k];
        if (c >= 0) {
            // An observed class leaves one term of the row sum, so one column of M is enough.
            const double uc = a[c];
            for (long i = 0; i < n; ++i) b[i] = M[i * n + c] * uc;
        } else {
            for (long i = 0; i < n; ++i) {
                const double* row = M + i * n;
                double s = 0.0;
                for (long j = 0; j < n; ++j) s += row[j] * a[j];
                b[i] = s;
            }
        }
        // After the swap a holds the newest vector and b may be overwritten in the next round.
        std::swap(a, b);
        if (k == mk) break;
    }
    // An odd number of steps leaves the result in the scratch buffer: after three steps a points
    // to w.
    if (a != u) std::copy(a, a + n, u);
}

// The matrices depend on the locus but not on the individual, so one call serves a whole loop over
// lines. A side without a marker is skipped; its buffer stays unset, which is fine because side
// returns before reading it.
void data_MT::first_steps(Walk& wk, long chr, long mkL, long mkR, double rL, double rR, long mk0) const {
    if (mkL >= 0) {
        step_matrix(wk.bufL, chr, rL, mk0, mkL);
        wk.firstL = wk.bufL;
    }
    if (mkR < _mk_num_per_LG[chr]) {
        step_matrix(wk.bufR, chr, rR, mk0, mkR);
        wk.firstR = wk.bufR;
    }
}

void data_MT::class_probs(double* p, Walk& wk, long indi, long chr, long mkL, long mkR, long mk0,
                          const double* q) const {
    const long n = wk.n;
    const long G = class_num();
    // wk.u is scratch for both calls, while the results stay apart in wk.L and wk.R.
    side(wk.L, wk.u, wk.firstL, indi, chr, mkL, false);
    side(wk.R, wk.u, wk.firstR, indi, chr, mkR, true);
    const long c0 = mk0 >= 0 ? geno_class(chr, indi, mk0) : -1;
    double s = 0.0;
    for (long a = 0; a < n; ++a) {
        // On an observed marker only its own class keeps weight. Otherwise, with q = 0.5, 0.5 and
        // L = R = 0.9, 0.1, the products 0.405 and 0.005 are scaled to about 0.988 and 0.012.
        p[a] = (c0 < 0 || a == c0) ? q[a] * wk.L[a] * wk.R[a] : 0.0;
        s += p[a];
    }
    // Homozygous lines walk the F founder classes only; the pair classes must still be zeroed
    // because founder_content reads them.
    for (long a = n; a < G; ++a) p[a] = 0.0;
    // Texts that no class explains leave nothing to share out.
    if (!(s > 0.0)) {
        // The negated test also sends a NaN sum here, so the caller gets zeros instead of NaN.
        std::fill(p, p + n, 0.0);
        return;
    }
    for (long a = 0; a < n; ++a) p[a] /= s;
}

void data_MT::marker_probs(double* p, Walk& wk, long indi, long chr, long mk, const double* q) const {
    // The steps from the marker to its neighbours are those of the tables.
    const std::size_t sq = static_cast<std::size_t>(wk.n * wk.n);
    // Entries are named by the marker they lead to: for mk = 4 the left step is entry 3 of
    // _step_left and the right step entry 5 of _step_right. At a chromosome end the pointer keeps
    // its earlier value, which side does not read.
    if (mk >= 1) wk.firstL = &_step_left[chr][static_cast<std::size_t>(mk - 1) * sq];
    if (mk + 1 < _mk_num_per_LG[chr]) wk.firstR = &_step_right[chr][static_cast<std::size_t>(mk + 1) * sq];
    class_probs(p, wk, indi, chr, mk - 1, mk + 1, mk, q);
}

// Expected share of each founder's allele: the homozygous class counts fully and each pair
// containing the founder by half. With two founders and p = 0.5, 0.1, 0.4 the contents are 0.7 and
// 0.3, so they sum to 1 whenever p does.
void data_MT::founder_content(const double* p, double* a) const {
    const long F = _cross_category;
    for (long f = 0; f < F; ++f) {
        double s = 0.0;
        for (long b = 0; b < F; ++b) {
            if (b != f) s += p[_pair_index[f][b]];
        }
        a[f] = p[f] + 0.5 * s;
    }
}

// An observed class fixes the contents without a walk; only a missing one needs the flanking
// markers. With F = 4, class 4 is the pair (0,1) and gives 0.5, 0.5, 0, 0.
void data_MT::marker_allele(double* a, Walk& wk, long indi, long chr, long mk, const double* q) const {
    const long F = _cross_category;
    const long c = geno_class(chr, indi, mk);
    if (c < 0) {
        double p[MAX_CLASSES];
        marker_probs(p, wk, indi, chr, mk, q);
        founder_content(p, a);
        return;
    }
    std::fill(a, a + F, 0.0);
    if (c < F) {
        a[c] = 1.0;
        return;
    }
    for (long x = 0; x < F; ++x) {
        for (long y = x + 1; y < F; ++y) {
            if (_pair_index[x][y] == c) a[x] = a[y] = 0.5;
        }
    }
}

void data_MT::marker_pair(double* w, Walk& wk, long indi, long chr, long mk, const double* q,
                          const double* delta) const {
    const long F = _cross_category;
    const long P = F * (F - 1) / 2;
    // The centring weights go in first, so a homozygous text, which matches neither branch below,
    // returns them unchanged.
    std::copy(delta, delta + P, w);
    const long c = geno_class(chr, indi, mk);
    if (c >= F) {
        // Pair classes follow the F founders: with F = 4, class 6 is pair column 2, founders 0 and
        // 3.
        w[c - F] += 1.0;
    } else if (c < 0) {
        double p[MAX_CLASSES];
        marker_probs(p, wk, indi, chr, mk, q);
        for (long k = 0; k < P; ++k) w[k] += p[F + k];
    }
}

// ------------------------------------------------------------ public forms

void data_MT::calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                       long mk0) const {
    check_indexed();
    check_locus(indi, chr, mkL, mkR, rL, rR, mk0);
    double q[MAX_CLASSES], v[MAX_CLASSES];
    calcu_qk_mk(chr, mk0, q);
    with_walk(walk_classes(), [&](Walk& wk) {
        first_steps(wk, chr, mkL, mkR, rL, rR, mk0);
        class_probs(v, wk, indi, chr, mkL, mkR, mk0, q);
    });
    // class_probs fills all G entries even when the walk carries fewer, so the whole range can be
    // copied.
    p.assign(v, v + class_num());
}

// Gives raw likelihoods, neither weighted by the class frequencies nor scaled to sum 1. bufL and L
// serve whichever side is asked for, and classes beyond the walk keep the 0 from assign.
void data_MT::one_side(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0, bool right) const {
    const long G = class_num();
    const long nm = _mk_num_per_LG[chr];
    p.assign(static_cast<std::size_t>(G), 0.0);
    with_walk(walk_classes(), [&](Walk& wk) {
        if (right ? mk < nm : mk >= 0) step_matrix(wk.bufL, chr, r, mk0, mk);
        side(wk.L, wk.u, wk.bufL, indi, chr, mk, right);
        std::copy(wk.L, wk.L + wk.n, p.begin());
    });
    // The locus on a marker of its own takes that marker's class. The index
    // keeps every class below G: a class beyond it is a fault of the tables.
    const long c0 = mk0 >= 0 ? geno_class(chr, indi, mk0) : -1;
    if (c0 >= G) {
        throw right ? "processing error in void data_MT::calcu_pR !" : "processing error in void data_MT::calcu_pL !";
    }
    if (c0 >= 0) {
        for (long a = 0; a < G; ++a) {
            if (a != c0) p[a] = 0.0;
        }
    }
}

void data_MT::calcu_pR(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0) const {
    check_indexed();
    // The left side is passed as absent, so only the right distance and the locus are tested.
    check_locus(indi, chr, -1, std::max(mk, 0L), 0.0, r, mk0);
    one_side(p, indi, chr, mk, r, mk0, true);
}

void data_MT::calcu_pL(std::vector<double>& p, long indi, long chr, long mk, double r, long mk0) const {
    check_indexed();
    // Marker 0 and distance 0 merely fill the right-hand arguments; mk = -1 is accepted and means
    // no marker to the left.
    check_locus(indi, chr, mk, 0, r, 0.0, mk0);
    one_side(p, indi, chr, mk, r, mk0, false);
}

void data_MT::xA(std::vector<std::vector<double>>& out, long t, long chr, long mk, double rL, double rR) const {
    check_indexed();
    // Individual 0 stands in for the lines, so this tests the locus only; the entries of
    // _geno_idx[t] must be indexed individuals.
    check_locus(0, chr, mk, mk + 1, rL, rR, -1);
    const long F = _cross_category;
    // At distance 0 the locus is the marker itself, so its groups and observed texts apply;
    // elsewhere the frequencies are unmerged. The number of columns can therefore differ between a
    // marker and the interval beside it.
    const long mk0 = CommFunc::FloatEqual(rL, 0.0) ? mk : -1;
    double q[MAX_CLASSES];
    calcu_qk_mk(chr, mk0, q);
    long cols[MAX_FOUNDERS];
    long nc = 0;
    for (long f = 0; f < F; ++f) {
        // A founder without frequency at the locus would give a column with no information, so
        // only the others get one. If only founders 0 and 2 have frequency, cols is 0, 2 and out
        // has two columns.
        if (CommFunc::FloatNotEqual(q[f], 0.0)) cols[nc++] = f;
    }
    const std::vector<long>& lines = _geno_idx[t];
    // Rows kept (not released) so that a reused out allocates nothing.
    out.resize(static_cast<std::size_t>(nc));
    for (std::vector<double>& col : out) {
        col.clear();
        col.reserve(lines.size());
    }
    with_walk(walk_classes(), [&](Walk& wk) {
        first_steps(wk, chr, mk, mk + 1, rL, rR, mk0);
        double p[MAX_CLASSES], a[MAX_FOUNDERS];
        for (long g : lines) {
            class_probs(p, wk, g, chr, mk, mk + 1, mk0, q);
            founder_content(p, a);
            for (long j = 0; j < nc; ++j) out[j].push_back(a[cols[j]]);
        }
    });
}

void data_MT::xD(std::vector<std::vector<double>>& out, long t, long chr, long mk, double rL, double rR) const {
    check_indexed();
    check_locus(0, chr, mk, mk + 1, rL, rR, -1);
    const long F = _cross_category;
    const long P = F * (F - 1) / 2;
    const long mk0 = CommFunc::FloatEqual(rL, 0.0) ? mk : -1;
    double q[MAX_CLASSES], delta[MAX_CLASSES];
    delta_of(chr, mk0, delta);
    calcu_qk_mk(chr, mk0, q);
    long cols[MAX_CLASSES];
    long nc = 0;
    for (long k = 0; k < P; ++k) {
        if (CommFunc::FloatNotEqual(q[F + k], 0.0)) cols[nc++] = k;
    }
    const std::vector<long>& lines = _geno_idx[t];
    out.resize(static_cast<std::size_t>(nc));
    for (std::vector<double>& col : out) {
        col.clear();
        col.reserve(lines.size());
    }
    // Without any pair frequency there is no dominance column, and the step matrices need not be
    // computed.
    if (nc == 0) return;
    with_walk(walk_classes(), [&](Walk& wk) {
        first_steps(wk, chr, mk, mk + 1, rL, rR, mk0);
        double p[MAX_CLASSES];
        for (long g : lines) {
            class_probs(p, wk, g, chr, mk, mk + 1, mk0, q);
            // cols holds pair numbers, so the probability is read F places further on while delta
            // is read directly.
            for (long j = 0; j < nc; ++j) out[j].push_back(p[F + cols[j]] + delta[cols[j]]);
        }
    });
}

std::vector<double> data_MT::xA_Mk(long indi, long chr, long mk) const {
    check_indexed();
    // Passing mk as the right marker too rejects -1, which the other marker arguments would let
    // through.
    check_locus(indi, chr, mk, mk, 0.0, 0.0, mk);
    double q[MAX_CLASSES], a[MAX_FOUNDERS];
    calcu_qk_mk(chr, mk, q);
    with_walk(walk_classes(), [&](Walk& wk) { marker_allele(a, wk, indi, chr, mk, q); });
    // All F contents are returned, including founders without frequency, whereas xA and X_mk_A
    // drop those columns.
    return std::vector<double>(a, a + _cross_category);
}

std::vector<double> data_MT::xD_Mk(long indi, long chr, long mk) const {
    check_indexed();
    check_locus(indi, chr, mk, mk, 0.0, 0.0, mk);
    const long F = _cross_category;
    double q[MAX_CLASSES], delta[MAX_CLASSES], w[MAX_CLASSES];
    calcu_qk_mk(chr, mk, q);
    delta_of(chr, mk, delta);
    with_walk(walk_classes(), [&](Walk& wk) { marker_pair(w, wk, indi, chr, mk, q, delta); });
    // Likewise one value for each pair, with no column dropped.
    return std::vector<double>(w, w + F * (F - 1) / 2);
}

void data_MT::X_mk_A(long t, std::vector<std::vector<std::vector<double>>>& out) const {
    check_indexed();
    const long F = _cross_category;
    const std::vector<long>& lines = _geno_idx[t];
    out.assign(static_cast<std::size_t>(_ttl_mk_num), {});
    // Position in out, counted across chromosomes: after a first chromosome of 3 markers, marker 1
    // of the second is entry 4.
    long global = 0;
    // One set of buffers serves all markers and lines, as marker_allele resets the step pointers
    // that its walk reads.
    with_walk(walk_classes(), [&](Walk& wk) {
        double q[MAX_CLASSES], a[MAX_FOUNDERS];
        long cols[MAX_FOUNDERS];
        for (long chr = 0; chr < _LG_num; ++chr) {
            for (long mk = 0; mk < _mk_num_per_LG[chr]; ++mk, ++global) {
                // Frequencies belong to the marker, so they are computed once here and shared by
                // all lines.
                calcu_qk_mk(chr, mk, q);
                long nc = 0;
                for (long f = 0; f < F; ++f) {
                    if (CommFunc::FloatNotEqual(q[f], 0.0)) cols[nc++] = f;
                }
                std::vector<std::vector<double>>& X = out[global];
                X.assign(static_cast<std::size_t>(nc), {});
                for (auto& col : X) col.reserve(lines.size());
                for (long g : lines) {
                    marker_allele(a, wk, g, chr, mk, q);
                    for (long j = 0; j < nc; ++j) X[j].push_back(a[cols[j]]);
                }
            }
        }
    });
}

void data_MT::X_mk_D(long t, std::vector<std::vector<std::vector<double>>>& out) const {
    check_indexed();
    const long F = _cross_category;
    const long P = F * (F - 1) / 2;
    const std::vector<long>& lines = _geno_idx[t];
    out.assign(static_cast<std::size_t>(_ttl_mk_num), {});
    long global = 0;
    with_walk(walk_classes(), [&](Walk& wk) {
        double q[MAX_CLASSES], delta[MAX_CLASSES], w[MAX_CLASSES];
        long cols[MAX_CLASSES];
        for (long chr = 0; chr < _LG_num; ++chr) {
            for (long mk = 0; mk < _mk_num_per_LG[chr]; ++mk, ++global) {
                calcu_qk_mk(chr, mk, q);
                delta_of(chr, mk, delta);
                long nc = 0;
                for (long k = 0; k < P; ++k) {
                    if (CommFunc::FloatNotEqual(q[F + k], 0.0)) cols[nc++] = k;
                }
                std::vector<std::vector<double>>& X = out[global];
                X.assign(static_cast<std::size_t>(nc), {});
                // The marker keeps an empty entry, and global still advances in the loop header,
                // so later markers stay aligned.
                if (nc == 0) continue;
                for (auto& col : X) col.reserve(lines.size());
                for (long g : lines) {
                    marker_pair(w, wk, g, chr, mk, q, delta);
                    for (long j = 0; j < nc; ++j) X[j].push_back(w[cols[j]]);
                }
            }
        }
    });
}
