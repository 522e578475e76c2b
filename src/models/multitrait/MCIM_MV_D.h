// Interval engine of trait groups of populations with a heterozygote class
// (F2, IF2, RIX), in one environment. The group engine's road runs with the
// dominance engine's two-column test design (additive and dominance codes),
// so the joint scans test both effects of every trait of a set. The final
// model of each trait of a set is the dominance engine's (a and d of every
// QTL fixed); from its effects come the trait's heterosis (mid-parent and
// better-parent, per QTL and in total) and the F1 and superior hybrids.
//
// Index conventions: t a trait set, j a trait of set t, q a QTL of set t,
// e an environment, k an epistatic pair.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_D_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_D_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "models/dominance/MCIM_D.h"
#include "models/multitrait/MCIM_MV.h"

// The test design and the dominance coefficients (xD, constr_QTL_mat) are
// MCIM_D's. Its per-trait heterosis tables are hidden here by the group
// tables of the same names.
class MCIM_MV_D : public virtual MCIM_MV, public virtual MCIM_D {
public:
    MCIM_MV_D(data* d, mk_slct* partner);
    ~MCIM_MV_D() override;

    // Every trait of every set: the dominance engine's final model of the
    // trait, its effect rows, heritabilities and heterosis; then the
    // correlations and the texts.
    void full_mdl(long precision) override;
    // Heterosis of trait j of set t: CalcuFixHR, then the totals over the
    // set's QTL (the general values equal them here).
    virtual void CalcuHR(long t, long j);
    // HMP(q) = d/2 and HBP(q) = HMP(q) - a of every QTL whose row is kept for
    // the trait (flag 1); 0 for the others.
    virtual void CalcuFixHR(long t, long j);
    // Environment-specific heterosis: nothing in one environment.
    virtual void CalcuRandHR(long t, long j);
    using MCIM_D::CalcuFixHR;
    using MCIM_D::CalcuHR;
    using MCIM_D::CalcuRandHR;
    // The "_1D_heritability" texts of every trait: h^2(a) and h^2(d), with
    // several environments also their interaction groups.
    void OutputRC(long precision, long width) override;
    // The "_QTL_heterosis" texts of every trait.
    void OutputHR(long precision, long width) override;
    // The "_variance_components" texts of every trait.
    void OutputVarComp(long precision, long width) override;
    // The "_heterosis" texts of every trait.
    void OutputHeterosis(long precision, long width);
    // Puts the head line (A and D cells; with several environments their
    // interaction cells) in front of trait j's rows.
    void O_QTLHeadLine(long t, long j, long name_width, long cell_width) override;
    using MCIM_D::O_QTLHeadLine;
    // The group report with the heterosis sections: "_heterosis" after a
    // trait's variance block, "_QTL_heterosis" after its heritabilities.
    void output(std::ostream& os, long precision, long width, bool show_selector, bool show_plot) override;

    // Parents and superior lines as the group engine predicts them, then the
    // F1 and the superior hybrids grown out of the superior lines.
    void SupGenPre() override;
    // out[t][j]: the value of the F1 codes of set t for trait j.
    void CalcuF1GenVal(const std::vector<LVec>& F1, const EffTablesMV& f, const std::vector<LMat>& pairs,
                       std::vector<Vec>& out) const;
    using MCIM_D::CalcuF1GenVal;
    // The superior-hybrid search of every trait of every set from the codes
    // start. The traits of a set share one code list: each trait's search
    // goes on from the codes that the set's previous trait left (the first
    // from start[t]); out[t][j] keeps each trait's own value.
    void SupHybridPre(const std::vector<LVec>& start, const EffTablesMV& f, const std::vector<LMat>& pairs,
                      std::vector<Vec>& out, std::vector<LVec>& hybrid, bool up) const;
    using MCIM_D::SupHybridPre;
    // The F1 value and the two superior hybrids grown out of the superior
    // lines, with the effect tables f.
    void HybridPreMV(const EffTablesMV& f, std::vector<Vec>& F1, const std::vector<LVec>& GSL_plus,
                     std::vector<Vec>& SH_plus, std::vector<LVec>& GSH_plus, const std::vector<LVec>& GSL_minus,
                     std::vector<Vec>& SH_minus, std::vector<LVec>& GSH_minus) const;
    // The rule of the hybrid search at one locus (PredFunc::DetermQTLGenSH).
    static long DetermQTLGenSH(long code, double v_old, double& v_new, bool up);

    // ---- heterosis tables ([t][j], per QTL [t][j][q], per pair [t][j][k],
    // per environment [...][e]) and texts [t][j] ---------------------------
    std::vector<Vec> _QTL_HMP_sum;
    std::vector<Vec> _epi_Hr_sum;
    std::vector<Vec> _general_HMP;
    std::vector<Mat> _QTL_HMP_env_sum;
    std::vector<Mat> _epi_Hr_env_sum;
    std::vector<Mat> _env_HMP;
    std::vector<Mat> _HMP_q;
    std::vector<Mat> _Hr_qq;
    std::vector<std::vector<Mat>> _HMP_qe;
    std::vector<std::vector<Mat>> _Hr_qqe;
    std::vector<Vec> _QTL_HBP_sum;
    std::vector<Vec> _general_HBP;
    std::vector<Mat> _QTL_HBP_env_sum;
    std::vector<Mat> _env_HBP;
    std::vector<Mat> _HBP_q;
    std::vector<std::vector<Mat>> _HBP_qe;
    std::vector<std::vector<std::string>> _heterosis_text;
    std::vector<std::vector<std::string>> _QTL_heterosis_text;
    std::vector<std::vector<std::string>> _epi_heterosis_text;

protected:
    // For derived engines: the most-derived class builds the shared bases.
    MCIM_MV_D();
    // Sizes the group tables of the one-locus models with dominance (with
    // env their interaction tables too) and the heterosis tables; every set
    // gets one entry per trait.
    void size_dom_tables(bool env);
    // Trait j of set t into the base engine's tables of entry t: its
    // observations, with its rows and heritability sums emptied.
    void load_dom_trait(long t, long j);
    // The base engine's results of entry t (a and d; with env also ae, de
    // and the environment effects) into trait j's tables; its rows without
    // the base's head line, which O_QTLHeadLine then writes.
    void keep_dom_trait(long t, long j, long name_width, long cell_width, bool env);
    // The "_1D_heritability" texts with (env) or without the interaction
    // groups.
    void dom_rc_texts(long precision, long width, bool env);
    // The texts of every trait after all sets: heritabilities, variance
    // blocks, correlations, QTL heterosis, heterosis.
    void dom_texts();
    // Every trait of every set (tables sized, with env their interaction
    // tables): loaded into the base engine's entry t, fitted by fit(t), which
    // leaves its effects, rows and heritabilities there, kept and its
    // heterosis computed; then each set's correlations and the texts. The
    // models of a set's later traits (the kinds given) are fitted ahead
    // where the threads leave room.
    void fit_dom_sets(long precision, const EffKinds& kinds, bool env, const std::function<void(long)>& fit);
};

#endif
