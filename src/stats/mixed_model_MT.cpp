// Set-up, constrained GLS and accessors of the multi-parent mixed model.
#include "stats/mixed_model_MT.h"

#include <cmath>

#include "common/CommFunc.h"
#include "common/MatFuncSort.h"
#include "common/StatFunc.h"

mixed_model_MT::mixed_model_MT() = default;

mixed_model_MT::~mixed_model_MT() = default;

// The environment count also steers founder_effects_from_b: above 1, that method requires the
// random factors to be present even when the pairs are fixed.
void mixed_model_MT::import_exp_des(long rep, long env) {
    _rep_num = rep;
    _env_num = env;
}

// F sizes the genotype table, the default contrast maps and the row checks of tie_QTL and
// tie_pair, so it has to be set before any of them is used.
void mixed_model_MT::import_cross(long F) { _cross = F; }

// Stores the sets of one kind (0 A, 1 D, 2 AA), replacing an earlier push of that kind. Only the
// first `count` groups are used later, though the whole list is kept. Both checks come before any
// assignment, so a throw leaves the model as it was.
void mixed_model_MT::push_back_HomoEffects(const groups& g, long count, long kind) {
    if (kind < 0 || kind > 2) throw "Illegal SN of fixed effects! mixed_model_MT::push_back_HomoEffects";
    if (count < 0 || count > static_cast<long>(g.size()))
        throw "More groups counted than given! mixed_model_MT::push_back_HomoEffects";
    // One empty serial list per group: EffGrpSN then returns an empty list for a valid group until
    // the serials are numbered.
    const lmatrix empty(static_cast<std::size_t>(count));
    if (kind == 0) {
        _homo_A = g;
        _grp_num_A = count;
        _grp_sn_A = empty;
    } else if (kind == 1) {
        _homo_D = g;
        _has_D = true;
        _grp_num_D = count;
        _grp_sn_D = empty;
        // Homozygote i is i; the heterozygotes follow in row-major order.
        const long F = _cross;
        // Built from _cross as it stands now, so import_cross must come before a push of kind 1.
        // With F = 4 the homozygotes take 0 to 3, then (0,1) = 4, (0,2) = 5, (0,3) = 6, (1,2) = 7,
        // (1,3) = 8 and (2,3) = 9; both orders of a pair share one code.
        _geno_sn.assign(static_cast<std::size_t>(F > 0 ? F : 0), lvector(static_cast<std::size_t>(F > 0 ? F : 0), 0));
        long next = F;
        for (long i = 0; i < F; ++i) {
            _geno_sn[i][i] = i;
            for (long j = i + 1; j < F; ++j) {
                _geno_sn[i][j] = next;
                _geno_sn[j][i] = next;
                ++next;
            }
        }
    } else {
        _homo_AA = g;
        _has_AA = true;
        _grp_num_AA = count;
        _grp_sn_AA = empty;
    }
}

void mixed_model_MT::push_back_X(const matrix& columns) { mixed_model::push_back_X(columns); }

// Builds one constraint row per A group, then one per AA group, and C as the product of the rows'
// transpose with the rows. The sizes come from _X_c and the pushed groups, so run it once both are
// complete and again if either changes.
void mixed_model_MT::init_C() {
    const long p = _X_c;
    _C_rows.assign(static_cast<std::size_t>(_grp_num_A + _grp_num_AA), vector(static_cast<std::size_t>(p), 0.0));
    // Column 0 is the mean and gets no weight. A first A group with sets {0,1}, {2}, {3} gives the
    // row 0, 2, 1, 1 over four columns.
    long c = 1;
    // A set of several founders counts once per founder; a set of one (or
    // none) once. Columns past p (a caller that pushed fewer) are skipped.
    auto put = [&](long row, const std::vector<long>& set) {
        if (c < p) _C_rows[row][c] = set.size() > 1 ? static_cast<double>(set.size()) : 1.0;
        ++c;
    };
    for (long g = 0; g < _grp_num_A; ++g)
        for (const auto& set : _homo_A[g]) put(g, set);
    // D groups get no constraint row, but their columns lie between those of A and AA; without
    // this step the AA weights would land on D columns.
    for (long g = 0; g < _grp_num_D; ++g) c += static_cast<long>(_homo_D[g].size());
    for (long g = 0; g < _grp_num_AA; ++g)
        for (const auto& set : _homo_AA[g]) put(_grp_num_A + g, set);
    _C.assign(static_cast<std::size_t>(p), vector(static_cast<std::size_t>(p), 0.0));
    for (long i = 0; i < p; ++i) {
        for (long j = 0; j <= i; ++j) {
            double s = 0.0;
            // The row 0, 2, 1, 1 alone gives C[1][1] = 4 and C[1][2] = 2, with zeros in the mean's
            // row and column. C is symmetric, so only the lower half is computed and then
            // mirrored.
            for (const vector& row : _C_rows) s += row[i] * row[j];
            _C[i][j] = s;
            _C[j][i] = s;
        }
    }
}

