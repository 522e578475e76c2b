// Interval engine for epistatic QTL pairs (additive-by-additive). After the
// single-locus stage it takes the selector's candidate interval pairs, scans
// them in two dimensions in parallel, sets a permutation (or false-discovery)
// threshold, picks the 2D peaks with support intervals, moves their loci onto
// coinciding QTL or narrower pair loci and keeps the pairs that survive a
// stepwise selection against all mapped loci. It is the base of every other
// pairwise and triplet engine, which replace single operations (the
// epistasis columns, the pair test, the selection).
#ifndef VARNEX_MODELS_EPISTASIS_MCIM_I_H
#define VARNEX_MODELS_EPISTASIS_MCIM_I_H

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/MCIM.h"
#include "stats/Hend3_Permu.h"

class PairProjections;

class MCIM_I : virtual public MCIM {
public:
    MCIM_I(data* d, mk_slct* s);
    ~MCIM_I() override;

    // ---- virtual operations, in slot order --------------------------------
    // The epistasis column group of one locus pair: here xA_i .* xA_j. Called
    // from the scan's threads; reuses the storage of M's columns.
    virtual void constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                Mat& M) const;
    // The same columns added to sets by their entries where the engine makes
    // them so (each in one environment of many, see MCIM_E::env_sparse_set):
    // the F are those of the dense columns, bit for bit. False, and sets
    // unchanged, where it does not: the point is then made by constr_epi_mat.
    virtual bool sparse_epi_set(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                const Hend3_Permu& permu, Hend3_Permu::SparseSets& sets) const;
    // Single-locus mapping, then the epistasis stage.
    void Mapping() override;
    // The 2D pipeline with g_2D_scan, else MIM.
    virtual void MapEpi();
    // Runs whose records share line and isolate backgrounds (host-pathogen)
    // hold one family-wise level over the 1D scan and the genome-wide pair
    // test of the selection (see ScanFunc::shared_top): top[t] (0: none) is
    // the top of trait t's permutation maxima that each threshold leaves.
    // Raises the 1D and 2D thresholds to it and drops the QTL below the 1D
    // one (after the pair scan, which ran beside them).
    void hold_shared_top(const std::vector<long>& top);
    // The epistasis step without a 2D scan: no pairs.
    virtual void MIM();
    // Tests the pair (i, j) of trait t at all its grid points with a test
    // object of its own.
    virtual void scan_itvl_pair(long t, long i, long j, std::vector<LVec>& orders);
    // The same with the given test object, which it takes over and deletes.
    virtual void scan_itvl_pair(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test);
    // Merges QTL and pair loci and keeps the significant pairs.
    virtual void slct_epi();
    // One mixed model per trait with every QTL's A column and every pair's AA
    // column; effects, rows, heritabilities and the variance block.
    void full_mdl(long precision) override;
    virtual void O_EpiHeadLine(long t, long loc_width, long width);
    void CalcuRC(long t, Vec& var_comp) override;
    void OutputRC(long precision, long width) override;
    long EpiNum(long t) const override;
    void InitGen() override;
    void OutputVarComp(long precision, long width) override;
    void output(std::ostream& out, long precision, long width, bool plot_blocks, bool F_values) override;
    // The column of pair i of trait t of a pair kind: xA or xD of locus i
    // times xA or xD of locus j (AA, AD, DA, DD).
    void effect_column(EffKind k, long t, long i, Vec& x) const override;

    // ---- full model -----------------------------------------------------------
    // Pair variance components of trait t (under the strict effect level),
    // their sum added to V(P).
    void ObtainRC_2D(long t);
    // Pair heritabilities of trait t and the totals h^2(I), h^2(A+AA) (and
    // their environment forms).
    void CalcuRC_2D(long t);
    // The "_plot_epistasis" block of trait t; nothing for a trait whose grid
    // was never built.
    void output_2D_F_val(long t, std::ostream& report) const;
    // Whether trait t has a 2D grid that matches its axes.
    bool has_grid_2D(long t) const;
    // The "_plot_epistasis" block of trait t with the given values of its
    // grid (x-major, as _F_2D[t]).
    void write_2D_F_val(long t, const Vec& grid, std::ostream& report) const;

    // ---- 2D genome scan ---------------------------------------------------
    // The block of the first `axes` candidate lists (pairs or triplets, one
    // list per axis) that starts at position p (advanced past it): the rows
    // while the first interval stays within one of the last taken (a first
    // interval below its predecessor does not end the block); block[a]
    // holds the intervals of axis a, sorted without repeats.
    static void scan_block(const std::vector<LVec>& candidates, std::size_t axes, long& p,
                           std::vector<LVec>& block);
    // One tested pair of a block.
    struct PairItem {
        long i = 0, j = 0;
    };
    // The work items of trait t: every A x B pair of each block whose
    // intervals share no marker and that pair_item_allowed admits, block by
    // block.
    void scan_items_2D(long t, std::vector<PairItem>& items) const;
    // The items' places by background (key: see pair_projection_key; the
    // backgrounds of fewer items first), those of the most grid points
    // first within one (ties in order).
    std::vector<long> items_by_points(const std::vector<PairItem>& work,
                                      const std::vector<std::vector<const void*>>& key) const;
    // Whether the intervals i < j may form a pair of the scan: here always.
    virtual bool pair_item_allowed(long i, long j) const;
    // Grid axes of trait t (first and second candidate intervals, their test
    // points) and its grid, all cells 0.
    void init_F_2D(long t);
    void scan_2D();
    // Empties the results of a grid scan of `axes` axes for every trait: the
    // F grids, the axes, the degrees of freedom, the maxima per permutation
    // (sized when there are permutations) and the p values.
    void reset_grid_scan(std::size_t axes, std::vector<Vec>& F, std::vector<std::vector<LVec>>& itvl,
                         std::vector<std::vector<Vec>>& pos, Vec& df1, Vec& df2, std::vector<Vec>& max_F,
                         std::vector<Vec>& p) const;

    // ---- critical values, peaks, support intervals --------------------------
    void calcu_crt_val_2D();
    // Whether trait t's scan made a valid test: candidates and degrees of
    // freedom above 0. Only such a trait gets a threshold and pairs.
    bool tested_2D(long t) const;
    void flt_scan_rst_2D(std::vector<std::vector<LVec>>& cells, std::vector<std::vector<LVec>>& itvl,
                         std::vector<std::vector<Vec>>& pos, bool above);
    void calcu_epi_CI();
    void Output2DPeaks(long precision);
    // F of grid cell (x, y) of trait t.
    double F_2D(long t, long x, long y) const;
    // F of a cell (one index per axis) of a row-major grid over the axes.
    static double grid_F(const Vec& F, const std::vector<LVec>& itvl_axes, const LVec& cell);

    // ---- adjustment and selection ------------------------------------------
    bool AdjEpiPosByMQTL(long t, long& itvl, double& pos, double& left, double& right) const;
    void AdjEpiPosByEpi(long t, long& itvl, double& pos, double& left, double& right);
    // Virtual: the multi-parent engine moves a pair's loci only where its
    // test still passes, in its slct_epi.
    virtual void AdjEpiPos();
    // The two steps of AdjEpiPos for trait t: every locus of its pairs moved
    // onto an overlapping QTL, else onto a narrower locus of its pairs; then
    // the pairs that became the same pair removed.
    void move_pair_loci(long t);
    void drop_repeated_pairs(long t);
    // Removes pair k of trait t from the pair lists (and its columns when
    // they are built).
    void erase_pair(long t, long k);
    // The text that identifies a locus when QTL and pair loci are merged.
    static std::string locus_key(long itvl, double pos, double left, double right);
    // Whether the closed ranges [L, R] and [L2, R2] overlap.
    static bool overlap(double L, double R, double L2, double R2);
    // Moves a locus (its interval, position and support interval [left,
    // right]) onto the last listed locus that lies on its chromosome and
    // whose support interval overlaps its own and is not wider. The list
    // holds locus l of item k at itvls[l][k], pos[l][k] and range[2 l][k] to
    // range[2 l + 1][k]; the moved locus may be one of them.
    void adopt_narrower_locus(const std::vector<LVec>& itvls, const std::vector<Vec>& pos,
                              const std::vector<Vec>& range, long& itvl, double& p, double& left,
                              double& right) const;

