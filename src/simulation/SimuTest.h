// Monte-Carlo evaluation of QTL mapping: repeats "simulate a population from
// a parameter-setting file, read it back, map it" a given number of times,
// records every QTL, epistatic pair and triplet that the engine reports,
// matches each against the true effects of the simulation and writes a
// summary of power, estimate means and deviations and false discoveries.
//
// Tables are indexed [replicate][detection]; the per-environment forms add
// [environment] last. Pair and triplet location tables hold one table per
// member QTL (i, j, k). Derived evaluators (selection, host-pathogen,
// multi-parent) reuse the tables and replace the virtual steps, so every
// member is public.
//
// Replicate r of population p draws from stream r (r times the populations
// plus p for several) of the parameter file's seed, so every replicate is
// the same whatever the thread count; replicates are mapped side by side on
// the threads (see batched).
#ifndef VARNEX_SIMULATION_SIMUTEST_H
#define VARNEX_SIMULATION_SIMUTEST_H

#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/EffectView.h"

class cross_simu;
class data;
class MCIM;
class MCIM_S;

class SimuTest : public EvaluatorTables {
public:
    long _times = 100;
    long _env_num = 0;  // 0 with a single environment
    long _replicate = 0;  // the replicate being read, for messages
    // Marker positions of the simulated map ([chromosome][marker], cM from
    // the chromosome's first marker). The SNP engines' population object
    // holds every marker on one placeholder chromosome, so their SNPs are
    // placed on this map when it is set.
    Mat _SNP_map;

    // ---- true effects (replicate 0) ---------------------------------------
    long _par_QTL_num = 0;
    LVec _par_QTL_chs;  // 1-based
    Vec _par_QTL_pos;   // cM from the chromosome's first marker
    Vec _par_A;
    Mat _par_AE;
    Vec _par_D;
    Mat _par_DE;
    long _par_epi_num = 0;
    LMat _par_epi_chs;  // [member][pair]
    Mat _par_epi_pos;
    Vec _par_AA, _par_AD, _par_DA, _par_DD;
    Mat _par_AAE, _par_ADE, _par_DAE, _par_DDE;
    long _par_tri_num = 0;
    LMat _par_tri_chs;  // [member][triplet]
    Mat _par_tri_pos;
    Vec _par_AAA;
    Mat _par_AAAE;
    Vec _par_DDD;
    Mat _par_DDDE;

    // ---- detections -------------------------------------------------------
    // A column member is the index of the effect group's estimate cell in the
    // interval engine's head line (SE and P-value follow), 1 as a mark of a
    // present effect for the SNP engines, -1 when absent.
    LMat _rst_QTL_chs;
    Mat _rst_QTL_pos;
    std::vector<Mat> _rst_QTL_SI;  // [0 left, 1 right][replicate][QTL]
    long _col_A = -1;
    Mat _rst_A, _rst_A_p;
    long _col_D = -1;
    Mat _rst_D, _rst_D_p;
    long _col_AE = -1;
    Cube _rst_AE, _rst_AE_p;
    long _col_DE = -1;
    Cube _rst_DE, _rst_DE_p;
    std::vector<LMat> _rst_epi_chs;  // [member][replicate][pair]
    std::vector<Mat> _rst_epi_pos;
    std::vector<Mat> _rst_epi_SI;  // left i, right i, left j, right j
    long _col_AA = -1, _col_AD = -1, _col_DA = -1, _col_DD = -1;
    Mat _rst_AA, _rst_AA_p, _rst_AD, _rst_AD_p, _rst_DA, _rst_DA_p, _rst_DD, _rst_DD_p;
    long _col_AAE = -1, _col_ADE = -1, _col_DAE = -1, _col_DDE = -1;
    Cube _rst_AAE, _rst_AAE_p, _rst_ADE, _rst_ADE_p, _rst_DAE, _rst_DAE_p, _rst_DDE, _rst_DDE_p;
    std::vector<LMat> _rst_tri_chs;  // [member][replicate][triplet]
    std::vector<Mat> _rst_tri_pos;
    std::vector<Mat> _rst_tri_SI;  // left and right of i, j, k
    long _col_AAA = -1;
    Mat _rst_AAA, _rst_AAA_p;
    long _col_AAAE = -1;
    Cube _rst_AAAE, _rst_AAAE_p;
    long _col_DDD = -1;
    Mat _rst_DDD, _rst_DDD_p;
    long _col_DDDE = -1;
    Cube _rst_DDDE, _rst_DDDE_p;