// Until init_C has filled _C, a null pointer is passed and the inverse is taken without
// constraints.
void mixed_model_MT::Xt_Vi_X_inverse_MT() { Xt_Vi_X_inverse(_C.empty() ? nullptr : &_C); }

void mixed_model_MT::fixed_eff_est(bool test) {
    if (_fix_est_mtd == 0) {
        OLS(test);
    } else if (_fix_est_mtd == 1) {
        // A model with only the mean has no groups to constrain. The qualified call goes straight
        // to the base class; an unqualified one would dispatch back to the constrained GLS.
        if (_mean_only)
            mixed_model::GLS(test);
        else
            GLS(test);
    } else {
        throw "Illegal method option for fixed effect estimation!";
    }
}

// The three steps depend on each other in this order: V inverse, then the constrained X'V^-1X
// inverse, then the solution. With variance methods 2 and 3 the first step is skipped and the
// others work with what is already in place.
void mixed_model_MT::GLS(bool test) {
    if (_var_est_mtd != 2 && _var_est_mtd != 3) morrision_Vi(_var_comp);
    Xt_Vi_X_inverse_MT();
    GLS_solve(test);
}

void mixed_model_MT::b(double& estimate, double& se, double& p, long k) const {
    // Skips the mean: k = 0 reads _b[1].
    const long idx = k + 1;
    if (k < 0 || k >= _X_c - 1 || idx >= static_cast<long>(_b.size()) || idx >= static_cast<long>(_b_se.size()) ||
        idx >= static_cast<long>(_b_p.size()))
        throw "\"pos\" exceed the size of \"_b\"! mixed_model_MT::output_b";
    // Estimate and SE go back to the units of the trait; a p-value has no unit and is copied as it
    // is.
    estimate = to_y_units(_b[idx]);
    se = to_y_units(_b_se[idx]);
    p = _b_p[idx];
}

void mixed_model_MT::FixedEffect(vector& effects, vector& se, vector& p, long q) const {
    // Groups are counted from the end, so q = 0 is the last one pushed. With one mean, two QTLs
    // and one fixed pair, _X_c is 4: q = 0 reads the pair (group 3), q = 2 the first QTL and q = 3
    // the mean. This holds only once _X_c counts groups rather than columns.
    const long g = _X_c - 1 - q;
    if (q < 0 || g < 0 || g >= static_cast<long>(_grp_b.size()))
        throw "\"QTL\" exceed the size of total QTL number! mixed_model_MT::FixedEffect case 0";
    effects = to_y_units(_grp_b[g]);
    se = to_y_units(_grp_se[g]);
    p = _grp_p[g];
}

void mixed_model_MT::FixedEffectCov(vector& cov, long q) const {
    const long g = _X_c - 1 - q;
    // Unlike FixedEffect, a q out of range gives an empty vector instead of a throw, the same
    // answer as for a group whose covariance was not kept.
    cov = q >= 0 && g >= 0 && g < static_cast<long>(_grp_cov.size()) ? to_y2_units(_grp_cov[g]) : vector();
}

