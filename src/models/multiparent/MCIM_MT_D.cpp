/*
 * Builds and fits a multi-parent QTL model in which a locus has founder additive columns (A) and
 * founder-pair dominance columns (D). Design columns come from the population, are pooled where
 * founders cannot be told apart, and carry group lists Ga and Gd that tie a fitted effect back to
 * its founders or genotype codes. dominance_trait_model pushes those groups into a mixed model,
 * fits it, writes the report rows and repeats while items are dropped; CalcuRC then turns the
 * remaining effects into heritability shares. The class-probability methods rebuild genotype
 * probabilities from the same columns so that the variance left open by uncertain genotypes can be
 * added. The report methods print from the tables filled by these steps, so they come last.
 */
#include "models/multiparent/MCIM_MT_D.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "crosses/data_MT.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_D::MCIM_MT_D(data* d, mk_slct* partner) : MCIM(d, partner) { init_dominance(); }

// This constructor does not run init_dominance, so that has to be called before _geno_idx is used
// to build or look up genotype codes.
MCIM_MT_D::MCIM_MT_D() = default;

MCIM_MT_D::~MCIM_MT_D() = default;

// init_mktype sizes its table from _founders, so the founders have to be set up first.
void MCIM_MT_D::init_dominance() {
    init_founders();
    init_mktype();
}

// Numbers the genotypes: homozygotes take 0 to F-1, then the unordered pairs follow row by row.
// With F = 3 the pairs (0,1), (0,2), (1,2) get 3, 4, 5. The table is symmetric, so callers may
// look a pair up in either order, and a founder count of zero or less gives an empty table.
void MCIM_MT_D::init_mktype() {
    const long F = _founders;
    _geno_idx.assign(static_cast<std::size_t>(F > 0 ? F : 0), LVec(static_cast<std::size_t>(F > 0 ? F : 0), 0));
    for (long k = 0; k < F; ++k) _geno_idx[k][k] = k;
    long c = F;
    for (long i = 0; i + 1 < F; ++i)
        for (long j = i + 1; j < F; ++j, ++c) _geno_idx[i][j] = _geno_idx[j][i] = c;
}

// ---------------------------------------------------------------- designs

void MCIM_MT_D::xD(Mat& out, LVec& pairs, long t, long k, double pos) const {
    const Locus l = locus_of(k, pos);
    _data->xD(out, t, l.chr, l.mk, l.rL, l.rR);
    const long F = _founders;
    const long P = F * (F - 1) / 2;
    pairs.clear();
    // A full set of columns is taken to be in pair-number order, so the list is simply 0 to P-1.
    if (static_cast<long>(out.size()) == P) {
        for (long p = 0; p < P; ++p) pairs.push_back(p);
        return;
    }
    // On a marker the population keeps the pairs of the heads of its allele
    // groups (founders sharing the allele are merged onto the lowest).
    if (CommFunc::FloatEqual(l.rL, 0.0)) {
        std::vector<LVec> groups;
        _data->GetAEffHomo(groups, l.chr, l.mk);
        LVec heads;
        for (const LVec& g : groups)
            if (!g.empty()) heads.push_back(*std::min_element(g.begin(), g.end()));
        // Sorted heads put the pairs in ascending order, first founder outermost, which is how
        // they are matched to the columns. With four founders and allele groups {0,2}, {1}, {3}
        // the heads are 0, 1, 3 and the three columns are (0,1), (0,3), (1,3).
        std::sort(heads.begin(), heads.end());
        for (std::size_t a = 0; a < heads.size(); ++a)
            for (std::size_t b = a + 1; b < heads.size(); ++b) pairs.push_back(pair_number(heads[a], heads[b]));
    }
    // Off a marker a reduced column set leaves pairs empty, so it ends here too unless there are
    // no columns. The throw is a string literal, which a handler must catch as const char*.
    if (pairs.size() != out.size())
        throw "The founder-pair columns of the population do not match its founder pairs! MCIM_MT_D::xD";
}

// Thins the pair columns for a scan point: a column fully correlated with an earlier one is added
// to it and removed, together with the pair that links the two. D and pairs are cut in step, so
// column c still belongs to pairs[c] afterwards. Two founders have a single pair, so there is
// nothing to merge.
void MCIM_MT_D::flt_DomiCoeff(Mat& D, LVec& pairs) const {
    const long F = _founders;
    const long m = static_cast<long>(D.size());
    if (F * (F - 1) < 4 || m < 2) return;
    if (static_cast<long>(pairs.size()) != m) throw "Each pair column needs its pair! MCIM_MT_D::flt_DomiCoeff";
    // Buffers of the scan's thread: no test point allocates.
    thread_local Mat R;
    thread_local LVec first, second;
    thread_local std::vector<char> marked;
    correlations(D, R);
    // The founders of every pair number.
    first.assign(static_cast<std::size_t>(F * (F - 1) / 2), 0);
    second.assign(first.size(), 0);
    for (long i = 0; i < F; ++i)
        for (long j = i + 1; j < F; ++j) {
            first[pair_number(i, j)] = i;
            second[pair_number(i, j)] = j;
        }
    marked.assign(static_cast<std::size_t>(m), 0);
    bool any = false;
    for (long i = 0; i + 1 < m; ++i)
        for (long j = i + 1; j < m; ++j) {
            if (!CommFunc::FloatEqual(R[i][j], 1.0)) continue;
            for (std::size_t r = 0; r < D[i].size(); ++r) D[i][r] += D[j][r];
            marked[j] = 1;
            any = true;
            const long ai = first[pairs[i]], bi = second[pairs[i]];
            const long aj = first[pairs[j]], bj = second[pairs[j]];
            long x, y;
            // Finds the pair that joins the two merged ones. If they share a founder, it is made
            // of the two others: (0,1) with (0,2) gives (1,2). If they share none, it is made of
            // their first founders: (0,2) with (1,3) gives (0,1). Its column is marked for removal
            // without being added anywhere.
            if (ai == aj) {
                x = bi, y = bj;
            } else if (bj == ai) {
                x = aj, y = bi;
            } else if (bi == aj) {
                x = ai, y = bj;
            } else {
                x = ai, y = aj;
            }
            if (x == y) continue;
            const long third = pair_number(x, y);
            for (long c = 0; c < m; ++c)
                if (pairs[c] == third) marked[c] = 1;
        }
    if (!any) return;
    Mat kept;
    LVec kp;
    // Columns are moved out only after the merging is finished, since the loops above still read
    // D. With nothing marked, the early return leaves D and pairs as they came.
    for (long c = 0; c < m; ++c) {
        if (marked[c]) continue;
        kept.push_back(std::move(D[c]));
        kp.push_back(pairs[c]);
    }
    D.swap(kept);
    pairs.swap(kp);
}

