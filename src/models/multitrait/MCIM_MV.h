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

#include <string>
#include <vector>

#include "engine/MCIM.h"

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
    void InitFixEff() override;
    void AdjFixEff() override;
    // Puts the head line of trait j's effect table in front of its rows.
    virtual void O_QTLHeadLine(long t, long j, long name_width, long cell_width);
    using MCIM::O_QTLHeadLine;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;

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
    using MCIM::output_1D_F_val;
    // ---- correlations between the traits of a set --------------------------
    // Fits the variance-covariance model of set t (blocks, environments,
    // lines and lines by environments random) and fills its correlations.
    void CovComp(long t);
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
    std::vector<Vec> _r_P, _r_G, _r_E;  // packed correlations of each set
    std::vector<Vec> _r_GE;             // with replications in two or more environments
    std::vector<std::vector<std::string>> _RC_text;
    std::vector<std::vector<std::string>> _VarComp_text;
    std::vector<std::vector<std::vector<std::string>>> _QTL_rows;  // [t][j][row], row 0 the head line
    std::vector<std::string> _Corr_text;
    std::vector<std::vector<LVec>> _QTL_sig;  // [t][j][q]
    std::vector<LVec> _QTL_never_sig;         // [t][list]

protected:
    MCIM_MV();
    // Trait j's hidden QTL: those of set t significant for another trait of
    // the set but not for trait j (indices into the set's QTL list), and
    // their interval numbers.
    void hidden_QTL(long t, long j, LVec& hidden, LVec& itvl) const;
    // The trait names of set t.
    std::vector<std::string> trait_names(long t) const;
};

#endif
