/*
 * Finds, tests and fits pairs of loci whose founder effects depend on each other. A
 * two-dimensional scan gives candidate peaks, slct_epi moves them onto known QTL where they still
 * pass and keeps those the stepwise selection accepts, and MIM instead tries the pairs among the
 * QTL themselves. The final model is refitted until every remaining item is shown, and its effects
 * are stored per trait for CalcuRC and the report. The lists of intervals, positions, ranges and
 * designs share one pair index, so a pair has to leave all of them together.
 */
#include "models/multiparent/MCIM_MT_I.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_MT_I.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_I::MCIM_MT_I(data* d, mk_slct* partner) : MCIM(d, partner) { init_founders(); }

MCIM_MT_I::MCIM_MT_I() = default;

MCIM_MT_I::~MCIM_MT_I() = default;

// ------------------------------------------------------------------ designs

void MCIM_MT_I::constr_epi_mat(long, const Mat& A, const Mat& B, Mat& out) const {
    // Empty input is an error, whereas an empty result is a normal answer: it means that the pair
    // has no column left to test, and callers check for it.
    if (A.empty() || B.empty()) throw "Empty matrix! MCIM_MT_I::constr_epi_mat";
    if (&out == &A || &out == &B) {
        // The columns read A and B while out is written.
        const Mat a(A), b(B);
        constr_epi_mat(0, a, b, out);
        return;
    }
    // Only the columns are wanted here, so no map back to the founder cells is asked for;
    // push_founder_pairs does ask for one.
    mk_slct_MT_I::estimable_pair(A, B, _founders, out, nullptr);
}

// Makes one group of founder-pair codes for every pair of groups, with the groups of A outer. For
// F = 4 the groups {0, 1} and {2} give {0 x 4 + 2, 1 x 4 + 2} = {2, 6}. A and B are copies, so out
// may be one of the caller's own input lists.
void MCIM_MT_I::cross_pdct(std::vector<LVec> A, std::vector<LVec> B, std::vector<LVec>& out) const {
    const long F = _founders;
    // A number outside 0 to F - 1 would produce another pair's code: with F = 4, k = 0 and l = 4
    // give 4, which is also k = 1 and l = 0.
    auto check = [F](const std::vector<LVec>& G) {
        for (const LVec& g : G)
            for (long k : g)
                if (k < 0 || k >= F) throw "A founder outside the cross! MCIM_MT_I::cross_pdct";
    };
    check(A);
    check(B);
    out.assign(A.size() * B.size(), LVec());
    for (std::size_t a = 0; a < A.size(); ++a)
        for (std::size_t b = 0; b < B.size(); ++b) {
            LVec& cell = out[a * B.size() + b];
            for (long k : A[a])
                for (long l : B[b]) cell.push_back(k * F + l);
        }
}

// --------------------------------------------------------------------- scan

void MCIM_MT_I::scan_pair_item(long t, long i, long j, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item,
                               bool write_cells, std::size_t first_row, std::size_t end_row) {
    const double Li = _data->M_dst(_data->LG(i), _data->SN_to_mk(i) + 1);
    const double Lj = _data->M_dst(_data->LG(j), _data->SN_to_mk(j) + 1);
    // Buffers of the thread, reused from item to item: no test point
    // allocates once they have grown.
    thread_local Vec pts_i, pts_j;
    thread_local Mat A;
    thread_local std::vector<Mat> B;
    ScanFunc::grid_points(Li, g_wk_spd, pts_i);
    ScanFunc::grid_points(Lj, g_wk_spd, pts_j);
    // The buffer grows but does not shrink, so it may still hold designs of an earlier, longer
    // interval. Loops over it have to stop at pts_j.size(), not at B.size().
    if (B.size() < pts_j.size()) B.resize(pts_j.size());
    // The designs of the second locus do not depend on the row, so they are built once here and
    // reused for each point of the first locus.
    for (std::size_t c = 0; c < pts_j.size(); ++c) MCIM_MT::xA(B[c], t, j, pts_j[c]);
    // A pair's cells in one environment are zero off its records: summed
    // over them only. Its cells are functions of the lines' founders at the
    // four flanking markers, a few hundred classes however many lines:
    // summed by class where they are well fewer than the lines.
    auto* permu = dynamic_cast<Hend3_Permu*>(test);
    // The cast gives null for a test without permutations, and the summing options and the classes
    // are then left alone.
    if (permu) {
        permu->SumRuns(true);
        permu->SumClasses(true);
    }
    // The pair's classes: the lines by their founder probabilities at every
    // point of both loci (the founders at the four flanking markers), found
    // once for the pair whatever rows this piece takes, so that every
    // thread's tests of the pair sum by the same classes.
    thread_local LVec classes;
    thread_local std::vector<const double*> cols;
    // Withdraws the class table from this thread on every way out, an exception included. The
    // table points into a buffer that the next item refills, so it must not stay in force after
    // this call.
    struct ClearClasses {
        ~ClearClasses() { Hend3_Permu::ThreadClasses(nullptr, 0); }
    } clear_classes;
    constexpr long CLASS_LINES = 256;  // fewer lines gain nothing by classes
    if (permu && _permu_num >= 1) {
        thread_local std::vector<Mat> Ai;
        if (Ai.size() < pts_i.size()) Ai.resize(pts_i.size());
        // Holds bare pointers into the columns of Ai and B. Neither may be resized or refilled
        // until ClassesOf has read them, which is why Ai is grown before the first pointer is
        // taken.
        cols.clear();
        for (std::size_t r = 0; r < pts_i.size(); ++r) {
            MCIM_MT::xA(Ai[r], t, i, pts_i[r]);
            for (const Vec& col : Ai[r]) cols.push_back(col.data());
        }
        for (std::size_t c = 0; c < pts_j.size(); ++c)
            for (const Vec& col : B[c]) cols.push_back(col.data());
        // A pair without points or without a design counts as 0 lines and so falls below the
        // minimum for classes.
        const long lines = pts_i.empty() || Ai[0].empty() ? 0 : static_cast<long>(Ai[0][0].size());
        // Classes need columns of one common length, as a single line number indexes all of them.
        // One column of another length turns them off for the whole pair.
        bool same = lines >= CLASS_LINES;
        for (std::size_t r = 0; r < pts_i.size() && same; ++r)
            for (const Vec& col : Ai[r]) same = same && static_cast<long>(col.size()) == lines;
        for (std::size_t c = 0; c < pts_j.size() && same; ++c)
            for (const Vec& col : B[c]) same = same && static_cast<long>(col.size()) == lines;
        // For 1000 lines the limit passed is 500 classes. Only a positive result installs the
        // table; otherwise the tests sum line by line.
        const long G = same ? Hend3_Permu::ClassesOf(cols.data(), static_cast<long>(cols.size()), lines,
                                                     lines / 2, classes)
                            : -1;
        if (G > 0) Hend3_Permu::ThreadClasses(classes.data(), G);
    }
    // The first callback sets A for a grid row and the second combines that A with a column's B.
    // They share A, so the row callback has to run before the cells of its row.
    scan_pair_grid(
        t, i, j, orders, test, item, write_cells, pts_i, pts_j, [&](std::size_t r) { MCIM_MT::xA(A, t, i, pts_i[r]); },
        [&](std::size_t c, Mat& M) {
            constr_epi_mat(t, A, B[c], M);
            // Nothing estimable beyond the loci's founder effects: a column of
            // zeros, which tests nothing (F 0).
            if (M.empty()) M.assign(1, Vec(A[0].size(), 0.0));
        },
        first_row, end_row);
}

