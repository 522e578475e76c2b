// Alternative selection routes of the heterosis F tests: staged forward
// selections of marker and pair terms, and marker-by-marker forward
// selections. Implement does not call them; they read its results.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "heterosis/MkHetF_Test.h"
#include "stats/Hend3_ST.h"

namespace {

using LVec = std::vector<long>;

// Every marker of a pair list, once, ascending.
LVec marker_set(const std::array<LVec, 2>& pairs) {
    // Pair sides are pooled before sorting because std::unique drops only neighbouring duplicates.
    // Pairs (2,5) and (5,9) give 2, 5, 9. StepWise_Q relies on the ascending order for its binary
    // search.
    LVec M(pairs[0]);
    M.insert(M.end(), pairs[1].begin(), pairs[1].end());
    std::sort(M.begin(), M.end());
    M.erase(std::unique(M.begin(), M.end()), M.end());
    return M;
}

// S holds positions in a candidate list, not marker indices, so k has to be a position in that
// same list.
bool selected(const LVec& S, long k) { return std::find(S.begin(), S.end(), k) != S.end(); }

// Removes, from the last position down, the entries whose position is not in S.
template <class T>
void keep_selected(std::vector<T>& list, const LVec& S) {
    // Going backwards means an erase shifts only entries already checked. With 10, 20, 30 and S =
    // {0, 2}, only position 1 is erased, leaving 10, 30; going forwards, the shifted entries would
    // be compared with the wrong positions.
    for (long k = static_cast<long>(list.size()) - 1; k >= 0; --k)
        if (!selected(S, k)) list.erase(list.begin() + k);
}

}  // namespace

// A and D run parallel to M, while AA and DD run parallel to the pair list. Positions returned by
// a selection therefore index these tables directly, as long as neither M nor the pairs are
// reordered afterwards.
void MkHetF_Test::coeff_tables(long t, const LVec& M, const std::array<LVec, 2>& pairs, std::vector<Mat>& A,
                               std::vector<Mat>& D, std::vector<Mat>& AA, std::vector<Mat>& DD) const {
    const std::size_t np = pairs[0].size();
    A.assign(M.size(), Mat());
    D.assign(M.size(), Mat());
    AA.assign(np, Mat());
    DD.assign(np, Mat());
    for (std::size_t k = 0; k < M.size(); ++k) {
        MkCoeffMat_A(t, M[k], A[k]);
        MkCoeffMat_D(t, M[k], D[k]);
    }
    for (std::size_t k = 0; k < np; ++k) {
        MkCoeffMat_AA(t, pairs[0][k], pairs[1][k], AA[k]);
        MkCoeffMat_DD(t, pairs[0][k], pairs[1][k], DD[k]);
    }
}

// The caller owns the returned model. The unique_ptr holds it while the background is added, so an
// exception there does not leak it.
Hend3_ST* MkHetF_Test::model_with(long t, const std::vector<const Mat*>& background) const {
    std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
    for (const Mat* g : background) H->PushBackX(*g);
    return H.release();
}

// The returned positions refer to candidates alone; background groups are not counted in them. A
// fresh model is built on each call, so nothing carries over between stages except what the caller
// puts in background.
MkHetF_Test::LVec MkHetF_Test::forward(long t, const std::vector<const Mat*>& background,
                                       const std::vector<Mat>& candidates) const {
    std::unique_ptr<Hend3_ST> H(model_with(t, background));
    return H->ModelSlct(candidates, g_SL_mk, g_SL_mk, 0, false);
}

// Two forward stages: marker groups against an empty background, then pair groups against the
// markers kept. Every input pair is a candidate in the second stage, even when its markers were
// dropped in the first.
void MkHetF_Test::SlctMk_Q2QQ(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                              std::array<LVec, 2>& pairsOut) const {
    const LVec M = marker_set(pairs);
    // With no pairs both outputs are left exactly as the caller passed them, not cleared.
    if (M.empty()) return;
    std::vector<Mat> Q(M.size());
    for (std::size_t k = 0; k < M.size(); ++k) MkCoeffMat_Q(t, M[k], Q[k]);
    const LVec SQ = forward(t, {}, Q);
    markersOut = M;
    keep_selected(markersOut, SQ);
    // Q is cut with the same positions as markersOut, so the two stay parallel. This has to
    // precede the taking of pointers below, since erasing moves the elements of Q.
    keep_selected(Q, SQ);

    std::vector<const Mat*> background;
    for (const Mat& g : Q) background.push_back(&g);
    std::vector<Mat> QQ(pairs[0].size());
    for (std::size_t k = 0; k < QQ.size(); ++k) MkCoeffMat_QQ(t, pairs[0][k], pairs[1][k], QQ[k]);
    const LVec SQQ = forward(t, background, QQ);
    pairsOut = pairs;
    keep_selected(pairsOut[0], SQQ);
    keep_selected(pairsOut[1], SQQ);
}

