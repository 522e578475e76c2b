// Candidate selector of populations bred from 4, 8 or 16 founder lines. Every
// marker carries a founder design (F - 1 founder contrast columns per
// observation) instead of one additive column; an interval is tested through
// the designs of its two flanking markers, and candidates are judged on
// p-values: the permutation threshold is a quantile of the per-permutation
// smallest p over all intervals, and the peak filter keeps local minima of p.
//
// Founder-coded crosses give a founder-allele content per founder present
// at a marker (founders that share the marker's allele merged onto the
// lowest); the selector turns them into the same F - 1 contrasts, a merged
// group's content split equally among its founders, so every design of the
// family has the same columns.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_H
#define VARNEX_SELECTION_MK_SLCT_MT_H

#include <vector>

#include "selection/mk_slct.h"

class mk_slct_MT : public virtual mk_slct {
public:
    using Mat = std::vector<std::vector<double>>;

    explicit mk_slct_MT(data* d);
    ~mk_slct_MT() override;

    // The "_plot_marker" block of trait t.
    void output(long t, std::ostream& os, long prec) const override;
    using mk_slct::output;
    // mk_slct::init with the marker designs of the founders; the intervals
    // are every marker that has a right neighbour on its chromosome.
    void init(long permutations) override;
    void plot_itvl() override;
    void calcu_F_crt_1D() override;
    void flt_itvl() override;
    // X = a copy of the founder design of marker mk (0-based over the map).
    virtual void MkCoeffMat(long t, long mk, Mat& X) const;
    // X = the designs of the flanking markers k - 1 and k of interval number k.
    void ItvlCoeffMat(long t, long k, Mat& X) const override;

    // The founder design of marker mk of trait t, read in place.
    const Mat& marker_design(long t, long mk) const;
    // Observed p of every interval of trait t (interval index order).
    const std::vector<double>& interval_p(long t) const { return _P_1D[t]; }
    double critical_p(long t) const { return _P_crt_1D[t]; }
    const std::vector<long>& selected(long t) const { return _slct_itvl[t]; }

    // Critical p from the per-permutation minima: the mean of the order
    // statistics k - 1 and k (0-based) of the ascending minima, k = P x level
    // truncated and clamped to 1 .. P - 1; a single permutation gives its
    // one value. Sorts min_p in place.
    static double permu_p_crt(std::vector<double>& min_p, double level);
    // F - 1 founder contrasts (Hadamard rows 1 .. F - 1) of the founder
    // contents: column g of content belongs to groups[g], whose founders
    // share it equally.
    static void founder_contrasts(const Mat& content, const std::vector<std::vector<long>>& groups, long F,
                                  Mat& out);

protected:
    mk_slct_MT();
    void init_mk_designs(long t) override;
    // The critical p of trait t: without permutations the false-discovery
    // threshold of its p-values p, else the quantile of its per-permutation
    // minima min_p[t].
    // With permutations given (0 or more) those, else the selector's.
    double p_threshold(const std::vector<double>& p, const std::vector<std::vector<double>>& min_p, long t,
                       long permutations = -1) const;
    // The first (last) interval of its chromosome, from the map geometry.
    bool window_starts(long k) const override;
    bool window_ends(long k) const override;

    std::vector<long> _plot_mk;                // marker numbers of the plot block
    std::vector<std::vector<double>> _min_p_1D;  // [t][permutation]
    std::vector<std::vector<double>> _min_p_2D;  // [t][permutation], for the pair selection
    std::vector<std::vector<double>> _plot_val;  // [t][marker]: -log10 of its smallest interval p
    std::vector<std::vector<Mat>> _X_mk_D_MT;    // [t][marker]: founder dominance designs
};

#endif
