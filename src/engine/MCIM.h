// Base of every marker-interval mapping engine. It holds the whole state of
// one analysis in per-trait tables (outer vectors indexed by trait), runs the
// analysis in a fixed order (`implement`) and offers the virtual operations
// that the derived engines override. Derived engines inherit it as a virtual
// base and read and write its members directly. What depends on neither
// intervals nor SNPs is shared with the SNP engines in free files: the
// thresholds, peak windows and support walks (ScanFunc), the effect kinds and
// layout (EffLayout), the prediction helpers (PredFunc), the report cells
// (RptFunc) and the variance coefficients (HeritFunc).
#ifndef VARNEX_ENGINE_MCIM_H
#define VARNEX_ENGINE_MCIM_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/InterCode.h"
#include "engine/EffLayout.h"
#include "engine/RptFunc.h"
#include "stats/Hend3_Permu.h"

class data;
class mk_slct;
class Hend3_ST;
class mixed_model;
class FitAhead;
namespace PermuKernel {
struct Table;
}

class MCIM {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;          // list of columns
    using LVec = std::vector<long>;

    MCIM(data* d, mk_slct* s);
    // For intermediate classes: the most-derived class builds the shared base
    // with the first constructor.
    MCIM();
    virtual ~MCIM();
    MCIM(const MCIM&) = delete;
    MCIM& operator=(const MCIM&) = delete;

    // ---- virtual operations, in slot order --------------------------------
    virtual void output(std::ostream& out, long precision, long width, bool plot_blocks, bool F_values);
    virtual void init(long perm);
    // What every engine's init takes first: the counts of the population
    // (traits, replications, environments, covariates), the permutation
    // count and the centring of interaction codes; then one empty slot per
    // trait of the observations, their count and the designs.
    void init_frame(long perm);
    virtual Hend3_ST* init_Hend3(long t, long perm);
    virtual mixed_model* init_MLM(long t);
    virtual void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const;
    // The columns constr_QTL_mat makes, added to sets by their entries (see
    // Hend3_Permu::AddSparseSet) without forming them dense: false, sets
    // unchanged, where the engine has no such form or would not keep them so.
    virtual bool sparse_QTL_set(long t, long itvl, double pos, const Hend3_Permu& permu,
                                Hend3_Permu::SparseSets& sets) const;
    // Whether trait t's designs are mostly zeros, so that its scan on
    // engines of n records is best made by sparse_QTL_set.
    virtual bool QTL_sets_by_entries(long t, long n) const;
    virtual void xD(Vec& x, long t, long itvl, double pos) const;
    virtual void Mapping();
    virtual void MapQTL();
    virtual void flt_scan_rst_1D(std::vector<LVec>& idx, std::vector<LVec>& itvl, std::vector<Vec>& pos,
                                 bool above);
    virtual void OutputCofEff(long precision, long width);
    virtual void full_mdl(long precision);
    virtual void O_QTLHeadLine(long t, long loc_width, long width);
    virtual void CalcuRC(long t, Vec& var_comp);
    virtual void CalcuCoeff();
    virtual void OutputRC(long precision, long width);
    virtual void OutputVarComp(long precision, long width);
    virtual long EpiNum(long t) const;
    virtual long TriNum(long t) const;
    virtual void SupGenPre();
    virtual void InitGen();
    virtual void InitFixEff();
    virtual void AdjFixEff();
    virtual void OutputSupGen(long precision, long width);
    virtual void IndiGenPre();
    virtual void InitIndiGen();
    virtual void OutputIndiGenVal(long precision, long width);
    virtual void Out_Config(std::ostream& out, long precision) const;
    virtual void output_resid(std::ostream& out, long precision) const;
    // The constant the population object took off trait t's values before
    // the analysis: the population mean the report prints adds it back.
    virtual double mean_level(long t) const;

    // The report frame of `output`. An engine with sections of its own passes
    // per-trait texts printed right after the variance components (traits
    // with effect rows only) and right after the heritability text.
    void output_frame(std::ostream& report, bool plot_blocks, bool F_values,
                      const std::vector<std::string>* after_var_comp, const std::vector<std::string>* after_rc);
    // The parts an engine adds to the frame; every part left empty is the
    // base report's.
    struct FrameParts {
        const std::vector<std::string>* after_var_comp = nullptr;
        const std::vector<std::string>* after_rc = nullptr;
        // Written right after trait t's 1D F profile (only with F values).
        std::function<void(long, std::ostream&)> after_F;
        // Whether trait t's variance block is written; by default when its
        // 1D effect table holds anything.
        std::function<bool(long)> var_comp_shown;
        // Written after trait t's heritability texts, before the predictions.
        std::function<void(long, std::ostream&)> after_heritability;
        // Written in place of trait t's "_1D_effect" table, by an engine
        // whose effects fill tables of their own.
        std::function<void(long, std::ostream&)> effect_tables;
        // Whether the 1D scan block and the residual section are written.
        bool scan_1D_block = true;
        bool residual_block = true;
    };
    void output_frame(std::ostream& report, bool plot_blocks, bool F_values, const FrameParts& parts);

