/*
 * Fits and reports a QTL model in which a locus carries one effect per founder line. Positions
 * become F - 1 Hadamard contrasts in xA, the form in which they enter the mixed model, and
 * founder_probabilities turns them back into F columns when variances are needed. The final model
 * loops per trait: build and fit the model, write the QTL rows, drop the weakest QTL whose row was
 * not shown, and start again until no such QTL is left. Only then are variances turned into shares
 * and the unshown shares moved to the residual. The steps hand results on through member tables
 * indexed by trait and QTL, and through _test_num, which must hold the current trait's test count
 * whenever a significance level is taken.
 */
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
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "selection/mk_slct_MT.h"
#include "selection/mk_slct_MT_I.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model_MT.h"

MCIM_MT::MCIM_MT(data* d, mk_slct* partner) : MCIM(d, partner) { init_founders(); }

// Leaves _founders at 0 and _slct_MT null, so a derived engine has to run init_founders before it
// asks for a design.
MCIM_MT::MCIM_MT() = default;

MCIM_MT::~MCIM_MT() = default;

// Needs _data and _mk_slct in place, which the base constructor sees to. The cast also fixes a
// rule for later: xA reads marker designs through _slct_MT without testing it, so a selector of
// another type has to be refused here.
void MCIM_MT::init_founders() {
    _founders = _data->cross_category();
    _X_blk.clear();
    _slct_MT = dynamic_cast<const mk_slct_MT*>(_mk_slct);
    if (!_slct_MT) throw "The multi-parent engine needs a multi-parent selector! MCIM_MT";
    g_SupGenPre = false;
    // The genotype predictions read two-parent effect tables, which a
    // founder model does not fill.
    if (g_IndiGenPre || g_outresid) {
        std::cout << "Warning: genotype values of individuals and residuals are not predicted for populations of "
                  << _founders << " founders; the request is ignored.\n";
        g_IndiGenPre = false;
        g_outresid = false;
    }
}

// ---------------------------------------------------------------- designs

MCIM_MT::Locus MCIM_MT::locus_of(long k, double pos) const {
    // pos is measured from the left marker of the interval and L is the interval's length, so rL
    // belongs to the left flank and rR to the right one. At either end one of the two is 0, which
    // is how xA recognises a position on a marker.
    const long chr = _data->LG(k);
    const long mk = _data->SN_to_mk(k);
    const double L = _data->M_dst(chr, mk + 1);
    return {chr, mk, GenetFunc::r(pos), GenetFunc::r(L - pos)};
}

void MCIM_MT::xA_founders(Mat& out, long t, long k, double pos) const {
    const Locus l = locus_of(k, pos);
    _data->xA(out, t, l.chr, l.mk, l.rL, l.rR);
}

// Picks one of three sources for the contrasts: the selector's marker table on a marker, the
// founder contents turned into contrasts between markers of a multi-parent population, or the
// population's own columns for other data.
void MCIM_MT::xA(Mat& out, long t, long k, double pos) const {
    const Locus l = locus_of(k, pos);
    const long chr = l.chr;
    const long m = l.mk;
    const double rL = l.rL;
    const double rR = l.rR;
    // Copies with resize and assign so that out keeps the memory it already has; this runs at each
    // test point of a scan.
    auto copy_marker = [&](long mk) {
        const Mat& src = _slct_MT->marker_design(t, mk);
        out.resize(src.size());
        for (std::size_t j = 0; j < src.size(); ++j) out[j].assign(src[j].begin(), src[j].end());
    };
    // Interval k lies between markers k - 1 and k in the running count, so its left end reads
    // design k - 1 and its right end design k.
    if (CommFunc::FloatEqual(rL, 0.0)) {
        copy_marker(k - 1);
    } else if (CommFunc::FloatEqual(rR, 0.0)) {
        copy_marker(k);
    } else if (dynamic_cast<const data_MT*>(_data)) {
        // Founder contents between markers: one column per founder, turned
        // into contrasts. The contents are kept per thread (the scan's
        // threads call this at every test point).
        thread_local Mat content;
        // One group per founder, {0}, {1} and so on, which tells founder_contrasts that no
        // founders are pooled.
        thread_local std::vector<LVec> singles;
        _data->xA(content, t, chr, m, rL, rR);
        if (static_cast<long>(content.size()) != _founders)
            throw "A founder column is missing between markers! MCIM_MT::xA";
        // Thread-local storage outlives a single engine, so the groups are rebuilt when the
        // founder count differs from that of the last call on this thread.
        if (static_cast<long>(singles.size()) != _founders) {
            singles.assign(static_cast<std::size_t>(_founders), LVec());
            for (long f = 0; f < _founders; ++f) singles[f] = {f};
        }
        mk_slct_MT::founder_contrasts(content, singles, _founders, out);
    } else {
        _data->xA(out, t, chr, m, rL, rR);
    }
}

