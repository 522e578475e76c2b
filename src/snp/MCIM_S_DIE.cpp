#include "snp/MCIM_S_DIE.h"

#include <memory>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

MCIM_S_DIE::MCIM_S_DIE(data* d) : MCIM_S(d), MCIM_S_DI() {}

MCIM_S_DIE::MCIM_S_DIE() : MCIM_S(), MCIM_S_DI() {}

MCIM_S_DIE::~MCIM_S_DIE() = default;

MCIM_S::LVec MCIM_S_DIE::constr_indi_mat(long t, long snp, Mat& X) const {
    // A x E_1 .. A x E_nE, D x E_1 .. D x E_nE.
    const Mat& env = _X_env[t];
    const std::size_t nE = env.size();
    X.resize(2 * nE);
    xA(X[0], t, snp);
    xD(X[nE], t, snp);
    SnpEnv::expand_into(env, X[0], nullptr, X, 0);
    SnpEnv::expand_into(env, X[nE], nullptr, X, nE);
    return _data->miss_mk_indi(t, {snp});
}

void MCIM_S_DIE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             Mat& X) const {
    const Mat& env = _X_env[t];
    const std::size_t nE = env.size();
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    X.resize(static_cast<std::size_t>(kinds) * nE);
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (int f = 0; f < kinds; ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(f, *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        SnpEnv::expand_into(env, *a, b, X, static_cast<std::size_t>(f) * nE);
    }
}

MCIM_S::LVec MCIM_S_DIE::constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                         const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    const Mat& env = _X_env[t];
    const long nE = static_cast<long>(env.size());
    const int kinds = g_MapHighOrderEpi ? 4 : 1;
    const PairCodes c = pair_codes(xA_i, xD_i, xA_j, xD_j);
    for (int f = 0; f < kinds; ++f) {
        const Vec *a = nullptr, *b = nullptr;
        pair_factors(f, *c.a_i, *c.d_i, *c.a_j, *c.d_j, a, b);
        SnpEnv::expand_into_(env, *a, b, buf, block, kinds * nE, f * nE, _obs_num[t]);
    }
    return _data->miss_mk_indi(t, {snp_i, snp_j});
}

void MCIM_S_DIE::full_mdl(long) {
    const bool high = g_MapHighOrderEpi;
    size_model_tables(true, true);
    Mat A, D, main;
    std::vector<Mat> fam;
    for (long t = 0; t < _trait_num; ++t) {
        long nQ = 0, nP = 0;
        // The environment group is the last design group pushed.
        std::unique_ptr<mixed_model> mm(begin_full_model(t, nQ, nP));
        const std::size_t Q = static_cast<std::size_t>(nQ), P = static_cast<std::size_t>(nP);
        const LVec& miss = _miss_QTL[t];
        // Per item its environment group (random), then the family's main
        // effects (fixed).
        auto push_family = [&](const Mat& cols) {
            SnpEnv::push_groups(*mm, _X_env[t], miss, cols, main);
            mm->push_back_X(main);
        };
        if (nQ > 0) {
            A.assign(Q, Vec());
            D.assign(Q, Vec());
            for (std::size_t q = 0; q < Q; ++q) {
                xA(A[q], t, _QTL_SNP[t][q]);
                xD(D[q], t, _QTL_SNP[t][q]);
            }
            push_family(A);
            push_family(D);
        }
        const long kinds = high ? 4 : 1;
        if (nP > 0) {
            pair_families(t, static_cast<int>(kinds), fam);
            for (const Mat& F : fam) push_family(F);
        }
        SnpFit::fit(*mm, _env_num);
        _miu[t] = mm->Miu();

        // Counted back from the last column (b, 0 = last) or group (e, 1 =
        // last) pushed.
        const long mP = (nP > 0 ? kinds : 0) * nP;
        const LVec slots = SnpEnv::slots(*this, t);
        Vec se, p;
        mm->e(_env_eff[t], se, p, 2 * nQ + mP + 1);
        SnpEnv::spread(slots, _env_num, _env_eff[t]);
        for (std::vector<Vec>* v : {&_eff_A, &_se_A, &_eff_D, &_se_D}) (*v)[t].assign(Q, 0.0);
        for (std::vector<Vec>* v : {&_p_A, &_p_D}) (*v)[t].assign(Q, 1.0);
        for (std::vector<Mat>* v : {&_eff_AE, &_se_AE, &_p_AE, &_eff_DE, &_se_DE, &_p_DE}) (*v)[t].assign(Q, Vec());
        for (long q = 0; q < nQ; ++q) {
            mm->b(_eff_A[t][q], _se_A[t][q], _p_A[t][q], 2 * nQ + mP - 1 - q);
            mm->b(_eff_D[t][q], _se_D[t][q], _p_D[t][q], nQ + mP - 1 - q);
            mm->e(_eff_AE[t][q], _se_AE[t][q], _p_AE[t][q], 2 * nQ + mP - q);
            mm->e(_eff_DE[t][q], _se_DE[t][q], _p_DE[t][q], nQ + mP - q);
            SnpEnv::spread(slots, _env_num, _eff_AE[t][q], _se_AE[t][q], _p_AE[t][q]);
            SnpEnv::spread(slots, _env_num, _eff_DE[t][q], _se_DE[t][q], _p_DE[t][q]);
        }
        std::vector<Vec>* eff[] = {&_eff_AA, &_eff_AD, &_eff_DA, &_eff_DD};
        std::vector<Vec>* sev[] = {&_se_AA, &_se_AD, &_se_DA, &_se_DD};
        std::vector<Vec>* pv[] = {&_p_AA, &_p_AD, &_p_DA, &_p_DD};
        std::vector<Mat>* eff_e[] = {&_eff_AAE, &_eff_ADE, &_eff_DAE, &_eff_DDE};
        std::vector<Mat>* se_e[] = {&_se_AAE, &_se_ADE, &_se_DAE, &_se_DDE};
        std::vector<Mat>* p_e[] = {&_p_AAE, &_p_ADE, &_p_DAE, &_p_DDE};
        for (long f = 0; f < kinds; ++f) {
            (*eff[f])[t].assign(P, 0.0);
            (*sev[f])[t].assign(P, 0.0);
            (*pv[f])[t].assign(P, 1.0);
            for (std::vector<Mat>* v : {eff_e[f], se_e[f], p_e[f]}) (*v)[t].assign(P, Vec());
            // Family f's fixed columns and groups end (kinds - 1 - f) x nP
            // places before the last.
            const long back = (kinds - 1 - f) * nP;
            for (long k = 0; k < nP; ++k) {
                mm->b((*eff[f])[t][k], (*sev[f])[t][k], (*pv[f])[t][k], back + nP - 1 - k);
                mm->e((*eff_e[f])[t][k], (*se_e[f])[t][k], (*p_e[f])[t][k], back + nP - k);
                SnpEnv::spread(slots, _env_num, (*eff_e[f])[t][k], (*se_e[f])[t][k], (*p_e[f])[t][k]);
            }
        }
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}
