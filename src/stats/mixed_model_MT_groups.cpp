// Groups of equal founder effects of the multi-parent model: the estimates
// of every set read back, the sets whose effects do not differ merged, the
// serials of the codes, and the correlation of the random factors' columns.
#include <cmath>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/mixed_model_MT.h"

namespace {

// A set that is merged away or dropped gets -1 written over its front but keeps its place in the
// list, so set s goes on matching estimate s of its group.
bool removed(const std::vector<long>& set) { return set.empty() || set.front() == -1; }

}  // namespace

// Tells by size whether the last factors of the fit belong to the groups: the leading factor of
// each group must have as many levels as the group has sets. With _r = 7, two A groups, one D
// group and two factors per group, first = 7 - 6 = 1 and factors 1, 3 and 5 are compared. A false
// answer still writes first, which is then no valid position.
bool mixed_model_MT::groups_random(long& first) const {
    const long per = _env_num != 1 ? 2 : 1;
    const long nA = _grp_num_A, nD = _has_D ? _grp_num_D : 0, nAA = _has_AA ? _grp_num_AA : 0;
    const long nG = nA + nD + nAA;
    first = _r - nG * per;
    if (nG == 0 || first < 0 || static_cast<long>(_Uu_c.size()) < _r) return false;
    long f = first;
    auto match = [&](const groups& g, long count) {
        for (long i = 0; i < count; ++i, f += per)
            if (i >= static_cast<long>(g.size()) || _Uu_c[f] != static_cast<long>(g[i].size())) return false;
        return true;
    };
    return match(_homo_A, nA) && match(_homo_D, nD) && match(_homo_AA, nAA);
}

// Sorts the estimates into one list per group, one entry per set. The general effects are either
// coefficients in _b or random factors; both end in the _fix_ lists, so equal_test and GroupEffect
// need not know which model was fitted. The effects by environment go to the _rand_ lists.
void mixed_model_MT::DivideEff() {
    const long E = _env_num;
    // One row per kind: its sets, then the targets for effect, p value and SE of the general
    // effects (fe, fp, fs) and of those by environment (re, rp, rs). The rows stand in the order
    // in which the fit lays out its columns and factors, so they cannot be reordered alone.
    struct Kind {
        const groups* homo;
        long count;
        matrix *fe, *fp, *fs, *re, *rp, *rs;
    };
    const Kind kinds[3] = {
        {&_homo_A, _grp_num_A, &_fix_A, &_fix_A_p, &_fix_A_se, &_rand_A, &_rand_A_p, &_rand_A_se},
        {&_homo_D, _has_D ? _grp_num_D : 0, &_fix_D, &_fix_D_p, &_fix_D_se, &_rand_D, &_rand_D_p, &_rand_D_se},
        {&_homo_AA, _has_AA ? _grp_num_AA : 0, &_fix_AA, &_fix_AA_p, &_fix_AA_se, &_rand_AA, &_rand_AA_p,
         &_rand_AA_se},
    };
    for (const Kind& k : kinds) {
        for (matrix* m : {k.fe, k.fp, k.fs}) m->assign(static_cast<std::size_t>(k.count), vector());
        for (matrix* m : {k.re, k.rp, k.rs}) m->assign(static_cast<std::size_t>(E > 1 ? k.count : 0), vector());
    }
    // A factor past the fitted ones (or a fit that gave no tests) leaves its
    // lists empty rather than reading beyond the results.
    auto factor = [&](long f, vector& e, vector& p, vector& s) {
        if (f < 0 || f >= _r || f >= static_cast<long>(_e.size())) return;
        e = _e[f];
        if (f < static_cast<long>(_e_p.size())) p = _e_p[f];
        if (f < static_cast<long>(_e_se.size())) s = _e_se[f];
    };
    long first = 0;
    // When _mean_only is set the size check is not run here and first stays 0; the second check
    // below then sets it.
    const bool random = _mean_only || groups_random(first);
    if (!random) {
        // Coefficient 0 precedes the group effects, and c runs on through all groups and kinds.
        // With A groups of 2 and 3 sets, the second group reads _b[3] to _b[5].
        long c = 1;
        for (const Kind& k : kinds)
            for (long g = 0; g < k.count; ++g)
                for (std::size_t s = 0; s < (*k.homo)[g].size(); ++s, ++c) {
                    // c still advances here, so coefficients past the end of _b leave a list
                    // shorter than its group's sets; equal_test skips such a group.
                    if (c >= static_cast<long>(_b.size())) continue;
                    (*k.fe)[g].push_back(_b[c]);
                    (*k.fp)[g].push_back(c < static_cast<long>(_b_p.size()) ? _b_p[c] : 1.0);
                    (*k.fs)[g].push_back(c < static_cast<long>(_b_se.size()) ? _b_se[c] : 0.0);
                }
        if (E > 1) {
            // The general effects take no random factor in this layout, so every group has a
            // single factor, counted from 1.
            long f = 1;
            for (const Kind& k : kinds)
                for (long g = 0; g < k.count; ++g, ++f) factor(f, (*k.re)[g], (*k.rp)[g], (*k.rs)[g]);
        }
        return;
    }
    if (_mean_only && !groups_random(first)) {
        // The samplers' layout: the design factors counted from the settings.
        first = (_rep_num != 1 ? 1 : 0) + (E != 1 ? 1 : 0);
    }
    const long per = E != 1 ? 2 : 1;
    long f = first;
    for (const Kind& k : kinds)
        for (long g = 0; g < k.count; ++g, f += per) {
            // With several environments the two factors of a group are neighbours: the general
            // effects at f, those by environment at f + 1.
            factor(f, (*k.fe)[g], (*k.fp)[g], (*k.fs)[g]);
            if (E > 1) factor(f + 1, (*k.re)[g], (*k.rp)[g], (*k.rs)[g]);
        }
}