    // ---- summaries --------------------------------------------------------
    long _QTL_detected = 0, _QTL_false = 0;
    Vec _QTL_power;
    long _epi_detected = 0, _epi_false = 0;
    Vec _epi_power;
    long _tri_detected = 0, _tri_false = 0;
    Vec _tri_power;
    Vec _QTL_pos_mean, _QTL_pos_sd, _QTL_SI_mean;
    Vec _QTL_A_mean, _QTL_A_sd, _QTL_D_mean, _QTL_D_sd;
    Mat _QTL_AE_mean, _QTL_AE_sd, _QTL_DE_mean, _QTL_DE_sd;
    Mat _epi_pos_mean, _epi_pos_sd;  // [member][pair]
    Vec _epi_AA_mean, _epi_AA_sd, _epi_AD_mean, _epi_AD_sd, _epi_DA_mean, _epi_DA_sd, _epi_DD_mean, _epi_DD_sd;
    Mat _epi_AAE_mean, _epi_AAE_sd, _epi_ADE_mean, _epi_ADE_sd, _epi_DAE_mean, _epi_DAE_sd, _epi_DDE_mean,
        _epi_DDE_sd;
    Mat _tri_pos_mean, _tri_pos_sd;  // [member][triplet]
    Vec _tri_AAA_mean, _tri_AAA_sd, _tri_DDD_mean, _tri_DDD_sd;
    Mat _tri_AAAE_mean, _tri_AAAE_sd, _tri_DDDE_mean, _tri_DDDE_sd;

    SimuTest();
    explicit SimuTest(long times);
    virtual ~SimuTest();
    SimuTest(const SimuTest&) = delete;
    SimuTest& operator=(const SimuTest&) = delete;

    // Counters to 0, every column but _col_A to -1, _times to 100; tables
    // stay as they are.
    void Init();

    // ---- virtual operations, in slot order --------------------------------
    // The replicate loop of one population; the report goes to result_file.
    virtual void Run(const std::string& par_file, const std::string& result_file);
    virtual void GetParInfo(cross_simu* s);
    virtual void GetQTLParInfo(cross_simu* s);
    virtual void QTLInitQTLRstInfo(MCIM* engine);
    virtual void QTLInitEpiRstInfo(MCIM* engine);
    virtual void QTLGetQTLResInfo(long r, MCIM* engine);
    virtual void QTLGetEpiResInfo(long r, MCIM* engine);
    virtual void CalcuQTLSummStat();
    virtual void CalcuEpiSummStat();
    virtual void output(std::ostream& os);

    // The replicate loop of one population, each replicate simulated by a
    // new simulator from make. With selected (populations bred under
    // selection): the interval engines whatever the algorithm setting, and no
    // triplets and no line after each table intake.
    void run_replicates(const std::string& par_file, const std::string& result_file,
                        const std::function<cross_simu*()>& make, bool selected);
    // A console driver's work: the evaluator made by make (given the
    // replicate count, the last argument) runs one parameter file with Run
    // and several with RunMultiPopu.
    static void drive(int argc, char** argv, const std::function<SimuTest*(long)>& make);
    // Several populations on one map, mapped jointly (no triplets).
    void RunMultiPopu(const std::vector<std::string>& par_files, const std::string& result_file);

    // True effects of pairs and triplets (appended at each call).
    void GetEpiParInfo(cross_simu* s);
    void GetTriParInfo(cross_simu* s);

    // Result intake of the interval engines (first trait only).
    void QTLInitTriRstInfo(MCIM* engine);
    void QTLGetTriResInfo(long r, MCIM* engine);
    // Chromosome of a QTL cell ("3-12" gives 3); bounds of a range cell
    // ("40-52" gives 40 and 52).
    static long GetChsIn(const std::string& cell);
    static void GetQTLSI(const std::string& cell, double& left, double& right);

