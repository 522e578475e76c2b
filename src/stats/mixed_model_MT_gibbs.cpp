// Gibbs samplers of the multi-parent model: the chain of the base sampler
// with the constraint of the homologous groups, then the founder effects of
// every QTL and the founder-pair cells of every pair from their contrasts.
#include <cmath>

#include "common/CommFunc.h"
#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "stats/mixed_model_MT.h"

void mixed_model_MT::MCMC_MP(bool sampleVariances, long N, long nQTL, long nEpi) {
    sample_MP(sampleVariances, N, nQTL, nEpi, true);
}

void mixed_model_MT::MCMC_MP_random(bool sampleVariances, long N, long nQTL, long nEpi) {
    sample_MP(sampleVariances, N, nQTL, nEpi, false);
}

void mixed_model_MT::pair_cells(const std::vector<std::vector<long>>& H2, const double* c, vector& cells) const {
    const long F = _cross, G = F - 1;
    cells.assign(static_cast<std::size_t>(F * F), 0.0);
    for (long cell = 0; cell < F * F; ++cell) {
        double s = 0.0;
        for (long j = 0; j < G * G; ++j) s += static_cast<double>(H2[cell][(j % G) + 1 + (j / G + 1) * F]) * c[j];
        cells[cell] = s;
    }
}

namespace {

// The test rule of the samplers with df degrees of freedom.
void test_rule(double x, double& s, double& p, double df) {
    if (CommFunc::FloatNotEqual(x, 0.0)) {
        const double t = CommFunc::FloatEqual(s, 0.0) ? mixed_model::T_OF_ZERO_SE : std::fabs(x / s);
        p = StatFunc::t_prob(df, t, true);
    } else {
        s = 0.0;
        p = 1.0;
    }
}

}  // namespace

void mixed_model_MT::sample_MP(bool sampleVariances, long N, long nQTL, long nEpi, bool pairs_fixed) {
    if (N < 1) throw "Invalid Gibbs sample size! mixed_model_MT::MCMC_MP";
    const long F = _cross;
    if (F < 2 || (F & (F - 1)) != 0) throw "The founder count must be a power of two! mixed_model_MT::MCMC_MP";
    if (nQTL < 0 || nEpi < 0) throw "Illegal numbers of QTL groups! mixed_model_MT::MCMC_MP";
    const long p = _X_c;
    long qcols = 0;
    for (long q = 0; q < nQTL; ++q) qcols += QTL_cols(q);
    long pcols = 0;
    if (pairs_fixed)
        for (long e = 0; e < nEpi; ++e) pcols += pair_cols(e);
    const long Q = p - qcols - pcols;
    if (Q < 1) throw "The fixed columns don't match the QTL groups! mixed_model_MT::MCMC_MP";
    const long nPair = pairs_fixed ? nEpi : 0;

    // Founder effects are sums of several contrasts, so their spread comes
    // from the joint draws of each group's columns: QTLs, then fixed pairs.
    GibbsRun run;
    long col = Q;
    for (long q = 0; q < nQTL; ++q) {
        run.blocks.emplace_back(col, QTL_cols(q));
        col += QTL_cols(q);
    }
    for (long e = 0; e < nPair; ++e) {
        run.blocks.emplace_back(col, pair_cols(e));
        col += pair_cols(e);
    }

    const long bg = expanded_factors(nQTL, nEpi, pairs_fixed);
    for (long f = bg < 0 ? _r : bg; f < _r; ++f) keep_covariance(random_column(f, 0), _Uu_c[f]);
    _mean_only = p == 1;
    if (!_mean_only) init_C();
    gibbs_chain(sampleVariances, N, _mean_only ? nullptr : &_C, false, run);
    const double n_kept = static_cast<double>(N);
    vector mbar(static_cast<std::size_t>(run.m));
    for (long k = 0; k < run.m; ++k) mbar[k] = run.mean_sum[k] / n_kept;

    const std::size_t nb = static_cast<std::size_t>(Q + F * nQTL + F * F * nPair);
    _b.assign(nb, 0.0);
    _b_se.assign(nb, 0.0);
    _b_t.assign(nb, 0.0);
    _b_p.assign(nb, 0.0);
    const std::vector<std::vector<long>> H1 = MatFunc::generateHadamard(F);
    const std::vector<std::vector<long>> H2 = MatFunc::generateHadamard(F * F);
    for (long i = 0; i < Q; ++i) {
        summarise_effect(run.mean_sum[i], run.se2[i], N, _b[i], _b_se[i], _b_t[i], _b_p[i]);
        _grp_b.push_back({_b[i]});
        _grp_se.push_back({_b_se[i]});
        _grp_t.push_back(CommFunc::FloatNotEqual(_b[i], 0.0) ? vector{_b_t[i]} : vector());
        _grp_p.push_back(CommFunc::FloatNotEqual(_b[i], 0.0) ? vector{_b_p[i]} : vector());
    }
    matrix V;
    vector se;
    // Each group's effects M theta: their SEs, and their covariance M S M'
    // (S the block's), kept for the variance they explain.
    _grp_cov.assign(_grp_b.size(), vector());
    auto block_ses = [&](std::size_t b, const matrix& M) {
        se.assign(M.size(), 0.0);
        for (std::size_t a = 0; a < M.size(); ++a) se[a] = run.combination_se(b, M[a].data());
        _grp_cov.push_back(vector());
        run.combination_cov(b, M, _grp_cov.back());
    };
    std::size_t block = 0;
    col = Q;
    for (long q = 0; q < nQTL; ++q, ++block) {
        QTL_map(q, H1, V);
        block_ses(block, V);
        push_group_se(V, &mbar[col], se, n_kept);
        col += QTL_cols(q);
    }
    matrix V2;
    for (long e = 0; e < nPair; ++e, ++block) {
        pair_map_of(e, H2, V2);
        block_ses(block, V2);
        push_group_se(V2, &mbar[col], se, n_kept);
        col += pair_cols(e);
    }

    // Random effects per level.
    _e_se.assign(static_cast<std::size_t>(_r), vector());
    _e_p.assign(static_cast<std::size_t>(_r), vector());
    double t_unused = 0.0;
    for (long f = 0; f < _r; ++f) {
        const long c = _Uu_c[f];
        _e_se[f].assign(static_cast<std::size_t>(c), 0.0);
        _e_p[f].assign(static_cast<std::size_t>(c), 0.0);
        for (long l = 0; l < c; ++l) {
            const long k = run.factor_start[f] + l;
            summarise_effect(run.mean_sum[k], run.se2[k], N, _e[f][l], _e_se[f][l], t_unused, _e_p[f][l]);
        }
    }
    expand_random_groups(nQTL, nEpi, pairs_fixed, n_kept);
    _X_c = Q + nQTL + nPair;
}