void mixed_model_MT::RandEffect(vector& effects, vector& se, vector& p, long q, long kind) const {
    const long limit = kind < 2 ? _grp_num_A : _grp_num_AA;
    if (q < 0 || q >= limit) throw "\"QTL\" exceed the size of total QTL number! mixed_model_MT::RandEffect";
    const matrix* e = nullptr;
    const matrix* s = nullptr;
    const matrix* pv = nullptr;
    if (kind == 0) {
        e = &_rand_A, s = &_rand_A_se, pv = &_rand_A_p;
    } else if (kind == 1) {
        e = &_rand_D, s = &_rand_D_se, pv = &_rand_D_p;
    } else if (kind == 2) {
        e = &_rand_AA, s = &_rand_AA_se, pv = &_rand_AA_p;
    } else {
        throw "Illegal SN of random effects! mixed_model_MT::RandEffect";
    }
    // The group may have been pushed while its result tables are still unfilled or shorter, so all
    // three are checked before any is read.
    if (q >= static_cast<long>(e->size()) || q >= static_cast<long>(s->size()) || q >= static_cast<long>(pv->size()))
        throw "No random effects of the groups found! mixed_model_MT::RandEffect";
    effects = to_y_units((*e)[q]);
    se = to_y_units((*s)[q]);
    p = (*pv)[q];
}

void mixed_model_MT::EffGrpSN(lvector& out, long q, long kind) const {
    if (kind < 0 || kind > 2) throw "Illegal SN of effect groups! mixed_model_MT::EffGrpSN";
    if (kind == 1) {
        if (q < 0 || q >= _grp_num_D || q >= static_cast<long>(_grp_sn_D.size()))
            throw "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 1";
        out = _grp_sn_D[q];
    } else if (kind == 2) {
        if (q < 0 || q >= _grp_num_AA || q >= static_cast<long>(_grp_sn_AA.size()))
            throw "\"Epistatic QTL\" exceed the size of total epistatic QTL number! mixed_model_MT::EffGrpSN case 2";
        out = _grp_sn_AA[q];
    } else {
        if (q < 0 || q >= _grp_num_A || q >= static_cast<long>(_grp_sn_A.size()))
            throw "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 0";
        out = _grp_sn_A[q];
    }
}

void mixed_model_MT::tie_QTL(long q, const matrix& V) {
    if (q < 0) throw "Illegal QTL number! mixed_model_MT::tie_QTL";
    if (static_cast<long>(V.size()) != _cross || V.empty() || V[0].empty())
        throw "A founder map needs one row per founder! mixed_model_MT::tie_QTL";
    // Growing the list leaves empty matrices for the lower QTLs not tied yet, and an empty map
    // means the default contrasts. QTLs can therefore be tied in any order, and tying one again
    // replaces its map.
    if (static_cast<long>(_QTL_map.size()) <= q) _QTL_map.resize(static_cast<std::size_t>(q + 1));
    _QTL_map[q] = V;
}

void mixed_model_MT::tie_pair(long e, const matrix& V) {
    if (e < 0) throw "Illegal pair number! mixed_model_MT::tie_pair";
    // Rows are the ordered founder pairs, k * F + l, so F = 4 needs 16. The width is later read
    // from row 0 alone, so every row must have that length.
    if (static_cast<long>(V.size()) != _cross * _cross || V.empty() || V[0].empty())
        throw "A pair map needs one row per founder pair! mixed_model_MT::tie_pair";
    if (static_cast<long>(_pair_map.size()) <= e) _pair_map.resize(static_cast<std::size_t>(e + 1));
    _pair_map[e] = V;
}

// Must agree with the width of the map pair_map_of returns, since founder_effects_from_b uses one
// to step through the columns and the other to read them. Without an own map, F = 4 gives 9.
long mixed_model_MT::pair_cols(long e) const {
    if (e < static_cast<long>(_pair_map.size()) && !_pair_map[e].empty())
        return static_cast<long>(_pair_map[e][0].size());
    return (_cross - 1) * (_cross - 1);
}

void mixed_model_MT::pair_map_of(long e, const std::vector<std::vector<long>>& H2, matrix& V) const {
    if (e < static_cast<long>(_pair_map.size()) && !_pair_map[e].empty()) {
        V = _pair_map[e];
        return;
    }
    pair_map(H2, V);
}