    // ---- analysis run -----------------------------------------------------
    void implement(long perm);
    // The mean, block, environment and covariate designs of trait t (of
    // _obs_num[t] observations) from the population object.
    void init_designs(long t);
    long QTLNum(long t) const;
    // Every trait's environment columns in the order of the population's
    // environment classes (the numbering of the sample ratios and of the
    // report), an environment without observations of the trait left out.
    void env_columns_by_class();
    // Plain F-test object of trait t (no permutations); the caller owns it.
    Hend3_ST* init_Hend3(long t);

    // ---- 1D genome scan ---------------------------------------------------
    void scan_1D();
    void init_F_1D(long t);
    void scan_itvl(long t, long itvl, std::vector<LVec>& orders, Hend3_ST*& test);
    void xA(Vec& x, long t, long itvl, double pos) const;
    // The additive coefficient centred for products of codes (pair and
    // triplet columns, see InterCode).
    void xA_inter(Vec& x, long t, long itvl, double pos) const;
    // Pair (c = null) and triplet products of centred additive coefficients.
    void inter_product(const Vec& a, const Vec& b, const Vec* c, Vec& out) const;

    // ---- critical values, peaks, QTL selection ----------------------------
    void calcu_crt_val_1D();
    void slct_QTL(bool keep_index);
    void calcu_QTL_CI();
    void AdjQTLPos();
    void RemoveQTL(long t, long k);
    void RearrangeQTL(long t);
    // Critical F and p of one tested trait of a pair or triplet scan: from its
    // permutation maxima (sorted here) with permutations, else from its p
    // values by the false discovery rate. Only the list the run filled is
    // read: the other may hold no entry for trait t.
    void crt_val_of_scan(std::vector<Vec>& max_F, const std::vector<Vec>& p, long t, double df1, double df2,
                         double& crt_F, double& crt_p) const;
    // Additive and dominance coefficients of trait t in each environment
    // (from its sample ratio); left empty with a single environment.
    void env_coeffs(long t, Vec& ca, Vec& cd) const;

    // ---- effect kinds and the layout of a final model (engine/EffLayout.h)
    using EffKind = ::EffKind;
    using EffKinds = ::EffKinds;
    using EffLayout = ::EffLayout;
    using KindTables = ::KindTables;

    // The effect tables of one prediction, in the order a, d, aa, ad, da,
    // dd, aaa, ddd.
    struct EffTables {
        std::vector<Vec> a, d, aa, ad, da, dd, aaa, ddd;
    };
    // The estimated effects (after AdjFixEff: the significant ones).
    EffTables FixEffTables() const;

    // The coefficient column of the effect of kind k of item i of trait t at
    // its fitted position: xA or xD of a QTL here; the pair and triplet
    // engines add their kinds.
    virtual void effect_column(EffKind k, long t, long i, Vec& x) const;
    // Whether the final model reads the effects of kind k back into their
    // tables and effect rows; an engine may fit a kind as background only,
    // whose tables then keep zeros.
    virtual bool effect_read_back(EffKind k) const;

    // The per-trait tables of kind k.
    KindTables tables_of(EffKind k);
    // The fixed effects of item i of trait t of every kind of the layout with
    // the given number of loci, in layout order: each read back into its
    // kind's tables and written as one cell triple. Returns whether any is
    // significant.
    bool fixed_effect_cells(const mixed_model& mm, const EffLayout& layout, long loci, long t, long i,
                            std::ostream& row, long precision, long width);

