// Interval engine for single-locus QTL in a population observed in two or
// more environments. The additive effect of a QTL is fixed; its interaction
// with the environments is a random group with one level per environment.
// The scan tests the additive effect and the interactions together, since the
// interaction columns add up to the additive column.
#ifndef VARNEX_MODELS_ENVIRONMENT_MCIM_E_H
#define VARNEX_MODELS_ENVIRONMENT_MCIM_E_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/MCIM.h"
#include "stats/Hend3_Permu.h"

class MCIM_E : virtual public MCIM {
public:
    MCIM_E(data* d, mk_slct* s);
    // For derived engines: the most-derived class builds the shared base.
    MCIM_E();
    ~MCIM_E() override;

    // ---- virtual operations, in slot order --------------------------------
    // The base preparation, with every trait's environment columns in the
    // order of the population's environment numbers.
    void init(long perm) override;
    // m columns: xA times the incidence column of environment 1, ..., m.
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    // Those columns by their entries (env_sparse_set of xA).
    bool sparse_QTL_set(long t, long itvl, double pos, const Hend3_Permu& permu,
                        Hend3_Permu::SparseSets& sets) const override;
    // Every environment holds at most an eighth of the first n records.
    bool QTL_sets_by_entries(long t, long n) const override;
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    void OutputRC(long precision, long width) override;
    // Superior lines from the general effects, then per environment from the
    // general plus that environment's interaction effects.
    void SupGenPre() override;
    // Gives each of _de, _aae, _ade, _dae, _dde, _aaae, _ddde that holds no
    // per-trait entries one empty entry per trait.
    virtual void InitRandEff();
    // Sets every interaction estimate whose p-value is above g_SL_effect (or
    // NaN) to 0.
    virtual void AdjRandEff();
    // Individual values from the general effects, then per environment for
    // that environment's observations.
    void IndiGenPre() override;
    // Residuals after the environment-specific genotypic values.
    void output_resid(std::ostream& out, long precision) const override;

    // ---- cells and texts --------------------------------------------------
    // One cell triple per level of a random group (estimate, SE, p), or three
    // "---" cells for a level whose p is not below g_SL_effect. Returns
    // whether any level was significant.
    bool OutputRandEff(const Vec& eff, const Vec& se, const Vec& p, std::ostream& os, long precision,
                       long width) const;
    // Appends the cells label1 ... labelm of an environment group to a head
    // line: label followed by the environment number (width), "SE" (12),
    // "P-Value" (12).
    void EnvHeadCells(std::ostream& os, const char* label, long width) const;
    // Appends total, label1 ... labelm of an environment heritability group to
    // a header: "h^2(<label>)" then "h^2(<label><k>)".
    void EnvRCHeader(std::ostream& os, const char* label, long width) const;
    // The heritability cells of one QTL's interaction group: the total h2[0]
    // when any environment's p is below g_SL_effect (no floor and no division
    // by the number of tests), else "---"; then one cell per environment by
    // the rule of the other heritability cells.
    void OutputEnvRC(const Vec& p, const Vec& h2, std::ostream& os, long width) const;

    // ---- environment-specific predictions ---------------------------------
    // The tables of environment env: general plus interaction effects.
    void EnvEffTables(long env, EffTables& out);
    // The superior-genotype prediction from the general effects, then per
    // environment; more(tables, e), when given, adds to each (e = -1 for the
    // general effects) before the block is composed.
    void EnvSupGenPre(const std::function<void(const EffTables&, long)>& more);
    // Parental values and the two superior-line searches with the given
    // tables.
    void LinePre(const EffTables& eff, Vec& P1, Vec& P2, Vec& SL_plus, std::vector<LVec>& GSL_plus, Vec& SL_minus,
                 std::vector<LVec>& GSL_minus) const;
    // out = fixed, plus, for every trait and entry, the interaction effect of
    // environment env (0-based).
    void GetFixPlusRandEff(long env, std::vector<Vec>& fixed, std::vector<Mat>& inter, std::vector<Vec>& out);
    // out[t][p] = val[t][lists[t][0][p]]: a table indexed by observation
    // number turned into one aligned with the list.
    void SplitIndiGenVal(std::vector<Vec>& val, std::vector<std::vector<LVec>>& lists, std::vector<Vec>& out);
    // The steps above on any tables laid out [entry][item][environment]
    // (est, p, inter) and [entry][item] (fixed, out), whatever the entries
    // stand for: a trait here, a trait of one set in the group engines.
    static void adj_rand(std::vector<Mat>& est, const std::vector<Mat>& p, long env_num);
    static void fix_plus_rand(long env, const std::vector<Vec>& fixed, const std::vector<Mat>& inter,
                              std::vector<Vec>& out);
    static void split_values(const std::vector<Vec>& val, const std::vector<std::vector<LVec>>& lists,
                             std::vector<Vec>& out);

protected:
    // The full model of every trait with the fixed QTL effects of the kinds
    // given, each with its QTL-by-environment group, the effect rows and the
    // heritability, variance and cofactor texts; after_trait(t), when given,
    // runs after the trait's heritabilities while its model still exists.
    void EnvFullModel(long precision, const EffKinds& kinds, const std::function<void(long)>& after_trait);
    // The part of EnvFullModel for trait t alone (its tables sized by
    // size_QTL_tables): model, effect rows, heritabilities, after_trait.
    void env_trait_mdl(long t, long precision, const EffKinds& kinds, const std::function<void(long)>& after_trait);
    // Appends the interaction cells of the kinds given to trait t's heading:
    // of its QTL table (AE, DE), pair table (AAE, ADE, ...) or triplet table
    // (AAAE) by the loci of the kinds, which are all of one table.
    void AppendEnvHeadCells(long t, long width, const EffKinds& kinds);
    // The "_2D_heritability" (pair kinds) or "_3D_heritability" (the triplet
    // kind) text of every trait: one column per kind, then per kind its
    // interaction total and environments; one line per reported item, its
    // loci named in the stored order.
    void EnvEpiRC(long precision, long width, const EffKinds& kinds);
    // The columns x .* y (.* z) times each environment column of trait t, in
    // the environments' order: the interaction columns of a pair or triplet,
    // which add up to its product column. Called from the scans' threads;
    // reuses the storage of M's columns.
    void env_product_columns(long t, const Vec& x, const Vec& y, const Vec* z, Mat& M) const;
    // The columns x times each environment column of trait t (as
    // env_product_columns makes them from one column) added to sets by
    // their entries, each environment's read where its column is not zero:
    // no record x E column is formed. False, and sets unchanged, where the
    // engine would not keep the dense columns so (see
    // Hend3_Permu::AddSparseSet). Called from the scans' threads.
    bool env_sparse_set(long t, const Vec& x, const Hend3_Permu& permu, Hend3_Permu::SparseSets& sets) const;

private:
    // Per trait and environment column, the records where it is not zero
    // and its values there (set by init).
    std::vector<std::vector<std::vector<long>>> _env_rows;
    std::vector<Mat> _env_values;
};

#endif
