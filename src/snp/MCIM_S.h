// Base of every SNP mapping engine (algorithm "VNS"): every SNP of a genotype
// file is a test point. It holds the whole state of one analysis in per-trait
// tables (outer vectors indexed by trait), runs it in a fixed order
// (`implement`) and offers the virtual operations that the derived SNP
// engines override. Derived engines inherit it as a virtual base and read and
// write its members directly.
//
// SNP indices are 0-based in the genome-wide SNP order; SNP k is global
// marker k + 1 of the population object.
#ifndef VARNEX_SNP_MCIM_S_H
#define VARNEX_SNP_MCIM_S_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/InterCode.h"
#include "engine/EffLayout.h"
#include "engine/ScanFunc.h"
#include "stats/BackgroundModel.h"

class data;
class Hend3_ST;
class mixed_model;
namespace PermuKernel {
struct Table;
}

class MCIM_S {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;  // design group: list of columns
    using LVec = std::vector<long>;
    using LMat = std::vector<LVec>;
    using Orders = std::vector<LVec>;

    explicit MCIM_S(data* d);
    // For intermediate classes: the most-derived class builds the shared base
    // with the first constructor.
    MCIM_S();
    virtual ~MCIM_S();
    MCIM_S(const MCIM_S&) = delete;
    MCIM_S& operator=(const MCIM_S&) = delete;

    // ---- virtual operations, in slot order --------------------------------
    virtual void output(std::ostream& report, long precision, long width, bool show_plot, bool show_F);
    virtual long init(long permutations);
    // The design groups of every trait from the data object, once _Y holds
    // the observations: _obs_num, the mean, block, environment and covariate
    // columns, the missing-observation lists and the genotype frequencies.
    void init_designs();
    virtual Hend3_ST* init_Hend3(long t, long permutations);
    virtual Hend3_ST* init_Hend3(long t);
    virtual mixed_model* init_MLM(long t, LVec missing);
    // The background groups of every trait for the tests and models: with
    // the covariates (with_cof) or without (the pair and triplet tests).
    BackgroundModel::Tables background(bool with_cof) const;
    virtual void Mapping();
    // The test columns of one SNP (X, a value for every observation of trait
    // t) and the observations missing at the SNP, which its tests leave out:
    // the same rows in every engine, the columns the engine's test_columns.
    LVec constr_indi_mat(long t, long snp, Mat& X) const;
    // The same into a list the caller reuses (a scan asks for every SNP).
    void constr_indi_mat(long t, long snp, Mat& X, LVec& miss) const;
    virtual void test_columns(long t, long snp, Mat& X) const;
    virtual void xD_predict(Vec& x, long t, long snp) const;
    virtual void xD(Vec& x, long t, long snp) const;
    virtual void full_mdl(long precision);
    virtual void CalcuRC(long t, Vec& components);
    virtual void OutputQTL(long precision, long width);
    virtual void output_manhattan(long precision, long width);
    virtual void OutputVarComp(long precision, long width);
    virtual void output_indi_QTL(long precision, long width);
    virtual void output_indi_effect(std::ostream& os, long t, long precision, long width);
    virtual void O_QTLHeadLine(std::ostream& os, long t, long name_width, long cell_width);
    // The cells of an item's row after its locus cells, each kind's
    // estimate, SE and p-value cell_width wide; says whether any is shown.
    using RowCells = std::function<bool(std::ostream& row, long item, long cell_width)>;
    // The head line of an effect table, given the name and cell widths.
    using HeadLine = std::function<void(std::ostream& os, long name_width, long cell_width)>;
    // The frame of trait t's effect tables: with any of its n items, the head
    // line, then per item a row of the locus cells of its members (loci[m]
    // [item], m below members) and its cells, written and counted in
    // counts[t] when cells says one is shown; every item gets its flag in
    // flags[t] (cleared first).
    void locus_rows(std::ostream& os, long t, long n, long precision, const LVec* loci, int members, LMat& flags,
                    LVec& counts, const HeadLine& head, const RowCells& cells);
    // The "_1D_effect" table of trait t on that frame: one row per QTL.
    void qtl_rows(std::ostream& os, long t, long precision, const RowCells& cells);
    virtual void output_indi_RC(std::ostream& os, long t, long precision, long width);
    virtual long EpiNum(long t) const;
    virtual long TriNum(long t) const;
    // Superior genotypes and lines from the QTL effects.
    virtual void SupGenPre();
    // The rows that the individual predictions value for trait t: the
    // individual of each row, and the additive and dominance columns of a
    // SNP over them (every data row here; a trait group's observations in
    // the engines of trait groups).
    virtual const std::vector<std::string>& indi_names(long t) const;
    virtual void pred_xA(Vec& x, long t, long snp) const;
    virtual void pred_xD(Vec& x, long t, long snp) const;

