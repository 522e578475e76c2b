// Monte-Carlo evaluation of SNP mapping on data of the two-trait simulator:
// repeats "simulate the traits on one genotype table, read the genotype and
// phenotype files back, map them with the SNP algorithm" a given number of
// times, records every QTL and epistatic pair the engine reports, matches
// each at its very chromosome and SNP against the true effects of the
// simulated (second) trait, and writes power, estimate means and deviations
// and false discoveries.
//
// Tables are per evaluated trait first ([trait][replicate][detection]; the
// x-environment forms add [environment] last). Locations are the 1-based
// chromosome and the 1-based sequence number of the SNP within it. Pair
// location tables hold one table per member QTL (i, j). Every member is
// public so that the steps can be driven and inspected one by one.
#ifndef VARNEX_SIMULATION_SIMUTEST_MV_H
#define VARNEX_SIMULATION_SIMUTEST_MV_H

#include <ostream>
#include <string>
#include <vector>

#include "simulation/EffectView.h"

class cross_simu;
class MCIM_S;

class SimuTest_MV : public EvaluatorTables {
public:
    long _trait_num = 0;
    long _times = 0;
    long _env_num = 0;  // 0 with a single environment
    long _rep_num = 0;  // 0 with a single replication

    // ---- true effects, per trait (replicate 0) -----------------------------
    LVec _par_QTL_num;
    LMat _par_QTL_chs;  // 1-based chromosome
    LMat _par_QTL_pos;  // 1-based SNP within the chromosome
    Mat _par_A;
    Cube _par_AE;
    Mat _par_D;
    Cube _par_DE;
    LVec _par_epi_num;
    std::vector<LMat> _par_epi_chs;  // [trait][member][pair]
    std::vector<LMat> _par_epi_pos;
    Mat _par_AA, _par_AD, _par_DA, _par_DD;
    Cube _par_AAE, _par_ADE, _par_DAE, _par_DDE;

    // ---- correlation matrices per replicate (never filled by the loop) -----
    Cube _rst_phen_corr, _rst_gene_corr, _rst_env_corr, _rst_rep_corr;

    // ---- detections -------------------------------------------------------
    // A column member is the word position of its label in the engine's head
    // line, -1 when absent; the record intake marks a present effect with 1.
    std::vector<LMat> _rst_QTL_chs;  // [trait][replicate][QTL]
    Cube _rst_QTL_pos;
    long _col_A = -1;
    Cube _rst_A;
    long _col_D = -1;
    Cube _rst_D;
    long _col_AE = -1;
    std::vector<Cube> _rst_AE;
    long _col_DE = -1;
    std::vector<Cube> _rst_DE;
    std::vector<std::vector<LMat>> _rst_epi_chs;  // [trait][member][replicate][pair]
    std::vector<Cube> _rst_epi_pos;
    long _col_AA = -1, _col_AD = -1, _col_DA = -1, _col_DD = -1;
    Cube _rst_AA, _rst_AD, _rst_DA, _rst_DD;
    long _col_AAE = -1, _col_ADE = -1, _col_DAE = -1, _col_DDE = -1;
    std::vector<Cube> _rst_AAE, _rst_ADE, _rst_DAE, _rst_DDE;

    // ---- summaries, per trait ----------------------------------------------
    LVec _QTL_detected, _QTL_false;
    Mat _QTL_power;
    LVec _epi_detected, _epi_false;
    Mat _epi_power;
    Mat _QTL_A_mean, _QTL_A_sd, _QTL_D_mean, _QTL_D_sd;
    Cube _QTL_AE_mean, _QTL_AE_sd, _QTL_DE_mean, _QTL_DE_sd;
    Mat _epi_AA_mean, _epi_AA_sd, _epi_AD_mean, _epi_AD_sd, _epi_DA_mean, _epi_DA_sd, _epi_DD_mean, _epi_DD_sd;
    Cube _epi_AAE_mean, _epi_AAE_sd, _epi_ADE_mean, _epi_ADE_sd, _epi_DAE_mean, _epi_DAE_sd, _epi_DDE_mean,
        _epi_DDE_sd;
    Mat _phen_corr_mean, _gene_corr_mean, _env_corr_mean, _rep_corr_mean;

    SimuTest_MV();
    explicit SimuTest_MV(long times);
    virtual ~SimuTest_MV();
    SimuTest_MV(const SimuTest_MV&) = delete;
    SimuTest_MV& operator=(const SimuTest_MV&) = delete;

    // Sizes the per-trait counters and true tables to _trait_num (existing
    // entries stay) and unsets every column.
    void Init();
    // The replicate loop; the report goes to result_file.
    void Run(const std::string& par_file, const std::string& geno_file, const std::string& result_file);

    // ---- true effects (the simulator's second trait) ------------------------
    void GetParInfo(cross_simu* s);
    void GetQTLParInfo(cross_simu* s);
    void GetEpiParInfo(cross_simu* s);
    // Order by chromosome, then position (equal keys keep their order), and
    // drop an entry on the location of the one before it.
    static void sort_QTL_pos(LVec& chr, Vec& pos);
    static void sort_Epi_pos(LVec& chr_i, Vec& pos_i, LVec& chr_j, Vec& pos_j);

    // ---- result intake ------------------------------------------------------
    // From the grouped engines' effect lines of trait group 0 when they hold
    // any; otherwise from the engine's records of trait 0.
    void InitQTLRstInfo(MCIM_S* engine);
    void InitEpiRstInfo(MCIM_S* engine);
    void GetQTLResInfo(long r, MCIM_S* engine);
    void GetEpiResInfo(long r, MCIM_S* engine);
    // "3-120" gives chromosome 3 and SNP 120.
    static long GetChsIn(const std::string& location);
    static long GetDst(const std::string& location);
    static void GetQTLSI(const std::string& text, double& left, double& right);

    // ---- matching and summaries ---------------------------------------------
    long DetectedQTL(long t, long chr, double pos) const;
    long DetectedEpi(long t, long chr_i, double pos_i, long chr_j, double pos_j) const;
    void CalcuQTLSummStat();
    void CalcuEpiSummStat();
    void CalcuCorrSummStat();
    void InitCorrInfo(cross_simu* s);
    void GetCorrInfo(long r, cross_simu* s);

    // ---- report -------------------------------------------------------------
    void output(std::ostream& os);
    // The printed estimates behind every summary cell.
    EstimateTally _tally;
    void O_CorrParEst(std::ostream& os, const std::string& name, const std::string& corner, const Mat& matrix) const;

    // ---- shared steps -------------------------------------------------------
    // One effect group of a kind ([trait][item] tables; no P-values kept).
    using Group = EffectView<Mat>;
    // The groups of QTL (loci 1) or pairs (loci 2), main effect first.
    std::vector<Group> groups(long loci);
    bool present(const Group& g) const { return *g.col > 0; }

private:
    // Per kind (QTL, pairs): the run reads the engine's records of trait 0
    // because its first engine with results kept no effect lines.
    bool _from_records[2] = {false, false};
    void size_rst(long loci);
    void init_rst(long loci, MCIM_S* engine);
    void get_rst(long loci, long r, MCIM_S* engine);
    void summarise(long loci);
    void size_corr();
};

// Console driver: simutest_mv <parameter file> <genotype table> <result file>
// <replicates>.
void RunSimuTest_MV(int argc, char** argv);

#endif
