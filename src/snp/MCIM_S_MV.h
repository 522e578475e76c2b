// SNP mapping of trait groups: every SNP is tested on all traits of a group
// at once (Wilks' lambda with Rao's F), the scans, thresholds and selections
// of the SNP engine run once per group, and the selected QTL's effects and
// heritabilities are estimated trait by trait, each trait in its own mixed
// model. Groups of two or more traits also get their phenotypic, genetic
// and genotype-by-environment correlations.
//
// Trait t of the base is group t here; j runs over the traits of a group.
// Report trait numbers run from 1 over all groups in order.
#ifndef VARNEX_SNP_MCIM_S_MV_H
#define VARNEX_SNP_MCIM_S_MV_H

#include <functional>
#include <initializer_list>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "snp/MCIM_S.h"

class MCIM_S_MV : public virtual MCIM_S {
public:
    using Tab3 = std::vector<std::vector<Vec>>;  // [t][j][QTL]
    using Tab4 = std::vector<std::vector<Mat>>;  // [t][j][QTL][environment]
    using Str2 = std::vector<std::vector<std::string>>;

    explicit MCIM_S_MV(data* d);
    MCIM_S_MV();
    ~MCIM_S_MV() override;

    void output(std::ostream& report, long precision, long width, bool, bool) override;
    long init(long permutations) override;
    void full_mdl(long precision) override;
    void output_manhattan(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output_indi_QTL(long precision, long width) override;

    // Mixed model of trait j of group t without the listed observations
    // (ascending): mean and covariates fixed, blocks and environments random.
    virtual mixed_model* init_MLM(long t, LVec missing, long j);
    using MCIM_S::init_MLM;
    // V(e), V(P) and the heritabilities of trait j from its components
    // (residual last).
    virtual void CalcuRC(long t, long j, Vec& components);
    using MCIM_S::CalcuRC;
    void ObtainRC_1D(long t, long j);
    void CalcuRC_1D(long t, long j);
    // The correlations of group t (two or more traits).
    void CovComp(long t);
    void OutputCorrCoeff(long precision, long width);
    // The A (and AE) rows of the QTL, through effect_rows.
    void output_indi_effect(std::ostream& os, long t, long j, long precision, long width);
    void output_indi_RC(std::ostream& os, long t, long j, long precision, long width);

    // The trait names of group t.
    std::vector<std::string> group_traits(long t) const;

    // ---- effects per environment (the engines with environments) ------------
    // Gives every empty environment table but _AE_eff its groups and traits
    // (no items); tables already sized keep what they hold.
    void InitRandEff();
    // Sets to 0 every environment effect whose p-value is above g_SL_effect
    // (one at the level, or not a number, keeps its value).
    void AdjRandEff();
    // out = fixed plus each item's effect in environment env ([t][j][item]);
    // where random[t][j] has no items out[t][j] is fixed[t][j].
    void GetFixPlusRandEff(long env, const Tab3& fixed, const Tab4& random, Tab3& out) const;
    // out[t][j][k] = values[t][j][order[t][j][0][k]]: one environment's
    // observations in the order of its list.
    void SplitIndiGenVal(const Tab3& values, const std::vector<std::vector<LMat>>& order, Tab3& out) const;
    // The effects of every kind in environment env (GetFixPlusRandEff).
    void EnvEffects(long env, Tab3& A, Tab3& D, Tab3& AA, Tab3& AD, Tab3& DA, Tab3& DD) const;
    // The parents and superior lines, and the values of the rows, of every
    // environment with its effects (insignificant interactions count 0),
    // after the general predictions.
    void SupGenPreEnv();
    void IndiGenPreEnv();

    // ---- predictions (values are deviations from a trait's mean) ------------
    // Every trait of a group has its own effects; the group's prediction loci
    // (MCIM_S::InitGen) and superior-line codes are shared by its traits.
    using Order3 = std::vector<std::vector<LMat>>;      // [t][j][0 rows, 1 ordered]
    using Pairs = IdxTab;                               // [t][0 first, 1 second locus][pair]
    // Parents' values and superior lines of every trait, then their text.
    void SupGenPre() override;
    // Gives every effect table the model did not fill, and the pair flags,
    // one empty list per group and trait.
    virtual void InitFixEff();
    // Zeroes every effect whose p-value is above g_SL_effect.
    virtual void AdjFixEff();
    // out[t][j]: the genotypic value of codes[t] with trait j's effects.
    virtual void CalcuParentGenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                                   const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out) const;
    // The superior line of every trait, larger or smaller: one code vector
    // per group, each trait's search starting from the codes the previous
    // trait's left (so the codes left are the group's last trait's).
    virtual void SupLinePre(const LMat& start, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                            const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out, LMat& codes,
                            bool larger) const;
    // The values of every trait's observations with their QTL and pair
    // parts, the parents split the same way, their order and the text;
    // no step of the run calls it.
    virtual void IndiGenPre();
    virtual void InitIndiGen();
    // The observations of trait j of group t: all (env < 0) or those of
    // environment env.
    virtual void InitGenIndx(long t, long j, long env, LVec& rows, long& count) const;
    // Adds the parents' parts (dominance coefficients -0.5 and +0.5) to out.
    virtual void CalcuParentIndiGenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA,
                                       const Tab3& AD, const Tab3& DA, const Tab3& DD, const Pairs& pairs,
                                       Tab3& out) const;
    // Adds the values of the rows order[t][j][0] to val, qtl and epi.
    virtual void CalcuIndiGenVal(const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD, const Tab3& DA,
                                 const Tab3& DD, const Order3& order, Tab3& val, Tab4& qtl, Tab4& epi) const;
    // Orders every trait's rows by their values (a copy, one per row of
    // order[t][j][0]), each individual once among equal values.
    virtual void SortIndiGenVal(Tab3 values, Order3& order, LMat& counts) const;
    virtual void OutputIndiGenVal(long precision, long width);
    virtual void OutputSupGen(long precision, long width);
    // A group's rows are its observations, named by the data object.
    const std::vector<std::string>& indi_names(long t) const override;
    void pred_xA(Vec& x, long t, long snp) const override;
    void pred_xD(Vec& x, long t, long snp) const override;

