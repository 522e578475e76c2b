// The founder model's report: the heritability rows, the founder coefficient
// tables and the groups founders pool into.
#include "models/multiparent/MCIM_MT.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "crosses/data_MT.h"
#include "data/data.h"
#include "engine/EnvCells.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "selection/mk_slct_MT.h"
#include "selection/mk_slct_MT_I.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model_MT.h"

// --------------------------------------------------------------- report

void MCIM_MT::O_QTLHeadLine(long t, long loc_width, long width) {
    // The head goes in front of rows collected earlier, so a trait with nothing to list ends up
    // with one row. OutputRC tests for at least two rows for that reason.
    _QTL_rows[t].insert(_QTL_rows[t].begin(), RptFunc::founder_head_line(loc_width, width, _founders));
}

// Builds one text per trait in _QTL_RC_txt; a trait without QTL keeps an empty string. _test_num
// is swapped for the trait's own count while its rows are written and put back after the last
// trait, so later code sees the value it had before.
void MCIM_MT::OutputRC(long precision, long width) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long keep = _test_num;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        if (_QTL_num[t] > 0) {
            // Every trait is judged at its own number of tests.
            _test_num = t < static_cast<long>(_test_nums.size()) ? _test_nums[t] : 1;
            if (_QTL_rows[t].size() >= 2)
                os << "_1D_heritability\n" << std::setw(10) << "QTL" << std::setw(static_cast<int>(width)) << "h^2(a)"
                   << "\n";
            for (long q = 0; q < _QTL_num[t] && q < static_cast<long>(_QTL_shown[t].size()); ++q) {
                // Column heads depend on the number of rows, but each line here depends on the
                // QTL's own shown flag, so an unshown QTL leaves no gap or placeholder.
                if (_QTL_shown[t][q] != 1) continue;
                OutputQTLName(os, 10, _QTL_itvl[t][q]);
                OutputOneRC(QTL_rc_p(t, q), _h2_QTL_A[t][q], os, width);
                os << "\n";
            }
        }
        _QTL_RC_txt[t] = os.str();
    }
    _test_num = keep;
}

// ------------------------------------------------- founder pooling helpers

void MCIM_MT::CalcuR(Mat& R, Mat X) const { correlations(X, R); }

// Pearson correlation of every two columns, where X[i] is one column over the records. All columns
// must be as long as X[0] and must vary, since the denominator comes from their sums of squares
// about the mean. For (1,0,1,0) and (0,1,0,1) the means are 0.5, both sums of squares are 2 and
// the cross product is 0, giving (0 - 4 * 0.25) / sqrt(1 * 1) = -1.
void MCIM_MT::correlations(const Mat& X, Mat& R) {
    const std::size_t m = X.size();
    // R's rows keep their storage from call to call: the scan's threads
    // call this at every test point.
    R.resize(m);
    for (Vec& row : R) row.assign(m, 0.0);
    if (m == 0) return;
    const std::size_t n = X[0].size();
    const double dn = static_cast<double>(n);
    // One pair of work arrays per thread; the assign calls below clear the last call's values but
    // keep the storage.
    thread_local Vec mean, Q;
    mean.assign(m, 0.0);
    Q.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        double s = 0.0, q = 0.0;
        for (std::size_t r = 0; r < n; ++r) {
            s += X[i][r];
            q += X[i][r] * X[i][r];
        }
        mean[i] = s / dn;
        Q[i] = q;
    }
    // Only the upper triangle is worked out; each value is written to both halves, so R is exactly
    // symmetric.
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = i; j < m; ++j) {
            double s = 0.0;
            for (std::size_t r = 0; r < n; ++r) s += X[i][r] * X[j][r];
            const double den = std::sqrt((Q[i] - dn * mean[i] * mean[i]) * (Q[j] - dn * mean[j] * mean[j]));
            R[i][j] = R[j][i] = (s - dn * mean[i] * mean[j]) / den;
        }
}

