// The trait-group SNP engine: set-up, per-trait full models, correlations
// and the report.
#include "snp/MCIM_S_MV.h"

#include <iomanip>
#include <memory>
#include <sstream>
#include <utility>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/ReportHead.h"
#include "engine/RptFunc.h"
#include "models/multitrait/TraitCorr.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

// Fits one mixed model per trait for groups of traits recorded under one trait entry, then turns
// the estimates into variance shares, correlations and report text. init loads the observations of
// each group and must run before full_mdl, which sizes the result tables, fits trait after trait
// on the same rows and columns, and closes each group with its correlations and flags. Tables are
// indexed by group t, then trait j within the group, then QTL i, then environment where there is
// one. The output methods turn these tables into stored strings, and write_report only joins those
// strings, so they have to be filled first.
MCIM_S_MV::MCIM_S_MV(data* d) : MCIM_S(d) {}

MCIM_S_MV::MCIM_S_MV() = default;

MCIM_S_MV::~MCIM_S_MV() = default;

// The group's entry name doubles as its list of traits: "h1,h2" yields h1 and h2. A name's
// position in the result is the index j used by the tables.
std::vector<std::string> MCIM_S_MV::group_traits(long t) const {
    std::vector<std::string> names;
    StrFunc::split_string(_data->trait_name(t), names, " ,\t;\n");
    return names;
}

long MCIM_S_MV::init(long permutations) {
    _trait_num = _data->trait_num();
    _rep_num = _data->rep_num();
    _env_num = _data->env_num();
    _cof_num = _data->cof_num();
    _permu_num = permutations;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // The tables are assigned afresh, so a second call to init starts from empty observations
    // instead of adding to the old ones.
    _Y_grp.assign(T, Mat());
    _Y_grp_origin.assign(T, Mat());
    _Y.assign(T, Vec());
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _Y_grp[t]);
        _data->obs_origin(t, _Y_grp_origin[t]);
        const std::size_t k = group_traits(t).size();
        // A name that splits into nothing gives k = 0, which the size comparison alone would let
        // through; the empty() test is what protects the access to trait 0 below. More observation
        // lists than names are accepted, and only the first k are fitted.
        if (_Y_grp[t].empty() || _Y_grp[t].size() < k) {
            throw "The trait group \"" + _data->trait_name(t) + "\" names " + std::to_string(k) +
                " traits but holds observations of " + std::to_string(_Y_grp[t].size()) + "!";
        }
        if (_Y_grp[t][0].empty()) throw "No observation of trait group \"" + _data->trait_name(t) + "\" in data file!";
        // The designs are sized by the group's observations.
        _Y[t] = _Y_grp[t][0];
    }
    // Must follow the loop, since the designs take their size from the _Y filled there.
    init_designs();
    return _indi_num;
}

// Builds the background model for one trait of the group and hands it to the caller, who owns it
// and must delete it. The QTL and pair columns are not in it yet; full_mdl adds them.
mixed_model* MCIM_S_MV::init_MLM(long t, LVec missing, long j) {
    // Trait j's observations alone; the covariates enter fixed.
    std::vector<Vec> y(static_cast<std::size_t>(_trait_num));
    // Only slot t is filled. The table has one slot per group because the background is built by
    // group index.
    y[t] = _Y_grp[t][j];
    BackgroundModel::Tables b{y, _X_mean, _X_cof, _X_block, _X_env, _cof_num, _rep_num, _env_num};
    b.line = &_line_of;
    // Held by a smart pointer until the return, so an exception while the covariates are added
    // does not leak the model.
    std::unique_ptr<mixed_model> mm(BackgroundModel::mixed(b, t, missing, false));
    if (_cof_num > 0) {
        Mat cof(_X_cof[t].size());
        // The covariates lose the same rows as the observations; otherwise their values would
        // stand beside the wrong individuals.
        for (std::size_t c = 0; c < cof.size(); ++c) BackgroundModel::keep_rows(_X_cof[t][c], missing, cof[c]);
        mm->push_back_X(cof);
    }
    return mm.release();
}

