#include "snp/MCIM_S_DE.h"

#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncDesign.h"
#include "data/data.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

MCIM_S_DE::MCIM_S_DE(data* d) : MCIM_S(d), MCIM_S_D() {}

MCIM_S_DE::MCIM_S_DE() : MCIM_S(), MCIM_S_D() {}

MCIM_S_DE::~MCIM_S_DE() = default;

MCIM_S::LVec MCIM_S_DE::constr_indi_mat(long t, long snp, Mat& X) const {
    // Effect first, environment second: A x e1 .. A x eE, D x e1 .. D x eE.
    return SnpEnv::dom_snp_columns(*this, t, snp, X);
}

void MCIM_S_DE::full_mdl(long) {
    const EffKinds kinds = {EffKind::a, EffKind::d};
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
        if (n > 0) {
            // Additive pass, then dominance pass: per QTL its interaction group,
            // then the n effect columns fixed.
            for (int kind = 0; kind < 2; ++kind) {
                Mat cols;
                cols.reserve(Q);
                for (long j = 0; j < n; ++j) {
                    if (kind == 0)
                        xA(x, t, _QTL_SNP[t][j]);
                    else
                        xD(x, t, _QTL_SNP[t][j]);
                    MatFunc::DelVecElements(x, miss, kept);
                    cols.push_back(kept);
                    MatFunc::inter_coeff(x, _X_env[t], inter);
                    MatFunc::DelMatElements(inter, miss, inter_kept);
                    mm->push_back_U(inter_kept);
                }
                mm->push_back_X(cols);
            }
        }
        SnpFit::fit(*mm, _env_num);
        _miu[t] = mm->Miu();
        read_effects(t, *mm, EffLayout(kinds, n, 0, 0, 0, true));
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}
