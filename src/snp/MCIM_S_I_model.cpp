// Selection of the SNP engine's peak pairs, the full model of every trait
// with the QTL and pair effects fixed, and the heritabilities of the pairs.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncDesign.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

namespace {

using Vec = MCIM_S::Vec;
using LVec = MCIM_S::LVec;


}  // namespace

double MCIM_S_I::entry_level(long m) {
    // Splits the overall level g_SL_mk over m tests so that the chance of one false entry among m
    // independent tests stays at g_SL_mk. With 0.05 and m = 10, 1 - 0.95^(1/10) is about 0.0051.
    // Without candidates the level is 1, which also avoids dividing by zero.
    return m < 1 ? 1.0 : 1.0 - std::pow(1.0 - g_SL_mk, 1.0 / static_cast<double>(m));
}

// An r2 of 0.5 is a correlation of about 0.71 in either direction; drop_repeated_peaks treats SNPs
// at or above it as one locus.
double MCIM_S_I::same_locus_r2() { return 0.5; }

void MCIM_S_I::typed_codes(long t, long snp, Vec& x) const {
    xA(x, t, snp);
    // NaN marks an individual without a genotype, so typed_r2 can leave that row out. Listed rows
    // outside the vector are passed over.
    for (long r : _data->miss_mk_indi_one(t, snp))
        if (r >= 0 && r < static_cast<long>(x.size())) x[static_cast<std::size_t>(r)] = std::nan("");
}

// Squared correlation over the rows typed in both vectors, found in two passes: means first, then
// sums of squares about them. Squaring drops the sign, so opposite allele coding does not matter:
// 0, 1, 2 against 2, 1, 0 gives sums 2, 2 and -2, and 4 / 4 = 1.
double MCIM_S_I::typed_r2(const Vec& a, const Vec& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double k = 0.0, sa = 0.0, sb = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        if (std::isnan(a[r]) || std::isnan(b[r])) continue;
        k += 1.0;
        sa += a[r];
        sb += b[r];
    }
    // Fewer than two shared rows can show no correlation, and none at all would make the means
    // divide by zero.
    if (k < 2.0) return 0.0;
    const double ma = sa / k, mb = sb / k;
    double saa = 0.0, sbb = 0.0, sab = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        if (std::isnan(a[r]) || std::isnan(b[r])) continue;
        const double da = a[r] - ma, db = b[r] - mb;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    }
    // A SNP with one genotype among the shared rows has no variance and counts as unrelated. The
    // negated form also turns NaN sums into 0.
    if (!(saa > 0.0) || !(sbb > 0.0)) return 0.0;
    return sab * sab / (saa * sbb);
}

double MCIM_S_I::snp_r2(long t, long a, long b) const {
    // A SNP matches itself even when its codes do not vary, where typed_r2 would return 0.
    if (a == b) return 1.0;
    Vec xa, xb;
    typed_codes(t, a, xa);
    typed_codes(t, b, xb);
    return typed_r2(xa, xb);
}

