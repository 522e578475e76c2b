// Superior hybrids of the SNP dominance engines: the F1 of the two parents
// and the best and worst genotypes reached from the superior lines by making
// loci heterozygous, overall and, with several environments, per environment.
#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S_D.h"

// Runs the prediction once on the overall effects and, with several environments, once more per
// environment, so 3 environments give four runs. The genotype codes and the fixed effects have to
// be ready before the first run, which reads both.
void MCIM_S_D::SupGenPre() {
    InitGen();
    InitFixEff();
    AdjFixEff();
    HybridRun(_eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _eff_AAA, _eff_DDD, _P1_val, _P2_val,
              _SL_plus_val, _SL_plus_gen, _SL_minus_val, _SL_minus_gen, _F1_val, _SH_plus_val, _SH_plus_gen,
              _SH_minus_val, _SH_minus_gen);
    if (_env_num > 1) {
        const std::size_t E = static_cast<std::size_t>(_env_num);
        // The loop below binds references to element e of these tables, so each needs its full
        // length before the first environment is run.
        for (std::vector<Vec>* v : {&_P1_val_env, &_P2_val_env, &_F1_val_env, &_SL_plus_val_env, &_SL_minus_val_env,
                                    &_SH_plus_val_env, &_SH_minus_val_env})
            v->resize(E);
        for (std::vector<LMat>* v : {&_SL_plus_gen_env, &_SL_minus_gen_env, &_SH_plus_gen_env, &_SH_minus_gen_env})
            v->resize(E);
        // The random effects are needed by the environment runs alone, so a trait set from one
        // environment skips this preparation.
        InitRandEff();
        AdjRandEff();
        Tab A, D, AA, AD, DA, DD, AAA, DDD;
        for (long e = 0; e < _env_num; ++e) {
            // The eight local tables are refilled for each environment and passed in place of the
            // overall effects. The parent and F1 codes are the same in every run, so runs differ
            // through their effects alone.
            GetEnvEffects(e, A, D, AA, AD, DA, DD, AAA, DDD);
            HybridRun(A, D, AA, AD, DA, DD, AAA, DDD, _P1_val_env[e], _P2_val_env[e], _SL_plus_val_env[e],
                      _SL_plus_gen_env[e], _SL_minus_val_env[e], _SL_minus_gen_env[e], _F1_val_env[e],
                      _SH_plus_val_env[e], _SH_plus_gen_env[e], _SH_minus_val_env[e], _SH_minus_gen_env[e]);
        }
    }
    OutputSupGen(g_precision, 15);
}

// Computes the parents, the superior lines, the F1 and the superior hybrids for one set of
// effects. Results go out through the reference parameters, which lets the same steps serve the
// overall run and each environment. The lines must come before the hybrids, whose searches start
// from the line genotypes.
void MCIM_S_D::HybridRun(const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA, const Tab& DD,
                         const Tab& AAA, const Tab& DDD, Vec& P1, Vec& P2, Vec& SL_plus, LMat& GSL_plus,
                         Vec& SL_minus, LMat& GSL_minus, Vec& F1, Vec& SH_plus, LMat& GSH_plus, Vec& SH_minus,
                         LMat& GSH_minus) {
    CalcuParentGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, P1);
    CalcuParentGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, P2);
    // Both line searches are given the first parent's codes; the last argument sets the direction,
    // true for the largest value and false for the smallest.
    SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, SL_plus, GSL_plus, true);
    SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, SL_minus, GSL_minus, false);
    CalcuF1GenVal(_gen_F1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, F1);
    // The hybrid (+) grows from the superior line (+), the hybrid (-) from
    // the superior line (-).
    SupHybridPre(GSL_plus, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, SH_plus, GSH_plus, true);
    SupHybridPre(GSL_minus, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, SH_minus, GSH_minus, false);
}

// Gives one value per trait. Every effect and index table is read at each trait's index, so each
// needs an entry for a trait even when that trait has no such effect.
void MCIM_S_D::CalcuF1GenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                             const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD,
                             const IdxTab& triIdx, Vec& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), 0.0);
    for (long t = 0; t < _trait_num; ++t)
        out[t] = CalcuGenVal(codes[t], A[t], D[t], AA[t], AD[t], DA[t], DD[t], pairIdx[t], AAA[t], DDD[t], triIdx[t]);
}

void MCIM_S_D::SupHybridPre(const LMat& start, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                            const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD,
                            const IdxTab& triIdx, Vec& val, LMat& gen, bool larger) const {
    val.assign(static_cast<std::size_t>(_trait_num), 0.0);
    // The search works on a copy, so the superior line it starts from stays intact for the report.
    gen = start;
    for (long t = 0; t < _trait_num; ++t) {
        // A locus with a tie code keeps it while the others are evaluated.
        val[t] = PredFunc::hybrid_search(gen[t], static_cast<long>(gen[t].size()), larger, [&](const LVec& c) {
            // Each candidate is scored as a whole genotype, pair and triplet terms included, so
            // changing one locus also counts its interactions with the others.
            return CalcuGenVal(c, A[t], D[t], AA[t], AD[t], DA[t], DD[t], pairIdx[t], AAA[t], DDD[t], triIdx[t]);
        });
    }
}

long MCIM_S_D::DetermQTLGenSH(long code, double val, double& best, bool larger) {
    return PredFunc::DetermQTLGenSH(code, val, best, larger);
}