// Merges columns that carry the same information: when two correlate at 1, the later one is added
// to the earlier one and dropped. Which columns were merged is not recorded; AddCoeff_fixed_effect
// is the variant that also returns the groups.
void MCIM_MT::flt_AddCoeff(Mat& X) const {
    thread_local Mat R;
    thread_local std::vector<char> pooled;
    correlations(X, R);
    const long m = static_cast<long>(X.size());
    pooled.assign(static_cast<std::size_t>(m), 0);
    bool any = false;
    for (long i = 0; i + 1 < m; ++i)
        for (long j = i + 1; j < m; ++j) {
            // R is not recomputed after a merge. It need not be, because the sum of perfectly
            // correlated columns still correlates at 1 with each of them, so column i can go on
            // taking others.
            if (pooled[i] || pooled[j] || !CommFunc::FloatEqual(R[i][j], 1.0)) continue;
            for (std::size_t r = 0; r < X[i].size(); ++r) X[i][r] += X[j][r];
            pooled[j] = 1;
            any = true;
        }
    if (!any) return;
    Mat kept;
    for (long i = 0; i < m; ++i)
        if (!pooled[i]) kept.push_back(std::move(X[i]));
    // The kept columns stay in their old order, so a merged column stands where its first member
    // stood.
    X.swap(kept);
}

// Finds which founders share one effect and returns their codes in groups. At position 0 the
// groups come from the marker's data and X is left as it came; elsewhere they come from
// correlations of 1 between X's columns, and X is merged to one column per group.
void MCIM_MT::AddCoeff_fixed_effect(Mat& X, std::vector<LVec>& groups, long k, double pos) const {
    groups.clear();
    const long chr = _data->LG(k);
    if (!CommFunc::FloatNotEqual(pos, 0.0)) {
        _data->GetAEffHomo(groups, chr, _data->SN_to_mk(k));
    } else {
        const long m = static_cast<long>(X.size());
        // Each founder starts as a group of its own, with its column number as its code.
        for (long f = 0; f < m; ++f) groups.push_back({f});
        Mat R;
        CalcuR(R, X);
        bool any = false;
        for (long i = 0; i + 1 < m; ++i)
            for (long j = i + 1; j < m; ++j) {
                // A group already pooled into another takes no more founders.
                if (groups[i].front() == -1 || groups[j].front() == -1) continue;
                if (!CommFunc::FloatEqual(R[i][j], 1.0)) continue;
                for (std::size_t r = 0; r < X[i].size(); ++r) X[i][r] += X[j][r];
                groups[i].insert(groups[i].end(), groups[j].begin(), groups[j].end());
                // The codes of group j have just been copied into group i, so overwriting its
                // first one loses nothing; -1 there marks the column for drop_absorbed.
                groups[j].front() = -1;
                any = true;
            }
        if (any) drop_absorbed(X, groups);
    }
    for (LVec& g : groups) std::stable_sort(g.begin(), g.end());
}

// Removes the columns and groups marked with -1, walking both lists in step so that entry i of
// each still describes the same column. Every group must hold at least one code, as its first one
// is read.
void MCIM_MT::drop_absorbed(Mat& X, std::vector<LVec>& groups) {
    Mat kx;
    std::vector<LVec> kg;
    for (std::size_t i = 0; i < groups.size() && i < X.size(); ++i) {
        if (groups[i].front() == -1) continue;
        kx.push_back(std::move(X[i]));
        kg.push_back(std::move(groups[i]));
    }
    X.swap(kx);
    groups.swap(kg);
}

