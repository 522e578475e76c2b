// Candidate selector of the triplet engines with the 3D scan. After the 1D
// and pair selections it tests the additive-by-additive-by-additive
// interaction of interval triplets built around the trait's candidate pairs
// (each pair run's first x second intervals against every third interval of
// the map), keeps the local peaks of the 3D F grid above the permutation (or
// false-discovery) threshold that survive a stepwise selection, grows them
// into support boxes for the 3D scan and hands them out as cofactors of every
// tested triplet outside the test window.
//
// Triplet lists: per trait three parallel lists of interval numbers; entry u
// of the three forms triplet u.
#ifndef VARNEX_SELECTION_MK_SLCT_T_H
#define VARNEX_SELECTION_MK_SLCT_T_H

#include <vector>

#include "selection/mk_slct_I.h"

class mk_slct_T : virtual public mk_slct_I {
public:
    // Per trait three parallel lists of interval numbers.
    using TripletLists = std::vector<std::vector<std::vector<long>>>;

    explicit mk_slct_T(data* d);
    ~mk_slct_T() override;

    using mk_slct::output;
    using mk_slct_I::cofactor_mat;

    // plot_itvl_triplet, calcu_F_crt_3D, flt_itvl_triplet,
    // itvl_triplet_mdl_slct. Needs ScltMkItvl and SlctMkItvlPair on this
    // object first; once per object.
    void SlctMkItvlTriplet() override;
    // Cofactor columns for testing the triplet of interval numbers (i, j, k)
    // of trait t: every kept triplet on other linkage groups, and on the same
    // groups every one that shares no marker with the tested triplet at one
    // position and lies at least the test window away at one position. False
    // when the trait has no kept triplet. Called from the worker threads of
    // the 3D scan: reads only and reuses the storage of M's columns.
    bool cofactor_mat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) override;
    // out = per trait the triplets the 3D scan tests: the kept triplets grown
    // into support boxes, each triplet's numbers ascending, sorted, each once.
    void candi_itvl_triplet(std::vector<std::vector<std::vector<long>>>& out) override;
    // The 1D and pair blocks (two decimals), then the
    // "_plot_interval_triplet_interaction" block.
    void output(long t, std::ostream& os, long prec) const override;

    virtual void plot_itvl_triplet();
    // Interaction columns of the triplet of interval numbers (i, j, k):
    // AAA_L, AAA_R. Reuses the storage of M's columns.
    virtual void ItvlTripletCoeffMat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) const;
    virtual void itvl_triplet_mdl_slct();

    // Reads the pair run of the trait's candidate pairs that starts at pos
    // (first intervals climbing by at most one from pair to pair); pos moves
    // to the next run. first / second: the run's distinct intervals, ascending.
    void get_scan_buf_2D(long t, long& pos, std::vector<long>& first, std::vector<long>& second) const;
    void init_F_itvl_triplet(long t);
    void calcu_F_crt_3D();
    void flt_itvl_triplet();
    // Whether a run of neighbouring intervals of the ascending list v ends
    // below (left) or above (right) position i: the list's end, a linkage
    // group boundary or a gap of more than one interval number.
    bool left_edge(const std::vector<long>& v, long i) const;
    bool right_edge(const std::vector<long>& v, long i) const;

    // Read access for the engine's report and for tests.
    const std::vector<std::vector<long>>& itvl_axis(long t) const { return _itvl_axis[t]; }
    const std::vector<std::vector<long>>& slct_itvl_triplet(long t) const { return _slct_itvl_triplet[t]; }
    // Observed F of the cell (a, b, k) of trait t (0.0 when not tested).
    double F_3D(long t, long a, long b, long k) const;
    double F_crt_3D(long t) const { return _F_crt_3D[t]; }
    double P_crt_3D(long t) const { return _P_crt_3D[t]; }

protected:
    // The triplet models hold the pairs' intervals.
    bool interval_designs_after_pairs() const override { return true; }
    bool interval_designs_read_dense() const override { return true; }
    mk_slct_T();

    // Offset of cell (a, b, k) in the trait's grid.
    std::size_t cell(long t, long a, long b, long k) const;
    // A trait has a triplet threshold only when its triplet tests ran with
    // non-degenerate degrees of freedom; otherwise it keeps no triplet.
    bool has_threshold_3D(long t) const;
    // Window lo..hi around position a of the axis v for the peak filter: at
    // most two steps each way within one run of neighbouring intervals.
    void axis_window(const std::vector<long>& v, long a, long& lo, long& hi) const;

    std::vector<std::vector<std::vector<long>>> _itvl_axis;
    std::vector<std::vector<std::vector<long>>> _candi_itvl_pair;
};

#endif