// Pools founders that cannot be told apart and describes what the remaining columns stand for:
// Ga[x] lists the founders behind column x of A, Gd[c] the genotype codes behind column c of D. A,
// D and pairs are changed in place and must be in step on entry. The model's effects are read back
// through these groups, so methods that match effects to columns have to go through here too.
void MCIM_MT_D::DomiCoeff_fixed_effect(Mat& A, Mat& D, LVec& pairs, std::vector<LVec>& Ga, std::vector<LVec>& Gd,
                                       long k, double pos) const {
    Ga.clear();
    Gd.clear();
    const long F = _founders;
    if (pairs.size() != D.size()) throw "Each pair column needs its pair! MCIM_MT_D::DomiCoeff_fixed_effect";
    // Column of pair (x, y) in D, -1 when the population left it out.
    auto col = [&](long x, long y) -> long {
        const long p = pair_number(x, y);
        for (std::size_t c = 0; c < pairs.size(); ++c)
            if (pairs[c] == p) return static_cast<long>(c);
        return -1;
    };
    // At a marker, or when the population has already returned fewer columns than founders, the
    // grouping is the population's own. Otherwise founders start alone and are joined by the
    // correlation of their columns.
    if (pos == 0.0 || static_cast<long>(A.size()) != F) {
        // A marker's columns are its allele groups.
        _data->GetAEffHomo(Ga, _data->LG(k), _data->SN_to_mk(k));
        if (Ga.size() != A.size())
            throw "The founder columns do not match the founder groups! MCIM_MT_D::DomiCoeff_fixed_effect";
    } else {
        for (long f = 0; f < F; ++f) Ga.push_back({f});
        Mat R;
        correlations(A, R);
        bool any = false;
        for (long a = 0; a + 1 < F; ++a)
            for (long b = a + 1; b < F; ++b) {
                // A founder already absorbed is not absorbed again: its
                // founders would be lost with its group.
                if (Ga[a].front() == -1 || Ga[b].front() == -1 || R[a][b] != 1.0) continue;
                // Folds founder b into founder a, record by record, where both have content.
                // Contents 0.3 and 0.2 become 0.5 and 0. The pair (a,b) now lies within one group,
                // so its value is cleared, and for another founder c the value of (c,b) moves to
                // (c,a): 0.05 added to 0.1 gives 0.15.
                for (std::size_t r = 0; r < A[a].size(); ++r) {
                    if (!CommFunc::FloatNotEqual(A[a][r], 0.0) || !CommFunc::FloatNotEqual(A[b][r], 0.0)) continue;
                    A[a][r] += A[b][r];
                    A[b][r] = 0.0;
                    const long ab = col(a, b);
                    if (ab >= 0) D[ab][r] = 0.0;
                    for (long c = 0; c < F; ++c) {
                        if (c == a || c == b) continue;
                        const long ca = col(c, a), cb = col(c, b);
                        if (cb < 0) continue;
                        if (ca >= 0) D[ca][r] += D[cb][r];
                        D[cb][r] = 0.0;
                    }
                }
                // The members of b are copied before its first entry is overwritten with -1, which
                // marks the group as absorbed. Since a runs upwards and b > a, b has not absorbed
                // anyone yet and its group is still just itself.
                Ga[a].insert(Ga[a].end(), Ga[b].begin(), Ga[b].end());
                Ga[b].front() = -1;
                any = true;
            }
        if (any) {
            Mat kd;
            LVec kp;
            // Keeps the pairs whose two founders both still head a group. The test indexes Ga by
            // founder number, so it has to come before drop_absorbed, while Ga still has one entry
            // per founder.
            for (std::size_t c = 0; c < D.size(); ++c) {
                long x = -1, y = -1;
                for (long i = 0; i < F && x < 0; ++i)
                    for (long j = i + 1; j < F; ++j)
                        if (pair_number(i, j) == pairs[c]) {
                            x = i, y = j;
                            break;
                        }
                if (Ga[x].front() == -1 || Ga[y].front() == -1) continue;
                kd.push_back(std::move(D[c]));
                kp.push_back(pairs[c]);
            }
            D.swap(kd);
            pairs.swap(kp);
            drop_absorbed(A, Ga);
        }
    }
    for (LVec& g : Ga) std::stable_sort(g.begin(), g.end());
    // One pair group per column of D: the heterozygotes of the two founder
    // groups whose heads make the column's pair.
    LVec group_of(static_cast<std::size_t>(F), -1);
    for (std::size_t g = 0; g < Ga.size(); ++g)
        for (long f : Ga[g])
            if (f >= 0 && f < F) group_of[f] = static_cast<long>(g);
    for (long p : pairs) {
        long g = -1, h = -1;
        for (long i = 0; i < F && g < 0; ++i)
            for (long j = i + 1; j < F; ++j)
                if (pair_number(i, j) == p) {
                    g = group_of[i], h = group_of[j];
                    break;
                }
        // A pair column must join two different groups; anything else means that D and the founder
        // grouping have fallen out of step, and the effects would be given to the wrong genotypes.
        if (g < 0 || h < 0 || g == h)
            throw "A pair column outside the founder groups! MCIM_MT_D::DomiCoeff_fixed_effect";
        if (g > h) std::swap(g, h);
        // Lists the heterozygotes formed between the two groups. With four founders and groups
        // {0,1}, {2}, {3}, the column of pair (0,2) stands for genotypes (0,2) and (1,2), codes 5
        // and 7.
        LVec set;
        for (long x : Ga[g])
            for (long y : Ga[h]) set.push_back(_geno_idx[x][y]);
        Gd.push_back(std::move(set));
    }
}

