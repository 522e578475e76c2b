// SNP engine for additive-by-additive epistasis between SNP pairs. After the
// single-locus stage of MCIM_S it tests candidate SNP pairs against the
// trait's background and its selected QTL, takes the grid's peaks above a
// fixed critical value, keeps the peaks that survive a forward selection and
// fits them with the QTL in one mixed model per trait. All of its state lives
// in the MCIM_S base; the variants built on it change the pair columns
// through constr_twi_mat.
//
// Pair tables of the base used here: _candi_pair[t] (two lists: first SNPs,
// second SNPs), _scan_pair[t] (grid rows, grid columns), _F_2D / _p_2D
// [t][row][column], _p_2D_permu[t] (p of each candidate, in candidate order),
// _peak_2D and _all_peak_2D [t][row, column][peak], _epi_SNP and
// _all_peak_pair [t][first, second][pair], _X_epi[t][pair], the AA tables.
#ifndef VARNEX_SNP_MCIM_S_I_H
#define VARNEX_SNP_MCIM_S_I_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "snp/MCIM_S.h"

class MCIM_S_I : virtual public MCIM_S {
public:
    explicit MCIM_S_I(data* d);
    ~MCIM_S_I() override;

    // ---- virtual operations, in slot order --------------------------------
    // The pair's test columns into X (storage reused) and the observation
    // rows missing at either SNP. Here one column, xA_i .* xA_j.
    virtual LVec constr_twi_mat(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                const Vec& xA_j, const Vec& xD_j, Mat& X) const;
    // The same columns as single-precision rows of a row-major matrix of
    // _obs_num[t] columns, from row `row`; returns no rows.
    virtual LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                 const Vec& xA_j, const Vec& xD_j, float* buf, int row) const;
    void Mapping() override;
    void full_mdl(long precision) override;
    void CalcuRC(long t, Vec& components) override;
    long EpiNum(long t) const override;
    virtual void output_manhattan_2D(long precision, long width);
    void OutputQTL(long precision, long width) override;
    virtual void output_twi_effect(std::ostream& os, long t, long precision, long width);
    virtual void O_EpiHeadLine(std::ostream& os, long t, long name_width, long cell_width);
    void OutputVarComp(long precision, long width) override;
    virtual void output_twi_RC(std::ostream& os, long t, long precision, long width);
    void output(std::ostream& report, long precision, long width, bool show_plot, bool show_F) override;

    // The pair's test columns alone, into X (storage reused, nothing
    // allocated once X has its size): the form the scan's threads use, and
    // the one constr_twi_mat fills X with.
    virtual void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             Mat& X) const;
    // The pair's columns as products of codes for the blocked pair scan:
    // codes 0 (the centred additive code) .. codes - 1 (1: the centred
    // dominance code), column f the product of code fa[f] of the first SNP
    // and code fb[f] of the second. Here AA. The scan checks the products
    // against twi_columns and tests pair by pair where they differ.
    virtual void pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const;
    // Whether each of those products is a column once per environment
    // column of the trait, times it (the engines with environments).
    virtual bool pair_env() const { return false; }
    // The pair scans use the blocked kernel where it serves (off: every pair
    // on its own), and count the pairs it tested.
    bool _pair_kernel = true;
    long _kernel_pairs_2D = 0;
    // Cells of a held grid that keep the kernel's value, equal to the
    // engine's own up to rounding: [t][r * columns + c] (empty without the
    // kernel). Every cell whose bits can decide a peak was tested again by
    // the engine's own test; the others are tested again where a reader
    // needs their exact value (cell_F_2D, the support walk).
    std::vector<std::vector<char>> _approx_2D;
    bool approx_cell_2D(long t, long r, long c) const;

    // ---- pair stage -------------------------------------------------------
    void MapEpi();
    void candi_itvl_pair(std::vector<LMat>& pairs);
    void scan_2D();
    void init_F_2D(long t);
    // Whether trait t's full scan runs in bands of rows (its grid is not
    // held; see _banded_2D).
    bool banded_2D(long t) const;
    // Whether trait t has pairs to test.
    bool has_pair_candidates(long t) const;
    // F of grid cell (r, c) of trait t, read from the grid, from the kept
    // peaks or tested again.
    double cell_F_2D(long t, long r, long c) const;
    // Tests one pair on its own (sequentially) and writes its grid cell.
    void scan_itvl_pair_S(long t, long snp_i, long snp_j);
    void calcu_crt_val_2D();
    void flt_scan_rst_2D(std::vector<LMat>& cells, std::vector<LMat>& pairs, bool above);
    void Output2DPeaks(long precision);
    void slct_epi();
    // Entry level of the pair selection among m peak pairs: the experiment-
    // wise g_SL_mk shared out over them, 1 - (1 - g_SL_mk)^(1/m).
    static double entry_level(long m);
    // SNP snp's additive codes over trait t's observations, NaN where its
    // genotype is missing; the r^2 of two such columns over the rows typed
    // at both (0 when either does not vary there).
    void typed_codes(long t, long snp, Vec& x) const;
    static double typed_r2(const Vec& a, const Vec& b);
    // Two SNPs count as one locus in the pair selection when the r^2 of
    // their additive codes is at least this, 0.5: strong LD, that of loci
    // some 17 cM apart in a DH, backcross or F2 and 9 cM in selfed RI lines.
    // LD, not cM: panels often come without a map, and a homozygous design
    // does not tell how many meioses its lines went through.
    static double same_locus_r2();
    // r^2 of the additive codes of SNPs a and b over the observations of
    // trait t typed at both; 1 for a = b, 0 when either does not vary there.
    double snp_r2(long t, long a, long b) const;
    // Keeps one peak of each pair among trait t's peaks (_epi_SNP, with
    // their grid cells in _peak_2D): taken by falling F (ties in peak
    // order), a peak is dropped when each of its SNPs is at the same-locus
    // r^2 with its counterpart in a kept peak (first with first and second
    // with second, or crosswise). The kept peaks stay in peak order.
    void drop_repeated_peaks(long t);
    void ObtainMissIndi_2D();
    // Support interval of the pair in grid cell (r, c) of trait t: the left
    // and right SNP of its first SNP (along the rows) and of its second SNP
    // (along the columns). Reads the grid alone.
    void pair_CI_walk(long t, long r, long c, long& left_i, long& right_i, long& left_j, long& right_j) const;
    // _epi_CI of every selected pair, parallel to _epi_SNP; the pairs stay.
    void calcu_slct_epi_CI();

    // ---- heritabilities and report ----------------------------------------
    void ObtainRC_2D(long t);
    void CalcuRC_2D(long t);
    void output_twi_QTL(long precision, long width);
    void output_2D_F_val(long t, std::ostream& os) const;
    void output_2D_mk_F_val(long t, std::ostream& os) const;

    // The two factors of pair effect family f (0 AA = xA_i xA_j, 1 AD =
    // xA_i xD_j, 2 DA = xD_i xA_j, 3 DD = xD_i xD_j).
    static void pair_factors(int f, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             const Vec*& a, const Vec*& b);
    // A pair's four codes as its products need them: the codes themselves
    // where the design's codes are centred, else centred copies (kept per
    // thread, valid until the thread's next call), so that every product is
    // an interaction contrast (see InterCode).
    struct PairCodes {
        const Vec *a_i, *d_i, *a_j, *d_j;
    };
    PairCodes pair_codes(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j) const;
    // The test columns of a pair in the engines with dominance: AA, AD, DA,
    // DD of the pair's codes with g_MapHighOrderEpi, else AA (storage
    // reused); the float form writes them as rows 4 x row .. 4 x row + 3
    // (row alone without it) of a row-major matrix of _obs_num[t] columns.
    void dom_twi_columns(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, Mat& X) const;
    void dom_twi_rows_(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, float* buf,
                       int row) const;
    // Their products for the blocked pair scan (pair_products): codes A and
    // D, the kinds in pair_factors' order.
    static void dom_pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb);

    // ---- operations outside the mapping road (MCIM_S_I_ops.cpp) ----------
    // Pairs among each trait's 1D QTL by forward selection, appended to
    // _epi_SNP with the QTL support intervals in _epi_CI.
    void MIM();
    // Pair (i, j) (SNP indices) tested at every pair of walking positions of
    // the marker intervals that start at i and j, into the grid cells from
    // (i, j) on; needs a population with map distances.
    void scan_itvl_pair_M(long t, long i, long j, const Orders& orders);
    // Every pair of the grid of all pairs into _epi_SNP and _peak_2D (what
    // was there is replaced), with its support intervals in _epi_CI.
    void calcu_epi_CI();
    // Moves the SNPs of the selected pairs onto overlapping QTL or pairs,
    // then removes pairs that collapsed or repeat.
    void AdjEpiPos();
    bool AdjEpiPosByMQTL(long t, long& snp, long& left, long& right);
    void AdjEpiPosByEpi(long t, long& snp, long& left, long& right);
    // The next block of trait t's candidate pairs from pos: runs while the
    // first SNP climbs by at most 1; A and B sorted, without repeats.
    void get_scan_buf_2D(long t, long& pos, LVec& A, LVec& B) const;


