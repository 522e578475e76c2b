// SNP mapping of trait groups in populations with a heterozygote class
// (F2-type designs): every SNP is tested on all traits of a group with its
// additive and its dominance column at once, every trait's model carries a
// fixed A and D effect per QTL, and each trait gets the mid-parent and
// better-parent heterosis of its QTL.
//
// The set-up, the per-trait models, the correlations and the report frame
// are MCIM_S_MV's; this class adds the dominance column, the D block of the
// models (pushed after the additive block), the A and D writers and the
// heterosis tables, which the report prints: "_heterosis" after a trait's
// variance components and "_QTL_heterosis" after its 1D tables.
#ifndef VARNEX_SNP_MCIM_S_MV_D_H
#define VARNEX_SNP_MCIM_S_MV_D_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "snp/MCIM_S_MV.h"

class MCIM_S_MV_D : public virtual MCIM_S_MV {
public:
    explicit MCIM_S_MV_D(data* d);
    // For classes built on this one: they construct the shared base.
    MCIM_S_MV_D();
    ~MCIM_S_MV_D() override;

    // [xA, xD] of the SNP and the observations missing at it.
    void test_columns(long t, long snp, Mat& X) const override;
    void xD(Vec& x, long t, long snp) const override;
    void full_mdl(long precision) override;
    void CalcuRC(long t, long j, Vec& components) override;
    using MCIM_S_MV::CalcuRC;
    void output_indi_QTL(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& report, long precision, long width, bool, bool) override;

    // Heterosis of trait j of group t: the QTL's (CalcuFixHR), then the sums.
    virtual void CalcuHR(long t, long j);
    // HMP(q) = d/2 and HBP(q) = d/2 - a of every QTL flagged for the trait,
    // 0 for the others, from the estimates as the model gave them.
    virtual void CalcuFixHR(long t, long j);
    // HMP(qe) and HBP(qe) of every QTL in every environment (flagged QTL;
    // 0 for the others); nothing in one environment.
    virtual void CalcuRandHR(long t, long j);
    // The "_QTL_heterosis" table and the "_heterosis" block of every trait.
    void OutputHR(long precision, long width);
    void OutputHeterosis(long precision, long width);

    // ---- superior hybrids ---------------------------------------------------
    // Parents and superior lines as the group engine predicts them, then the
    // F1 and the superior hybrids of every trait.
    void SupGenPre() override;
    // With environments, after the group engine's lines per environment: the
    // F1 and the hybrids of every environment with its effects, each grown
    // from that environment's superior lines.
    void SupHybridPreEnv();
    // out[t][j]: the genotypic value of codes[t] (the F1's) for trait j.
    void CalcuF1GenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                       const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out) const;
    // The hybrid search of every trait from the line codes start, one code
    // vector per group: a locus turns heterozygous when that raises (larger)
    // or lowers trait j's value, takes a tie code when the two are equal;
    // trait j + 1 starts from the codes trait j left.
    void SupHybridPre(const LMat& start, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                      const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out, LMat& codes,
                      bool larger) const;

    // The rows of the QTL whose A or D p-value is below g_SL_QTL.
    void output_indi_effect(std::ostream& os, long t, long j, long precision, long width);
    // "_1D_heritability" with h^2(a) and h^2(d) of the flagged QTL.
    void output_indi_RC(std::ostream& os, long t, long j, long precision, long width);

    // ---- per group and trait ------------------------------------------------
    // The D tables are the group engine's (_D_eff, _D_se, _D_p, _D_rc).
    std::vector<Vec> _h2_D_MV;
    std::vector<Vec> _HMP_sum, _Het_MP, _HBP_sum, _Het_BP;
    Tab3 _HMP_q, _HBP_q;  // [t][j][QTL]
    // With environments the DE tables are the group engine's too.
    std::vector<Vec> _h2_DE_MV;
    // Heterosis per environment: HMP(qe) = de/2, HBP(qe) = de/2 - ae of the
    // flagged QTL [t][j][QTL][e]; their sums and the totals [t][j][e].
    Tab4 _HMPE_q, _HBPE_q;
    Tab3 _HMPE_sum, _HBPE_sum, _Het_MPE, _Het_BPE;
    Str2 _het_str, _QTL_het_str;

protected:
    // The D tables, the heterosis tables and their totals sized to the
    // groups, traits and QTL.
    void size_dom_tables();
    // The D block, one column per QTL without the rows of _miss_QTL[t]; it
    // follows the additive block in every trait's model.
    void group_pair_columns(long t, Mat& X) const override;
    void dom_columns(long t, Mat& X) const;
    EffKinds group_kinds() const override { return {EffKind::a, EffKind::d}; }
    // D of every QTL where the layout puts it; a QTL whose D alone is
    // significant is flagged too.
    void read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) override;
    void read_dom_effects(long t, long j, mixed_model& mm, const EffLayout& layout);
    void end_group(long t) override;
    // The totals per environment of trait j: _Het_MPE[e] = _Het_MP +
    // _HMPE_sum[e] (+ pair_sums[e]), _Het_BPE[e] = _Het_BP + _HBPE_sum[e]
    // (+ pair_sums[e]); pair_sums may be null.
    void env_het_totals(long t, long j, const Vec* pair_sums);
    // The D parts of trait j added to its V(P), then their shares of it.
    void ObtainRC_D(long t, long j);
    void CalcuRC_D(long t, long j);
    // Runs print with the traits' variance and 1D texts extended by their
    // heterosis blocks; the stored texts are unchanged afterwards.
    void with_heterosis(const std::function<void()>& print);
};

#endif