// Produces the design of a fitted QTL with its groups. push_dominance_QTL fits these columns and
// QTL_effect_designs rebuilds them, which keeps the effect vectors and the columns in the same
// order and number.
void MCIM_MT_D::QTL_groups(long t, long q, Mat& A, Mat& D, std::vector<LVec>& Ga, std::vector<LVec>& Gd) const {
    const long k = _QTL_itvl[t][q];
    const double pos = _QTL_pos[t][q];
    LVec pairs;
    xA_founders(A, t, k, pos);
    xD(D, pairs, t, k, pos);
    DomiCoeff_fixed_effect(A, D, pairs, Ga, Gd, k, pos);
}

void MCIM_MT_D::QTL_effect_designs(long t, long q, Mat& A, Mat& D) const {
    std::vector<LVec> Ga, Gd;
    QTL_groups(t, q, A, D, Ga, Gd);
}

// Builds the design of one scan point, founder columns first and pair columns after them. Off a
// marker, indistinguishable columns are merged by the two filters; at a marker the population's
// columns are used as they come. No group lists are made, so this form suits testing a position
// and not reading effects back.
void MCIM_MT_D::constr_QTL_mat(long t, long k, double pos, Mat& X) const {
    // Buffers of the scan's thread, reused from point to point; X keeps its
    // columns' storage too.
    thread_local Mat A, D;
    thread_local LVec pairs;
    xA_founders(A, t, k, pos);
    if (CommFunc::FloatNotEqual(pos, 0.0)) flt_AddCoeff(A);
    xD(D, pairs, t, k, pos);
    if (CommFunc::FloatNotEqual(pos, 0.0)) flt_DomiCoeff(D, pairs);
    X.resize(A.size() + D.size());
    std::size_t c = 0;
    for (const Vec& col : A) X[c++].assign(col.begin(), col.end());
    for (const Vec& col : D) X[c++].assign(col.begin(), col.end());
}

// ------------------------------------------------------------- full model

void MCIM_MT_D::size_dominance_tables(bool with_env) {
    // Sizes the tables for both kinds of effect before the traits are fitted; the environment
    // tables are prepared on request.
    size_founder_tables({EffKind::a, EffKind::d}, with_env);
    grow(_eff_lbl_1, _trait_num);
    grow(_eff_lbl_2, _trait_num);
    if (with_env) grow(_h2_DE, _trait_num);
}

// Pushes the random groups in a fixed order: the founder blocks of the QTLs in turn, then their
// pair blocks. With two QTLs and environments that is A0, AE0, A1, AE1, D0, DE0, D1, DE1. The
// group lists are handed over after their blocks, in the same QTL order.
void MCIM_MT_D::push_dominance_QTL(long t, mixed_model_MT& mt, bool with_env) {
    const long n = static_cast<long>(_QTL_itvl[t].size());
    _A_grp.clear();
    _D_grp.clear();
    _A_lbl.assign(static_cast<std::size_t>(n), LVec());
    _D_lbl.assign(static_cast<std::size_t>(n), LVec());
    Mat A, scratch, XE;
    // QTL_groups makes A and D together because pooling changes both, but the pair blocks are
    // pushed after the last founder block, so the pair designs are held until then.
    std::vector<Mat> Ds(static_cast<std::size_t>(n));
    // Each group's by-environment block follows it (environment outer).
    auto push = [&](const Mat& X) {
        mt.push_back_U(X);
        if (!with_env) return;
        MatFunc::inter_coeff(X, _X_env[t], XE);
        // Centring the interaction columns within an environment separates them from the general
        // effect, in the same terms as CalcuRC uses for V(G) and V(GE).
        MatFunc::centre_within_env(XE, _X_env[t]);
        mt.push_back_U(XE);
    };
    std::vector<LVec> Ga, Gd;
    for (long q = 0; q < n; ++q) {
        QTL_groups(t, q, A, Ds[q], Ga, Gd);
        _A_grp.push_back(Ga);
        push_back_X(scratch, A);
        push(A);
        _D_grp.push_back(Gd);
    }
    mt.push_back_HomoEffects(_A_grp, n, group_code(EffKind::a));
    for (long q = 0; q < n; ++q) {
        push_back_X(scratch, Ds[q]);
        push(Ds[q]);
    }
    mt.push_back_HomoEffects(_D_grp, n, group_code(EffKind::d));
}

// Fits the model and prepares it for reading. The two keep requests come before the fit, because
// they ask it to retain quantities that are needed afterwards. A nonzero Gibbs sample size selects
// MCMC, zero the jackknife. dominance_QTL_rows reads its groups from mt, so it has to follow.
void MCIM_MT_D::fit_dominance_model(long t, mixed_model_MT& mt) {
    // The read-back moves mean interactions into the general effects: their
    // SEs need the covariance of the two.
    mt.keep_group_covariance();
    mt.keep_group_spread();
    if (g_GibbsSmplSize != 0) {
        mt.MCMC(false, g_GibbsSmplSize);
    } else {
        // The founder and pair groups are random: the jackknife tests them.
        mt.jknf_test(false, true, true, _env_num);
    }
    read_mean_and_covariates(t, mt);
    mt.DivideEff();
    mt.number_sets();
}

