// Permutation F tests: the background model is absorbed once into residuals,
// then every test compares the test columns alone against the residuals in the
// observed order (entry 0) and in P permuted orders (entries 1..P).
//
// Concurrency: after PrepareF_Test(orders), F_Test(T, F, bool),
// F_Test(T, p, int) and F_Test(T, p, bool, int) may be called from several
// threads at once on one engine (per-thread working storage; the degrees of
// freedom are recorded under a lock). F_Test(T, F) and F_Test(T, F, p) use the
// engine's pending buffer and are single-threaded, as is everything else.
#ifndef VARNEX_STATS_HEND3_PERMU_H
#define VARNEX_STATS_HEND3_PERMU_H

#include "stats/Hend3_ST.h"

class Hend3_Permu : public Hend3_ST {
public:
    Hend3_Permu();
    explicit Hend3_Permu(long P);
    ~Hend3_Permu() override;

    using Hend3_ST::CalcuSSM;
    using Hend3_ST::F_Test;
    using Hend3_ST::PrepareF_Test;

    // Absorbs the background into residuals and builds the order table from
    // the first P lists of orders (each at least n positions in 0..n-1).
    void PrepareF_Test(const Orders& orders) override;

    // All forms leave exactly P + 1 entries in their outputs.
    void F_Test(const Mat& T, Vec& F) override;               // pending buffer
    void F_Test(const Mat& T, Vec& F, bool) override;         // concurrent, F
    void F_Test(const Mat& T, Vec& p, int) override;          // concurrent, p
    void F_Test(const Mat& T, Vec& p, bool, int) override;    // concurrent, p
    void F_Test(const Mat& T, Vec& F, Vec& p) override;       // pending buffer, F and p
    void F_Test_(long B, const std::vector<Mat>& sets, Mat& Fout) override;
    void F_Test_omp(long start, long end, const std::vector<Mat>& sets, Mat& Fout) override;
    void get_Y(float* out) const override;
    void Output(std::ostream& os) const override;

    // Model sums of squares of every order (P + 1 values into SSM) and the rank
    // of the test columns: the pending ones, or t packed columns of T.
    void CalcuSSM(double* SSM, double& df) const;
    void CalcuSSM(double* SSM, double& df, const double* T, long t) const;

    long PermuNum() const { return _permu_num; }

private:
    enum Out { OUT_F, OUT_P, OUT_BOTH };
    // SSM of every order for t columns given by pointer.
    void OrderSSM(const double* const* cols, long t, double* SSM, double& df) const;
    // SSM of every order from the inverse of T'T already formed.
    void OrderProducts(const double* const* cols, long t, const double* Ainv, double* SSM) const;
    // One test of t columns; fills F and/or p with the guard values of the form.
    void TestColumns(const double* const* cols, long t, Out what, bool record, Vec* F, Vec* p);
    void FillResults(const double* ssm, double df_full, Out what, bool record, Vec* F, Vec* p);
    // The single-threaded forms: T goes through the pending buffer.
    void PendingTest(const Mat& T, Out what, Vec* F, Vec* p);
    void RequirePrepared(const char* msg) const;
    void Batch(long B, const std::vector<Mat>& sets, Mat& Fout, const char* msg);

    long _permu_num;
    // (P + 1) x n row-major: row 0 the residuals, row r the residuals in order r.
    // It stands for the order table: each test reads it contiguously.
    Vec _Y_perm;
};

#endif