// Gives each code the serial of its set within the group, counted from 1; a code in no set keeps
// -1. Removed sets are counted too, so serials can have gaps: {0, 1}, {-1}, {2} gives codes 0, 1
// and 2 the serials 1, 1 and 3.
void mixed_model_MT::number_sets() {
    const long F = _cross;
    auto number = [](const groups& homo, long count, lmatrix& sn, long size, long offset) {
        sn.assign(static_cast<std::size_t>(count), lvector(static_cast<std::size_t>(size > 0 ? size : 0), -1));
        for (long g = 0; g < count && g < static_cast<long>(homo.size()); ++g) {
            long serial = 0;
            for (const std::vector<long>& set : homo[g]) {
                ++serial;
                // A set is read up to its first -1.
                for (long x : set) {
                    if (x == -1) break;
                    // D codes start at F: with F = 4, code 6 is stored at position 2 of the 6
                    // heterozygotes.
                    const long i = x - offset;
                    if (i >= 0 && i < size) sn[g][i] = serial;
                }
            }
        }
    };
    number(_homo_A, _grp_num_A, _grp_sn_A, F, 0);
    if (_has_D) number(_homo_D, _grp_num_D, _grp_sn_D, F * (F - 1) / 2, F);
    if (_has_AA) number(_homo_AA, _grp_num_AA, _grp_sn_AA, F * F, 0);
}