    // ---- pieces of the one-locus full models -------------------------------
    // Name width of the effect tables: the longest flanking-marker pair.
    long QTL_name_width() const;
    // Pushes the cofactor columns of trait t as one fixed group; refuses a
    // cofactor table that does not hold _cof_num columns before reading it.
    void push_cof(long t, mixed_model& mm) const;
    // The cofactor effects of trait t from the last fixed columns pushed.
    void read_cof_eff(long t, const mixed_model& mm);
    // Jackknife tests of the fixed effects with a Gibbs sample size of 0,
    // Gibbs sampling otherwise.
    void fit_fixed(mixed_model& mm) const;
    // Fits the models of the traits after the first of a run of fits (the
    // traits of a set) beside the first one's, where the Gibbs sampler fits
    // them and the threads leave room (a chain takes three, the set's
    // correlation model one); fit_fixed and fit_env_model take each at its
    // turn, when the model they are handed is the same. An empty list drops
    // what was not taken. Answers whether anything was started.
    bool fit_ahead(std::vector<std::unique_ptr<mixed_model>> models);
    // How many models fit_ahead fits side by side with the current threads
    // (0: none).
    long fit_ahead_workers(long models) const;
    // Gibbs sampling, or the jackknife with random-effect tests when the
    // sample size is 0: the fit of the models with environment interactions.
    void fit_env_model(mixed_model& mm) const;
    // With crossed background factors in the data (host lines, isolates):
    // the jackknife that deletes their levels whole, whatever the Gibbs
    // sample size (a sampler of this model cannot see the levels' spread),
    // and true; false otherwise, the model left unfitted.
    bool fit_crossed(long t, mixed_model& mm, bool env) const;
    // Whether the final models take their errors from jackknives of whole
    // background levels (fit_crossed).
    bool crossed_backgrounds() const;
    // The random interaction cells of the kinds given for item i (a QTL, pair
    // or triplet) of trait t, read from the fitted model into the kinds'
    // environment tables; answers whether any environment is significant.
    bool env_effect_cells(const mixed_model& mm, const EffLayout& layout, const EffKinds& kinds, long t, long i,
                          std::ostream& os, long prec, long cw, Vec& se_e);
    // Grows a per-trait table to n entries, keeping what it holds: the one way
    // the engines size their per-trait tables.
    template <class T>
    static void grow(std::vector<T>& v, long n) {
        if (static_cast<long>(v.size()) < n) v.resize(static_cast<std::size_t>(n));
    }
    // Sizes to the trait count the per-trait tables that every one-locus full
    // model fills: counts, mean, variance shares, the effects of the kinds
    // given, effect rows and cofactor effects; with env also the kinds'
    // environment forms and the environment effects. Tables keep what they
    // hold.
    void size_QTL_tables(const EffKinds& kinds, bool env);
    // Trait t's estimates and p-values of the kinds given, n items each, all
    // 0 (with env also their environment forms, n empty lists).
    void size_trait_effects(long t, const EffKinds& kinds, long n, bool env);
    // The final model of trait t with the effects of the layout (kind by
    // kind, every item; with environment interactions each column's group
    // follows it), then the cofactors; fitted, with the mean, the cofactor
    // effects and, with interactions, the environment effects read back. The
    // caller owns it.
    mixed_model* fixed_QTL_model(long t, const EffLayout& layout);
    // fixed_QTL_model's model before the fit (not read back).
    std::unique_ptr<mixed_model> QTL_model(long t, const EffLayout& layout);
    // Trait t's QTL as the final model reads them: the count, the support
    // ranges and the map order (of its pairs and triplets too, whose counts
    // are set first). Returns the count.
    long ready_QTL_trait(long t);
    // Trait t's final model with fixed QTL effects of the kinds given: the QTL
    // in map order, the model fitted, the head line and the effect rows
    // written; with env each effect's environment group random, its cells
    // following the fixed ones. The caller owns the model.
    mixed_model* fixed_QTL_rows(long t, const EffKinds& kinds, long precision, long name_width, long cell_width,
                                bool env = false);
    // The "_1D_heritability" text of every trait: a column per kind given
    // and, with env, the kinds' interaction groups (total and environments).
    void heritability_1D(long precision, long width, const EffKinds& kinds, bool env);
    // The "_2D_heritability" (pair kinds) or "_3D_heritability" (the triplet
    // kind) text of every trait: a column per kind given and, with env, the
    // kinds' interaction groups; one line per reported item, its loci named
    // in the stored order.
    void heritability_items(long precision, long width, const EffKinds& kinds, bool env);
    // A table's heritability column of kind k, trait t (with env its
    // interaction tables too).
    RptFunc::RCColumn rc_column(EffKind k, long t, bool env);
    // The effect rows of trait t: for every QTL its location cells, then the
    // cells that cells(k, row) writes, which returns whether any effect of
    // QTL k is significant. Only such rows are kept; _QTL_shown[t] records
    // which, and _QTL_rows_copy keeps the rows.
    void QTL_effect_rows(long t, long precision, long name_width, long cell_width,
                         const std::function<bool(long, std::ostream&)>& cells);