void MCIM_MT::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const { xA(X, t, itvl, pos); }

// The caller owns the returned model. It is held by a unique_ptr while being filled, so a throw
// from one of the import steps does not leak it.
mixed_model* MCIM_MT::init_MLM(long t) {
    std::unique_ptr<mixed_model> mm(new mixed_model_MT);
    mm->import_data(_Y[t]);
    mm->import_cross(_founders);
    mm->import_exp_des(_rep_num, _env_num);
    mm->push_back_X(_X_mean[t]);
    if (_data->blocks_in_obs()) mm->push_back_U(_X_rep[t]);
    if (_env_num >= 2) mm->push_back_U(_X_env[t]);
    mm->set_method(5, 1, 1);
    // The line levels are passed on only with two or more environments, and only if the trait's
    // table has exactly one entry per record of the model.
    if (_env_num >= 2 && static_cast<std::size_t>(t) < _line_of.size() &&
        static_cast<long>(_line_of[t].size()) == mm->n())
        mm->line_levels(_line_of[t]);
    return mm.release();
}

// _X_blk grows by one entry per call, in the order of the blocks in dst, so it describes dst only
// if the blocks are appended through here from an empty start.
void MCIM_MT::push_back_X(Mat& dst, const Mat& blk) {
    if (blk.empty()) throw "\"X\" is empty! MCIM_MT::push_back_X";
    dst.insert(dst.end(), blk.begin(), blk.end());
    _X_blk.push_back(static_cast<long>(blk.size()));
}

// Inverts the contrasts by the orthogonality of the Hadamard rows. With F = 4, a record whose
// three contrasts are all 0 gets 1/4 for each founder; one whose contrasts equal column k of H
// gets (1 + 3) / 4 = 1 for founder k and (1 - 1) / 4 = 0 for the others.
void MCIM_MT::founder_probabilities(const Mat& X, Mat& p) const {
    const long F = _founders;
    if (static_cast<long>(X.size()) != F - 1 || X.empty())
        throw "A founder design needs F - 1 contrast columns! MCIM_MT::founder_probabilities";
    const std::size_t n = X[0].size();
    const std::vector<std::vector<long>> H = MatFunc::generateHadamard(F);
    // The starting value 1 stands for row 0 of H, the constant row, which has no column in X; the
    // loop over j therefore begins at 1.
    p.assign(static_cast<std::size_t>(F), Vec(n, 1.0));
    for (long k = 0; k < F; ++k)
        for (long j = 1; j < F; ++j) {
            const double h = static_cast<double>(H[j][k]);
            for (std::size_t i = 0; i < n; ++i) p[k][i] += h * X[j - 1][i];
        }
    for (Vec& col : p)
        for (double& v : col) v /= static_cast<double>(F);
}

void MCIM_MT::QTL_effect_designs(long t, long q, Mat& A, Mat& D) const {
    Mat X;
    xA(X, t, _QTL_itvl[t][q], _QTL_pos[t][q]);
    founder_probabilities(X, A);
    D.clear();
}

// Works on probabilities, not contrasts, so that a column can be read as a cell: with F = 4 there
// are 16 columns, and column 6 is founder 1 at the first locus with founder 2 at the second.
void MCIM_MT::pair_cell_design(long t, long p, Mat& cells) const {
    Mat X, P1, P2;
    xA(X, t, _epi_itvl[t][0][p], _epi_pos[t][0][p]);
    founder_probabilities(X, P1);
    xA(X, t, _epi_itvl[t][1][p], _epi_pos[t][1][p]);
    founder_probabilities(X, P2);
    mk_slct_MT_I::design_products(P1, P2, cells);
    cells.resize(P1.size() * P2.size());
}

void MCIM_MT::pair_loci_columns(long t, long p, Mat& X1, std::vector<LVec>& g1, Mat& X2,
                                std::vector<LVec>& g2) const {
    const long i1 = _epi_itvl[t][0][p], i2 = _epi_itvl[t][1][p];
    const double p1 = _epi_pos[t][0][p], p2 = _epi_pos[t][1][p];
    xA_founders(X1, t, i1, p1);
    AddCoeff_fixed_effect(X1, g1, i1, p1);
    xA_founders(X2, t, i2, p2);
    AddCoeff_fixed_effect(X2, g2, i2, p2);
}

void MCIM_MT::pair_group_design(long t, long p, Mat& X) const {
    Mat X1, X2;
    std::vector<LVec> g1, g2;
    pair_loci_columns(t, p, X1, g1, X2, g2);
    mk_slct_MT_I::design_products(X1, X2, X);
    // Pooling can leave the loci with different column counts, so the width is the product of the
    // two: 3 groups by 4 groups give 12 columns.
    X.resize(X1.size() * X2.size());
}

