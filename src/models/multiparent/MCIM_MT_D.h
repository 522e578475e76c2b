// Interval engine of multi-parent populations whose individuals carry two
// founder alleles at a locus (four-founder IF2RI and RIX): next to one
// effect per founder allele a QTL carries one dominance effect per
// heterozygous pair of founders. The design is the population's own founder
// columns (one per founder, or per group of founders sharing the marker's
// allele) followed by its founder-pair columns, not the additive engines'
// contrasts. Founders whose columns cannot be told apart share one effect:
// their columns are pooled and they form one group, registered with the
// multi-parent mixed model; the final model fits every QTL's founder and
// pair groups as random effects and reads each group's estimate back.
//
// Founder-pair codes: homozygote k is k, the heterozygote (i, j), i < j, in
// row-major order F, F + 1, ...; its pair number is its code minus F. The
// population leaves out pairs of zero frequency, so every pair block travels
// with the pair number of each of its columns.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_D_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_D_H

#include <vector>

#include "models/multiparent/MCIM_MT.h"

class MCIM_MT_D : public virtual MCIM_MT {
public:
    MCIM_MT_D(data* d, mk_slct* partner);
    ~MCIM_MT_D() override;

    // _geno_idx from the founder count.
    void init_mktype();
    // The population's founder columns of a putative QTL of trait t at pos
    // cM in interval number k (one per founder between markers, one per
    // allele group on a marker).
    void xA_founders(Mat& out, long t, long k, double pos) const;
    // Its founder-pair columns and the pair number of each column.
    void xD(Mat& out, LVec& pairs, long t, long k, double pos) const;
    // Pools perfectly correlated pair columns (the second into the first);
    // the pair of the two founders they do not share goes too.
    void flt_DomiCoeff(Mat& D, LVec& pairs) const;
    // The founder groups Ga and pair-code groups Gd of one QTL: on a marker
    // the population's allele groups, elsewhere the founders whose columns
    // of A correlate exactly, A and D pooled in place. Gd holds one group
    // per column of D, in its order.
    void DomiCoeff_fixed_effect(Mat& A, Mat& D, LVec& pairs, std::vector<LVec>& Ga, std::vector<LVec>& Gd, long k,
                                double pos) const;
    // Founder columns, then pair columns (each pooled off a marker).
    void constr_QTL_mat(long t, long k, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // VarComp, then CalcuFixRC.
    void CalcuRC(long t);
    using MCIM_MT::CalcuRC;

    // Row-major number of the founder pair (i, j), i != j.
    long pair_number(long i, long j) const { return _geno_idx[i][j] - _founders; }
    // The pair head cells D12 ... (row-major), each with SE and P-Value.
    static std::string pair_head_cells(long founders, long width);

protected:
    MCIM_MT_D();
    // Construction steps of the full constructor.
    void init_dominance();
    // Sizes the tables of the dominance full model to the trait count.
    void size_dominance_tables();
    // Pushes trait t's QTL into the model: every QTL's founder block (random)
    // and its groups (kind 0), then every pair block and its groups (kind 1).
    void push_dominance_QTL(long t, mixed_model_MT& mt);
    // Fits the model (Gibbs sampling, or the jackknife testing the random
    // groups), reads the mean, the covariates and every group's estimate,
    // SE and p (DivideEff) with the serials of the codes.
    void fit_dominance_model(long t, mixed_model_MT& mt);
    // Reads item q's group effects of a kind into tables [t][q] and its
    // labels; writes its cells (OutputFixEff); whether any group is
    // significant at g_SL_QTL.
    bool group_cells(const mixed_model_MT& mt, long kind, long t, long q, std::ostream& row, long precision,
                     long width);
    // The QTL effect rows of trait t from the fitted model.
    void dominance_QTL_rows(long t, const mixed_model_MT& mt, long precision, long w, long cw);
};

#endif