// ---------------------------------------------------------------- selection

MCIM::LVec MCIM_MT_I::select_pairs(long t, const std::vector<Mat>& X) {
    // The designs of the chosen QTL go in first as background, so a pair is judged by what it adds
    // to them. The result holds indices into X, not pair numbers, and callers have to keep the two
    // in step.
    std::unique_ptr<Hend3_ST> h(init_Hend3(t, 0));
    if (t < static_cast<long>(_X_QTL.size()))
        for (const Mat& Q : _X_QTL[t]) h->PushBackX(Q);
    const std::vector<long> kept = h->ModelSlct(X, pair_level(), pair_level(), 2, false);
    return LVec(kept.begin(), kept.end());
}

double MCIM_MT_I::pair_level() const {
    // A pair is the best of every pair of loci of the genome: its test is
    // judged at the experiment-wise level over the pairs of points 1 cM
    // apart. The count rests on the map's length, not on the scan step: a
    // finer walk adds points that test nearly the same loci, and a coarser
    // one must not loosen the level.
    const double K = std::max(2.0, std::ceil(_data->ttl_dst()));
    // K = 100 gives 4950 pairs, and with g_SL_QTL = 0.05 the level is 1 - 0.95^(1/4950), about
    // 0.00001. The floor of 2 on K makes the exponent 1 at least there, so a tiny map is judged at
    // g_SL_QTL itself instead of dividing by zero.
    return 1.0 - std::pow(1.0 - g_SL_QTL, 2.0 / (K * (K - 1.0)));
}

// Tests one pair at its current loci as the only candidate. Loci too close together and a design
// with no columns fail before a model is fitted.
bool MCIM_MT_I::pair_passes_alone(long t, long e) {
    const long i = _epi_itvl[t][0][e], j = _epi_itvl[t][1][e];
    const double pi = _epi_pos[t][0][e], pj = _epi_pos[t][1][e];
    if (!loci_apart(i, pi, j, pj)) return false;
    Mat A, B;
    std::vector<Mat> X(1);
    MCIM_MT::xA(A, t, i, pi);
    MCIM_MT::xA(B, t, j, pj);
    constr_epi_mat(t, A, B, X[0]);
    return !X[0].empty() && select_pairs(t, X).size() == 1;
}

// Loci on different linkage groups are apart at once. On one group the distance counts from the
// group's start: an interval starting at 40 with offset 3 and one starting at 50 with offset 1 lie
// |43 - 51| = 8 apart, too close for a window of 10. A distance equal to the window is enough.
bool MCIM_MT_I::loci_apart(long i, double pi, long j, double pj) const {
    if (_data->LG(i) != _data->LG(j)) return true;
    return std::fabs(_data->M0_M_dst(i) + pi - _data->M0_M_dst(j) - pj) >= g_test_wnd;
}

bool MCIM_MT_I::pair_item_allowed(long i, long j) const {
    if (_data->LG(i) != _data->LG(j)) return true;
    // The end of the first interval is compared with the start of the second, so the first has to
    // be the left one.
    if (i > j) std::swap(i, j);
    // The nearest points of the two intervals.
    const double Li = _data->M_dst(_data->LG(i), _data->SN_to_mk(i) + 1);
    // For i equal to j this measures the interval from its end to its start, so an interval may be
    // paired with itself only if it is at least as long as the test window.
    return loci_apart(i, Li, j, 0.0);
}

