/*
 * Fits the one-locus environment model to each trait of each set and predicts lines and
 * individuals from the results. Entry t of the base engine's tables is a workspace shared by the
 * traits of set t: load_env_trait fills it, env_trait_mdl fits it, and keep_env_trait copies the
 * results out before the next trait overwrites them. The correlations follow once all sets are
 * fitted. The predictions then combine the kept fixed and interaction effects, after estimates
 * that are not significant have been set to 0.
 */
#include "models/multitrait/MCIM_MV_E.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "stats/mixed_model.h"

MCIM_MV_E::MCIM_MV_E(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_E() {}

MCIM_MV_E::MCIM_MV_E() = default;

MCIM_MV_E::~MCIM_MV_E() = default;

void MCIM_MV_E::init(long nperm) {
    MCIM_MV::init(nperm);
    env_columns_by_class();
}

// ---------------------------------------------------------------------------
// Full model
// ---------------------------------------------------------------------------

void MCIM_MV_E::load_env_trait(long t, long j) {
    // Selects the trait before anything is emptied. The row tables exist twice, per set in MCIM
    // and per set and trait in MCIM_MV, hence the qualified names; only the workspace is cleared
    // here, so traits already kept stay intact.
    use_trait(t, j);
    MCIM::_QTL_rows[t].clear();
    _QTL_shown[t].clear();
    // The heritability steps add into these: every trait starts from
    // nothing.
    for (Vec* v : {&this->MCIM::_VP, &this->MCIM::_Ve_VP, &this->MCIM::_h2_A, &this->MCIM::_h2_AE}) (*v)[t] = 0.0;
    _a_h2[t].clear();
    _ae_h2[t].clear();
}

// Must run before the next load_env_trait, since everything it reads sits in entry t.
void MCIM_MV_E::keep_env_trait(long t, long j, long precision) {
    keep_additive_trait(t, j);
    _env_eff_MV[t][j] = _env_eff[t];
    _AE_eff[t][j] = _ae[t];
    _AE_P[t][j] = _ae_p[t];
    _AE_h2[t][j] = _ae_h2[t];
    MCIM_MV::_QTL_rows[t][j] = MCIM::_QTL_rows[t];
    _QTL_sig[t][j] = _QTL_shown[t];
    const CountFor sets(_trait_num, t + 1);
    // The qualified calls are needed: this class's own OutputRC and OutputVarComp are empty, so a
    // virtual call would compose nothing. Both leave their text in entry t, from where it is
    // copied to trait j.
    MCIM_E::OutputRC(precision, 15);
    MCIM::OutputVarComp(precision, 15);
    _RC_text[t][j] = _QTL_RC_txt[t];
    _VarComp_text[t][j] = _var_comp_txt[t];
}

void MCIM_MV_E::size_env_tables() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _set_trait_num.assign(T, 0);
    for (auto* v : {&_A_eff, &_A_P, &_A_h2, &_env_eff_MV}) v->assign(T, Mat());
    for (auto* v : {&_AE_eff, &_AE_P, &_AE_h2}) v->assign(T, {});
    for (auto* v : {&_Miu_MV, &this->MCIM_MV::_VP, &this->MCIM_MV::_VG_VP, &this->MCIM_MV::_VGE_VP,
                    &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A, &_r_P, &_r_G, &_r_E})
        v->assign(T, Vec());
    MCIM_MV::_QTL_rows.assign(T, {});
    for (auto* v : {&_RC_text, &_VarComp_text}) v->assign(T, {});
    _QTL_sig.assign(T, {});
    _QTL_never_sig.assign(T, LVec());
    _Corr_text.assign(T, std::string());
    // The second level follows the number of names in the set. A set of three traits gets three
    // empty effect vectors and three zero variances, so keep_env_trait can assign by j without
    // resizing.
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = trait_names(t).size();
        _set_trait_num[t] = static_cast<long>(K);
        for (auto* v : {&_A_eff, &_A_P, &_A_h2, &_env_eff_MV}) (*v)[t].assign(K, Vec());
        for (auto* v : {&_AE_eff, &_AE_P, &_AE_h2}) (*v)[t].assign(K, Mat());
        for (auto* v : {&_Miu_MV, &this->MCIM_MV::_VP, &this->MCIM_MV::_VG_VP, &this->MCIM_MV::_VGE_VP,
                        &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A})
            (*v)[t].assign(K, 0.0);
        MCIM_MV::_QTL_rows[t].assign(K, {});
        for (auto* v : {&_RC_text, &_VarComp_text}) (*v)[t].assign(K, std::string());
        _QTL_sig[t].assign(K, LVec());
    }
}

