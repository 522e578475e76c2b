// Interval-mapping engine of populations bred from 4, 8 or 16 founder lines.
// A putative QTL carries one effect per founder allele; its design is, per
// observation, the F - 1 founder contrasts of the founder probabilities at the
// position (from the population between markers, from the selector's marker
// table on a marker). The base's mapping road is kept whole; the final model
// samples the founder effects of every QTL (multi-parent Gibbs sampler) and
// the report shows, per QTL, the F effects with SE and p-value and the QTL's
// heritability.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_H

#include <algorithm>
#include <functional>
#include <ostream>
#include <type_traits>
#include <vector>

#include "engine/EnvCells.h"
#include "engine/MCIM.h"

class mk_slct_MT;
class mixed_model_MT;

class MCIM_MT : public virtual MCIM {
public:
    using LMat = std::vector<LVec>;
    using Groups = std::vector<std::vector<LVec>>;  // [QTL or pair][group] -> codes

    MCIM_MT(data* d, mk_slct* partner);
    ~MCIM_MT() override;

    void full_mdl(long precision) override;
    mixed_model* init_MLM(long t) override;
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    void CalcuRC(long t, Vec& var_comp) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;

    // The founder design (F - 1 contrast columns) of a putative QTL of trait
    // t at pos cM in interval number k; out's storage is reused.
    void xA(Mat& out, long t, long k, double pos) const;
    using MCIM::xA;
    // The population's own founder columns of the same position (one per
    // founder between markers, one per allele group on a marker), which the
    // dominance engines pool and group.
    void xA_founders(Mat& out, long t, long k, double pos) const;
    // Appends blk's columns to dst and its column count to _X_blk.
    void push_back_X(Mat& dst, const Mat& blk);
    // R = the correlation matrix of the columns of X.
    void CalcuR(Mat& R, Mat X) const;
    // The same without copying X, into R's storage (no allocation once R
    // has its size).
    static void correlations(const Mat& X, Mat& R);
    // Pools perfectly correlated founder columns of X into one (their sum).
    void flt_AddCoeff(Mat& X) const;
    // The founder groups of a QTL's additive effects at pos of interval k:
    // on the marker those of the population's allele groups, elsewhere the
    // founders whose columns of X are perfectly correlated (X pooled).
    void AddCoeff_fixed_effect(Mat& X, std::vector<LVec>& groups, long k, double pos) const;
    // Keeps the columns of X and the groups whose group was not absorbed
    // into another (first entry -1), in their order.
    static void drop_absorbed(Mat& X, std::vector<LVec>& groups);
    // _A_coef and _D_coef of trait t's QTL from the founder pair weights of
    // the cross and the founder labels _A_lbl.
    void CalcuCoeff(long t);
    using MCIM::CalcuCoeff;
    // Cells of one QTL's founder effects; whether any p is below
    // g_SL_effect / _test_num.
    bool OutputRandEff(const Vec& eff, const Vec& SE, const Vec& P, std::ostream& os, long prec, long width) const;
    // Cells of group-wise effects spread back to their codes (the groups of
    // item q of kind a, d or aa); whether any group's p is below g_SL_QTL.
    bool OutputFixEff(Vec est, Vec SE, Vec P, LVec labels, std::ostream& os, long q, long prec, long width,
                      EffKind kind) const;
    using MCIM::OutputFixEff;
    // Heritabilities of trait t's founder (dominance, epistasis) effects:
    // the variance over the records of each effect's contribution (its
    // effects times the columns they were fitted on, so the population's own
    // founder and founder-pair frequencies) over V(P); adds to the entries.
    void CalcuFixRC(long t);
    // _group_pe[code][t][q], 0 where none was read.
    double group_pe(long code, long t, long q) const;
    // The variance of trait t's QTL q over the founders (its founder
    // effects at the population's founder frequencies, as if every line's
    // founder were known); adds to `unresolved` the part of it that the
    // lines' founder probabilities leave open (HeritFunc::unresolved_variance).
    double QTL_variance(long t, long q, double& unresolved) const;
    // Founder probabilities (F columns) back from a design of F - 1 founder
    // contrasts: p = (1 + H'x) / F.
    void founder_probabilities(const Mat& X, Mat& p) const;
    // The columns on which trait t's QTL q's founder effects (_A_eff) and
    // founder-pair effects (_D_eff) are fitted: here the founder
    // probabilities and no pair columns.
    virtual void QTL_effect_designs(long t, long q, Mat& A, Mat& D) const;
    // The columns of pair p's founder-by-founder cells (cell k F + l: founder
    // k at the first locus, l at the second): the products of the two loci's
    // founder probabilities.
    void pair_cell_design(long t, long p, Mat& cells) const;
    // Both loci of pair p as the dominance engines fit them: the founder
    // columns pooled into their groups.
    void pair_loci_columns(long t, long p, Mat& X1, std::vector<LVec>& g1, Mat& X2, std::vector<LVec>& g2) const;
    // The products of those columns: the columns of the pair's groups.
    void pair_group_design(long t, long p, Mat& X) const;
    // The p of the columns `tested` against trait t's QTL (all but QTL
    // skip_QTL, each on its scan design) and its pairs (all but pair
    // skip_pair; none with skip_pair -2), by an F test; 1 for no columns.
    // With fit: the test's mean squares (tested columns, error), their
    // degrees of freedom and the observations.
    struct JointFit {
        double ms = 0.0, df = 0.0, mse = 0.0, df_err = 0.0, n = 0.0;
        // The variance that the tested columns explain beyond what noise
        // alone fits (k columns fit about k MSE of the sum of squares), per
        // observation: on the terms of a class variance of fitted values.
        double beyond_noise() const { return n > 0 ? std::max(0.0, (ms - mse) * df) / n : 0.0; }
        // Asked before the test (residuals set): the observations off the
        // background and the tested columns, and their leverages there.
        bool residuals = false;
        Vec resid{}, leverage{};
    };
    double joint_test_p(long t, const Mat& tested, long skip_QTL, long skip_pair, JointFit* fit = nullptr);
    // The p of trait t's QTL q on its joint test (its scan design against
    // the trait's other QTL).
    double QTL_test_p(long t, long q);
    // The fit of trait t's QTL q's columns (QTL_main_design) against the
    // trait's other QTL alone, pairs left out: what the QTL explains before
    // any pair takes a part of it.
    virtual JointFit QTL_main_fit(long t, long q);
    // The columns of trait t's QTL q whose fit bounds its share, no
    // environments: here its founder columns.
    virtual void QTL_main_design(long t, long q, Mat& X) const;
    // The fit of trait t's pair e's own columns (no environments) against
    // the trait's QTL and its other pairs; engines with pairs define it.
    virtual JointFit pair_main_fit(long t, long e);
    // Whether trait t's pair e stays in the final model on its own test;
    // engines with pairs define it.
    virtual bool pair_supported(long, long) { return true; }
    // Bounds a variance v of fitted effects, of which `open` is the part that
    // the lines' founder probabilities leave open, by the fit of its
    // columns: its resolved part v - open does not exceed what the columns
    // explain beyond noise. v and open shrink by one factor; the resolved
    // variance taken off goes to left_out (a residual's part), so that V(P)
    // stays.
    static void bound_by_fit(const JointFit& fit, double& v, double& open, double& left_out);
    // Counts of `open`, the part of an item's variance v that the lines'
    // founder probabilities P leave open of its values, only the directions
    // that stand beyond their noise (HeritFunc::open_beyond_noise, the noise
    // floor the fit's residual mean square over its observations; cov the
    // values' sampling covariance, when kept; take_off for values that carry
    // sampling noise): v and open lose what is taken off, which the residual
    // then keeps.
    // Where the fit kept its residuals, the open part counts no more than
    // they bear out (HeritFunc::open_borne_out): an open part that is real
    // leaves more residual variance on the lines it leaves more open.
    static void bound_open(const Mat& P, const Vec& values, const Vec* cov, const JointFit& fit, bool take_off,
                           double& v, double& open);
    // The level at which a QTL stays in the final model on its joint test:
    // the effect level over the trait's QTL count.
    double QTL_level(long t) const;
    // The p that the heritability row of trait t's QTL q is judged on: 0
    // for a QTL shown on its joint test alone, else its smallest founder p.
    double QTL_rc_p(long t, long q) const;
    // The p that the heritability row of trait t's pair e is judged on.
    virtual double pair_share_p(long t, long e) const;
    // Removes the weakest of trait t's QTL whose rows were not shown (the
    // largest smallest founder p); whether there was one. One at a time: a
    // QTL that a linked one hid may show once that one has left.
    bool drop_unshown_QTL(long t);
    // Removes what of trait t a refit should lose: here drop_unshown_QTL;
    // whether anything left.
    virtual bool drop_unshown_items(long t) { return drop_unshown_QTL(t); }
    // Takes every share that trait t's heritability tables leave out ("---"
    // or no row) out of its blocks and onto V(e)/V(P): each block is then
    // the sum of its shown cells, and the total of the blocks. Expects the
    // test count of the trait in _test_num.
    void settle_shown_shares(long t);
    // The QTL of trait t that pair p's second locus is matched to: the first
    // one in the same interval within the test window; -1 for none.
    long pair_QTL_match(long t, long p) const;