// Does nothing because slct_epi moves the pairs itself, where it can still put one back on its
// peak.
void MCIM_MT_I::AdjEpiPos() {}

// True only if the chromosome of the locus carries a QTL and the locus is clear of every QTL
// there. With a window of 10 and ranges that do not overlap, a locus at 60 is off a QTL at 20. A
// chromosome without a QTL gives false.
bool MCIM_MT_I::off_linked_QTL(long t, long itvl, double pos, double left, double right) const {
    if (t >= static_cast<long>(_QTL_itvl.size()) || t >= static_cast<long>(_QTL_range.size())) return false;
    const long g = _data->LG(itvl);
    bool linked = false;
    for (std::size_t q = 0; q < _QTL_itvl[t].size(); ++q) {
        if (_data->LG(_QTL_itvl[t][q]) != g) continue;
        // Within the test window of a QTL, or overlapping it, a locus is
        // that QTL.
        if (overlap(left, right, _QTL_range[t][0][q], _QTL_range[t][1][q]) ||
            !loci_apart(itvl, pos, _QTL_itvl[t][q], _QTL_pos[t][q]))
            return false;
        linked = true;
    }
    return linked;
}

// Turns the scan's peaks into the final list of pairs. Each trait's pairs are moved towards QTL,
// put back or dropped where the move fails, cleared of repeats, given their designs, and then
// selected jointly. Pairs are erased at several points, so the count m is read again after each of
// them.
void MCIM_MT_I::slct_epi() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _X_epi.assign(T, std::vector<Mat>());
    Mat A, B;
    LVec off_peak;
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_epi_itvl.size()) || _epi_itvl[t].size() < 2) continue;
        long m = static_cast<long>(_epi_itvl[t][0].size());
        // A QTL's position is its 1D peak, which need not be where a pair's
        // F is highest: with founder probabilities between sparse markers a
        // strong pair can fall well short of its level there. A pair moves
        // only where it still passes; else it keeps its peak.
        const std::vector<LVec> peak_itvl = _epi_itvl[t];
        const std::vector<Vec> peak_pos = _epi_pos[t];
        const std::vector<Vec> peak_range = _epi_range[t];
        // Works in place, and the copies above are compared with the result by pair number. No
        // pair may therefore be erased until the loop below is done.
        move_pair_loci(t);
        for (long e = 0; e < m; ++e) {
            bool moved = false;
            for (int l = 0; l < 2; ++l)
                moved = moved || _epi_itvl[t][l][e] != peak_itvl[l][e] ||
                        !CommFunc::FloatEqual(_epi_pos[t][l][e], peak_pos[l][e]);
            // A pair that did not move needs no test here, since the joint selection at the end
            // tests it anyway.
            if (!moved || pair_passes_alone(t, e)) continue;
            for (int l = 0; l < 2; ++l) {
                _epi_itvl[t][l][e] = peak_itvl[l][e];
                _epi_pos[t][l][e] = peak_pos[l][e];
            }
            // Rows 0 and 1 hold the left and right ends for the first locus, rows 2 and 3 those
            // for the second. That is why the test below reads rows 2l and 2l + 1.
            for (int r = 0; r < 4; ++r) _epi_range[t][r][e] = peak_range[r][e];
            // A peak with a locus away from the QTL of its own chromosome is
            // that QTL's pair seen through a linked locus: it is judged where
            // its test failed, on the QTL, and dropped.
            bool off = false;
            for (int l = 0; l < 2; ++l)
                off = off || off_linked_QTL(t, peak_itvl[l][e], peak_pos[l][e], peak_range[2 * l][e],
                                          peak_range[2 * l + 1][e]);
            if (off) off_peak.push_back(e);
        }
        // Erases from the highest number down. Taking pair 1 out before pair 4 would shift pair 4
        // to place 3, and the wrong pair would go.
        for (auto it = off_peak.rbegin(); it != off_peak.rend(); ++it) erase_pair(t, *it);
        off_peak.clear();
        // Two peaks moved onto the same two QTL would now be the same pair twice.
        drop_repeated_pairs(t);
        m = static_cast<long>(_epi_itvl[t][0].size());
        // Built only now that the loci are final, so each design belongs to the position its pair
        // is reported at.
        _X_epi[t].assign(static_cast<std::size_t>(m), Mat());
        for (long e = 0; e < m; ++e) {
            MCIM_MT::xA(A, t, _epi_itvl[t][0][e], _epi_pos[t][0][e]);
            MCIM_MT::xA(B, t, _epi_itvl[t][1][e], _epi_pos[t][1][e]);
            constr_epi_mat(t, A, B, _X_epi[t][e]);
        }
        // A peak with both loci together (a pair moved onto one QTL would
        // be), or one with nothing estimable beyond its loci's founder
        // effects, is no pair.
        for (long e = m - 1; e >= 0; --e)
            if (_X_epi[t][e].empty() ||
                !loci_apart(_epi_itvl[t][0][e], _epi_pos[t][0][e], _epi_itvl[t][1][e], _epi_pos[t][1][e]))
                erase_pair(t, e);
        m = static_cast<long>(_epi_itvl[t][0].size());
        if (m == 0) continue;
        // Every pair is tested, a single one too.
        const LVec sel = select_pairs(t, _X_epi[t]);
        // The numbers in sel were taken before any erasing; going backwards keeps every pair not
        // yet visited at its old number.
        for (long e = m - 1; e >= 0; --e)
            if (std::find(sel.begin(), sel.end(), e) == sel.end()) erase_pair(t, e);
    }
}

