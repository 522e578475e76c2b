/*
 * Connects the pair engine's hooks to columns split by environment: a SNP's test columns come from
 * SnpEnv, and a pair's from the env_twi helpers of the base class. The full model takes one trait
 * at a time through set-up, the pushing of random groups, the fit and the readout, then writes the
 * output once after the loop. The pushes and the EffLayout handed to the fit and the readout
 * describe the same model, so a change to one needs a change to the other.
 */
#include "snp/MCIM_S_IE.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "snp/MCIM_S_env.h"
#include "snp/MCIM_S_fit.h"
#include "stats/mixed_model.h"

MCIM_S_IE::MCIM_S_IE(data* d) : MCIM_S(d), MCIM_S_I() {}

MCIM_S_IE::MCIM_S_IE() : MCIM_S(), MCIM_S_I() {}

MCIM_S_IE::~MCIM_S_IE() = default;

void MCIM_S_IE::test_columns(long t, long snp, Mat& X) const {
    SnpEnv::snp_columns(*this, t, snp, X);
}

void MCIM_S_IE::twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                            Mat& X) const {
    env_twi_columns(t, xA_i, xD_i, xA_j, xD_j, X);
}

MCIM_S::LVec MCIM_S_IE::constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i,
                                        const Vec& xA_j, const Vec& xD_j, float* buf, int block) const {
    return env_twi_mat_(t, snp_i, snp_j, xA_i, xD_i, xA_j, xD_j, buf, block);
}

namespace {

// Processor time between two clock readings, in minutes.
double minutes(std::clock_t from, std::clock_t to) {
    // The cast comes before the division, so part minutes survive: at 1,000,000 clocks a second,
    // 90,000,000 clocks give 1.5.
    return static_cast<double>(to - from) / (60.0 * static_cast<double>(CLOCKS_PER_SEC));
}

}  // namespace

void MCIM_S_IE::full_mdl(long) {
    // Must precede the loop, because begin_full_model writes each trait's pair count into
    // _epi_num, which is sized here.
    size_model_tables(model_kinds(false), true);
    for (long t = 0; t < _trait_num; ++t) {
        const std::clock_t T0 = std::clock();
        long n = 0, m = 0;
        // The environment group is the last design group pushed.
        std::unique_ptr<mixed_model> mm(begin_full_model(t, n, m));
        // Per item its environment group, then the main effects of all items
        // as one group: every effect is random.
        push_env_QTL_pairs(*mm, t, n, m);
        const std::clock_t T1 = std::clock();
        std::cout << "Before MCM! Time elapsed " << minutes(T0, T1) << "min." << std::endl;
        const std::clock_t T2 = std::clock();
        const EffLayout layout(model_kinds(false), n, m, 0, 0, true, EffLayout::Effects::random);
        SnpFit::fit(*mm, _env_num, layout);
        const std::clock_t T3 = std::clock();
        std::cout << " MCM! Time elapsed " << minutes(T2, T3) << "min." << std::endl;
        const std::clock_t T4 = std::clock();

        // The results are read while the model still exists; the reset then frees it before the
        // last clock reading, so the printed time includes the release.
        read_fit(t, *mm, layout);
        mm.reset();
        const std::clock_t T5 = std::clock();
        std::cout << "after MCM! Time elapsed " << minutes(T4, T5) << "min." << std::endl;
    }
    OutputQTL(g_precision, 15);
}
