// Mixed model of a population bred from F founder lines (F a power of two).
// A QTL enters as a group of F - 1 founder contrast columns (rows 1 .. F - 1
// of the Hadamard matrix of order F applied to the founder probabilities),
// an epistatic pair as (F - 1)^2 columns; the samplers turn the sampled
// contrasts back into F founder effects (F^2 founder-pair cells) per group.
//
// Fixed columns at a sampler's entry: the plain one-column effects first (the
// mean, then covariates), then the QTL groups in QTL order, then the pair
// groups. Afterwards _X_c counts groups: FixedEffect(q) reads group
// _X_c - 1 - q, b(k) the plain effect k places after the mean.
//
// Founders that a QTL's design cannot tell apart (the same probability in
// every observation) carry one effect: the caller hands such a QTL a map of
// fewer columns (tie_QTL); the sampler then samples only what the data
// identify and spreads it back to the founders, so no effect drifts along a
// direction that the data do not see.
#ifndef VARNEX_STATS_MIXED_MODEL_MT_H
#define VARNEX_STATS_MIXED_MODEL_MT_H

#include "stats/mixed_model.h"

class mixed_model_MT : public mixed_model {
public:
    mixed_model_MT();
    ~mixed_model_MT() override;

    void import_exp_des(long rep, long env) override;
    void import_cross(long F) override;
    void push_back_HomoEffects(const groups& g, long count, long kind) override;
    using mixed_model::push_back_X;
    void push_back_X(const matrix& columns) override;
    void fixed_eff_est(bool test) override;
    void GLS(bool test) override;
    void MCMC_MP(bool sampleVariances, long N, long nQTL, long nEpi) override;
    void MCMC_MP_random(bool sampleVariances, long N, long nQTL, long nEpi) override;

    using mixed_model::b;
    void b(double& estimate, double& se, double& p, long k) const override;
    void FixedEffect(vector& effects, vector& se, vector& p, long q) const override;
    // The covariance (row-major, in the units of the trait squared) of the
    // effects FixedEffect(q) reads, as the Gibbs fit's general block gives it:
    // founder effects and pair cells are sums of correlated contrasts. Empty
    // when the fit kept none (the jackknife) or q is none of its groups.
    void FixedEffectCov(vector& cov, long q) const;
    void RandEffect(vector& effects, vector& se, vector& p, long q, long kind) const override;
    void EffGrpSN(lvector& out, long q, long kind) const override;

    // Constraint rows and matrix of the homologous groups (A and AA kinds).
    void init_C();
    // X'V^-1X + C, inverted (generalised, SVD at 1e-8) into _XtViX_inv.
    void Xt_Vi_X_inverse_MT();

    // QTL q (0-based, in push order) enters with the columns of its map
    // instead of F - 1 contrasts: V is F x k, founder a's effect is
    // sum_j V[a][j] theta_j of the k sampled effects. Set before a sampler.
    void tie_QTL(long q, const matrix& V);
    // Pair e (0-based, in push order) enters with the columns of its map
    // instead of (F - 1)^2 contrasts: V is F^2 x k, cell k F + l is sum_j
    // V[kF + l][j] theta_j of its k effects (with environments: per
    // environment). Set before a sampler or founder_effects_from_b.
    void tie_pair(long e, const matrix& V);
    // After jknf_test of a model with nQTL QTL groups and nEpi pairs: the
    // founder effects of every group and the founder-pair cells of every
    // pair from the estimates and their standard errors, so that
    // FixedEffect (fixed pairs) and e (random pairs: the last nEpi random
    // factors, jackknifed too) read them as after a sampler.
    void founder_effects_from_b(long nQTL, long nEpi = 0, bool pairs_fixed = true);

    // ---- groups of equal founder effects -------------------------------
    // Fills, per group of every kind pushed, the estimate, SE and p of each
    // of its sets: from the fixed columns after the mean (one per set, A
    // groups, then D, then AA) or, when the groups entered as random
    // factors (one factor per group after the design factors, each followed
    // by its by-environment factor with several environments), from those
    // factors; with several environments the by-environment lists too. A
    // set's effect is its pooled column's: every founder of the set carries
    // it whole.
    void DivideEff();
    // DivideEff, then the sets of every A (and AA) group whose effects are
    // significant at g_SL_QTL and do not differ by Welch's t test (n
    // observations per estimate) are merged, the D sets of merged founders
    // with them; then every group's serials (number_sets).
    void equal_test(double n);
    // The serial of every founder (A), heterozygote (D) or founder pair (AA)
    // of every group: sets numbered 1, 2, ... in order, removed sets (first
    // entry -1) counted but giving none; -1 where no set holds a code.
    void number_sets();
    // R[0] = identity of the first random factor's columns; R[i] = the
    // generalised inverse of the correlation matrix of factor i's columns.
    void CalcuR(std::vector<matrix>& R) const;
    // Group q's set estimates, SEs and p-values of a kind (0 A, 1 D, 2 AA)
    // as DivideEff filled them, in the units of the trait.
    void GroupEffect(vector& effects, vector& se, vector& p, long q, long kind) const;
    // With environments and the groups random: the covariance of every
    // group's factor and its by-environment factor together is kept by the
    // next fit, so GroupCombination can test sums across them.
    void keep_group_covariance();
    // With the groups random in one environment: every group's factor's
    // covariance, given the other effects (its effects' SEs) and given the
    // data alone (GroupPredictionError), is kept by the next Gibbs fit.
    void keep_group_spread();
    // The part of the variance of group q's contribution (its factor's
    // columns times its set effects, over the records) that the posterior
    // means leave out: tr(S C), S the covariance of the columns over the
    // records, C their posterior covariance given the data alone, every
    // other effect integrated out; so the posterior mean of that variance is
    // the fitted variance plus this. In the units of the trait squared; 0
    // when the fit kept none (the jackknife, several environments).
    double GroupPredictionError(long q, long kind) const;
    // The same with environments, for the general effects as the read-back
    // leaves them (each set effect plus the mean of its by-environment
    // effects): tr(S C) with C their covariance, from the covariance of the
    // group's factor and its by-environment factor that the Gibbs fit kept
    // (keep_group_covariance). 0 in one environment or when none was kept.
    double CentredGroupPredictionError(long q, long kind) const;
    // SE and p of sum_j h[j] x_j over group q's set effects (kind as
    // GroupEffect) followed by its by-environment effects, whose value is
    // `full`, in the units of the trait; false when the fit kept no spread.
    bool GroupCombination(long q, long kind, const vector& h, double full, double& se, double& p) const;
    const groups& homo(long kind) const { return kind == 1 ? _homo_D : kind == 2 ? _homo_AA : _homo_A; }

