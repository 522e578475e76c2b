// Joint permutation F tests of several traits: the background is absorbed
// once into the residuals of every trait, then each test relates the test
// columns alone to the residuals read through the observed order (entry 0)
// and P permuted orders (entries 1..P), by Wilks' lambda and Rao's F as in
// Hend3_ST_MV. The permuted residuals are never stored: the kernel reads all
// traits through the orders in one pass (PermuKernel::CrossProductsRows).
//
// Concurrency: after PrepareF_Test(orders or table), F_Test(T, F, bool) and
// F_TestSets may be called from several threads at once on one engine.
#ifndef VARNEX_STATS_HEND3_PERMU_MV_H
#define VARNEX_STATS_HEND3_PERMU_MV_H

#include <memory>

#include "stats/Hend3_ST_MV.h"
#include "stats/PermuKernel.h"
#include "stats/PermuScanPart.h"

class Hend3_Permu_MV : public Hend3_ST_MV {
public:
    Hend3_Permu_MV();
    explicit Hend3_Permu_MV(long P);
    ~Hend3_Permu_MV() override;

    using Hend3_ST_MV::CalcuSSM;
    using Hend3_ST_MV::F_Test;
    using Hend3_ST_MV::PrepareF_Test;

    void PrepareF_Test(const Orders& orders) override;
    void PrepareF_Test(std::shared_ptr<const PermuKernel::Table> table) override;
    long PermuNum() const override { return _permu_num; }
    // On by default (set before PrepareF_Test): every later test projects
    // its columns off the background, so that the observed statistic is the
    // exact joint F whatever the centring of the columns. The background's
    // rank counts in the error degrees of freedom either way.
    void ProjectTests(bool on) { _project = on; }

    void F_Test(const Mat& T, Vec& F) override;            // pending buffer
    void F_Test(const Mat& T, Vec& F, bool) override;      // concurrent
    void F_Test(const Mat& T, Vec& F, Vec& p) override;    // pending buffer, F and p
    void F_TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record = true,
                    Mat* p = nullptr) override;
    void F_TestSetsInPlace(long count, std::vector<Mat>& sets, Mat& F, bool record = true,
                           Mat* p = nullptr) override;

    // A scan of `total` sets made on the fly, as Hend3_Permu::ScanSets: the
    // joint F of every set and order, each the F of F_TestSets bit for bit,
    // every pass over the orders on one team that makes the next pass's sets
    // while it reads the orders.
    bool Scans() const override { return true; }
    long ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                  const std::function<void(long, double)>& observed, double* max_F, bool record,
                  std::exception_ptr& error) override;
    long ScanColumnSets(long total, long group, long width, const std::function<long(long, const double**)>& cols,
                        const std::function<void(long, double)>& observed, double* max_F, bool record,
                        std::exception_ptr& error) override;
    using ScanPart = PermuScanPart<Hend3_Permu_MV>;
    // The scans of several prepared engines of the same observations, traits
    // and orders on one team, as Hend3_Permu::ScanSetsOfParts: each part's
    // results are those of its own ScanSets.
    static long ScanSetsOfParts(const std::vector<ScanPart>& parts, long group, double* max_F, long& failed,
                                std::exception_ptr& error);

    // Hypothesis sums of squares and products of the pending test columns
    // for every order: block o (t x t row-major) at SSM_all[o * t * t];
    // rank receives the rank of the test columns.
    void CalcuSSM(double* SSM_all, double& rank) const override;

private:
    friend struct PermuScan;  // the scan's team (Hend3_Permu_scan.cpp)
    void RequirePrepared(const char* msg) const;
    // One set of q columns whose inverse Gram matrix (rank r_full) is in
    // Ainv and whose cross products with every order are in B ((P + 1) x t
    // x m, this set from column c0): F (and p) of every order.
    void FillResults(const double* B, long m, long c0, long q, const double* Ainv, double r_full, bool record,
                     Vec* F, Vec* p);
    void TestColumns(const double* const* cols, long q, bool record, Vec* F, Vec* p);
    // The body of both F_TestSets forms; own (null for none) are the sets'
    // columns, writable, to hold their projections.
    void TestSets(long count, const std::vector<Mat>& sets, Mat& F, bool record, Mat* p, double* const* own);

    // The columns projected off the background (into this thread's storage),
    // or the columns themselves without projection.
    const double* const* Project(const double* const* cols, long q) const;

    long _permu_num;
    bool _project = true;
    PermuKernel::Background _background;  // kept for the projection
    Vec _bg_inv;                          // inverse Gram matrix of the background
    Vec _resid;          // the residuals' buffer before PrepareF_Test swaps it in
    Vec _R;              // the residual products, overwritten by their determinant
    double _det_R = 0.0;
    std::shared_ptr<const PermuKernel::Table> _order;
};

#endif