// Replaces whatever pairs the tables held by those found among the trait's QTL. Three QTL give the
// candidates (0,1), (0,2) and (1,2), which are selected jointly. A trait with fewer than two QTL,
// or with no testable pair, keeps empty lists.
void MCIM_MT_I::MIM() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _epi_itvl.assign(T, std::vector<LVec>(2));
    _epi_pos.assign(T, std::vector<Vec>(2));
    _epi_range.assign(T, std::vector<Vec>(4));
    _X_epi.assign(T, std::vector<Mat>());
    Mat A, B;
    for (long t = 0; t < _trait_num; ++t) {
        const long nQ = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
        if (nQ < 2) continue;
        std::vector<Mat> X;
        // Records which two QTL each design came from. Pairs that are too close or have no columns
        // are skipped, so the place in X alone does not tell.
        std::vector<std::pair<long, long>> ab;
        for (long a = 0; a + 1 < nQ; ++a)
            for (long b = a + 1; b < nQ; ++b) {
                if (!loci_apart(_QTL_itvl[t][a], _QTL_pos[t][a], _QTL_itvl[t][b], _QTL_pos[t][b])) continue;
                MCIM_MT::xA(A, t, _QTL_itvl[t][a], _QTL_pos[t][a]);
                MCIM_MT::xA(B, t, _QTL_itvl[t][b], _QTL_pos[t][b]);
                X.emplace_back();
                constr_epi_mat(t, A, B, X.back());
                if (X.back().empty()) {
                    X.pop_back();
                    continue;
                }
                // Added only after the empty design was ruled out, so that X and ab stay equally
                // long.
                ab.emplace_back(a, b);
            }
        if (X.empty()) continue;
        const LVec sel = select_pairs(t, X);
        for (std::size_t e = 0; e < X.size(); ++e) {
            if (std::find(sel.begin(), sel.end(), static_cast<long>(e)) == sel.end()) continue;
            const long a = ab[e].first, b = ab[e].second;
            _epi_itvl[t][0].push_back(_QTL_itvl[t][a]);
            _epi_itvl[t][1].push_back(_QTL_itvl[t][b]);
            _epi_pos[t][0].push_back(_QTL_pos[t][a]);
            _epi_pos[t][1].push_back(_QTL_pos[t][b]);
            _epi_range[t][0].push_back(_QTL_range[t][0][a]);
            _epi_range[t][1].push_back(_QTL_range[t][1][a]);
            _epi_range[t][2].push_back(_QTL_range[t][0][b]);
            _epi_range[t][3].push_back(_QTL_range[t][1][b]);
            // The design is moved out, not copied: X is local and each of its entries is visited
            // once.
            _X_epi[t].push_back(std::move(X[e]));
        }
    }
}

// --------------------------------------------------------------- full model

void MCIM_MT_I::warn_pairs_random() {
    std::cout << "The degree freedom is not enough for analyzing epistasis as fiexed effect, so set "
                 "epistasis as random!"
              << std::endl;
}

// Decides whether fixed pair effects would use up the degrees of freedom. With 4 founders, 3 QTL,
// 2 pairs and 1 covariate, 3 x 3 + 1 + 3 x 2 x 3 = 28 are needed: 30 observations still allow
// fixed pairs, as 28 is below 29, but 29 observations make them random.
bool MCIM_MT_I::pairs_random(long F, long nQTL, long nEpi, long cof, long n) {
    const long needed = nQTL * (F - 1) + cof + (F - 1) * nEpi * (F - 1);
    return needed >= n - 1;
}

void MCIM_MT_I::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    const long F = _founders;
    size_founder_tables({EffKind::a, EffKind::aa}, false);
    size_pair_tables();
    _pairs_random.assign(static_cast<std::size_t>(_trait_num), 0);
    each_trait_model([&](long t) {
        std::unique_ptr<mixed_model> mm;
        fit_shown_pairs(
            t, [F](long nQ, long nE) { return pair_test_num(F, nQ, nE); },
            [&](long nQ, long nE) { return pairs_random(F, nQ, nE, _cof_num, static_cast<long>(_Y[t].size())); },
            [&](long nQ, long nE, bool random) {
                // Each round builds a new model, because the QTL or pairs in it may have changed.
                // The last one outlives the loop and supplies the variance components.
                mm.reset(init_MLM(t));
                mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
                push_QTL_groups(t, mt);
                push_founder_pairs(t, mt, random, false);
                fit_founder_model(t, mt, nQ, nE, random);
                // The fixed pairs follow the QTL groups.
                founder_QTL_rows(t, mt, random ? 0 : nE, precision, w, cw);
                founder_pair_rows(t, *mm, random, 0, precision, w, cw);
            });
        Vec vc;
        mm->var_cmp(vc);
        CalcuRC(t, vc);
        settle_shown_shares(t);
    });
}