// Sizes the tables for all groups, then fits each trait and stores its results before going on to
// the next. The argument is not used.
void MCIM_S_MV::full_mdl(long) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const bool env = env_model();
    _QTL_num.assign(T, 0);
    _QTL_out_num.assign(T, 0);
    _grp_trait_num.assign(T, 0);
    for (std::vector<Vec>* v : {&_Miu, &_VP_MV, &_Ve_VP_MV, &_h2_A_MV, &_h2_AE_MV}) v->assign(T, Vec());
    for (Tab3* v : {&_A_eff, &_A_se, &_A_p, &_A_rc}) v->assign(T, {});
    // Without an environment model these tables have no groups at all, so every read of them has
    // to be guarded by env_model().
    for (Tab4* v : {&_AE_eff, &_AE_se, &_AE_p, &_AE_rc}) v->assign(env ? T : 0, {});
    _EnvEff.assign(env ? T : 0, Mat());
    for (std::vector<Vec>* v : {&_PhenCorr, &_GeneCorr, &_ResCorr}) v->assign(T, Vec());
    _QTL_str.assign(T, {});
    _QTL_str_base.assign(T, {});
    _QTL_flag.assign(T, {});
    _QTL_not_sig.assign(T, LVec());

    for (long t = 0; t < _trait_num; ++t) {
        const long q = static_cast<long>(_QTL_SNP[t].size());
        const std::size_t Q = static_cast<std::size_t>(q);
        _QTL_num[t] = q;
        const long k = static_cast<long>(group_traits(t).size());
        const std::size_t K = static_cast<std::size_t>(k);
        _grp_trait_num[t] = k;
        SnpFit::require_observed(*this, t);
        // The zeros matter: the variance and heritability totals are built up with += in the steps
        // after the fit.
        for (std::vector<Vec>* v : {&_Miu, &_VP_MV, &_Ve_VP_MV, &_h2_A_MV, &_h2_AE_MV}) (*v)[t].assign(K, 0.0);
        for (Tab3* v : {&_A_eff, &_A_se, &_A_rc}) (*v)[t].assign(K, Vec(Q, 0.0));
        // P-values start at 1, so an effect counts as not significant until the fit has written
        // its own value.
        _A_p[t].assign(K, Vec(Q, 1.0));
        _QTL_str[t].assign(K, {});
        _QTL_flag[t].assign(K, LVec());
        if (env) {
            size_env_tables(t, K, Q, {&_AE_eff, &_AE_se, &_AE_p, &_AE_rc});
            _EnvEff[t].assign(K, Vec());
        }

        // The QTL columns and the pair columns (after them) are the same for
        // every trait of the group.
        Mat X(Q);
        Vec x;
        for (long i = 0; i < q; ++i) {
            xA(x, t, _QTL_SNP[t][i]);
            // Drops the rows in _miss_QTL[t], the same list init_MLM gets, which keeps the QTL
            // columns aligned with the observations.
            BackgroundModel::keep_rows(x, _miss_QTL[t], X[i]);
        }
        Mat pairs;
        group_pair_columns(t, pairs);
        const long np = static_cast<long>(pairs.size());
        // The interaction groups follow the background's groups in the
        // order of the columns, as the layout reads them.
        const EffLayout layout(group_kinds(), q, EpiNum(t), 0, 0, env);
        // The environment design on the same rows.
        Mat env_kept;
        if (env) MatFunc::DelMatElements(_X_env[t], _miss_QTL[t], env_kept);
        for (long j = 0; j < k; ++j) {
            // Each trait gets a new model. Between the traits of a group only the observations
            // differ, so the columns prepared above are reused.
            std::unique_ptr<mixed_model> mm(init_MLM(t, _miss_QTL[t], j));
            if (env) {
                // Random groups after the environments: per QTL its AE, then
                // per pair its AAE; the fixed A and AA columns as before.
                push_env_groups(*mm, env_kept, X);
                push_env_groups(*mm, env_kept, pairs);
            }
            // The fixed QTL columns go in after the covariates and before the pairs. The layout
            // finds effects by position, so a change of this order would assign estimates to the
            // wrong effect.
            if (q >= 1) mm->push_back_X(X);
            if (np >= 1) mm->push_back_X(pairs);
            // The environment model has its own fitting routine, and g_GibbsSmplSize is not
            // consulted here in that case. Otherwise a non-zero sample size selects MCMC and zero
            // selects the test.
            if (env)
                SnpFit::fit(*mm, _env_num);
            else if (g_GibbsSmplSize != 0)
                mm->MCMC(false, g_GibbsSmplSize);
            else
                mm->jknf_test(false, true, false, _env_num);
            // The trait's centre is added to the fitted mean: a fitted 0.2 with a centre of 10 is
            // stored as 10.2.
            _Miu[t][j] = mm->Miu() + _data->trait_centre(t, j);
            if (env) {
                Vec se, p;
                // Only the environment effects are kept; their errors and p-values go into locals
                // and are dropped.
                mm->e(_EnvEff[t][j], se, p, layout.env_group_pos());
                SnpEnv::spread(SnpEnv::slots(*this, t), _env_num, _EnvEff[t][j]);
            }
            for (long i = 0; i < q; ++i) {
                mm->b(_A_eff[t][j][i], _A_se[t][j][i], _A_p[t][j][i], layout.fixed_pos(EffKind::a, i));
                bool sig = _A_p[t][j][i] < g_SL_QTL;
                // The read stands before env_flags() so that the AE tables are filled even when
                // environment effects may not flag the QTL. Swapping the two would leave those
                // tables unread.
                if (env && read_env_effects(*mm, layout.inter_pos(EffKind::a, i), t, j, i, _AE_eff, _AE_se, _AE_p) &&
                    env_flags())
                    sig = true;
                // One blank row is reserved per significant QTL, while the flag below is stored
                // for every QTL so that its index stays that of the QTL.
                if (sig) _QTL_str[t][j].emplace_back();
                _QTL_flag[t][j].push_back(sig ? 1 : 0);
            }
            read_pair_effects(t, j, *mm, layout);
            Vec components;
            // The components are read only after the fit. add_residual_MV takes the last one as
            // the residual.
            mm->var_cmp(components);
            CalcuRC(t, j, components);
        }
        // A correlation needs two traits, so a group of one keeps its empty coefficient lists.
        if (k > 1) CovComp(t);
        end_group(t);
    }
    OutputQTL(g_precision, 15);
    OutputCorrCoeff(g_precision, 15);
}

