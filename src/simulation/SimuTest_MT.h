// Monte-Carlo evaluation of multi-parent mapping at the level of founder
// alleles: every replicate is simulated by the multi-parent simulator, read
// back and mapped with the interval engine that the factory chooses (a
// multi-parent engine for four and eight founders); the engine's founder
// effects (A per founder, D per founder pair, AA per founder combination and
// their x-environment forms) are compared with the true effects of the
// founders' allele classes.
//
// Founders are numbered 0 .. n-1 in the tables and 1 .. n in labels. A founder
// pair (a < b) has the a-major number of pair_number; a founder combination
// (a at QTL i, b at QTL j) the number a*n + b.
//
// The base keeps locations, support intervals, counters, power and position
// summaries; its single-valued effect tables stay empty. No triplets.
#ifndef VARNEX_SIMULATION_SIMUTEST_MT_H
#define VARNEX_SIMULATION_SIMUTEST_MT_H

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "simulation/SimuTest.h"

class cross_simu_MT;

class SimuTest_MT : public SimuTest {
public:
    using Quad = std::vector<Cube>;
    using LCube = std::vector<LMat>;

    // ---- detections: [replicate][detection][group]; the x-environment
    // forms [replicate][environment][detection][group]
    Cube _rst_MT_A, _rst_MT_A_p;
    Cube _rst_MT_D, _rst_MT_D_p;
    Cube _rst_MT_AA, _rst_MT_AA_p;
    Quad _rst_MT_AE, _rst_MT_AE_p;
    Quad _rst_MT_DE, _rst_MT_DE_p;
    Quad _rst_MT_AAE, _rst_MT_AAE_p;

    // ---- true effects (replicate 0)
    Mat _par_MT_A;     // [true QTL][allele class]
    Mat _par_MT_D;     // [true QTL][dominance index]
    Mat _par_MT_AA;    // [true pair][AA class]
    Cube _par_MT_AE;   // [true QTL][allele class][environment]
    Cube _par_MT_DE;   // [true QTL][dominance index][environment]
    Cube _par_MT_AAE;  // [true pair][AA class][environment]

    // ---- summaries: [true item][group], x-environment [true item][group][environment]
    Mat _MT_QTL_A_sd, _MT_QTL_A_mean;
    Mat _MT_QTL_D_sd, _MT_QTL_D_mean;
    Mat _MT_epi_AA_sd, _MT_epi_AA_mean;
    Cube _MT_QTL_AE_sd, _MT_QTL_AE_mean;
    Cube _MT_QTL_DE_sd, _MT_QTL_DE_mean;
    Cube _MT_epi_AAE_sd, _MT_epi_AAE_mean;

    LMat _par_MT_founder_cat;  // [true QTL][founder]
    LCube _par_MT_AA_cat;      // [true pair][founder at i][founder at j]
    LCube _par_MT_D_cat;       // [true QTL][class][class]
    long _founder_num = 0;

    SimuTest_MT();
    explicit SimuTest_MT(long times);
    ~SimuTest_MT() override;

    void Run(const std::string& par_file, const std::string& result_file) override;

    // True effects of the simulation (replicate 0).
    void GetParInfo(cross_simu_MT* s);
    void GetQTLParInfo(cross_simu_MT* s);
    void GetEpiParInfo(cross_simu_MT* s);

    void QTLInitQTLRstInfo(MCIM* engine) override;
    void QTLInitEpiRstInfo(MCIM* engine) override;
    void QTLGetQTLResInfo(long r, MCIM* engine) override;
    void QTLGetEpiResInfo(long r, MCIM* engine) override;
    void CalcuQTLSummStat() override;
    void CalcuEpiSummStat() override;
    void output(std::ostream& os) override;

    // The same intake on an engine's text table (rows[0][0] the head line),
    // for callers that hold the rows without an engine.
    void init_QTL_rows(const std::vector<std::vector<std::string>>& rows);
    void init_epi_rows(const std::vector<std::vector<std::string>>& rows);
    void read_QTL_rows(long r, const std::vector<std::vector<std::string>>& rows);
    void read_epi_rows(long r, const std::vector<std::vector<std::string>>& rows);

    // ---- founder numbering: one rule for intake, truth and labels
    static long pair_count(long n) { return n * (n - 1) / 2; }
    // The a-major number of the founder pair a < b (0-based founders).
    static long pair_number(long a, long b, long n);
    // The founders (a, b) of pair number p.
    static std::pair<long, long> founder_pair(long p, long n);
    // Labels: founder k "A1".., pair p "D12".., combination c "AA11"..; with
    // e >= 0 the x-environment form ("A1E1").
    static std::string label_A(long k, long e = -1);
    static std::string label_D(long p, long n, long e = -1);
    static std::string label_AA(long c, long n, long e = -1);

    // True values by the founders' allele classes (0 where the simulation
    // set none); founder effects (A, AE) centred over the founders and AA
    // tables to margins of 0, as the engine codes its estimates.
    double true_A(std::size_t t, long k) const;
    double true_D(std::size_t t, long p) const;
    double true_AE(std::size_t t, long k, long e) const;
    double true_DE(std::size_t t, long p, long e) const;
    double true_AA(std::size_t u, long c) const;
    double true_AAE(std::size_t u, long c, long e) const;

private:
    // raw(k) less the mean of raw over the founders; raw(c) of a founder
    // combination c = a n + b less its row and column means plus the mean.
    double centred(const std::function<double(long)>& raw, long k) const;
    double double_centred(const std::function<double(long)>& raw, long c) const;

    // One founder-level effect kind seen through its members.
    struct Group;
    std::vector<Group> QTL_groups();
    std::vector<Group> epi_groups();
    void read_rows(long loci, long r, const std::vector<std::vector<std::string>>& rows);
    void summarise(long loci);
};

// Console driver: simutest_mt <parameter file> <result file> <replicates>.
void RunSimuTest_MT(int argc, char** argv);

#endif