// Greedy thinning of the peak pairs: from the highest F down, a pair is kept unless both its loci
// match those of a pair already kept. Expects two lists of equal length in _epi_SNP[t].
void MCIM_S_I::drop_repeated_peaks(long t) {
    LMat& pairs = _epi_SNP[t];
    const long m = static_cast<long>(pairs[0].size());
    if (m < 2) return;
    // A SNP panel denser than the LD it carries lays one pair's signal over
    // a ridge of the grid, with peaks wherever the window of the peak filter
    // ends; each tests the same two loci again. The grid cells give the
    // peaks' F where the scan left them (a selection called on pairs alone
    // takes them in peak order).
    Vec F(static_cast<std::size_t>(m), 0.0);
    // The peak cells are used only if they are as many as the pairs; otherwise every F stays 0.
    const bool cells = t < static_cast<long>(_peak_2D.size()) && _peak_2D[t].size() == 2 &&
                       static_cast<long>(_peak_2D[t][0].size()) == m;
    if (cells)
        for (long k = 0; k < m; ++k) F[k] = cell_F_2D(t, _peak_2D[t][0][k], _peak_2D[t][1][k]);
    LVec order(static_cast<std::size_t>(m));
    for (long k = 0; k < m; ++k) order[k] = k;
    // Stability matters when F values tie: pairs of equal F stay in list order, so with no grid
    // values the earlier pair wins.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) { return F[a] > F[b]; });

    // Each SNP's codes once, missing genotypes marked.
    std::map<long, Vec> codes;
    // Codes are loaded on first use and cached. The returned references must outlive later
    // insertions, since one comparison holds two of them; std::map guarantees that, while a
    // growing vector would not.
    auto at = [&](long snp) -> const Vec& {
        auto it = codes.find(snp);
        if (it == codes.end()) {
            it = codes.emplace(snp, Vec()).first;
            typed_codes(t, snp, it->second);
        }
        return it->second;
    };
    const double level = same_locus_r2();
    // The identity test comes first because typed_r2 gives 0 for a SNP without variation, even
    // against itself.
    auto one = [&](long u, long v) { return u == v || typed_r2(at(u), at(v)) >= level; };
    std::vector<char> keep(static_cast<std::size_t>(m), 0);
    LVec kept;
    for (long k : order) {
        const long i = pairs[0][k], j = pairs[1][k];
        bool repeat = false;
        for (long u : kept) {
            const long a = pairs[0][u], b = pairs[1][u];
            // Both loci have to match, in either order. If SNPs 3 and 4 are one locus and 40 and
            // 41 another, (4, 41) and (41, 4) both repeat (3, 40), but (4, 90) does not merely for
            // sharing the first locus.
            if ((one(i, a) && one(j, b)) || (one(i, b) && one(j, a))) {
                repeat = true;
                break;
            }
        }
        // Only kept pairs are compared against, so a pair close to a dropped one but not to a kept
        // one survives.
        if (repeat) continue;
        keep[k] = 1;
        kept.push_back(k);
    }
    LMat out(2);
    // The rebuild walks the original index, not the F order, so surviving pairs keep their former
    // sequence.
    for (long k = 0; k < m; ++k)
        if (keep[k]) {
            out[0].push_back(pairs[0][k]);
            out[1].push_back(pairs[1][k]);
        }
    pairs.swap(out);
}

// Reduces each trait's peak pairs to those that stand up in a joint comparison. Repeats are
// dropped first, then the QTL columns and the candidate columns are built, and
// SnpFit::kept_candidates decides on a common set of individuals. Selected pairs replace the
// candidates in _epi_SNP.
void MCIM_S_I::slct_epi() {
    std::cout << "\nModel Selection Begin in Mapping Epistasis....\n\n";
    if (_X_QTL.size() < static_cast<std::size_t>(_trait_num)) _X_QTL.resize(static_cast<std::size_t>(_trait_num));
    if (_epi_SNP.size() < static_cast<std::size_t>(_trait_num)) _epi_SNP.resize(static_cast<std::size_t>(_trait_num));
    // The selection tests without covariates; trait groups keep them, as in
    // their single-locus selection.
    const BackgroundModel::Tables b = background(!_Y_grp.empty());
    for (long t = 0; t < _trait_num; ++t) {
        LMat& pairs = _epi_SNP[t];
        pairs.resize(2);
        drop_repeated_peaks(t);
        const long m = static_cast<long>(pairs[0].size());
        const long q = static_cast<long>(_QTL_SNP[t].size());
        _X_QTL[t].assign(static_cast<std::size_t>(q), Mat());
        // Built before the exit for traits without pairs, so _X_QTL matches the QTL list for them
        // too. The virtual call lets a derived engine supply its own columns.
        for (long k = 0; k < q; ++k) test_columns(t, _QTL_SNP[t][k], _X_QTL[t][k]);
        std::cout << m << " Candidate Epistasis Remained in Model Selection!\n";
        if (m == 0) continue;

        std::vector<Mat> cand(static_cast<std::size_t>(m));
        // Starts from the individuals already missing at the QTL, if that list exists. Each
        // candidate adds its own, so all of them are compared on the same rows.
        LVec M(_miss_QTL.size() > static_cast<std::size_t>(t) ? _miss_QTL[t] : LVec());
        Vec xa_i, xd_i, xa_j, xd_j;
        for (long k = 0; k < m; ++k) {
            const long i = pairs[0][k], j = pairs[1][k];
            xA(xa_i, t, i);
            xD(xd_i, t, i);
            xA(xa_j, t, j);
            xD(xd_j, t, j);
            const LVec miss = constr_twi_mat(t, i, j, xa_i, xd_i, xa_j, xd_j, cand[k]);
            M.insert(M.end(), miss.begin(), miss.end());
        }
        // Candidates often share missing individuals; without removing the repeats, the count
        // below could reach _obs_num while observations remain.
        SnpFit::sort_unique(M);
        // Pairs that leave no observation can not be compared: none is kept.
        if (static_cast<long>(M.size()) >= _obs_num[t]) {
            pairs[0].clear();
            pairs[1].clear();
            continue;
        }
        // m is the count after repeats were dropped, so 20 peaks of which 10 are repeats are
        // judged at the level for 10 tests, not the stricter one for 20.
        const std::vector<char> keep = SnpFit::kept_candidates(b, t, M, _X_QTL[t], cand, entry_level(m));
        LMat kept(2);
        for (long k = 0; k < m; ++k) {
            if (!keep[k]) continue;
            kept[0].push_back(pairs[0][k]);
            kept[1].push_back(pairs[1][k]);
        }
        pairs.swap(kept);
    }
}