// Fills _A_coef and _D_coef for the QTL of trait t: first founder pair weights from the cross,
// then, for each QTL, those weights added up over founders with the same label. Both tables, like
// _A_lbl, are indexed by QTL alone, so they hold one trait at a time and are rebuilt here on each
// call.
void MCIM_MT::CalcuCoeff(long t) {
    const long F = _founders;
    // Founder pair weights of the cross: the first half of the founders
    // crossed with the second, then the path's steps.
    Mat K(static_cast<std::size_t>(F), Vec(static_cast<std::size_t>(F), 0.0));
    for (const LVec& path : _data->CrossInfo()) {
        Mat M(static_cast<std::size_t>(F), Vec(static_cast<std::size_t>(F), 0.0));
        // With F = 4, c is 4 and each of the four pairs (0,2), (0,3), (1,2), (1,3) gets 1/4, so
        // the weights of the distinct pairs add up to 1.
        const double c = static_cast<double>((F / 2) * (F / 2));
        for (long i = 0; i < F / 2; ++i)
            for (long j = F / 2; j < F; ++j) M[i][j] = M[j][i] = 1.0 / c;
        for (long s : path) {
            if (s == -1) {
                for (long i = 0; i < F; ++i)
                    for (long j = 0; j < F; ++j)
                        if (j != i) M[i][i] += 0.5 * M[i][j];
            } else if (s == 0 || s == -2 || s == -5) {
                // The diagonal must be updated before the other weights are halved, as it draws on
                // their old values. With F = 4 from the start, each diagonal gains 0.25 * (1/4 +
                // 1/4) = 1/8 and each pair falls from 1/4 to 1/8; four of each still add up to 1.
                for (long i = 0; i < F; ++i)
                    for (long j = 0; j < F; ++j)
                        if (j != i) M[i][i] += 0.25 * M[i][j];
                for (long i = 0; i < F; ++i)
                    for (long j = 0; j < F; ++j)
                        if (j != i) M[i][j] *= 0.5;
            } else {
                throw "Invalid cross information! cross_simu_MT::CalcuCoeff";
            }
        }
        const double g = _data->geno_rate(F);
        for (long i = 0; i < F; ++i)
            for (long j = 0; j < F; ++j) K[i][j] = g * M[i][j];
    }
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
    _A_coef.assign(static_cast<std::size_t>(n), Vec());
    _D_coef.assign(static_cast<std::size_t>(n), Vec());
    for (long q = 0; q < n; ++q) {
        Mat W(static_cast<std::size_t>(F), Vec(static_cast<std::size_t>(F), 0.0));
        for (long i = 0; i < F; ++i)
            for (long j = i; j < F; ++j) W[i][j] = W[j][i] = K[i][j];
        // A QTL without labels keeps every founder apart.
        LVec lbl(static_cast<std::size_t>(F));
        std::iota(lbl.begin(), lbl.end(), 0L);
        if (q < static_cast<long>(_A_lbl.size()) && static_cast<long>(_A_lbl[q].size()) == F) lbl = _A_lbl[q];
        LVec order(static_cast<std::size_t>(F));
        std::iota(order.begin(), order.end(), 0L);
        // Puts founders with equal labels side by side, the lowest founder first. Labels (0,1,0,1)
        // give the order 0, 2, 1, 3: founder 2 is folded into 0, then 3 into 1.
        std::stable_sort(order.begin(), order.end(),
                         [&](long a, long b) { return lbl[a] != lbl[b] ? lbl[a] < lbl[b] : a < b; });
        // r is the founder that collects the current group's weights; it moves on when the label
        // changes.
        long r = order[0];
        for (long u = 1; u < F; ++u) {
            const long b = order[u];
            if (lbl[b] != lbl[order[u - 1]]) {
                r = b;
                continue;
            }
            // Row b is folded before column b. That moves W[b][b] into W[r][b], and the column
            // pass then carries it on to W[r][r], so the group's inner weights all end on its
            // diagonal. A cell set to -1 has been used up and is skipped from then on.
            for (long c = 0; c < F; ++c)
                if (W[b][c] != -1.0) {
                    W[r][c] += W[b][c];
                    W[b][c] = -1.0;
                }
            for (long x = 0; x < F; ++x)
                if (W[x][b] != -1.0) {
                    W[x][r] += W[x][b];
                    W[x][b] = -1.0;
                }
        }
        for (long i = 0; i < F; ++i) {
            // A -1 on the diagonal means the founder was folded into another. The groups therefore
            // come out in the order of their lowest founder, not of their labels.
            if (W[i][i] == -1.0) continue;
            _A_coef[q].push_back(W[i][i]);
            for (long c = i + 1; c < F; ++c)
                if (W[i][c] != -1.0) _D_coef[q].push_back(W[i][c] + W[c][i]);
        }
    }
}

