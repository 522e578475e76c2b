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

#include <ostream>
#include <string>
#include <vector>

#include "snp/MCIM_S.h"

class MCIM_S_MV : public virtual MCIM_S {
public:
    using Tab3 = std::vector<std::vector<Vec>>;  // [t][j][QTL]
    using Str2 = std::vector<std::vector<std::string>>;

    explicit MCIM_S_MV(data* d);
    MCIM_S_MV();
    ~MCIM_S_MV() override;

    void output(std::ostream& report, long precision, long width, bool, bool) override;
    long init(long permutations) override;
    void full_mdl(long precision) override;
    void SupGenPre() override;
    void output_manhattan(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output_indi_QTL(long precision, long width) override;

    // Mixed model of trait j of group t without the listed observations
    // (ascending): mean and covariates fixed, blocks and environments random.
    virtual mixed_model* init_MLM(long t, LVec missing, long j);
    using MCIM_S::init_MLM;
    // V(e), V(P) and the heritabilities of trait j from its components
    // (residual last).
    void CalcuRC(long t, long j, Vec& components);
    using MCIM_S::CalcuRC;
    void ObtainRC_1D(long t, long j);
    void CalcuRC_1D(long t, long j);
    // The correlations of group t (two or more traits).
    void CovComp(long t);
    void OutputCorrCoeff(long precision, long width);
    void O_QTLHeadLine(long t, long j, long name_width, long cell_width);
    void output_indi_effect(std::ostream& os, long t, long j, long precision, long width);
    void output_indi_RC(std::ostream& os, long t, long j, long precision, long width);

    // The trait names of group t.
    std::vector<std::string> group_traits(long t) const;

    // ---- per group ----------------------------------------------------------
    LVec _grp_trait_num;
    std::vector<Mat> _Y_grp_origin;  // observations as read, one row per trait
    std::vector<Vec> _PhenCorr, _GeneCorr, _GECorr, _ResCorr;
    std::vector<std::string> _corr_str;
    LMat _QTL_not_sig;
    // ---- per group and trait --------------------------------------------------
    std::vector<Vec> _Miu, _VP_MV, _Ve_VP_MV, _h2_A_MV;
    Tab3 _A_eff, _A_se, _A_p, _A_rc;
    std::vector<LMat> _QTL_flag;
    Str2 _manhattan_str, _var_comp_str;
    std::vector<Str2> _QTL_str;
};

#endif
