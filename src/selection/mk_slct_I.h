// Candidate selector of the epistasis engines. After the 1D selection it tests
// every pair of marker intervals for additive-by-additive epistasis against
// the trait's background and 1D candidates, keeps the local peaks above the
// permutation (or false-discovery) threshold that survive a stepwise
// selection, grows them into support rectangles for the 2D scan and hands
// them out as cofactors of every tested pair outside the test window.
//
// Pair list: two parallel lists of interval numbers, list 0 the first and
// list 1 the second intervals; entry u of both forms pair u, first < second.
#ifndef VARNEX_SELECTION_MK_SLCT_I_H
#define VARNEX_SELECTION_MK_SLCT_I_H

#include <functional>
#include <memory>

#include "selection/mk_slct.h"
#include "stats/PermuKernel.h"

class mk_slct_I : virtual public mk_slct {
public:
    explicit mk_slct_I(data* d);
    ~mk_slct_I() override;

    using mk_slct::cofactor_mat;
    using mk_slct::output;

    // plot_itvl_pair, calcu_F_crt_2D, flt_itvl_pair, itvl_pair_mdl_slct.
    // Needs ScltMkItvl on this object first; once per object.
    void SlctMkItvlPair() override;
    // Cofactor columns for testing the pair of interval numbers (i, j) of
    // trait t: every selected pair unless both its intervals lie within the
    // test window of the tested ones. False when the trait has no selected
    // pair. Reads only; reuses the storage of M's columns.
    bool cofactor_mat(long t, long i, long j, std::vector<std::vector<double>>& M) override;
    // The same columns as groups held where the selector keeps them (a
    // pair's columns a group, in M's order): no copies; valid while the
    // selection is unchanged.
    // With entries, entries[k] is not null where group k is kept by its
    // entries (see build_pair_designs; out[k] then names an empty design,
    // good only as a name): a scan's engine reads those there. Without it
    // out names every group, but only as names where some are so kept.
    bool cofactor_groups(long t, long i, long j, std::vector<const std::vector<std::vector<double>>*>& out,
                         std::vector<const std::vector<PermuKernel::SparseColumn>*>* entries = nullptr) const;
    // out = per trait the pairs the 2D scan tests: the selected pairs grown
    // into support rectangles, sorted, each once.
    void candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& out) override;
    // The 1D block (two decimals), then the "_plot_interval_interaction" block.
    void output(long t, std::ostream& os, long prec) const override;

    virtual void plot_itvl_pair();
    // Epistasis columns of the pair of interval numbers (i, j): AA_L, AA_R.
    // Called from several threads at once; writes only M.
    virtual void ItvlPairCoeffMat(long t, long i, long j, std::vector<std::vector<double>>& M) const;
    virtual void flt_itvl_pair();
    virtual void calcu_F_crt_2D();
    // Set while the pairs are held at one level with another scan of the run:
    // called by calcu_F_crt_2D with trait t's pair maxima in order of the
    // permutations, it returns the top of them that the threshold leaves (see
    // ScanFunc::shared_top); the stricter of that and the selection level
    // holds.
    // With two locus sides the maxima are those of each class of test
    // (mk_slct::test_class; the one-locus classes empty) and the top holds
    // for each class's own maxima (see _F_crt_class).
    std::function<long(long, const std::vector<std::vector<double>>&)> _pair_top;
    // Per trait and test class: the maxima of the pair tests in order of the
    // permutations and the critical F (0 where a class has no test), set
    // where the pairs of two locus sides are held at one level.
    std::vector<std::vector<std::vector<double>>> _max_F_class;
    std::vector<std::vector<double>> _F_crt_class;
    // The critical F of the pair of interval numbers (i, j) of trait t.
    double pair_crt(long t, long i, long j) const;
    virtual void itvl_pair_mdl_slct();

    // A trait has a pair threshold only when its pair tests ran with
    // non-degenerate degrees of freedom; otherwise it gets no pairs.
    bool has_threshold_2D(long t) const;
    // The pair peak filter of every trait: with has(t), the interval pairs
    // (a < b) whose value grid(t)[a][b] reaches the trait's critical value
    // crt[t] and no cell of whose window (the peak windows of a and b) has a
    // better one (see keep_itvl_peaks); pairs that share a marker are left
    // out. Then the pairs' columns.
    // With hold, where the pair selection fits its models by environment
    // blocks (see hold_pair_designs), the pairs' columns are held back.
    void keep_pair_peaks(const std::function<bool(long)>& has,
                         const std::function<const std::vector<std::vector<double>>&(long)>& grid,
                         const std::vector<double>& crt, bool lower, bool hold = false);
    // Interval indices (a, b), a < b, of item w of the pair work list of n
    // intervals (ordered by a, then b).
    static void pair_of_item(long w, long n, long& a, long& b);

    // Support-rectangle limits: a direction grows on while the new row or
    // column lies within this distance of the selected pair's locus.
    static constexpr double SUPPORT_ZONE_CM = 10.0;