long mixed_model_MT::QTL_cols(long q) const {
    if (q < static_cast<long>(_QTL_map.size()) && !_QTL_map[q].empty()) return static_cast<long>(_QTL_map[q][0].size());
    return _cross - 1;
}

// Gives the F x k matrix that turns a QTL's sampled effects into founder effects.
void mixed_model_MT::QTL_map(long q, const std::vector<std::vector<long>>& H, matrix& V) const {
    if (q < static_cast<long>(_QTL_map.size()) && !_QTL_map[q].empty()) {
        V = _QTL_map[q];
        return;
    }
    const long F = _cross;
    V.assign(static_cast<std::size_t>(F), vector(static_cast<std::size_t>(F - 1), 0.0));
    // Hadamard column 0 is left out because it is no contrast; column j of H lands in column j - 1
    // of V.
    for (long a = 0; a < F; ++a)
        for (long j = 1; j < F; ++j) V[a][j - 1] = static_cast<double>(H[a][j]);
}

// Each founder effect is the product of its row of V with the k entries of _b from `first` on. The
// SE and p come from combination_test on the same weights, because adding up the single SEs would
// ignore the covariance of the contrasts.
void mixed_model_MT::push_group_combined(const matrix& V, long first) {
    const long F = static_cast<long>(V.size());
    const long k = F > 0 ? static_cast<long>(V[0].size()) : 0;
    vector eff(static_cast<std::size_t>(F)), se(eff.size()), t(eff.size()), p(eff.size());
    for (long a = 0; a < F; ++a) {
        double x = 0.0;
        for (long j = 0; j < k; ++j) x += V[a][j] * _b[first + j];
        eff[a] = x;
        if (!combination_test(first, k, V[a].data(), x, se[a], p[a]))
            throw "The fit kept no spread of the founder contrasts! mixed_model_MT::founder_effects_from_b";
        // Avoids a division by zero: with a zero SE, t is 0 for a zero effect and T_OF_ZERO_SE for
        // any other.
        t[a] = CommFunc::FloatEqual(se[a], 0.0) ? (CommFunc::FloatEqual(x, 0.0) ? 0.0 : T_OF_ZERO_SE) : std::fabs(x / se[a]);
    }
    // The four tables grow together and only after every row has passed its test, so they stay
    // aligned by group index even if a row throws.
    _grp_b.push_back(eff);
    _grp_se.push_back(se);
    _grp_t.push_back(t);
    _grp_p.push_back(p);
}

void mixed_model_MT::push_group_se(const matrix& V, const double* theta, const vector& se_in, double df) {
    const long F = static_cast<long>(V.size());
    const long k = F > 0 ? static_cast<long>(V[0].size()) : 0;
    vector eff(static_cast<std::size_t>(F)), se(eff.size()), t(eff.size()), p(eff.size());
    for (long a = 0; a < F; ++a) {
        double x = 0.0;
        for (long j = 0; j < k; ++j) x += V[a][j] * theta[j];
        eff[a] = x;
        // An effect of zero is reported as untested (SE 0, t 0, p 1) whatever SE was handed in;
        // this happens for instance when all contrasts are zero.
        if (CommFunc::FloatNotEqual(x, 0.0)) {
            se[a] = se_in[a];
            t[a] = CommFunc::FloatEqual(se[a], 0.0) ? T_OF_ZERO_SE : std::fabs(x / se[a]);
            p[a] = StatFunc::t_prob(df, t[a], true);
        } else {
            se[a] = 0.0;
            t[a] = 0.0;
            p[a] = 1.0;
        }
    }
    _grp_b.push_back(eff);
    _grp_se.push_back(se);
    _grp_t.push_back(t);
    _grp_p.push_back(p);
}