void MCIM_MV_E::full_mdl(long precision) {
    StartCovComp();
    const EffKinds kinds{EffKind::a};
    size_QTL_tables(kinds, true);
    size_env_tables();
    for (long t = 0; t < _trait_num; ++t) {
        // Deals with the set's later traits before the loop below loads the first one, because
        // that loop reselects its trait at every step.
        fit_later_QTL_traits_ahead(t, kinds, true);
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            load_env_trait(t, j);
            env_trait_mdl(t, precision, kinds, nullptr);
            keep_env_trait(t, j, precision);
        }
        MCIM::_Y[t].clear();  // the set's observations are _obs_MV
        fit_ahead({});
        // Needs the significance flags of all traits of the set, so it can only follow the loop.
        collect_never_sig(t);
    }
    // Correlations need at least two traits; a set with one is passed over.
    for (long t = 0; t < _trait_num; ++t)
        if (_set_trait_num[t] >= 2) CovComp(t);
    OutputCorrCoeff(g_precision, 15);
}

void MCIM_MV_E::OutputRC(long, long) {}

void MCIM_MV_E::OutputVarComp(long, long) {}

// ---------------------------------------------------------------------------
// Environment-specific predictions
// ---------------------------------------------------------------------------

void MCIM_MV_E::InitRandEff() {
    // Only a wholly empty table is shaped, so estimates that a model has filled survive. AE is not
    // listed because the full model sizes it itself. Each trait gets an empty matrix, which stands
    // for no interaction of that kind.
    for (auto* v : {&_DE_eff, &_AAE_eff, &_ADE_eff, &_DAE_eff, &_DDE_eff}) {
        if (!v->empty()) continue;
        v->resize(static_cast<std::size_t>(_trait_num));
        for (long t = 0; t < _trait_num; ++t) (*v)[t].assign(static_cast<std::size_t>(_set_trait_num[t]), Mat());
    }
}

void MCIM_MV_E::AdjRandEff() {
    const std::pair<std::vector<std::vector<Mat>>*, const std::vector<std::vector<Mat>>*> tables[] = {
        {&_AE_eff, &_AE_P},   {&_DE_eff, &_DE_P}, {&_AAE_eff, &_AAE_P},
        {&_ADE_eff, &_ADE_P}, {&_DAE_eff, &_DAE_P}, {&_DDE_eff, &_DDE_P}};
    // The shorter of the two tables bounds the loop: a kind that was shaped by InitRandEff but has
    // no p-values is left as it is.
    for (const auto& tp : tables)
        for (std::size_t t = 0; t < tp.first->size() && t < tp.second->size(); ++t)
            adj_rand((*tp.first)[t], (*tp.second)[t], _env_num);
}

void MCIM_MV_E::GetFixPlusRandEff(long k, const std::vector<Mat>& fixed, const std::vector<std::vector<Mat>>& random,
                                  std::vector<Mat>& out) const {
    // Starts from a copy of the fixed effects, so a set without interaction tables keeps them
    // unchanged. With a fixed effect of 1.2 and an interaction of -0.3 in environment k, the
    // result is 0.9.
    out = fixed;
    for (std::size_t t = 0; t < out.size() && t < random.size(); ++t) fix_plus_rand(k, fixed[t], random[t], out[t]);
}

