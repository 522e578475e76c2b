// Interval-mapping engine for two-parent populations with a heterozygote
// class (F2, IF2, RIX): every putative QTL carries an additive effect a and a
// dominance effect d. It runs the base analysis with a two-column QTL design,
// estimates both effects in the final model, reports them with their
// heritabilities, turns them into mid-parent and better-parent heterosis and
// predicts the F1 and superior hybrids.
#ifndef VARNEX_MODELS_DOMINANCE_MCIM_D_H
#define VARNEX_MODELS_DOMINANCE_MCIM_D_H

#include <string>
#include <vector>

#include "engine/MCIM.h"

class MCIM_D : virtual public MCIM {
public:
    MCIM_D(data* d, mk_slct* s);
    MCIM_D();
    ~MCIM_D() override;

    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    void xD(Vec& x, long t, long itvl, double pos) const override;
    // The population's dominance coefficients of trait t at pos in interval
    // itvl, one per observation: the xD of every engine with dominance.
    static void popu_xD(const data& d, Vec& x, long t, long itvl, double pos);
    // The "_1D_effect" heading with A and D cells.
    static std::string QTL_head_line_AD(long name_width, long cell_width);
    void full_mdl(long precision) override;
    void OutputRC(long precision, long width) override;
    // Heterosis of trait t: the per-QTL values and the trait's totals.
    virtual void CalcuHR(long t);
    // HMP(q) and HBP(q) of every QTL of trait t, appended.
    virtual void CalcuFixHR(long t);
    // Trait t's heterosis totals of the QTL and the pairs: HMP, HBP, Hr of
    // the pairs, and the QTL totals with the pairs'.
    void pair_HR_totals(long t);
    // Environment-specific heterosis; nothing in this engine.
    virtual void CalcuRandHR(long t);
    // The "_QTL_heterosis" text of every trait.
    virtual void OutputHR(long precision, long width);
    void O_QTLHeadLine(long t, long name_width, long cell_width) override;
    void OutputVarComp(long precision, long width) override;
    // The base report with "_heterosis" after the variance components and
    // "_QTL_heterosis" after the heritabilities of every trait.
    void output(std::ostream& os, long precision, long width, bool show_plot, bool show_F) override;

    // Parents and superior lines as the base engine predicts them, then the
    // F1 and the superior hybrids grown out of the superior lines.
    void SupGenPre() override;

    // The "_heterosis" text of every trait.
    void OutputHeterosis(long precision, long width);
    // Genotypic value of the F1 codes of every trait.
    void CalcuF1GenVal(const std::vector<LVec>& codes, const EffTables& eff, const std::vector<LMat>& pairIdx,
                       Vec& out) const;
    // Superior-hybrid search of every trait from the line codes start: a
    // locus turns heterozygous when that raises (larger) or lowers the value.
    void SupHybridPre(const std::vector<LVec>& start, const EffTables& eff, const std::vector<LMat>& pairIdx,
                      Vec& val, std::vector<LVec>& gen, bool larger) const;
    // The rule of the hybrid search at one locus (PredFunc::DetermQTLGenSH).
    static long DetermQTLGenSH(long code, double v_old, double& v_new, bool up);
    // F1 value and the two superior hybrids grown out of the superior lines,
    // with the given tables.
    void HybridPre(const EffTables& eff, Vec& F1, const std::vector<LVec>& GSL_plus, Vec& SH_plus,
                   std::vector<LVec>& GSH_plus, const std::vector<LVec>& GSL_minus, Vec& SH_minus,
                   std::vector<LVec>& GSH_minus) const;

    // ---- heterosis tables, per trait --------------------------------------
    Vec _HMP;
    Vec _Hr_epi;
    Vec _HMP_ttl;
    std::vector<Vec> _HMP_env;
    std::vector<Vec> _Hr_epi_env;
    std::vector<Vec> _HMP_ttl_env;
    std::vector<Vec> _HMP_q;
    std::vector<Vec> _Hr_qq;
    std::vector<Mat> _HMP_qe;
    std::vector<Mat> _Hr_qqe;
    Vec _HBP;
    Vec _HBP_ttl;
    std::vector<Vec> _HBP_env;
    std::vector<Vec> _HBP_ttl_env;
    std::vector<Vec> _HBP_q;
    std::vector<Mat> _HBP_qe;
    std::vector<std::string> _HR_txt;
    std::vector<std::string> _QTL_HR_txt;
    std::vector<std::string> _epi_HR_txt;
};

#endif