void MCIM_S_MV::push_env_groups(mixed_model& mm, const Mat& env, const Mat& X) {
    if (X.empty()) return;
    Mat main;
    // The list of missing rows is empty because the caller has already removed them from env and
    // from the QTL columns. What comes back in main is dropped, as the caller adds the fixed
    // columns itself.
    SnpEnv::push_groups(mm, env, LVec(), X, main);
}

// Fills the three tables for item i of trait j from the random group at pos, and tells whether at
// least one environment is below g_SL_effect.
bool MCIM_S_MV::read_env_effects(const mixed_model& mm, long pos, long t, long j, long i, Tab4& eff, Tab4& se,
                                 Tab4& p) const {
    Vec& e = eff[t][j][i];
    Vec& s = se[t][j][i];
    Vec& v = p[t][j][i];
    mm.e(e, s, v, pos);
    // A group observed in fewer environments than the data declare has
    // fewer columns: each goes under its own environment, the others are
    // "---" and add nothing.
    SnpEnv::spread(SnpEnv::slots(*this, t), _env_num, e, s, v);
    bool any = false;
    // A p-value that is not a number fails the comparison and so never makes the item significant.
    for (double x : v) any = any || x < g_SL_effect;
    return any;
}

void MCIM_S_MV::size_env_tables(long t, std::size_t K, std::size_t Q, std::initializer_list<Tab4*> tables) {
    // Each item starts with an empty list of environments, which gets its length when the effects
    // are read.
    for (Tab4* tab : tables) (*tab)[t].assign(K, Mat(Q));
}