    // ---- analysis run -----------------------------------------------------
    void implement(long permutations);
    void xA(Vec& x, long t, long snp) const;
    void xA_predict(Vec& x, long t, long snp) const;
    long QTLNum(long t) const;
    void candi_itvl(LVec& out);
    void CalcuCoeff();
    double AddCoeff(double x) const;
    double DomiCoeff(double x) const;
    // Variances of the codes that turn effects into variance contributions:
    // the additive code (1 in a DH or RIL, 1/4 in a backcross, 1/2 in an
    // F2), the dominance code (1/4 in an F2) and the centred additive code of
    // pair and triplet products (see InterCode).
    double CodeVarA() const;
    double CodeVarD() const;
    double CodeVarI() const;
    // The additive code centred for products of codes (pair and triplet
    // columns): x in place, nothing where the design's codes are centred.
    void InterCentre(Vec& x) const;
    double InterCode(double x) const { return _inter_code(x); }
    bool InterPlain() const { return _inter_code.identity(); }
    // The dominance code (1 for a heterozygote) centred likewise: x - P(Qq).
    void DomCentre(Vec& x) const;
    bool DomPlain() const { return _dom_code.identity(); }

    // ---- 1D scan ----------------------------------------------------------
    void MapQTL();
    void scan_1D();
    // The test of one SNP alone (sequentially): appends to the trait's tables.
    void scan_itvl_S(long t, long snp, Orders& orders);
    // Shortens every order by m entries (the values n - 1 .. n - m) for a test
    // that leaves m observations out.
    void Mod_PermuSeq(Orders& orders, long t, long m) const;
    // The same for a packed table of orders: each order without its values
    // n - m .. n - 1, the rest in their order.
    static void shorten_orders(const PermuKernel::Table& full, long m, PermuKernel::Table& out);
    void ObtainMissIndi_1D();
    // The rows missing at any of a test's loci and the QTL: the ascending
    // lists merged into out, ascending without repeats (storage reused).
    template <std::size_t N>
    static void merge_rows(const LVec* const (&lists)[N], LVec& out) {
        out.clear();
        std::size_t at[N] = {};
        const long END = std::numeric_limits<long>::max();
        for (;;) {
            long m = END;
            for (std::size_t q = 0; q < N; ++q)
                if (at[q] < lists[q]->size()) m = std::min(m, (*lists[q])[at[q]]);
            if (m == END) break;
            out.push_back(m);
            for (std::size_t q = 0; q < N; ++q)
                if (at[q] < lists[q]->size() && (*lists[q])[at[q]] == m) ++at[q];
        }
    }

    // ---- critical values, peaks, selection, support intervals -------------
    void calcu_crt_val_1D();
    void flt_scan_rst_1D(LMat& positions, LMat& snps, bool above_threshold);
    // The runs of an axis of SNPs: by linkage group, or (by_group false)
    // stretches of adjacent SNPs.
    ScanFunc::AxisEdges edges(const LVec& axis, bool by_group) const { return {axis, by_group ? _data : nullptr}; }
    // Appends the rows of a grid to out in row-major order, negated with
    // negate: the peak filter finds the largest values, and where the cells
    // compare p-values the smallest is the best.
    static void append_grid(const Mat& rows, bool negate, Vec& out);
    void Output1DPeaks(long precision);
    void slct_QTL(bool with_positions);
    void calcu_QTL_CI();
    void RearrangeQTL(long t);

    // ---- full model and heritabilities ------------------------------------
    void ObtainRC_1D(long t);
    void CalcuRC_1D(long t);
    void VarComp(long t);

