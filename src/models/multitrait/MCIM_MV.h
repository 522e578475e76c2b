// Interval engine of trait groups analysed jointly (the data file's
// "_TraitNumber" line). The base engine's road runs unchanged with its
// trait index standing for a trait set: candidate selection, the 1D scan,
// thresholds, QTL selection and support intervals are per set, and every F
// test of them tests all traits of the set jointly. The full model then
// estimates the set's QTL trait by trait (one mixed model per trait, every
// QTL additive and fixed), and the report is written per trait.
//
// Index conventions: t a trait set, j a trait of set t, q a QTL of set t.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_H

#include <exception>
#include <functional>
#include <future>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "engine/MCIM.h"
#include "models/multitrait/TraitCorr.h"

class MCIM_MV : public virtual MCIM {
public:
    MCIM_MV(data* d, mk_slct* partner);
    ~MCIM_MV() override;

    void output(std::ostream& os, long precision, long width, bool show_selector, bool show_plot) override;
    void init(long nperm) override;
    // A joint F-test object of set t (permutations when nperm >= 1).
    Hend3_ST* init_Hend3(long t, long nperm) override;
    void full_mdl(long precision) override;
    void SupGenPre() override;
    void IndiGenPre() override;
    void InitIndiGen() override;
    void InitFixEff() override;
    void AdjFixEff() override;
    void OutputSupGen(long precision, long width) override;
    void OutputIndiGenVal(long precision, long width) override;
    // Puts the head line of trait j's effect table in front of its rows.
    virtual void O_QTLHeadLine(long t, long j, long name_width, long cell_width);
    using MCIM::O_QTLHeadLine;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // The constant of the set's trait whose observations the base steps
    // fit (the last use_trait).
    double mean_level(long t) const override;

    // A mixed model of trait j of set t with the mean (fixed), blocks and
    // environments (random); the caller adds the QTL and covariates.
    mixed_model* init_MLM(long t, long j);
    using MCIM::init_MLM;
    // Variance shares and heritabilities of trait j of set t from the
    // variance components of its model (residual last).
    void CalcuRC(long t, long j, Vec& var_comp);
    using MCIM::CalcuRC;
    // The "_plot_QTL" block of set t with the peaks of the QTL listed in
    // hidden (indices into the set's QTL list) cut down to the critical F.
    void output_1D_F_val(long t, const LVec& hidden, std::ostream& os, long precision) const;
    // Set t's 1D F curve with the peaks of the hidden QTL (indices into the
    // set's QTL list) levelled to the critical value.
    Vec levelled_1D(long t, const LVec& hidden) const;
    using MCIM::output_1D_F_val;
    // ---- correlations between the traits of a set --------------------------
    // Fits the variance-covariance model of set t (blocks, environments,
    // lines and lines by environments random) and fills its correlations;
    // takes the fit StartCovComp made, where it made one.
    void CovComp(long t);
    // Starts the variance-covariance models of every set of two or more
    // traits, in set order, on a thread of their own, when the threads asked
    // for leave one beside the trait models' chains (which take three). Their
    // results are those CovComp would find: the fits read only the
    // observations and designs as read. init starts them, so that they run
    // beside the mapping, and the first full model's call keeps that job;
    // any other call drops a job of an earlier call that CovComp did not take.
    void StartCovComp();
    // Correlations of set t from one packed list of components (variances,
    // then covariances in pair order). A coefficient whose variances are not
    // usable (usable[a] false, or not positive) is NaN: it is undefined.
    void CalcuCorrCoeff(long t, const Vec& components, Vec& r, const std::vector<bool>& usable) const;
    // The correlation text of every set of two or more traits.
    void OutputCorrCoeff(long precision, long width);
    // One correlation block of set t into text; an undefined coefficient
    // prints "---", one beyond +-1 prints its sign.
    void OutputSpecificCorrCoeff(std::string& text, long t, long precision, long width, const std::string& label,
                                 const std::string& short_label, const Vec& r) const;