// Fills one row per item with E + 1 cells: cell 0 is the mean over environments, cells 1 to E the
// single contributions. With E = 2, a code variance of 0.5 and effects 2 and 1, of which only the
// first is significant, the row is 1, 2, 0 and the item adds 1 to the sum.
double MCIM_S_MV::env_parts(const Mat& eff, const Mat& p, double code_var, long E, Mat& rc) {
    rc.assign(eff.size(), Vec(static_cast<std::size_t>(E + 1), 0.0));
    double sum = 0.0;
    for (std::size_t i = 0; i < eff.size(); ++i) {
        for (long e = 1; e <= E && static_cast<std::size_t>(e) <= eff[i].size(); ++e) {
            const double v = eff[i][e - 1];
            if (p[i][e - 1] < g_SL_effect) rc[i][e] = v * v * code_var;
            // Divides by E, not by the number of significant environments, so an insignificant one
            // pulls the mean down as a zero.
            rc[i][0] += rc[i][e] / static_cast<double>(E);
        }
        sum += rc[i][0];
    }
    return sum;
}

void MCIM_S_MV::env_shares(Mat& rc, double VP, double& total) {
    for (Vec& parts : rc) {
        for (double& part : parts) part = HeritFunc::share(part, VP);
        // Only cell 0 joins the total. It is already the mean of the other cells, and adding those
        // too would count them twice.
        total += parts[0];
    }
}

// Gives no pair columns, so full_mdl fits the QTL alone. Where columns are supplied, they must
// cover the rows left after _miss_QTL[t] is removed.
void MCIM_S_MV::group_pair_columns(long, Mat& X) const { X.clear(); }

// With no pair columns in the model there is nothing to read back.
void MCIM_S_MV::read_pair_effects(long, long, mixed_model&, const EffLayout&) {}

// Lets code that handles several kinds of effect pick its tables by kind. The pointers lead to
// this object's own members, in a fixed order: effect, error, p-value and contribution, then the
// same four per environment.
MCIM_S_MV::GroupTables MCIM_S_MV::group_tables(EffKind k) {
    switch (k) {
        case EffKind::a:
            return {&_A_eff, &_A_se, &_A_p, &_A_rc, &_AE_eff, &_AE_se, &_AE_p, &_AE_rc};
        case EffKind::d:
            return {&_D_eff, &_D_se, &_D_p, &_D_rc, &_DE_eff, &_DE_se, &_DE_p, &_DE_rc};
        case EffKind::aa:
            return {&_AA_eff, &_AA_se, &_AA_p, &_AA_rc, &_AAE_eff, &_AAE_se, &_AAE_p, &_AAE_rc};
        case EffKind::ad:
            return {&_AD_eff, &_AD_se, &_AD_p, &_AD_rc, &_ADE_eff, &_ADE_se, &_ADE_p, &_ADE_rc};
        case EffKind::da:
            return {&_DA_eff, &_DA_se, &_DA_p, &_DA_rc, &_DAE_eff, &_DAE_se, &_DAE_p, &_DAE_rc};
        case EffKind::dd:
            return {&_DD_eff, &_DD_se, &_DD_p, &_DD_rc, &_DDE_eff, &_DDE_se, &_DDE_p, &_DDE_rc};
        default:
            throw "The grouped SNP engines have no effects of this kind! MCIM_S_MV::group_tables";
    }
}

// Lists the QTL that no trait of the group flagged. With flags 1, 0 for one trait and 0, 0 for the
// other, only QTL 1 is listed, counting from 0.
void MCIM_S_MV::end_group(long t) {
    // The full model's flags are the first of each list.
    for (long i = 0; i < _QTL_num[t]; ++i) {
        bool any = false;
        for (const LVec& flags : _QTL_flag[t]) any = any || flags[i] == 1;
        if (!any) _QTL_not_sig[t].push_back(i);
    }
    // Copied here because OutputQTL runs later, when all groups are done, and this copy keeps the
    // rows as the full model left them.
    _QTL_str_base[t] = _QTL_str[t];
}