    // ---- report cells -----------------------------------------------------
    void Out_Config(std::ostream& report, long precision) const;
    bool OutputFixEff(double est, double se, double p, std::ostream& os, long precision, long width) const;
    bool OutputRandEff(const Vec& est, const Vec& se, const Vec& p, std::ostream& os, long precision,
                       long width) const;
    void OutputOneRC(double p, double value, std::ostream& os, long width) const;
    // The share over all environments (shown when any environment's p is
    // significant), then each environment's: p per environment (an
    // environment past its end untested), h2 [0] the total and [e]
    // environment e.
    void OutputEnvRC(const Vec& p, const Vec& h2, std::ostream& os, long width) const;
    std::string QTL_label(long snp) const;
    void output_QTL_loc(long snp, std::ostream& os, long width) const;
    void output_QTL_loc(long snp, long left, long right, std::ostream& os, long name_width, long,
                        bool with_range) const;
    void OutputQTLName(std::ostream& os, long width, long snp);
    void output_epi_loc(long snp_i, long snp_j, std::ostream& os, long width) const;
    void output_tri_loc(long snp_i, long snp_j, long snp_k, std::ostream& os, long width) const;
    long name_width() const;

    // ---- superior genotypes (values are deviations from the mean) ---------
    // Per-trait effect tables of one kind ([t][entry]) and their
    // environment forms ([t][entry][environment]); locus index tables
    // ([t][member][pair or triplet]).
    using Tab = std::vector<Vec>;
    using ETab = std::vector<Mat>;
    using IdxTab = std::vector<LMat>;
    void InitGen();
    void InitFixEff();
    void InitRandEff();
    void AdjFixEff();
    void AdjRandEff();
    void GetFixPlusRandEff(long env, const Tab& fixed, const ETab& inter, Tab& out) const;
    // GetFixPlusRandEff of every effect kind in environment env.
    void GetEnvEffects(long env, Tab& A, Tab& D, Tab& AA, Tab& AD, Tab& DA, Tab& DD, Tab& AAA, Tab& DDD) const;
    // Additive (x) and dominance (z) coefficients of a genotype code; a tie
    // code takes those of the genotype the locus held when the tie arose
    // (3, 5 and ALL as QQ, 4 as qq).
    static void SnpGenCoeff(long code, double& x, double& z);
    double CalcuGenVal(const LVec& codes, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD, const Vec& DA,
                       const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                       const LMat& triIdx) const;
    // The genotypic value of the line codes: every effect's term summed in
    // the order A, D, AA, AD, DA, DD, AAA, DDD. A heterozygote indicator z
    // enters a QTL's D as z - shift, a pair's as z - shift too or, with
    // centred_pairs, centred as in the model; triplets take z as it is. With
    // parts, each term is also added to its part: QTL i at 1 + i, pair k at
    // 1 + q + k, triplet k at 1 + q + p + k.
    double genotype_terms(const LVec& codes, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD,
                          const Vec& DA, const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                          const LMat& triIdx, double shift, bool centred_pairs, long q, long p, Vec* parts) const;
    void CalcuParentGenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                           const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD,
                           const IdxTab& triIdx, Vec& out) const;
    void SupLinePre(const LMat& start, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                    const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD, const IdxTab& triIdx,
                    Vec& val, LMat& gen, bool larger) const;
    static long DetermQTLGenSL(long code, double val, double& best, bool larger);
    void OutputSupGen(long precision, long width);
    // One value row of the superior-genotype text: its label, the value and
    // its environment forms (none with one environment).
    struct SupRow {
        std::string label;
        double value;
        Vec env;
    };
    // The superior-genotype text of one trait of (group) t: the value rows,
    // then the superior genotypes of t's loci, with the columns of E
    // environments (0: none).
    std::string sup_gen_block(long t, const std::vector<SupRow>& rows, bool hybrid, long E, long precision,
                              long width) const;

    // ---- individual genotypes ---------------------------------------------
    // The genotypic value of every observation row; every SNP engine runs
    // this one.
    void IndiGenPre();
    void InitIndiGen();
    void InitGenIndx(long t, long env, LVec& rows, long& n) const;
    // rows: 0 .. n - 1 (env < 0) or those whose environment envs[r] is
    // classes[env]; count their number.
    static void obs_rows(long n, long env, const std::vector<std::string>& envs,
                         const std::vector<std::string>& classes, LVec& rows, long& count);
    void CalcuParentIndiGenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                               const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA,
                               const Tab& DDD, const IdxTab& triIdx, Tab& out) const;
    void CalcuIndiGenVal(const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA, const Tab& DD,
                         const Tab& AAA, const Tab& DDD, const IdxTab& rows, Tab& val, ETab& qtl, ETab& epi,
                         ETab& tri) const;
    // One trait's parents split by locus: o[0] the total, o[1 + q] QTL q's
    // part, then pair and triplet parts, added to o; (group) t gives the
    // counts. split: dominance coefficients -0.5 / +0.5 (else 0 / 1).
    void parent_parts(long t, const LVec& codes, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD,
                      const Vec& DA, const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                      const LMat& triIdx, bool split, Vec& o) const;
    // One trait's values of the rows R of (group) t, with the parts of its
    // QTL, pairs and triplets, added to val, qtl, epi and tri.
    void indi_values(long t, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD, const Vec& DA,
                     const Vec& DD, const Vec& AAA, const Vec& DDD, const LVec& R, Vec& val, Mat& qtl, Mat& epi,
                     Mat& tri) const;
    void SplitIndiGenVal(const Tab& val, const IdxTab& rows, Tab& out) const;
    void SortIndiGenVal(Tab val, IdxTab& rows, LVec& cnt) const;
    void OutputIndiGenVal(long precision, long width);
    // The parents of one listing, and the shown QTL, pairs and triplets.
    struct Parents {
        const Vec& P1;
        const Vec& P2;
    };
    struct Flags {
        const LVec& qtl;
        const LVec& epi;
        const LVec& tri;
    };
    // One listing of the individual block of trait (group) t: environment
    // env (0 overall), the parents and either every row (share 1) or the m
    // highest and lowest of the count ordered rows; gap, an empty line
    // before the lowest rows.
    void indi_listing(std::ostream& os, long t, long env, const Parents& parents, const Vec& val, const Mat& qv,
                      const Mat& ev, const Mat& tv, const LMat& idx, long count, long m, const Flags& flags,
                      bool gap, long precision, long width) const;
    void OutputParentIndiGenVal(long t, const Vec& values, long parent, const LVec& qtlFlag, const LVec& epiFlag,
                                const LVec& triFlag, std::ostream& os, long precision, long width) const;
    void OutputOrderIndiGenVal(long t, const Vec& val, const Mat& qtl, const Mat& epi, const Mat& tri,
                               const LVec& order, const LVec& qtlFlag, const LVec& epiFlag, const LVec& triFlag,
                               long from, long to, std::ostream& os, long precision, long width,
                               bool descending) const;
    void OutputOrderIndiGenValPre(long t, const Vec& val, const LVec& order, const LVec& qtlFlag,
                                  const LVec& epiFlag, const LVec& triFlag, long from, long to, std::ostream& os,
                                  long precision, long width, bool descending) const;

    // ---- scan profiles, p-value list, residuals ---------------------------
    void output_1D_mk_F_val(long t, std::ostream& os, long precision) const;
    void output_1D_F_val(long t, std::ostream& os, long precision) const;
    void OutF_ValForR(std::ostream& os, long precision) const;
    void output_resid(std::ostream& os, long precision) const;
    void output_resid_value(std::ostream& os, long t, const Vec& values) const;

    // ---- links and counts -------------------------------------------------
    data* _data = nullptr;
    bool _multi_popu = false;
    long _indi_num = 0;
    long _trait_num = 0;
    long _rep_num = 0;
    long _env_num = 0;
    long _cof_num = 0;
    long _snp_num = 0;

    // ---- observations and design groups -----------------------------------
    // Trait groups analysed jointly: group t's observations, one row per
    // trait; empty for the single-trait engines. When filled, every F test
    // of the scans and selections is the group's joint test.
    std::vector<Mat> _Y_grp;
    Vec _mv_aux;
    LMat _miss_QTL;
    LVec _obs_num;
    LMat _miss_obs;
    std::vector<Vec> _Y;
    std::vector<Mat> _X_popu, _X_mean, _X_block, _X_cof, _X_env;
    // The line of every observation where lines recur across environments
    // (BackgroundModel::Tables::line).
    std::vector<LVec> _line_of;
    std::vector<std::vector<Mat>> _X_QTL, _X_epi, _X_tri;  // [t][locus][column]
    long _permu_num = 0;

    // ---- scan tables ------------------------------------------------------
    std::vector<Vec> _max_F_1D, _max_F_2D, _max_F_3D;
    LVec _candi_SNP;
    std::vector<Vec> _F_1D, _p_1D_permu, _p_1D;
    // Natural logs of _p_1D, finite where p underflows (support intervals).
    std::vector<Vec> _log_p_1D;
    LMat _scan_SNP;
    Vec _df1_1D, _df2_1D, _crt_p_1D, _crt_F_1D;
    std::vector<LMat> _candi_pair;            // [t][0 first, 1 second SNPs][pair]
    std::vector<Mat> _F_2D;                   // [t][row][column]
    std::vector<Vec> _p_2D_permu;
    std::vector<Mat> _p_2D;
    std::vector<Vec> _p_2D_list;
    std::vector<LMat> _scan_pair;             // [t][0 rows, 1 columns][SNP]
    // A full pair scan whose grid would not fit in _grid_limit_2D bytes runs
    // in bands of rows: its pairs (every i < j) are not listed, _F_2D and
    // _p_2D stay empty, and of the grid it keeps the cells that no cell of
    // their window exceeds (row-major), plus, for the report's plot, its F
    // rows in a temporary file.
    struct GridPeak {
        long r, c;
        double F, p;
    };
    std::vector<char> _banded_2D;                      // [t]
    std::vector<std::vector<GridPeak>> _grid_peaks_2D;  // [t]
    std::vector<std::shared_ptr<std::FILE>> _F_2D_rows;  // [t]
    std::size_t _grid_limit_2D = std::size_t(64) << 20;
    long _band_pairs_2D = 262144;  // pairs tested a block of rows at a time
    Vec _df1_2D, _df2_2D, _crt_p_2D, _crt_F_2D;
    std::vector<LMat> _candi_tri;             // [t][0 first, 1 second, 2 third SNPs][triplet]
    std::vector<std::vector<Mat>> _F_3D, _p_3D;  // [t][first][second][third axis position]
    std::vector<Vec> _p_3D_list;
    std::vector<LMat> _scan_tri;              // [t][dimension][SNP]
    Vec _df1_3D, _df2_3D, _crt_p_3D, _crt_F_3D;

    // ---- selected loci and report texts -----------------------------------
    LVec _QTL_num, _QTL_out_num;
    LMat _all_peak_1D, _all_peak_SNP;
    std::vector<Vec> _peak_1D_aux;
    LMat _peak_1D, _QTL_SNP;
    std::vector<Vec> _QTL_aux;
    std::vector<LMat> _QTL_CI;                // [t][0 left, 1 right][QTL]
    std::vector<std::string> _QTL_text;
    std::vector<std::vector<std::string>> _QTL_text_env;
    std::vector<std::string> _QTL_eff_text;
    std::vector<std::vector<std::string>> _epi_text_env;
    LVec _epi_num, _epi_out_num;
    std::vector<LMat> _all_peak_2D, _all_peak_pair;
    std::vector<Mat> _peak_2D_aux;
    std::vector<LMat> _peak_2D;
    std::vector<LMat> _epi_SNP, _epi_SNP_peak;  // [t][member][pair]
    std::vector<Mat> _epi_aux;
    std::vector<LMat> _epi_CI;                   // [t][4][pair]
    std::vector<std::string> _epi_text;
    std::vector<std::vector<std::string>> _epi_text_env2;
    std::vector<std::string> _epi_eff_text;
    std::vector<std::vector<std::string>> _tri_text_env;
    LVec _tri_num, _tri_out_num;
    std::vector<LMat> _all_peak_3D, _all_peak_tri;
    std::vector<Mat> _peak_3D_aux;
    std::vector<LMat> _peak_3D;
    std::vector<LMat> _tri_SNP;                  // [t][member][triplet]
    std::vector<Mat> _tri_aux;
    std::vector<LMat> _tri_CI;                   // [t][6][triplet]
    std::vector<std::string> _tri_text, _tri_eff_text;
    // The effect tables of the grouped-trait engines as text lines, per trait
    // group and trait of the group, head line first; the one-trait engines
    // leave them empty.
    std::vector<std::vector<std::vector<std::string>>> _QTL_eff_rows_MV, _epi_eff_rows_MV;
    std::vector<std::vector<std::string>> _tri_text_env2;

    // ---- variance components and heritability totals ----------------------
    Vec _miu;
    std::vector<Vec> _var_comp_aux;
    Vec _VP, _VG, _var_spare1, _VGE, _var_spare2, _Ve_VP;
    std::vector<std::string> _var_comp_text, _manhattan_text, _manhattan_text_2D;
    Vec _h2_A_ttl, _h2_AE_ttl, _h2_D_ttl, _h2_DE_ttl;
    Vec _h2_AA_ttl, _h2_AAE_ttl, _h2_AD_ttl, _h2_ADE_ttl, _h2_DA_ttl, _h2_DAE_ttl, _h2_DD_ttl, _h2_DDE_ttl;
    Vec _h2_I, _h2_IE, _h2_A_AA, _h2_AE_AAE;  // pair totals: h^2(I), h^2(IE), h^2(A+AA), h^2(AE+AAE)
    Vec _h2_T, _h2_TE, _h2_A_AA_AAA, _h2_AE_AAE_AAAE;  // triplet totals: h^2(T), h^2(TE), h^2(A+AA+AAA), ...
    std::vector<Vec> _env_eff;

    // ---- effect tables: [t][locus], environment forms [t][locus][e] --------
    std::vector<Vec> _eff_A, _p_A, _se_A, _h2_A;
    std::vector<Mat> _eff_AE, _se_AE, _p_AE, _h2_AE;
    std::vector<Vec> _eff_D, _se_D, _p_D, _h2_D;
    std::vector<Mat> _eff_DE, _se_DE, _p_DE, _h2_DE;
    std::vector<std::string> _eff_names_2D;
    std::vector<Vec> _eff_AA, _se_AA, _p_AA, _h2_AA;
    std::vector<Mat> _eff_AAE, _se_AAE, _p_AAE, _h2_AAE;
    std::vector<Vec> _eff_AD, _se_AD, _p_AD, _h2_AD;
    std::vector<Mat> _eff_ADE, _se_ADE, _p_ADE, _h2_ADE;
    std::vector<Vec> _eff_DA, _se_DA, _p_DA, _h2_DA;
    std::vector<Mat> _eff_DAE, _se_DAE, _p_DAE, _h2_DAE;
    std::vector<Vec> _eff_DD, _se_DD, _p_DD, _h2_DD;
    std::vector<Mat> _eff_DDE, _se_DDE, _p_DDE, _h2_DDE;
    std::vector<std::string> _eff_names_3D;
    std::vector<Vec> _eff_AAA, _se_AAA, _p_AAA, _h2_AAA;
    std::vector<Mat> _eff_AAAE, _se_AAAE, _p_AAAE, _h2_AAAE;
    std::vector<Vec> _eff_DDD, _se_DDD, _p_DDD, _h2_DDD;
    std::vector<Mat> _eff_DDDE, _se_DDDE, _p_DDDE, _h2_DDDE;
    std::vector<std::string> _eff_names_T;

    // ---- prediction tables (filled by the predictions) --------------------
    LMat _gen_SNP;
    LMat _gen_P1, _gen_P2, _gen_F1;          // [t][locus]
    std::vector<LMat> _epi_gen_idx, _tri_gen_idx;  // [t][member][pair or triplet]
    Vec _SL_plus_val, _SL_minus_val, _SH_plus_val, _SH_minus_val;
    LMat _SL_plus_gen, _SL_minus_gen, _SH_plus_gen, _SH_minus_gen;
    std::vector<Vec> _SL_plus_val_env, _SL_minus_val_env, _SH_plus_val_env, _SH_minus_val_env;
    std::vector<LMat> _SL_plus_gen_env, _SL_minus_gen_env, _SH_plus_gen_env, _SH_minus_gen_env;
    Vec _P1_val, _P2_val, _F1_val;
    std::vector<Vec> _P1_val_env, _P2_val_env, _F1_val_env;
    std::vector<std::string> _sup_gen_text;
    std::vector<std::vector<std::string>> _indi_names;
    std::vector<std::string> _pre_indi_name;
    std::vector<LMat> _indi_idx, _indi_idx_pre;  // [t][0 rows, 1 ordered]
    std::vector<std::vector<LMat>> _indi_idx_env, _indi_idx_pre_env;  // [e][t][0/1]
    LVec _indi_cnt, _indi_cnt_pre;
    std::vector<Vec> _indi_val_all;
    std::vector<LMat> _indi_idx_all;
    std::vector<Vec> _indi_val;                   // [t][row]
    std::vector<Vec> _indi_P1_val, _indi_P2_val;  // [t][0 value, then shares]
    std::vector<Mat> _indi_QTL_val, _indi_epi_val, _indi_tri_val;
    LMat _indi_cnt_env, _indi_cnt_pre_env;        // [e][t]
    std::vector<Vec> _indi_val_env_all;           // [t][row]
    std::vector<std::vector<LMat>> _indi_idx_env_all;
    std::vector<Vec> _indi_val_env;
    std::vector<std::vector<Vec>> _indi_P1_val_env, _indi_P2_val_env;  // [e][t][entry]
    std::vector<Mat> _indi_QTL_val_env, _indi_epi_val_env, _indi_tri_val_env;
    std::vector<std::string> _indi_pre_text;
    std::vector<Vec> _resid_gen;                  // [t][data row]
    std::vector<Mat> _resid_QTL, _resid_epi, _resid_tri;  // [t][locus][data row]
    std::vector<Vec> _resid_gen_env;
    std::vector<Mat> _resid_QTL_env, _resid_epi_env, _resid_tri_env;

    // ---- last -------------------------------------------------------------
    Vec _coeff;  // genotype frequencies: P1 homozygote, heterozygote, P2 homozygote
    InterCode::Centre _inter_code;  // set by init with _coeff
    InterCode::Centre _dom_code;    // likewise
    LMat _QTL_out_flag, _epi_out_flag, _tri_out_flag;
    // Effect-table texts kept by the trait-group full models: [t][trait][entry].
    std::vector<std::vector<std::vector<std::string>>> _QTL_str_base, _epi_str_base;

