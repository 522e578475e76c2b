// Interval engine of multi-parent populations whose individuals carry two
// founder alleles at a locus (four-founder IF2RI and RIX): next to one
// effect per founder allele a QTL carries one dominance effect per
// heterozygous pair of founders. The design is the population's own founder
// columns (one per founder, or per group of founders sharing the marker's
// allele) followed by its founder-pair columns, not the additive engines'
// contrasts. Founders whose columns cannot be told apart share one effect:
// their columns are pooled and they form one group, registered with the
// multi-parent mixed model; the final model fits every QTL's founder and
// pair groups as random effects and reads each group's estimate back.
//
// Founder-pair codes: homozygote k is k, the heterozygote (i, j), i < j, in
// row-major order F, F + 1, ...; its pair number is its code minus F. The
// population leaves out pairs of zero frequency, so every pair block travels
// with the pair number of each of its columns.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_D_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_D_H

#include <functional>
#include <string>
#include <vector>

#include "models/multiparent/MCIM_MT.h"

class MCIM_MT_D : public virtual MCIM_MT {
public:
    MCIM_MT_D(data* d, mk_slct* partner);
    ~MCIM_MT_D() override;

    // _geno_idx from the founder count.
    void init_mktype();
    // Its founder-pair columns and the pair number of each column.
    void xD(Mat& out, LVec& pairs, long t, long k, double pos) const;
    // Pools perfectly correlated pair columns (the second into the first);
    // the pair of the two founders they do not share goes too.
    void flt_DomiCoeff(Mat& D, LVec& pairs) const;
    // The founder groups Ga and pair-code groups Gd of one QTL: on a marker
    // the population's allele groups, elsewhere the founders whose columns
    // of A correlate exactly, A and D pooled in place. Gd holds one group
    // per column of D, in its order.
    void DomiCoeff_fixed_effect(Mat& A, Mat& D, LVec& pairs, std::vector<LVec>& Ga, std::vector<LVec>& Gd, long k,
                                double pos) const;
    // QTL q of trait t as the final model fits it: its founder columns A and
    // pair columns D pooled into the groups Ga and Gd.
    void QTL_groups(long t, long q, Mat& A, Mat& D, std::vector<LVec>& Ga, std::vector<LVec>& Gd) const;
    // The group columns of QTL_groups: the columns of _A_eff and _D_eff.
    void QTL_effect_designs(long t, long q, Mat& A, Mat& D) const override;
    // Founder columns, then pair columns (each pooled off a marker).
    void constr_QTL_mat(long t, long k, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // VarComp, then CalcuFixRC, then the open parts of every QTL's shares
    // (open_QTL_variances); with pairs each share bounded by its fit
    // (bound_pair_trait_shares).
    void CalcuRC(long t);
    // A QTL's founder and founder-pair columns, no environments.
    void QTL_main_design(long t, long q, Mat& X) const override;
    // What the records' genotype probabilities leave open of trait t's QTL
    // q's founder (va) and founder-pair (vd) contributions, over the records
    // (HeritFunc::unresolved_variance over the QTL's genotype classes: a
    // group with itself, a_g, and each pair of groups of a column of D,
    // (a_g + a_h) / 2 and d_gh, with the homozygotes' probabilities the
    // founder columns less half their pair columns). The fitted values
    // leave it in the residual of the lines' variance that V(P) holds.
    void open_QTL_variances(long t, long q, double& va, double& vd) const;
    // Takes the population's centring weight off each pair column of D
    // (pair number pairs[c]) at locus (k, pos): the pairs' probabilities.
    void pair_probabilities(Mat& D, const LVec& pairs, long k, double pos) const;
    // The genotype classes of locus (k, pos) as the QTL groups Ga see it:
    // P[c] each record's probability of class c (each group with itself,
    // then the two groups g[c], h[c] of each pair column), never below 0.
    void locus_classes(long t, long k, double pos, Mat& P, LVec& g, LVec& h, std::vector<LVec>& Ga) const;
    // Trait t's QTL q's classes P with the values of its founder effects
    // (vA, (a_g + a_h) / 2) and pair effects (vD; 0 for a homozygote); with
    // by_env those of the by-environment effects, environment outer. False
    // when the QTL has no such effects.
    bool QTL_class_values(long t, long q, bool by_env, Mat& P, Vec& vA, Vec& vD) const;
    // Pair p's classes (a class of each locus, their probabilities
    // multiplied) with the values of its founder-pair effects (the mean over
    // the class's four allele combinations); by_env as above.
    bool pair_class_values(long t, long p, bool by_env, Mat& P, Vec& v) const;
    using MCIM_MT::CalcuRC;

    // Row-major number of the founder pair (i, j), i != j.
    long pair_number(long i, long j) const { return _geno_idx[i][j] - _founders; }
    // The pair labels of F founders: D12 ... (row-major).
    static std::vector<std::string> dominance_labels(long founders);
    // The pair head cells D12 ... (row-major), each with SE and P-Value.
    static std::string pair_head_cells(long founders, long width);

protected:
    MCIM_MT_D();
    // Construction steps of the full constructor.
    void init_dominance();
    // Sizes the tables of the dominance full model to the trait count (with
    // env also the by-environment tables and the three effect tables).
    void size_dominance_tables(bool with_env = false);
    // Pushes trait t's QTL into the model: every QTL's founder block (random)
    // and, with env, its by-environment block, then the groups (kind 0);
    // then every pair block (and its by-environment block) and the groups
    // (kind 1).
    void push_dominance_QTL(long t, mixed_model_MT& mt, bool with_env = false);
    // Fits the model (Gibbs sampling, or the jackknife testing the random
    // groups), reads the mean, the covariates and every group's estimate,
    // SE and p (DivideEff) with the serials of the codes.
    void fit_dominance_model(long t, mixed_model_MT& mt);
    // The QTL effect rows of trait t from the fitted model; with env the
    // by-environment cells follow the founder and pair cells, and the rows
    // of the founder table (_eff_lbl_1) and of the environment table
    // (_eff_lbl_2) are kept apart, each when its own cells are significant.
    void dominance_QTL_rows(long t, const mixed_model_MT& mt, long precision, long w, long cw, bool with_env = false);
    // Trait t's final model: the QTL groups, then what pairs_push adds, the
    // covariates, the fit, the QTL rows, then what pairs_rows reads.
    void dominance_trait_model(long t, long precision, bool with_env,
                               const std::function<void(mixed_model_MT&)>& pairs_push = nullptr,
                               const std::function<void(const mixed_model_MT&)>& pairs_rows = nullptr);
    // The variance-component texts: V(G) and the residual (V(GE+e) with one
    // replication in several environments, else V(GE) and V(e)), then the
    // heritability totals. Without pairs those lines follow only a trait
    // with QTL rows; with pairs the two lines are always written, holding
    // h^2(A), h^2(D) under QTL rows, h^2(I), h^2(A+AA) under pair rows, and
    // in several environments their by-environment totals in that order.
    void dominance_var_comp(long precision, long width, bool with_pairs);
    // The shares of a trait with pairs, each bounded by what its columns
    // explain beyond noise (bound_by_fit): a QTL's h^2(a) and h^2(d)
    // together by its fit before any pair (QTL_main_fit), a pair's by its
    // own columns' fit against the QTL and the other pairs (pair_main_fit).
    // resolved_q: each QTL's resolved share as a whole (its founder and
    // founder-pair contributions together); open_q, open_e: the shares of
    // each QTL and pair that the genotype probabilities leave open. Both
    // shares of a QTL shrink by the factor of its whole variance. The
    // totals are the sums again. V(P) rests on the records' variance
    // components: what is taken off moves nothing else. fit_e: the pairs'
    // fits when already made.
    void bound_pair_trait_shares(long t, const Vec& resolved_q, const Vec& open_q, const Vec& open_e,
                                 const std::vector<JointFit>* fit_e = nullptr);
};

#endif