// Merges sets of the same group whose effects are each significant but do not differ from one
// another. D sets are not tested on their own effects: they follow the merging of the A sets. The
// estimates are read once, before any merging, and are not pooled afterwards, so a grown set is
// still compared by its first estimate and the result depends on the order of the sets.
void mixed_model_MT::equal_test(double n) {
    // Each D set's representative: its first heterozygote.
    lmatrix rep(static_cast<std::size_t>(_has_D ? _grp_num_D : 0));
    for (std::size_t g = 0; g < rep.size() && g < _homo_D.size(); ++g)
        for (const std::vector<long>& set : _homo_D[g]) rep[g].push_back(set.empty() ? -1 : set.front());
    DivideEff();
    const long F = _cross;
    auto find_rep = [&](long g, long code) -> long {
        if (code < 0) return -1;
        for (std::size_t s = 0; s < rep[g].size(); ++s)
            if (rep[g][s] == code) return static_cast<long>(s);
        return -1;
    };
    // Welch's t test of two sets' effects; p = 1 when neither varies.
    auto differ_p = [n](double x, double sx, double y, double sy) {
        // The degrees of freedom follow Welch and Satterthwaite. With sx = sy = 1 and n = 10, vs =
        // vt = 0.1, v = 0.2 and df = 0.04 / (0.01 / 9 + 0.01 / 9) = 18, which is 2(n - 1) as
        // expected for equal spreads.
        const double vs = sx * sx / n, vt = sy * sy / n;
        const double v = vs + vt;
        if (!(v > 0.0)) return CommFunc::FloatEqual(x, y) ? 1.0 : 0.0;
        const double df = v * v / (vs * vs / (n - 1.0) + vt * vt / (n - 1.0));
        return StatFunc::t_prob(df, (x - y) / std::sqrt(v), true);
    };
    auto merge_sets = [&](groups& homo, long count, const matrix& eff, const matrix& p, const matrix& se,
                          bool with_D) {
        // With one observation per estimate there is no test.
        if (!(n > 1.0)) return;
        for (long g = 0; g < count && g < static_cast<long>(homo.size()); ++g) {
            std::vector<std::vector<long>>& sets = homo[g];
            const long m = static_cast<long>(sets.size());
            if (m < 2 || g >= static_cast<long>(eff.size()) || static_cast<long>(eff[g].size()) < m) continue;
            for (long s = 0; s < m; ++s) {
                // A set whose own effect is not significant takes no part, neither as the receiver
                // nor as the one merged.
                if (removed(sets[s]) || p[g][s] > g_SL_QTL) continue;
                for (long t = s + 1; t < m; ++t) {
                    // A set merged away is compared no more.
                    if (removed(sets[s])) break;
                    if (removed(sets[t]) || p[g][t] > g_SL_QTL) continue;
                    if (differ_p(eff[g][s], se[g][s], eff[g][t], se[g][t]) <= g_SL_QTL) continue;
                    if (with_D && g < static_cast<long>(rep.size()) && F > 0) {
                        std::vector<std::vector<long>>& dsets = _homo_D[g];
                        const long a = sets[s].front(), b = sets[t].front();
                        // Once founders a and b count as equal, the heterozygotes i x a and i x b
                        // do too, so the set of the second joins the set of the first. Sets are
                        // found by their representative alone; a code that represents no remaining
                        // set gives -1 and is passed over.
                        for (long i = 0; i < F; ++i) {
                            if (i == b) continue;
                            const long u = find_rep(g, _geno_sn[i][a]);
                            const long v = find_rep(g, _geno_sn[i][b]);
                            if (u < 0 || v < 0 || u == v) continue;
                            dsets[u].insert(dsets[u].end(), dsets[v].begin(), dsets[v].end());
                            // The representative is cleared together with the front, or a later
                            // lookup would find the emptied set and merge into it.
                            rep[g][v] = -1;
                            dsets[v].front() = -1;
                        }
                        // The cross of a and b is no longer a heterozygote between different
                        // alleles, so its set is dropped, not merged: with -1 in front,
                        // number_sets reads none of its codes.
                        const long h = find_rep(g, _geno_sn[a][b]);
                        if (h >= 0) {
                            rep[g][h] = -1;
                            dsets[h].front() = -1;
                        }
                    }
                    const std::vector<long> moved = sets[t];
                    sets[s].insert(sets[s].end(), moved.begin(), moved.end());
                    sets[t].front() = -1;
                }
            }
        }
    };
    merge_sets(_homo_A, _grp_num_A, _fix_A, _fix_A_p, _fix_A_se, _has_D);
    if (_has_AA) merge_sets(_homo_AA, _grp_num_AA, _fix_AA, _fix_AA_p, _fix_AA_se, false);
    // The serials are derived from the sets, so they are rebuilt after the last merge.
    number_sets();
}

// Builds one matrix per random factor: the identity for factor 0, and for the others the
// correlations of their columns in _U, inverted in place. Columns (1, 1, 0, 0) and (0, 0, 1, 1)
// have means 0.5 and centred sums of squares 2 - 4 * 0.25 = 1, so r = (0 - 1) / 1 = -1.
void mixed_model_MT::CalcuR(std::vector<matrix>& R) const {
    R.clear();
    if (_r < 1) return;
    R.resize(static_cast<std::size_t>(_r));
    const long c0 = _Uu_c[0];
    R[0].assign(static_cast<std::size_t>(c0), vector(static_cast<std::size_t>(c0), 0.0));
    for (long a = 0; a < c0; ++a) R[0][a][a] = 1.0;
    const double dn = static_cast<double>(_n);
    long start = c0;
    for (long i = 1; i < _r; ++i) {
        const long c = _Uu_c[i];
        matrix& Ri = R[i];
        Ri.assign(static_cast<std::size_t>(c), vector(static_cast<std::size_t>(c), 0.0));
        vector m(static_cast<std::size_t>(c)), ss(static_cast<std::size_t>(c));
        for (long a = 0; a < c; ++a) {
            const vector& u = _U[start + a];
            double s = 0.0, q = 0.0;
            for (double x : u) {
                s += x;
                q += x * x;
            }
            m[a] = s / dn;
            ss[a] = q - dn * m[a] * m[a];
        }
        for (long a = 0; a < c; ++a)
            for (long b = a; b < c; ++b) {
                const vector& ua = _U[start + a];
                const vector& ub = _U[start + b];
                double s = 0.0;
                for (long j = 0; j < _n; ++j) s += ua[j] * ub[j];
                const double den = std::sqrt(ss[a] * ss[b]);
                // A column without variance correlates with nothing but itself.
                double r = a == b ? 1.0 : 0.0;
                if (den > 0.0 && std::isfinite(den)) r = (s - dn * m[a] * m[b]) / den;
                Ri[a][b] = Ri[b][a] = r;
            }
        // The columns of a factor can be linearly dependent, as two complementary indicators are,
        // and their correlation matrix is then singular; hence the SVD with a tolerance.
        if (!Ri.empty()) MatFunc::SVDInversion(Ri, 1e-8);
        start += c;
    }
}