protected:
    MCIM_I();

    // Runs one scan item with the orders it is given, not with a shared
    // table a scan left behind; the table is back in place afterwards.
    void with_given_orders(const std::function<void()>& run);
    // The first `axes` axes of a pair or triplet scan grid, one per candidate
    // list: its distinct intervals in map order, every test point of each.
    void scan_axes(const std::vector<LVec>& candidates, std::size_t axes, std::vector<LVec>& itvl,
                   std::vector<Vec>& pos) const;
    // The critical F and p of every trait of a pair or triplet scan that
    // tested(t) finds validly tested (0 for the others).
    void crt_vals_of_scan(std::vector<Vec>& max_F, const std::vector<Vec>& p, const Vec& df1, const Vec& df2,
                          const std::function<bool(long)>& tested, Vec& crt_F, Vec& crt_p) const;
    // The peaks of a pair or triplet scan grid F (row-major) over the axes of
    // intervals itvl_axes and test points at_axes, in windows of g_flt_wnd
    // each way: the cells that keep(F, alone) accepts and no cell of whose
    // window has a higher F (ScanFunc::grid_peaks). Their grid cells,
    // intervals and positions go to cells, itvl and pos (one list per axis).
    void grid_peaks(const Vec& F, const std::vector<LVec>& itvl_axes, const std::vector<Vec>& at_axes,
                    const std::function<bool(double, bool)>& keep, std::vector<LVec>& cells,
                    std::vector<LVec>& itvl, std::vector<Vec>& pos) const;
    // grid_peaks of every trait's grid of a pair or triplet scan of `axes`
    // axes (F[t] over itvl_axes[t] and at_axes[t]), keep(t, F, alone) its
    // rule; a trait without a grid, or that has(t) refuses, has no peaks.
    void grid_scan_peaks(std::size_t axes, const std::vector<Vec>& F, const std::vector<std::vector<LVec>>& itvl_axes,
                         const std::vector<std::vector<Vec>>& at_axes, const std::function<bool(long)>& has,
                         const std::function<bool(long, double, bool)>& keep, std::vector<std::vector<LVec>>& cells,
                         std::vector<std::vector<LVec>>& itvl, std::vector<std::vector<Vec>>& pos) const;
    // cell_support of every peak of every trait (peaks[t][a][k]: grid index
    // along axis a of peak k) into range[t] (2 axes lists).
    void grid_supports(std::size_t axes, const std::vector<std::vector<LVec>>& peaks, const std::vector<Vec>& F,
                       const std::vector<std::vector<LVec>>& itvl_axes, const std::vector<std::vector<Vec>>& at_axes,
                       const Vec& df1, const Vec& df2, std::vector<std::vector<Vec>>& range) const;
    // all_peaks_text of every trait with peaks (grid cells, intervals and
    // positions per axis), appended to texts; an empty text for the others.
    void all_peaks_texts(const std::string& heading, std::size_t axes, const std::vector<Vec>& F,
                         const std::vector<std::vector<LVec>>& itvl_axes, const Vec& crt_F,
                         const std::vector<std::vector<LVec>>& cells, const std::vector<std::vector<LVec>>& itvl,
                         const std::vector<std::vector<Vec>>& pos, std::vector<std::string>& texts) const;
    // The support interval of a peak cell along every axis of its grid
    // (ScanFunc::support_walk from the cell, the other axes fixed, to
    // g_drop_off times the cell's own p); F_at(cell) is the F of a cell. The ends of axis a,
    // in cM from the chromosome start, are pushed onto range[2 a] and
    // range[2 a + 1].
    void cell_support(const std::vector<LVec>& itvl_axes, const std::vector<Vec>& at_axes, const LVec& cell,
                      double df1, double df2, const std::function<double(const LVec&)>& F_at,
                      std::vector<Vec>& range) const;
    // The text of all peaks of a pair or triplet scan for one trait: the
    // heading, the critical F, a header of the loci i, j (and k), then every
    // peak's loci (intervals itvl[a][k], positions pos[a][k]) and its F.
    std::string all_peaks_text(const std::string& heading, double crt_F, const std::vector<LVec>& itvl,
                               const std::vector<Vec>& pos, const Vec& F) const;

    // The pair engines' final model of every trait: the fixed effects of the
    // kinds given (QTL kinds, then pair kinds, in that order) and the
    // cofactors, effect rows, heritabilities; after_rc(t) runs right after
    // trait t's heritabilities. The texts after the last trait are the
    // caller's. Triplet kinds take the triplets of the trait's lists, whose
    // rows more_rows(t, model, layout) writes after the pair rows. With env
    // every effect column is followed by its environment-interaction group
    // (the engines joined with the environment engine), whose cells follow
    // the fixed cells of each row.
    void pair_full_mdl(long precision, const EffKinds& kinds, const std::function<void(long)>& after_rc,
                       const std::function<void(long, const mixed_model&, const EffLayout&)>& more_rows = nullptr,
                       bool env = false);
    // Sizes the pair lists and heritabilities for every trait.
    void size_pair_tables();
    // Every table of the pair engines' final model, for every trait.
    void size_pair_model_tables(const EffKinds& kinds, bool env);
    // The final model of trait t alone (pair_full_mdl's step; the tables
    // sized by size_pair_model_tables).
    void pair_trait_mdl(long t, long precision, const EffKinds& kinds, const std::function<void(long)>& after_rc,
                        const std::function<void(long, const mixed_model&, const EffLayout&)>& more_rows, bool env);
    // Readies trait t's lists for its final model (a trait that the 2D stage
    // never reached gets empty pair lists) and sets its QTL and pair counts.
    void ready_pair_trait(long t);
    // Readies trait t's lists (ready_pair_trait) and answers the layout of
    // its final model with the kinds given.
    EffLayout pair_layout(long t, const EffKinds& kinds, bool env);
    // The report frame of the pair engines: the 2D F plot, the variance block
    // of a trait with any effect rows, and the 2D effects and heritabilities.
    FrameParts epi_frame_parts();
    // Hands every locus of every item of a trait's lists (loci an item: locus
    // l of item k at itvl[l][k], pos[l][k], its range from range[2l][k] to
    // range[2l + 1][k]) to adopt, which may move it; item by item, locus by
    // locus.
    static void each_item_locus(std::vector<LVec>& itvl, std::vector<Vec>& pos, std::vector<Vec>& range, int loci,
                                const std::function<void(long&, double&, double&, double&)>& adopt);
    // Drops every item i (of count()) that a later item j repeats (same(i,
    // j)) by erase(i): the later one stays, and the item that moves up to i
    // is compared afresh.
    static void drop_repeats(const std::function<long()>& count, const std::function<bool(long, long)>& same,
                             const std::function<void(long)>& erase);
    // Trait t's texts of an item kind (pairs, triplets) after the
    // heritabilities: its peaks when peaks is set, the effect table under
    // heading (when it has rows besides the head line) and the heritability
    // text.
    static void item_texts(std::ostream& os, long t, bool peaks, const std::vector<std::string>& peak_txt,
                           const std::vector<std::string>& rows, const char* heading,
                           const std::vector<std::string>& rc_txt);
    // The first line of trait t's variance block: mean, phenotypic variance
    // and total heritability.
    void var_comp_head(std::ostream& os, long t) const;
    // Labelled cells of a variance block: a line of the labels, then a line
    // of their values ("---" for one that is no number), width each.
    using VarCells = std::vector<std::pair<const char*, double>>;
    static void var_comp_lines(std::ostream& os, const VarCells& cells, long width);
    // The variance block of every trait: the summary line holds h^2(A) (with
    // dominance h^2(A+D)), h^2(I) and V(e)/V(P), with env their interactions
    // too; the detail line the kinds of the 1D and 2D rows the trait has.
    void epi_var_comp(long precision, long width, bool dominance, bool env);
    // Puts the heading of trait t's pair table in front of its rows: the
    // kinds given, with env their interaction groups.
    void epi_head_line(long t, const EffKinds& kinds, bool env, long loc_width, long width);
    // Appends the heterosis of every pair of trait t, from its AA and DD
    // effects, to Hr (the engines with pair dominance).
    void append_pair_heterosis(long t, Vec& Hr) const;
    // The pair engine's report with the heterosis texts of every trait (the
    // engines with dominance).
    void output_with_heterosis(std::ostream& report, long precision, bool plot_blocks, bool F_values,
                               const std::vector<std::string>& HR, const std::vector<std::string>& QTL_HR,
                               const std::vector<std::string>& epi_HR);

    // The pair test of one work item: its results go to item; its grid
    // cells are written only with write_cells. Only the rows (points of
    // locus i) from first_row up to end_row are tested: an item may be
    // scanned as several pieces, each with its own test object.
    static constexpr std::size_t ALL_ROWS = static_cast<std::size_t>(-1);
    virtual void scan_pair_item(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test,
                                ScanItem& item, bool write_cells, std::size_t first_row = 0,
                                std::size_t end_row = ALL_ROWS);
    // Whether the 2D scan hands out every row of an item as a piece of its
    // own: for engines whose items are few and costly, so that the threads
    // share them evenly. With permutation orders the rows of an item share
    // its test objects, prepared once by the first row to come (see
    // PairEngines); otherwise each piece prepares its own.
    virtual bool pair_rows_apart() const { return false; }
    // The test objects of one item, prepared (background, cofactors,
    // orders) once for all its rows: every row's tests then read the same
    // prepared model, so their F are the bits each row's own would give.
    struct PairEngines {
        std::mutex lock;
        bool ready = false;
        std::unique_ptr<Hend3_ST> owned, across;
        Mat C;  // the cofactors of a selector of others than pairs, held by the engines by pointer
        Hend3_ST* permu = nullptr;
        long rows_left = 0;  // the last row to finish lets them go
    };
    void prepare_pair_engines(long t, long i, long j, std::vector<LVec>& orders, PairEngines& e);
    // The engines of the item whose row this thread scans, set by scan_2D
    // around the row; none for an item scanned whole.
    struct RowShare {
        PairEngines* engines = nullptr;
        bool last_row = true;
    };
    static thread_local RowShare _row_share;
    // The projected residuals shared by whole items of one background
    // (scan_2D sets it for the scan; none otherwise).
    PairProjections* _pair_projections = nullptr;
    // What makes the engines of items (i, j) of trait t project the same
    // bits (see PairProjections); false where their engines are not shared
    // so (two locus sides, cofactors copied by a selector of others).
    bool pair_projection_key(long t, long i, long j, std::vector<const void*>& key) const;
    // The frame of one item's test: the background (the trait's QTL, the
    // partner's cofactors), the preparation, then every point of locus i
    // (pts_i, rows) against every point of locus j (pts_j): row_of(r)
    // readies row r, cell_of(c, M) makes the test columns of column c of
    // that row. Takes over test and deletes it.
    using PairRowFn = std::function<void(std::size_t)>;
    using PairCellFn = std::function<void(std::size_t, Mat&)>;
    // sparse_cell (c, engine, sets), when given, adds column c's test
    // columns to sets by their entries and returns true, or returns false
    // (the cell is then made by cell_of).
    using PairSparseFn = std::function<bool(std::size_t, const Hend3_Permu&, Hend3_Permu::SparseSets&)>;
    void scan_pair_grid(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item,
                        bool write_cells, const Vec& pts_i, const Vec& pts_j, const PairRowFn& row_of,
                        const PairCellFn& cell_of, std::size_t first_row = 0, std::size_t end_row = ALL_ROWS,
                        const PairSparseFn* sparse_cell = nullptr);
    // The points of one item's grid (points of them, in the grid's order)
    // tested by a permutation engine in groups of some hundred columns,
    // across rows, each group in one pass over the orders: point_of(k, M)
    // makes the test columns of point k and returns its grid cell, which
    // gets the observed F when write_cells; mx[r] keeps the largest F of
    // permuted order r + 1; the degrees of freedom of the last point are
    // recorded when record is set.
    // sparse_point(k, engine, sets, cell), when given, tries point k by its
    // entries first: true when it added the point to sets (cell set).
    using GridPointFn = std::function<std::size_t(std::size_t, Mat&)>;
    using GridSparseFn =
        std::function<bool(std::size_t, const Hend3_Permu&, Hend3_Permu::SparseSets&, std::size_t&)>;
    void test_grid_groups(Hend3_ST& permu, std::size_t points, const GridPointFn& point_of, double* grid,
                          bool write_cells, double* mx, bool record, const GridSparseFn* sparse_point = nullptr) const;
};

#endif
