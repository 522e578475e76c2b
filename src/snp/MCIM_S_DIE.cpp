/*
 * Supplies the environment-split test columns for SNPs and SNP pairs, and fits one mixed model per
 * trait from the selected QTL and pairs. The column methods hold no state of their own and forward
 * to helpers shared with other engines. The full model pushes effect families in a fixed order,
 * fits, and reads the estimates back into the tables trait by trait, so one report at the end
 * covers every trait.
 */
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

void MCIM_S_DIE::test_columns(long t, long snp, Mat& X) const {
    SnpEnv::dom_snp_columns(*this, t, snp, X);
}

void MCIM_S_DIE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             Mat& X) const {
    dom_env_twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
}

MCIM_S::LVec MCIM_S_DIE::constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                         const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    return dom_env_twi_mat_(t, snp_i, snp_j, xA_i, xD_i, xA_j, xD_j, buf, block);
}

void MCIM_S_DIE::full_mdl(long) {
    const bool high = g_MapHighOrderEpi;
    // The tables are sized once for every trait before the loop, because read_fit stores each
    // trait's estimates in them.
    size_model_tables(model_kinds(true), true);
    Mat A, D;
    std::vector<Mat> fam;
    for (long t = 0; t < _trait_num; ++t) {
        long nQ = 0, nP = 0;
        // The environment group is the last design group pushed.
        std::unique_ptr<mixed_model> mm(begin_full_model(t, nQ, nP));
        const std::size_t Q = static_cast<std::size_t>(nQ);
        // Per item its environment group (random), then the family's main
        // effects (fixed).
        auto push_family = [&](const Mat& cols) { push_env_family(*mm, t, cols, true); };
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
        // With high-order epistasis the families are AA, AD, DA and DD, otherwise AA alone. For
        // example, 3 QTL and 2 pairs then push A and D with 3 columns each and four families of 2
        // columns, which makes 14 fixed effects and 14 random environment groups.
        const long kinds = high ? 4 : 1;
        if (nP > 0) {
            pair_families(t, static_cast<int>(kinds), fam);
            for (const Mat& F : fam) push_family(F);
        }
        SnpFit::fit(*mm, _env_num);
        // The layout is built from the kinds and the counts alone and cannot see what was pushed.
        // A change to the order A, D, then the pair families must therefore be matched in
        // model_kinds and EffLayout, or estimates land under the wrong effect.
        read_fit(t, *mm, EffLayout(model_kinds(true), nQ, nP, 0, 0, true));
    }
    OutputQTL(g_precision, 15);
}