// Effects and SEs return in the units of y, while p values have no scale and are copied. Missing
// SEs are filled with 0 and missing p values with 1, so the three lists have equal length.
void mixed_model_MT::GroupEffect(vector& effects, vector& se, vector& p, long q, long kind) const {
    const matrix* e = kind == 0 ? &_fix_A : kind == 1 ? &_fix_D : kind == 2 ? &_fix_AA : nullptr;
    const matrix* s = kind == 0 ? &_fix_A_se : kind == 1 ? &_fix_D_se : &_fix_AA_se;
    const matrix* pv = kind == 0 ? &_fix_A_p : kind == 1 ? &_fix_D_p : &_fix_AA_p;
    if (!e) throw "Illegal SN of effect groups! mixed_model_MT::GroupEffect";
    if (q < 0 || q >= static_cast<long>(e->size()))
        throw "\"QTL\" exceed the size of total QTL number! mixed_model_MT::GroupEffect";
    effects = to_y_units((*e)[q]);
    se = q < static_cast<long>(s->size()) ? to_y_units((*s)[q]) : vector(effects.size(), 0.0);
    p = q < static_cast<long>(pv->size()) ? (*pv)[q] : vector(effects.size(), 1.0);
    se.resize(effects.size(), 0.0);
    p.resize(effects.size(), 1.0);
}

namespace {

// The random factor of group q of a kind, counted from the first group
// factor (A groups, then D, then AA; `per` factors each).
long group_factor(long first, long per, long nA, long nD, long q, long kind) {
    const long before = kind == 0 ? 0 : kind == 1 ? nA : nA + nD;
    return first + per * (before + q);
}

}  // namespace

// Asks for one joint covariance over both factors of a group, since a general effect and its
// deviations by environment are correlated. CentredGroupPredictionError later looks for exactly
// this start and length.
void mixed_model_MT::keep_group_covariance() {
    long first = 0;
    if (_env_num <= 1 || !groups_random(first)) return;
    const long nA = _grp_num_A, nD = _has_D ? _grp_num_D : 0, nAA = _has_AA ? _grp_num_AA : 0;
    for (long f = first; f + 1 < first + 2 * (nA + nD + nAA); f += 2)
        keep_covariance(random_column(f, 0), _Uu_c[f] + _Uu_c[f + 1]);
}

// Tests a weighted sum of a group's effects. h holds the weights of the general effects first,
// then those by environment, and must cover both factors exactly. full comes in units of y and is
// scaled down by 2^_y_exp to match the fit; se is scaled back.
bool mixed_model_MT::GroupCombination(long q, long kind, const vector& h, double full, double& se, double& p) const {
    long first = 0;
    if (_env_num <= 1 || kind < 0 || kind > 2 || !groups_random(first)) return false;
    const long nA = _grp_num_A, nD = _has_D ? _grp_num_D : 0;
    const long count = kind == 0 ? nA : kind == 1 ? nD : (_has_AA ? _grp_num_AA : 0);
    if (q < 0 || q >= count) return false;
    const long f = group_factor(first, 2, nA, nD, q, kind);
    if (static_cast<long>(h.size()) != _Uu_c[f] + _Uu_c[f + 1]) return false;
    if (!combination_test(random_column(f, 0), static_cast<long>(h.size()), h.data(), std::ldexp(full, -_y_exp), se, p))
        return false;
    se = to_y_units(se);
    return true;
}

// The counterpart for a single environment, where every factor from first on is a group.
// GroupPredictionError reads the marginal covariance requested here.
void mixed_model_MT::keep_group_spread() {
    long first = 0;
    if (_env_num != 1 || !groups_random(first)) return;
    for (long f = first; f < _r; ++f) {
        keep_covariance(random_column(f, 0), _Uu_c[f]);
        keep_marginal_covariance(random_column(f, 0), _Uu_c[f]);
    }
}

