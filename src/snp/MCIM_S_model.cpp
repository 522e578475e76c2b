// The SNP engines' full model: one mixed model per trait with the selected
// SNPs' additive columns fixed, the individuals missing at any of them left
// out; then the variance shares and heritabilities.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncDesign.h"
#include "data/data.h"
#include "engine/EnvCells.h"
#include "engine/HeritFunc.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

// Builds, fits and reads back the models of the selected SNPs, with or without environment
// interactions. size_QTL_tables prepares the result tables, full_mdl or env_QTL_model pushes the
// design and fits it, and read_fit copies the effects out before CalcuRC turns them into
// heritabilities. An EffLayout tells the reading code where an effect sits in the model, so it has
// to describe the same kinds, item count and push order as the design. tables_of maps an effect
// kind to its member tables, which lets sizing and reading share one loop over the kinds. The size
// of a kind's tables also signals whether it belongs to the model.
KindTables MCIM_S::tables_of(EffKind k) {
    switch (k) {
        case EffKind::a:
            // The entries are matched to the KindTables fields by position: estimates, p-values,
            // heritabilities, the same three by environment, the two totals, then the standard
            // errors. Several neighbours have the same pointer type, so a swapped pair would still
            // compile.
            return {&_eff_A, &_p_A, &_h2_A, &_eff_AE, &_p_AE, &_h2_AE, &_h2_A_ttl, &_h2_AE_ttl, &_se_A, &_se_AE};
        case EffKind::d:
            return {&_eff_D, &_p_D, &_h2_D, &_eff_DE, &_p_DE, &_h2_DE, &_h2_D_ttl, &_h2_DE_ttl, &_se_D, &_se_DE};
        case EffKind::aa:
            // The four two-locus kinds point to the same totals, _h2_I and _h2_IE, whereas the
            // triplets have their own.
            return {&_eff_AA, &_p_AA, &_h2_AA, &_eff_AAE, &_p_AAE, &_h2_AAE, &_h2_I, &_h2_IE, &_se_AA, &_se_AAE};
        case EffKind::ad:
            return {&_eff_AD, &_p_AD, &_h2_AD, &_eff_ADE, &_p_ADE, &_h2_ADE, &_h2_I, &_h2_IE, &_se_AD, &_se_ADE};
        case EffKind::da:
            return {&_eff_DA, &_p_DA, &_h2_DA, &_eff_DAE, &_p_DAE, &_h2_DAE, &_h2_I, &_h2_IE, &_se_DA, &_se_DAE};
        case EffKind::dd:
            return {&_eff_DD, &_p_DD, &_h2_DD, &_eff_DDE, &_p_DDE, &_h2_DDE, &_h2_I, &_h2_IE, &_se_DD, &_se_DDE};
        case EffKind::aaa:
            return {&_eff_AAA, &_p_AAA, &_h2_AAA, &_eff_AAAE, &_p_AAAE, &_h2_AAAE, &_h2_T, &_h2_TE, &_se_AAA,
                    &_se_AAAE};
        default:
            throw "The SNP engines have no effects of this kind! MCIM_S::tables_of";
    }
}

void MCIM_S::size_QTL_tables(const EffKinds& kinds, bool env) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_num.assign(T, 0);
    _QTL_out_num.assign(T, 0);
    // The zero in _VP matters beyond sizing: ObtainRC_1D and add_residual add to it.
    for (Vec* v : {&_miu, &_VP, &_Ve_VP}) v->assign(T, 0.0);
    if (env) _env_eff.assign(T, Vec());
    for (EffKind k : {EffKind::a, EffKind::d, EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd, EffKind::aaa}) {
        const KindTables tab = tables_of(k);
        // The heritabilities and the report take a kind whose tables are
        // sized as part of the model, so a kind left out is emptied.
        if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) {
            // The totals are left alone here. With aa in the model and ad left out, clearing ad's
            // totals would also wipe _h2_I, which was just sized for aa.
            for (std::vector<Vec>* v : {tab.est, tab.se, tab.p, tab.h2}) v->clear();
            for (std::vector<Mat>* v : {tab.env, tab.env_se, tab.env_p, tab.env_h2}) v->clear();
            continue;
        }
        for (Vec* v : {tab.total, tab.env_total}) v->assign(T, 0.0);
        for (std::vector<Vec>* v : {tab.est, tab.se, tab.p, tab.h2}) v->assign(T, Vec());
        if (env)
            for (std::vector<Mat>* v : {tab.env, tab.env_se, tab.env_p, tab.env_h2}) v->assign(T, Mat());
    }
    _QTL_eff_text.assign(T, std::string());
    _QTL_out_flag.assign(T, LVec());
    // Lists of missing individuals that are already there are kept, because the model builders
    // read them after this call.
    if (_miss_QTL.size() < T) _miss_QTL.resize(T);
}