// Fits, judges and drops until drop_unshown_items has nothing more to remove. The three functions
// passed in supply the test count, the choice between fixed and random pairs, and the fit with its
// rows. All three get the counts of the current round, so a trait can go from random to fixed
// pairs once some have left.
void MCIM_MT_I::fit_shown_pairs(long t, const std::function<long(long, long)>& tests,
                                const std::function<bool(long, long)>& random_of,
                                const std::function<void(long, long, bool)>& fit) {
    do {
        ready_pair_trait(t);
        const long nQ = _QTL_num[t];
        const long nE = _epi_num[t];
        _test_nums[t] = std::max(1L, tests(nQ, nE));
        _test_num = _test_nums[t];
        const bool random = nE > 0 && random_of(nQ, nE);
        if (random) warn_pairs_random();
        _pairs_random[t] = random ? 1 : 0;
        // Rows and flags of the round before describe a model that no longer exists, and the new
        // ones are appended, so both lists have to be emptied.
        _QTL_rows[t].clear();
        _QTL_shown[t].clear();
        _epi_rows[t].clear();
        _epi_shown[t].clear();
        fit(nQ, nE, random);
    } while (drop_unshown_items(t));
}

// The second call runs only if no pair was dropped. QTL are thus judged only in a model whose
// pairs have all stayed, as losing a pair can change their results.
bool MCIM_MT_I::drop_unshown_items(long t) { return drop_unshown_pairs(t) || drop_unshown_QTL(t); }

// Uses the same genome-wide level as the selection, so a pair cannot stay in the final model on a
// weaker test than the one that brought it in.
bool MCIM_MT_I::pair_supported(long t, long e) { return pair_test_p(t, e) < pair_level(); }

// Builds the design through the virtual constr_epi_mat, so a derived engine's pairs are tested in
// the form that engine scans.
double MCIM_MT_I::pair_test_p(long t, long e) {
    Mat A, B, tested;
    MCIM_MT::xA(A, t, _epi_itvl[t][0][e], _epi_pos[t][0][e]);
    MCIM_MT::xA(B, t, _epi_itvl[t][1][e], _epi_pos[t][1][e]);
    constr_epi_mat(t, A, B, tested);
    return joint_test_p(t, tested, -1, e);
}

// Appends to out without clearing it. A skip of -1 matches no pair and keeps all of them. Pairs
// without columns are left out, so a place in out is not a pair number.
void MCIM_MT_I::pair_background(long t, long skip, std::vector<Mat>& out) const {
    const long nP = t < static_cast<long>(_epi_itvl.size()) && !_epi_itvl[t].empty()
                        ? static_cast<long>(_epi_itvl[t][0].size())
                        : 0;
    Mat A, B;
    for (long p = 0; p < nP; ++p) {
        if (p == skip) continue;
        MCIM_MT::xA(A, t, _epi_itvl[t][0][p], _epi_pos[t][0][p]);
        MCIM_MT::xA(B, t, _epi_itvl[t][1][p], _epi_pos[t][1][p]);
        out.emplace_back();
        constr_epi_mat(t, A, B, out.back());
        if (out.back().empty()) out.pop_back();
    }
}

double MCIM_MT_I::pair_share_p(long t, long e) const { return pair_rc_p(t, e); }

bool MCIM_MT_I::drop_unshown_pairs(long t) {
    return drop_unshown(_epi_shown[t], [&](long e) { erase_pair(t, e); });
}

// The order of the pushes fixes how the effects are read back. Two random pairs with environments
// go in as C0, C1, CE0, CE1, so counted from the back the pair groups stand behind two interaction
// groups. Fixed pairs go to the fixed part, and only their interactions are random.
void MCIM_MT_I::push_founder_pairs(long t, mixed_model_MT& mt, bool random, bool with_env) {
    const long nP = _epi_num[t];
    std::vector<Mat> C(static_cast<std::size_t>(nP));
    Mat A, B, CE, V;
    for (long p = 0; p < nP; ++p) {
        MCIM_MT::xA(A, t, _epi_itvl[t][0][p], _epi_pos[t][0][p]);
        MCIM_MT::xA(B, t, _epi_itvl[t][1][p], _epi_pos[t][1][p]);
        // Only the part of the pair that its loci's founder effects leave
        // open, its cells mapped back from it.
        if (mk_slct_MT_I::estimable_pair(A, B, _founders, C[p], &V) == 0)
            throw "A pair with nothing estimable reached the final model! MCIM_MT_I::push_founder_pairs";
        // V maps the fitted columns back to the F x F founder cells, so the pair's effects can be
        // read per cell although fewer columns may be fitted.
        mt.tie_pair(p, V);
        if (random) {
            mt.push_back_U(C[p]);
        } else {
            mt.push_back_X(C[p]);
            if (!with_env) continue;
            MatFunc::inter_coeff(C[p], _X_env[t], CE);
            // Centring makes the columns sum to zero within each environment, so they do not
            // compete with the environment effects.
            MatFunc::centre_within_env(CE, _X_env[t]);
            mt.push_back_U(CE);
        }
    }
    if (random && with_env)
        for (long p = 0; p < nP; ++p) {
            MatFunc::inter_coeff(C[p], _X_env[t], CE);
            MatFunc::centre_within_env(CE, _X_env[t]);
            mt.push_back_U(CE);
        }
}