protected:
    // ---- final models -----------------------------------------------------
    // The tables of effect kind k, standard errors included.
    KindTables tables_of(EffKind k);
    // Sizes the tables every final model fills, new entries 0 or empty: the
    // QTL counts, texts and flags, the mean and variance shares, with env the
    // environment effects, and the tables of each kind given (with env their
    // environment forms); both heritability totals of a kind. The tables of
    // the other kinds are emptied.
    void size_QTL_tables(const EffKinds& kinds, bool env);
    // The final model of the engines with environments, of the QTL effect
    // kinds given (A, or A and D): each kind's effects fixed and, per QTL,
    // its environment interactions as one random group.
    void env_QTL_model(const EffKinds& kinds);
    // The additive columns of trait t's QTL, without the rows of
    // _miss_QTL[t].
    void QTL_columns(long t, Mat& X) const;
    // Fits a final model whose effects are fixed (Gibbs sampling when
    // g_GibbsSmplSize is set, else the jackknife).
    void fit_fixed(mixed_model& mm) const;
    // Adds the residual variance (the last of a final model's components) to
    // trait t's phenotypic variance, which the effects' shares already fill,
    // and sets its share; a variance that is not positive is warned of.
    void add_residual(long t, const Vec& components);
    // The variance of one effect into h when its p is below g_SL_effect
    // (else h stays): effect^2 times its code's variance c. Returns h.
    static double effect_variance(double eff, double p, double c, double& h);
    // Its environment forms: h[e] of environment e = 1 .. _env_num (an
    // environment past the end of p untested), h[0] += their mean. Returns
    // h[0].
    double env_variance(const Vec& eff, const Vec& p, double c, Vec& h) const;
    // Reads trait t's effects of every kind of the layout back from mm into
    // the kind tables, one entry per item (p 1 where an item was not read);
    // with environment interactions also each item's interaction effects and
    // the environment effects, spread over the declared environments.
    void read_effects(long t, const mixed_model& mm, const EffLayout& layout);
    // Item i of kind k of a random layout in several environments: its
    // general effect g and by-environment cells ge (the trait's own
    // environments) centred over the environments.
    static void centre_item_over_env(const mixed_model& mm, const EffLayout& layout, EffKind k, long i, double& g,
                                     double& g_se, double& g_p, Vec& ge, Vec& ge_se, Vec& ge_p);
    // The end of trait t's final model, once fitted: its mean, its effects
    // (read_effects) and its variance components (CalcuRC).
    void read_fit(long t, const mixed_model& mm, const EffLayout& layout);
    // The degrees of freedom of trait t: those of its last SNP with a test
    // (df1 > 0); none leaves 0 and 0, as for a trait without tests.
    static void last_tested_df(const Vec& df1, const Vec& df2, double& out1, double& out2);
    // The p-value of test position j of trait t, as the support intervals
    // read it, and its natural log.
    double scan_p(long t, long j) const;
    double scan_log_p(long t, long j) const;
};

// Packs two values given in quarters into one small integer, as
// ftz_compress does (snp/ftz_compress.h).
int ftz_compress_(float a, float b);

#endif