// Reads the fitted groups into the effect tables and writes one row per QTL that is to be shown.
// The tables of the trait are reset first, so a repeated pass leaves nothing behind from the
// previous fit.
void MCIM_MT_D::dominance_QTL_rows(long t, const mixed_model_MT& mt, long precision, long w, long cw,
                                   bool with_env) {
    const long n = _QTL_num[t];
    _eff_lbl_1[t].clear();
    _eff_lbl_2[t].clear();
    if (n > 0) O_QTLHeadLine(t, w, cw);
    for (auto* v : {&_A_eff, &_A_eff_P, &_A_eff_3, &_A_eff_4, &_D_eff, &_D_eff_P, &_D_eff_3, &_D_eff_4})
        (*v)[t].assign(static_cast<std::size_t>(n), Vec());
    size_trait_effects(t, {EffKind::a, EffKind::d}, n, with_env);
    grow(_QTL_joint_shown, t + 1);
    _QTL_joint_shown[t].assign(static_cast<std::size_t>(n), 0);
    // A group without P-values counts as 1.0, that is, as no evidence. With P-values 0.20, 0.003
    // and 0.6 the QTL is represented by 0.003.
    auto smallest = [](const Vec& p) { return p.empty() ? 1.0 : *std::min_element(p.begin(), p.end()); };
    std::ostringstream loc, main, env;
    // The number format is set once here: str("") later empties the text of a stream but keeps its
    // flags and precision.
    for (std::ostringstream* os : {&loc, &main, &env})
        *os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    // The callback fills the cells of one QTL and returns whether its row is shown. That answer
    // reaches beyond the report, because dominance_trait_model refits without the items that are
    // not shown.
    QTL_effect_rows(t, precision, w, cw, [&](long q, std::ostream& row) {
        main.str("");
        env.str("");
        read_groups(mt, EffKind::a, t, q, with_env);
        read_groups(mt, EffKind::d, t, q, with_env);
        // The results are stored before they are combined: writing the calls inside a || d would
        // skip the pair cells whenever the founder cells already qualified, and the columns would
        // shift.
        const bool a = group_cells(EffKind::a, t, q, false, main, precision, cw);
        const bool d = group_cells(EffKind::d, t, q, false, main, precision, cw);
        // The smallest group p stands for the QTL in the base tables.
        _a_p[t][q] = smallest(_A_eff_P[t][q]);
        _d_p[t][q] = smallest(_D_eff_P[t][q]);
        row << main.str();
        if (!with_env) return a || d || QTL_shown_jointly(t, q);
        const bool ae = group_cells(EffKind::a, t, q, true, env, precision, cw);
        const bool de = group_cells(EffKind::d, t, q, true, env, precision, cw);
        row << env.str();
        loc.str("");
        output_QTL_loc(_QTL_itvl[t][q], _QTL_pos[t][q], _QTL_range[t][0][q], _QTL_range[t][1][q], loc, w, cw, true);
        if (a || d) _eff_lbl_1[t].push_back(loc.str() + main.str());
        if (ae || de) _eff_lbl_2[t].push_back(loc.str() + env.str());
        return a || d || ae || de || QTL_shown_jointly(t, q);
    });
}

// Runs fit and report until a pass drops nothing. Each pass starts from a new model and empty
// rows, since removing an item changes the estimates of the others. The optional callbacks let a
// caller add pair terms: pairs_push places them after the QTL blocks and before the cofactors,
// pairs_rows reads them back from the same fitted model.
void MCIM_MT_D::dominance_trait_model(long t, long precision, bool with_env,
                                      const std::function<void(mixed_model_MT&)>& pairs_push,
                                      const std::function<void(const mixed_model_MT&)>& pairs_rows) {
    // A QTL or pair whose row is not shown leaves the model, which is fitted
    // again.
    do {
        ready_QTL_trait(t);
        _QTL_rows[t].clear();
        _QTL_shown[t].clear();
        std::unique_ptr<mixed_model> mm(init_MLM(t));
        // The cast is unchecked, so init_MLM has to return a mixed_model_MT for this class.
        mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
        push_dominance_QTL(t, mt, with_env);
        if (pairs_push) pairs_push(mt);
        push_cof(t, mt);
        fit_dominance_model(t, mt);
        dominance_QTL_rows(t, mt, precision, QTL_name_width(), precision + 12, with_env);
        if (pairs_rows) pairs_rows(mt);
    } while (drop_unshown_items(t));
}

void MCIM_MT_D::full_mdl(long precision) {
    size_dominance_tables();
    each_trait_model([&](long t) {
        ready_QTL_trait(t);
        dominance_trait_model(t, precision, false);
        // The shares are computed after the model has settled, from the effects that the last pass
        // left in the tables.
        CalcuRC(t);
    });
}

