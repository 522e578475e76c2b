// Matching of detections to the true effects and the summaries of the
// Monte-Carlo evaluator: power, mean and root mean square deviation of the
// estimates matched to each true item, false discoveries.
#include <cmath>
#include <limits>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "simulation/SimuTest.h"

namespace {

// The first true item whose members lie on the detected members'
// chromosomes (member by member) and that the detection hits: every true
// position inside its member's support interval, or every one within
// `window` cM of the detected position. Without bounds only the distance
// rule applies, with a window of 10 cM.
long first_match(const std::vector<const SimuTest::LVec*>& par_chs, const std::vector<const SimuTest::Vec*>& par_pos,
                 long loci, const long* chs, const double* pos, const double* left, const double* right,
                 double window) {
    if (par_chs.size() < static_cast<std::size_t>(loci)) return -1;
    // The first member's table sets the number of items; the other tables are read at the same
    // index and must be at least as long.
    const std::size_t n = par_chs[0]->size();
    for (std::size_t u = 0; u < n; ++u) {
        // Without bounds, inside starts false and is never updated, so only near can give a hit.
        bool same = true, inside = left != nullptr, near = true;
        for (long m = 0; m < loci && same; ++m) {
            same = (*par_chs[m])[u] == chs[m];
            const double t = (*par_pos[m])[u];
            if (left) inside = inside && left[m] <= t && t <= right[m];
            near = near && std::fabs(t - pos[m]) <= window;
        }
        // Each rule must hold for all members by itself. With a window of 20 cM, a pair whose
        // first member is inside its interval but 25 cM away and whose second is outside but 5 cM
        // away fails both.
        if (same && (inside || near)) return static_cast<long>(u);
    }
    return -1;
}

constexpr double NEAR_CM = 10.0;
constexpr double NEAR_PAIR_CM = 20.0;  // pairs with support intervals

}  // namespace

long SimuTest::DetectedQTL(long chs, double pos, double left, double right) const {
    // One locus is passed as arrays of length one by taking the addresses of the arguments.
    return first_match({&_par_QTL_chs}, {&_par_QTL_pos}, 1, &chs, &pos, &left, &right, NEAR_CM);
}

long SimuTest::DetectedQTL(long chs, double pos) const {
    return first_match({&_par_QTL_chs}, {&_par_QTL_pos}, 1, &chs, &pos, nullptr, nullptr, NEAR_CM);
}

long SimuTest::DetectedEpi(long chs_i, double pos_i, double left_i, double right_i, long chs_j, double pos_j,
                           double left_j, double right_j) const {
    // Checked before the lists below are built, because they index both tables; the size check in
    // first_match would come too late.
    if (_par_epi_chs.size() < 2) return -1;
    const long c[2] = {chs_i, chs_j};
    const double p[2] = {pos_i, pos_j}, l[2] = {left_i, left_j}, r[2] = {right_i, right_j};
    return first_match({&_par_epi_chs[0], &_par_epi_chs[1]}, {&_par_epi_pos[0], &_par_epi_pos[1]}, 2, c, p, l, r,
                       NEAR_PAIR_CM);
}

long SimuTest::DetectedEpi(long chs_i, double pos_i, long chs_j, double pos_j) const {
    if (_par_epi_chs.size() < 2) return -1;
    const long c[2] = {chs_i, chs_j};
    const double p[2] = {pos_i, pos_j};
    return first_match({&_par_epi_chs[0], &_par_epi_chs[1]}, {&_par_epi_pos[0], &_par_epi_pos[1]}, 2, c, p,
                       nullptr, nullptr, NEAR_CM);
}

long SimuTest::DetectedTri(long chs_i, double pos_i, double left_i, double right_i, long chs_j, double pos_j,
                           double left_j, double right_j, long chs_k, double pos_k, double left_k,
                           double right_k) const {
    if (_par_tri_chs.size() < 3) return -1;
    const long c[3] = {chs_i, chs_j, chs_k};
    const double p[3] = {pos_i, pos_j, pos_k}, l[3] = {left_i, left_j, left_k}, r[3] = {right_i, right_j, right_k};
    return first_match({&_par_tri_chs[0], &_par_tri_chs[1], &_par_tri_chs[2]},
                       {&_par_tri_pos[0], &_par_tri_pos[1], &_par_tri_pos[2]}, 3, c, p, l, r, NEAR_CM);
}

long SimuTest::DetectedTri(long chs_i, double pos_i, long chs_j, double pos_j, long chs_k, double pos_k) const {
    if (_par_tri_chs.size() < 3) return -1;
    const long c[3] = {chs_i, chs_j, chs_k};
    const double p[3] = {pos_i, pos_j, pos_k};
    return first_match({&_par_tri_chs[0], &_par_tri_chs[1], &_par_tri_chs[2]},
                       {&_par_tri_pos[0], &_par_tri_pos[1], &_par_tri_pos[2]}, 3, c, p, nullptr, nullptr,
                       NEAR_CM);
}

long SimuTest::matched(const Kind& k, const Detection& d) const {
    // The interval engines' detections carry support intervals.
    return matched(k, d, g_QTLMapping == 0);
}