protected:
    MCIM_S_I();
    // The marker interval that starts at a SNP, for the walking tests.
    struct WalkInterval {
        long group = 0, marker = 0, points = 0;
        double length = 0.0;
    };
    WalkInterval walk_interval(long snp, const char* who) const;
    // The additive and dominance columns at a walking position.
    void walk_columns(long t, const WalkInterval& w, double pos, Vec& xa, Vec& xd) const;
    // Trait t's _epi_SNP (2 lists) and _epi_CI (4 lists) present and parallel.
    void pair_tables_of(long t);
    // Sizes the tables a full model of every trait fills (new entries 0 or
    // empty): those of the kinds given (the others stay unsized) and of the
    // pairs, with env the environment forms and the environment effects.
    // The heritabilities count a kind (D, AD, DA, DD) when its tables are
    // sized.
    void size_model_tables(const EffKinds& kinds, bool env);
    // The effect kinds of the pair engines' final models: A and AA, with dom
    // D and, with g_MapHighOrderEpi, AD, DA and DD.
    static EffKinds model_kinds(bool dom);
    // Counts trait t's QTL (nQ) and selected pairs (nP) into _QTL_num and
    // _epi_num and returns its mixed model without the rows of _miss_QTL[t]
    // (init_MLM); a trait with no row left is refused.
    mixed_model* begin_full_model(long t, long& nQ, long& nP);
    // The AA columns of trait t's selected pairs (products of the centred
    // additive columns, whatever the selection's pair columns were), without
    // the rows of _miss_QTL[t].
    void AA_columns(long t, Mat& X) const;
    // fam[f][p]: family f's column of trait t's selected pair p over all
    // observation rows, for the first `kinds` families.
    void pair_families(long t, int kinds, std::vector<Mat>& fam) const;
    // The columns of the engines with environments: the pair's AA column
    // (centred codes) times each environment column of trait t, into X, or
    // as block `block` of the scan's buffer (then the rows missing at either
    // SNP are returned).
    void env_twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, Mat& X) const;
    LVec env_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                      const Vec& xD_j, float* buf, int block) const;
    // A final model's effect family of trait t in the engines with
    // environments: per column its environment group (random), then the
    // columns themselves as one group, fixed or random; the rows of
    // _miss_QTL[t] left out.
    void push_env_family(mixed_model& mm, long t, const Mat& cols, bool fixed) const;
    // The random families of the engines with environments whose effects
    // are all random: A of trait t's nQ QTL, then AA of its nP pairs.
    void push_env_QTL_pairs(mixed_model& mm, long t, long nQ, long nP) const;
    // The columns of the engines with dominance and environments: AA, AD,
    // DA, DD of the pair's codes (AA alone without g_MapHighOrderEpi), each
    // times every environment column of trait t, environments inner; into X
    // or as block `block` of the scan's buffer (then the rows missing at
    // either SNP are returned).
    void dom_env_twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             Mat& X) const;
    LVec dom_env_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                          const Vec& xD_j, float* buf, int block) const;
    // Where the triplet engines add to the pair report of trait t: after the
    // marker plot blocks, after the scan plot blocks, after the pair texts.
    enum class ReportStage { marker_plots, scan_plots, texts };
    using ReportMore = std::function<void(long t, ReportStage stage)>;
    // The report of the pair engines (more may be empty).
    void write_pair_report(std::ostream& report, bool show_plot, bool show_F, const ReportMore& more);
    // The "_2D_effect" table of trait t on the locus_rows frame: one row per
    // selected pair, its two SNPs' locus cells first.
    void pair_rows(std::ostream& os, long t, long precision, const RowCells& cells);
    // Whether trait t's scan made a valid test (degrees of freedom above 0).
    bool tested_2D(long t) const;
    // The scan of trait t's listed candidate pairs into its whole grid
    // (threads SNP pairs at once).
    void scan_2D_listed(long t, int threads);
    // The banded scan of every pair of trait t (threads SNP pairs at once).
    void scan_2D_banded(long t, int threads);
    // The F and p of grid cell (r, c) of a banded trait tested on its own (F
    // 0 and p 1 off the tested cells), bit for bit those of the scan.
    void test_cell_2D(long t, long r, long c, double& F, double& p) const;
    // Grid cell of pair (i, j) of trait t.
    void cell_of(long t, long i, long j, long& r, long& c) const;
    // The p-value of grid cell (r, c) of trait t as the support walk reads
    // it: the cell's own without permutations, else that of its F on the
    // scan's degrees of freedom (the cell's own test where the scan has
    // none).
    double pair_cell_p(long t, long r, long c) const;
    // Its natural log, for cells whose p underflows a double: the cell's F
    // on the scan's degrees of freedom (the log of the p-value where the
    // scan has none).
    double pair_cell_log_p(long t, long r, long c) const;
    // Whether that p-value exceeds limit, read from the grid where the
    // kernel's value settles it.
    bool pair_cell_beyond(long t, long r, long c, double limit) const;
};

#endif