// Groups founders by comparing their probability columns record by record, then builds a smaller
// design in which the tied founders share one effect. X and reduced must be different matrices,
// since X is still the source when the outputs are written.
bool MCIM_MT::founder_ties(const Mat& X, Mat& V, Mat& reduced) const {
    const long F = _founders;
    if (static_cast<long>(X.size()) != F - 1 || X.empty()) return false;
    const std::size_t n = X[0].size();
    Mat p;
    founder_probabilities(X, p);
    std::vector<LVec> groups;
    // -1 marks a founder without a group. Each later founder is compared with the lowest founder
    // of the group, not with the group's other members.
    LVec of(static_cast<std::size_t>(F), -1);
    for (long k = 0; k < F; ++k) {
        if (of[k] >= 0) continue;
        of[k] = static_cast<long>(groups.size());
        groups.push_back({k});
        for (long l = k + 1; l < F; ++l) {
            if (of[l] >= 0) continue;
            bool same = true;
            // The scan stops at the first record that tells the two founders apart; 1e-9 absorbs
            // rounding from the conversion of contrasts to probabilities.
            for (std::size_t i = 0; i < n && same; ++i) same = std::fabs(p[k][i] - p[l][i]) <= 1e-9;
            if (same) {
                of[l] = of[k];
                groups.back().push_back(l);
            }
        }
    }
    const long m = static_cast<long>(groups.size());
    // All apart, or nothing apart (no founder effect to estimate).
    if (m == F || m < 2) return false;
    // Effect vector of group g against the last group, each group's founders
    // sharing it: the founder effects sum to 0 and tied founders are equal.
    V.assign(static_cast<std::size_t>(F), Vec(static_cast<std::size_t>(m - 1), 0.0));
    // Example with F = 4 and groups {0, 1}, {2}, {3}: the last group is {3}, and V gets the
    // columns (0.5, 0.5, 0, -1) and (0, 0, 1, -1). Each sums to 0 over the founders and gives tied
    // founders the same value.
    const LVec& last = groups.back();
    for (long g = 0; g + 1 < m; ++g) {
        for (long f : groups[g]) V[f][g] = 1.0 / static_cast<double>(groups[g].size());
        for (long f : last) V[f][g] = -1.0 / static_cast<double>(last.size());
    }
    // The reduced design is the probabilities times V, so a coefficient b on it fits the same
    // values as the founder effects V b. In the example above, its first column is 0.5 (p0 + p1) -
    // p3.
    reduced.assign(static_cast<std::size_t>(m - 1), Vec(n, 0.0));
    for (long g = 0; g + 1 < m; ++g)
        for (long f = 0; f < F; ++f) {
            const double v = V[f][g];
            if (v == 0.0) continue;
            for (std::size_t i = 0; i < n; ++i) reduced[g][i] += v * p[f][i];
        }
    return true;
}

// ------------------------------------------------------------- full model

void MCIM_MT::each_trait_model(const std::function<void(long)>& trait) {
    for (long t = 0; t < _trait_num; ++t) trait(t);
    // The tables are printed after the last trait, because they read the members that the trait
    // function fills and not its local results.
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

// One body serves the const and the mutable accessor: Self is deduced with its constness, and that
// decides whether the returned pointers allow writing. A new effect table has to be added in the
// same position for each kind, since the struct is filled by order.
template <class Self>
MCIM_MT::FounderTables<std::is_const<Self>::value> MCIM_MT::tables_of_kind(Self& s, EffKind k) {
    switch (k) {
        case EffKind::a:
            return {&s._A_eff, &s._A_eff_3, &s._A_eff_P, &s._ae, &s._A_eff_4, &s._ae_p, &s._A_lbl, &s._A_grp,
                    &s._h2_QTL_A};
        case EffKind::d:
            return {&s._D_eff, &s._D_eff_3, &s._D_eff_P, &s._de, &s._D_eff_4, &s._de_p, &s._D_lbl, &s._D_grp,
                    &s._h2_QTL_D};
        case EffKind::aa:
            return {&s._AA_eff, &s._AA_eff_3, &s._AA_eff_P, &s._aae, &s._AA_eff_4, &s._aae_p, &s._AA_lbl, &s._AA_grp,
                    &s._h2_epi};
        default:
            throw "A founder model has no effects of this kind! MCIM_MT::founder_tables";
    }
}

long MCIM_MT::group_code(EffKind k) {
    switch (k) {
        case EffKind::a:
            return 0;
        case EffKind::d:
            return 1;
        case EffKind::aa:
            return 2;
        default:
            throw "A founder model has no effects of this kind! MCIM_MT::group_code";
    }
}

MCIM_MT::FounderTables<false> MCIM_MT::founder_tables(EffKind k) { return tables_of_kind(*this, k); }

MCIM_MT::FounderTables<true> MCIM_MT::founder_tables(EffKind k) const { return tables_of_kind(*this, k); }

void MCIM_MT::size_founder_tables(const EffKinds& kinds, bool env) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_QTL_tables(kinds, env);
    for (EffKind k : kinds) {
        const FounderTables<false> tab = founder_tables(k);
        for (auto* v : {tab.eff, tab.p, tab.se, tab.env_se}) v->assign(T, Mat());
        tab.h2->assign(T, Vec());
    }
    // The count is a divisor of the significance level, so it starts at 1 and never at 0.
    _test_nums.assign(T, 1);
}