    // Founders that the design X (F - 1 contrasts) cannot tell apart, in
    // groups of equal founder probability in every observation (lowest
    // founder first). When some share a group: V (F x (groups - 1)), the
    // founder effects of the reduced columns, and the reduced columns;
    // returns false (V, reduced untouched) when all are apart.
    bool founder_ties(const Mat& X, Mat& V, Mat& reduced) const;

    // Moves the mean over the E environments of every set's interaction
    // effects (ge[e m + k], m sets) into the set's general effect g[k], so
    // that each set's interactions sum to 0 over the environments, as the
    // general effect is the mean over them (a random general group and its
    // random interaction groups split it by their variances, which leaves
    // part of it in every environment). The fitted values stay the same.
    // A centred value sums correlated parts: `combined` gives its SE and p
    // from the weights h over (g, ge), when the fit kept their covariance.
    // Otherwise the parts are taken as independent, with p of
    // t = |estimate / SE| on df degrees of freedom (1 for a zero estimate).
    using Combination = EnvCells::Combination;
    static void centre_env(Vec& g, Vec& g_se, Vec& g_p, Vec& ge, Vec& ge_se, Vec& ge_p, long E, double df,
                           const Combination& combined = nullptr);
    // Centres every environment's interaction effects over the founders,
    // after centre_env: the founder columns add up to 1 in every record, so a
    // constant on all of one environment's interactions is that
    // environment's mean, which the fit cannot tell from them (they then
    // add up to an arbitrary constant); least squares with founder effects
    // summing to 0 in each environment shows them centred. weight[k] is the
    // share of the founders that set k holds (each founder of a set carries
    // its effect). The cell of set k in environment e becomes ge[e m + k]
    // less the weighted mean of environment e. raw and raw_se are the
    // interactions as fitted (before centre_env): the SE and p of a centred
    // cell come from `combined` with the weights h over (g, raw) of the two
    // centrings together, else from raw_se taken as independent, t on df.
    // The general effects and the fitted values stay the same. Without
    // over_env the interactions were not centred over the environments
    // (ge as raw): the cells are centred within each environment alone.
    static void centre_within_env(const Vec& weight, const Vec& raw, const Vec& raw_se, Vec& ge, Vec& ge_se,
                                  Vec& ge_p, long E, double df, const Combination& combined = nullptr,
                                  bool over_env = true);
    // Centres the general effects over the founders, after
    // centre_within_env: the founder columns add up to 1 in every record, so
    // a constant on all of a random group's general effects is the
    // population mean's and left to the group's prior; shown, like the
    // cells, as each set's effect less the founders' weighted mean, with its
    // SE and p from `combined` (weights h over the general effects and the
    // raw interactions), else the SE kept and p of t on df.
    static void centre_general(const Vec& weight, Vec& g, Vec& g_se, Vec& g_p, long E, double df,
                               const Combination& combined = nullptr);
    // The tables of one founder effect kind (a, d or aa): [t][item] the
    // group estimates, SEs and p-values and their by-environment forms
    // (environment outer); per item the labels and the groups of the codes;
    // [t][item] the heritabilities.
    template <bool Const>
    struct FounderTables {
        template <class T>
        using Ptr = std::conditional_t<Const, const T*, T*>;
        Ptr<std::vector<Mat>> eff, se, p, env, env_se, env_p;
        Ptr<LMat> lbl;
        Ptr<Groups> grp;
        Ptr<std::vector<Vec>> h2;
    };
    FounderTables<false> founder_tables(EffKind k);
    FounderTables<true> founder_tables(EffKind k) const;
    // The number by which mixed_model_MT names the effect groups of a kind:
    // 0 a, 1 d, 2 aa.
    static long group_code(EffKind k);
    long founders() const { return _founders; }
    long test_num(long t) const { return _test_nums[t]; }

