// SNP engine for additive-by-additive-by-additive (AAA) interactions of SNP
// triplets. After the single-locus stage of MCIM_S and the pair stage of
// MCIM_S_I it forms candidate triplets (every triplet of SNPs with g_3D_scan,
// else each selected pair's support SNPs with every other SNP), tests them
// against the trait's background, its QTL and its pairs in a parallel 3D
// scan, keeps the grid's peaks above the critical value, adds triplets of a
// pair with a further mapped locus, moves triplet SNPs onto mapped loci
// nearby and keeps what a forward selection accepts. The full model holds the
// QTL, pairs and triplets as random effects. All state lives in the MCIM_S
// base; the variant with environments changes the test columns
// (constr_tri_mat, constr_twi_mat, test_columns) and the full model.
//
// Triplet tables of the base used here: _candi_tri[t] (three lists: first,
// second, third SNPs), _scan_tri[t] (the three grid axes), _F_3D / _p_3D
// [t][a][b][c], _p_3D_list[t] (p of each candidate, in candidate order, no
// permutations), _max_F_3D[t] (per permutation), _peak_3D and _all_peak_3D
// [t][axis][peak] (grid cells), _tri_SNP and _all_peak_tri [t][member]
// [triplet], _tri_CI[t] (six lists: left and right SNP of each member),
// _X_tri[t][triplet], the AAA tables.
#ifndef VARNEX_SNP_MCIM_S_T_H
#define VARNEX_SNP_MCIM_S_T_H

#include <ostream>
#include <vector>

#include "snp/MCIM_S_I.h"

class MCIM_S_T : virtual public MCIM_S_I {
public:
    explicit MCIM_S_T(data* d);
    ~MCIM_S_T() override;

    // ---- virtual operations -------------------------------------------------
    // Single-locus stage, pair stage, triplet stage.
    void Mapping() override;
    void full_mdl(long precision) override;
    void CalcuRC(long t, Vec& components) override;
    void OutputQTL(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& report, long precision, long width, bool show_plot, bool show_F) override;
    // The triplet's test columns into X (storage reused) and the observation
    // rows of trait t missing at any of its SNPs. Here one column,
    // xA_i .* xA_j .* xA_k; the dominance columns are not used.
    virtual LVec constr_tri_mat(long t, long snp_i, long snp_j, long snp_k, const Vec& xA_i, const Vec& xD_i,
                                const Vec& xA_j, const Vec& xD_j, const Vec& xA_k, const Vec& xD_k,
                                Mat& X) const;
    virtual void O_TriHeadLine(std::ostream& os, long precision, long name_width, long cell_width);
    long TriNum(long t) const override;
    // The triplet's test columns alone, into X (nothing allocated once X has
    // its size): the form the scan's threads use, and the one constr_tri_mat
    // fills X with.
    virtual void tri_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             const Vec& xA_k, const Vec& xD_k, Mat& X) const;

    // ---- triplet stage: candidates, 3D scan, peaks, support intervals -------
    void MapTri();
    void candi_itvl_triplet(std::vector<LMat>& out);
    // Bytes a full 3D scan of n SNPs holds (its lists, results and grids),
    // and the refusal of one that this machine's memory can not hold.
    static double memory_3D(long n, long permutations);
    void check_3D_memory(long n) const;
    // Per trait one parallel loop over its candidates; the tables do not
    // depend on the number of threads.
    void scan_3D();
    void init_F_3D(long t);
    // Tests one triplet on its own (sequentially) and writes its grid cell;
    // the orders are shortened here by the rows the test leaves out.
    void scan_itvl_triplet_S(long t, long snp_i, long snp_j, long snp_k, Orders orders);
    void calcu_crt_val_3D();
    void flt_scan_rst_3D(std::vector<LMat>& cells, std::vector<LMat>& snps, bool above);
    void Output3DPeaks(long precision);
    void calcu_tri_CI();

    // ---- search among mapped loci, adjustment, selection --------------------
    void MTM();
    void AdjTriPos();
    bool AdjTriPosByMQTL(long t, long& snp, long& left, long& right);
    bool AdjTriPosByEpi(long t, long& snp, long& left, long& right);
    void AdjTriPosByTri(long t, long& snp, long& left, long& right);
    void slct_tri();
    void ObtainMissIndi_3D();

    // ---- heritabilities and report --------------------------------------------
    void ObtainRC_3D(long t);
    void CalcuRC_3D(long t);
    void output_tri_QTL(long precision, long width);
    void output_tri_effect(std::ostream& os, long t, long precision, long width);
    void output_tri_RC(std::ostream& os, long t, long precision, long width);
    void output_3D_F_val(long t, std::ostream& os) const;
    void output_3D_mk_F_val(long t, std::ostream& os) const;

    // ---- operations outside the mapping road (MCIM_S_T_ops.cpp) ----------
    // The next block of trait t's candidate triplets from pos: runs while the
    // first SNP climbs by at most 1; each list sorted, without repeats.
    void get_scan_buf_3D(long t, long& pos, LVec& first, LVec& second, LVec& third) const;
    // Triplet (i, j, k) (SNP indices) tested at every combination of walking
    // positions (whole cM, step g_wk_spd of at least 1) of the marker
    // intervals that start at i, j and k, into the grid cells from (i, j, k)
    // on; needs a population with map distances.
    void scan_itvl_triplet_M(long t, long i, long j, long k, const Orders& orders);

protected:
    MCIM_S_T();
    bool has_triplets(long t) const;
    // Whether trait t's scan made a valid test (degrees of freedom above 0).
    bool tested_3D(long t) const;
    // The p-value of grid cell (a, b, c) of trait t as the support walk reads
    // it: the cell's own without permutations, else that of its F.
    double tri_cell_p(long t, long a, long b, long c) const;
    // Its natural log, for cells whose p underflows a double: the cell's F
    // on the scan's degrees of freedom (the log of the p-value where the
    // scan has none).
    double tri_cell_log_p(long t, long a, long b, long c) const;
    // The runs of the grid's axis of dimension dim (0, 1, 2).
    ScanFunc::AxisEdges tri_edges(const LVec& axis, int dim) const;
    void erase_triplet(long t, long k);
    // Sizes the triplet counts, texts and lists a full model of every trait
    // fills (new entries 0 or empty); size_model_tables sizes the effects.
    void size_tri_tables();
    // The start of trait t's final model: its counts of QTL, pairs and
    // triplets (k) set, its items put in SNP order before any table is
    // filled, and its model begun (begin_full_model, which sets nQ and nP).
    mixed_model* begin_tri_model(long t, long& nQ, long& nP, long& k);
    // The effect kinds of the triplet engines' final models: A, AA, AAA.
    static EffKinds tri_kinds();
};

#endif