    // ---- full model and heritabilities ------------------------------------
    double AddCoeff(double x) const;
    double DomiCoeff(double x) const;
    // The variance coefficient of a centred additive code (pair and triplet
    // heritabilities); AddCoeff(x) itself where the codes are centred.
    double InterCoeff(double x) const;
    // InterCoeff of every environment's share of trait t (empty with one
    // environment), as env_coeffs gives AddCoeff.
    void inter_env_coeffs(long t, Vec& ci) const;
    void ObtainRC_1D(long t);
    void CalcuRC_1D(long t);
    // Adds the residual variance (the last component) to trait t's V(P),
    // whose genetic parts were gathered first, and sets V(e)/V(P); warns when
    // V(P) is not positive. `unresolved`: the part of the genetic parts that
    // the model's designs (founder probabilities) could not resolve, which
    // its residual therefore holds too; taken off V(e), never below 0.
    // `left_out`: the variance of effects whose shares the report leaves
    // out, which V(e) keeps.
    void add_residual_VP(long t, const Vec& var_comp, double unresolved = 0.0, double left_out = 0.0);
    void VarComp(long t);

    // ---- report cells, peak list, scan profiles, residuals -----------------
    // Every engine writes its cells through these members (the formats
    // themselves are in RptFunc). "chromosome-interval" of interval itvl.
    std::string QTL_name(long itvl) const;
    void OutputQTLName(std::ostream& out, long width, long itvl) const;
    // The location cells of a locus: name (10), flanking markers (loc_width),
    // position from the chromosome start (12) and, with_range, the support
    // interval (15).
    void output_QTL_loc(long itvl, double pos, double left, double right, std::ostream& out, long loc_width,
                        long width, bool with_range) const;
    // The "_all_peaks_1D" text of every trait.
    void Output1DPeaks(long precision);
    void output_QTL_loc(long itvl, std::ostream& out, long width) const;
    void output_epi_loc(long itvl_i, long itvl_j, std::ostream& out, long width) const;
    // The name cell "c-m/c-m/c-m" of a triplet in intervals i, j, k.
    void output_tri_loc(long i, long j, long k, std::ostream& os, long width) const;
    bool OutputFixEff(double est, double se, double p, std::ostream& out, long precision, long width) const;
    void OutputOneRC(double p, double h2, std::ostream& out, long width) const;
    // The 1D scan profile of trait t ("_plot_QTL", one row per test point):
    // positions with precision decimals; the critical F and the F values
    // in fixed notation with the decimals the stream holds.
    void Output_1D_scan(long t, std::ostream& out, long precision) const;
    // The same profile with the F values of the given curve.
    void Output_1D_scan(long t, const Vec& F_curve, std::ostream& out, long precision) const;
    void output_1D_F_val(long t, std::ostream& out, long precision) const;
    // The same block with the curve given (one F value per test point of t).
    void output_1D_F_val(long t, const Vec& F_curve, std::ostream& out, long precision) const;
    void OutF_ValForR(std::ostream& out, long precision) const;
    void output_resid_value(std::ostream& out, long t, const Vec& fitted) const;
    // The residual block of every trait: after the fitted values, then after
    // the values conditioned on each QTL, on each pair and on each triplet
    // ([t][QTL, pair or triplet]; a triplet table shorter than the trait's
    // triplets shows those it holds).
    void output_resid_tables(std::ostream& out, long precision, const std::vector<Vec>& fitted,
                             const std::vector<Mat>& fitted_QTL, const std::vector<Mat>& fitted_epi,
                             const std::vector<Mat>& fitted_tri) const;

    // ---- links and counts -------------------------------------------------
    data* _data = nullptr;
    mk_slct* _mk_slct = nullptr;
    long _trait_num = 0;
    long _rep_num = 0;
    long _env_num = 0;
    long _cof_num = 0;
    LVec _obs_num;

    // ---- model inputs per trait -------------------------------------------
    std::vector<Vec> _Y;
    std::vector<Mat> _X_mean;
    std::vector<Mat> _X_rep;
    std::vector<Mat> _U_C;
    std::vector<Mat> _X_env;
    // The line of every observation where lines recur across environments
    // (BackgroundModel::Tables::line).
    std::vector<LVec> _line_of;
    std::vector<std::vector<Mat>> _X_QTL;  // [t][QTL candidate]
    std::vector<std::vector<Mat>> _X_epi;  // [t][pair candidate]
    long _permu_num = 0;

