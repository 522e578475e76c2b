// Marker-based heterosis analysis by F tests. Trait by trait, every marker is
// tested for an additive (A) and a dominance, heterotic (D) effect and every
// marker pair for additive-by-additive (AA) and dominance-by-dominance (DD)
// interaction; significant markers and pairs are found with false-discovery
// or permutation thresholds, local-peak filters and stepwise selection, get
// support intervals, and their effects are estimated in one mixed model per
// trait.
//
// One object per run: construct with a loaded population, Implement(P) (P
// permutations; 0 or less: false-discovery thresholds), Output(report). A
// second Implement on the same object is not supported. The population is
// only read and never deleted.
//
// Markers are indexed 0 .. _mk_num - 1 over the genome in map order; the
// population object numbers them from 1. Matrices are lists of columns, one
// value per observation of the trait, in the population's order.
#ifndef VARNEX_HETEROSIS_MKHETF_TEST_H
#define VARNEX_HETEROSIS_MKHETF_TEST_H

#include <array>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "heterosis/PairTable.h"
#include "stats/PermuKernel.h"

class data;
class Hend3_ST;
class mixed_model;

class MkHetF_Test {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    using LVec = std::vector<long>;
    using Orders = std::vector<std::vector<long>>;

    MkHetF_Test();
    explicit MkHetF_Test(data* population);
    MkHetF_Test(const MkHetF_Test&) = delete;
    MkHetF_Test& operator=(const MkHetF_Test&) = delete;
    virtual ~MkHetF_Test();

    // The whole analysis; writes console progress lines only.
    void Implement(long permutations);

    // Refuses, before anything is reserved from it, a permutation count whose
    // tables do not fit the memory the run may take (about n x 4 bytes a
    // permutation for the orders of n observations, and 1 KB a permutation
    // for every thread's F grid): "The permutation count ... needs about ...".
    // Where they fit only on fewer threads, the team is made smaller, with a
    // warning on out. A count below 1 passes.
    void FitPermutations(long permutations, std::ostream& out) const;
    void Init(long permutations);
    // A new F-test engine of trait t holding its observations, the mean and
    // (two or more environments) the environment groups: a permutation engine
    // when permutations >= 1. The caller deletes it.
    Hend3_ST* InitHend3(long t, long permutations) const;
    // Hands trait t's table of orders to a permutation engine; an engine of
    // other rows refuses it, as it refuses orders that do not fit.
    void prepare_permu(Hend3_ST& H, long t) const;

    // ---- one marker ----
    void MkCoeffMat_A(long t, long m, Mat& out) const;
    void MkCoeffMat_D(long t, long m, Mat& out) const;
    void MkCoeffMat_Q(long t, long m, Mat& out) const;
    void PlotMk();
    void CondPlotMk();
    void FltMk(std::vector<LVec>& peaks, const std::vector<Vec>& logP, const Vec& pCrit) const;
    void SlctMdl_Mk(std::vector<LVec>& markers);
    void CoFactor(long t, Hend3_ST* model, long m) const;
    void CalcuCI();

    // ---- two markers and the final model ----
    void MkCoeffMat_A_2(long t, long i, long j, Mat& out) const;
    void MkCoeffMat_D_2(long t, long i, long j, Mat& out) const;
    void MkCoeffMat_AA(long t, long i, long j, Mat& out) const;
    void MkCoeffMat_DD(long t, long i, long j, Mat& out) const;
    void MkCoeffMat_QQ(long t, long i, long j, Mat& out) const;
    void CoFactor_2(long t, Hend3_ST* model, long i, long j) const;
    void PlotMk_2();
    // The engines of trait t's pair tests: H on the background and the
    // selected markers, prepared; with permutations also one engine a thread
    // on the same background holding the observed order alone (H0s).
    void PairEngines_2(long t, std::unique_ptr<Hend3_ST>& H, std::vector<std::unique_ptr<Hend3_ST>>& H0s) const;
    // Every marker pair of trait t tested on those engines into its F, p and
    // -log10 p tables, with permutations each order's smallest p folded
    // into _min_p_permu_2[t].
    void TestPairs_2(long t, Hend3_ST& H, const std::vector<std::unique_ptr<Hend3_ST>>& H0s);
    void FltMk_2(std::vector<std::array<LVec, 2>>& pairs, const Vec& pCrit) const;
    void SlctMdl_Mk_2(std::vector<LVec>& markers, std::vector<std::array<LVec, 2>>& pairs);
    void CalcuEpiCI();
    // A new mixed model of trait t: mean columns fixed, environments random,
    // methods (5, 1, 1). The caller deletes it. Virtual so that a test can
    // watch what the final model receives.
    virtual mixed_model* init_MLM(long t) const;
    void FullMdl();