// Four stages run in the order A, D, AA, DD, each tested against everything kept before it. Only
// the D stage decides the markers and only the DD stage decides the pairs; the A and AA stages act
// through the background alone.
void MkHetF_Test::SlctMk_A2DD(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                              std::array<LVec, 2>& pairsOut) const {
    const LVec M = marker_set(pairs);
    if (M.empty()) return;
    std::vector<Mat> A, D, AA, DD;
    coeff_tables(t, M, pairs, A, D, AA, DD);
    std::vector<const Mat*> background;
    // Each stage keeps its selected groups as background of the next.
    auto stage = [&](const std::vector<Mat>& candidates) {
        // The selection finishes before background grows, so candidates of one stage are not in
        // its own background. The pointers added next point into the tables of coeff_tables, which
        // must stay unchanged until the last stage is done.
        const LVec S = forward(t, background, candidates);
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (selected(S, static_cast<long>(k))) background.push_back(&candidates[k]);
        return S;
    };
    stage(A);
    const LVec SD = stage(D);
    markersOut = M;
    keep_selected(markersOut, SD);
    stage(AA);
    const LVec SDD = stage(DD);
    pairsOut = pairs;
    keep_selected(pairsOut[0], SDD);
    keep_selected(pairsOut[1], SDD);
}

// Runs both routes for each trait on the pairs already in _slct_pair, so the F-test selection must
// be complete before this is called.
void MkHetF_Test::SlctModel() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _slct_mk_model.assign(T, LVec());
    _slct_pair_model.assign(T, std::array<LVec, 2>());
    for (long t = 0; t < _trait_num; ++t) {
        SlctMk_Q2QQ(t, _slct_pair[t], _slct_mk_model[t], _slct_pair_model[t]);
        // The pairs of the Q-then-QQ route stay the result; the A-to-DD route
        // contributes its dominance markers.
        const std::array<LVec, 2> pairs = _slct_pair_model[t];
        // This call overwrites the pair list, hence the copy above and its restoration below. If
        // the first route kept no pair, the call returns at once and the markers of the Q stage
        // remain the result.
        SlctMk_A2DD(t, pairs, _slct_mk_model[t], _slct_pair_model[t]);
        _slct_pair_model[t] = pairs;
    }
}

namespace {

// Positions of the input pairs that contain each marker of M, in list order.
std::vector<LVec> pairs_of(const LVec& M, const std::array<LVec, 2>& pairs) {
    // The outer index follows the order of M, so a caller that reorders M must do so first. For M
    // = 2, 5, 9 and pairs (2,5), (5,9) the lists are {0}, {0, 1}, {1}: a pair of two different
    // markers appears under both.
    std::vector<LVec> out(M.size());
    for (std::size_t x = 0; x < M.size(); ++x)
        for (std::size_t k = 0; k < pairs[0].size(); ++k)
            if (pairs[0][k] == M[x] || pairs[1][k] == M[x]) out[x].push_back(static_cast<long>(k));
    return out;
}

// S indexes M and SP indexes the pair list. Both outputs keep the order in which terms entered the
// model, so they are not sorted by marker.
void write_out(const LVec& M, const LVec& S, const LVec& SP, const std::array<LVec, 2>& pairs, LVec& markersOut,
               std::array<LVec, 2>& pairsOut) {
    markersOut.clear();
    for (long x : S) markersOut.push_back(M[x]);
    pairsOut[0].clear();
    pairsOut[1].clear();
    for (long k : SP) {
        pairsOut[0].push_back(pairs[0][k]);
        pairsOut[1].push_back(pairs[1][k]);
    }
}

}  // namespace