void MCIM_S::read_fit(long t, const mixed_model& mm, const EffLayout& layout) {
    // The trait's centre is added back so that the mean is on the trait's own scale.
    _miu[t] = mm.Miu() + _data->trait_centre(t, 0);
    // The effects and p-values have to be in the tables before CalcuRC, which computes the
    // contributions from them.
    read_effects(t, mm, layout);
    Vec components;
    mm.var_cmp(components);
    CalcuRC(t, components);
}

void MCIM_S::read_effects(long t, const mixed_model& mm, const EffLayout& layout) {
    const bool env = layout.env();
    LVec slots;
    if (env) {
        // Environment tables by the declared environments, whatever the
        // trait was observed in.
        slots = SnpEnv::slots(*this, t);
        // The standard errors and p-values of the environment effects are read into locals and
        // dropped; the estimates alone are stored.
        Vec se, p;
        mm.e(_env_eff[t], se, p, layout.env_group_pos());
        SnpEnv::spread(slots, _env_num, _env_eff[t]);
    }
    for (EffKind k : layout.kinds()) {
        const KindTables tab = tables_of(k);
        const long n = layout.items(k);
        const std::size_t N = static_cast<std::size_t>(n);
        Vec& est = (*tab.est)[t];
        Vec& se = (*tab.se)[t];
        Vec& p = (*tab.p)[t];
        // Random effects of a kind come back as one whole group, so a single call fills the
        // vectors. With no items there is no group to read, and the resizing leaves empty tables;
        // entries it adds get estimate 0 and p-value 1.
        if (layout.random()) {
            if (n > 0) mm.e(est, se, p, layout.group_pos(k));
            est.resize(N, 0.0);
            se.resize(N, 0.0);
            p.resize(N, 1.0);
        } else {
            // Fixed effects are read one at a time, so the vectors need their full length before b
            // writes into them.
            est.assign(N, 0.0);
            se.assign(N, 0.0);
            p.assign(N, 1.0);
            for (long i = 0; i < n; ++i) mm.b(est[i], se[i], p[i], layout.fixed_pos(k, i));
        }
        if (!env) continue;
        Mat& est_e = (*tab.env)[t];
        Mat& se_e = (*tab.env_se)[t];
        Mat& p_e = (*tab.env_p)[t];
        // One row per item; its length is set by the model when the item's interaction group is
        // read.
        for (Mat* m : {&est_e, &se_e, &p_e}) m->assign(N, Vec());
        for (long i = 0; i < n; ++i) {
            mm.e(est_e[i], se_e[i], p_e[i], layout.inter_pos(k, i));
            // Triplets stay as fitted: the kept covariance of their
            // three-locus cells reads below least squares' spread.
            if (layout.random() && loci_of(k) <= 2)
                centre_item_over_env(mm, layout, k, i, est[i], se[i], p[i], est_e[i], se_e[i], p_e[i]);
            // Spreading has to follow the centring, which takes the length of these vectors as the
            // number of the trait's own environments.
            SnpEnv::spread(slots, _env_num, est_e[i], se_e[i], p_e[i]);
        }
    }
}