long mixed_model_MT::expanded_factors(long nQTL, long nEpi, bool pairs_fixed) const {
    // The background factors (blocks, environments) come first and are kept
    // as they are.
    long bg = -1;
    if (_env_num > 1) {
        bg = _r - nQTL - nEpi * (pairs_fixed ? 1 : 2);
        if (bg < 1) throw "The number of random effects don't match the 1D+2D QTLs";
    } else if (!pairs_fixed) {
        bg = _r - nEpi;
        if (bg < 0) throw "The number of random effects don't match the 2D QTLs";
    }
    return bg;
}

void mixed_model_MT::expand_random_groups(long nQTL, long nEpi, bool pairs_fixed, double df) {
    const long F = _cross, G = F - 1;
    const long E = _env_num;
    const long bg = expanded_factors(nQTL, nEpi, pairs_fixed);
    if (bg < 0) return;
    if (static_cast<long>(_e.size()) < _r || static_cast<long>(_e_se.size()) < _r ||
        static_cast<long>(_e_p.size()) < _r)
        throw "No random effects of the groups found! mixed_model_MT::expand_random_groups";
    // Factor f holds `blocks` blocks of w contrasts (environment outer);
    // each becomes its founder effects (pair cells), in place. An effect sums
    // several correlated contrasts: its SE comes from their covariance as
    // the fit kept it (combination_test), else from their SEs alone.
    // Every random group has all F - 1 contrasts (no ties).
    const std::vector<std::vector<long>> H1 = MatFunc::generateHadamard(F);
    matrix V1(static_cast<std::size_t>(F), vector(static_cast<std::size_t>(G), 0.0)), V2;
    for (long a = 0; a < F; ++a)
        for (long l = 1; l <= G; ++l) V1[a][l - 1] = static_cast<double>(H1[a][l]);
    const std::vector<std::vector<long>> H2 = MatFunc::generateHadamard(F * F);
    vector out, out_se, out_p;
    // pair: the pair's number, or -1 for a QTL.
    auto expand = [&](long f, long blocks, long pair) {
        if (pair >= 0) pair_map_of(pair, H2, V2);
        const long w = pair >= 0 ? pair_cols(pair) : G;
        if (static_cast<long>(_e[f].size()) != blocks * w || static_cast<long>(_e_se[f].size()) != blocks * w)
            throw "The random effects don't match the founder contrasts! mixed_model_MT::MCMC_MP";
        const matrix& V = pair >= 0 ? V2 : V1;
        out.clear();
        out_se.clear();
        out_p.clear();
        for (long b = 0; b < blocks; ++b) {
            const long first = b * w;
            double v = 0.0;
            for (long l = 0; l < w; ++l) v += _e_se[f][first + l] * _e_se[f][first + l];
            for (const vector& h : V) {
                double x = 0.0;
                for (long l = 0; l < w; ++l) x += h[l] * _e[f][first + l];
                double se = std::sqrt(v), pv = 1.0;
                if (!combination_test(random_column(f, first), w, h.data(), x, se, pv)) test_rule(x, se, pv, df);
                out.push_back(x);
                out_se.push_back(se);
                out_p.push_back(pv);
            }
        }
        _e[f] = out;
        _e_se[f] = out_se;
        _e_p[f] = out_p;
    };
    long f = bg;
    if (E > 1)
        for (long q = 0; q < nQTL; ++q, ++f) expand(f, E, -1);
    if (!pairs_fixed)
        for (long e = 0; e < nEpi; ++e, ++f) expand(f, 1, e);
    if (E > 1)
        for (long e = 0; e < nEpi; ++e, ++f) expand(f, E, e);
}
