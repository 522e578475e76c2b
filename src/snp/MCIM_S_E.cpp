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
    size_QTL_tables({EffKind::a}, true);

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
        read_effects(t, *mm, EffLayout({EffKind::a}, n, 0, 0, 0, true));
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}