    // Read-only views.
    long cross() const { return _cross; }
    long rep_num() const { return _rep_num; }
    long env_num() const { return _env_num; }
    bool mean_only() const { return _mean_only; }
    const matrix& C_rows() const { return _C_rows; }
    const matrix& C() const { return _C; }
    const lmatrix& geno_sn() const { return _geno_sn; }
    const lmatrix& grp_sn(long kind) const { return kind == 1 ? _grp_sn_D : kind == 2 ? _grp_sn_AA : _grp_sn_A; }
    bool has_D() const { return _has_D; }
    bool has_AA() const { return _has_AA; }

protected:
    matrix _grp_b, _grp_se, _grp_t, _grp_p;
    // Per group of _grp_b: its effects' covariance (row-major), or empty.
    matrix _grp_cov;
    matrix _C_rows;
    matrix _C;
    lmatrix _geno_sn;
    lmatrix _grp_sn_A, _grp_sn_D, _grp_sn_AA;
    groups _homo_A, _homo_D, _homo_AA;
    matrix _fix_A, _fix_A_p, _fix_A_se;
    matrix _fix_D, _fix_D_p, _fix_D_se;
    matrix _fix_AA, _fix_AA_p, _fix_AA_se;
    matrix _rand_A, _rand_A_p, _rand_A_se;
    matrix _rand_D, _rand_D_p, _rand_D_se;
    matrix _rand_AA, _rand_AA_p, _rand_AA_se;
    long _rep_num = 1;
    long _env_num = 1;
    long _grp_num_A = 0, _grp_num_D = 0, _grp_num_AA = 0;
    bool _has_D = false, _has_AA = false;
    bool _mean_only = false;
    // Maps of the tied QTL (empty matrix: the F - 1 contrasts).
    std::vector<matrix> _QTL_map;

    // Maps of the pairs given one (empty matrix: the (F - 1)^2 contrasts).
    std::vector<matrix> _pair_map;
    // Columns of QTL q in the fixed layout (its map's, else F - 1).
    long QTL_cols(long q) const;
    // Columns of pair e (its map's, else (F - 1)^2).
    long pair_cols(long e) const;
    // The cell map of pair e: its own, else pair_map's.
    void pair_map_of(long e, const std::vector<std::vector<long>>& H2, matrix& V) const;
    // The founder map of QTL q: its tie map, or the Hadamard columns 1 .. F-1.
    void QTL_map(long q, const std::vector<std::vector<long>>& H, matrix& V) const;
    // Appends one group of effects V theta, theta the fixed columns from
    // `first` on, each tested by the last fit's rule for the combination
    // (combination_test).
    void push_group_combined(const matrix& V, long first);
    // The same with the SE of every effect given.
    void push_group_se(const matrix& V, const double* theta, const vector& se, double df);
private:
    // Whether the groups entered as random factors: the factors after the
    // design factors are one per group (and its by-environment factor), each
    // of as many columns as the group has sets.
    bool groups_random(long& first) const;
    // The sampler shared by both forms; pairs_fixed chooses MCMC_MP.
    void sample_MP(bool sampleVariances, long N, long nQTL, long nEpi, bool pairs_fixed);

protected:
    // V (F^2 x (F - 1)^2): founder-pair cell k F + l of contrast j.
    void pair_map(const std::vector<std::vector<long>>& H2, matrix& V) const;
    // F^2 cells of a pair from its (F - 1)^2 contrasts c (stride 1).
    void pair_cells(const std::vector<std::vector<long>>& H2, const double* c, vector& cells) const;
    // The random factors of the founder groups, after the background ones
    // (blocks, environments), from contrasts into founder effects in place,
    // one SE per block of contrasts, p on df degrees of freedom: with
    // environments every QTL's interaction factor (E blocks of F - 1,
    // environment outer), then the random pairs ((F - 1)^2 each, when not
    // pairs_fixed), then every pair's interaction factor (E blocks of
    // (F - 1)^2).
    void expand_random_groups(long nQTL, long nEpi, bool pairs_fixed, double df);
    // The first random factor that expand_random_groups expands (the rest
    // follow it), or -1 when there is none.
    long expanded_factors(long nQTL, long nEpi, bool pairs_fixed) const;
};

#endif