void MCIM_MV_E::SplitIndiGenVal(const std::vector<Mat>& values, const std::vector<std::vector<LMat>>& index,
                                std::vector<Mat>& out) const {
    out.assign(std::min(values.size(), index.size()), Mat());
    for (std::size_t t = 0; t < out.size(); ++t) split_values(values[t], index[t], out[t]);
}

MCIM_MV::EffTablesMV MCIM_MV_E::EnvEffTablesMV(long k) const {
    EffTablesMV out;
    GetFixPlusRandEff(k, _A_eff, _AE_eff, out.a);
    GetFixPlusRandEff(k, _D_eff, _DE_eff, out.d);
    GetFixPlusRandEff(k, _AA_eff, _AAE_eff, out.aa);
    GetFixPlusRandEff(k, _AD_eff, _ADE_eff, out.ad);
    GetFixPlusRandEff(k, _DA_eff, _DAE_eff, out.da);
    GetFixPlusRandEff(k, _DD_eff, _DDE_eff, out.dd);
    return out;
}

void MCIM_MV_E::SupGenPre() { EnvSupGenPreMV(nullptr); }

void MCIM_MV_E::EnvSupGenPreMV(const std::function<void(const EffTablesMV&, long)>& more) {
    // The fixed effects are adjusted before their tables are built, and -1 tells the callback that
    // no environment applies. The environment part reads the fixed effects again, so it must
    // follow these steps.
    InitGen();
    InitFixEff();
    AdjFixEff();
    const EffTablesMV fixed = FixEffTablesMV();
    LinePreMV(fixed, _P1_val, _P2_val, _SL_plus_val, _GSL_plus, _SL_minus_val, _GSL_minus);
    if (more) more(fixed, -1);

    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (auto* v : {&_P1_env_val, &_P2_env_val, &_SL_plus_env_val, &_SL_minus_env_val}) v->assign(E, {});
    for (auto* v : {&_GSL_plus_env, &_GSL_minus_env}) v->assign(E, {});
    // Shape first, then filter: EnvEffTablesMV reads all six interaction tables. The filter
    // changes the tables in place, so later steps see the zeroed estimates too.
    InitRandEff();
    AdjRandEff();
    for (long k = 0; k < _env_num; ++k) {
        const EffTablesMV f = EnvEffTablesMV(k);
        LinePreMV(f, _P1_env_val[k], _P2_env_val[k], _SL_plus_env_val[k], _GSL_plus_env[k], _SL_minus_env_val[k],
                  _GSL_minus_env[k]);
        if (more) more(f, k);
    }
    OutputSupGen(g_precision, 15);
}

void MCIM_MV_E::IndiGenPre() {
    // The result decides whether the environment lists below are sorted as well.
    const bool ordered = GeneralIndiGenValMV();
    InitRandEff();
    AdjRandEff();
    std::vector<Mat> listed;
    // With a single environment the loop does not run and only the general values go into the
    // text.
    for (long k = 0; k < _env_num && _env_num > 1; ++k) {
        const EffTablesMV f = EnvEffTablesMV(k);
        CalcuParentIndiGenVal(_sg_gen_1, f, _sg_gen_4, _P1_indi_val_env[k]);
        CalcuParentIndiGenVal(_sg_gen_2, f, _sg_gen_4, _P2_indi_val_env[k]);
        // The environments' lists are disjoint: every observation is written
        // once, with the effects of its own environment.
        CalcuIndiGenVal(f, _indi_gen_indx_env[k], _indi_val_env, _indi_QTL_val_env, _indi_epi_val_env);
        if (ordered) {
            // Values are stored by observation, while sorting works on one environment's list. An
            // index list of 4, 7 therefore first becomes a two-element list holding the values of
            // observations 4 and 7.
            SplitIndiGenVal(_indi_val_env, _indi_gen_indx_env[k], listed);
            SortIndiGenVal(listed, _indi_gen_indx_env[k], _indi_num_env[k]);
        }
    }
    OutputIndiGenVal(g_precision, 15);
}
