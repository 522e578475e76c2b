// Predictions of trait groups per environment: every effect replaced by its
// value in the environment (the fixed effect plus the interaction effect
// predicted there, insignificant interactions counting 0), then the group
// engine's own parents, superior lines and row values.
#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "snp/MCIM_S_MV.h"

void MCIM_S_MV::EnvEffects(long env, Tab3& A, Tab3& D, Tab3& AA, Tab3& AD, Tab3& DA, Tab3& DD) const {
    GetFixPlusRandEff(env, _A_eff, _AE_eff, A);
    GetFixPlusRandEff(env, _D_eff, _DE_eff, D);
    GetFixPlusRandEff(env, _AA_eff, _AAE_eff, AA);
    GetFixPlusRandEff(env, _AD_eff, _ADE_eff, AD);
    GetFixPlusRandEff(env, _DA_eff, _DAE_eff, DA);
    GetFixPlusRandEff(env, _DD_eff, _DDE_eff, DD);
}

void MCIM_S_MV::SupGenPreEnv() {
    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (std::vector<std::vector<Vec>>* v : {&_GEVal_P1, &_GEVal_P2, &_GEVal_SupLine_plus, &_GEVal_SupLine_minus})
        v->assign(E, {});
    _SL_plus_gen_env.assign(E, LMat());
    _SL_minus_gen_env.assign(E, LMat());
    InitRandEff();
    AdjRandEff();
    Tab3 A, D, AA, AD, DA, DD;
    for (long e = 0; e < _env_num; ++e) {
        EnvEffects(e, A, D, AA, AD, DA, DD);
        CalcuParentGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_P1[e]);
        CalcuParentGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_P2[e]);
        // Both searches start from the first parent's codes.
        SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_SupLine_plus[e], _SL_plus_gen_env[e], true);
        SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_SupLine_minus[e], _SL_minus_gen_env[e],
                   false);
    }
}

void MCIM_S_MV::IndiGenPreEnv() {
    InitRandEff();
    AdjRandEff();
    Tab3 A, D, AA, AD, DA, DD, values;
    for (long e = 0; e < _env_num; ++e) {
        EnvEffects(e, A, D, AA, AD, DA, DD);
        CalcuParentIndiGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, _indi_gen_val_P1_env[e]);
        CalcuParentIndiGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, _indi_gen_val_P2_env[e]);
        // Every row gets the value of its own environment's effects.
        CalcuIndiGenVal(A, D, AA, AD, DA, DD, _indi_order_env[e], _indi_gen_val_env, _indi_QTL_val_env_MV,
                        _indi_epi_val_env_MV);
        if (!CommFunc::FloatNotEqual(g_IndiGenScale, 1.0)) continue;
        SplitIndiGenVal(_indi_gen_val_env, _indi_order_env[e], values);
        SortIndiGenVal(values, _indi_order_env[e], _indi_gen_num_env[e]);
    }
}