// Completes the phenotypic variance with the residual, so the effect parts have to be in _VP_MV
// already. An empty component list counts as a residual of 0.
void MCIM_S_MV::add_residual_MV(long t, long j, const Vec& components) {
    const double Ve = components.empty() ? 0.0 : components.back();
    _VP_MV[t][j] += Ve;
    // Checked once the sum is complete and before it is used as the base of a share.
    HeritFunc::check_VP(group_traits(t)[j], _VP_MV[t][j]);
    _Ve_VP_MV[t][j] = HeritFunc::share(Ve, _VP_MV[t][j]);
}

// The order is fixed: effect parts, then the residual, then shares. With parts of 1 and 1 and a
// residual of 2, the shares are taken of 4; taken earlier, they would refer to an incomplete
// variance.
void MCIM_S_MV::CalcuRC(long t, long j, Vec& components) {
    ObtainRC_1D(t, j);
    add_residual_MV(t, j, components);
    CalcuRC_1D(t, j);
}

// Returns the sum of the significant contributions and stores each in rc. An effect of 2 with a
// code variance of 0.5 gives 2; one whose p-value is at or above g_SL_effect stays 0 and adds
// nothing to the variance.
double MCIM_S_MV::effect_parts(const Vec& eff, const Vec& p, double code_var, Vec& rc) {
    rc.assign(eff.size(), 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < eff.size(); ++i) {
        if (p[i] < g_SL_effect) rc[i] = eff[i] * eff[i] * code_var;
        sum += rc[i];
    }
    return sum;
}

// Overwrites the contributions with their shares, so it may run only once per fit; a second pass
// would take shares of shares.
void MCIM_S_MV::part_shares(Vec& rc, double VP, double& total) {
    for (double& part : rc) {
        part = HeritFunc::share(part, VP);
        total += part;
    }
}

void MCIM_S_MV::ObtainRC_1D(long t, long j) {
    // An effect's contribution is effect^2 times its code's variance; an
    // interaction's is the mean of its environments'.
    _VP_MV[t][j] += effect_parts(_A_eff[t][j], _A_p[t][j], CodeVarA(), _A_rc[t][j]);
    if (env_model()) _VP_MV[t][j] += env_parts(_AE_eff[t][j], _AE_p[t][j], CodeVarA(), _env_num, _AE_rc[t][j]);
}

void MCIM_S_MV::CalcuRC_1D(long t, long j) {
    part_shares(_A_rc[t][j], _VP_MV[t][j], _h2_A_MV[t][j]);
    if (env_model()) env_shares(_AE_rc[t][j], _VP_MV[t][j], _h2_AE_MV[t][j]);
}

void MCIM_S_MV::CovComp(long t) {
    // The correlations come from the _Y_grp_origin observations, not from the _Y_grp values the
    // models are fitted to.
    const TraitCorr::Coeffs c = TraitCorr::fit(*_data, t, _Y_grp_origin[t], _rep_num, _env_num, _cof_num);
    _GeneCorr[t] = c.G;
    if (!c.GE.empty()) {
        // full_mdl does not size this table, so the first group that has such coefficients grows
        // it to one slot per group.
        if (_GECorr.size() < static_cast<std::size_t>(_trait_num)) _GECorr.resize(static_cast<std::size_t>(_trait_num));
        _GECorr[t] = c.GE;
    }
    _ResCorr[t] = c.E;
    _PhenCorr[t] = c.P;
}

void MCIM_S_MV::OutputCorrCoeff(long precision, long width) {
    _corr_str.assign(static_cast<std::size_t>(_trait_num), std::string());
    // The gene-by-environment block is printed only with at least two replications and two
    // environments.
    const bool GE = _rep_num >= 2 && _env_num >= 2;
    for (long t = 0; t < _trait_num; ++t) {
        // The text of a single-trait group stays empty, which write_report takes as the sign to
        // print no block.
        if (_grp_trait_num[t] < 2) continue;
        const std::vector<std::string> names = group_traits(t);
        std::string& text = _corr_str[t];
        text = TraitCorr::block(names, precision, width, "_Phenomenon", "Phen", _PhenCorr[t]);
        text += TraitCorr::block(names, precision, width, "_Genetic_effects", "Gene", _GeneCorr[t]);
        if (GE) text += TraitCorr::block(names, precision, width, "_Gene_by_Environment_effects", "GE", _GECorr[t]);
    }
}

