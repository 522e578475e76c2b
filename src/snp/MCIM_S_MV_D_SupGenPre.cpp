// Superior hybrids of trait groups with dominance: the F1 of the two parents
// and the best and worst genotypes reached from every group's superior lines
// by making loci heterozygous, trait by trait (one genotype per group).
#include "common/GlobVarb.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S_MV_D.h"

namespace {

const MCIM_S::Vec kNone;
const MCIM_S::LMat kNoLoci;

}  // namespace

void MCIM_S_MV_D::SupGenPre() {
    // The parents and the superior lines as the group engine predicts them
    // (the effects it zeroes stay zeroed); the text is composed again below
    // with the hybrid rows.
    MCIM_S_MV::SupGenPre();
    CalcuF1GenVal(_gen_F1, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx, _GenVal_F1);
    // The hybrid (+) grows from the superior line (+), the hybrid (-) from
    // the superior line (-).
    SupHybridPre(_SL_plus_gen, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx,
                 _GenVal_SupHybrid_plus, _SH_plus_gen, true);
    SupHybridPre(_SL_minus_gen, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx,
                 _GenVal_SupHybrid_minus, _SH_minus_gen, false);
    if (env_model()) SupHybridPreEnv();
    OutputSupGen(g_precision, 15);
}

void MCIM_S_MV_D::SupHybridPreEnv() {
    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (std::vector<std::vector<Vec>>* v : {&_GEVal_F1, &_GEVal_SupHybrid_plus, &_GEVal_SupHybrid_minus})
        v->assign(E, {});
    _SH_plus_gen_env.assign(E, LMat());
    _SH_minus_gen_env.assign(E, LMat());
    // The environments' effects were zeroed where insignificant by the
    // group engine's step before.
    Tab3 A, D, AA, AD, DA, DD;
    for (long e = 0; e < _env_num; ++e) {
        EnvEffects(e, A, D, AA, AD, DA, DD);
        CalcuF1GenVal(_gen_F1, A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_F1[e]);
        // Each environment's hybrids grow from its own superior lines.
        SupHybridPre(_SL_plus_gen_env[e], A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_SupHybrid_plus[e],
                     _SH_plus_gen_env[e], true);
        SupHybridPre(_SL_minus_gen_env[e], A, D, AA, AD, DA, DD, _epi_gen_idx, _GEVal_SupHybrid_minus[e],
                     _SH_minus_gen_env[e], false);
    }
}

void MCIM_S_MV_D::CalcuF1GenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                                const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out) const {
    // The F1 is one more code vector (all heterozygous) valued like the parents.
    CalcuParentGenVal(codes, A, D, AA, AD, DA, DD, pairs, out);
}

void MCIM_S_MV_D::SupHybridPre(const LMat& start, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                               const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out,
                               LMat& codes, bool larger) const {
    out.assign(static_cast<std::size_t>(_trait_num), Vec());
    codes = start;
    for (long t = 0; t < _trait_num; ++t) {
        out[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), 0.0);
        // Each trait's search starts from the codes the previous trait's
        // left; a locus with a tie code keeps it.
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            out[t][j] = PredFunc::hybrid_search(codes[t], static_cast<long>(codes[t].size()), larger,
                                                [&](const LVec& g) {
                                                    return CalcuGenVal(g, A[t][j], D[t][j], AA[t][j], AD[t][j],
                                                                       DA[t][j], DD[t][j], pairs[t], kNone, kNone,
                                                                       kNoLoci);
                                                });
    }
}