// Computes the variance ratios and heritability shares of one trait. It starts from VarComp, adds
// the resolved shares through CalcuFixRC, then the open part due to uncertain genotypes, and with
// pairs present finally bounds the shares by the joint fits. The order matters, as later steps add
// to or rescale what earlier ones stored.
void MCIM_MT_D::CalcuRC(long t) {
    VarComp(t);
    if (_env_num >= 2 && _rep_num == 1) {
        // One record per line in each environment: the lines' covariance
        // across environments is the variance of their general effects less
        // what the interactions that cross take off, and the interactions
        // cannot be told from the residual, so the split of V(P) into V(G)
        // and V(GE+e) as the shares measure them is not estimable.
        _VG_VP[t] = _Ve_VP[t] = std::numeric_limits<double>::quiet_NaN();
    } else if (_env_num >= 2) {
        // Replications tell the lines' covariance across environments (the
        // line component) from their interactions. The shares measure the
        // general effect as the line's mean over the environments and the
        // interactions centred within it: in those terms V(G) is the line
        // component plus 1/E of the interaction component, and V(GE) the
        // rest of it.
        const double E = static_cast<double>(_env_num);
        // V(G) has to be updated first, while V(GE) still holds the whole interaction component.
        // With E = 4, ratios 0.30 and 0.20 become 0.35 and 0.15; their sum stays 0.50.
        _VG_VP[t] += _VGE_VP[t] / E;
        _VGE_VP[t] *= 1.0 - 1.0 / E;
    }
    // CalcuFixRC adds onto the trait's totals.
    for (auto* v : {&_h2_A, &_h2_D}) grow(*v, t + 1);
    _h2_A[t] = 0.0;
    _h2_D[t] = 0.0;
    grow(_h2_QTL_A, t + 1);
    grow(_h2_QTL_D, t + 1);
    _h2_QTL_A[t].clear();
    _h2_QTL_D[t].clear();
    // The pair totals too, when the engine has pairs.
    for (auto* v : {&_h2_I, &_h2_A_AA}) {
        grow(*v, t + 1);
        (*v)[t] = 0.0;
    }
    grow(_h2_epi, t + 1);
    _h2_epi[t].clear();
    CalcuFixRC(t);
    // The fitted values leave out the spread that each line's genotype
    // probabilities leave open; V(P), the lines' variance plus the
    // residual, holds it.
    const double VP = _VP[t];
    const bool pairs = t < static_cast<long>(_epi_num.size()) && _epi_num[t] > 0;
    // open_q and open_e remember how much of a share is open variance, so that the bounding step
    // can separate it again from the resolved part.
    Vec open_q(_h2_QTL_A[t].size(), 0.0), open_e;
    for (long q = 0; q < static_cast<long>(_h2_QTL_A[t].size()); ++q) {
        double va = 0.0, vd = 0.0;
        open_QTL_variances(t, q, va, vd);
        const double ha = HeritFunc::share(va, VP), hd = HeritFunc::share(vd, VP);
        open_q[q] = ha + hd;
        _h2_QTL_A[t][q] += ha;
        _h2_A[t] += ha;
        if (pairs) _h2_A_AA[t] += ha;
        if (q < static_cast<long>(_h2_QTL_D[t].size())) {
            _h2_QTL_D[t][q] += hd;
            _h2_D[t] += hd;
        }
    }
    const long np = pairs ? std::min(_epi_num[t], static_cast<long>(_h2_epi[t].size())) : 0;
    open_e.assign(static_cast<std::size_t>(np), 0.0);
    std::vector<JointFit> fit_e(static_cast<std::size_t>(np));
    Mat P;
    Vec v;
    for (long e = 0; e < np; ++e) {
        // The joint fit is stored even if the class values turn out to be unavailable, because the
        // bounding step reads an entry for each pair.
        fit_e[e] = pair_main_fit(t, e);
        if (!pair_class_values(t, e, false, P, v)) continue;
        // Random values: no sampling noise to take off, only the open
        // directions beyond noise count.
        double open = HeritFunc::unresolved_variance(P, v), whole = open;
        bound_open(P, v, nullptr, fit_e[e], false, whole, open);
        const double h = HeritFunc::share(open, VP);
        open_e[e] = h;
        _h2_epi[t][e] += h;
        _h2_I[t] += h;
        _h2_A_AA[t] += h;
    }
    if (pairs) {
        // A QTL's resolved variance as a whole: its founder and founder-pair
        // contributions may be correlated, so it is not their two shares'
        // sum.
        Vec resolved_q(open_q.size(), 0.0);
        Mat A, D, X;
        const Vec none;
        auto effects = [&](const std::vector<Mat>& tab, std::size_t q) -> const Vec& {
            return t < static_cast<long>(tab.size()) && q < tab[t].size() ? tab[t][q] : none;
        };
        for (std::size_t q = 0; q < resolved_q.size(); ++q) {
            const Vec& a = effects(_A_eff, q);
            const Vec& d = effects(_D_eff, q);
            QTL_effect_designs(t, static_cast<long>(q), A, D);
            if (a.size() != A.size()) continue;
            // The founder and pair columns are joined with their effects in the same order, so one
            // fitted variance includes the covariance between the two parts. Pair effects are left
            // out when their number does not match the pair columns.
            X = A;
            Vec b = a;
            if (d.size() == D.size()) {
                X.insert(X.end(), D.begin(), D.end());
                b.insert(b.end(), d.begin(), d.end());
            }
            const double pe = group_pe(0, t, static_cast<long>(q)) + group_pe(1, t, static_cast<long>(q));
            resolved_q[q] = HeritFunc::share(HeritFunc::fitted_variance(X, b) + pe, VP);
        }
        bound_pair_trait_shares(t, resolved_q, open_q, open_e, &fit_e);
    }
    grow(_a_h2, t + 1);
    grow(_d_h2, t + 1);
    // Copied last, so that the per-QTL tables receive the shares after bounding.
    _a_h2[t] = _h2_QTL_A[t];
    _d_h2[t] = _h2_QTL_D[t];
}

void MCIM_MT_D::QTL_main_design(long t, long q, Mat& X) const {
    // The qualified call fixes this to the main-effect design of this class, whatever the dynamic
    // type of the object.
    MCIM_MT_D::constr_QTL_mat(t, _QTL_itvl[t][q], _QTL_pos[t][q], X);
}