void MCIM_MT_I::founder_pair_rows(long t, const mixed_model& mm, bool random, long rand_back, long precision, long w,
                                  long cw, const std::function<bool(long, std::ostream&)>& more) {
    const long nE = _epi_num[t];
    Vec se;
    std::ostringstream row;
    row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    // Written before any row is appended, so the heading is entry 0; a trait without pairs gets
    // none.
    if (nE > 0) O_EpiHeadLine(t, w, cw);
    _AA_eff[t].assign(static_cast<std::size_t>(nE), Vec());
    _AA_eff_P[t].assign(static_cast<std::size_t>(nE), Vec());
    size_trait_effects(t, {EffKind::aa}, nE, false);
    for (long e = 0; e < nE; ++e) {
        output_QTL_loc(_epi_itvl[t][0][e], _epi_pos[t][0][e], _epi_range[t][0][e], _epi_range[t][1][e], row, w,
                       cw, true);
        output_QTL_loc(_epi_itvl[t][1][e], _epi_pos[t][1][e], _epi_range[t][2][e], _epi_range[t][3][e], row, w,
                       cw, true);
        // Groups are read from the back, random ones counted from 1 and fixed ones from 0. With 3
        // pairs, pair 0 is random group rand_back + 3 or fixed group 2, and pair 2 is rand_back +
        // 1 or 0. rand_back is the number of random groups pushed after the pairs.
        if (random)
            mm.e(_AA_eff[t][e], se, _AA_eff_P[t][e], rand_back + nE - e);
        else
            mm.FixedEffect(_AA_eff[t][e], se, _AA_eff_P[t][e], nE - 1 - e);
        const Vec& p = _AA_eff_P[t][e];
        // Without p-values the pair gets 1, which passes no level.
        _aa_p[t][e] = p.empty() ? 1.0 : *std::min_element(p.begin(), p.end());
        grow(_AA_eff_3, t + 1);
        _AA_eff_3[t].resize(static_cast<std::size_t>(nE));
        _AA_eff_3[t][e] = se;
        grow(_AA_eff_cov, t + 1);
        _AA_eff_cov[t].resize(static_cast<std::size_t>(nE));
        // Emptied first, so that a random pair keeps no covariance of an earlier fit.
        // pair_variance checks the size and falls back on the standard errors.
        _AA_eff_cov[t][e].clear();
        if (!random)
            if (const mixed_model_MT* mt = dynamic_cast<const mixed_model_MT*>(&mm))
                mt->FixedEffectCov(_AA_eff_cov[t][e], nE - 1 - e);
        bool shown = OutputRandEff(_AA_eff[t][e], se, p, row, precision, cw);
        // The callback stands on the left because it also writes cells. On the right it would be
        // skipped for a pair already shown, and that row would be short.
        if (more) shown = more(e, row) || shown;
        // With many founders each of the F x F cells rests on few lines: a
        // pair that its joint test carries is shown though no cell alone
        // reaches the effect level. One that the test does not carry is
        // noise on the QTL's columns (pair_supported): it leaves.
        const bool supported = pair_supported(t, e);
        // Marks a pair that passes its joint test though no cell in its row reached the effect
        // level. The flag is stored for the heritability report, which would find no small p-value
        // for such a pair.
        const bool joint = !shown && supported;
        grow(_pair_joint_shown, t + 1);
        _pair_joint_shown[t].resize(static_cast<std::size_t>(nE), 0);
        _pair_joint_shown[t][e] = joint ? 1 : 0;
        shown = supported;
        if (shown) _epi_rows[t].push_back(row.str());
        _epi_shown[t].push_back(shown ? 1 : 0);
        // Clears the text only; the precision and alignment set above carry over to the next row.
        row.str("");
    }
    _epi_rows_copy[0][t] = _epi_rows[t];
}

void MCIM_MT_I::push_AA_pairs(long t, mixed_model_MT& mt, bool with_env) {
    const long nP = _epi_num[t];
    // Runs again at each refit, so the groups of the model before have to go first.
    _AA_grp.clear();
    Mat X1, X2, XAA, XE, scratch;
    std::vector<LVec> g1, g2, gAA;
    for (long e = 0; e < nP; ++e) {
        pair_loci_columns(t, e, X1, g1, X2, g2);
        cross_pdct(g1, g2, gAA);
        _AA_grp.push_back(gAA);
        // The plain products of the founder columns, one per founder-pair
        // code (the groups above number them): the environment engine's form
        // adds its blocks itself.
        mk_slct_MT_I::design_products(X1, X2, XAA);
        // The buffer is reused between pairs and is cut to exactly one column per product. Four
        // founder columns at each locus give 16, matching the codes 0 to 15 in the groups.
        XAA.resize(X1.size() * X2.size());
        push_back_X(scratch, XAA);
        mt.push_back_U(XAA);
        if (with_env) {
            MatFunc::inter_coeff(XAA, _X_env[t], XE);
            MatFunc::centre_within_env(XE, _X_env[t]);
            // Here each interaction block directly follows its own pair, unlike in
            // push_founder_pairs, where all of them come after the last pair.
            mt.push_back_U(XE);
        }
    }
    mt.push_back_HomoEffects(_AA_grp, nP, group_code(EffKind::aa));
}

