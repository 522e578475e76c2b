// Small steps that the SNP full models with dominance or environment effects
// share.
#ifndef VARNEX_SNP_MCIM_S_FIT_H
#define VARNEX_SNP_MCIM_S_FIT_H

#include <string>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "snp/MCIM_S.h"
#include "stats/mixed_model.h"

namespace SnpFit {

// A trait none of whose observations is typed at every selected SNP leaves
// no data for its full model.
inline void require_observed(MCIM_S& e, long t) {
    if (static_cast<long>(e._miss_QTL[t].size()) >= e._obs_num[t]) {
        throw "No observation of trait \"" + e._data->trait_name(t) +
            "\" has a genotype at every selected SNP: its effects can not be estimated!";
    }
}

// Gibbs sampling, or jackknife tests of the fixed and random effects: the QTL
// effects of these models are read from random groups too.
inline void fit(mixed_model& mm, long env_num) {
    if (g_GibbsSmplSize != 0)
        mm.MCMC(false, g_GibbsSmplSize);
    else
        mm.jknf_test(false, true, true, env_num);
}

}  // namespace SnpFit

#endif
