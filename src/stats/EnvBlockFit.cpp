/*
 * Sums of squares and ranks are found by absorption: each block's own columns are solved first,
 * and what they leave of the spanning columns is solved once over all blocks. The constructor
 * fixes the block lists, and the background columns are sorted and stored against them. Fit only
 * reads this state and forms the cross products anew on every call, so one object can serve many
 * candidate lists, and columns added between calls count from the next one.
 */
#include "stats/EnvBlockFit.h"

#include <algorithm>
#include <cstddef>

#include "common/MatFunc.h"

namespace {
// The F-test engine's relative cut of singular values.
constexpr double SVD_TOL = 1e-8;
}  // namespace

EnvBlockFit::EnvBlockFit(const Vec& y, const std::vector<std::vector<long>>& rows, const std::vector<Vec>& vals)
    : _n(static_cast<long>(y.size())), _y(y) {
    for (double v : _y) _ssy += v * v;
    const std::size_t E = rows.size();
    // -1 marks a record that no environment has claimed; the loop after the environments gathers
    // these into the last block, index E.
    std::vector<long> block(static_cast<std::size_t>(_n), -1);
    _rows.resize(E + 1);
    _vals.resize(E + 1);
    for (std::size_t e = 0; e < E; ++e) {
        for (std::size_t k = 0; k < rows[e].size(); ++k) {
            const long i = rows[e][k];
            if (i < 0 || i >= _n) continue;
            // This trips on a record listed twice in one environment too. The record stays in
            // every list that names it, so Fit would count it more than once; the flag is the only
            // sign.
            if (block[static_cast<std::size_t>(i)] >= 0) _ok = false;
            block[static_cast<std::size_t>(i)] = static_cast<long>(e);
            _rows[e].push_back(i);
            // A record without a value gets 0: it stays in the block for the background and y, but
            // its candidate columns are zero there.
            _vals[e].push_back(k < vals[e].size() ? vals[e][k] : 0.0);
        }
    }
    for (long i = 0; i < _n; ++i)
        if (block[static_cast<std::size_t>(i)] < 0) {
            _rows[E].push_back(i);
            _vals[E].push_back(1.0);
        }
    _local.resize(E + 1);
}

void EnvBlockFit::AddBackground(const Vec& x) {
    // The block of each record, read off the blocks' lists.
    long where = -1;
    bool spans = false;
    for (std::size_t b = 0; b < _rows.size() && !spans; ++b)
        for (long i : _rows[b])
            if (x[static_cast<std::size_t>(i)] != 0.0) {
                // One value other than zero settles a block, so the scan moves on to the next.
                // With such values in blocks 0 and 2, where is 0 when block 2 is reached, and the
                // column spans.
                if (where >= 0 && where != static_cast<long>(b)) spans = true;
                where = static_cast<long>(b);
                break;
            }
    if (where < 0) return;  // a column of zeros adds nothing
    if (spans) {
        _span.emplace_back(x.begin(), x.begin() + _n);
        return;
    }
    const std::vector<long>& r = _rows[static_cast<std::size_t>(where)];
    Vec v(r.size());
    // Stored in the order of the block's record list, since Fit pairs v[k] with the k-th record.
    for (std::size_t k = 0; k < r.size(); ++k) v[k] = x[static_cast<std::size_t>(r[k])];
    _local[static_cast<std::size_t>(where)].push_back(std::move(v));
}

long EnvBlockFit::AddCandidate(const Mat& X) {
    _cands.emplace_back();
    // Kept without the indicator; Fit multiplies it in block by block.
    for (const Vec& x : X) _cands.back().emplace_back(x.begin(), x.begin() + _n);
    return static_cast<long>(_cands.size()) - 1;
}