// ---------------------------------------------------------------- report

void MCIM_S_MV::output_manhattan(long precision, long) {
    _manhattan_str.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        // If permutations were asked for, their p-values replace the plain ones in the list.
        const Vec& p = _permu_num >= 1 ? _p_1D_permu[t] : _p_1D[t];
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        for (double v : p) os << v << "\n";
        // Every trait of a group has the group's list.
        _manhattan_str[t].assign(group_traits(t).size(), os.str());
    }
}

void MCIM_S_MV::OutputVarComp(long precision, long width) {
    _var_comp_str.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        // The trait count comes from full_mdl, so this must not run before it.
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _var_comp_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j)
            _var_comp_str[t][j] =
                RptFunc::var_comp_block(_Miu[t][j], _VP_MV[t][j], _Ve_VP_MV[t][j], _h2_A_MV[t][j],
                                        env_model() ? _h2_AE_MV[t][j] : 0.0, env_model(), precision, width);
    }
}

void MCIM_S_MV::output_indi_QTL(long precision, long width) {
    // The heritability writer looks at _QTL_out_num, which the effect writer counts up, so the
    // effects come first.
    compose_tables(
        _QTL_str, _QTL_out_num, _QTL_num, precision,
        [&](std::ostream& os, long t, long j) { output_indi_effect(os, t, j, precision, width); },
        [&](std::ostream& os, long t, long j) { output_indi_RC(os, t, j, precision, width); });
}

void MCIM_S_MV::output_indi_effect(std::ostream& os, long t, long j, long precision, long) {
    const bool env = env_model();
    effect_rows(os, t, j, precision, false, _QTL_str[t][j], {"A"}, env ? std::vector<std::string>{"AE"}
                                                                          : std::vector<std::string>{},
                [&](std::ostream& r, long i, long c) {
                    bool shown = OutputFixEff(_A_eff[t][j][i], _A_se[t][j][i], _A_p[t][j][i], r, precision, c);
                    // Called even if the fixed effect has already made the row worth showing,
                    // because the call also writes the AE cells; a short-circuit would leave the
                    // row without them.
                    if (env && OutputRandEff(_AE_eff[t][j][i], _AE_se[t][j][i], _AE_p[t][j][i], r, precision, c))
                        shown = true;
                    return shown;
                });
}

// Writes a table of single QTL or of pairs. The row text goes to os, the heading into rows, and
// the verdict on each item into the flag list.
void MCIM_S_MV::effect_rows(std::ostream& os, long t, long j, long precision, bool pairs,
                            std::vector<std::string>& rows, const std::vector<std::string>& fixed,
                            const std::vector<std::string>& env, const RowCells& cells) {
    const long items = pairs ? EpiNum(t) : _QTL_num[t];
    // Returns before the heading is added, so a trait without items gets no lone heading.
    if (items == 0) return;
    const long w = name_width();
    // Effect columns grow with the precision: 4 decimals give a width of 12.
    const long c = precision + 8;
    const int n = static_cast<int>(w), cw = static_cast<int>(c);
    std::ostringstream head;
    head << std::left;
    if (pairs)
        head << std::setw(10) << "QTL_i" << std::setw(n) << "SNPID_i" << std::setw(10) << "QTL_j" << std::setw(n)
             << "SNPID_j";
    else
        head << std::setw(10) << "QTL" << std::setw(n) << "SNPID";
    for (const std::string& k : fixed) head << std::setw(cw) << k << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    for (const std::string& k : env) RptFunc::env_head_cells(head, k, _env_num, c);
    // The heading goes in front of the rows reserved so far, which move up by one.
    rows.insert(rows.begin(), head.str());
    LVec& flags = (pairs ? _epi_flag : _QTL_flag)[t][j];
    long& count = (pairs ? _epi_out_num : _QTL_out_num)[t];
    for (long i = 0; i < items; ++i) {
        std::ostringstream r;
        r << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        if (pairs) {
            output_QTL_loc(_epi_SNP[t][0][i], r, w);
            output_QTL_loc(_epi_SNP[t][1][i], r, w);
        } else {
            output_QTL_loc(_QTL_SNP[t][i], r, w);
        }
        // Every cell is written before the row is judged.
        const bool shown = cells(r, i, c);
        // Appended behind the flags that full_mdl stored, so the full model's verdict on item i
        // remains at index i.
        flags.push_back(shown ? 1 : 0);
        if (!shown) continue;
        os << r.str() << "\n";
        // The count belongs to group t, not to one trait.
        ++count;
    }
}