    // Result intake of the SNP engines (first trait only).
    void SNPInitQTLRstInfo(MCIM_S* engine);
    void SNPInitEpiRstInfo(MCIM_S* engine);
    void SNPInitTriRstInfo(MCIM_S* engine);
    void SNPGetQTLResInfo(long r, MCIM_S* engine);
    void SNPGetEpiResInfo(long r, MCIM_S* engine);
    void SNPGetTriResInfo(long r, MCIM_S* engine);

    // Matching: the index of the first true item hit, or -1. The forms with
    // support-interval bounds serve the interval engines.
    long DetectedQTL(long chs, double pos, double left, double right) const;
    long DetectedQTL(long chs, double pos) const;
    long DetectedEpi(long chs_i, double pos_i, double left_i, double right_i, long chs_j, double pos_j,
                     double left_j, double right_j) const;
    long DetectedEpi(long chs_i, double pos_i, long chs_j, double pos_j) const;
    long DetectedTri(long chs_i, double pos_i, double left_i, double right_i, long chs_j, double pos_j,
                     double left_j, double right_j, long chs_k, double pos_k, double left_k, double right_k) const;
    long DetectedTri(long chs_i, double pos_i, long chs_j, double pos_j, long chs_k, double pos_k) const;

    void CalcuTriSummStat();

    // One true-value cell (width 10, `precision` decimals) and one
    // "mean(sd)" cell (width 20, 2 decimals each; "---" for a mean that is
    // not a number) of a summary entry (mean and sd point into the summary
    // tables, null where they have no entry: 0), with the entry's note (an
    // EstimateTally's, or none) after it; leaves the precision of os at
    // `precision`. Every evaluator writes these cells.
    static void O_ParEstSD(std::ostream& os, int precision, double true_value, const double* mean, const double* sd,
                           const std::string& note);
    // A plain mean cell (width 10, `precision` decimals): "---" for a mean
    // that is not a number (an item never detected).
    static void O_Mean(std::ostream& os, int precision, double mean);

    // ---- shared by the evaluators -----------------------------------------
    // One detection as the intakes hand it on: per member QTL the 1-based
    // chromosome, the position and (interval engines only) the support
    // interval; per effect of the kind (in the kind's order) the estimates
    // and P-values, one value for a plain effect, one per environment for an
    // x-environment effect.
    struct Detection {
        LVec chs;
        Vec pos;
        Vec left, right;
        Mat est, p;
    };

    // The estimate and P-value tables of an SNP engine for an effect label
    // ("A", "AE", "AA", "DDDE", ...); exactly one of the two pairs is set
    // (plain effects: [trait][item], x-environment: [trait][item][e]).
    struct SNPTables {
        const std::vector<Vec>* est = nullptr;
        const std::vector<Vec>* p = nullptr;
        const std::vector<Mat>* est_e = nullptr;
        const std::vector<Mat>* p_e = nullptr;
    };
    static SNPTables SNP_tables(const MCIM_S& engine, const std::string& label);

    // Item `item` (QTL, pair or triplet by `loci`) of trait t of an SNP
    // engine's final model: its SNPs' chromosomes and map positions and the
    // estimates and P-values of the labelled effects (x-environment ones with
    // their first env_num values). SNPs are placed on `map` (marker
    // positions per chromosome, SNP s the (s+1)-th marker in map order) when
    // it is given and not empty, else on the engine's population object. A
    // record shorter than its count is an error naming `table` and the
    // replicate r.
    static Detection SNP_record(const MCIM_S& engine, long t, long loci, long item,
                                const std::vector<std::string>& labels, const std::vector<bool>& per_env,
                                long env_num, const std::string& table, long r, const Mat* map = nullptr);
    // The marker positions of a simulator's map, per chromosome.
    static Mat marker_positions(const cross_simu& s);

    // The number a result cell holds; a cell without a number ("---") reads
    // 0.0.
    static double cell_value(const std::string& cell);
    // The number an estimate cell holds; a blanked one ("---") is NaN.
    static double estimate_cell(const std::string& cell);
    // A P-value cell below the effect level g_SL_effect; "---" reads 0 like
    // any cell without a number, unless dash_is_no_p, where it is no P-value.
    static bool significant_cell(const std::string& cell, bool dash_is_no_p);