// Visits markers from the highest pair score down and lets each enter together with its pairs, or
// not at all. The background holds the additive and dominance terms of what has entered so far.
void MkHetF_Test::SlctMkMdl_StepWise_Q(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                                       std::array<LVec, 2>& pairsOut) const {
    LVec M = marker_set(pairs);
    if (M.empty()) return;
    // Pair evidence of each marker, truncated toward zero after every addition.
    std::vector<double> score(M.size(), 0.0);
    for (std::size_t k = 0; k < pairs[0].size(); ++k) {
        const double v = _log_p_2[t].at(pairs[0][k], pairs[1][k]);
        for (long m : {pairs[0][k], pairs[1][k]}) {
            // The binary search needs M still ascending, so the reordering by score comes only
            // after this loop. Each marker is found, because M was built from these same pairs.
            const std::size_t x = static_cast<std::size_t>(std::lower_bound(M.begin(), M.end(), m) - M.begin());
            // For non-negative values only the integer part of each pair counts: 3.7 and 2.6 give
            // 3, then 5, where truncating the plain sum would give 6.
            score[x] = std::trunc(score[x] + v);
        }
    }
    LVec order(M.size());
    for (std::size_t x = 0; x < M.size(); ++x) order[x] = static_cast<long>(x);
    // Ascending order puts the best marker last. Equal scores keep ascending marker order, so the
    // loop from the end meets the higher marker index first.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) { return score[a] < score[b]; });
    LVec sorted(M.size());
    for (std::size_t x = 0; x < M.size(); ++x) sorted[x] = M[order[x]];
    M.swap(sorted);
    const std::vector<LVec> lists = pairs_of(M, pairs);

    const long last = static_cast<long>(M.size()) - 1;
    // Only the marker itself enters here. Its pairs are not added to SP; each can still come in
    // when its other marker is tested.
    LVec S{last}, SP;  // the highest score enters untested
    Mat col;
    for (long x = last - 1; x >= 0; --x) {
        // The groups are declared before the model, so they outlive it, and a deque grows at its
        // end without moving the groups already stored.
        std::deque<Mat> groups;
        for (long s : S) {
            groups.emplace_back();
            MkCoeffMat_A(t, M[s], groups.back());
            groups.emplace_back();
            MkCoeffMat_D(t, M[s], groups.back());
        }
        for (long q : SP) {
            groups.emplace_back();
            MkCoeffMat_AA(t, pairs[0][q], pairs[1][q], groups.back());
            groups.emplace_back();
            MkCoeffMat_DD(t, pairs[0][q], pairs[1][q], groups.back());
        }
        std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
        for (const Mat& g : groups) H->PushBackX(g);
        // Preparation follows the last background group and precedes the test; the model is
        // rebuilt for each marker because S and SP may have grown.
        H->PrepareF_Test();
        Mat test;
        MkCoeffMat_Q(t, M[x], test);
        LVec fresh;
        for (long q : lists[x]) {
            // A pair that entered with its other marker is already in the background, and testing
            // it again would repeat terms of the model.
            if (selected(SP, q)) continue;
            fresh.push_back(q);
            MkCoeffMat_AA(t, pairs[0][q], pairs[1][q], col);
            test.push_back(col[0]);
            MkCoeffMat_DD(t, pairs[0][q], pairs[1][q], col);
            test.push_back(col[0]);
        }
        double F = 0.0;
        // One joint test covers the marker and all its fresh pairs. The returned value decides; F
        // is only filled by the call and not read.
        if (H->F_Test(test, F, true) < g_SL_mk) {
            S.push_back(x);
            SP.insert(SP.end(), fresh.begin(), fresh.end());
        }
    }
    write_out(M, S, SP, pairs, markersOut, pairsOut);
}

// Tests dominance terms only, against all additive terms plus the dominance terms accepted so far.
// Markers are visited by descending index without any score, and the last one is tested like the
// others.
void MkHetF_Test::SlctMkMdl_StepWise_D(long t, const std::array<LVec, 2>& pairs, LVec& markersOut,
                                       std::array<LVec, 2>& pairsOut) const {
    const LVec M = marker_set(pairs);
    if (M.empty()) return;
    const std::vector<LVec> lists = pairs_of(M, pairs);
    // The whole additive model is the background of every test.
    std::vector<Mat> A, D, AA, DD;
    coeff_tables(t, M, pairs, A, D, AA, DD);
    LVec S, SP;
    for (long x = static_cast<long>(M.size()) - 1; x >= 0; --x) {
        std::unique_ptr<Hend3_ST> H(InitHend3(t, 0));
        for (const Mat& g : A) H->PushBackX(g);
        for (const Mat& g : AA) H->PushBackX(g);
        // M keeps its ascending order here, so positions in S and SP index D and DD directly and
        // the tables need computing only once.
        for (long s : S) H->PushBackX(D[s]);
        for (long q : SP) H->PushBackX(DD[q]);
        H->PrepareF_Test();
        Mat test{D[x][0]};
        LVec fresh;
        for (long q : lists[x]) {
            if (selected(SP, q)) continue;
            fresh.push_back(q);
            test.push_back(DD[q][0]);
        }
        double F = 0.0;
        // A marker that fails leaves its fresh pairs out of SP, so they are tried again with their
        // other marker.
        if (H->F_Test(test, F, true) < g_SL_mk) {
            S.push_back(x);
            SP.insert(SP.end(), fresh.begin(), fresh.end());
        }
    }
    write_out(M, S, SP, pairs, markersOut, pairsOut);
}