    // ---- results, [t][QTL][founder] unless noted --------------------------
    std::vector<Mat> _A_eff, _A_eff_P, _A_eff_3, _A_eff_4;
    Groups _A_grp, _D_grp, _AA_grp;
    LMat _A_lbl;
    std::vector<Mat> _D_eff, _D_eff_P, _D_eff_3, _D_eff_4;
    LMat _D_lbl;
    LMat _geno_idx;
    std::vector<Mat> _AA_eff, _AA_eff_P, _AA_eff_3, _AA_eff_4;
    // [t][QTL or pair]: the sampling covariance (row-major) of the founder
    // effects (_A_eff) and of the fixed pairs' cells (_AA_eff) as the Gibbs
    // fit gives it; empty where it kept none.
    std::vector<Mat> _A_eff_cov, _AA_eff_cov;
    // [kind: 0 a, 1 d, 2 aa][t][item]: what the posterior means of a random
    // group leave out of the variance of its contribution
    // (mixed_model_MT::GroupPredictionError); CalcuFixRC adds it back.
    std::vector<Mat> _group_pe;
    // A further per-pair table of the epistasis family, sized with the others
    // by the epistasis engines, and a table of cell groups; no estimate is
    // written to either and nothing reads them.
    std::vector<Mat> _AA_eff_5;
    std::vector<std::vector<std::vector<std::vector<long>>>> _AA_grp_tab;
    LMat _AA_lbl;
    std::vector<std::vector<std::string>> _eff_lbl_1, _eff_lbl_2;
    Mat _A_coef, _D_coef;  // [QTL][pooled allele or pair]
    LVec _X_blk;
    std::vector<Vec> _h2_QTL_A, _h2_QTL_D, _h2_epi;  // [t][QTL or pair]
    Vec _h2_A_AA;

protected:
    // For derived engines: the most-derived class builds the virtual base.
    MCIM_MT();
    // The frame of every founder engine's final model: `trait` for each
    // trait in turn, then the heritabilities, the variance components and
    // the covariate effects.
    void each_trait_model(const std::function<void(long)>& trait);
    // The tables of the founder kinds given (a, d, aa) sized for every trait,
    // with their heritabilities and test counts (the pair engines add
    // MCIM_I's pair lists).
    void size_founder_tables(const EffKinds& kinds, bool env);
    // Pushes trait t's covariates, then one group per QTL (founder ties
    // mapped, see founder_ties), into the model; with_env also every QTL's
    // random interaction group (its F - 1 contrasts times each environment
    // column, environment outer), in QTL order.
    void push_QTL_groups(long t, mixed_model_MT& mt, bool with_env = false) const;
    // Fits trait t's model of nQ QTL and nE pairs (fixed or random; Gibbs
    // sampling, or the jackknife with a sample size of 0), then reads the
    // mean and the covariates.
    void fit_founder_model(long t, mixed_model_MT& mt, long nQ, long nE, bool pairs_random);
    // Trait t's mean and covariate effects from the fitted model.
    void read_mean_and_covariates(long t, const mixed_model_MT& mt);
    // The QTL effect rows of trait t: QTL q's founder effects from the fixed
    // group `back` + nQ - 1 - q (back groups follow the QTL), then the cells
    // that more(q, row) writes, when given (it answers whether any of them
    // is significant).
    void founder_QTL_rows(long t, const mixed_model_MT& mt, long back, long precision, long w, long cw,
                          const std::function<bool(long, std::ostream&)>& more = nullptr);
    // Linkage group, marker and the recombination fractions to the flanking
    // markers of pos cM in interval number k.
    struct Locus {
        long chr, mk;
        double rL, rR;
    };
    Locus locus_of(long k, double pos) const;
    // The p that the heritability row of item i of trait t is judged on: 0
    // when joint[t][i] is 1 (shown on its joint test), else the smallest of
    // its cells' p-values P[t][i].
    static double share_p(const std::vector<LVec>& joint, const std::vector<Mat>& P, long t, long i);
    // Calls erase(i) for every item i (from the last) whose shown flag is not
    // 1; whether any was.
    static bool drop_unshown(const LVec& shown, const std::function<void(long)>& erase);
    // Trait t's pairs but pair skip, as background columns of a joint test
    // (their designs as the selection tests them); none here.
    virtual void pair_background(long t, long skip, std::vector<Mat>& out) const;
    // Whether trait t's QTL q, whose founder cells miss the effect level,
    // is shown on its joint test; records it.
    bool QTL_shown_jointly(long t, long q);
    // [t][q]: 1 when QTL q is shown on its joint test alone (no founder cell
    // reached the effect level): its share is printed all the same.
    std::vector<LVec> _QTL_joint_shown;
    // Founder count, the blocks table and the prediction switches, as the
    // full constructor sets them.
    void init_founders();
    // Reads item q's group effects of a kind (a, d or aa) into its tables
    // [t][q] (estimate, SE, p) and its labels; with env also its
    // by-environment groups (the random lists of DivideEff, environment
    // outer) into its environment tables, centred over the environments
    // (centre_env) and, for founder and founder-by-founder effects, over the
    // founders or founder pairs within each environment (centre_within_env).
    void read_groups(const mixed_model_MT& mt, EffKind kind, long t, long q, bool with_env);
    // The cells of item q's groups of a kind as read, spread to the codes
    // (OutputFixEff); with env every environment's cells instead. Whether
    // any group is significant at g_SL_QTL.
    bool group_cells(EffKind kind, long t, long q, bool env, std::ostream& row, long precision, long width) const;
    // read_groups without environments, then the cells.
    bool group_cells(const mixed_model_MT& mt, EffKind kind, long t, long q, std::ostream& row, long precision,
                     long width);

    long _founders = 0;
    const mk_slct_MT* _slct_MT = nullptr;

private:
    template <class Self>
    static FounderTables<std::is_const<Self>::value> tables_of_kind(Self& s, EffKind k);

protected:
    LVec _test_nums;  // per trait: QTL x founders, the divisor of the level
};

#endif