    // One kind of detection (1 QTL, 2 pairs, 3 triplets) seen through its
    // members: the evaluator's generic steps work on this view.
    using Effect = EffectView<Vec>;
    struct Kind {
        long loci = 1;
        std::string table;  // "1D effect table", ...
        std::vector<LMat*> chs;
        std::vector<Mat*> pos;
        std::vector<Mat*> SI;  // left, right per member
        std::vector<Effect> effects;  // the kind's main effect (A, AA, AAA) first
        std::vector<const LVec*> par_chs;
        std::vector<const Vec*> par_pos;
        long* par_num = nullptr;
        long* detected = nullptr;
        long* false_num = nullptr;
        Vec* power = nullptr;
        std::vector<Vec*> pos_mean, pos_sd;
    };
    // The view of a kind; location tables are given their member count.
    Kind kind(long loci);
    // True when the effect takes part (the main effect always).
    static bool present(const Kind& k, std::size_t e) { return e == 0 || *k.effects[e].col > 0; }

    // Sizes a kind's tables to _times replicate rows (main effect and
    // locations always, other effects when present).
    void size_rst(Kind& k);
    // Locates a kind's columns from the head line of an interval engine's
    // table (row 0 of the first trait) and sizes its tables; a table without
    // rows is left alone. r names the replicate in messages.
    void QTLInitRstInfo(long loci, const std::vector<std::vector<std::string>>& rows, long r);
    // Reads the rows of an interval engine's table for replicate r.
    void QTLGetResInfo(long loci, long r, const std::vector<std::vector<std::string>>& rows);
    // Appends a detection to replicate row r when one of its present
    // P-values is below g_SL_effect.
    void record(Kind& k, long r, const Detection& d);
    // Marks the effects an SNP engine reports and sizes the kind's tables.
    void SNPInitRstInfo(long loci, MCIM_S* engine);
    void SNPGetResInfo(long loci, long r, MCIM_S* engine);
    // Matching of a detection with the rule of the algorithm in force, and
    // with support-interval bounds (when the detection has them) or without.
    long matched(const Kind& k, const Detection& d) const;
    long matched(const Kind& k, const Detection& d, bool bounds) const;
    // The locations of a kind's matched detections as the summary loop takes
    // them in: sums of every member's position and (QTL with_SI) of the
    // support interval's length per true item, made means and root mean
    // square deviations by finish.
    struct LocationSums {
        Kind& k;
        bool with_SI;
        Vec& QTL_SI_mean;
        void reset(std::size_t n) const;  // also sets the kind's true item count
        Detection detection(std::size_t r, std::size_t i) const;
        void hit(std::size_t r, std::size_t i, std::size_t u) const;
        void finish(std::size_t u, double hits) const;
    };
    // The summary of kind k over its first R replicates: detections matched
    // with or without bounds, locations, and the estimates of the effects
    // that take part (on[e]) of the evaluator's own list (the kind's
    // EffectViews, or founder-level groups).
    template <class Effect>
    void summarise(Kind& k, bool with_SI, std::size_t R, bool bounds, const std::vector<Effect>& effects,
                   const std::vector<bool>& on) {
        const LocationSums at{k, with_SI, _QTL_SI_mean};
        const std::size_t n = k.par_chs.empty() ? 0 : k.par_chs[0]->size();
        at.reset(n);
        const std::size_t E = static_cast<std::size_t>(_env_num > 0 ? _env_num : 0);
        summarise_detections(
            KindCounts{*k.detected, *k.false_num, *k.power}, R, n, _times, effects, on, _tally, E,
            [&k](std::size_t r) { return (*k.chs[0])[r].size(); },
            [&](std::size_t r, std::size_t i) { return matched(k, at.detection(r, i), bounds); },
            [&at](std::size_t r, std::size_t i, std::size_t u) { at.hit(r, i, u); },
            [&at](std::size_t u, double hits) { at.finish(u, hits); });
    }
    // The summary of one kind.
    void CalcuSummStat(long loci);
    // Reads the engine of one replicate; triplets only when asked for.
    void read_interval_engine(long r, MCIM* engine, bool triplets, bool lines);
    void read_SNP_engine(long r, MCIM_S* engine);