    // ---- scan state -------------------------------------------------------
    std::vector<Vec> _max_F_1D, _max_F_2D, _max_F_3D;  // [t][permutation]
    // The 1D maxima in order of the permutations (_max_F_1D is sorted by its
    // threshold): later scans of the run that share the orders pair them up.
    std::vector<Vec> _max_F_1D_by_order;
    // Designs of two locus sides (see data::locus_side): per trait and test
    // class (mk_slct::test_class), the maxima of the scans in order of the
    // permutations and the critical F; empty for a trait without classes.
    // The 1D scan fills classes 0 and 1, the pair scan 2 to 4. Each class
    // holds its own level: a side or a kind of pair with larger statistics
    // under its own orders does not set the threshold of the others.
    std::vector<std::vector<Vec>> _max_F_class;
    std::vector<Vec> _crt_F_class;
    // The critical F of a test of trait t of the class given: the class's
    // own where the trait has classes, else the scan's (crt).
    double class_crt(long t, long cls, double crt) const;
    // The critical F of every class of [first, end) of trait t at level sl
    // (or, with top >= 1, the top of its maxima that the run's family
    // leaves, where that is stricter); answers the lowest, 0 when no class
    // of them was tested.
    double class_crts(long t, long first, long end, double sl, long top);
    LVec _candi_itvl;
    std::vector<Vec> _F_1D;      // [t][test point]
    std::vector<Vec> _p_1D;      // [t][test point], only without permutations
    std::vector<LVec> _itvl_1D;  // [t][test point]
    std::vector<Vec> _pos_1D;    // [t][test point]
    Vec _df1_1D, _df2_1D;
    Vec _crt_p_1D, _crt_F_1D;

    std::vector<std::vector<LVec>> _candi_itvl_pair;  // [t][locus][pair]
    std::vector<Vec> _F_2D, _p_2D;
    std::vector<std::vector<LVec>> _itvl_2D;  // [t][locus][point]
    std::vector<std::vector<Vec>> _pos_2D;    // [t][locus][point]
    Vec _df1_2D, _df2_2D, _crt_p_2D, _crt_F_2D;

    std::vector<std::vector<LVec>> _candi_itvl_triplet;  // [t][locus][triplet]
    std::vector<Vec> _F_3D, _p_3D;
    std::vector<std::vector<LVec>> _itvl_3D;
    std::vector<std::vector<Vec>> _pos_3D;
    Vec _df1_3D, _df2_3D, _crt_p_3D, _crt_F_3D;

    // ---- mapping results per trait ----------------------------------------
    LVec _QTL_num;
    std::vector<LVec> _all_peak_idx_1D, _all_peak_itvl_1D;
    std::vector<Vec> _all_peak_pos_1D;
    std::vector<LVec> _QTL_idx;
    std::vector<LVec> _QTL_itvl;
    std::vector<Vec> _QTL_pos;
    std::vector<std::vector<Vec>> _QTL_range;  // [t][0 left, 1 right][QTL]
    std::vector<std::string> _all_peaks_txt_1D;
    std::vector<std::vector<std::string>> _QTL_rows;
    std::vector<std::vector<std::vector<std::string>>> _QTL_rows_copy;

    LVec _epi_num;
    std::vector<std::vector<LVec>> _all_peak_idx_2D, _all_peak_itvl_2D;  // [t][locus][peak]
    std::vector<std::vector<Vec>> _all_peak_pos_2D;
    std::vector<std::vector<LVec>> _epi_idx, _epi_itvl, _epi_itvl_peak;  // [t][locus][pair]
    std::vector<std::vector<Vec>> _epi_pos;                              // [t][locus][pair]
    std::vector<std::vector<Vec>> _epi_range;                            // [t][4][pair]
    std::vector<std::string> _all_peaks_txt_2D;
    std::vector<std::vector<std::string>> _epi_rows;
    std::vector<std::vector<std::vector<std::string>>> _epi_rows_copy;

    LVec _tri_num;
    std::vector<std::vector<LVec>> _all_peak_idx_3D, _all_peak_itvl_3D;
    std::vector<std::vector<Vec>> _all_peak_pos_3D;
    std::vector<std::vector<LVec>> _tri_idx, _tri_itvl;  // [t][locus][triplet]
    std::vector<std::vector<Vec>> _tri_pos;               // [t][locus][triplet]
    std::vector<std::vector<Vec>> _tri_range;             // [t][6][triplet]
    std::vector<std::string> _all_peaks_txt_3D;
    std::vector<std::vector<std::string>> _tri_rows;
    std::vector<std::vector<std::vector<std::string>>> _tri_rows_copy;