// Prepares what the full models read: the individuals missing at any selected SNP, whether QTL or
// pair member, and the columns of each selected pair. It has to follow the last change to the
// selection, because the models leave out the rows in _miss_QTL. A trait without QTL and pairs
// gets an empty list.
void MCIM_S_I::ObtainMissIndi_2D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _miss_QTL.assign(T, LVec());
    _X_epi.assign(T, std::vector<Mat>());
    if (_epi_SNP.size() < T) _epi_SNP.resize(T, LMat(2));
    Vec xa_i, xd_i, xa_j, xd_j;
    for (long t = 0; t < _trait_num; ++t) {
        _epi_SNP[t].resize(2);
        const LMat& pairs = _epi_SNP[t];
        const std::size_t m = pairs[0].size();
        LVec L(_QTL_SNP[t]);
        _X_epi[t].assign(m, Mat());
        for (std::size_t k = 0; k < m; ++k) {
            const long i = pairs[0][k], j = pairs[1][k];
            L.push_back(i);
            L.push_back(j);
            xA(xa_i, t, i);
            xD(xd_i, t, i);
            xA(xa_j, t, j);
            xD(xd_j, t, j);
            constr_twi_mat(t, i, j, xa_i, xd_i, xa_j, xd_j, _X_epi[t][k]);
        }
        // A SNP can be both a QTL and a pair member: QTL 5 with pair (5, 9) leads to a single
        // request for SNPs 5 and 9.
        SnpFit::sort_unique(L);
        if (!L.empty()) _miss_QTL[t] = _data->miss_mk_indi(t, L);
    }
}

// The order carries meaning: the pair kinds aa, ad, da, dd follow the numbering 0 to 3 in
// pair_factors. The high-order kinds need both dom and g_MapHighOrderEpi.
EffKinds MCIM_S_I::model_kinds(bool dom) {
    if (!dom) return {EffKind::a, EffKind::aa};
    if (!g_MapHighOrderEpi) return {EffKind::a, EffKind::d, EffKind::aa};
    return {EffKind::a, EffKind::d, EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd};
}

// Clears the counts, variances and output lists of earlier models. _epi_SNP is only brought to the
// right shape, since it holds the selection that is about to be fitted.
void MCIM_S_I::size_model_tables(const EffKinds& kinds, bool env) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_QTL_tables(kinds, env);
    _epi_num.assign(T, 0);
    _epi_out_num.assign(T, 0);
    for (Vec* v : {&_VG, &_var_spare1, &_VGE, &_var_spare2, &_h2_A_AA, &_h2_AE_AAE}) v->assign(T, 0.0);
    _epi_eff_text.assign(T, std::string());
    _epi_out_flag.assign(T, LVec());
    if (_epi_SNP.size() < T) _epi_SNP.resize(T, LMat(2));
    for (long t = 0; t < _trait_num; ++t) _epi_SNP[t].resize(2);
}

