// Small steps that the SNP full models with dominance or environment effects
// share.
#ifndef VARNEX_SNP_MCIM_S_FIT_H
#define VARNEX_SNP_MCIM_S_FIT_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/EffLayout.h"
#include "snp/MCIM_S.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

namespace SnpFit {

// v sorted ascending without repeats.
inline void sort_unique(MCIM_S::LVec& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A trait none of whose observations is typed at every selected SNP leaves
// no data for its full model.
inline void require_observed(MCIM_S& e, long t) {
    if (static_cast<long>(e._miss_QTL[t].size()) >= e._obs_num[t]) {
        throw "No observation of trait \"" + e._data->trait_name(t) +
            "\" has a genotype at every selected SNP: its effects can not be estimated!";
    }
}

// The dominance column of SNP snp for the observations of trait (group) t:
// 1 for the heterozygote, 0 for a homozygote and for a missing genotype. The
// one body of every SNP engine with dominance.
inline void dom_column(const MCIM_S& e, MCIM_S::Vec& x, long t, long snp) {
    e._data->X_mk_D(x, t, e._data->LG(snp + 1), e._data->SN_to_mk(snp + 1));
}

// The test columns of a SNP with dominance, [xA, xD] (xD through the engine's
// virtual).
inline void dom_test_columns(const MCIM_S& e, long t, long snp, MCIM_S::Mat& X) {
    X.resize(2);
    e.xA(X[0], t, snp);
    e.xD(X[1], t, snp);
}

// Gibbs sampling, or jackknife tests of the fixed and random effects: the QTL
// effects of these models are read from random groups too.
//
// The jackknife predicts the random effects of the full data and of every
// refit by BLUP with the variance components just estimated. The models'
// linear predictor weights them by the first-stage MINQUE components instead,
// which a factor of two or three levels (the environments, an effect's
// interaction with them) often has floored to almost 0: its predictions then
// shrink to nothing (an AE of 0.4 predicted as 0.001) and no interaction is
// ever significant.
inline void fit(mixed_model& mm, long env_num) {
    if (g_GibbsSmplSize != 0) {
        mm.MCMC(false, g_GibbsSmplSize);
        return;
    }
    mm.set_method(mm.var_est_mtd(), mm.fix_est_mtd(), 0);
    mm.jknf_test(false, true, true, env_num);
}

// The columns of kind k's by-environment groups and general group in a
// random layout with environments, which lie together (the groups of item 0
// first, the general group last): the first one's joint index and the count.
inline void env_span(const mixed_model& mm, const EffLayout& layout, EffKind k, long& first, long& width) {
    first = mm.random_column(mm.r() - layout.inter_pos(k, 0), 0);
    width = mm.random_column(mm.r() - layout.group_pos(k), 0) + layout.items(k) - first;
}

// The same for a final model laid out as given: in a random layout each
// kind's group holds the items' general effects, whose SEs are then marginal
// over the mean and the other general effects (a dominance code is
// correlated with the mean), as those of fixed effects are.
inline void fit(mixed_model& mm, long env_num, const EffLayout& layout) {
    if (layout.random())
        for (EffKind k : layout.kinds())
            if (layout.items(k) > 0) mm.general_factor(mm.r() - layout.group_pos(k));
    // In several environments a kind's by-environment groups and its general
    // group lie together: the cells shown centred over the environments are
    // tested with the covariance of that span (MCIM_S::read_effects).
    if (layout.random() && layout.env())
        for (EffKind k : layout.kinds()) {
            const long n = layout.items(k);
            if (n <= 0 || loci_of(k) > 2) continue;
            long first = 0, width = 0;
            env_span(mm, layout, k, first, width);
            mm.keep_covariance(first, width);
        }
    fit(mm, env_num);
}

// The stepwise selection among candidate groups of columns against trait
// t's background and its QTL columns (X_QTL, one group per QTL), at the
// entry and stay level given, the rows in M left out everywhere (the
// candidates' columns are cut to the rows kept). keep[k] is 1 for each
// candidate kept.
inline std::vector<char> kept_candidates(const BackgroundModel::Tables& b, long t, const MCIM_S::LVec& M,
                                         const std::vector<MCIM_S::Mat>& X_QTL, std::vector<MCIM_S::Mat>& cand,
                                         double level) {
    // The model reads its columns in place: they live until the selection ends.
    BackgroundModel::Subset s;
    BackgroundModel::subset(b, t, M, s);
    std::vector<MCIM_S::Mat> qtl(X_QTL.size());
    for (std::size_t g = 0; g < qtl.size(); ++g) {
        qtl[g].resize(X_QTL[g].size());
        for (std::size_t c = 0; c < qtl[g].size(); ++c) BackgroundModel::keep_rows(X_QTL[g][c], M, qtl[g][c]);
    }
    MCIM_S::Vec kept;
    for (MCIM_S::Mat& X : cand)
        for (MCIM_S::Vec& c : X) {
            BackgroundModel::keep_rows(c, M, kept);
            c.swap(kept);
        }
    std::unique_ptr<Hend3_ST> h(BackgroundModel::F_test(b, s, 0));
    for (const MCIM_S::Mat& g : qtl) h->PushBackX(g);
    const MCIM_S::LVec sel = h->ModelSlct(cand, level, level, 0, false);
    h.reset();
    const long m = static_cast<long>(cand.size());
    std::vector<char> keep(static_cast<std::size_t>(m), 0);
    for (long k : sel)
        if (k >= 0 && k < m) keep[static_cast<std::size_t>(k)] = 1;
    return keep;
}

}  // namespace SnpFit

#endif