// Rewrites the item's general effect and its environment cells in place, together with their
// standard errors and p-values. The vectors must still be in the model's environment order, as
// their entries are matched to consecutive columns of the covariance span.
void MCIM_S::centre_item_over_env(const mixed_model& mm, const EffLayout& layout, EffKind k, long i, double& g,
                                  double& g_se, double& g_p, Vec& ge, Vec& ge_se, Vec& ge_p) {
    // A random general group and its random by-environment groups split an
    // effect by their variances, leaving part of the general effect in every
    // environment's cell: the general effect is shown as the mean over the
    // environments (of the trait's own) and the cells as the deviations from
    // it, tested with the covariance that the fit kept for the kind's span.
    long first = 0, width = 0;
    SnpFit::env_span(mm, layout, k, first, width);
    // The general effects take the last places of the span, one per item. With a width of 9 and 3
    // items, item 1 is at 9 - 3 + 1 = 7.
    const long general = width - layout.items(k) + i;
    // inter_pos counts back from the last group, so subtracting it from mm.r() gives the group's
    // number. Taking off first turns that group's first column into an offset within the span.
    const long cells = mm.random_column(mm.r() - layout.inter_pos(k, i), 0) - first;
    const long E = static_cast<long>(ge.size());
    // EnvCells works on vectors of items, hence the vectors of length one. H carries one weight
    // per column of the span.
    Vec one = {g}, one_se = {g_se}, one_p = {g_p}, H(static_cast<std::size_t>(width), 0.0);
    const int y_exp = mm.y_scale_exp();
    const EnvCells::Combination combined = [&](const Vec& h, double full, double& se, double& p) {
        // H is shared by successive calls, so weights of the previous combination have to be
        // cleared. h[0] weights the general effect and h[e + 1] environment e.
        std::fill(H.begin(), H.end(), 0.0);
        H[static_cast<std::size_t>(general)] = h[0];
        for (long e = 0; e < E; ++e) H[static_cast<std::size_t>(cells + e)] = h[static_cast<std::size_t>(e + 1)];
        // The model holds the trait scaled by a power of two, so the value goes in divided by
        // 2^y_exp and its standard error comes out multiplied by it. With y_exp = 3, a value of 16
        // is tested as 2 and a standard error of 0.5 is returned as 4.
        if (!mm.combination_test(first, width, H.data(), std::ldexp(full, -y_exp), se, p)) return false;
        se = std::ldexp(se, y_exp);
        return true;
    };
    EnvCells::centre_over_env(one, one_se, one_p, ge, ge_se, ge_p, E, static_cast<double>(mm.n()) - 1.0, combined);
    // The environment cells were changed through their references; the general effect sat in
    // copies and has to be written back.
    g = one[0];
    g_se = one_se[0];
    g_p = one_p[0];
}

// Fits the additive effects as fixed columns without interaction groups. A trait without selected
// SNPs is still fitted, so that its mean and residual variance are filled in.
void MCIM_S::full_mdl(long) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_QTL_tables({EffKind::a}, false);
    // These variance tables are not covered by size_QTL_tables.
    for (Vec* v : {&_VG, &_var_spare1, &_VGE, &_var_spare2}) v->assign(T, 0.0);

    for (long t = 0; t < _trait_num; ++t) {
        const long q = static_cast<long>(_QTL_SNP[t].size());
        _QTL_num[t] = q;
        // With 100 observations, 99 missing ones still pass and 100 stop the run; an empty data
        // set would leave nothing to fit.
        if (static_cast<long>(_miss_QTL[t].size()) >= _obs_num[t]) {
            throw "No observation of trait \"" + _data->trait_name(t) +
                "\" has a genotype at every selected SNP: its effects can not be estimated!";
        }
        std::unique_ptr<mixed_model> mm(init_MLM(t, _miss_QTL[t]));
        if (q >= 1) {
            Mat X;
            QTL_columns(t, X);
            mm->push_back_X(X);
        }
        fit_fixed(*mm);
        // The last argument says that there are no environment groups, in agreement with the false
        // given to size_QTL_tables; the environment tables are not sized for reading here.
        read_fit(t, *mm, EffLayout({EffKind::a}, q, 0, 0, 0, false));
    }
    OutputQTL(g_precision, 15);
}

