// SNP mapping of trait groups with epistatic SNP pairs in populations with a
// heterozygote class (F2-type designs, one environment): every SNP is tested
// and estimated with A and D, every pair with AA and, with
// g_MapHighOrderEpi, AD, DA and DD, on all traits of a group at once.
//
// The engine is the dominance engine and the pair engine of groups at once:
// the dominance column, the 1D writers and the QTL heterosis come from
// MCIM_S_MV_D, the scans, the pair tables, the variance block and the report
// frame from MCIM_S_MV_I. It adds the dominance pair columns, their effects
// and heritabilities, their writers and the pairs' heterosis Hr(qq) =
// dd/4 - aa, printed as "_epistasis_heterosis" after a trait's 2D tables.
#ifndef VARNEX_SNP_MCIM_S_MV_DI_H
#define VARNEX_SNP_MCIM_S_MV_DI_H

#include <ostream>
#include <string>
#include <vector>

#include "snp/MCIM_S_MV_D.h"
#include "snp/MCIM_S_MV_I.h"

class MCIM_S_MV_DI : public MCIM_S_MV_D, public MCIM_S_MV_I {
public:
    explicit MCIM_S_MV_DI(data* d);
    ~MCIM_S_MV_DI() override;

    // AA, AD, DA, DD of the pair (AD = xA_i xD_j) with g_MapHighOrderEpi,
    // else AA.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int row) const override;
    void pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const override;
    void full_mdl(long precision) override;
    void CalcuRC(long t, long j, Vec& components) override;
    using MCIM_S_MV_I::CalcuRC;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& report, long precision, long width, bool, bool) override;
    void CalcuHR(long t, long j) override;
    // Hr(qqe) of trait j's flagged pairs and their sums per environment.
    void CalcuRandHrE(long t, long j);

    void output_twi_effect(std::ostream& os, long t, long j, long precision, long width) override;
    void output_twi_RC(std::ostream& os, long t, long j, long precision, long width) override;
    using MCIM_S_MV_I::output_twi_effect;
    using MCIM_S_MV_I::output_twi_RC;
    // The "_epistasis_heterosis" table of every trait with pair rows.
    void OutputEpiHR(long precision, long width);

    // ---- per group and trait ------------------------------------------------
    // The AD, DA and DD tables are the group engine's.
    Tab3 _Hr_qq;  // [t][j][pair]
    std::vector<Vec> _Hr_sum;
    // With environments: Hr(qqe) = dde/4 - aae of every flagged pair
    // [t][j][pair][e] and their sums [t][j][e].
    Tab4 _HrE_qq;
    std::vector<Mat> _HrE_sum;
    Str2 _epi_het_str;

protected:
    // The D block, then the pairs' AA (AD, DA, DD) blocks.
    void group_pair_columns(long t, Mat& X) const override;
    EffKinds group_kinds() const override;
    void read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) override;
    void end_group(long t) override;

private:
    // The pair kinds of the models: AA, AD, DA, DD with g_MapHighOrderEpi,
    // else AA.
    static EffKinds pair_kinds();
    // The variance of the product of codes of pair kind k.
    double pair_code_var(EffKind k) const;
};

#endif
