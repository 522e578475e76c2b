// Candidate selector of interval pairs of populations bred from 4, 8 or 16
// founder lines. After the one-locus selection of the founder selector it
// tests every pair of intervals for founder-by-founder epistasis: the design
// of a pair is the products of the founder designs of the two left flanking
// markers and of the two right ones. Significance is judged on p-values, as
// in the one-locus stage: the permutation threshold is a quantile of the
// per-permutation smallest pair p, the peak filter keeps local minima of p
// and the support rectangles grow over p.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_I_H
#define VARNEX_SELECTION_MK_SLCT_MT_I_H

#include <ostream>
#include <vector>

#include "selection/mk_slct_I.h"
#include "selection/mk_slct_MT.h"

class mk_slct_MT_I : public virtual mk_slct_I, public virtual mk_slct_MT {
public:
    using Mat = std::vector<std::vector<double>>;

    explicit mk_slct_MT_I(data* d);
    ~mk_slct_MT_I() override;

    using mk_slct_I::cofactor_mat;
    using mk_slct::output;

    void plot_itvl_pair() override;
    void calcu_F_crt_2D() override;
    void flt_itvl_pair() override;
    void candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& out) override;
    // The founder-pair columns of the interval pair (k1, k2): the estimable
    // part of the products of its left markers' designs (estimable_pair), as
    // an orthonormal basis of its space where orthonormal_pairs (a test of
    // the pair depends only on that space).
    void ItvlPairCoeffMat(long t, long k1, long k2, Mat& X) const override;
    // The products of the designs of markers m1 and m2 (0-based).
    virtual void MkPairCoeffMat(long t, long m1, long m2, Mat& X) const;
    // The one-locus block (two decimals), then "_plot_marker_interaction":
    // the critical value and every pair cell as -log10 p.
    void output(long t, std::ostream& os, long prec) const override;

    // The p of the pair of interval indices (a, b), a < b, of trait t (1
    // where no test was made).
    const Mat& pair_p(long t) const { return _P_pair[t]; }
    double critical_p_2D(long t) const { return _P_crt_2D[t]; }
    const std::vector<std::vector<long>>& selected_pairs(long t) const { return _slct_itvl_pair[t]; }

    // out gets |A| x |B| columns: column a |B| + b = A[a] .* B[b]. Reuses
    // the storage of out's columns.
    static void design_products(const Mat& A, const Mat& B, Mat& out, std::size_t from = 0);
    // The part of the founder products A[a] .* B[b] of two loci (founder
    // contrast designs A, B) that the loci's own founder effects do not
    // carry: every product off the mean and both loci's columns, kept when
    // more than PAIR_NEW_SHARE of its spread is new to the columns kept
    // before it (two linked loci carry few founder combinations: most
    // products restate a main effect or one another). X gets the kept
    // columns; with V, V[k F + l][s] is kept column s's value for founder k
    // at the first locus and l at the second (the F x F cells). Returns the
    // number kept, the degrees of freedom of the pair.
    // With basis, also an orthonormal basis of the kept columns' space.
    // With root_w, row i of A and B stands for root_w[i]^2 lines (equal
    // rows pooled): every column, X's and basis's too, is scaled by root_w,
    // so that plain dot products are those over the lines.
    static long estimable_pair(const Mat& A, const Mat& B, long F, Mat& X, Mat* V, Mat* basis = nullptr,
                               const double* root_w = nullptr);
    static constexpr double PAIR_NEW_SHARE = 0.05;

    // A trait's pair state (p table, p list, degrees of freedom, thresholds,
    // selected pairs and their designs) kept aside and put back. After
    // init_parameter every trait is fixed and nothing is saved;
    // backup_parameter(false) saves each trait that is neither fixed nor
    // saved yet, backup_parameter(true) puts back every saved trait (a trait
    // never saved keeps its live state); fix_parameter sets or clears a
    // trait's fixed flag. No analysis calls them yet.
    void init_parameter();
    void backup_parameter(bool restore);
    void fix_parameter(long t, bool fixed) { _fixed.at(static_cast<std::size_t>(t)) = fixed; }

protected:
    mk_slct_MT_I();
    // The marker pairs are tested without permutations, their threshold the
    // false-discovery one: they only choose the candidates, which the 2D
    // scan then tests against permutations (every interval pair under a
    // thousand orders cost most of a run).
    long pair_permu_times() const override;
    // Whether ItvlPairCoeffMat's columns are orthonormal: then the pair tests
    // take the orthonormal form of the F test.
    virtual bool orthonormal_pairs() const { return true; }
    // The records' environment columns when a pair is tested in every
    // environment apart (its columns times each environment), else null.
    virtual const Mat* pair_environments(long t) const;
    double pair_F_test(Hend3_ST& test, const Mat& X, double& F) const override;

    std::vector<Mat> _P_pair;  // [t][a][b]: p of the pair of interval indices a < b

private:
    // Lines whose founder design rows are equal at a marker share every
    // value of a pair's columns made from it: per marker of the trait in
    // hand, the class of each line (0 .. count - 1) and the count of classes
    // (a marker whose design cannot be classed gets more classes than lines).
    std::vector<std::vector<int>> _mk_cls;
    std::vector<long> _mk_cls_num;
    void marker_classes(long t, long n);
    // Marker m's classes into _mk_cls[m] and _mk_cls_num[m] (order and first:
    // the caller's buffers of n entries).
    void class_marker(long t, long m, long n, std::vector<long>& order, std::vector<long>& first);
    // The candidate test of the interval pair (k1, k2) on the classes of
    // lines its two left markers make: the estimable part and the test are
    // worked on one row a class, so that a pair costs one pass over the lines
    // (the class sums) where the plain test costs tens. False, with nothing
    // done, where the lines fall in more classes than half their number.
    // With pair_environments, a class is also one environment's: the pair's
    // columns in each environment are made orthonormal on its classes.
    bool class_pair_test(long t, long k1, long k2, Hend3_ST& test, double& F, double& p) const;
    // Every interval pair tested without permutations, each on its classes
    // where they pay (else as ItvlPairCoeffMat and pair_F_test): F2, P2 and
    // p_item (row by row) as pair_tests fills them.
    void class_pair_tests(long t, Hend3_ST& test, Mat& F2, Mat& P2, std::vector<double>& p_item);

    struct PairState {
        Mat P_pair;
        std::vector<double> P_list;
        double df1 = 0.0, df2 = 0.0, P_crt = 0.0, F_crt = 0.0;
        std::vector<std::vector<long>> pairs;
        std::vector<std::vector<std::vector<double>>> X;
    };
    std::vector<bool> _fixed;  // set: backup_parameter(false) leaves the trait alone
    std::vector<bool> _saved;
    std::vector<PairState> _backup;
};

#endif