    // ---- alternative selection routes (not used by Implement) ----
    void SlctMk_Q2QQ(long t, const std::array<LVec, 2>& pairs, LVec& markersOut, std::array<LVec, 2>& pairsOut) const;
    void SlctMk_A2DD(long t, const std::array<LVec, 2>& pairs, LVec& markersOut, std::array<LVec, 2>& pairsOut) const;
    void SlctModel();
    void SlctMkMdl_StepWise_Q(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                              std::array<LVec, 2>& pairsOut) const;
    void SlctMkMdl_StepWise_D(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                              std::array<LVec, 2>& pairsOut) const;

    // ---- report ----
    void Output(const std::string& file) const;
    // The report text (what Output writes).
    std::string ReportText() const;

    // Critical P of a permutation test at level sl from the per-permutation
    // smallest P values: the mean of the k-th and (k+1)-th smallest, k = P x sl
    // truncated and kept within 1 .. P - 1 (one permutation: its value). The
    // list is sorted (stable) in place.
    static double PermuCritP(Vec& minP, double sl);
    // Critical P of Storey's false-discovery control at level sl: p is sorted
    // ascending in place and q receives the q-values. When no q-value reaches
    // sl no test is significant and the result is 0, which no P exceeds; the
    // control's own answer there (the smallest P) would let that test pass
    // the filters, which keep values equal to the threshold.
    static double FdrCritP(Vec& p, Vec& q, double sl);

    // ---- read access for callers and tests ----
    long mk_num() const { return _mk_num; }
    long trait_num() const { return _trait_num; }
    const std::vector<std::array<long, 2>>& flt_range() const { return _flt_range; }
    const std::vector<std::array<long, 2>>& test_range() const { return _test_range; }
    const std::vector<Vec>& F_val_pre() const { return _F_val_pre; }
    const std::vector<Vec>& p_val_pre() const { return _p_val_pre; }
    const Vec& thr_pre() const { return _thr_pre; }
    const std::vector<Vec>& F_val() const { return _F_val; }
    const std::vector<Vec>& p_val() const { return _p_val; }
    const std::vector<Vec>& log_p() const { return _log_p; }
    const std::vector<Vec>& min_p_permu() const { return _min_p_permu; }
    const Vec& thr_FDR() const { return _thr_FDR; }
    const Vec& thr_permu() const { return _thr_permu; }
    const std::vector<Vec>& q_mk() const { return _q_mk; }
    const std::vector<LVec>& slct_mk_pre() const { return _slct_mk_pre; }
    const std::vector<LVec>& slct_mk() const { return _slct_mk; }
    const std::vector<LVec>& slct_mk_model() const { return _slct_mk_model; }
    const std::vector<std::array<LVec, 2>>& mk_SI() const { return _mk_SI; }
    const std::vector<PairTable>& F_val_2() const { return _F_val_2; }
    const std::vector<PairTable>& p_val_2() const { return _p_val_2; }
    const std::vector<PairTable>& log_p_2() const { return _log_p_2; }
    const std::vector<Vec>& min_p_permu_2() const { return _min_p_permu_2; }
    const Vec& thr_FDR_2() const { return _thr_FDR_2; }
    const Vec& thr_permu_2() const { return _thr_permu_2; }
    const std::vector<Vec>& q_pair() const { return _q_pair; }
    const std::vector<std::array<LVec, 2>>& slct_pair() const { return _slct_pair; }
    const std::vector<std::array<LVec, 2>>& slct_pair_model() const { return _slct_pair_model; }
    const std::vector<std::array<LVec, 4>>& pair_SI() const { return _pair_SI; }
    const std::vector<Vec>& eff_A() const { return _eff_A; }
    const std::vector<Vec>& p_A() const { return _p_A; }
    const std::vector<Vec>& eff_D() const { return _eff_D; }
    const std::vector<Vec>& p_D() const { return _p_D; }
    const std::vector<Vec>& eff_AA() const { return _eff_AA; }
    const std::vector<Vec>& p_AA() const { return _p_AA; }
    const std::vector<Vec>& eff_DD() const { return _eff_DD; }
    const std::vector<Vec>& p_DD() const { return _p_DD; }

protected:
    // Walk of a window or support interval from marker i on its chromosome:
    // the first marker to the left (right) for which stop(marker) holds, or
    // the chromosome's end marker.
    long walk_left(long i, const std::function<bool(long)>& stop) const;
    long walk_right(long i, const std::function<bool(long)>& stop) const;
    // Fresh F-test engine (no permutations) with the given groups as background.
    Hend3_ST* model_with(long t, const std::vector<const Mat*>& background) const;
    // Positions of candidates that a forward selection at g_SL_mk keeps over a
    // background.
    LVec forward(long t, const std::vector<const Mat*>& background, const std::vector<Mat>& candidates) const;
    // The coefficient tables of trait t: A and D of every marker of M, AA and
    // DD of every pair.
    void coeff_tables(long t, const LVec& M, const std::array<LVec, 2>& pairs, std::vector<Mat>& A,
                      std::vector<Mat>& D, std::vector<Mat>& AA, std::vector<Mat>& DD) const;