// The loop ends because each repeat has one QTL fewer, and a trait without QTL has nothing to
// drop. After it, mm is the fit of exactly the QTL that remain.
void MCIM_MT::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    size_founder_tables({EffKind::a}, false);
    each_trait_model([&](long t) {
        std::unique_ptr<mixed_model> mm;
        // A QTL whose row is not shown leaves the model, which is fitted
        // again: no share belongs to an effect the report does not show.
        do {
            ready_QTL_trait(t);
            const long n = _QTL_num[t];
            // One test per founder effect: 3 QTL and 8 founders make 24 tests, and no QTL still
            // counts as 1. Both members are set, as the row cells and settle_shown_shares divide
            // by _test_num while _test_nums keeps the count per trait.
            _test_nums[t] = std::max(1L, n * _founders);
            _test_num = _test_nums[t];
            // Rows and flags of the previous round go first, or a removed QTL would leave its row
            // behind and the flags would not match the QTL numbers.
            _QTL_rows[t].clear();
            _QTL_shown[t].clear();
            mm.reset(init_MLM(t));
            mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
            push_QTL_groups(t, mt);
            fit_founder_model(t, mt, n, 0, false);
            founder_QTL_rows(t, mt, 0, precision, w, cw);
        } while (drop_unshown_QTL(t));
        // Shares are computed once, from the last fit. CalcuRC must come before
        // settle_shown_shares, which moves shares that CalcuRC has stored.
        Vec vc;
        mm->var_cmp(vc);
        CalcuRC(t, vc);
        settle_shown_shares(t);
    });
}

// The flags are copied because erase may change the very vector that shown refers to. With flags
// 1, 0, 0 it is called for item 2 and then for item 1.
bool MCIM_MT::drop_unshown(const LVec& shown, const std::function<void(long)>& erase) {
    // From the last: erasing an item leaves the numbers before it.
    const LVec flags = shown;
    bool dropped = false;
    for (long i = static_cast<long>(flags.size()) - 1; i >= 0; --i)
        if (flags[i] != 1) {
            erase(i);
            dropped = true;
        }
    return dropped;
}

// If QTL 1 and 3 are unshown with smallest p-values 0.2 and 0.6, QTL 3 leaves and QTL 1 gets
// another chance in the refit. Removal shifts the later QTL numbers, so the trait's fitted tables
// are out of date once this returns true.
bool MCIM_MT::drop_unshown_QTL(long t) {
    long weakest = -1;
    double p_max = -1.0;
    for (long q = 0; q < static_cast<long>(_QTL_shown[t].size()); ++q) {
        if (_QTL_shown[t][q] == 1) continue;
        const Vec* p = t < static_cast<long>(_A_eff_P.size()) && q < static_cast<long>(_A_eff_P[t].size())
                           ? &_A_eff_P[t][q]
                           : nullptr;
        // A QTL without stored p-values counts as 1 and is among the first to leave. On equal
        // values the strict comparison keeps the lower-numbered one as the weakest.
        const double smallest = p && !p->empty() ? *std::min_element(p->begin(), p->end()) : 1.0;
        if (smallest > p_max) {
            p_max = smallest;
            weakest = q;
        }
    }
    if (weakest < 0) return false;
    RemoveQTL(t, weakest);
    return true;
}