void mixed_model_MT::pair_map(const std::vector<std::vector<long>>& H2, matrix& V) const {
    const long F = _cross, G = F - 1;
    V.assign(static_cast<std::size_t>(F * F), vector(static_cast<std::size_t>(G * G), 0.0));
    // The column index is a * F + b with a and b both from 1 to F - 1, which leaves out columns 0
    // to F - 1 and all multiples of F. With F = 4, j = 0 reads column 5, j = 4 column 10 and j = 8
    // column 15, so 9 of the 16 are used.
    for (long cell = 0; cell < F * F; ++cell)
        for (long j = 0; j < G * G; ++j) V[cell][j] = static_cast<double>(H2[cell][(j % G) + 1 + (j / G + 1) * F]);
}

// Regroups the fitted columns into plain effects, QTL groups and fixed pairs, then expands the
// random factors. It reads _X_c as a column count and leaves it as a group count, so it must run
// once per fit.
void mixed_model_MT::founder_effects_from_b(long nQTL, long nEpi, bool pairs_fixed) {
    const long p = _X_c;
    long qcols = 0;
    for (long q = 0; q < nQTL; ++q) qcols += QTL_cols(q);
    const long nPair = pairs_fixed ? nEpi : 0;
    long pcols = 0;
    for (long e = 0; e < nPair; ++e) pcols += pair_cols(e);
    // What remains are the plain columns, at least the mean. With F = 4, two untied QTLs and one
    // fixed pair, 16 columns give Q = 16 - 6 - 9 = 1.
    const long Q = p - qcols - pcols;
    if (nQTL < 0 || nEpi < 0 || Q < 1 || static_cast<long>(_b.size()) < p || static_cast<long>(_b_se.size()) < p)
        throw "The fixed effects don't match the QTL groups! mixed_model_MT::founder_effects_from_b";
    // Random factors are read only when the pairs are random or there are several environments;
    // otherwise their absence is no error.
    if ((!pairs_fixed || _env_num > 1) && (_r < nEpi || static_cast<long>(_e_se.size()) < _r))
        throw "The random effects don't match the 2D QTLs! mixed_model_MT::founder_effects_from_b";
    const std::vector<std::vector<long>> H = MatFunc::generateHadamard(_cross);
    // Taken while _X_c still counts columns; after the last line it would be too large.
    const double df = static_cast<double>(_n - p);
    _grp_b.clear();
    _grp_se.clear();
    _grp_t.clear();
    _grp_p.clear();
    // The covariances belong to the earlier groups, and the pushes below add none, so stale
    // entries would be matched to the wrong effects.
    _grp_cov.clear();
    for (long i = 0; i < Q; ++i) {
        _grp_b.push_back({_b[i]});
        _grp_se.push_back({_b_se[i]});
        // Missing t or p values become 0 and 1, an effect without evidence, while a missing
        // estimate or SE has already thrown above.
        _grp_t.push_back({i < static_cast<long>(_b_t.size()) ? _b_t[i] : 0.0});
        _grp_p.push_back({i < static_cast<long>(_b_p.size()) ? _b_p[i] : 1.0});
    }
    // A founder effect sums several contrasts: its spread is the jackknife
    // of its own refits, which carries the contrasts' covariance.
    matrix V;
    // Walks the fixed layout with each group's own width. With Q = 1 and F = 4, two untied QTLs
    // start at columns 1 and 4 and the first pair at 7.
    long col = Q;
    for (long q = 0; q < nQTL; ++q) {
        QTL_map(q, H, V);
        push_group_combined(V, col);
        col += QTL_cols(q);
    }
    if (nEpi > 0) {
        const std::vector<std::vector<long>> H2 = MatFunc::generateHadamard(_cross * _cross);
        for (long e = 0; e < nPair; ++e) {
            pair_map_of(e, H2, V);
            push_group_combined(V, col);
            col += pair_cols(e);
        }
    }
    // Random pairs and, with environments, the interaction groups: from
    // their contrasts into founder effects and pair cells, in place.
    expand_random_groups(nQTL, nEpi, pairs_fixed, df);
    // From here on _X_c counts groups, as FixedEffect expects: in the 16-column example it becomes
    // 1 + 2 + 1 = 4. Random pairs are not counted because nPair is 0 for them.
    _X_c = Q + nQTL + nPair;
}