void MCIM_MT_I::group_pair_rows(long t, const mixed_model_MT& mt, long precision, long w, long cw, bool with_env) {
    const long nP = _epi_num[t];
    std::ostringstream row;
    row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    _epi_rows[t].clear();
    _epi_shown[t].clear();
    if (nP > 0) O_EpiHeadLine(t, w, cw);
    for (auto* v : {&_AA_eff, &_AA_eff_P, &_AA_eff_3, &_AA_eff_4, &_AA_eff_5}) {
        grow(*v, t + 1);
        (*v)[t].assign(static_cast<std::size_t>(nP), Vec());
    }
    size_trait_effects(t, {EffKind::aa}, nP, with_env);
    for (long e = 0; e < nP; ++e) {
        output_QTL_loc(_epi_itvl[t][0][e], _epi_pos[t][0][e], _epi_range[t][0][e], _epi_range[t][1][e], row, w, cw,
                       true);
        output_QTL_loc(_epi_itvl[t][1][e], _epi_pos[t][1][e], _epi_range[t][2][e], _epi_range[t][3][e], row, w, cw,
                       true);
        // Fills the effect and p-value tables that the cells and the smallest p-value below are
        // taken from, so it has to come first.
        read_groups(mt, EffKind::aa, t, e, with_env);
        bool shown = group_cells(EffKind::aa, t, e, false, row, precision, cw);
        const Vec& p = _AA_eff_P[t][e];
        _aa_p[t][e] = p.empty() ? 1.0 : *std::min_element(p.begin(), p.end());
        // The call stands first so that the environment cells are written even if the pair is
        // already shown.
        if (with_env) shown = group_cells(EffKind::aa, t, e, true, row, precision, cw) || shown;
        // Stricter than founder_pair_rows: a pair needs a group that is shown and also the joint
        // test, while there the joint test decides alone.
        shown = shown && pair_supported(t, e);
        if (shown) _epi_rows[t].push_back(row.str());
        _epi_shown[t].push_back(shown ? 1 : 0);
        row.str("");
    }
    _epi_rows_copy[0][t] = _epi_rows[t];
}

void MCIM_MT_I::CalcuRC(long t, Vec& vc) {
    if (vc.empty()) throw "No variance found! MCIM_MT_I::CalcuRC";
    for (auto* v : {&_VP, &_Ve_VP, &_h2_A, &_h2_I, &_h2_I2}) grow(*v, t + 1);
    for (auto* v : {&_h2_QTL_A, &_h2_epi, &_a_h2, &_aa_h2}) grow(*v, t + 1);
    // Counts the items from the stored effects, so the shares cover exactly what was read from the
    // last fit.
    const long nQ = t < static_cast<long>(_A_eff.size()) ? static_cast<long>(_A_eff[t].size()) : 0;
    const long nE = t < static_cast<long>(_AA_eff.size()) ? static_cast<long>(_AA_eff[t].size()) : 0;
    // V_q, V_e: the variances over the founders and founder pairs (as if
    // every line's founders were known); the residual gives back what the
    // founder probabilities leave open of them.
    Vec vq(static_cast<std::size_t>(nQ), 0.0), ve(static_cast<std::size_t>(nE), 0.0);
    double VG = 0.0, unresolved = 0.0;
    double left_out = 0.0;
    for (long q = 0; q < nQ; ++q) {
        vq[q] = fitted_QTL_variance(t, q, unresolved, left_out);
        VG += vq[q];
    }
    for (long e = 0; e < nE; ++e) {
        ve[e] = fitted_pair_variance(t, e, unresolved, left_out);
        VG += ve[e];
    }
    // V(P) begins as the sum of the genetic variances. The residual is added next, and only then
    // can the shares be formed.
    _VP[t] = VG;
    add_residual_VP(t, vc, unresolved, left_out);
    const double VP = _VP[t];
    _h2_QTL_A[t].assign(static_cast<std::size_t>(nQ), 0.0);
    _a_h2[t].assign(static_cast<std::size_t>(nQ), 0.0);
    _h2_epi[t].assign(static_cast<std::size_t>(nE), 0.0);
    _aa_h2[t].assign(static_cast<std::size_t>(nE), 0.0);
    double hA = 0.0, hI = 0.0;
    for (long q = 0; q < nQ; ++q) {
        _h2_QTL_A[t][q] = _a_h2[t][q] = HeritFunc::share(vq[q], VP);
        hA += _h2_QTL_A[t][q];
    }
    for (long e = 0; e < nE; ++e) {
        _h2_epi[t][e] = _aa_h2[t][e] = HeritFunc::share(ve[e], VP);
        hI += _h2_epi[t][e];
    }
    _h2_A[t] = hA;
    _h2_I[t] = hI;
    // Founder and pair shares together: 0.30 and 0.10 give 0.40.
    _h2_I2[t] = hA + hI;
}

// Takes the variance of the pair's cell effects and adds the part that the founder probabilities
// leave open onto unresolved. Random effects are used as they are. Fixed ones are corrected with
// the joint covariance if it was stored, otherwise with standard errors of matching length,
// otherwise not at all.
double MCIM_MT_I::pair_variance(long t, long e, double& unresolved, const JointFit* fit) const {
    Mat cells;
    pair_cell_design(t, e, cells);
    const bool random = t < static_cast<long>(_pairs_random.size()) && _pairs_random[t] != 0;
    // Fixed cells carry their sampling noise: taken off with their joint
    // covariance when the fit kept it, else each square less its variance.
    const bool has_se = !random && t < static_cast<long>(_AA_eff_3.size()) && e < static_cast<long>(_AA_eff_3[t].size()) &&
                        _AA_eff_3[t][e].size() == _AA_eff[t][e].size();
    const Vec* se = has_se ? &_AA_eff_3[t][e] : nullptr;
    // The covariance is a flat k x k table, so 16 cells need 256 entries; another size means it
    // does not belong to these effects.
    const std::size_t k = _AA_eff[t][e].size();
    const Vec* cov = !random && t < static_cast<long>(_AA_eff_cov.size()) && e < static_cast<long>(_AA_eff_cov[t].size()) &&
                             _AA_eff_cov[t][e].size() == k * k
                         ? &_AA_eff_cov[t][e]
                         : nullptr;
    const Vec& aa = _AA_eff[t][e];
    double open =
        cov ? HeritFunc::unresolved_variance_cov(cells, aa, *cov) : HeritFunc::unresolved_variance(cells, aa, se);
    double v = cov ? HeritFunc::class_variance_cov(cells, aa, *cov) : HeritFunc::class_variance(cells, aa, se);
    if (fit) {
        Vec diag;
        // bound_open takes a covariance, so standard errors alone are set out as a diagonal one.
        // Cell c goes to place c k + c, which is 34 for cell 2 of 16.
        if (!cov && se) {
            diag.assign(k * k, 0.0);
            for (std::size_t c = 0; c < k; ++c) diag[c * k + c] = (*se)[c] * (*se)[c];
        }
        bound_open(cells, aa, cov ? cov : se ? &diag : nullptr, *fit, !random, v, open);
    }
    unresolved += open;
    return v;
}