// Records the effect counts and opens the model on the individuals outside _miss_QTL[t]. The
// caller owns the returned pointer. The pair table must already have its two lists, which
// size_model_tables ensures.
mixed_model* MCIM_S_I::begin_full_model(long t, long& nQ, long& nP) {
    nQ = static_cast<long>(_QTL_SNP[t].size());
    nP = static_cast<long>(_epi_SNP[t][0].size());
    _QTL_num[t] = nQ;
    _epi_num[t] = nP;
    SnpFit::require_observed(*this, t);
    return init_MLM(t, _miss_QTL[t]);
}

// Maps kind f to its two factors: 0 is A by A, 1 is A by D, 2 is D by A and 3 is D by D. For f = 2
// the first test fails and picks xD_i, while the even number picks xA_j.
void MCIM_S_I::pair_factors(int f, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            const Vec*& a, const Vec*& b) {
    a = f < 2 ? &xA_i : &xD_i;
    b = f % 2 == 0 ? &xA_j : &xD_j;
}

// Hands back pointers rather than vectors: to the caller's own codes where they serve as they are,
// otherwise to centred copies. The copies live in buffers reused by the next call on the same
// thread, so a result must be used up before calling again, and the inputs must outlive it.
MCIM_S_I::PairCodes MCIM_S_I::pair_codes(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                          const Vec& xD_j) const {
    PairCodes c{&xA_i, &xD_i, &xA_j, &xD_j};
    // One set of buffers per thread keeps their memory between calls and stops parallel scans from
    // overwriting each other's codes.
    thread_local Vec buf[4];
    const Vec* in[4] = {&xA_i, &xD_i, &xA_j, &xD_j};
    const Vec** out[4] = {&c.a_i, &c.d_i, &c.a_j, &c.d_j};
    for (int k = 0; k < 4; ++k) {
        const bool dom = k % 2 == 1;
        // Odd k is a dominance code, left alone when DomPlain() holds or when the vector is empty;
        // an additive code is left alone only when InterPlain() holds.
        if (dom ? DomPlain() || in[k]->empty() : InterPlain()) continue;
        buf[k] = *in[k];
        if (dom)
            DomCentre(buf[k]);
        else
            InterCentre(buf[k]);
        *out[k] = &buf[k];
    }
    return c;
}

