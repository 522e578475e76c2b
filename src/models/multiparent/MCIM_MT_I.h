// Interval engine of founder-by-founder epistasis in populations bred from 4,
// 8 or 16 founder lines. It joins the founder-allele QTL model of MCIM_MT to
// the pair pipeline of MCIM_I: a locus pair carries one effect per ordered
// pair of founders (k, l), "AA" k l, F x F cells. Its design is the products
// of the two loci's founder designs (F - 1 contrasts each): (F - 1)^2
// columns, the first locus's column outer. The scan, the selection among the
// 2D peaks (or, without a 2D scan, among the pairs of the mapped QTL) and the
// final model all build the pair design through constr_epi_mat, so an engine
// derived from this one (environments, dominance) tests its own design.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_I_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_I_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "models/epistasis/MCIM_I.h"
#include "models/multiparent/MCIM_MT.h"

class MCIM_MT_I : public virtual MCIM_MT, public virtual MCIM_I {
public:
    MCIM_MT_I(data* d, mk_slct* partner);
    ~MCIM_MT_I() override;

    // Pairs of the trait's 1D QTL kept by a stepwise selection (no 2D scan).
    void MIM() override;
    // Leaves every pair at its 2D peak: slct_epi moves its loci.
    void AdjEpiPos() override;
    // The 2D peaks of every trait kept by a stepwise selection against the
    // trait's QTL, a single peak too. Before it, each pair's loci move onto
    // the QTL (or narrower pair loci) whose support intervals overlap theirs
    // only when the pair's own test passes there; else it stays at its peak,
    // where its F was highest, unless a locus of it lies off the QTL of its
    // chromosome (off_linked_QTL): then it is dropped.
    void slct_epi() override;
    // One mixed model per trait: every QTL's founder effects (fixed) and
    // every pair's founder-pair cells, fixed when the observations leave
    // enough degrees of freedom, else random.
    void full_mdl(long precision) override;
    void O_EpiHeadLine(long t, long loc_width, long width) override;
    void CalcuRC(long t, Vec& var_comp) override;
    void OutputRC(long precision, long width) override;

    // out gets the estimable part of the founder products of two loci
    // (mk_slct_MT_I::estimable_pair). Throws on an empty A or B before touching out; out
    // may be A or B. t is unused.
    virtual void constr_epi_mat(long t, const Mat& A, const Mat& B, Mat& out) const;
    using MCIM_I::constr_epi_mat;
    // Pairs groups of founders of two loci into groups of founder-pair codes
    // k F + l: out[a |B| + b] holds the codes of every k of A[a] (outer) and
    // l of B[b].
    void cross_pdct(std::vector<LVec> A, std::vector<LVec> B, std::vector<LVec>& out) const;

    // The pair effect labels of F founders: AA11 ... AAFF, the first
    // locus's founder outer.
    static std::vector<std::string> pair_labels(long F);

    // The pair effect count of trait t's model: (pairs x F + QTL) x F.
    static long pair_test_num(long F, long nQTL, long nEpi) { return (nEpi * F + nQTL) * F; }
    // Whether the fixed pair model of nQTL QTL, nEpi pairs and cof covariates
    // leaves too few degrees of freedom among n observations: the pairs are
    // then random.
    static bool pairs_random(long F, long nQTL, long nEpi, long cof, long n);
    // The message of a trait whose pairs are fitted as random.
    static void warn_pairs_random();

protected:
    // The variance of trait t's pair e over the population's founder pairs at
    // its two loci (each line's probability of founder k at the first locus
    // times that of l at the second); fixed cells are taken less what their
    // sampling noise adds (their covariance, _AA_eff_cov, after a Gibbs fit;
    // else their SEs, _AA_eff_3). Adds to
    // `unresolved` the part that the lines' founder probabilities leave
    // open (HeritFunc::unresolved_variance); with fit (the pair's own),
    // only the open directions beyond noise (bound_open).
    double pair_variance(long t, long e, double& unresolved, const JointFit* fit = nullptr) const;
    // pair_variance bounded by what the pair's own founder-pair columns
    // explain beyond noise against the trait's QTL and other pairs
    // (pair_main_fit, bound_by_fit): a pair whose cells ride on noise keeps
    // no more than its fit; the rest goes to left_out. Its open part counts
    // only the directions beyond noise: what noise puts in a badly resolved
    // direction stays with the residual.
    double fitted_pair_variance(long t, long e, double& unresolved, double& left_out);
    // QTL_variance of trait t's QTL q; with pairs in the model bounded by
    // the QTL's fit before any pair (QTL_main_fit): a pair aliased with the
    // QTL does not raise its share.
    double fitted_QTL_variance(long t, long q, double& unresolved, double& left_out);
    // The fit of trait t's pair e's founder-pair columns (no environments)
    // against the trait's QTL and its other pairs.
    JointFit pair_main_fit(long t, long e) override;