// Tests the columns on top of a background of the other terms. Without tested columns it returns 1
// and leaves fit as it was, so a caller then sees the struct's initial zeros.
double MCIM_MT::joint_test_p(long t, const Mat& tested, long skip_QTL, long skip_pair, JointFit* fit) {
    if (tested.empty()) return 1.0;
    // The test engine holds its columns by pointer: all kept until the test.
    std::vector<Mat> background;
    for (long q = 0; q < static_cast<long>(_QTL_itvl[t].size()); ++q) {
        if (q == skip_QTL) continue;
        background.emplace_back();
        constr_QTL_mat(t, _QTL_itvl[t][q], _QTL_pos[t][q], background.back());
    }
    // -1 is no pair's number, so it keeps all pairs in the background, while -2 leaves the pairs
    // out altogether.
    if (skip_pair >= -1) pair_background(t, skip_pair, background);
    std::unique_ptr<Hend3_ST> h(init_Hend3(t, 0));
    // The columns are pushed only once the background list is complete, because growing that
    // vector could move the matrices the engine points to.
    for (const Mat& X : background) h->PushBackX(X);
    h->PrepareF_Test();
    double F = 0.0;
    const double p = h->F_Test(tested, F, true);
    if (fit) {
        // The mean squares are read before the residual step below, which adds the tested columns
        // to the background and prepares the engine anew.
        h->DF(fit->df, fit->df_err);
        h->MSX(fit->ms, fit->mse);
        fit->n = static_cast<double>(h->Get_n());
        if (fit->residuals) {
            // With the tested columns moved into the background, the residuals and leverages are
            // those of the whole model and not of the background alone.
            h->PushBackX(tested);
            h->PrepareF_Test();
            h->PrepareOrthonormalTests();
            h->ResidualsAndLeverages(fit->resid, fit->leverage);
        }
    }
    return p;
}

void MCIM_MT::pair_background(long, long, std::vector<Mat>&) const {}

double MCIM_MT::QTL_test_p(long t, long q) {
    Mat X;
    constr_QTL_mat(t, _QTL_itvl[t][q], _QTL_pos[t][q], X);
    // Against the other QTL alone: a QTL keeps the standing it had among
    // the trait's QTL, whatever pairs join them.
    return joint_test_p(t, X, q, -2);
}

// No residuals are requested, so bound_open on this fit uses the noise floor alone. The columns
// come from the virtual QTL_main_design, so a derived engine can widen what is tested.
MCIM_MT::JointFit MCIM_MT::QTL_main_fit(long t, long q) {
    Mat X;
    QTL_main_design(t, q, X);
    JointFit fit;
    joint_test_p(t, X, q, -2, &fit);
    return fit;
}

void MCIM_MT::QTL_main_design(long t, long q, Mat& X) const { xA(X, t, _QTL_itvl[t][q], _QTL_pos[t][q]); }

MCIM_MT::JointFit MCIM_MT::pair_main_fit(long, long) {
    throw "A pair's fit asked of an engine without pairs! MCIM_MT::pair_main_fit";
}

// With v = 10, open = 2 and 4 explained beyond noise, the resolved part is 8: keep is 0.5,
// left_out gains 4, v becomes 5 and open 1, leaving a resolved part of 4.
void MCIM_MT::bound_by_fit(const JointFit& fit, double& v, double& open, double& left_out) {
    const double resolved = v - open;
    const double beyond = fit.beyond_noise();
    // Also returns when a value is not a number. Past this test resolved is above a bound that is
    // itself at least 0, so the division below cannot be by zero.
    if (!(resolved > beyond)) return;
    // Effects that ride on noise (few lines to a class, columns aliased
    // with another effect's) fit more than their columns explain.
    const double keep = beyond / resolved;
    left_out += resolved - beyond;
    v *= keep;
    open *= keep;
}

// Only the open part is cut. With v = 10, open = 4 and 1 standing beyond noise, v becomes 7 and
// open 1; the resolved part is 6 before and after.
void MCIM_MT::bound_open(const Mat& P, const Vec& values, const Vec* cov, const JointFit& fit, bool take_off,
                         double& v, double& open) {
    if (!(open > 0.0) || !(fit.n > 0.0)) return;
    double beyond = HeritFunc::open_beyond_noise(P, values, cov, std::max(0.0, fit.mse) / fit.n, take_off);
    // The residual check can only lower the bound. It is skipped when the fit kept no residuals or
    // when their number differs from the records in P.
    if (!fit.resid.empty() && fit.resid.size() == P[0].size())
        beyond = std::min(beyond, HeritFunc::open_borne_out(P, values, fit.resid, fit.leverage));
    if (!(beyond < open)) return;
    v = std::max(0.0, v - (open - beyond));
    open = beyond;
}

// With g_SL_effect at 0.05 and 5 QTL the joint test is judged at 0.01, with no division by the
// founder count, since it is a single test per QTL.
double MCIM_MT::QTL_level(long t) const {
    // The founder cells share the effect level over the QTL and their
    // founders; a QTL as a whole takes its share over the QTL.
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 1;
    return g_SL_effect / static_cast<double>(std::max(1L, n));
}

bool MCIM_MT::QTL_shown_jointly(long t, long q) {
    // With many founders each founder effect rests on few lines: a QTL that
    // its joint test still carries in the final model is shown though no
    // founder effect alone reaches the effect level.
    const bool joint = QTL_test_p(t, q) < QTL_level(t);
    grow(_QTL_joint_shown, t + 1);
    if (static_cast<long>(_QTL_joint_shown[t].size()) <= q) _QTL_joint_shown[t].resize(static_cast<std::size_t>(q + 1), 0);
    // The flag is written for a failed test too, so a 1 from an earlier round cannot survive.
    _QTL_joint_shown[t][q] = joint ? 1 : 0;
    return joint;
}