    // ---- genotype predictions, per trait of every set ----------------------
    // Effect tables [t][j][item] of one prediction, in the order a, d, aa,
    // ad, da, dd (the general effects, or an environment's).
    struct EffTablesMV {
        std::vector<Mat> a, d, aa, ad, da, dd;
    };
    // The estimated effects (after AdjFixEff: the significant ones).
    EffTablesMV FixEffTablesMV() const;
    // value[t][j]: the genotypic value of the codes of set t for trait j.
    void CalcuParentGenVal(const std::vector<LVec>& codes, const EffTablesMV& f, const std::vector<LMat>& pairs,
                           std::vector<Vec>& value) const;
    using MCIM::CalcuParentGenVal;
    // The superior-line search of every trait of every set. The traits of a
    // set share one code list: each trait's search goes on from the codes
    // that the set's previous trait left (the first from start[t]).
    void SupLinePre(const std::vector<LVec>& start, const EffTablesMV& f, const std::vector<LMat>& pairs,
                    std::vector<Vec>& value, std::vector<LVec>& line, bool plus) const;
    using MCIM::SupLinePre;
    // The observation numbers of trait j of set t: all (env < 0) or those of
    // environment env.
    void InitGenIndx(long t, long j, long env, LVec& indx, long& count) const;
    using MCIM::InitGenIndx;
    // A parent's row of every trait: [0] its value, then the part of every
    // QTL and of every pair; added to value[t][j].
    void CalcuParentIndiGenVal(const std::vector<LVec>& codes, const EffTablesMV& f, const std::vector<LMat>& pairs,
                               std::vector<Mat>& value) const;
    using MCIM::CalcuParentIndiGenVal;
    // The values of the observations of list 0 of lists[t][j] and their parts
    // per QTL and pair, added to what val, qtl and pair hold.
    void CalcuIndiGenVal(const EffTablesMV& f, const std::vector<std::vector<LMat>>& lists, std::vector<Mat>& val,
                         std::vector<std::vector<Mat>>& qtl, std::vector<std::vector<Mat>>& pair) const;
    using MCIM::CalcuIndiGenVal;
    // Orders every trait's lists by value (values[t][j] follow list 0) and
    // drops repeated individuals of equal value.
    void SortIndiGenVal(std::vector<Mat> values, std::vector<std::vector<LMat>>& lists,
                        std::vector<LVec>& count) const;
    using MCIM::SortIndiGenVal;

    // Keeps what the one-trait model just fitted for set t holds as trait j
    // of the set: its mean, the additive effects with their p-values and
    // heritabilities, and its phenotypic, residual and additive shares.
    void keep_additive_trait(long t, long j);
    // Gives the base steps trait j of set t to fit.
    void use_trait(long t, long j);
    // The plot section of trait j of set t.
    void output_1D_Fvalue(long t, long j, bool show_selector, bool show_plot, std::ostream& os, long precision) const;

