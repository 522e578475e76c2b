/*
 * Splits the test columns of a SNP, a pair and a triplet by environment, so the scans and
 * selections inherited from the triplet engine test an effect in each environment through these
 * overrides alone. The final model is built here per trait: begin_tri_model starts it, the QTL and
 * pair groups go in, the triplet groups follow, and read_fit takes the fit over. The report texts
 * are made once, after the last trait.
 */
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

void MCIM_S_TE::test_columns(long t, long snp, Mat& X) const {
    SnpEnv::snp_columns(*this, t, snp, X);
}

void MCIM_S_TE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            Mat& X) const {
    env_twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
}

void MCIM_S_TE::tri_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            const Vec& xA_k, const Vec& xD_k, Mat& X) const {
    // The AAA column first, then split by environment in place.
    MCIM_S_T::tri_columns(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, X);
    // Growing X keeps X[0], which still holds the product and is both the source and the first
    // target of the split.
    X.resize(_X_env[t].size());
    SnpEnv::expand_into(_X_env[t], X[0], nullptr, X, 0);
}

void MCIM_S_TE::full_mdl(long) {
    size_model_tables(tri_kinds(), true);
    size_tri_tables();
    Mat cols;
    Vec xi, xj, xk;
    for (long t = 0; t < _trait_num; ++t) {
        long n = 0, m = 0, k = 0;
        std::unique_ptr<mixed_model> mm(begin_tri_model(t, n, m, k));
        // Per item its environment group, then the main effects of all items
        // of the kind as one group: every effect is random.
        push_env_QTL_pairs(*mm, t, n, m);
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
            push_env_family(*mm, t, cols, false);
        }
        // The counts stand in the order in which the groups were pushed, so each fitted effect is
        // read back to its own item.
        const EffLayout layout(tri_kinds(), n, m, k, 0, true, EffLayout::Effects::random);
        SnpFit::fit(*mm, _env_num, layout);
        read_fit(t, *mm, layout);
    }
    OutputQTL(g_precision, 15);
}