// Scales the shares of QTLs and pairs down to what their joint fits support, then rebuilds the
// trait totals from them. resolved_q and open_q are fractions of V(P), and open_e must already be
// contained in _h2_epi, since it is subtracted there to get the resolved part.
void MCIM_MT_D::bound_pair_trait_shares(long t, const Vec& resolved_q, const Vec& open_q, const Vec& open_e,
                                        const std::vector<JointFit>* fit_e) {
    const double VP = _VP[t];
    // Written as a negation so that a NaN V(P) also returns, leaving the shares and totals as they
    // were.
    if (!(VP > 0)) return;
    double left_out = 0.0;
    // The shares of one item shrink by one factor, as its variance does.
    auto bound = [&](const JointFit& fit, double resolved, double open, std::initializer_list<double*> shares) {
        if (!std::isfinite(resolved) || !std::isfinite(open)) return;
        // The bound works on variances, so the shares are multiplied by V(P) first. With V(P) =
        // 10, resolved 0.30 and open 0.10 the variance is 4.0; if the fit lowers it to 3.0, keep
        // is 0.75, and founder and pair shares of 0.25 and 0.15 become 0.1875 and 0.1125.
        const double before = (resolved + open) * VP;
        double v = before, o = open * VP;
        bound_by_fit(fit, v, o, left_out);
        if (!(v < before)) return;
        const double keep = v / before;
        for (double* s : shares)
            if (s) *s *= keep;
    };
    const long nQ = static_cast<long>(_h2_QTL_A[t].size());
    for (long q = 0; q < nQ && q < static_cast<long>(open_q.size()) && q < static_cast<long>(resolved_q.size()); ++q) {
        double* d = q < static_cast<long>(_h2_QTL_D[t].size()) ? &_h2_QTL_D[t][q] : nullptr;
        bound(QTL_main_fit(t, q), resolved_q[q], open_q[q], {&_h2_QTL_A[t][q], d});
    }
    for (long e = 0; e < static_cast<long>(open_e.size()); ++e)
        bound(fit_e && e < static_cast<long>(fit_e->size()) ? (*fit_e)[e] : pair_main_fit(t, e),
              _h2_epi[t][e] - open_e[e], open_e[e], {&_h2_epi[t][e]});
    // The totals are summed afresh, because the items may have shrunk by different factors.
    _h2_A[t] = _h2_D[t] = _h2_I[t] = 0.0;
    for (double h : _h2_QTL_A[t]) _h2_A[t] += h;
    for (double h : _h2_QTL_D[t]) _h2_D[t] += h;
    for (double h : _h2_epi[t]) _h2_I[t] += h;
    _h2_A_AA[t] = _h2_A[t] + _h2_I[t];
}

// Turns pair columns back into probabilities by subtracting the centring weight of the pair. It
// has to run before founders are pooled: a pooled column is a sum of several pairs, while pairs
// then names just one of them. Off a marker the weights are requested with marker index -1.
void MCIM_MT_D::pair_probabilities(Mat& D, const LVec& pairs, long k, double pos) const {
    // The population's pair column is the pair's probability plus the pair's
    // centring weight at that place, the same for every record.
    const auto* mt = dynamic_cast<const data_MT*>(_data);
    if (!mt) throw "Founder-pair columns without a founder population! MCIM_MT_D::pair_probabilities";
    if (pairs.size() != D.size()) throw "Each pair column needs its pair! MCIM_MT_D::pair_probabilities";
    const Locus l = locus_of(k, pos);
    double w[data_MT::MAX_CLASSES];
    mt->delta_of(l.chr, CommFunc::FloatEqual(l.rL, 0.0) ? l.mk : -1, w);
    for (std::size_t c = 0; c < D.size(); ++c)
        for (double& x : D[c]) x -= w[pairs[c]];
}

// Gives the genotype class probabilities at a locus. Column c of P is the class formed by founder
// groups g[c] and h[c]: the homozygotes come first, one per group with g equal to h, and the
// heterozygotes follow in the order of the pair columns.
void MCIM_MT_D::locus_classes(long t, long k, double pos, Mat& P, LVec& g, LVec& h, std::vector<LVec>& Ga) const {
    Mat D;
    LVec pairs;
    std::vector<LVec> Gd;
    xA_founders(P, t, k, pos);
    xD(D, pairs, t, k, pos);
    pair_probabilities(D, pairs, k, pos);
    // Pooling founders pools their pair probabilities as it pools the
    // columns; a pair within one group goes to that group's homozygote.
    DomiCoeff_fixed_effect(P, D, pairs, Ga, Gd, k, pos);
    const long F = _founders;
    LVec group_of(static_cast<std::size_t>(F), -1);
    for (std::size_t x = 0; x < Ga.size(); ++x)
        for (long f : Ga[x])
            if (f >= 0 && f < F) group_of[f] = static_cast<long>(x);
    g.clear();
    h.clear();
    for (std::size_t x = 0; x < P.size(); ++x) {
        g.push_back(static_cast<long>(x));
        h.push_back(static_cast<long>(x));
    }
    for (std::size_t c = 0; c < D.size(); ++c) {
        long x = -1, y = -1;
        // Any genotype code of the column identifies its two groups, so the first is enough. An
        // empty set becomes -1, which matches no genotype and leads to the throw below.
        const long code = Gd[c].empty() ? -1 : Gd[c].front();
        for (long i = 0; i < F && x < 0; ++i)
            for (long j = i + 1; j < F; ++j)
                if (_geno_idx[i][j] == code) {
                    x = group_of[i], y = group_of[j];
                    break;
                }
        if (x < 0 || y < 0) throw "A pair column outside the founder groups! MCIM_MT_D::locus_classes";
        // A homozygote's probability is its founder content less half of
        // each of its pairs'.
        for (std::size_t i = 0; i < D[c].size(); ++i) {
            // For two groups with contents 0.6 and 0.4 and a pair probability of 0.5, the
            // homozygotes become 0.35 and 0.15, and the three classes add up to 1.
            P[x][i] -= 0.5 * D[c][i];
            P[y][i] -= 0.5 * D[c][i];
        }
        P.push_back(std::move(D[c]));
        g.push_back(x);
        h.push_back(y);
    }
    // The subtraction can end slightly below zero, which is not a probability, so such values are
    // raised to 0.
    for (Vec& col : P)
        for (double& v : col) v = std::max(0.0, v);
}