double MCIM_MT::share_p(const std::vector<LVec>& joint, const std::vector<Mat>& P, long t, long i) {
    // An item shown on its joint test passes whatever its cells.
    if (t < static_cast<long>(joint.size()) && i < static_cast<long>(joint[t].size()) && joint[t][i] == 1) return 0.0;
    const Vec& p = P[t][i];
    return p.empty() ? 1.0 : *std::min_element(p.begin(), p.end());
}

double MCIM_MT::QTL_rc_p(long t, long q) const { return share_p(_QTL_joint_shown, _A_eff_P, t, q); }

// The empty first argument means that a pair gets no pass from a joint test here; its smallest
// cell p decides.
double MCIM_MT::pair_share_p(long t, long e) const { return share_p({}, _AA_eff_P, t, e); }

// Example: QTL shares 0.30 and 0.05 with a residual share of 0.65. If the second is not shown,
// _h2_A becomes 0.30 and _Ve_VP 0.70, so the total stays 1. _test_num must still be the count
// under which the rows were judged.
void MCIM_MT::settle_shown_shares(long t) {
    const double level = g_SL_effect / static_cast<double>(_test_num);
    double hidden = 0.0;
    // A share that is not finite is set to 0 without being added, as it would spoil the residual
    // share.
    auto left_out = [&hidden](double& h) {
        if (std::isfinite(h)) hidden += h;
        h = 0.0;
    };
    auto cell_shown = [](double p, double h, double at) {
        return p < at && h > RptFunc::H2_FLOOR && std::isfinite(h);
    };
    // An interaction total is shown when any of its cells' p is below its
    // level (the report's rule) and it is a number.
    auto env_shown = [](const Vec& p, double h, double at) {
        return std::isfinite(h) && std::any_of(p.begin(), p.end(), [at](double v) { return v < at; });
    };
    // Gives null for a trait or item that the table does not cover, since some engines leave
    // tables unsized. The decltype is not evaluated, so an empty table is not read.
    auto item = [t](auto& tab, long i) -> decltype(&tab[0][0]) {
        return t < static_cast<long>(tab.size()) && i < static_cast<long>(tab[t].size()) ? &tab[t][i] : nullptr;
    };
    // Entry 0 is the total that is judged and summed. When it is hidden, the other entries are
    // zeroed with it but not added to hidden, which would count the same variance again.
    auto env_total = [&](std::vector<Mat>& h2, const std::vector<Mat>& p, long i, bool row, double at, double& sum) {
        Vec* r = item(h2, i);
        if (!r || r->empty()) return;
        const Vec* pv = item(p, i);
        if (!(row && pv && env_shown(*pv, (*r)[0], at))) {
            left_out((*r)[0]);
            std::fill(r->begin(), r->end(), 0.0);
        }
        sum += (*r)[0];
    };
    const long nQ = t < static_cast<long>(_QTL_num.size()) ? _QTL_num[t] : 0;
    double hA = 0.0, hAE = 0.0, hI = 0.0, hIE = 0.0;
    for (long q = 0; q < nQ; ++q) {
        const bool row = q < static_cast<long>(_QTL_shown[t].size()) && _QTL_shown[t][q] == 1;
        if (double* h = item(_h2_QTL_A, q)) {
            // A share needs both its QTL's row in the report and a p-value and size of its own
            // that pass. After this line *h is the settled value, which the copy and the sum below
            // rely on.
            if (!(row && cell_shown(QTL_rc_p(t, q), *h, level))) left_out(*h);
            if (double* copy = item(_a_h2, q)) *copy = *h;
            hA += *h;
        }
        // The by-environment p-values of a QTL are judged at g_SL_effect undivided, whereas those
        // of a pair are judged at the divided level.
        env_total(_ae_h2, _ae_p, q, row, g_SL_effect, hAE);
    }
    const long nE = t < static_cast<long>(_h2_epi.size()) ? static_cast<long>(_h2_epi[t].size()) : 0;
    for (long e = 0; e < nE; ++e) {
        const bool row = t < static_cast<long>(_epi_shown.size()) && e < static_cast<long>(_epi_shown[t].size()) &&
                         _epi_shown[t][e] == 1;
        double& h = _h2_epi[t][e];
        if (!(row && cell_shown(pair_share_p(t, e), h, level))) left_out(h);
        if (double* copy = item(_aa_h2, e)) *copy = h;
        hI += h;
        env_total(_aae_h2, _aae_p, e, row, level, hIE);
    }
    auto set = [t](Vec& v, double x) {
        if (t < static_cast<long>(v.size())) v[t] = x;
    };
    set(_h2_A, hA);
    set(_h2_AE, hAE);
    set(_h2_I, hI);
    set(_h2_IE, hIE);
    set(_h2_I2, hA + hI);
    set(_h2_A_AA, hA + hI);
    set(_h2_I2E, hAE + hIE);
    // Done last, when the QTL, the pairs and their interactions have all added what they left out.
    if (t < static_cast<long>(_Ve_VP.size())) _Ve_VP[t] += hidden;
}