protected:
    mk_slct_I();
    // The permutations of the pair tests: the selector's.
    virtual long pair_permu_times() const;
    bool code_products() const override { return true; }

    // The thread line of the pair tests (and the process thread count when
    // one was given).
    static void announce_pair_threads();
    // The test of one pair's columns X in the pair tests without
    // permutations: test.F_Test's F and p.
    virtual double pair_F_test(Hend3_ST& test, const std::vector<std::vector<double>>& X, double& F) const;
    // The tests of every interval-index pair (a, b), a < b, of trait t on
    // test (prepared, background pushed), the items shared among the
    // threads: F2[a][b] the observed F; with P2 also P2[a][b] the observed p
    // and ext folds every permutation's smallest p, else its largest F.
    // Without permutations p_item[w] is the p of item w (pair_of_item
    // order). Sets the degrees of freedom of the trait from the last item.
    // The same bits for any thread count. With test1 (two locus sides,
    // prepared with side 1's orders) a pair of two side-1 intervals is
    // tested on test1 only, a pair with one interval on each side on both,
    // each test's permuted values folded into ext.
    // With across (up to two engines, the second may be null) a pair across
    // the sides is tested on these instead; with class_ext the
    // permuted values of each pair class also fold into its own row
    // (mk_slct::test_class).
    void pair_tests(long t, Hend3_ST& test, std::vector<std::vector<double>>& F2,
                    std::vector<std::vector<double>>* P2, std::vector<double>& ext, std::vector<double>& p_item,
                    Hend3_ST* test1 = nullptr, Hend3_ST* const* across = nullptr,
                    std::vector<std::vector<double>>* class_ext = nullptr);
    // out = trait t's selected pairs grown into support rectangles (two
    // lists, sorted, each pair once). p_at(a, b) is the p of the cell of
    // interval indices a, b and log_p_at(a, b) its natural log (read where p
    // underflows, see StatFunc::DropOff): a direction grows on while its new
    // row or column lies within SUPPORT_ZONE_CM of the pair or holds a p
    // below g_drop_off times the pair's own.
    void pair_rectangles(long t, const std::function<double(long, long)>& p_at,
                         const std::function<double(long, long)>& log_p_at,
                         std::vector<std::vector<long>>& out) const;
    // The support box of a peak over D axes (2 or 3): lo[d] and hi[d] start
    // at the peak's index on axis d. Axis by axis, each end takes one more
    // index (down, then up) while the last one taken stood near(d, index)
    // the peak's locus or made strong(l, h) the box l..h of the new slice,
    // and never past where starts(d, index) (ends(d, index)) a run of axis d.
    static void support_box(int D, long* lo, long* hi, const std::function<bool(int, long)>& starts,
                            const std::function<bool(int, long)>& ends, const std::function<bool(int, long)>& near,
                            const std::function<bool(const long*, const long*)>& strong);

    // Left (L) and right (R) flanking products of the pair (i, j) of the
    // code tables X and Y: M[0] = X[i-1] Y[j-1], M[1] = X[i] Y[j].
    void pair_products(const std::vector<std::vector<double>>& X, const std::vector<std::vector<double>>& Y, long i,
                       long j, std::vector<double>& L, std::vector<double>& R) const;
    // AA_L, AD_L, DA_L, DD_L, AA_R, AD_R, DA_R, DD_R of the pair (i, j).
    void pair_full_coeff(long t, long i, long j, std::vector<std::vector<double>>& M) const;
    // The pair columns (AA_L, AA_R; with full those of pair_full_coeff),
    // each times every environment indicator, environments inner: the
    // columns of every pair selector with environments. Called from the pair
    // tests' threads; reuses the storage of M's columns.
    void env_pair_coeff(long t, long i, long j, bool full, std::vector<std::vector<double>>& M) const;
    // The p of the F test of filtered pair u of trait t against the
    // background, the one-locus intervals, the intervals of pair u and of the
    // pairs others, and the pair columns of others: a pair is judged beside
    // its own loci and the pairs in the model, not beside the loci of every
    // pair filtered (tens of them when many pass, founder designs of a dozen
    // columns each, would leave no degrees of freedom to test anything).
    // Needs the pairs' members among _slct_itvl[t] with their _itvl_X.
    double pair_model_p(long t, long u, const std::vector<long>& others, const std::vector<long>& one_locus);
    // The stepwise selection (forward entry of the smallest p, then backward
    // removal of the largest, both at level) among trait t's filtered pairs,
    // each tested by pair_model_p: the positions of the pairs kept.
    std::vector<long> pair_stepwise(long t, const std::vector<long>& one_locus, double level);
    // Where trait t's pair models can be fitted by environment blocks (see
    // mk_slct::env_blocks; one locus side, every interval of _slct_itvl[t]
    // and every filtered pair with columns held by env_held_design): the
    // fit, with each interval and then each pair a candidate, in
    // _pair_blocks; null otherwise. pair_model_p then fits its models so.
    void prepare_pair_blocks(long t);
    // The fit of prepare_pair_blocks: candidate k < intervals is interval
    // _slct_itvl[t][k], candidate intervals + u filtered pair u.
    struct PairBlocks;
    std::unique_ptr<PairBlocks> _pair_blocks;
    // In many environments (mk_slct::env_blocks, one locus side, two or more
    // pairs) the m filtered pairs' designs, E columns of every record each,
    // are not built while the selection fits them by blocks: true, and
    // _itvl_pair_flanks[t][u] the columns that pair u's design multiplies by
    // the environments (its _itvl_pair_X entry left empty); false, nothing
    // held, otherwise.
    bool hold_pair_designs(long t, std::size_t m);
    // Whether trait t's pair designs are held so.
    bool pair_designs_held(long t) const;
    // Trait t's held pair designs built as the later stages read them, and
    // where interval_designs_after_pairs() those of the intervals of
    // _slct_itvl[t] left unbuilt with them (else they stay empty: E columns
    // of every record each that no later stage reads); nothing is held after.
    // For the scan alone (for_scan, and no later stage reading the pairs'
    // designs) each pair's design is kept by its entries where every column
    // is kept so (_itvl_pair_entries[t][u]; its _itvl_pair_X entry empty):
    // the scan's engines read them there.
    void build_pair_designs(long t, bool for_scan = false);
    // [t][u]: pair u's design by its entries, or empty (see build_pair_designs).
    std::vector<std::vector<std::vector<PermuKernel::SparseColumn>>> _itvl_pair_entries;
    // Whether a stage after the pair selection reads the intervals' designs
    // (_itvl_X) of the selection (a selection of triplets does).
    virtual bool interval_designs_after_pairs() const { return false; }
    std::vector<std::vector<std::vector<std::vector<double>>>> _itvl_pair_flanks;
    // A selected interval s against a tested interval with flanking markers
    // (L, R) on group g: clear when none of the four marker distances is 0,
    // far when all four reach the test window.
    void window_side(long s, long g, long L, long R, bool& clear, bool& far) const;

private:
    // The steps of pair_tests.
    struct PairRun;
};

#endif