    // ---- full-model results per trait -------------------------------------
    Vec _miu;
    std::vector<Vec> _miu_b;
    Vec _VP;
    Vec _VG_VP, _VGE_VP, _VGEe_VP, _Ve_VP;
    std::vector<std::string> _var_comp_txt;
    Vec _h2_A, _h2_AE, _h2_D, _h2_DE, _h2_I, _h2_IE, _h2_I2, _h2_I2E, _h2_T, _h2_TE, _h2_T2, _h2_T2E;
    std::vector<Vec> _cof_eff, _cof_p, _cof_se;
    std::vector<Vec> _env_eff;

    // Effect tables: [t][QTL], [t][pair] or [t][triplet]; the environment
    // forms add [environment] last.
    std::vector<Vec> _a, _a_p, _a_h2;
    std::vector<Mat> _ae, _ae_p, _ae_h2;
    std::vector<Vec> _d, _d_p, _d_h2;
    std::vector<Mat> _de, _de_p, _de_h2;
    std::vector<std::string> _QTL_RC_txt;
    std::vector<Vec> _aa, _aa_p, _aa_h2;
    std::vector<Mat> _aae, _aae_p, _aae_h2;
    std::vector<Vec> _ad, _ad_p, _ad_h2;
    std::vector<Mat> _ade, _ade_p, _ade_h2;
    std::vector<Vec> _da, _da_p, _da_h2;
    std::vector<Mat> _dae, _dae_p, _dae_h2;
    std::vector<Vec> _dd, _dd_p, _dd_h2;
    std::vector<Mat> _dde, _dde_p, _dde_h2;
    std::vector<std::string> _epi_RC_txt;
    std::vector<Vec> _aaa, _aaa_p, _aaa_h2, _ddd, _ddd_p, _ddd_h2;
    std::vector<Mat> _aaae, _aaae_p, _aaae_h2, _ddde, _ddde_p, _ddde_h2;
    std::vector<std::string> _tri_RC_txt;

    // ---- prediction texts (tables are added with the predictions) ---------
    std::vector<std::string> _sup_gen_txt;
    std::vector<std::string> _indi_gen_txt;

    // ---- genotype predictions ---------------------------------------------
    // Locus genotype codes: 0 QQ (first parent), 1 qq (second parent), 2 Qq;
    // the tie codes 3 QQ/qq, 4 Qq/qq, 5 QQ/Qq and any other (ALL) name
    // genotypes that gave equal values. Effect tables are passed in the order
    // a, d, aa, ad, da, dd, then aaa, ddd; pairIdx[t] holds the locus
    // positions of the two members of every pair, triIdx[t] those of the
    // three members of every triplet.
    using LMat = std::vector<LVec>;

    static double CalcuGenVal(const LVec& codes, const Vec& a, const Vec& d, const Vec& aa, const Vec& ad,
                              const Vec& da, const Vec& dd, const LMat& pairIdx, const Vec& aaa, const Vec& ddd,
                              const LMat& triIdx);
    void CalcuParentGenVal(const std::vector<LVec>& codes, const EffTables& eff, const std::vector<LMat>& pairIdx,
                           const std::vector<LMat>& triIdx, Vec& out) const;
    void SupLinePre(const std::vector<LVec>& start, const EffTables& eff, const std::vector<LMat>& pairIdx,
                    const std::vector<LMat>& triIdx, Vec& val, std::vector<LVec>& gen, bool larger) const;
    // The prediction locus of interval itvl at pos for trait t: the first
    // one at the same place (positions equal as floating values), or a new
    // one appended with the code of the first parent.
    long PredLocus(long t, long itvl, double pos);
    // The codes of the second parent and of the F1 at every prediction locus.
    void ParentGenCodes();
    static long DetermQTLGenSL(long code, double val, double& best, bool larger);
    // The superior-genotype text of the loci of trait (or set) t: the value
    // rows P1, P2, SuperiorLine(+), SuperiorLine(-) and, with hybrid, F1,
    // SuperiorHybrid(+), SuperiorHybrid(-), each value(row, e) in that order
    // (e = -1 the general value, then the environments when by_env), and the
    // genotype table of the superior lines (and hybrids).
    std::string sup_gen_block(long t, bool hybrid, bool by_env, const std::function<double(int, long)>& value,
                              long precision, long width) const;