protected:
    // Whether each trait's model splits its effects by environment: per QTL
    // (and pair) one random group of its effects in the environments, beside
    // the fixed effect; the engines with environments say yes.
    virtual bool env_model() const { return false; }
    // Whether an item's environment effects (and, with dominance, an
    // effect significant at g_SL_effect) count for its flag beside the
    // fixed effects at g_SL_QTL.
    virtual bool env_flags() const { return env_model(); }
    // Per column of X (rows already cut) one random group of mm: the column
    // times each column of env (cut alike).
    static void push_env_groups(mixed_model& mm, const Mat& env, const Mat& X);
    // The environment effects of item i read from random group pos of mm into
    // [t][j][i], put under the data's environments; true when any p-value is
    // below g_SL_effect.
    bool read_env_effects(const mixed_model& mm, long pos, long t, long j, long i, Tab4& eff, Tab4& se,
                          Tab4& p) const;
    // Sizes [t] of the environment tables of K traits of Q items each.
    static void size_env_tables(long t, std::size_t K, std::size_t Q, std::initializer_list<Tab4*> tables);
    // rc[k] = [mean over the environments, environment 1 .. E] of item k's
    // eff^2 x code_var of every environment whose p is below g_SL_effect;
    // returns the sum of the means.
    static double env_parts(const Mat& eff, const Mat& p, double code_var, long E, Mat& rc);
    // Every part of rc turned into its share of VP; the means added to total.
    static void env_shares(Mat& rc, double VP, double& total);
    // Group t's pair columns for its traits' models, pushed after the QTL
    // columns (none here).
    virtual void group_pair_columns(long t, Mat& X) const;
    // The effect kinds of every trait's model in the order of its columns:
    // the QTL's additive columns, then what group_pair_columns adds (the
    // engines with dominance and pairs add their kinds).
    virtual EffKinds group_kinds() const { return {EffKind::a}; }
    // The tables of effect kind k (a, d and the four pair kinds): effects,
    // SEs, p-values and shares [t][j][item], and their environment forms.
    struct GroupTables {
        Tab3 *eff, *se, *p, *rc;
        Tab4 *effE, *seE, *pE, *rcE;
    };
    GroupTables group_tables(EffKind k);
    // Trait j's effects of the columns after the QTL's additive block from
    // its fitted model laid out as given.
    virtual void read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout);
    // The end of group t's models: its QTL flagged in no trait and the
    // first version of its effect texts.
    virtual void end_group(long t);
    // rc = eff^2 x code_var of every effect whose p is below g_SL_effect, 0
    // for the others; returns their sum.
    static double effect_parts(const Vec& eff, const Vec& p, double code_var, Vec& rc);
    // Every part of rc turned into its share of VP and added to total.
    static void part_shares(Vec& rc, double VP, double& total);
    // Rebuilds texts [t][j]: for every group with counts[t] > 0 and each of
    // its traits one entry, what table(os, t, j) writes, an empty line, then
    // what rc(os, t, j) writes; shown, the rows written per group, restarts
    // at 0.
    template <class Table, class RC>
    void compose_tables(std::vector<Str2>& texts, LVec& shown, const LVec& counts, long precision, Table table,
                        RC rc) {
        texts.assign(static_cast<std::size_t>(_trait_num), {});
        shown.assign(static_cast<std::size_t>(_trait_num), 0);
        for (long t = 0; t < _trait_num; ++t) {
            texts[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), {});
            if (counts[t] == 0) continue;
            for (long j = 0; j < _grp_trait_num[t]; ++j) {
                std::ostringstream s;
                s << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
                table(s, t, j);
                s << "\n";
                rc(s, t, j);
                texts[t][j].push_back(s.str());
            }
        }
    }
    // The frame of every effect table of a grouped engine, for trait j of
    // group t over its QTL (pairs false; flags _QTL_flag, count _QTL_out_num)
    // or its pairs (_epi_flag, _epi_out_num). With any item, the head line
    // goes first in rows: the loci's "QTL" and "SNPID" headings (suffixed
    // "_i" and "_j" for pairs), per label of fixed the label, "SE" and
    // "P-Value", then per label of env its environment cells. Then per item
    // a row of its loci (label and SNP name) and cells, written to os and
    // counted when cells says one is shown; every item gets its flag.
    void effect_rows(std::ostream& os, long t, long j, long precision, bool pairs, std::vector<std::string>& rows,
                     const std::vector<std::string>& fixed, const std::vector<std::string>& env,
                     const RowCells& cells);
    // V(e) of trait j added to its V(P), then V(e)/V(P).
    void add_residual_MV(long t, long j, const Vec& components);
    // The report: the frame, then every group's correlation text and every
    // trait's sections; with p_values the trait's scan p-values, with pairs
    // its pair tables.
    void write_report(std::ostream& report, bool p_values, const std::vector<Str2>* pairs) const;
    // Trait j's superior-genotype and individual texts, when asked for and
    // composed.
    void prediction_texts(std::ostream& report, long t, long j) const;