// Spreads estimates held per group over the single codes, so founders pooled together show the
// same values, and writes an estimate, SE and p-value for each label. Returns whether some group's
// p-value is below g_SL_QTL, judged on the groups themselves and not on the cells written.
bool MCIM_MT::OutputFixEff(Vec est, Vec SE, Vec P, LVec labels, std::ostream& os, long q, long prec, long width,
                           EffKind kind) const {
    const Groups* table = founder_tables(kind).grp;
    if (q < 0 || q >= static_cast<long>(table->size())) throw "No effect groups of the QTL! MCIM_MT::OutputFixEff";
    const long n = static_cast<long>(labels.size());
    // A code outside every group shows nothing.
    Vec E(static_cast<std::size_t>(n), 0.0), S(E.size(), 0.0), Pv(E.size(), 1.0);
    const std::vector<LVec>& grp = (*table)[q];
    for (std::size_t g = 0; g < grp.size() && g < est.size(); ++g)
        for (long c : grp[g]) {
            // Founder-pair codes follow the F founder codes.
            const long i = kind == EffKind::d ? c - _founders : c;
            if (i < 0 || i >= n) throw "An effect code outside the labels! MCIM_MT::OutputFixEff";
            E[i] = est[g];
            S[i] = g < SE.size() ? SE[g] : 0.0;
            Pv[i] = g < P.size() ? P[g] : 1.0;
        }
    const int w = static_cast<int>(width);
    for (long i = 0; i < n; ++i) {
        // A label of -1 still takes three columns, which keeps the cells after it under their
        // heads.
        if (labels[i] == -1) {
            for (int k = 0; k < 3; ++k) os << std::setw(w) << "---";
            continue;
        }
        // setw pads only the next item written, so the estimate and its label are joined first and
        // padded as one cell.
        std::ostringstream cell;
        cell << std::fixed << std::setprecision(static_cast<int>(prec)) << E[i] << "(" << labels[i] << ")";
        os << std::setw(w) << cell.str();
        os << std::fixed << std::setprecision(static_cast<int>(prec)) << std::setw(w) << S[i];
        os << std::scientific << std::setprecision(3) << std::setw(w) << (Pv[i] > RptFunc::P_FLOOR ? Pv[i] : RptFunc::P_FLOOR);
        // The caller's row stream is shared by further cells, so the fixed format is restored
        // after the scientific p-value.
        os << std::fixed << std::setprecision(static_cast<int>(prec));
    }
    for (std::size_t g = 0; g < est.size() && g < P.size(); ++g)
        if (P[g] < g_SL_QTL) return true;
    return false;
}