    // ---- own members ([t] per set, [t][j] per trait of a set) -------------
    LVec _set_trait_num;
    std::vector<Mat> _obs_MV;         // [t][j][observation]
    std::vector<Mat> _obs_origin_MV;  // [t][j][observation], as read
    std::vector<Mat> _A_eff, _A_P, _A_h2;  // [t][j][q]
    std::vector<Mat> _D_eff, _D_P, _D_h2;  // dominance engines
    std::vector<Mat> _AA_eff, _AA_P, _AD_eff, _AD_P, _DA_eff, _DA_P, _DD_eff, _DD_P;  // epistasis engines
    std::vector<Vec> _Miu_MV;
    std::vector<Vec> _VP, _VG_VP, _VGE_VP, _Ve_VP;
    std::vector<Vec> _h2_A;
    // The totals of the dominance and environment engines [t][j].
    std::vector<Vec> _h2_D, _h2_AE, _h2_DE;
    std::vector<Vec> _r_P, _r_G, _r_E;  // packed correlations of each set
    std::vector<Vec> _r_GE;             // with replications in two or more environments
    std::vector<std::vector<std::string>> _RC_text;
    std::vector<std::vector<std::string>> _VarComp_text;
    std::vector<std::vector<std::vector<std::string>>> _QTL_rows;  // [t][j][row], row 0 the head line
    std::vector<std::string> _Corr_text;
    // Predictions: values [t][j]; the environment forms [e][t][j].
    std::vector<Vec> _P1_val, _P2_val, _F1_val, _SH_plus_val, _SH_minus_val, _SL_plus_val, _SL_minus_val;
    std::vector<std::vector<Vec>> _P1_env_val, _P2_env_val, _F1_env_val, _SL_plus_env_val, _SH_plus_env_val,
        _SH_minus_env_val, _SL_minus_env_val;
    // Individuals: lists [t][j][0 observation order, then ascending; 1 for
    // the highest values], counts [t][j], values [t][j][observation],
    // parental rows [t][j][0 total, QTL parts, pair parts], parts
    // [t][j][QTL or pair][observation]; the environment forms add [e] first
    // (the values and parts stay per observation).
    std::vector<std::vector<LMat>> _indi_gen_indx;
    std::vector<LVec> _indi_num;
    std::vector<Mat> _indi_val;
    std::vector<Mat> _P1_indi_val, _P2_indi_val;
    std::vector<std::vector<Mat>> _indi_QTL_val, _indi_epi_val;
    std::vector<std::vector<std::vector<LMat>>> _indi_gen_indx_env;
    std::vector<std::vector<LVec>> _indi_num_env;
    std::vector<Mat> _indi_val_env;
    std::vector<std::vector<Mat>> _P1_indi_val_env, _P2_indi_val_env;
    std::vector<std::vector<Mat>> _indi_QTL_val_env, _indi_epi_val_env;
    std::vector<std::vector<std::string>> _SupGen_text, _IndiGen_text;  // [t][j]
    std::vector<std::vector<LVec>> _epi_sig;  // [t][j][pair]: the pair engines set it
    // The pair engines' per-trait tables: pair heritabilities [t][j][pair],
    // the totals h^2(I) and h^2(A+AA) [t][j], the "_2D_effect" rows
    // [t][j][row] (row 0 the head line), the "_2D_heritability" texts
    // [t][j] and the pairs significant for no trait of a set [t][list].
    std::vector<Mat> _AA_h2, _AD_h2, _DA_h2, _DD_h2;
    std::vector<Vec> _h2_I_MV, _h2_A_AA;
    std::vector<std::vector<std::vector<std::string>>> _epi_rows;
    std::vector<std::vector<std::string>> _RC_2D_text;
    std::vector<LVec> _epi_never_sig;
    std::vector<std::vector<LVec>> _QTL_sig;  // [t][j][q]
    std::vector<LVec> _QTL_never_sig;         // [t][list]
    // The environment engines' interaction effects and p-values
    // [t][j][QTL or pair][environment], the AE heritabilities [t][j][q][0
    // the total, then each environment] and the environment effects
    // [t][j][environment].
    std::vector<std::vector<Mat>> _AE_eff, _AE_P, _AE_h2;
    std::vector<std::vector<Mat>> _DE_h2;  // as _AE_h2
    std::vector<std::vector<Mat>> _DE_eff, _DE_P, _AAE_eff, _AAE_P, _ADE_eff, _ADE_P, _DAE_eff, _DAE_P, _DDE_eff,
        _DDE_P;
    std::vector<Mat> _env_eff_MV;
    // The correlation models started by StartCovComp ([t]; fitted false for a
    // set it left to CovComp), and the job while it runs.
    struct CorrFit {
        bool fitted = false;
        TraitCorr::Coeffs coeffs;
        std::exception_ptr error;
    };
    std::vector<CorrFit> _corr_fits;
    std::future<std::vector<CorrFit>> _corr_job;
    bool _corr_early = false;  // _corr_job was started by init, for the first full model
    long _member = 0;          // the trait of a set that use_trait gave the base steps

protected:
    MCIM_MV();
    // Sets a count for the life of the object. The base engine's text
    // writers walk entries 0 to _trait_num - 1; while a set's traits are
    // fitted in turn only the entries up to that set hold a whole trait's
    // results.
    class CountFor {
    public:
        CountFor(long& n, long value) : _n(n), _old(n) { _n = value; }
        ~CountFor() { _n = _old; }
        CountFor(const CountFor&) = delete;
        CountFor& operator=(const CountFor&) = delete;