// Adds to the fixed effects one random interaction group per QTL and kind. For additive and
// dominance effects of two QTLs the groups are pushed as a0, a1, d0, d1 and the fixed columns
// follow the same sequence, which is the order the layout has to assume when the effects are read.
void MCIM_S::env_QTL_model(const EffKinds& kinds) {
    size_QTL_tables(kinds, true);
    Vec x, kept;
    Mat inter, inter_kept;
    for (long t = 0; t < _trait_num; ++t) {
        const long n = static_cast<long>(_QTL_SNP[t].size());
        const std::size_t Q = static_cast<std::size_t>(n);
        const LVec& miss = _miss_QTL[t];
        _QTL_num[t] = n;
        SnpFit::require_observed(*this, t);
        // The environment group is the last design group pushed.
        std::unique_ptr<mixed_model> mm(init_MLM(t, miss));
        // A pass per kind (additive, then dominance): per QTL its interaction
        // group, then the n effect columns fixed.
        for (std::size_t k = 0; n > 0 && k < kinds.size(); ++k) {
            Mat cols;
            cols.reserve(Q);
            for (long j = 0; j < n; ++j) {
                // Every kind other than d is coded as additive.
                if (kinds[k] == EffKind::d)
                    xD(x, t, _QTL_SNP[t][j]);
                else
                    xA(x, t, _QTL_SNP[t][j]);
                MatFunc::DelVecElements(x, miss, kept);
                cols.push_back(kept);
                // The interaction is formed from the uncut column, because _X_env[t] still has the
                // rows of the missing individuals. Cutting x first would pair its values with the
                // wrong environment rows.
                MatFunc::inter_coeff(x, _X_env[t], inter);
                MatFunc::DelMatElements(inter, miss, inter_kept);
                mm->push_back_U(inter_kept);
            }
            // The columns of a kind go in as one block after its interaction groups, in the order
            // of _QTL_SNP[t].
            mm->push_back_X(cols);
        }
        SnpFit::fit(*mm, _env_num);
        read_fit(t, *mm, EffLayout(kinds, n, 0, 0, 0, true));
    }
    OutputQTL(g_precision, 15);
}

// Column i belongs to the i-th selected SNP, with the rows of _miss_QTL[t] removed. The model that
// receives X must have been built with the same list.
void MCIM_S::QTL_columns(long t, Mat& X) const {
    const LVec& qtl = _QTL_SNP[t];
    X.assign(qtl.size(), Vec());
    Vec x;
    for (std::size_t i = 0; i < qtl.size(); ++i) {
        xA(x, t, qtl[i]);
        BackgroundModel::keep_rows(x, _miss_QTL[t], X[i]);
    }
}

// A nonzero Gibbs sample size selects the sampler; zero selects the jackknife test.
void MCIM_S::fit_fixed(mixed_model& mm) const {
    if (g_GibbsSmplSize != 0)
        mm.MCMC(false, g_GibbsSmplSize);
    else
        mm.jknf_test(false, true, false, _env_num);
}

// Completes _VP[t] with the last variance component, the residual. It has to run after the effect
// contributions were added, as the residual's share is taken of the full sum.
void MCIM_S::add_residual(long t, const Vec& components) {
    const double Ve = components.empty() ? 0.0 : components.back();
    _VP[t] += Ve;
    HeritFunc::check_VP(_data->trait_name(t), _VP[t]);
    _Ve_VP[t] = HeritFunc::share(Ve, _VP[t]);
}

// The order is fixed: contributions, residual, shares. Dividing earlier would use an incomplete
// phenotypic variance.
void MCIM_S::CalcuRC(long t, Vec& components) {
    ObtainRC_1D(t);
    add_residual(t, components);
    CalcuRC_1D(t);
}

// Leaves raw variances in the _h2 tables, not yet shares, and adds their sum to _VP[t].
void MCIM_S::ObtainRC_1D(long t) {
    const long q = _QTL_num[t];
    const long E = _env_num;
    // size_QTL_tables empties the dominance tables when that kind is left out, which makes this
    // test false.
    const bool dom = t < static_cast<long>(_eff_D.size());
    const std::size_t Q = static_cast<std::size_t>(q);
    if (_h2_A.size() <= static_cast<std::size_t>(t)) _h2_A.resize(static_cast<std::size_t>(t) + 1);
    _h2_A[t].assign(Q, 0.0);
    if (dom) {
        if (_h2_D.size() <= static_cast<std::size_t>(t)) _h2_D.resize(static_cast<std::size_t>(t) + 1);
        _h2_D[t].assign(Q, 0.0);
    }
    if (E >= 2) {
        if (_h2_AE.size() <= static_cast<std::size_t>(t)) _h2_AE.resize(static_cast<std::size_t>(t) + 1);
        _h2_AE[t].assign(Q, Vec(static_cast<std::size_t>(E + 1), 0.0));
        if (dom) {
            if (_h2_DE.size() <= static_cast<std::size_t>(t)) _h2_DE.resize(static_cast<std::size_t>(t) + 1);
            _h2_DE[t].assign(Q, Vec(static_cast<std::size_t>(E + 1), 0.0));
        }
    }
    // An effect's contribution is effect^2 times its code's variance.
    const double cA = CodeVarA(), cD = CodeVarD();
    double sum = 0.0;
    for (long i = 0; i < q; ++i) {
        sum += effect_variance(_eff_A[t][i], _p_A[t][i], cA, _h2_A[t][i]);
        if (dom) sum += effect_variance(_eff_D[t][i], _p_D[t][i], cD, _h2_D[t][i]);
        if (E >= 2) {
            sum += env_variance(_eff_AE[t][i], _p_AE[t][i], cA, _h2_AE[t][i]);
            if (dom) sum += env_variance(_eff_DE[t][i], _p_DE[t][i], cD, _h2_DE[t][i]);
        }
    }
    _VP[t] += sum;
}