    void InitGenIndx(long t, long env, LVec& out, long& count) const;
    // A parent's row of every trait: [0] its value, then one slot per QTL,
    // per pair and per triplet, each adding that term's part.
    void CalcuParentIndiGenVal(const std::vector<LVec>& codes, const EffTables& eff, const std::vector<LMat>& pairIdx,
                               const std::vector<LMat>& triIdx, std::vector<Vec>& out) const;
    // The values of the observations of lists[t][0] and their parts per QTL,
    // pair and triplet, added to what val, qtl, pair and tri hold.
    void CalcuIndiGenVal(const EffTables& eff, const std::vector<LMat>& lists, std::vector<Vec>& val,
                         std::vector<Mat>& qtl, std::vector<Mat>& pair, std::vector<Mat>& tri) const;
    void SortIndiGenVal(std::vector<Vec> val, std::vector<LMat>& lists, LVec& count) const;
    // The individual values from the general effects, their parental rows
    // and, with g_outresid, their copies for the residuals; every trait's
    // list is ordered unless the display scale is 1. Returns whether ordered.
    bool GeneralIndiGenVal();
    // The environment tables of an engine without interaction effects: every
    // observation keeps its general value; each environment's list is
    // ordered when ordered is set.
    void GeneralValuesPerEnv(bool ordered);
    void OutputParentIndiGenVal(long t, const Vec& row, long k, const LVec& qtlShown, const LVec& pairShown,
                                const LVec& triShown, std::ostream& os, long precision, long width) const;
    void OutputOrderIndiGenVal(long t, const Vec& val, const Mat& qtl, const Mat& pair, const Mat& tri,
                               const LVec& order, const LVec& qtlShown, const LVec& pairShown, const LVec& triShown,
                               long from, long to, std::ostream& os, long precision, long width,
                               bool descending) const;

    // Superior genotypes: [t][locus] codes, [t] values; the environment forms
    // are indexed [environment][t].
    std::vector<LVec> _sg_QTL_itvl;
    std::vector<Vec> _sg_QTL_pos;  // [t][locus]: position in its interval
    std::vector<LVec> _sg_gen_1, _sg_gen_2, _sg_gen_3;
    std::vector<LMat> _sg_gen_4, _sg_gen_5;  // [t][member][pair or triplet]
    Vec _SL_plus, _SL_minus, _SH_plus, _SH_minus;
    std::vector<LVec> _GSL_plus, _GSL_minus, _GSH_plus, _GSH_minus;
    std::vector<Vec> _SL_plus_env, _SL_minus_env, _SH_plus_env, _SH_minus_env;
    std::vector<std::vector<LVec>> _GSL_plus_env, _GSL_minus_env, _GSH_plus_env, _GSH_minus_env;
    Vec _P1_val, _P2_val, _F1_val;
    std::vector<Vec> _P1_val_env, _P2_val_env, _F1_val_env;

    // Individual genotypes: observation lists [t][0 data order, 1 ordered]
    // (environment form [e][t][0/1]), values [t][observation], contributions
    // [t][QTL, pair or triplet][observation] (_ig_env_1/2/3, per environment
    // 6/7/8), parental rows [t][0 value, QTLs, pairs, triplets].
    std::vector<std::vector<std::string>> _ig_names;
    std::vector<LMat> _ig_gen_1;
    std::vector<std::vector<LMat>> _ig_gen_2;
    LVec _ig_val_0;
    std::vector<LVec> _ig_idx;  // [e][t]
    std::vector<Vec> _ig_val_1, _ig_val_2, _ig_val_3, _ig_val_4;
    std::vector<Mat> _ig_env_1, _ig_env_2, _ig_env_3;
    std::vector<std::vector<Vec>> _ig_env_4, _ig_env_5;  // [e][t][entry]
    std::vector<Mat> _ig_env_6, _ig_env_7, _ig_env_8;
    // Copies of the predicted values and contributions for the residuals.
    std::vector<Vec> _resid;
    std::vector<Mat> _resid_QTL, _resid_epi, _resid_tri;
    // The same with the environment-specific effects (environment engines).
    std::vector<Vec> _resid_E;
    std::vector<Mat> _resid_QTL_E, _resid_epi_E, _resid_tri_E;