void MCIM_MT_D::open_QTL_variances(long t, long q, double& va, double& vd) const {
    va = vd = 0.0;
    Mat P;
    Vec vA, vD;
    if (!QTL_class_values(t, q, false, P, vA, vD)) return;
    va = HeritFunc::unresolved_variance(P, vA);
    if (!vD.empty()) vd = HeritFunc::unresolved_variance(P, vD);
}

// Gives each genotype class of a QTL its additive value in vA and its dominance value in vD,
// environment after environment, while P holds the class probabilities once. It returns false if
// the effects are missing or their number does not fit the founder groups; vD stays empty if the
// pair effects do not fit.
bool MCIM_MT_D::QTL_class_values(long t, long q, bool by_env, Mat& P, Vec& vA, Vec& vD) const {
    vA.clear();
    vD.clear();
    const std::vector<Mat>& ta = by_env ? _ae : _A_eff;
    const std::vector<Mat>& td = by_env ? _de : _D_eff;
    static const Vec none;
    auto item = [&](const std::vector<Mat>& tab) -> const Vec& {
        return t < static_cast<long>(tab.size()) && q < static_cast<long>(tab[t].size()) ? tab[t][q] : none;
    };
    const Vec& a = item(ta);
    const Vec& d = item(td);
    if (a.empty() || t >= static_cast<long>(_QTL_itvl.size()) || q >= static_cast<long>(_QTL_itvl[t].size()))
        return false;
    LVec g, h;
    std::vector<LVec> Ga;
    locus_classes(t, _QTL_itvl[t][q], _QTL_pos[t][q], P, g, h, Ga);
    const std::size_t m = Ga.size(), np = P.size() - m;
    // By environment, environment outer as the effects are.
    const std::size_t E = by_env ? static_cast<std::size_t>(_env_num) : 1;
    if (a.size() != m * E) return false;
    const bool dom = np > 0 && d.size() == np * E;
    for (std::size_t e = 0; e < E; ++e)
        for (std::size_t c = 0; c < P.size(); ++c) {
            // A heterozygote takes the mean of its two founder effects: 1.0 and 0.4 give 0.7. For
            // a homozygote both terms are the same, so its value is the founder effect itself.
            // Dominance is zero for the first m classes, and the pair effects start at class m.
            vA.push_back(0.5 * (a[e * m + g[c]] + a[e * m + h[c]]));
            if (dom) vD.push_back(c < m ? 0.0 : d[e * np + c - m]);
        }
    return true;
}

// Does for an epistatic pair what QTL_class_values does for one QTL, over the combined classes of
// its two loci. False means that the effects are missing, do not fit the design or cannot be
// matched to founder columns.
bool MCIM_MT_D::pair_class_values(long t, long p, bool by_env, Mat& P, Vec& v) const {
    P.clear();
    v.clear();
    const std::vector<Mat>& tab = by_env ? _aae : _AA_eff;
    if (t >= static_cast<long>(tab.size()) || p >= static_cast<long>(tab[t].size())) return false;
    const Vec& aa = tab[t][p];
    Mat X1, X2;
    std::vector<LVec> g1, g2;
    pair_loci_columns(t, p, X1, g1, X2, g2);
    const std::size_t m2 = X2.size(), m = X1.size() * m2;
    const std::size_t E = by_env ? static_cast<std::size_t>(_env_num) : 1;
    if (m == 0 || aa.size() != m * E) return false;
    Mat P1, P2;
    LVec a1, b1, a2, b2;
    std::vector<LVec> G1, G2;
    locus_classes(t, _epi_itvl[t][0][p], _epi_pos[t][0][p], P1, a1, b1, G1);
    locus_classes(t, _epi_itvl[t][1][p], _epi_pos[t][1][p], P2, a2, b2, G2);
    // The pair's founder column of each class group: the one holding its
    // founders.
    auto columns = [](const std::vector<LVec>& G, const std::vector<LVec>& g, LVec& col) {
        col.assign(G.size(), -1);
        for (std::size_t x = 0; x < G.size(); ++x)
            for (std::size_t c = 0; c < g.size() && col[x] < 0 && !G[x].empty(); ++c)
                if (std::find(g[c].begin(), g[c].end(), G[x].front()) != g[c].end()) col[x] = static_cast<long>(c);
        return std::none_of(col.begin(), col.end(), [](long c) { return c < 0; });
    };
    LVec col1, col2;
    if (!columns(G1, g1, col1) || !columns(G2, g2, col2)) return false;
    // The two loci's classes given the markers taken as independent, as the
    // pair's design (the products of the loci's columns) takes them.
    const std::size_t n = P1.empty() ? 0 : P1[0].size();
    // P runs over the classes of the first locus outside and those of the second inside, and the
    // values below follow the same order, so the two stay aligned.
    for (const Vec& c1 : P1)
        for (const Vec& c2 : P2) {
            P.emplace_back(n);
            for (std::size_t i = 0; i < n; ++i) P.back()[i] = c1[i] * c2[i];
        }
    // A class's value: the mean over its four allele combinations.
    for (std::size_t e = 0; e < E; ++e)
        for (std::size_t c1 = 0; c1 < P1.size(); ++c1)
            for (std::size_t c2 = 0; c2 < P2.size(); ++c2) {
                double s = 0.0;
                // Effects are stored by environment, then first-locus column, then second-locus
                // column: with m2 = 2, columns 2 and 1 are at offset 5. A homozygous locus
                // contributes the same column twice, so class (0,1) by (2,2) gets the mean of the
                // effects (0,2) and (1,2).
                for (long u : {col1[a1[c1]], col1[b1[c1]]})
                    for (long w : {col2[a2[c2]], col2[b2[c2]]})
                        s += aa[e * m + static_cast<std::size_t>(u) * m2 + static_cast<std::size_t>(w)];
                v.push_back(0.25 * s);
            }
    return true;
}