// h has to be zero on entry, because an effect that is not significant returns it untouched. A
// significant effect of 2 with a code variance of 0.5 gives 2 * 2 * 0.5 = 2.
double MCIM_S::effect_variance(double eff, double p, double c, double& h) {
    if (p < g_SL_effect) h = eff * eff * c;
    return h;
}

// Fills h[1] onwards by environment and builds their mean in h[0], which must start at zero. An
// environment without a p-value contributes nothing but stays in the divisor: contributions 6, 0
// and none over three environments give a mean of 2.
double MCIM_S::env_variance(const Vec& eff, const Vec& p, double c, Vec& h) const {
    for (long e = 1; e <= _env_num; ++e) {
        if (static_cast<std::size_t>(e - 1) < p.size()) effect_variance(eff[e - 1], p[e - 1], c, h[e]);
        h[0] += h[e] / static_cast<double>(_env_num);
    }
    return h[0];
}

// Turns the raw contributions into shares of V(P) in place and sums them per trait. The totals are
// added to, so they have to be zero beforehand, and a repeated call would divide again.
void MCIM_S::CalcuRC_1D(long t) {
    const long q = _QTL_num[t];
    if (q == 0) return;
    const double VP = _VP[t];
    const bool dom = t < static_cast<long>(_eff_D.size());
    const bool env = _env_num >= 2;
    auto grow = [t](Vec& v) {
        if (v.size() <= static_cast<std::size_t>(t)) v.resize(static_cast<std::size_t>(t) + 1, 0.0);
    };
    grow(_h2_A_ttl);
    if (dom) grow(_h2_D_ttl);
    if (env) grow(_h2_AE_ttl);
    if (env && dom) grow(_h2_DE_ttl);
    for (long i = 0; i < q; ++i) {
        _h2_A[t][i] = HeritFunc::share(_h2_A[t][i], VP);
        _h2_A_ttl[t] += _h2_A[t][i];
        if (dom) {
            _h2_D[t][i] = HeritFunc::share(_h2_D[t][i], VP);
            _h2_D_ttl[t] += _h2_D[t][i];
        }
        if (env) {
            // The loop covers slot 0 too, so the mean becomes a share like the single
            // environments; the total then takes slot 0 alone.
            for (double& h : _h2_AE[t][i]) h = HeritFunc::share(h, VP);
            _h2_AE_ttl[t] += _h2_AE[t][i][0];
            if (dom) {
                for (double& h : _h2_DE[t][i]) h = HeritFunc::share(h, VP);
                _h2_DE_ttl[t] += _h2_DE[t][i][0];
            }
        }
    }
}

// Takes the three variances from HeritFunc::phen_var_comp rather than from a fit, and overwrites
// _VP[t] with their sum. Later shares are taken of that sum, so it is stored first.
void MCIM_S::VarComp(long t) {
    double VG, VGE, Ve;
    HeritFunc::phen_var_comp(*_data, t, _rep_num, _env_num, VG, VGE, Ve);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (Vec* v : {&_VP, &_VG, &_VGE, &_Ve_VP})
        if (v->size() < T) v->resize(T, 0.0);
    _VP[t] = VG + VGE + Ve;
    _VG[t] = HeritFunc::share(VG, _VP[t]);
    _VGE[t] = HeritFunc::share(VGE, _VP[t]);
    _Ve_VP[t] = HeritFunc::share(Ve, _VP[t]);
}