double MCIM_MT_I::fitted_pair_variance(long t, long e, double& unresolved, double& left_out) {
    const JointFit fit = pair_main_fit(t, e);
    // Collected apart from unresolved, since bound_by_fit may still change this pair's open part
    // before it is added.
    double open = 0.0;
    double v = pair_variance(t, e, open, &fit);
    bound_by_fit(fit, v, open, left_out);
    unresolved += open;
    return v;
}

// Bounds the QTL's variance by its fit only if the trait has pairs; without them the plain founder
// variance is used.
double MCIM_MT_I::fitted_QTL_variance(long t, long q, double& unresolved, double& left_out) {
    double open = 0.0;
    double v = QTL_variance(t, q, open);
    if (t < static_cast<long>(_AA_eff.size()) && !_AA_eff[t].empty())
        bound_by_fit(QTL_main_fit(t, q), v, open, left_out);
    unresolved += open;
    return v;
}

MCIM_MT::JointFit MCIM_MT_I::pair_main_fit(long t, long e) {
    Mat A, B, C;
    MCIM_MT::xA(A, t, _epi_itvl[t][0][e], _epi_pos[t][0][e]);
    MCIM_MT::xA(B, t, _epi_itvl[t][1][e], _epi_pos[t][1][e]);
    // The class is named so that the call bypasses overrides. The fit is that of the plain founder
    // products, even when a derived engine tests pairs in each environment.
    MCIM_MT_I::constr_epi_mat(t, A, B, C);
    JointFit fit;
    // Has to be set before the test, which reads this request and fills the rest of fit.
    fit.residuals = true;
    joint_test_p(t, C, -1, e, &fit);
    return fit;
}

// ------------------------------------------------------------------- report

std::vector<std::string> MCIM_MT_I::pair_labels(long F) {
    std::vector<std::string> out;
    // The first locus is outer, as in the codes of cross_pdct: with 4 founders, code 6 is k = 1
    // and l = 2 counted from 0, and its label is AA23.
    for (long k = 1; k <= F; ++k)
        for (long l = 1; l <= F; ++l) out.push_back("AA" + std::to_string(k) + std::to_string(l));
    return out;
}

void MCIM_MT_I::O_EpiHeadLine(long t, long loc_width, long width) {
    std::ostringstream os;
    os << std::left;
    const int L = static_cast<int>(loc_width);
    const int W = static_cast<int>(width);
    os << std::setw(10) << "QTL_i" << std::setw(L) << "interval_i" << std::setw(12) << "position_i" << std::setw(15)
       << "range_i" << std::setw(10) << "QTL_j" << std::setw(L) << "interval_j" << std::setw(12) << "position_j"
       << std::setw(15) << "range_j";
    for (const std::string& l : pair_labels(_founders))
        os << std::setw(W) << l << std::setw(W) << "SE" << std::setw(W) << "P-Value";
    grow(_epi_rows, t + 1);
    _epi_rows[t].insert(_epi_rows[t].begin(), os.str());
}

void MCIM_MT_I::OutputRC(long precision, long width) {
    MCIM_MT::OutputRC(precision, width);
    _epi_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    // Saved because the loop sets the shared test count for each trait in turn; it is put back
    // after the last one.
    const long keep = _test_num;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        // Every trait is judged at its own number of tests.
        _test_num = t < static_cast<long>(_test_nums.size()) ? _test_nums[t] : 1;
        const long nE = EpiNum(t);
        // Entry 0 of the rows is their heading, so two entries mean at least one pair was kept.
        // Otherwise no heading is printed here either.
        if (nE > 0 && t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2)
            os << "_2D_heritability\n"
               << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(static_cast<int>(width))
               << "h^2(aa)" << "\n";
        for (long e = 0; e < nE && e < static_cast<long>(_epi_shown[t].size()); ++e) {
            if (_epi_shown[t][e] != 1) continue;
            OutputQTLName(os, 10, _epi_itvl[t][0][e]);
            OutputQTLName(os, 10, _epi_itvl[t][1][e]);
            OutputOneRC(pair_rc_p(t, e), _h2_epi[t][e], os, width);
            os << "\n";
        }
        _epi_RC_txt[t] = os.str();
    }
    _test_num = keep;
}

// Passes the joint flags along with the p-values of the cells, because a pair can be shown without
// any single cell below the level.
double MCIM_MT_I::pair_rc_p(long t, long e) const { return share_p(_pair_joint_shown, _AA_eff_P, t, e); }