// --------------------------------------------------------------- report

std::vector<std::string> MCIM_MT_D::dominance_labels(long founders) {
    std::vector<std::string> out;
    for (long k = 1; k < founders; ++k)
        for (long l = k + 1; l <= founders; ++l) out.push_back("D" + std::to_string(k) + std::to_string(l));
    return out;
}

std::string MCIM_MT_D::pair_head_cells(long founders, long width) {
    std::ostringstream os;
    os << std::left;
    const int w = static_cast<int>(width);
    for (const std::string& l : dominance_labels(founders))
        os << std::setw(w) << l << std::setw(w) << "SE" << std::setw(w) << "P-Value";
    return os.str();
}

// Inserted at the front, so the heading counts as a row. That is why the report methods look for
// at least two rows before they treat a trait as having QTL results.
void MCIM_MT_D::O_QTLHeadLine(long t, long loc_width, long width) {
    _QTL_rows[t].insert(_QTL_rows[t].begin(), RptFunc::founder_head_line(loc_width, width, _founders) +
                                                  pair_head_cells(_founders, width));
}

// Lists the heritability shares of the QTLs whose rows were shown; the others are skipped, and a
// share missing from the tables prints as 0.
void MCIM_MT_D::OutputRC(long precision, long width) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        const long n = _QTL_num[t];
        if (n > 0 && _QTL_rows[t].size() >= 2)
            os << "_1D_heritability\n" << std::setw(10) << "QTL" << std::setw(w) << "h^2(a)" << std::setw(w) << "h^2(d)"
               << "\n";
        for (long q = 0; q < n && q < static_cast<long>(_QTL_shown[t].size()); ++q) {
            if (_QTL_shown[t][q] == 0) continue;
            OutputQTLName(os, 10, _QTL_itvl[t][q]);
            const double a = q < static_cast<long>(_h2_QTL_A[t].size()) ? _h2_QTL_A[t][q] : 0.0;
            const double d = t < static_cast<long>(_h2_QTL_D.size()) && q < static_cast<long>(_h2_QTL_D[t].size())
                                 ? _h2_QTL_D[t][q]
                                 : 0.0;
            os << std::setw(w) << a << std::setw(w) << d << "\n";
        }
        _QTL_RC_txt[t] = os.str();
    }
}

void MCIM_MT_D::OutputVarComp(long precision, long width) { dominance_var_comp(precision, width, false); }

// Writes the variance table of each trait as a line of labels over a line of values. Both lines
// have to use the same conditions, otherwise values end up under the wrong label.
void MCIM_MT_D::dominance_var_comp(long precision, long width, bool with_pairs) {
    _var_comp_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    const bool env = _env_num >= 2;
    // Some tables are filled just for models with environments or pairs, so a trait beyond the end
    // of a table reads as 0.
    auto at = [](const Vec& v, long t) { return t < static_cast<long>(v.size()) ? v[t] : 0.0; };
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        RptFunc::var_comp_title(os, _miu[t], _VP[t], _Ve_VP[t]);
        os << std::setw(w) << "V(G)/V(P)";
        if (env && _rep_num == 1) {
            os << std::setw(w) << "V(GE+e)/V(P)";
        } else if (env) {
            os << std::setw(w) << "V(GE)/V(P)" << std::setw(w) << "V(e)/V(P)";
        } else {
            os << std::setw(w) << "V(e)/V(P)";
        }
        // "---" where the lines cannot be told from the residual.
        os << "\n";
        RptFunc::ratio_cell(os, _VG_VP[t], w);
        // Without replications the interaction shares its column with the residual, so two values
        // are printed; with them V(GE) gets its own column and there are three.
        if (env && _rep_num >= 2) RptFunc::ratio_cell(os, _VGE_VP[t], w);
        RptFunc::ratio_cell(os, _Ve_VP[t], w);
        os << "\n";
        const bool qtl = _QTL_rows[t].size() >= 2;
        const bool pairs = with_pairs && t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2;
        if (with_pairs || qtl) {
            // Label pairs, each under its condition, then their values in
            // the same order.
            struct Cell {
                bool on;
                const char* label;
                double value;
            };
            // Label and value sit in one entry under one condition, so a new share is added in a
            // single place and the two lines cannot drift apart.
            const Cell cells[] = {{qtl, "h^2(A)", at(_h2_A, t)},          {qtl, "h^2(D)", at(_h2_D, t)},
                                  {pairs, "h^2(I)", at(_h2_I, t)},        {pairs, "h^2(A+AA)", at(_h2_A_AA, t)},
                                  {env && qtl, "h^2(AE)", at(_h2_AE, t)}, {env && qtl, "h^2(DE)", at(_h2_DE, t)},
                                  {env && pairs, "h^2(IE)", at(_h2_IE, t)},
                                  {env && pairs, "h^2(AE+AAE)", at(_h2_I2E, t)}};
            for (const Cell& c : cells)
                if (c.on) os << std::setw(w) << c.label;
            os << "\n";
            for (const Cell& c : cells)
                if (c.on) RptFunc::ratio_cell(os, c.value, w);
            os << "\n";
        }
        _var_comp_txt[t] = os.str();
    }
}