    private:
        long& _n;
        long _old;
    };
    // The parental values and both superior-line searches of every trait
    // with the effect tables f.
    void LinePreMV(const EffTablesMV& f, std::vector<Vec>& P1, std::vector<Vec>& P2, std::vector<Vec>& SL_plus,
                   std::vector<LVec>& GSL_plus, std::vector<Vec>& SL_minus, std::vector<LVec>& GSL_minus) const;
    // The individual values from the fixed effects (the lists ordered unless
    // the display scale is 1); returns whether ordered.
    bool GeneralIndiGenValMV();
    // The parts of a trait's report section that engines add: its plot
    // blocks, whether its variance block shows (default: when it has 1D
    // rows), and what follows its variance block and its 1D heritabilities.
    struct TraitParts {
        std::function<void(long, long, std::ostream&)> plots;
        std::function<bool(long, long)> var_comp_shown;
        // Written right after the variance block, when that is shown.
        std::function<void(long, long, std::ostream&)> after_var_comp;
        std::function<void(long, long, std::ostream&)> after_rc;
        // Whether an empty line follows every "_trait" line, and its label.
        bool blank_after_trait = false;
        const char* label = "_trait ";
    };
    // The report: every set's correlations, then one section per trait.
    // Sets the report's format (fixed notation, left-aligned, the given
    // precision) and prints every trait's section.
    void output_traits(std::ostream& os, long precision, const TraitParts& parts) const;
    // Trait j's hidden QTL: those of set t significant for another trait of
    // the set but not for trait j (indices into the set's QTL list), and
    // their interval numbers.
    void hidden_QTL(long t, long j, LVec& hidden, LVec& itvl) const;
    // The trait names of set t.
    std::vector<std::string> trait_names(long t) const;
    // The base engine's tables of trait j of every set (entry t): the
    // effects of trait j of set t, or zeros of the item counts for a set
    // of fewer traits; no triplets.
    EffTables trait_tables(const EffTablesMV& f, long j) const;
    // The largest trait count of the sets.
    long most_traits() const;
    // value gets one entry per trait of every set; visit(t, j, e, value[t][j])
    // is called for every trait j of every set t (traits in order within a
    // set), e holding trait j's tables (trait_tables).
    void each_trait(const EffTablesMV& f, std::vector<Vec>& value,
                    const std::function<void(long, long, const EffTables&, double&)>& visit) const;
    // The genotypic value of codes of set t with the tables e of one trait.
    static double trait_gen_val(const LVec& codes, const EffTables& e, long t, const LMat& pairs);
    // Gives every table one entry per set and, in set t, _set_trait_num[t]
    // entries of value init.
    template <class X>
    void size_per_trait(std::initializer_list<std::vector<std::vector<X>>*> tables, const X& init = X()) const {
        for (auto* v : tables) {
            v->assign(static_cast<std::size_t>(_trait_num), {});
            for (long t = 0; t < _trait_num; ++t) (*v)[t].assign(static_cast<std::size_t>(_set_trait_num[t]), init);
        }
    }
    // After the traits of set t: appends to _QTL_never_sig[t] the QTL kept
    // for none of them.
    void collect_never_sig(long t);
    // Starts the final models of set t's traits after the first (fit_ahead),
    // built as fixed_QTL_rows builds the base engine's model of entry t with
    // the trait's observations: effects of the kinds given at every QTL
    // (with env their environment interactions), covariates. The fits in
    // turn take them; a set with crossed background factors takes none.
    void fit_later_QTL_traits_ahead(long t, const EffKinds& kinds, bool env);
};

#endif