    // Entry u (and e) of a list, 0 where the list has none: a true value
    // that the simulation did not set is zero.
    static double value_at(const Vec* v, std::size_t u);
    static double value_at(const Mat* m, std::size_t u, std::size_t e);
    // Row i of a table, null where it has none.
    template <class T>
    static const T* row(const std::vector<T>* table, std::size_t i) {
        return table && i < table->size() ? &(*table)[i] : nullptr;
    }
    // The address of that entry, null where the list has none.
    static const double* entry_at(const Vec* v, std::size_t u) { return row(v, u); }
    static const double* entry_at(const Mat* m, std::size_t u, std::size_t e) { return row(row(m, u), e); }

    // Report pieces: the title; a kind's (loci 1, 2, 3) detection and
    // false-discovery lines; a heading cell (an "Est.(SD)" cell is wider).
    void title(std::ostream& os) const;
    void count_lines(std::ostream& os, long loci, long detected, long false_num) const;
    static void head_cell(std::ostream& os, const std::string& text, bool estimate = false);
    // The line under the title that says how estimates are summed up.
    static void estimate_rule(std::ostream& os);
    // The printed estimates behind every summary cell.
    EstimateTally _tally;
    // Console line of a replicate's step: "The ", r + 1 and the ending
    // ("th computation complete!").
    static void say(long r, const char* ending);
    // Console line after replicate r: its number and the time used so far.
    static void progress(long r, long times, std::time_t start);
    static std::string open_error(const std::string& path);
    // The population object of a replicate's files (map empty for a SNP
    // genotype file, geno empty for a marker data file), its traits checked
    // as the mapping command checks them; the SNP engine that maps it.
    static std::unique_ptr<data> population(const std::string& map, const std::string& geno,
                                            const std::vector<std::string>& data_files);
    static std::unique_ptr<MCIM_S> SNP_engine(data* popu);

    // Refuses a result file that is an input of the run.
    static void check_result_file(const std::string& result_file, const std::vector<std::string>& inputs);
    // Refuses a result file that the simulator writes or reads.
    static void check_result_file(const std::string& result_file, const cross_simu& s);
    // Refuses a result file that is one of a simulator's files (named in par_file).
    static void check_result_file(const std::string& result_file, const std::vector<std::string>& files,
                                  const std::string& par_file);
    // The replicate count of a console driver's last argument; a count whose
    // per-replicate results could not be held (MIN_ROWS rows a replicate at
    // least) is refused at once.
    static long replicate_count(const char* text);
    // Refuses replicates x rows per-replicate result rows that the memory
    // the run may take can not hold: "The number of replicates ... needs
    // about ...".
    static void check_replicate_memory(long replicates, long rows);
    // The rows every evaluator keeps of a replicate at least: the QTL's
    // chromosomes, positions and one effect's estimates and P-values.
    static constexpr long MIN_ROWS = 4;

    // Replicates side by side: prepare(r) (simulation, reading, engine
    // construction: the simulators and readers share process-wide state) and
    // finish(r) run one at a time, each in replicate order, on whichever
    // thread is free, so the tables fill as a sequential loop fills them;
    // map(r) runs on every thread (at most batch_width replicates, four a
    // thread, prepared and not finished). The simulated files are written
    // without a sync to the disk. With one thread: one replicate after
    // another.
    static long batch_width(long times);
    static int batch_threads(long replicates);
    // One replicate between its preparation and its intake: its population
    // and the engine (interval or SNP) that maps it.
    struct Replicate {
        std::unique_ptr<data> popu;
        std::unique_ptr<MCIM> engine;
        std::unique_ptr<MCIM_S> snp;
        Replicate();
        ~Replicate();
        void map() const;  // the engine's run
        void release();    // engine and population freed
    };
    // The replicates in flight, batch_width of them, by replicate number.
    class InFlight {
    public:
        explicit InFlight(long times) : _slots(static_cast<std::size_t>(batch_width(times))) {}
        Replicate& operator()(long r) { return _slots[static_cast<std::size_t>(r) % _slots.size()]; }

    private:
        std::vector<Replicate> _slots;
    };
    static void batched(long times, const std::function<void(long)>& prepare, const std::function<void(long)>& map,
                        const std::function<void(long)>& finish);
};

// Console driver: simutest <parameter file>... <result file> <replicates>.
void RunSimuTest(int argc, char** argv);

#endif