    data* _data;
    // Each trait's permutation orders as the engines' table (null without
    // permutations, or where the orders do not fit the observations).
    std::vector<std::shared_ptr<const PermuKernel::Table>> _permu_tables;
    long _mk_num;
    std::vector<std::string> _mk_name;
    long _env_num;
    long _trait_num;
    long _permu_num;
    std::vector<Vec> _y;
    std::vector<Mat> _X_miu;
    std::vector<Mat> _X_env;
    // The line of every observation where lines recur across environments
    // (BackgroundModel::Tables::line).
    std::vector<std::vector<long>> _line_of;
    std::vector<Mat> _X_A;
    std::vector<Mat> _X_D;
    std::vector<std::vector<Mat>> _X_Q;
    std::vector<std::array<long, 2>> _flt_range;
    std::vector<std::array<long, 2>> _test_range;
    std::vector<Vec> _F_val_pre;
    std::vector<Vec> _p_val_pre;
    std::vector<Vec> _log_p_pre;
    Vec _thr_pre;
    std::vector<Vec> _F_val;
    std::vector<Vec> _p_val;
    std::vector<Vec> _log_p;
    std::vector<Vec> _min_p_permu;
    std::vector<Vec> _p_sorted;
    std::vector<Vec> _q_val;
    std::vector<Vec> _q_mk;
    Vec _thr_FDR;
    Vec _thr_permu;
    std::vector<LVec> _slct_mk_pre;
    std::vector<LVec> _slct_mk;
    std::vector<LVec> _slct_mk_model;
    std::vector<std::array<LVec, 2>> _mk_SI;
    std::vector<PairTable> _F_val_2;
    std::vector<PairTable> _p_val_2;
    std::vector<PairTable> _log_p_2;
    std::vector<Vec> _p_sorted_2;
    std::vector<Vec> _q_val_2;
    std::vector<Vec> _q_pair;
    std::vector<Vec> _min_p_permu_2;
    Vec _thr_permu_2;
    Vec _thr_FDR_2;
    std::vector<std::array<LVec, 2>> _slct_pair;
    std::vector<std::array<LVec, 2>> _slct_pair_model;
    std::vector<std::array<LVec, 4>> _pair_SI;
    std::vector<Vec> _eff_A, _p_A, _eff_D, _p_D;
    std::vector<Vec> _eff_AA, _p_AA, _eff_DD, _p_DD;
    // Empty tables for the background groups that these tests never use.
    std::vector<Mat> _no_group;
};

#endif