void MCIM_S_MV::output_indi_RC(std::ostream& os, long t, long j, long, long width) {
    const long w = name_width();
    // The heading depends on the group's count, while the rows below depend on the trait's own
    // flags.
    if (_QTL_out_num[t] > 0) {
        os << "_1D_heritability\n" << std::setw(static_cast<int>(w)) << "QTL" << std::setw(static_cast<int>(width))
           << "h^2(a)";
        if (env_model()) RptFunc::env_rc_head(os, "ae", _env_num, width);
        os << "\n";
    }
    // The rows follow the full model's flags, the first of the list.
    for (long i = 0; i < _QTL_num[t]; ++i) {
        if (_QTL_flag[t][j][i] != 1) continue;
        OutputQTLName(os, w, _QTL_SNP[t][i]);
        OutputOneRC(_A_p[t][j][i], _A_rc[t][j][i], os, width);
        if (env_model()) OutputEnvRC(_AE_p[t][j][i], _AE_rc[t][j][i], os, width);
        os << "\n";
    }
}

// A null pair list makes write_report leave out the 2D section.
void MCIM_S_MV::output(std::ostream& report, long, long, bool, bool) { write_report(report, true, nullptr); }

void MCIM_S_MV::write_report(std::ostream& report, bool p_values, const std::vector<Str2>* pairs) const {
    RptFunc::report_head(report, _data->rep_num());
    // Traits are numbered across groups: after a group of two, the next group starts at 3.
    long number = 0;
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<std::string> names = group_traits(t);
        if (!_corr_str[t].empty()) report << _corr_str[t] << std::endl;
        for (std::size_t j = 0; j < names.size(); ++j) {
            report << "_trait " << ++number << " " << names[j] << std::endl;
            if (p_values) report << "P_Value" << std::endl << _manhattan_str[t][j] << std::endl;
            const std::vector<std::string>& qtl = _QTL_str[t][j];
            // Variance components appear only for a trait that has effect rows.
            if (!qtl.empty()) report << _var_comp_str[t][j] << std::endl;
            if (g_ShowAllPeaks && t < static_cast<long>(_QTL_text.size())) report << _QTL_text[t];
            for (std::size_t e = 0; e < qtl.size(); ++e) {
                if (e == 0) report << "_1D_effect" << std::endl;
                report << qtl[e] << std::endl;
            }
            if (!pairs) {
                // Without pairs the predictions follow the 1D effects directly; with pairs they
                // wait until the 2D effects are printed.
                prediction_texts(report, t, j);
                continue;
            }
            const std::vector<std::string>& epi = (*pairs)[t][j];
            for (std::size_t e = 0; e < epi.size(); ++e) {
                if (e == 0) report << "_2D_effect" << std::endl;
                report << epi[e] << std::endl;
            }
            prediction_texts(report, t, j);
        }
    }
    // The residual list reads single-trait tables this engine leaves empty.
    if (g_outconf) Out_Config(report, 2);
    if (g_out4R) OutF_ValForR(report, 2);
}

// ---------------------------------------------------------------- effects per environment

void MCIM_S_MV::InitRandEff() {
    // Gives each empty table one empty list per trait, so later loops find the trait but no items.
    // Tables that already hold effects are left alone, and _grp_trait_num must be set beforehand.
    for (Tab4* tab : {&_DE_eff, &_AAE_eff, &_ADE_eff, &_DAE_eff, &_DDE_eff, &_AAAE_eff, &_DDDE_eff}) {
        if (!tab->empty()) continue;
        tab->assign(static_cast<std::size_t>(_trait_num), {});
        for (long t = 0; t < _trait_num; ++t) (*tab)[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), Mat());
    }
}