// The groups go in by QTL number, and founder_QTL_rows finds them again by counting from the end,
// so the order must not change.
void MCIM_MT::push_QTL_groups(long t, mixed_model_MT& mt, bool with_env) const {
    // The samplers read the plain columns first: the covariates follow the
    // mean, the QTL groups come after them.
    push_cof(t, mt);
    Mat X, V, reduced, XE;
    for (long q = 0; q < static_cast<long>(_QTL_itvl[t].size()); ++q) {
        xA(X, t, _QTL_itvl[t][q], _QTL_pos[t][q]);
        if (with_env) {
            // All F - 1 contrasts in every environment: a random group
            // carries founders that the data tie without harm.
            MatFunc::inter_coeff(X, _X_env[t], XE);
            MatFunc::centre_within_env(XE, _X_env[t]);
            mt.push_back_U(XE);
        }
        // If 8 founders fall into 6 tied groups, the fixed group has 5 columns instead of 7, which
        // keeps it estimable. tie_QTL gives the model V for this QTL, so that its effects can
        // still be read as one per founder.
        if (founder_ties(X, V, reduced)) {
            mt.tie_QTL(q, V);
            mt.push_back_X(reduced);
        } else {
            mt.push_back_X(X);
        }
    }
}

// A sample size of 0 selects the jackknife. That route yields coefficients of the design columns,
// so founder_effects_from_b has to follow before founder effects can be read, as the samplers'
// route needs no such step here.
void MCIM_MT::fit_founder_model(long t, mixed_model_MT& mt, long nQ, long nE, bool pairs_random) {
    if (g_GibbsSmplSize != 0) {
        if (pairs_random)
            mt.MCMC_MP_random(false, g_GibbsSmplSize, nQ, nE);
        else
            mt.MCMC_MP(false, g_GibbsSmplSize, nQ, nE);
    } else {
        // Random pairs and the environment interaction groups are
        // jackknifed too: their cells are read as random effects.
        mt.jknf_test(false, true, pairs_random || _env_num > 1, _env_num);
        mt.founder_effects_from_b(nQ, nE, !pairs_random);
    }
    read_mean_and_covariates(t, mt);
}

void MCIM_MT::read_mean_and_covariates(long t, const mixed_model_MT& mt) {
    _miu[t] = mt.Miu() + mean_level(t);
    if (_cof_num > 0) {
        const std::size_t C = static_cast<std::size_t>(_cof_num);
        // The covariates were pushed ahead of the QTL groups, so covariate k is read at index k
        // directly.
        _cof_eff[t].assign(C, 0.0);
        _cof_se[t].assign(C, 0.0);
        _cof_p[t].assign(C, 0.0);
        for (long k = 0; k < _cof_num; ++k) mt.b(_cof_eff[t][k], _cof_se[t][k], _cof_p[t][k], k);
    }
}

// Resets the trait's tables to the present QTL count before filling them, because the count
// shrinks from one round of the final model to the next.
void MCIM_MT::founder_QTL_rows(long t, const mixed_model_MT& mt, long back, long precision, long w, long cw,
                               const std::function<bool(long, std::ostream&)>& more) {
    const long n = static_cast<long>(_QTL_itvl[t].size());
    if (n > 0) O_QTLHeadLine(t, w, cw);
    _A_eff[t].assign(static_cast<std::size_t>(n), Vec());
    _A_eff_P[t].assign(static_cast<std::size_t>(n), Vec());
    if (static_cast<long>(_A_eff_3.size()) > t) _A_eff_3[t].assign(static_cast<std::size_t>(n), Vec());
    grow(_A_eff_cov, t + 1);
    _A_eff_cov[t].assign(static_cast<std::size_t>(n), Vec());
    size_trait_effects(t, {EffKind::a}, n, false);
    grow(_QTL_joint_shown, t + 1);
    // The flags must start at 0: the joint test is run only for a QTL that no cell has shown, so
    // for the others nothing else would write the flag.
    _QTL_joint_shown[t].assign(static_cast<std::size_t>(n), 0);
    Vec se;
    QTL_effect_rows(t, precision, w, cw, [&](long q, std::ostream& row) {
        // Fixed groups are numbered from the last one pushed. With 3 QTL and back = 0, QTL 0 is
        // group 2 and QTL 2 is group 0; with 2 groups behind them, QTL 0 is group 4.
        mt.FixedEffect(_A_eff[t][q], se, _A_eff_P[t][q], back + n - 1 - q);
        mt.FixedEffectCov(_A_eff_cov[t][q], back + n - 1 - q);
        if (static_cast<long>(_A_eff_3.size()) > t) _A_eff_3[t][q] = se;
        // The smallest founder p stands for the QTL in the base tables.
        _a_p[t][q] = *std::min_element(_A_eff_P[t][q].begin(), _A_eff_P[t][q].end());
        const bool shown = OutputRandEff(_A_eff[t][q], se, _A_eff_P[t][q], row, precision, cw);
        // The order matters: more runs first so that its cells are written in any case, and the
        // joint F test comes last so that it runs only when the cells have shown nothing.
        return (more && more(q, row)) || shown || QTL_shown_jointly(t, q);
    });
}