public:
    // ---- per group ----------------------------------------------------------
    LVec _grp_trait_num;
    std::vector<Mat> _Y_grp_origin;  // observations as read, one row per trait
    std::vector<Vec> _PhenCorr, _GeneCorr, _GECorr, _ResCorr;
    std::vector<std::string> _corr_str;
    LMat _QTL_not_sig;
    // ---- per group and trait --------------------------------------------------
    std::vector<Vec> _Miu, _VP_MV, _Ve_VP_MV, _h2_A_MV;
    // Effect tables [t][j][QTL or pair]; a kind the engine does not fit stays
    // empty.
    Tab3 _A_eff, _A_se, _A_p, _A_rc;
    Tab3 _D_eff, _D_se, _D_p, _D_rc;
    Tab3 _AA_eff, _AA_se, _AA_p, _AA_rc;
    Tab3 _AD_eff, _AD_se, _AD_p, _AD_rc, _DA_eff, _DA_se, _DA_p, _DA_rc, _DD_eff, _DD_se, _DD_p, _DD_rc;
    // Environment forms [t][j][item][e] (rc: [0] the mean over the
    // environments, [e] environment e); the environment effects [t][j][e].
    // Of the random tables the additive engines fill AE and AAE, those with
    // dominance DE and the pair kinds' too; the others stay empty and add
    // nothing to the predictions.
    Tab4 _AE_eff, _AE_se, _AE_p, _AE_rc;
    Tab4 _AAE_eff, _AAE_se, _AAE_p, _AAE_rc;
    Tab4 _DE_eff, _DE_p, _ADE_eff, _ADE_p, _DAE_eff, _DAE_p, _DDE_eff, _DDE_p, _AAAE_eff, _AAAE_p, _DDDE_eff,
        _DDDE_p;
    Tab4 _DE_se, _DE_rc, _ADE_se, _ADE_rc, _DAE_se, _DAE_rc, _DDE_se, _DDE_rc;
    std::vector<Mat> _EnvEff;
    std::vector<Vec> _h2_AE_MV;
    std::vector<LMat> _QTL_flag, _epi_flag;
    Str2 _manhattan_str, _var_comp_str;
    std::vector<Str2> _QTL_str;

    // ---- predictions ----------------------------------------------------------
    // Values [t][j]; environment forms [e][t][j] (filled by engines with
    // environments); hybrids by engines with dominance (their F1 values switch
    // the hybrid rows of the text on).
    std::vector<Vec> _GenVal_P1, _GenVal_P2, _GenVal_F1, _GenVal_SupHybrid_plus, _GenVal_SupHybrid_minus;
    std::vector<std::vector<Vec>> _GEVal_P1, _GEVal_P2, _GEVal_F1, _GEVal_SupLine_plus;
    std::vector<Vec> _GenVal_SupLine_plus, _GenVal_SupLine_minus;
    std::vector<std::vector<Vec>> _GEVal_SupHybrid_plus, _GEVal_SupHybrid_minus, _GEVal_SupLine_minus;
    Str2 _sup_gen_str;
    // Individual values: rows are the group's observations (named
    // _indi_names[t]); parents [t][j][0 total, 1 + q QTL q, 1 + nQ + p pair p];
    // parts [t][j][QTL or pair][row]; environment forms of the lists, counts
    // and parents [e][t][j].
    Order3 _indi_order;
    LMat _indi_gen_num;
    Tab3 _indi_gen_val, _indi_gen_val_P1, _indi_gen_val_P2;
    Tab4 _indi_QTL_val_MV, _indi_epi_val_MV;
    std::vector<Order3> _indi_order_env;
    std::vector<LMat> _indi_gen_num_env;
    Tab3 _indi_gen_val_env;
    std::vector<Tab3> _indi_gen_val_P1_env, _indi_gen_val_P2_env;
    Tab4 _indi_QTL_val_env_MV, _indi_epi_val_env_MV;
    Str2 _indi_gen_str;
};

#endif