// Copies the fitted effects of one QTL or pair q from the model into the tables of its kind, along
// with the group labels and the prediction error. The effect tables must already reach [t][q];
// labels and prediction errors are grown here. With environments it also reads the interactions
// and centres both sets. Labels are kept by q alone, so another trait's call replaces them.
void MCIM_MT::read_groups(const mixed_model_MT& mt, EffKind kind, long t, long q, bool with_env) {
    const FounderTables<false> tab = founder_tables(kind);
    const long code = group_code(kind);
    LMat& lbl = *tab.lbl;
    if (static_cast<long>(lbl.size()) <= q) lbl.resize(static_cast<std::size_t>(q + 1));
    Vec& e = (*tab.eff)[t][q];
    Vec& s = (*tab.se)[t][q];
    Vec& pv = (*tab.p)[t][q];
    mt.GroupEffect(e, s, pv, q, code);
    mt.EffGrpSN(lbl[q], q, code);
    // Three kinds are stored, under the codes CalcuFixRC asks for: 0 for the a effects, 1 for d
    // and 2 for aa.
    grow(_group_pe, 3);
    grow(_group_pe[code], t + 1);
    if (static_cast<long>(_group_pe[code][t].size()) <= q) _group_pe[code][t].resize(static_cast<std::size_t>(q + 1));
    _group_pe[code][t][q] = with_env ? mt.CentredGroupPredictionError(q, code) : mt.GroupPredictionError(q, code);
    if (!with_env) return;
    Vec& ee = (*tab.env)[t][q];
    Vec& es = (*tab.env_se)[t][q];
    Vec& ep = (*tab.env_p)[t][q];
    mt.RandEffect(ee, es, ep, q, code);
    const long E = _env_num;
    // Interactions are stored with the environment outer: three groups in two environments need
    // six values, the second environment's at 3 to 5.
    if (E < 1 || ee.size() != e.size() * static_cast<std::size_t>(E) || es.size() != ee.size() ||
        ep.size() != ee.size())
        throw "The by-environment effects do not fill the environments! MCIM_MT::read_groups";
    // centre_env overwrites the interactions, while the combinations tested later are written in
    // terms of the raw ones, so these are copied first.
    const Vec raw = ee, raw_se = es;
    const double df = static_cast<double>(_Y[t].size()) - 1.0;
    // Lets the model test a linear combination of this q's effects. A false return makes the
    // centring functions fall back on the separate SEs.
    const Combination combined = [&](const Vec& h, double full, double& se, double& p) {
        return mt.GroupCombination(q, code, h, full, se, p);
    };
    centre_env(e, s, pv, ee, es, ep, E, df, combined);
    // The founder columns and the founder-by-founder products of two loci
    // add up to 1 in every record; the founder-pair (dominance) columns add
    // up to the heterozygosity, so their interactions' total in an
    // environment is estimable and stays.
    if (kind == EffKind::d) return;
    // Each set weighs the share of the codes (founders, founder pairs) it
    // holds.
    const std::vector<LVec>& sets = (*tab.grp)[q];
    Vec weight(e.size(), 0.0);
    double founders = 0.0;
    for (std::size_t k = 0; k < sets.size() && k < weight.size(); ++k) {
        weight[k] = static_cast<double>(sets[k].size());
        founders += weight[k];
    }
    // No codes means no mean to centre on, so the effects stay as centre_env left them. Otherwise
    // the weights add up to 1: groups of 3 and 1 founders weigh 0.75 and 0.25, so effects of 1 and
    // 5 have the mean 2 and become -1 and 3.
    if (!(founders > 0.0)) return;
    for (double& w : weight) w /= founders;
    // The interactions' shift within environments and the general effects' shift both come after
    // centre_env, whose result they build on.
    centre_within_env(weight, raw, raw_se, ee, es, ep, E, df, combined);
    centre_general(weight, e, s, pv, E, df, combined);
}

using EnvCells::independent_parts_p;

// Takes the weighted mean of each environment's cells off them and tests every shifted cell again.
// over_env says whether ge was already centred over the environments; pass false when ge still
// equals raw, so that the coefficients describe what was really done. raw and raw_se must be the
// values from before any centring.
void MCIM_MT::centre_within_env(const Vec& weight, const Vec& raw, const Vec& raw_se, Vec& ge, Vec& ge_se,
                                Vec& ge_p, long E, double df, const Combination& combined, bool over_env) {
    const std::size_t m = weight.size();
    const std::size_t n = m * static_cast<std::size_t>(E);
    if (E < 1 || ge.size() != n || raw.size() != n || raw_se.size() != n || ge_se.size() != n || ge_p.size() != n)
        throw "The interaction effects do not fill the environments! MCIM_MT::centre_within_env";
    const double dE = static_cast<double>(E);
    // h over (general, raw interactions): the cell of set k in environment e
    // after both centrings is sum over sets j and environments f of
    // ([j = k] - w_j) ([f = e] - 1/E) raw[f m + j].
    Vec h(m + n, 0.0);
    for (long e = 0; e < E; ++e) {
        // The mean is taken before any cell of this environment changes; the cells are then
        // shifted one by one by that same value.
        double mean = 0.0;
        for (std::size_t j = 0; j < m; ++j) mean += weight[j] * ge[static_cast<std::size_t>(e) * m + j];
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t i = static_cast<std::size_t>(e) * m + k;
            double v = 0.0;
            for (long f = 0; f < E; ++f)
                for (std::size_t j = 0; j < m; ++j) {
                    // With two sets of weight 0.5, two environments and over_env set, all four
                    // coefficients are 0.25 or -0.25. Equal raw SEs s then give v = 4 * 0.0625 * s
                    // * s, an SE of half of s.
                    const double x = ((j == k ? 1.0 : 0.0) - weight[j]) *
                                     ((f == e ? 1.0 : 0.0) - (over_env ? 1.0 / dE : 0.0));
                    const std::size_t r = static_cast<std::size_t>(f) * m + j;
                    // Every raw slot is rewritten for each cell, so h can be reused; its first m
                    // slots, the general effects, stay 0 because they play no part in an
                    // interaction cell.
                    h[m + r] = x;
                    v += x * x * raw_se[r] * raw_se[r];
                }
            ge[i] -= mean;
            if (combined && combined(h, ge[i], ge_se[i], ge_p[i])) continue;
            // Without an answer from the model, the raw effects are treated as independent and
            // their variances simply added up.
            ge_se[i] = std::sqrt(v);
            ge_p[i] = independent_parts_p(ge[i], ge_se[i], df);
        }
    }
}

