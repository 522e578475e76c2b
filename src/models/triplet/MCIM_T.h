// Interval engine for triplet interactions: the additive-by-additive-by-
// additive (AAA) effect of three loci, added to the QTL and epistatic pairs of
// the pair engine. After the pair stage it searches triplets among the mapped
// loci (every pair with every further mapped locus); on request a parallel 3D
// scan of the selector's candidate interval triplets comes first, whose peaks
// (with support intervals) join the search's triplets before their loci are
// moved onto coinciding loci and a stepwise selection keeps the significant
// ones. All triplet state lives in the engine base.
#ifndef VARNEX_MODELS_TRIPLET_MCIM_T_H
#define VARNEX_MODELS_TRIPLET_MCIM_T_H

#include <ostream>
#include <vector>

#include "models/epistasis/MCIM_I.h"

class MCIM_T : public MCIM_I {
public:
    MCIM_T(data* d, mk_slct* s);
    ~MCIM_T() override;

    // Single-locus stage, pair stage, then the triplet stage.
    void Mapping() override;
    // The triplet stage: with g_3D_scan the 3D scan and its peaks, then the
    // search among mapped loci, adjustment and selection; otherwise the
    // search alone.
    void MapTri();
    // Triplets of trait t in the final model (0 before it).
    long TriNum(long t) const override;
    // The test columns of three loci: here the one column xA_i .* xA_j .*
    // xA_k. Called from the scan's threads; reuses the storage of M's
    // columns.
    virtual void constr_tri_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                const Vec& xA_k, const Vec& xD_k, Mat& M) const;

    // ---- 3D genome scan ------------------------------------------------------
    // One tested triplet of a block.
    struct TripletItem {
        long i = 0, j = 0, k = 0;
    };
    // The work items of trait t in scan order: every A x B x C triplet of
    // each block whose three intervals are pairwise neither equal nor
    // adjacent, block by block.
    void scan_items_3D(long t, std::vector<TripletItem>& items) const;
    // Grid axes of trait t (the distinct first, second and third candidate
    // intervals and their test points) and its grid, all cells 0.
    void init_F_3D(long t);
    // The whole scan: per trait one parallel loop over its tested triplets.
    void scan_3D();
    // Tests the triplet (i, j, k) of trait t at all its grid points with a
    // test object of its own and the given orders (trait t's grid must be
    // built).
    void scan_itvl_triplet(long t, long i, long j, long k, std::vector<LVec> orders);
    // Cell (x, y, z) of trait t's grid.
    double F_3D(long t, long x, long y, long z) const;
    // Whether trait t's scan made a valid test: candidates and degrees of
    // freedom above 0. Only such a trait gets a threshold and 3D peaks.
    bool tested_3D(long t) const;
    bool has_triplet_candidates(long t) const;

    // ---- critical values, peaks, support intervals --------------------------
    void calcu_crt_val_3D();
    void flt_scan_rst_3D(std::vector<std::vector<LVec>>& cells, std::vector<std::vector<LVec>>& itvl,
                         std::vector<std::vector<Vec>>& pos, bool above);
    void calcu_tri_CI();
    void Output3DPeaks(long precision);

    // ---- search among mapped loci, adjustment, selection ---------------------
    void MTM();
    bool AdjTriPosByMQTL(long t, long& itvl, double& pos, double& left, double& right) const;
    bool AdjTriPosByEpi(long t, long& itvl, double& pos, double& left, double& right) const;
    void AdjTriPosByTri(long t, long& itvl, double& pos, double& left, double& right) const;
    void AdjTriPos();
    void slct_tri();
    // Removes triplet k of trait t from the triplet lists.
    void erase_triplet(long t, long k);

    // ---- full model and heritabilities ---------------------------------------
    // One mixed model per trait with every QTL's A, every pair's AA and every
    // triplet's AAA column; effects, rows, heritabilities, variance block.
    void full_mdl(long precision) override;
    // The AAA column of triplet i, xA_i .* xA_j .* xA_k (DDD: the same of
    // xD).
    void effect_column(EffKind k, long t, long i, Vec& x) const override;
    // Puts the "_3D_effect" heading in front of trait t's triplet rows.
    virtual void O_TriHeadLine(long t, long loc_width, long width);
    void CalcuRC(long t, Vec& var_comp) override;
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // Triplet variance components of trait t, their sum added to V(P).
    void ObtainRC_3D(long t);
    // Triplet heritabilities of trait t and the totals h^2(T),
    // h^2(A+AA+AAA) (and their environment forms).
    void CalcuRC_3D(long t);

    // ---- genotype predictions ------------------------------------------------
    // The prediction loci of the pair engine, then those of every triplet's
    // three loci that are not yet among them.
    void InitGen() override;

    // ---- report ------------------------------------------------------------------
    void output(std::ostream& out, long precision, long width, bool plot_blocks, bool F_values) override;
    // The "_plot_triplet" block of trait t; nothing for a trait without axes.
    void output_3D_F_val(long t, std::ostream& os) const;
    void Out_Config(std::ostream& os, long precision) const override;

protected:
    MCIM_T();

    // The final model of every trait with the effect kinds given (QTL kinds,
    // pair kinds, triplet kinds, in that order; with env each column followed
    // by its environment-interaction group), then the heritability, variance
    // and cofactor texts.
    void tri_full_mdl(long precision, const EffKinds& kinds, bool env = false);

    // The triplet rows of trait t from its fitted model, after the pairs'
    // (with the interaction cells when the layout has them).
    void triplet_rows(long t, const mixed_model& mm, const EffLayout& layout, long precision, long loc_width,
                      long width);
    // The report frame of the triplet engines: the pair frame with the 3D
    // grid and the triplet effects and heritabilities added.
    FrameParts tri_frame_parts();

    // Coefficient columns of every test point of a trait's three axes,
    // [axis][point], made once per trait and read by every item.
    struct AxisColumns {
        std::vector<Mat> xA, xD;
    };
    void axis_columns(long t, AxisColumns& cols) const;
    // The test of one triplet: an F-test object made and prepared inside it,
    // its results into item; grid cells are written only with write_cells.
    virtual void scan_triplet_item(long t, const TripletItem& it, const std::vector<LVec>& orders,
                                   const AxisColumns& cols, ScanItem& item, bool write_cells);

private:
    // Gives trait t empty triplet lists when it has none yet.
    void ensure_triplet_lists(long t);
    // The candidates (triplet columns) of trait t that the stepwise
    // selection keeps against the trait's QTL and pairs, at the Sidak level
    // of g_SL_QTL over the candidates.
    std::vector<long> select_triplets(long t, const std::vector<Mat>& cand);
};

#endif