// Two passes over the blocks are needed: the cut of singular values depends on the longest column
// of the whole model, so every cross product must exist before the first inversion.
void EnvBlockFit::Fit(const std::vector<long>& model, double& SSM, double& rank) const {
    const long g = static_cast<long>(_span.size());
    long wc = 0;
    for (long c : model) wc += static_cast<long>(_cands[static_cast<std::size_t>(c)].size());
    const std::size_t B = _rows.size();
    // Per block the cross products of its columns (the block's own, the
    // candidates' in it, the spanning ones) and y, in that order.
    std::vector<Vec> P(B);
    std::vector<long> W(B);
    Vec row;
    double top = 1.0;
    Vec span_len(static_cast<std::size_t>(g), 0.0);
    for (std::size_t b = 0; b < B; ++b) {
        const std::vector<long>& r = _rows[b];
        const std::vector<Vec>& loc = _local[b];
        // The records of no environment carry no candidate column.
        const long w = static_cast<long>(loc.size()) + (b + 1 < B ? wc : 0);
        // The last place is y's. One own column, two candidate columns and one spanning column
        // give w = 3 and q = 5, with y at index 4.
        const long q = w + g + 1;
        W[b] = w;
        Vec& M = P[b];
        M.assign(static_cast<std::size_t>(q * q), 0.0);
        row.resize(static_cast<std::size_t>(q));
        for (std::size_t k = 0; k < r.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(r[k]);
            long a = 0;
            for (const Vec& v : loc) row[static_cast<std::size_t>(a++)] = v[k];
            if (b + 1 < B)
                for (long c : model)
                    for (const Vec& x : _cands[static_cast<std::size_t>(c)])
                        row[static_cast<std::size_t>(a++)] = x[i] * _vals[b][k];
            for (const Vec& s : _span) row[static_cast<std::size_t>(a++)] = s[i];
            row[static_cast<std::size_t>(a)] = _y[i];
            for (long u = 0; u < q; ++u) {
                const double ru = row[static_cast<std::size_t>(u)];
                if (ru == 0.0) continue;
                double* m = M.data() + u * q;
                // Only the upper triangle is summed; it is mirrored below, because the absorption
                // reads both halves.
                for (long v = u; v < q; ++v) m[v] += ru * row[static_cast<std::size_t>(v)];
            }
        }
        for (long u = 0; u < q; ++u)
            for (long v = 0; v < u; ++v) M[static_cast<std::size_t>(u * q + v)] = M[static_cast<std::size_t>(v * q + u)];
        for (long u = 0; u < w; ++u) top = std::max(top, M[static_cast<std::size_t>(u * q + u)]);
        // A spanning column's squared length builds up over the blocks, so it can be compared with
        // top only after the last one.
        for (long j = 0; j < g; ++j) span_len[static_cast<std::size_t>(j)] += M[static_cast<std::size_t>((w + j) * q + w + j)];
    }
    for (double l : span_len) top = std::max(top, l);

    // Each block's own columns absorbed: y'P y and their rank summed, and
    // the spanning columns and y taken off them (S, s).
    SSM = 0.0;
    rank = 0.0;
    Vec S(static_cast<std::size_t>(g * g), 0.0), s(static_cast<std::size_t>(g), 0.0);
    Vec A, Aa, AC;
    for (std::size_t b = 0; b < B; ++b) {
        const long w = W[b], q = w + g + 1;
        const double* M = P[b].data();
        auto at = [&](long u, long v) { return M[u * q + v]; };
        const long yc = w + g;
        if (w > 0) {
            A.resize(static_cast<std::size_t>(w * w));
            for (long u = 0; u < w; ++u)
                for (long v = 0; v < w; ++v) A[static_cast<std::size_t>(u * w + v)] = at(u, v);
            // A is replaced by its generalised inverse, so dependent columns in a block add no
            // rank.
            rank += MatFunc::SVDInversion_(A.data(), w, SVD_TOL, top, nullptr);
            // Aa = A+ a, AC = A+ C (C = the block's columns against the spanning ones).
            Aa.assign(static_cast<std::size_t>(w), 0.0);
            AC.assign(static_cast<std::size_t>(w * g), 0.0);
            for (long u = 0; u < w; ++u) {
                for (long v = 0; v < w; ++v) {
                    const double a = A[static_cast<std::size_t>(u * w + v)];
                    Aa[static_cast<std::size_t>(u)] += a * at(v, yc);
                    for (long j = 0; j < g; ++j) AC[static_cast<std::size_t>(u * g + j)] += a * at(v, w + j);
                }
            }
            for (long u = 0; u < w; ++u) SSM += at(u, yc) * Aa[static_cast<std::size_t>(u)];
        }
        // Takes C'A+a off the spanning columns' products with y, and C'A+C off those among
        // themselves. A block without columns of its own passes its products on unchanged.
        for (long j = 0; j < g; ++j) {
            double sj = at(w + j, yc);
            for (long u = 0; u < w; ++u) sj -= at(u, w + j) * Aa[static_cast<std::size_t>(u)];
            s[static_cast<std::size_t>(j)] += sj;
            for (long l = 0; l < g; ++l) {
                double v = at(w + j, w + l);
                for (long u = 0; u < w; ++u) v -= at(u, w + j) * AC[static_cast<std::size_t>(u * g + l)];
                S[static_cast<std::size_t>(j * g + l)] += v;
            }
        }
    }
    // The spanning coefficients are shared by all blocks, hence one solve on the sums. Take y = 1,
    // 3 | 5, 7 with an indicator column in each of two blocks and the mean spanning: the blocks
    // give 8 + 72 = 80 and rank 2, while S = (2 - 2) + (2 - 2) = 0, so the mean adds nothing.
    // Cutting against top, not S's own size, keeps rounding residue there from counting as rank.
    if (g > 0) {
        rank += MatFunc::SVDInversion_(S.data(), g, SVD_TOL, top, nullptr);
        for (long j = 0; j < g; ++j) {
            double v = 0.0;
            for (long l = 0; l < g; ++l) v += S[static_cast<std::size_t>(j * g + l)] * s[static_cast<std::size_t>(l)];
            SSM += s[static_cast<std::size_t>(j)] * v;
        }
    }
}
