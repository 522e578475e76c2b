// SNP mapping of trait groups with epistatic SNP pairs: the scans and
// selections of the SNP epistasis engine run once per trait group, every
// SNP and every SNP pair tested on all traits of the group at once (the
// background tables carry the group's observations), and every trait's
// model holds the group's QTL and its pairs' additive-by-additive columns.
//
// The engine is the group engine and the pair engine at once (both virtual
// bases): the set-up, the per-trait models, the correlations and the 1D
// writers come from MCIM_S_MV, the scans and the pair columns from
// MCIM_S_I; it adds the pair tables of every trait and their writers.
#ifndef VARNEX_SNP_MCIM_S_MV_I_H
#define VARNEX_SNP_MCIM_S_MV_I_H

#include <ostream>
#include <string>
#include <vector>

#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_MV.h"

class MCIM_S_MV_I : public virtual MCIM_S_MV, public virtual MCIM_S_I {
public:
    explicit MCIM_S_MV_I(data* d);
    ~MCIM_S_MV_I() override;

    void full_mdl(long precision) override;
    void CalcuRC(long t, long j, Vec& components) override;
    using MCIM_S_I::CalcuRC;
    void OutputQTL(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& report, long precision, long width, bool, bool) override;
    // The p-values of group t's pair scan (with permutations), one per line,
    // for every trait of the group; the report does not print them.
    void output_manhattan_2D(long precision, long width) override;
    // OutputVarComp's blocks, each followed by a line of the group's totals
    // (h^2(A) when the group has QTL rows, h^2(I) and h^2(A+AA) when it has
    // pair rows) and a line of their values; the report does not use it.
    void OutputVarcomp(long precision, long width);

    // The pair halves of CalcuRC: the AA parts of trait j added to its V(P),
    // then their shares of it.
    void ObtainRC_2D(long t, long j);
    void CalcuRC_2D(long t, long j);
    // The pair tables of every trait: head line first, then the rows and
    // the "_2D_heritability" table.
    void output_twi_QTL(long precision, long width);
    virtual void output_twi_effect(std::ostream& os, long t, long j, long precision, long width);
    virtual void output_twi_RC(std::ostream& os, long t, long j, long precision, long width);
    using MCIM_S_I::output_twi_effect;
    using MCIM_S_I::output_twi_RC;

    // ---- per group and trait ------------------------------------------------
    std::vector<Vec> _h2_I_MV, _h2_A_AA_MV, _h2_IE_MV;
    // h^2(AE) plus the pairs' mean AAE shares (two or more environments).
    std::vector<Vec> _h2_AE_AAE_MV;
    std::vector<Str2> _epi_str;
    Str2 _manhattan_2D_str;
    // ---- per group ----------------------------------------------------------
    LMat _epi_not_sig;

protected:
    void group_pair_columns(long t, Mat& X) const override;
    EffKinds group_kinds() const override { return {EffKind::a, EffKind::aa}; }
    void read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) override;
    void end_group(long t) override;
};

#endif
