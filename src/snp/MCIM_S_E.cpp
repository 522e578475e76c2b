#include "snp/MCIM_S_E.h"

#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncDesign.h"
#include "data/data.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

MCIM_S_E::MCIM_S_E(data* d) : MCIM_S(d) {}

MCIM_S_E::MCIM_S_E() = default;

MCIM_S_E::~MCIM_S_E() = default;

MCIM_S::LVec MCIM_S_E::constr_indi_mat(long t, long snp, Mat& X) const {
    // An observation carries its additive coefficient in the column of its own
    // environment: the columns add up to the additive column.
    Vec x;
    xA(x, t, snp);
    MatFunc::inter_coeff(x, _X_env[t], X);
    return _data->miss_mk_indi(t, {snp});
}

void MCIM_S_E::full_mdl(long) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_num.assign(T, 0);
    _QTL_out_num.assign(T, 0);
    for (Vec* v : {&_miu, &_VP, &_Ve_VP, &_h2_A_ttl, &_h2_AE_ttl}) v->assign(T, 0.0);
    for (std::vector<Vec>* v : {&_eff_A, &_se_A, &_p_A, &_h2_A, &_env_eff}) v->assign(T, Vec());
    for (std::vector<Mat>* v : {&_eff_AE, &_se_AE, &_p_AE, &_h2_AE}) v->assign(T, Mat());
    _QTL_eff_text.assign(T, std::string());
    _QTL_out_flag.assign(T, LVec());
    if (_miss_QTL.size() < T) _miss_QTL.resize(T);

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
        if (n > 0) {
            Mat A;
            A.reserve(Q);
            for (long j = 0; j < n; ++j) {
                xA(x, t, _QTL_SNP[t][j]);
                MatFunc::DelVecElements(x, miss, kept);
                A.push_back(kept);
                MatFunc::inter_coeff(x, _X_env[t], inter);
                MatFunc::DelMatElements(inter, miss, inter_kept);
                mm->push_back_U(inter_kept);
            }
            mm->push_back_X(A);
        }
        SnpFit::fit(*mm, _env_num);
        _miu[t] = mm->Miu();
        Vec se, p;
        // Environment tables by the declared environments, whatever the
        // trait was observed in.
        const LVec slots = SnpEnv::slots(*this, t);
        mm->e(_env_eff[t], se, p, n + 1);
        SnpEnv::spread(slots, _env_num, _env_eff[t]);
        for (std::vector<Vec>* v : {&_eff_A, &_se_A}) (*v)[t].assign(Q, 0.0);
        _p_A[t].assign(Q, 1.0);
        for (std::vector<Mat>* v : {&_eff_AE, &_se_AE, &_p_AE}) (*v)[t].assign(Q, Vec());
        for (long j = 0; j < n; ++j) {
            mm->b(_eff_A[t][j], _se_A[t][j], _p_A[t][j], n - 1 - j);
            mm->e(_eff_AE[t][j], _se_AE[t][j], _p_AE[t][j], n - j);
            SnpEnv::spread(slots, _env_num, _eff_AE[t][j], _se_AE[t][j], _p_AE[t][j]);
        }
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}
