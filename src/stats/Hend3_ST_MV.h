// Joint F tests of several traits measured on the same individuals: the
// fixed-model engine of Hend3_ST with t x t matrices of sums of squares and
// products in place of sums of squares, and Wilks' lambda turned into an F
// statistic by Rao's approximation.
//
// Reached through the Hend3_ST interface: PushBackY(matrix) with one row per
// trait, Init, the background groups (PushBackX), PrepareF_Test, then any
// number of F_Test(T, F, wantP); DF gives Rao's degrees of freedom (cut
// toward zero) of the last test. With one trait the statistic is the
// ordinary F ratio of Hend3_ST.
//
// Concurrency: after PrepareF_Test, F_Test(T, F, wantP) with a non-empty T
// may be called from several threads at once (working storage per thread,
// degrees of freedom recorded under the lock).
#ifndef VARNEX_STATS_HEND3_ST_MV_H
#define VARNEX_STATS_HEND3_ST_MV_H

#include "stats/Hend3_ST.h"

class Hend3_ST_MV : public virtual Hend3_ST {
public:
    Hend3_ST_MV();
    ~Hend3_ST_MV() override;

    using Hend3_ST::CalcuSSM;
    using Hend3_ST::EstResidue;
    using Hend3_ST::F_Test;
    using Hend3_ST::PrepareF_Test;
    using Hend3_ST::PushBackY;
    using Hend3_ST::SSX;

    // One row per trait, each at least as long as the first.
    void PushBackY(const Mat& Y) override;
    void Init() override;
    // SSM = the model's sums of squares and products (t x t), SSE = the
    // observations' less SSM; returns the rank of the model and the pending
    // test columns.
    double SSX(Mat& SSM, Mat& SSE) override;
    // Sums of squares and products (t x t row-major into SSM) of the model
    // and the pending test columns, and their rank (unchanged when there are
    // no columns at all).
    virtual void CalcuSSM(double* SSM, double& rank) const;
    void PrepareF_Test() override;
    double F_Test(const Mat& T, double& F, bool wantP) override;
    // Residuals of every trait (t x n, trait-major) on the packed model.
    void EstResidue(const double* y, double* e) const override;

    // The joint test of T against the prepared model without the
    // observations in `out` (0-based, ascending without repeats, below
    // Get_n()), as a model refilled with the rows kept would test it: the
    // model's cross products less those of the rows left out, so that a scan
    // testing each column set on its own few missing rows does not refit the
    // background each time.
    // T holds 0 at the rows left out. The test is not recorded: its degrees
    // of freedom come back in df1, df2, and p when wantP (else 0). Returns
    // false, testing nothing, where the shortcut cannot stand for the refit:
    // model sums that are not finite (a code at a missing genotype), or a
    // model column that the rows left out empty (its rank would hang on
    // rounding); the caller refits then. Concurrent calls as F_Test's.
    bool F_TestWithout(const Mat& T, const std::vector<long>& out, double& F, double& p, double& df1, double& df2,
                       bool wantP) const;

    long TraitNum() const { return _trait_num; }

    // Rao's approximation for t traits, q test degrees of freedom and dfE
    // error degrees of freedom: the exponent s, the uncut df2 and the cut
    // degrees of freedom of the F distribution.
    struct Rao {
        double s = 1.0;
        double df2 = 0.0;
        double df1_cut = 0.0;
        double df2_cut = 0.0;
    };
    static Rao RaoDF(double dfE, double q, long t);
    // True when the cut degrees of freedom leave no F distribution: 0, above
    // 1e28, or negative (few individuals for many traits and columns).
    static bool RaoGuard(const Rao& r);
    // F of Wilks' lambda det_E / det_R; 0 when it is 0 or huge. Negative
    // values are left to the caller.
    static double RaoF(double det_E, double det_R, const Rao& r, long t, double q);
    // |determinant| of a t x t row-major matrix, overwritten by its
    // elimination; a zero row is refused as singular.
    static double AbsDet(double* A, long t);
    // H (t x t row-major) = B_a' A- B_b for the p columns of every trait a,
    // B_a at B + a * stride + off, summed as MatFunc::At_B_A___ sums a
    // quadratic form (so that one trait gives the sum of squares of Hend3_ST).
    static void Hypothesis(const double* B, long t, long stride, long off, long p, const double* Ainv, double* H);

protected:
    // H (t x t row-major) and rank over the packed model and q columns.
    void JointSSM(const double* const* cols, long q, double* H, double& rank) const;
    // The same over the model's cross products XtX (k x k) and XtY (k x t)
    // in place of the packed model's own.
    void JointSSM(const double* XtX, const double* XtY, const double* const* cols, long q, double* H,
                  double& rank) const;
    // Rao's F of the full model's H (rank r_full) against the reduced model's
    // H_red (rank r_red), the observations' sums SSP_Y, on n observations:
    // F, the degrees of freedom, and p when wantP (else 0).
    double JointF(const double* SSP_Y, const double* H_red, double r_red, const double* H, double r_full, double n,
                  double& F, Rao& rao, bool wantP) const;

    long _trait_num;
    Vec _SSP_Y;  // t x t: observations
    Vec _SSP_M;  // t x t: explained by the model alone
    Vec _XtY;    // k x t: model columns against every trait
};

#endif
