// Marker-based tests of mid-parent heterosis by Student's t tests on the means
// of the genotype classes: for every trait each marker, every marker pair and
// every marker triplet of the genome is tested, each scan gets a
// false-discovery threshold, and local peaks are selected at the plain level
// g_SL_mk and at the false-discovery threshold.
//
// One object per run: construct with a loaded population, Implement(),
// Output(report). The population is only read and never deleted. Markers are
// indexed 0 .. _mk_num - 1 over the genome; the population numbers them from 1.
#ifndef VARNEX_HETEROSIS_MKHETT_TEST_H
#define VARNEX_HETEROSIS_MKHETT_TEST_H

#include <array>
#include <string>
#include <vector>

#include "heterosis/PairTable.h"
#include "heterosis/TripletTable.h"

class data;

class MkHetT_Test {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    using LVec = std::vector<long>;

    MkHetT_Test();
    explicit MkHetT_Test(data* population);
    MkHetT_Test(const MkHetT_Test&) = delete;
    MkHetT_Test& operator=(const MkHetT_Test&) = delete;
    virtual ~MkHetT_Test();

    void Implement();
    void Init();

    // t statistic (heterozygote class against the mid-parent of the two
    // homozygote classes, signed) and two-sided P of a set of markers.
    void CalcuT_Mk(long t, long i, double& t_val, double& p_val) const;
    void CalcuT_Mk_2(long t, long i, long j, double& t_val, double& p_val) const;
    void CalcuT_Mk_3(long t, long i, long j, long k, double& t_val, double& p_val) const;

    void PlotMk();
    void PlotMk_2();
    void PlotMk_3();
    void FltMk(std::vector<LVec>& out, bool fdr) const;
    void FltMk_2(std::vector<std::array<LVec, 2>>& out, bool fdr) const;
    void FltMk_3(std::vector<std::array<LVec, 3>>& out, bool fdr) const;
    void OneLocusHet();
    void TwoLocusHet();
    void ThreeLocusHet();

    void Output(const std::string& file) const;
    std::string ReportText() const;

    // Critical P of the Benjamini-Hochberg step-up rule at level sl (0 for no
    // P). When no P qualifies no test is significant and the result is 0,
    // which no P exceeds; the rule's own answer there (sl itself) would make
    // the false-discovery selection the plain one.
    static double FdrCritP(const Vec& p, double sl);

    // ---- read access for callers and tests ----
    long mk_num() const { return _mk_num; }
    long trait_num() const { return _trait_num; }
    const std::vector<Vec>& y() const { return _y; }
    const std::vector<Mat>& X_P1() const { return _X_P1; }
    const std::vector<Mat>& X_F1() const { return _X_F1; }
    const std::vector<Mat>& X_P2() const { return _X_P2; }
    const std::vector<Vec>& t_val() const { return _t_val; }
    const std::vector<Vec>& p_val() const { return _p_val; }
    const std::vector<Vec>& log_p() const { return _log_p; }
    const Vec& thr_FDR() const { return _thr_FDR; }
    const std::vector<LVec>& slct_mk() const { return _slct_mk; }
    const std::vector<LVec>& slct_mk_FDR() const { return _slct_mk_FDR; }
    const std::vector<PairTable>& t_val_2() const { return _t_val_2; }
    const std::vector<PairTable>& p_val_2() const { return _p_val_2; }
    const std::vector<PairTable>& log_p_2() const { return _log_p_2; }
    const Vec& thr_FDR_2() const { return _thr_FDR_2; }
    const std::vector<std::array<LVec, 2>>& slct_pair() const { return _slct_pair; }
    const std::vector<std::array<LVec, 2>>& slct_pair_FDR() const { return _slct_pair_FDR; }
    const std::vector<TripletTable>& val_3() const { return _val_3; }
    const Vec& thr_FDR_3() const { return _thr_FDR_3; }
    const std::vector<std::array<LVec, 3>>& slct_tri() const { return _slct_tri; }
    const std::vector<std::array<LVec, 3>>& slct_tri_FDR() const { return _slct_tri_FDR; }

protected:
    // Genotype class of every observation at every marker: 0 first parent's
    // homozygote, 1 heterozygote, 2 second parent's homozygote.
    using Classes = std::vector<unsigned char>;
    // Observations of one trait split by class, each list ascending.
    using ClassLists = std::array<LVec, 3>;

    // The test on the observations of the three classes, as lists.
    // min_class: the smallest class size accepted (0: none); zero_se: a
    // standard error below the double epsilon gives t = 0.
    void TestClasses(long t, const ClassLists& c, double min_class, bool zero_se, double& t_val,
                     double& p_val) const;
    // Lists of the observations whose class is the same at every given marker.
    void ClassesOf(long t, const long* markers, int count, ClassLists& out) const;
    // Markers of x's chromosome within three markers of x.
    void Window(long x, long& lo, long& hi) const;

    data* _data;
    std::vector<std::string> _mk_name;
    long _mk_num;
    long _trait_num;
    std::vector<Vec> _y;
    std::vector<Mat> _X_P1;
    std::vector<Mat> _X_F1;
    std::vector<Mat> _X_P2;
    std::vector<Vec> _t_val;
    std::vector<Vec> _p_val;
    std::vector<Vec> _log_p;
    Vec _thr_FDR;
    std::vector<LVec> _slct_mk;
    std::vector<LVec> _slct_mk_FDR;
    std::vector<PairTable> _t_val_2;
    std::vector<PairTable> _p_val_2;
    std::vector<PairTable> _log_p_2;
    Vec _thr_FDR_2;
    std::vector<std::array<LVec, 2>> _slct_pair;
    std::vector<std::array<LVec, 2>> _slct_pair_FDR;
    // t and P of every triplet; -log10 P is derived on reading.
    std::vector<TripletTable> _val_3;
    Vec _thr_FDR_3;
    std::vector<std::array<LVec, 3>> _slct_tri;
    std::vector<std::array<LVec, 3>> _slct_tri_FDR;
    // [trait][marker] class of every observation, from the class indicators.
    std::vector<std::vector<Classes>> _class;
};

#endif