    // For derived engines: the most-derived class builds the virtual bases.
    MCIM_MT_I();
    LVec _pairs_random;  // per trait: 1 when its pairs were fitted as random
    // [t][e]: 1 when pair e is shown on its joint test alone (no cell
    // reached the effect level): its share is printed all the same.
    std::vector<LVec> _pair_joint_shown;
    // The p that the heritability row of trait t's pair e is judged on.
    double pair_rc_p(long t, long e) const;
    double pair_share_p(long t, long e) const override;
    // Trait t's pairs but pair skip, on the engine's own pair design.
    void pair_background(long t, long skip, std::vector<Mat>& out) const override;

    // One work item of the 2D scan: locus j's founder designs made once per
    // item, locus i's once per row, their products tested at every point.
    void scan_pair_item(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item,
                        bool write_cells, std::size_t first_row = 0, std::size_t end_row = ALL_ROWS) override;
    // The items are few pairs of candidate intervals, each costly (every
    // point tests the estimable founder-pair columns): scanned row by row.
    bool pair_rows_apart() const override { return true; }
    // Pushes trait t's pairs after its QTL groups: fixed groups (with_env:
    // each followed by its random by-environment group) or random factors
    // (with_env: every pair's by-environment factor after them all).
    void push_founder_pairs(long t, mixed_model_MT& mt, bool random, bool with_env);
    // The pair effect rows of trait t (head line first): pair e's founder-pair
    // cells from the fixed group nE - 1 - e, or with random pairs from the
    // random factor rand_back + nE - e; then the cells that more(e, row)
    // writes, when given (it answers whether any of them is significant).
    void founder_pair_rows(long t, const mixed_model& mm, bool random, long rand_back, long precision, long w, long cw,
                           const std::function<bool(long, std::ostream&)>& more = nullptr);
    // Pushes trait t's pairs as groups: the founder products of the two
    // loci's pooled founder columns (random; with env followed by their
    // by-environment block), then the groups (kind 2), one per pair of
    // founder groups of its loci.
    void push_AA_pairs(long t, mixed_model_MT& mt, bool with_env = false);
    // The pair effect rows of trait t from such groups (head line first),
    // with env their by-environment cells after the pair's cells; a row is
    // kept when a group p (of either) is below g_SL_QTL.
    void group_pair_rows(long t, const mixed_model_MT& mt, long precision, long w, long cw, bool with_env = false);
    // The entry and stay level of a pair: g_SL_QTL over every pair of test
    // points 1 cM apart over the genome (Sidak), whatever the scan step.
    double pair_level() const;
    // Whether trait t's pair e, at the loci its lists hold, passes its own
    // test against the trait's QTL: a pair with two distinct loci and
    // something estimable that select_pairs keeps on its own.
    bool pair_passes_alone(long t, long e);
    // Whether two loci (interval, position) lie at least the test window
    // apart: two loci closer than that are one QTL, not a pair.
    bool loci_apart(long i, double pi, long j, double pj) const;
    // Whether a locus (interval, position, support interval [left, right])
    // of trait t lies on a chromosome that carries a QTL of the trait, yet
    // neither overlaps the support interval of one there nor lies within
    // the test window of one.
    bool off_linked_QTL(long t, long itvl, double pos, double left, double right) const;
    // Only intervals whose nearest points lie the test window apart.
    bool pair_item_allowed(long i, long j) const override;
    // Removes trait t's pairs whose rows were not shown; whether any was.
    bool drop_unshown_pairs(long t);
    // The pairs not shown first (a QTL that a pair aliased with it hid is
    // judged again once the pair has left), else the weakest QTL not shown.
    bool drop_unshown_items(long t) override;
    // Fits trait t's final model until every QTL and pair in it is shown:
    // readies its lists, sets its test count tests(nQ, nE) and whether its
    // pairs are random (random_of(nQ, nE), with the message), empties its
    // rows, then fit(nQ, nE, random); the pairs whose rows are not shown
    // leave the model, else the weakest QTL not shown, and the model is
    // fitted again, so that no variance share belongs to an effect the
    // report does not show.
    void fit_shown_pairs(long t, const std::function<long(long, long)>& tests,
                         const std::function<bool(long, long)>& random_of,
                         const std::function<void(long, long, bool)>& fit);
    // The p of trait t's pair e tested against the trait's QTL and its other
    // pairs, on the engine's own pair design (that of the selection).
    double pair_test_p(long t, long e);
    // Whether that test passes the pair level: the pair explains something
    // beyond noise once the QTL are in, not what a QTL next to it does.
    bool pair_supported(long t, long e) override;
    // Keeps the candidates of trait t (designs X, test against its QTL)
    // that a stepwise selection keeps; returns their indices.
    virtual LVec select_pairs(long t, const std::vector<Mat>& X);
};

#endif
