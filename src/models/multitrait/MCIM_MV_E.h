// Interval engine of trait groups observed in two or more environments,
// without epistasis. The group engine's road runs unchanged (joint scans,
// thresholds, QTL selection per set); the scan tests a QTL's additive code
// in every environment, and the final model of each trait of a set is the
// environment engine's: the additive effect of every QTL fixed, its
// interactions with the environments one random group per QTL. Predictions
// are made from the fixed effects and, per environment, from the fixed plus
// that environment's interaction effects.
//
// Index conventions: t a trait set, j a trait of set t, q a QTL of set t,
// e an environment.
#ifndef VARNEX_MODELS_MULTITRAIT_MCIM_MV_E_H
#define VARNEX_MODELS_MULTITRAIT_MCIM_MV_E_H

#include <functional>
#include <vector>

#include "models/environment/MCIM_E.h"
#include "models/multitrait/MCIM_MV.h"

class MCIM_MV_E : public virtual MCIM_MV, public virtual MCIM_E {
public:
    MCIM_MV_E(data* d, mk_slct* partner);
    ~MCIM_MV_E() override;

    // The group engine's preparation, with every set's environment columns
    // in the order of the population's environment numbers.
    void init(long nperm) override;
    // Every trait of every set: the environment engine's final model of the
    // trait, its effect rows, heritabilities and texts; then the
    // correlations.
    void full_mdl(long precision) override;
    // The heritability and variance texts are composed trait by trait in
    // full_mdl, while the trait's results are at hand: these keep them.
    void OutputRC(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    // Superior lines and individual values from the fixed effects, then per
    // environment from the fixed plus that environment's interactions.
    void SupGenPre() override;
    void IndiGenPre() override;
    // Gives the interaction tables that no model filled (DE, AAE, ADE, DAE,
    // DDE) their per-set and per-trait shape.
    void InitRandEff() override;
    // Sets every interaction estimate whose p-value is above g_SL_effect (or
    // NaN) to 0.
    void AdjRandEff() override;
    // out[t][j][q] = fixed[t][j][q] + random[t][j][q][k]: environment k's
    // effects of every trait of every set.
    void GetFixPlusRandEff(long k, const std::vector<Mat>& fixed, const std::vector<std::vector<Mat>>& random,
                           std::vector<Mat>& out) const;
    using MCIM_E::GetFixPlusRandEff;
    // out[t][j][m] = values[t][j][index[t][j][0][m]].
    void SplitIndiGenVal(const std::vector<Mat>& values, const std::vector<std::vector<LMat>>& index,
                         std::vector<Mat>& out) const;
    using MCIM_E::SplitIndiGenVal;
    // The effect tables of environment k, in the order a, d, aa, ad, da, dd.
    EffTablesMV EnvEffTablesMV(long k) const;

protected:
    MCIM_MV_E();
    // Superior lines from the fixed effects, then per environment;
    // more(tables, e), when given, adds to each (e = -1 for the fixed
    // effects) before the text is composed.
    void EnvSupGenPreMV(const std::function<void(const EffTablesMV&, long)>& more);
    // Trait j of set t into the base engine's tables of entry t: its
    // observations, with its rows and heritability sums emptied.
    void load_env_trait(long t, long j);
    // The base engine's results of entry t into trait j's tables and texts.
    void keep_env_trait(long t, long j, long precision);
    // Sizes the group tables of the one-locus environment models.
    void size_env_tables();
};

#endif
