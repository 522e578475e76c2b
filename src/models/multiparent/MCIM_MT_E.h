// Interval-mapping engine of populations bred from 4, 8 or 16 founder lines
// and tried in two or more environments. A QTL carries F fixed founder
// effects (A1 ... AF) and a random group of F effects per environment
// (A1E1 ... AFEm), environment outer. The 1D scan tests a position through
// its founder contrasts in every environment apart ((F - 1) x m columns,
// column e (F - 1) + k), which add up to the plain founder design.
#ifndef VARNEX_MODELS_MULTIPARENT_MCIM_MT_E_H
#define VARNEX_MODELS_MULTIPARENT_MCIM_MT_E_H

#include <ostream>
#include <string>
#include <vector>

#include "models/multiparent/MCIM_MT.h"

class MCIM_MT_E : public virtual MCIM_MT {
public:
    MCIM_MT_E(data* d, mk_slct* partner);
    ~MCIM_MT_E() override;

    // The base preparation, every trait's environment columns in the
    // population's environment numbering (that of the sample ratios).
    void init(long perm) override;
    // Column e (F - 1) + k: founder contrast k of the position times the
    // indicator of environment e. Called from the scan's threads.
    void constr_QTL_mat(long t, long itvl, double pos, Mat& X) const override;
    void full_mdl(long precision) override;
    void O_QTLHeadLine(long t, long loc_width, long width) override;
    // V(P): the QTL's variances (founder_env_variances) plus the residual
    // less what the founder probabilities leave open of them; h^2(a),
    // h^2(ae) (total, then each environment) of every QTL.
    void CalcuRC(long t, Vec& var_comp) override;
    // Trait t's QTL variances as if every record's founder were known:
    // va[q] that of the founder effects (QTL_variance), vae[q][e] that of
    // the interaction effects of environment e over its records at their
    // founder frequencies, times its share of the records
    // (HeritFunc::class_variance_by_env). Each is added onto VG and what the
    // records' founder probabilities leave open of them onto unresolved. A
    // QTL whose interaction share the report leaves out (env_share_shown at
    // g_SL_effect) keeps vae[q] at 0: the variance its interaction effects
    // fit goes onto residual instead, to be counted with the residual.
    void founder_env_variances(long t, Vec& va, Mat& vae, double& VG, double& unresolved, double& residual) const;
    // Whether the report shows an interaction group's share: some effect's
    // p-value below level, or no p-values. A share not shown is not counted
    // in the totals.
    static bool env_share_shown(const Vec& p, double level);
    // The level at which trait t's pair interaction shares are shown:
    // g_SL_effect over the trait's own test count.
    double pair_env_level(long t) const;
    // Counts an interaction group's variances v_env (open: the part of them
    // the probabilities leave open) onto VG and unresolved when its share is
    // shown; otherwise sets them to 0 and adds what its effects fit onto
    // residual.
    static void count_env_share(const Vec& p, double level, Vec& v_env, double open, double& VG, double& unresolved,
                                double& residual);
    void OutputRC(long precision, long width) override;

    // The by-environment heritabilities of trait t's QTL (ae, de) and pairs
    // (aae): per environment, the variance within it of the interaction
    // effects' contribution (effects times the columns they were fitted on)
    // over all records, over V(P); entry 0 their sum. Expects V(P) current.
    void CalcuRandRC(long t);

    // The test count of the founder and interaction effects of nQTL QTL.
    static long env_test_num(long F, long E, long nQTL) { return (E + 1) * nQTL * F; }
    // The effect labels of F founders: A1 ... AF.
    static std::vector<std::string> founder_labels(long F);

protected:
    // For derived engines: the most-derived class builds the virtual bases.
    MCIM_MT_E();
    // Entry i of a per-trait table of item lists, or an empty list.
    static const Vec& item_of(const std::vector<Mat>& tab, long t, long i);
    // row = (total, environment 1, ..., m) of the variances v_env over VP.
    static void env_h2_row(const Vec& v_env, double VP, Vec& row);
    // The heritabilities of items of variances v (v_env per environment)
    // over _VP[t]: h2 and its copy
    // h2_copy per item, h2_env its environment rows; total and total_env
    // their sums.
    void table_h2(long t, const Vec& v, const Mat& v_env, std::vector<Vec>& h2, std::vector<Vec>& h2_copy,
                  std::vector<Mat>& h2_env, double& total, double& total_env) const;
    // Refuses a trait that lacks observations in an environment: its
    // interaction groups would not line up with the environments.
    void check_env_columns(long t) const;
    // The "_1D_heritability" texts of every trait, each trait judged at its
    // own test count.
    void QTL_env_RC(long precision, long width);
};

#endif
