#include "snp/MCIM_S_TE.h"

#include <memory>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

MCIM_S_TE::MCIM_S_TE(data* d) : MCIM_S(d), MCIM_S_I(), MCIM_S_T() {}

MCIM_S_TE::MCIM_S_TE() : MCIM_S(), MCIM_S_I(), MCIM_S_T() {}

MCIM_S_TE::~MCIM_S_TE() = default;

MCIM_S::LVec MCIM_S_TE::constr_indi_mat(long t, long snp, Mat& X) const {
    X.resize(_X_env[t].size());
    xA(X[0], t, snp);
    SnpEnv::expand_into(_X_env[t], X[0], nullptr, X, 0);
    return _data->miss_mk_indi(t, {snp});
}

void MCIM_S_TE::twi_columns(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& X) const {
    X.resize(_X_env[t].size());
    SnpEnv::expand_into(_X_env[t], xA_i, &xA_j, X, 0);
}

void MCIM_S_TE::tri_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            const Vec& xA_k, const Vec& xD_k, Mat& X) const {
    // The AAA column first, then split by environment in place.
    MCIM_S_T::tri_columns(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, X);
    X.resize(_X_env[t].size());
    SnpEnv::expand_into(_X_env[t], X[0], nullptr, X, 0);
}

void MCIM_S_TE::full_mdl(long) {
    size_model_tables(false, true);
    size_tri_tables(true);
    Mat cols, main;
    std::vector<Mat> fam;
    Vec xi, xj, xk;
    for (long t = 0; t < _trait_num; ++t) {
        _QTL_num[t] = static_cast<long>(_QTL_SNP[t].size());
        _epi_num[t] = static_cast<long>(_epi_SNP[t][0].size());
        const long k = static_cast<long>(_tri_SNP[t][0].size());
        _tri_num[t] = k;
        // QTL, pairs and triplets in SNP order before any table is filled.
        RearrangeQTL(t);
        long n = 0, m = 0;
        std::unique_ptr<mixed_model> mm(begin_full_model(t, n, m));
        const LVec& miss = _miss_QTL[t];
        // Per item its environment group, then the main effects of all items
        // of the kind as one group: every effect is random.
        if (n > 0) {
            cols.assign(static_cast<std::size_t>(n), Vec());
            for (long q = 0; q < n; ++q) xA(cols[q], t, _QTL_SNP[t][q]);
            SnpEnv::push_groups(*mm, _X_env[t], miss, cols, main);
            mm->push_back_U(main);
        }
        if (m > 0) {
            pair_families(t, 1, fam);
            SnpEnv::push_groups(*mm, _X_env[t], miss, fam[0], main);
            mm->push_back_U(main);
        }
        if (k > 0) {
            cols.assign(static_cast<std::size_t>(k), Vec());
            for (long s = 0; s < k; ++s) {
                xA(xi, t, _tri_SNP[t][0][s]);
                xA(xj, t, _tri_SNP[t][1][s]);
                xA(xk, t, _tri_SNP[t][2][s]);
                InterCentre(xi);
                InterCentre(xj);
                InterCentre(xk);
                Vec& a = cols[s];
                a.resize(xi.size());
                for (std::size_t r = 0; r < a.size(); ++r) a[r] = xi[r] * xj[r] * xk[r];
            }
            SnpEnv::push_groups(*mm, _X_env[t], miss, cols, main);
            mm->push_back_U(main);
        }
        SnpFit::fit(*mm, _env_num);
        _miu[t] = mm->Miu();

        // Groups counted back from the last one pushed (1 = the last).
        const long gq = n > 0, gp = m > 0, gt = k > 0;
        const LVec slots = SnpEnv::slots(*this, t);
        Vec se, p;
        mm->e(_env_eff[t], se, p, n + m + k + gq + gp + gt + 1);
        SnpEnv::spread(slots, _env_num, _env_eff[t]);
        const std::size_t Q = static_cast<std::size_t>(n), P = static_cast<std::size_t>(m),
                          K = static_cast<std::size_t>(k);
        for (std::vector<Mat>* v : {&_eff_AE, &_se_AE, &_p_AE}) (*v)[t].assign(Q, Vec());
        for (std::vector<Mat>* v : {&_eff_AAE, &_se_AAE, &_p_AAE}) (*v)[t].assign(P, Vec());
        for (std::vector<Mat>* v : {&_eff_AAAE, &_se_AAAE, &_p_AAAE}) (*v)[t].assign(K, Vec());
        if (n > 0) {
            mm->e(_eff_A[t], _se_A[t], _p_A[t], m + k + gp + gt + 1);
            for (long q = 0; q < n; ++q) {
                mm->e(_eff_AE[t][q], _se_AE[t][q], _p_AE[t][q], n + m + k + gp + gt + 1 - q);
                SnpEnv::spread(slots, _env_num, _eff_AE[t][q], _se_AE[t][q], _p_AE[t][q]);
            }
        }
        if (m > 0) {
            mm->e(_eff_AA[t], _se_AA[t], _p_AA[t], k + gt + 1);
            for (long e = 0; e < m; ++e) {
                mm->e(_eff_AAE[t][e], _se_AAE[t][e], _p_AAE[t][e], m + k + gt + 1 - e);
                SnpEnv::spread(slots, _env_num, _eff_AAE[t][e], _se_AAE[t][e], _p_AAE[t][e]);
            }
        }
        if (k > 0) {
            mm->e(_eff_AAA[t], _se_AAA[t], _p_AAA[t], 1);
            for (long s = 0; s < k; ++s) {
                mm->e(_eff_AAAE[t][s], _se_AAAE[t][s], _p_AAAE[t][s], k + 1 - s);
                SnpEnv::spread(slots, _env_num, _eff_AAAE[t][s], _se_AAAE[t][s], _p_AAAE[t][s]);
            }
        }
        // Every table has one entry per item, whether its group was read or not.
        for (std::vector<Vec>* v : {&_eff_A, &_se_A}) (*v)[t].resize(Q, 0.0);
        _p_A[t].resize(Q, 1.0);
        for (std::vector<Vec>* v : {&_eff_AA, &_se_AA}) (*v)[t].resize(P, 0.0);
        _p_AA[t].resize(P, 1.0);
        for (std::vector<Vec>* v : {&_eff_AAA, &_se_AAA}) (*v)[t].resize(K, 0.0);
        _p_AAA[t].resize(K, 1.0);
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}