    // ---- others -----------------------------------------------------------
    Vec _coeff;  // genotype frequencies [0] QQ, [1] Qq, [2] qq
    InterCode::Centre _inter_code;  // set by init
    std::vector<LVec> _QTL_shown, _epi_shown, _tri_shown;
    long _test_num = 1;

protected:
    // The fits fit_ahead started; made at its first use.
    std::shared_ptr<FitAhead> _fit_ahead;
    // Results of one work item of the 1D scan, merged after the parallel loop.
    struct ScanItem {
        Vec max_F;
        Vec p;
        double df1 = 0, df2 = 0;
        long cls = -1;  // its test class, where the trait has classes
    };
    void scan_itvl_item(long t, long itvl, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item);
    // A scan's F-test objects, one per work item (an item may delete its own
    // early and null its slot; the rest go with the set), and the trait's
    // permutation orders.
    struct ScanTests {
        std::vector<Hend3_ST*> tests;
        std::vector<LVec> orders;
        ScanTests() = default;
        ScanTests(const ScanTests&) = delete;
        ScanTests& operator=(const ScanTests&) = delete;
        ~ScanTests();
    };
    // Makes the F-test objects of N work items of trait t on this thread and,
    // with permutations, the trait's orders and their one shared table.
    void prepare_scan(long t, long N, ScanTests& scan);
    // The same with only the first `made` of the N objects made (the rest
    // null), for a scan that may not need one per item.
    void prepare_scan(long t, long N, ScanTests& scan, long made);
    // The 1D scan of trait t with permutations on the shared table: the
    // intervals with one background (the same cofactors, the same side) are
    // tested together by one engine, their test points in groups of some
    // hundred columns that share each pass over the orders among the
    // threads; probe is an engine of the trait, used for the first
    // background. The same F values, maxima and degrees of freedom, bit for
    // bit, as one engine per interval.
    void scan_1D_shared(long t, std::unique_ptr<Hend3_ST> probe);
    struct Shared1D;  // its steps
    // H (a new engine when null) with the background of interval itvl,
    // prepared on the orders of `side`.
    void prepare_background(long t, std::unique_ptr<Hend3_ST>& H, long itvl, long side);
    // The cofactors of interval itvl into H's model, by reference to the
    // selector's designs (they stand while the scan runs): no copy of them.
    void push_cofactors(long t, long itvl, Hend3_ST& H) const;
    // The 1D scan's groups of intervals (items_of(g), on side side_of(g)) on
    // one team (the ScanSetsOfParts of the single-trait or the joint
    // engines): true when done; false, with nothing of the results changed,
    // where the groups must be scanned one by one (probe may have been
    // taken).
    bool scan_groups_together(long t, std::size_t ngroups, const std::function<const LVec&(std::size_t)>& items_of,
                              const std::function<long(std::size_t)>& side_of, std::unique_ptr<Hend3_ST>& probe);
    // The permutation orders of the scanned trait, checked once and shared by
    // the engines of every interval.
    std::shared_ptr<const PermuKernel::Table> _permu_table;
    // With two locus sides (see data::locus_side) the orders of side 1, which
    // test side-1 loci; tests with loci on both sides run under both tables.
    // Null with one side.
    std::shared_ptr<const PermuKernel::Table> _side_permu_table;
    // The orders of tests within lines and isolates (mk_slct::cross_table).
    std::shared_ptr<const PermuKernel::Table> _cross_permu_table;
    // The table that tests loci on side `side` (0 or 1).
    const std::shared_ptr<const PermuKernel::Table>& table_of_side(long side) const {
        return side != 0 && _side_permu_table ? _side_permu_table : _permu_table;
    }
    // Sets the thread count of the next parallel scan (when --threads gave
    // one) and writes its console line.
    static void announce_threads();
    // Merges the records of a scan's work items in item order: the largest
    // maximum per permutation into max_F (with permutations), the p values
    // appended to p (without), and the degrees of freedom of the last item.
    // With by_class the maxima of each item also fold into the row of its
    // class.
    void merge_scan_items(const std::vector<ScanItem>& items, Vec& max_F, Vec& p, double& df1, double& df2,
                          std::vector<Vec>* by_class = nullptr) const;
    // Runs a scan's N work items on the threads, item m through run(m, its
    // record), and merges the records as merge_scan_items does. `dynamic`
    // hands the items out one by one (items of unequal cost), otherwise in
    // even shares; the records merge in item order either way, so neither
    // the schedule nor the thread count touches the result. The first
    // failure of an item is thrown after the loop. With `first` (dynamic
    // only; the N items, each once), the items are handed out in that order,
    // e.g. the costliest first so that no thread ends long after the others.
    void run_scan_items(long N, bool dynamic, const std::function<void(long, ScanItem&)>& run, Vec& max_F, Vec& p,
                        double& df1, double& df2, std::vector<Vec>* by_class = nullptr,
                        const std::vector<long>* first = nullptr) const;
};

#endif