// Takes the weighted mean off the general effects and tests each one again. Because g already
// holds each set's mean interaction, the coefficients must cover the raw interactions as well as
// the general effects.
void MCIM_MT::centre_general(const Vec& weight, Vec& g, Vec& g_se, Vec& g_p, long E, double df,
                             const Combination& combined) {
    const std::size_t m = weight.size();
    if (E < 1 || g.size() != m || g_se.size() != m || g_p.size() != m)
        throw "The general effects do not match their sets! MCIM_MT::centre_general";
    double mean = 0.0;
    for (std::size_t j = 0; j < m; ++j) mean += weight[j] * g[j];
    const double dE = static_cast<double>(E);
    // h over (general, raw interactions): g[k] is u[k] plus the mean of its
    // interactions over the environments (centre_env).
    Vec h(m * static_cast<std::size_t>(E + 1), 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t j = 0; j < m; ++j) {
            const double x = (j == k ? 1.0 : 0.0) - weight[j];
            h[j] = x;
            // Each interaction gets its set's coefficient divided by the number of environments:
            // 0.5 becomes 0.25 in each of two.
            for (long e = 0; e < E; ++e) h[m + static_cast<std::size_t>(e) * m + j] = x / dE;
        }
        g[k] -= mean;
        // Local values, so that a combination the model turns down cannot overwrite g_se[k], which
        // the fallback still needs.
        double se = 0.0, p = 1.0;
        if (combined && combined(h, g[k], se, p)) {
            g_se[k] = se;
            g_p[k] = p;
        } else {
            g_p[k] = independent_parts_p(g[k], g_se[k], df);
        }
    }
}

void MCIM_MT::centre_env(Vec& g, Vec& g_se, Vec& g_p, Vec& ge, Vec& ge_se, Vec& ge_p, long E, double df,
                         const Combination& combined) {
    EnvCells::centre_over_env(g, g_se, g_p, ge, ge_se, ge_p, E, df, combined);
}

// Writes the cells of one QTL or pair from the stored tables, so read_groups must have run for it
// first, and with environments if env is set. Returns whether a group written was significant;
// with no environments the env form writes nothing and returns false.
bool MCIM_MT::group_cells(EffKind kind, long t, long q, bool env, std::ostream& row, long precision,
                          long width) const {
    const FounderTables<true> tab = founder_tables(kind);
    const LMat& lbl = *tab.lbl;
    if (q >= static_cast<long>(lbl.size())) throw "No labels of the effect groups! MCIM_MT::group_cells";
    if (!env)
        return OutputFixEff((*tab.eff)[t][q], (*tab.se)[t][q], (*tab.p)[t][q], lbl[q], row, q, precision, width, kind);
    const Vec& e = (*tab.env)[t][q];
    const Vec& s = (*tab.env_se)[t][q];
    const Vec& pv = (*tab.env_p)[t][q];
    const long E = _env_num;
    const auto m = static_cast<std::ptrdiff_t>(e.size() / static_cast<std::size_t>(E > 0 ? E : 1));
    bool any = false;
    for (long k = 0; k < E; ++k) {
        const std::ptrdiff_t from = k * m, to = (k + 1) * m;
        // The result goes into its own variable because the call also writes the cells; placed
        // behind the || below, it would be skipped after the first significant environment.
        const bool sig = OutputFixEff(Vec(e.begin() + from, e.begin() + to), Vec(s.begin() + from, s.begin() + to),
                                      Vec(pv.begin() + from, pv.begin() + to), lbl[q], row, q, precision, width, kind);
        any = any || sig;
    }
    return any;
}