namespace {

// tr(S C): S the covariance over the n records (divisor n) of the w columns
// U[start] .. U[start + w - 1], C a w x w covariance (row major).
double trace_cov_times(const std::vector<std::vector<double>>& U, long start, long w, long n,
                       const std::vector<double>& C) {
    const double dn = static_cast<double>(n);
    std::vector<double> m(static_cast<std::size_t>(w), 0.0);
    for (long a = 0; a < w; ++a) {
        for (double x : U[start + a]) m[a] += x;
        m[a] /= dn;
    }
    double tr = 0.0;
    for (long a = 0; a < w; ++a)
        for (long b = 0; b < w; ++b) {
            const double c = C[static_cast<std::size_t>(a * w + b)];
            if (c == 0.0) continue;
            double s = 0.0;
            for (long j = 0; j < n; ++j) s += U[start + a][j] * U[start + b][j];
            tr += (s / dn - m[a] * m[b]) * c;
        }
    return tr;
}

}  // namespace

// Average over the records of the variance that estimation error adds to a group's centred general
// effects, in squared units of y. It is also 0 when the covariance was not kept or the layout does
// not fit, so 0 does not prove an exact estimate.
double mixed_model_MT::CentredGroupPredictionError(long q, long kind) const {
    long first = 0;
    const long E = _env_num;
    if (E <= 1 || kind < 0 || kind > 2 || !groups_random(first)) return 0.0;
    const long nA = _grp_num_A, nD = _has_D ? _grp_num_D : 0;
    const long count = kind == 0 ? nA : kind == 1 ? nD : (_has_AA ? _grp_num_AA : 0);
    if (q < 0 || q >= count) return 0.0;
    const long f = group_factor(first, 2, nA, nD, q, kind);
    const long col = random_column(f, 0), w = _Uu_c[f];
    if (_Uu_c[f + 1] != w * E) return 0.0;
    const long W = w + w * E;
    const vector* C = nullptr;
    for (std::size_t b = 0; b < _cov_spans.size() && b < _cov_span_cov.size(); ++b)
        if (_cov_spans[b].first == col && _cov_spans[b].second == W) C = &_cov_span_cov[b];
    if (!C || static_cast<long>(C->size()) != W * W) return 0.0;
    // General effect a = u_a + (1/E) sum_e v_(e w + a), v the by-environment
    // effects after u (environment outer): its covariance is h_a' C h_b.
    const double inv = 1.0 / static_cast<double>(E);
    auto at = [&](long i, long j) { return (*C)[static_cast<std::size_t>(i * W + j)]; };
    vector Cc(static_cast<std::size_t>(w * w), 0.0);
    for (long a = 0; a < w; ++a)
        for (long b = 0; b < w; ++b) {
            // With w = 3 and E = 2, effect a = 1 combines the entries 1, 4 and 7 with weights 1,
            // 1/2 and 1/2. The sums below add its cross terms with the environments, then the
            // terms between environments.
            double s = at(a, b);
            for (long e = 0; e < E; ++e) s += inv * (at(a, w + e * w + b) + at(w + e * w + a, b));
            for (long e = 0; e < E; ++e)
                for (long g = 0; g < E; ++g) s += inv * inv * at(w + e * w + a, w + g * w + b);
            Cc[static_cast<std::size_t>(a * w + b)] = s;
        }
    // _U holds the columns of the random factors from factor 0 on, so the position in it is summed
    // separately from col, which locates the covariance.
    long start = 0;
    for (long i = 0; i < f; ++i) start += _Uu_c[i];
    return to_y2_units(trace_cov_times(_U, start, w, _n, Cc));
}

double mixed_model_MT::GroupPredictionError(long q, long kind) const {
    long first = 0;
    if (_env_num != 1 || kind < 0 || kind > 2 || !groups_random(first)) return 0.0;
    const long nA = _grp_num_A, nD = _has_D ? _grp_num_D : 0;
    const long count = kind == 0 ? nA : kind == 1 ? nD : (_has_AA ? _grp_num_AA : 0);
    if (q < 0 || q >= count) return 0.0;
    const long f = group_factor(first, 1, nA, nD, q, kind);
    const long col = random_column(f, 0), w = _Uu_c[f];
    // The group's covariance given the data alone: a group correlated with
    // others (a QTL's founder and dominance groups, a pair and its loci)
    // keeps the spread they share, which its covariance given them leaves out.
    const vector* C = marginal_covariance(col, w);
    if (!C || static_cast<long>(C->size()) != w * w) return 0.0;
    long start = 0;
    for (long i = 0; i < f; ++i) start += _Uu_c[i];
    return to_y2_units(trace_cov_times(_U, start, w, _n, *C));
}