long SimuTest::matched(const Kind& k, const Detection& d, bool bounds) const {
    // Bounds count only when both sides hold one entry per member; otherwise the detection falls
    // back to the distance rule instead of reading past the vectors.
    bounds = bounds && d.left.size() == static_cast<std::size_t>(k.loci) && d.right.size() == d.left.size();
    auto l = [&d](long m) { return d.left[m]; };
    auto r = [&d](long m) { return d.right[m]; };
    if (k.loci == 1)
        return bounds ? DetectedQTL(d.chs[0], d.pos[0], l(0), r(0)) : DetectedQTL(d.chs[0], d.pos[0]);
    if (k.loci == 2)
        return bounds ? DetectedEpi(d.chs[0], d.pos[0], l(0), r(0), d.chs[1], d.pos[1], l(1), r(1))
                      : DetectedEpi(d.chs[0], d.pos[0], d.chs[1], d.pos[1]);
    return bounds ? DetectedTri(d.chs[0], d.pos[0], l(0), r(0), d.chs[1], d.pos[1], l(1), r(1), d.chs[2], d.pos[2],
                                l(2), r(2))
                  : DetectedTri(d.chs[0], d.pos[0], d.chs[1], d.pos[1], d.chs[2], d.pos[2]);
}

// A null pointer from entry_at reads as 0.0, so the result cannot tell a missing entry from a true
// zero.
double SimuTest::value_at(const Vec* v, std::size_t u) {
    const double* x = entry_at(v, u);
    return x ? *x : 0.0;
}

double SimuTest::value_at(const Mat* m, std::size_t u, std::size_t e) {
    const double* x = entry_at(m, u, e);
    return x ? *x : 0.0;
}

// Sizes and zeroes the accumulators for n true items; hit adds into them by index, so it must not
// run first.
void SimuTest::LocationSums::reset(std::size_t n) const {
    *k.par_num = static_cast<long>(n);
    for (long m = 0; m < k.loci; ++m) {
        k.pos_mean[m]->assign(n, 0.0);
        k.pos_sd[m]->assign(n, 0.0);
    }
    if (k.loci == 1) QTL_SI_mean.assign(n, 0.0);
}

SimuTest::Detection SimuTest::LocationSums::detection(std::size_t r, std::size_t i) const {
    Detection d;
    for (long m = 0; m < k.loci; ++m) {
        d.chs.push_back((*k.chs[m])[r][i]);
        d.pos.push_back((*k.pos[m])[r][i]);
        // Support interval tables come two per member, left at 2m and right at 2m + 1, so a pair
        // uses 0, 1 and 2, 3. Without them left and right stay empty and matched takes the
        // distance rule.
        if (with_SI) {
            d.left.push_back((*k.SI[2 * m])[r][i]);
            d.right.push_back((*k.SI[2 * m + 1])[r][i]);
        }
    }
    return d;
}

// During accumulation pos_mean holds a sum and pos_sd a sum of squared deviations from the true
// position, not from the mean; finish turns both into results.
void SimuTest::LocationSums::hit(std::size_t r, std::size_t i, std::size_t u) const {
    for (long m = 0; m < k.loci; ++m) {
        const double pos = (*k.pos[m])[r][i];
        (*k.pos_mean[m])[u] += pos;
        (*k.pos_sd[m])[u] += CommFunc::Sqr(pos - (*k.par_pos[m])[u]);
    }
    if (k.loci == 1 && with_SI) QTL_SI_mean[u] += std::fabs((*k.SI[1])[r][i] - (*k.SI[0])[r][i]);
}

// Must run once per item after its last hit, as a second call would divide again. For a true
// position of 50 and hits at 48 and 53 the mean is 50.5 and the deviation sqrt((4 + 9) / 2), about
// 2.55.
void SimuTest::LocationSums::finish(std::size_t u, double hits) const {
    if (CommFunc::FloatEqual(hits, 0.0)) {
        // Never detected: no location was estimated.
        const double none = std::numeric_limits<double>::quiet_NaN();
        // The report prints NaN as "---", which keeps an item that was never detected apart from
        // an estimate of 0.
        for (long m = 0; m < k.loci; ++m) (*k.pos_mean[m])[u] = (*k.pos_sd[m])[u] = none;
        if (k.loci == 1) QTL_SI_mean[u] = none;
        return;
    }
    for (long m = 0; m < k.loci; ++m) {
        (*k.pos_mean[m])[u] /= hits;
        (*k.pos_sd[m])[u] = std::sqrt((*k.pos_sd[m])[u] / hits);
    }
    if (k.loci == 1) QTL_SI_mean[u] /= hits;
}

void SimuTest::CalcuSummStat(long loci) {
    Kind k = kind(loci);
    // With too few tables or no entries in the first, this returns before touching any earlier
    // summary value.
    if (k.chs.size() < static_cast<std::size_t>(loci) || k.chs[0]->empty()) return;
    if (loci > 1 && *k.effects[0].col < 0) return;
    *k.false_num = 0;
    // Decided once per effect, with the same present() test that picks the report's columns.
    std::vector<bool> on(k.effects.size());
    for (std::size_t e = 0; e < on.size(); ++e) on[e] = present(k, e);
    // Intervals need two tables per member, so a triplet would need six.
    const bool with_SI = g_QTLMapping == 0 && k.SI.size() == static_cast<std::size_t>(2 * loci);
    summarise(k, with_SI, k.chs[0]->size(), g_QTLMapping == 0, k.effects, on);
}

void SimuTest::CalcuQTLSummStat() { CalcuSummStat(1); }
void SimuTest::CalcuEpiSummStat() { CalcuSummStat(2); }
void SimuTest::CalcuTriSummStat() { CalcuSummStat(3); }