void MCIM_S_I::dom_twi_columns(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, Mat& X) const {
    // One column per kind, so a pair has four columns with high-order epistasis and one otherwise.
    X.resize(g_MapHighOrderEpi ? 4 : 1);
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (std::size_t f = 0; f < X.size(); ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(static_cast<int>(f), *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        MatFunc::com_pdct(*a, *b, X[f]);
    }
}

// Counterpart of dom_twi_columns for a float buffer. Both take the number and order of kinds from
// the same switch and from pair_factors, and have to stay in step.
void MCIM_S_I::dom_twi_rows_(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, float* buf,
                             int row) const {
    const long kinds = g_MapHighOrderEpi ? 4 : 1;
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (long f = 0; f < kinds; ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(static_cast<int>(f), *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        MatFunc::com_pdct_(*a, *b, buf, row, kinds, f, _obs_num[t]);
    }
}

// Builds the products for a full model, grouped by kind and then by pair: fam[2][0] is the D by A
// column of the first pair. Centring is called here without the InterPlain and DomPlain tests that
// pair_codes makes. Missing individuals are still in the rows; push_env_family passes on the list
// of them.
void MCIM_S_I::pair_families(long t, int kinds, std::vector<Mat>& fam) const {
    const std::size_t P = _epi_SNP[t][0].size();
    fam.assign(static_cast<std::size_t>(kinds), Mat(P));
    Vec xa, xd, ya, yd;
    for (std::size_t p = 0; p < P; ++p) {
        xA(xa, t, _epi_SNP[t][0][p]);
        xD(xd, t, _epi_SNP[t][0][p]);
        xA(ya, t, _epi_SNP[t][1][p]);
        xD(yd, t, _epi_SNP[t][1][p]);
        InterCentre(xa);
        InterCentre(ya);
        DomCentre(xd);
        DomCentre(yd);
        for (int f = 0; f < kinds; ++f) {
            const Vec *a = nullptr, *b = nullptr;
            pair_factors(f, xa, xd, ya, yd, a, b);
            MatFunc::com_pdct(*a, *b, fam[static_cast<std::size_t>(f)][p]);
        }
    }
}

void MCIM_S_I::AA_columns(long t, Mat& X) const {
    const LMat& pairs = _epi_SNP[t];
    X.assign(pairs[0].size(), Vec());
    Vec xi, xj;
    for (std::size_t k = 0; k < pairs[0].size(); ++k) {
        xA(xi, t, pairs[0][k]);
        xA(xj, t, pairs[1][k]);
        InterCentre(xi);
        InterCentre(xj);
        // Overwriting xi is harmless because xA fills it anew for the next pair. Centring must
        // come before the product, as it cannot be undone or added afterwards by shifting the
        // product.
        for (std::size_t r = 0; r < xi.size(); ++r) xi[r] *= xj[r];
        // Leaves out the same individuals as the model opened with _miss_QTL[t], so that columns
        // and observations line up.
        BackgroundModel::keep_rows(xi, _miss_QTL[t], X[k]);
    }
}

// Fits each trait with fixed effects, the QTL group before the pair group, and writes all traits
// at the end. The argument is ignored; the output uses g_precision. ObtainMissIndi_2D has to have
// filled _miss_QTL beforehand.
void MCIM_S_I::full_mdl(long) {
    size_model_tables(model_kinds(false), false);

    for (long t = 0; t < _trait_num; ++t) {
        _epi_SNP[t].resize(2);
        const long q = static_cast<long>(_QTL_SNP[t].size());
        const long m = static_cast<long>(_epi_SNP[t][0].size());
        _QTL_num[t] = q;
        _epi_num[t] = m;
        const LVec& miss = _miss_QTL[t];
        if (static_cast<long>(miss.size()) >= _obs_num[t]) {
            // The thrown value is a std::string, so a handler for std::exception does not catch
            // it.
            throw "No observation of trait \"" + _data->trait_name(t) +
                "\" has a genotype at every selected SNP: its effects can not be estimated!";
        }
        std::unique_ptr<mixed_model> mm(init_MLM(t, miss));
        Mat X;
        // An empty group is not pushed; the layout given to read_fit carries the same counts q and
        // m, so it can tell which groups exist.
        if (q >= 1) {
            QTL_columns(t, X);
            mm->push_back_X(X);
        }
        if (m >= 1) {
            AA_columns(t, X);
            mm->push_back_X(X);
        }
        fit_fixed(*mm);
        read_fit(t, *mm, EffLayout(model_kinds(false), q, m, 0, 0, false));
    }
    OutputQTL(g_precision, 15);
}

// The order is essential. The Obtain steps gather raw variances and build up _VP, the residual
// completes it, and only then can the Calcu steps divide by it. Dividing earlier would give shares
// of an unfinished total.
void MCIM_S_I::CalcuRC(long t, Vec& components) {
    ObtainRC_1D(t);
    ObtainRC_2D(t);
    add_residual(t, components);
    CalcuRC_1D(t);
    CalcuRC_2D(t);
}

// Stores the raw variance of each pair effect in the _h2 tables and adds their sum to the
// phenotypic variance. The entries become shares only in CalcuRC_2D.
void MCIM_S_I::ObtainRC_2D(long t) {
    const long E = EpiNum(t);
    const long ne = _env_num;
    const std::size_t P = static_cast<std::size_t>(E);
    const std::size_t tt = static_cast<std::size_t>(t);
    const bool dom = tt < _eff_AD.size() && !_eff_AD[t].empty();
    auto size_to = [&](std::vector<Vec>& v) {
        if (v.size() <= tt) v.resize(tt + 1);
        v[t].resize(P, 0.0);
    };
    auto size_env = [&](std::vector<Mat>& v) {
        if (v.size() <= tt) v.resize(tt + 1);
        // With ne = 3 each pair gets four slots: slot 0, which CalcuRC_2D sums, and one for each
        // environment.
        v[t].resize(P, Vec(static_cast<std::size_t>(ne + 1), 0.0));
    };
    size_to(_h2_AA);
    if (dom) {
        size_to(_h2_AD);
        size_to(_h2_DA);
        size_to(_h2_DD);
    }
    if (ne > 1) {
        size_env(_h2_AAE);
        if (dom) {
            size_env(_h2_ADE);
            size_env(_h2_DAE);
            size_env(_h2_DDE);
        }
    }
    // Leaves only after the tables are sized, so a trait without pairs still has valid, empty
    // lists.
    if (E == 0) return;
    auto has = [tt](const std::vector<Vec>& v) { return tt < v.size() && !v[tt].empty(); };
    // A pair effect's contribution: effect^2 times the variances of the two
    // codes of its product (centred additive codes, dominance codes).
    const double cI = CodeVarI(), cD = CodeVarD();
    // A by D and D by A share one factor because the product does not depend on order. If both
    // code variances were 0.5, an effect of 0.4 would contribute 0.16 * 0.25 = 0.04.
    const double cAA = cI * cI, cAD = cI * cD, cDD = cD * cD;
    double S = 0.0;
    for (long k = 0; k < E; ++k) {
        S += effect_variance(_eff_AA[t][k], _p_AA[t][k], cAA, _h2_AA[t][k]);
        if (dom) {
            // The returned values are not needed here, since the sum below reads the table entries
            // that these calls fill in.
            effect_variance(_eff_AD[t][k], _p_AD[t][k], cAD, _h2_AD[t][k]);
            effect_variance(_eff_DA[t][k], _p_DA[t][k], cAD, _h2_DA[t][k]);
            effect_variance(_eff_DD[t][k], _p_DD[t][k], cDD, _h2_DD[t][k]);
            S += _h2_AD[t][k] + _h2_DA[t][k] + _h2_DD[t][k];
        }
        if (ne > 1) {
            S += env_variance(_eff_AAE[t][k], _p_AAE[t][k], cAA, _h2_AAE[t][k]);
            if (has(_eff_AD)) S += env_variance(_eff_ADE[t][k], _p_ADE[t][k], cAD, _h2_ADE[t][k]);
            if (has(_eff_DA)) S += env_variance(_eff_DAE[t][k], _p_DAE[t][k], cAD, _h2_DAE[t][k]);
            if (has(_eff_DD)) S += env_variance(_eff_DDE[t][k], _p_DDE[t][k], cDD, _h2_DDE[t][k]);
        }
    }
    // Adds to the running total, so a second call for the same trait would count its pairs twice.
    _VP[t] += S;
}

// Turns the raw variances into shares of _VP in place and sums them. It must run once per
// ObtainRC_2D, as a second run would divide the shares again. _h2_I and _h2_IE are added to
// without being reset here.
void MCIM_S_I::CalcuRC_2D(long t) {
    const long E = EpiNum(t);
    const long ne = _env_num;
    const std::size_t tt = static_cast<std::size_t>(t);
    for (Vec* v : {&_h2_I, &_h2_IE, &_h2_A_AA, &_h2_AE_AAE})
        if (v->size() <= tt) v->resize(tt + 1, 0.0);
    // The combined totals start from the single-locus ones, so they hold even without pairs. A
    // single-locus total of 0.30 with pair shares of 0.05 and 0.02 ends at 0.37.
    _h2_A_AA[t] = tt < _h2_A_ttl.size() ? _h2_A_ttl[t] : 0.0;
    if (ne > 1) _h2_AE_AAE[t] = tt < _h2_AE_ttl.size() ? _h2_AE_ttl[t] : 0.0;
    if (E == 0) return;
    const double VP = _VP[t];
    const bool dom = tt < _eff_AD.size() && !_eff_AD[t].empty();
    for (long k = 0; k < E; ++k) {
        _h2_AA[t][k] = HeritFunc::share(_h2_AA[t][k], VP);
        _h2_A_AA[t] += _h2_AA[t][k];
        _h2_I[t] += _h2_AA[t][k];
        // AAE is scaled here or in the dominance branch below, not in both, so no entry is divided
        // twice.
        if (!dom && ne > 1) {
            for (double& h : _h2_AAE[t][k]) h = HeritFunc::share(h, VP);
            // The environment slots are scaled as well, but only slot 0 enters the totals.
            _h2_AE_AAE[t] += _h2_AAE[t][k][0];
            _h2_IE[t] += _h2_AAE[t][k][0];
        }
        if (dom) {
            for (std::vector<Vec>* v : {&_h2_AD, &_h2_DA, &_h2_DD}) {
                (*v)[t][k] = HeritFunc::share((*v)[t][k], VP);
                _h2_I[t] += (*v)[t][k];
            }
            if (ne > 1) {
                for (std::vector<Mat>* v : {&_h2_AAE, &_h2_ADE, &_h2_DAE, &_h2_DDE}) {
                    for (double& h : (*v)[t][k]) h = HeritFunc::share(h, VP);
                    _h2_IE[t] += (*v)[t][k][0];
                }
                // Only AAE joins this total; the environment parts of the dominance kinds go into
                // _h2_IE alone.
                _h2_AE_AAE[t] += _h2_AAE[t][k][0];
            }
        }
    }
}

// Pushes the environment groups first and the main effects, which push_groups collects in main,
// after them. Fixed main effects go to the X side of the model and random ones to the U side.
void MCIM_S_I::push_env_family(mixed_model& mm, long t, const Mat& cols, bool fixed) const {
    Mat main;
    SnpEnv::push_groups(mm, _X_env[t], _miss_QTL[t], cols, main);
    if (fixed)
        mm.push_back_X(main);
    else
        mm.push_back_U(main);
}

// The group order has to match the layout used for reading the fit. Two QTL and one pair give AE
// of the first QTL, AE of the second, A, then AAE of the pair, then AA. A kind without members
// pushes nothing, not even an empty main group.
void MCIM_S_I::push_env_QTL_pairs(mixed_model& mm, long t, long nQ, long nP) const {
    if (nQ > 0) {
        Mat cols(static_cast<std::size_t>(nQ));
        for (long q = 0; q < nQ; ++q) xA(cols[q], t, _QTL_SNP[t][q]);
        push_env_family(mm, t, cols, false);
    }
    if (nP > 0) {
        std::vector<Mat> fam;
        // Asking for one kind yields the A by A products alone, though the dominance codes are
        // still read.
        pair_families(t, 1, fam);
        push_env_family(mm, t, fam[0], false);
    }
}

// One column per environment, each from the additive product. The dominance codes only pass
// through pair_codes and do not reach X.
void MCIM_S_I::env_twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                               Mat& X) const {
    X.resize(_X_env[t].size());
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    SnpEnv::expand_into(_X_env[t], *c.a_i, c.a_j, X, 0);
}

MCIM_S::LVec MCIM_S_I::env_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                    const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    const long n = static_cast<long>(_X_env[t].size());
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    // Each block is n columns wide, and the pair's columns start at offset 0 within it.
    SnpEnv::expand_into_(_X_env[t], *c.a_i, c.a_j, buf, block, n, 0, _obs_num[t]);
    // Individuals missing at either SNP are reported to the caller, not removed from the buffer
    // here.
    return _data->miss_mk_indi(t, {snp_i, snp_j});
}

void MCIM_S_I::dom_env_twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                                   Mat& X) const {
    const Mat& env = _X_env[t];
    const std::size_t nE = env.size();
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    X.resize(static_cast<std::size_t>(kinds) * nE);
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (int f = 0; f < kinds; ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(f, *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        // Each kind fills nE neighbouring columns. With three environments and four kinds X has 12
        // columns, and D by A (f = 2) takes columns 6 to 8, counted from 0.
        SnpEnv::expand_into(env, *a, b, X, static_cast<std::size_t>(f) * nE);
    }
}

MCIM_S::LVec MCIM_S_I::dom_env_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                        const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    const Mat& env = _X_env[t];
    const long nE = static_cast<long>(env.size());
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (int f = 0; f < kinds; ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(f, *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        // Same order as dom_env_twi_columns: blocks are kinds * nE wide and kind f starts at f *
        // nE, so column numbers mean the same in both forms.
        SnpEnv::expand_into_(env, *a, b, buf, block, kinds * nE, f * nE, _obs_num[t]);
    }
    return _data->miss_mk_indi(t, {snp_i, snp_j});
}