bool MCIM_MT::group_cells(const mixed_model_MT& mt, EffKind kind, long t, long q, std::ostream& row, long precision,
                          long width) {
    read_groups(mt, kind, t, q, false);
    return group_cells(kind, t, q, false, row, precision, width);
}

// Finds the QTL at the second locus of pair p: same interval and no further than g_test_wnd away.
// The first match wins, and -1 means there is none.
long MCIM_MT::pair_QTL_match(long t, long p) const {
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
    const long itvl = _epi_itvl[t][1][p];
    const double pos = _epi_pos[t][1][p];
    for (long q = 0; q < n; ++q)
        if (_QTL_itvl[t][q] == itvl && std::fabs(_QTL_pos[t][q] - pos) <= g_test_wnd) return q;
    return -1;
}

// Returns 0 for a group whose prediction error was not stored, so it adds nothing to a variance.
double MCIM_MT::group_pe(long code, long t, long q) const {
    if (code >= static_cast<long>(_group_pe.size()) || t >= static_cast<long>(_group_pe[code].size()) ||
        q >= static_cast<long>(_group_pe[code][t].size()))
        return 0.0;
    return _group_pe[code][t][q];
}

// Turns the fitted effects of trait t into shares of its total variance, for each QTL and pair and
// summed over them. _VP[t] must be set first. Shares are added to what the slots already hold, so
// the trait's entries must start at zero.
void MCIM_MT::CalcuFixRC(long t) {
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
    grow(_h2_QTL_A, t + 1);
    grow(_h2_A, t + 1);
    _h2_QTL_A[t].resize(static_cast<std::size_t>(n), 0.0);
    const bool dom = !_D_eff.empty() && t < static_cast<long>(_D_eff.size());
    if (dom) {
        grow(_h2_QTL_D, t + 1);
        grow(_h2_D, t + 1);
        _h2_QTL_D[t].resize(static_cast<std::size_t>(n), 0.0);
    }
    const double VP = _VP[t];
    Mat A, D;
    for (long q = 0; q < n; ++q) {
        const bool has_a = t < static_cast<long>(_A_eff.size()) && q < static_cast<long>(_A_eff[t].size());
        const bool has_d = dom && q < static_cast<long>(_D_eff[t].size());
        // One call builds both designs, and it is skipped for a QTL with no fitted effects of
        // either kind.
        if (has_a || has_d) QTL_effect_designs(t, q, A, D);
        if (has_a)
            _h2_QTL_A[t][q] += HeritFunc::share(HeritFunc::fitted_variance(A, _A_eff[t][q]) + group_pe(0, t, q), VP);
        _h2_A[t] += _h2_QTL_A[t][q];
        if (dom) {
            if (has_d)
                _h2_QTL_D[t][q] += HeritFunc::share(HeritFunc::fitted_variance(D, _D_eff[t][q]) + group_pe(1, t, q), VP);
            _h2_D[t] += _h2_QTL_D[t][q];
        }
    }
    const long ne = t < static_cast<long>(_epi_num.size()) ? _epi_num[t] : 0;
    // A trait without pairs stops here, so its pair tables are not grown and readers must check
    // their size.
    if (ne <= 0) return;
    grow(_h2_A_AA, t + 1);
    grow(_h2_epi, t + 1);
    grow(_h2_I, t + 1);
    // This total starts from the QTL's a shares and gains each pair's share below; the d shares
    // are not part of it.
    _h2_A_AA[t] = _h2_A[t];
    _h2_epi[t].resize(static_cast<std::size_t>(ne), 0.0);
    Mat X;
    for (long e = 0; e < ne; ++e) {
        pair_group_design(t, e, X);
        _h2_epi[t][e] += HeritFunc::share(HeritFunc::fitted_variance(X, _AA_eff[t][e]) + group_pe(2, t, e), VP);
        _h2_I[t] += _h2_epi[t][e];
        _h2_A_AA[t] += _h2_epi[t][e];
    }
}