void MCIM_S_MV::AdjRandEff() {
    const std::pair<Tab4*, const Tab4*> tabs[] = {{&_AE_eff, &_AE_p},     {&_DE_eff, &_DE_p},
                                                  {&_AAE_eff, &_AAE_p},   {&_ADE_eff, &_ADE_p},
                                                  {&_DAE_eff, &_DAE_p},   {&_DDE_eff, &_DDE_p},
                                                  {&_AAAE_eff, &_AAAE_p}, {&_DDDE_eff, &_DDDE_p}};
    // Clears the insignificant environment effects in place, so whatever reads these tables
    // afterwards sees the zeros. The bounds are checked against both tables, as an effect table
    // may have been sized without its p-values.
    for (const auto& tp : tabs) {
        Tab4& eff = *tp.first;
        const Tab4& p = *tp.second;
        for (std::size_t t = 0; t < eff.size() && t < p.size(); ++t)
            for (std::size_t j = 0; j < eff[t].size() && j < p[t].size(); ++j)
                for (std::size_t k = 0; k < eff[t][j].size() && k < p[t][j].size(); ++k)
                    for (std::size_t e = 0; e < eff[t][j][k].size() && e < p[t][j][k].size() &&
                                            static_cast<long>(e) < _env_num;
                         ++e)
                        // A p-value at the level, or not a number, keeps the effect.
                        if (p[t][j][k][e] > g_SL_effect) eff[t][j][k][e] = 0.0;
    }
}

void MCIM_S_MV::GetFixPlusRandEff(long env, const Tab3& fixed, const Tab4& random, Tab3& out) const {
    // Starts from a copy of the fixed effects and adds those of one environment, counted from 0. A
    // fixed 1.5 with environment effects 0.2 and -0.5 becomes 1.0 for env = 1; a negative env
    // returns the fixed effects unchanged.
    out = fixed;
    for (std::size_t t = 0; t < out.size() && t < random.size(); ++t)
        for (std::size_t j = 0; j < out[t].size() && j < random[t].size(); ++j)
            for (std::size_t k = 0; k < out[t][j].size() && k < random[t][j].size(); ++k)
                // An environment the table does not reach adds nothing.
                if (env >= 0 && static_cast<std::size_t>(env) < random[t][j][k].size())
                    out[t][j][k] += random[t][j][k][env];
}

// Arranges each trait's values by the first row of its order table. Values 5, 7, 9 with the order
// 2, 0, 4 give 9, 5, 0: an index outside the values yields 0, which keeps the output as long as
// the order. A trait without an order gets an empty list.
void MCIM_S_MV::SplitIndiGenVal(const Tab3& values, const std::vector<std::vector<LMat>>& order, Tab3& out) const {
    out.assign(values.size(), {});
    for (std::size_t t = 0; t < values.size() && t < order.size(); ++t) {
        out[t].assign(values[t].size(), Vec());
        for (std::size_t j = 0; j < values[t].size() && j < order[t].size(); ++j) {
            if (order[t][j].empty()) continue;
            for (long r : order[t][j][0])
                out[t][j].push_back(r >= 0 && static_cast<std::size_t>(r) < values[t][j].size() ? values[t][j][r]
                                                                                                 : 0.0);
        }
    }
}

void MCIM_S_MV::prediction_texts(std::ostream& report, long t, long j) const {
    auto text = [&](bool on, const Str2& texts) {
        // Prediction tables may be unfilled or shorter than the trait list; such a trait is passed
        // over silently.
        if (!on || t >= static_cast<long>(texts.size()) || j >= static_cast<long>(texts[t].size())) return;
        if (!texts[t][j].empty()) report << texts[t][j] << std::endl;
    };
    text(g_SupGenPre, _sup_gen_str);
    text(g_IndiGenPre, _indi_gen_str);
}