bool MCIM_MT::OutputRandEff(const Vec& eff, const Vec& SE, const Vec& P, std::ostream& os, long prec,
                            long width) const {
    // Each founder cell is judged at the level over the trait's tests: 0.05 with 24 tests gives
    // about 0.0021.
    return RptFunc::founder_cells(os, eff, SE, P, prec, width, g_SL_effect / static_cast<double>(_test_num));
}

// Works in two passes, because a share needs V(P) and V(P) needs the variance of all the trait's
// QTL first.
void MCIM_MT::CalcuRC(long t, Vec& vc) {
    if (vc.empty()) throw "No variance found! MCIM_MT::CalcuRC";
    grow(_VP, t + 1);
    grow(_Ve_VP, t + 1);
    grow(_h2_A, t + 1);
    grow(_h2_QTL_A, t + 1);
    const long n = t < static_cast<long>(_A_eff.size()) ? static_cast<long>(_A_eff[t].size()) : 0;
    Vec vq(static_cast<std::size_t>(n), 0.0);
    double VG = 0.0, unresolved = 0.0;
    for (long q = 0; q < n; ++q) {
        vq[q] = QTL_variance(t, q, unresolved);
        VG += vq[q];
    }
    // V(P) begins as the genetic sum and is completed by add_residual_VP; dividing before that
    // call would give shares of the genetic variance alone.
    _VP[t] = VG;
    add_residual_VP(t, vc, unresolved);
    _h2_QTL_A[t].resize(static_cast<std::size_t>(n), 0.0);
    grow(_a_h2, t + 1);
    _a_h2[t].resize(static_cast<std::size_t>(n), 0.0);
    for (long q = 0; q < n; ++q) {
        // Adds to the stored entry, so the table must be empty or zero beforehand; a second call
        // for the same trait would double these shares.
        _h2_QTL_A[t][q] += HeritFunc::share(vq[q], _VP[t]);
        _a_h2[t][q] = _h2_QTL_A[t][q];
    }
    _h2_A[t] = HeritFunc::share(VG, _VP[t]);
}

// Uses the best error information that was kept: the full covariance, else the standard errors,
// else none. The variance returned includes the part also added to unresolved, which the caller
// accumulates over the QTL.
double MCIM_MT::QTL_variance(long t, long q, double& unresolved) const {
    Mat A, D;
    QTL_effect_designs(t, q, A, D);
    const Vec& a = _A_eff[t][q];
    if (A.size() != a.size()) throw "The founder effects do not match their founder columns! MCIM_MT::QTL_variance";
    // Estimated effects: each square less its sampling variance.
    const Vec* se = t < static_cast<long>(_A_eff_3.size()) && q < static_cast<long>(_A_eff_3[t].size()) &&
                            _A_eff_3[t][q].size() == a.size()
                        ? &_A_eff_3[t][q]
                        : nullptr;
    // The covariance is F x F in one vector, 64 numbers for 8 founders. Any other size counts as
    // not kept, and the standard errors are used instead.
    const Vec* cov = t < static_cast<long>(_A_eff_cov.size()) && q < static_cast<long>(_A_eff_cov[t].size()) &&
                             _A_eff_cov[t][q].size() == a.size() * a.size()
                         ? &_A_eff_cov[t][q]
                         : nullptr;
    // With their covariance (a Gibbs fit): the noise of the effects as a
    // whole, which the SEs alone overstate by f' C f.
    if (cov) {
        unresolved += HeritFunc::unresolved_variance_cov(A, a, *cov);
        return HeritFunc::class_variance_cov(A, a, *cov);
    }
    unresolved += HeritFunc::unresolved_variance(A, a, se);
    return HeritFunc::class_variance(A, a, se);
}
