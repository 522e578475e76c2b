/*
 * Fits and reports founder effects that may differ between environments. The scan multiplies a
 * position's founder design by the environment columns, while the final model holds one fixed
 * founder group and one random interaction group per QTL and is fitted again until no QTL has to
 * leave. The effects and p-values read from the last fit stay in per-trait tables, from which the
 * variances, V(P) and the heritabilities are derived in that order. The environment columns in
 * _X_env are shared by all these steps, so init has to run first.
 */
#include "models/multiparent/MCIM_MT_E.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_E::MCIM_MT_E(data* d, mk_slct* partner) : MCIM(d, partner) { init_founders(); }

MCIM_MT_E::MCIM_MT_E() = default;

MCIM_MT_E::~MCIM_MT_E() = default;

void MCIM_MT_E::init(long perm) {
    MCIM::init(perm);
    // Comes after the base preparation and fills the environment columns that the scan, the final
    // model and the heritabilities read.
    env_columns_by_class();
}

std::vector<std::string> MCIM_MT_E::founder_labels(long F) {
    std::vector<std::string> out;
    for (long k = 1; k <= F; ++k) out.push_back("A" + std::to_string(k));
    return out;
}

// ------------------------------------------------------------------ designs

void MCIM_MT_E::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    // Called at every test point of the parallel scan: each thread keeps its
    // founder design.
    thread_local Mat A;
    xA(A, t, itvl, pos);
    MatFunc::inter_coeff(A, _X_env[t], X);
}

void MCIM_MT_E::check_env_columns(long t) const {
    // The size of the outer table is tested first, as it guards the index into it. The message
    // counts what is lacking: 2 columns for 3 environments reads as 1 of the 3, and a trait with
    // no entry at all counts as lacking all 3.
    if (t >= static_cast<long>(_X_env.size()) || static_cast<long>(_X_env[t].size()) != _env_num)
        throw "Trait " + std::to_string(t + 1) + " has no observation in " +
            std::to_string(_env_num - (t < static_cast<long>(_X_env.size()) ? static_cast<long>(_X_env[t].size()) : 0)) +
            " of the " + std::to_string(_env_num) +
            " environments: its founder-by-environment effects cannot be estimated! MCIM_MT_E";
}

// --------------------------------------------------------------- full model

void MCIM_MT_E::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    size_founder_tables({EffKind::a}, true);
    Vec se;
    each_trait_model([&](long t) {
        std::unique_ptr<mixed_model> mm;
        check_env_columns(t);
        // A QTL whose row is not shown leaves the model, which is fitted
        // again.
        do {
            // Refreshes the trait's lists at the top of every round. The QTL count is read only
            // afterwards, because the round before may have dropped a QTL.
            ready_QTL_trait(t);
            const long n = _QTL_num[t];
            // With 4 founders, 2 environments and 3 QTL the count is (2 + 1) x 3 x 4 = 36. The
            // floor of 1 keeps it usable as a divisor when no QTL is left.
            _test_nums[t] = std::max(1L, env_test_num(_founders, _env_num, n));
            _test_num = _test_nums[t];
            _QTL_rows[t].clear();
            _QTL_shown[t].clear();

            // Fixed: the mean, covariates, every QTL's founder group; random:
            // blocks, environments, then every QTL's interaction group.
            mm.reset(init_MLM(t));
            mixed_model_MT& mt = static_cast<mixed_model_MT&>(*mm);
            push_QTL_groups(t, mt, true);
            fit_founder_model(t, mt, n, 0, false);
            // Random groups are numbered from the back, starting at 1. With 3 QTL the interaction
            // groups are 3, 2 and 1, and the environment group pushed just before them is 4, which
            // is n + 1.
            mm->e(n + 1, _env_eff[t]);

            size_trait_effects(t, {EffKind::a}, n, true);
            founder_QTL_rows(t, mt, 0, precision, w, cw, [&](long q, std::ostream& row) {
                // QTL 0 was pushed first and so has the highest number, n, while the last QTL has
                // number 1.
                mm->e(_ae[t][q], se, _ae_p[t][q], n - q);
                return OutputRandEff(_ae[t][q], se, _ae_p[t][q], row, precision, cw);
            });
        } while (drop_unshown_QTL(t));
        Vec vc;
        // Read after the loop, when mm holds the last fit, so the variances belong to the model
        // whose rows are reported.
        mm->var_cmp(vc);
        CalcuRC(t, vc);
        settle_shown_shares(t);
    });
}

void MCIM_MT_E::CalcuRC(long t, Vec& vc) {
    if (vc.empty()) throw "No variance found! MCIM_MT_E::CalcuRC";
    for (auto* v : {&_VP, &_Ve_VP, &_h2_A, &_h2_AE}) grow(*v, t + 1);
    for (auto* v : {&_h2_QTL_A, &_a_h2}) grow(*v, t + 1);
    grow(_ae_h2, t + 1);
    Vec va;
    Mat vae;
    double VG = 0.0, unresolved = 0.0, residual = 0.0;
    founder_env_variances(t, va, vae, VG, unresolved, residual);
    // V(P) starts as the genetic part and add_residual_VP completes it. table_h2 divides by _VP[t]
    // and therefore has to come after both.
    _VP[t] = VG;
    add_residual_VP(t, vc, unresolved, residual);
    table_h2(t, va, vae, _h2_QTL_A, _a_h2, _ae_h2, _h2_A[t], _h2_AE[t]);
}

double MCIM_MT_E::pair_env_level(long t) const {
    // A trait without a stored test count is judged at g_SL_effect undivided.
    const long n = t < static_cast<long>(_test_nums.size()) && _test_nums[t] > 0 ? _test_nums[t] : 1;
    return g_SL_effect / static_cast<double>(n);
}

bool MCIM_MT_E::env_share_shown(const Vec& p, double level) {
    // No p-values: the effects were not tested, and are counted.
    return p.empty() || std::any_of(p.begin(), p.end(), [level](double v) { return v < level; });
}

void MCIM_MT_E::founder_env_variances(long t, Vec& va, Mat& vae, double& VG, double& unresolved,
                                      double& residual) const {
    const long n = t < static_cast<long>(_A_eff.size()) ? static_cast<long>(_A_eff[t].size()) : 0;
    va.assign(static_cast<std::size_t>(n), 0.0);
    vae.assign(static_cast<std::size_t>(n), Vec(static_cast<std::size_t>(_env_num), 0.0));
    Mat A, D;
    for (long q = 0; q < n; ++q) {
        va[q] = QTL_variance(t, q, unresolved);
        VG += va[q];
        const Vec& ge = item_of(_ae, t, q);
        // Without interaction effects the row of zeros assigned above stands. The environment
        // check is skipped as well, so such a trait needs no environment columns.
        if (ge.empty()) continue;
        check_env_columns(t);
        QTL_effect_designs(t, q, A, D);
        // Kept apart for each QTL, because count_env_share decides whether this open part is
        // counted at all.
        double open = 0.0;
        HeritFunc::class_variance_by_env(A, ge, _X_env[t], vae[q], open);
        count_env_share(item_of(_ae_p, t, q), g_SL_effect, vae[q], open, VG, unresolved, residual);
    }
}

// With v_env {3, 2} and open 1, a shown group adds 5 to VG and 1 to unresolved. One that is not
// shown adds 5 - 1 = 4 to residual and leaves v_env as {0, 0}, so its heritability row comes out
// as zeros too. If open exceeds the sum, residual gains nothing.
void MCIM_MT_E::count_env_share(const Vec& p, double level, Vec& v_env, double open, double& VG, double& unresolved,
                                double& residual) {
    double sum = 0.0;
    for (double x : v_env) sum += x;
    if (env_share_shown(p, level)) {
        VG += sum;
        unresolved += open;
        return;
    }
    // Left out of the report: what its effects fit stays with the residual.
    residual += std::max(0.0, sum - open);
    std::fill(v_env.begin(), v_env.end(), 0.0);
}

void MCIM_MT_E::table_h2(long t, const Vec& v, const Mat& v_env, std::vector<Vec>& h2, std::vector<Vec>& h2_copy,
                         std::vector<Mat>& h2_env, double& total, double& total_env) const {
    // Expects the finished V(P) of the trait and tables that already have a slot for it; only the
    // item lists inside the slot are sized here.
    const double VP = _VP[t];
    const std::size_t n = v.size();
    h2[t].assign(n, 0.0);
    h2_copy[t].assign(n, 0.0);
    h2_env[t].assign(n, Vec());
    total = 0.0;
    total_env = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        h2[t][i] = h2_copy[t][i] = HeritFunc::share(v[i], VP);
        total += h2[t][i];
        env_h2_row(v_env[i], VP, h2_env[t][i]);
        total_env += h2_env[t][i][0];
    }
}

// Gives callers a reference they can test with empty() in place of checking both indices. The
// reference points into the table, so it holds only until the table is resized.
const MCIM::Vec& MCIM_MT_E::item_of(const std::vector<Mat>& tab, long t, long i) {
    static const Vec none;
    return t < static_cast<long>(tab.size()) && i < static_cast<long>(tab[t].size()) ? tab[t][i] : none;
}

void MCIM_MT_E::env_h2_row(const Vec& v_env, double VP, Vec& row) {
    // Entry 0 is the total: variances {2, 1} over a V(P) of 10 give the row {0.3, 0.2, 0.1}.
    row.assign(v_env.size() + 1, 0.0);
    for (std::size_t e = 0; e < v_env.size(); ++e) {
        row[e + 1] = HeritFunc::share(v_env[e], VP);
        row[0] += row[e + 1];
    }
}

// Works from the stored effects and designs alone, so it needs the rows of the last fit read and
// _VP[t] set, but no model.
void MCIM_MT_E::CalcuRandRC(long t) {
    const long E = _env_num;
    const double VP = _VP[t];
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
    if (t >= static_cast<long>(_X_env.size()) || static_cast<long>(_X_env[t].size()) != E)
        throw "The records have no environment columns! MCIM_MT_E::CalcuRandRC";
    const Mat& env = _X_env[t];
    // One group's row: each environment's share, the total first.
    Vec v;
    auto env_row = [&](const Mat& X, const Vec& g, Vec& row) {
        // The zeros are written before the early return, so a QTL or pair without effects still
        // has an entry 0 for the sums below to read.
        row.assign(static_cast<std::size_t>(E + 1), 0.0);
        if (X.empty() || g.empty()) return;
        HeritFunc::fitted_variance_by_env(X, g, env, v);
        for (long e = 0; e < E; ++e) {
            row[e + 1] = HeritFunc::share(v[e], VP);
            row[0] += row[e + 1];
        }
    };
    grow(_ae_h2, t + 1);
    grow(_h2_AE, t + 1);
    _ae_h2[t].assign(static_cast<std::size_t>(n), Vec());
    // Dominance tables are touched only if this trait has dominance-by-environment effects;
    // otherwise they keep their size and content.
    const bool dom = t < static_cast<long>(_de.size()) && !_de[t].empty();
    if (dom) {
        grow(_de_h2, t + 1);
        grow(_h2_DE, t + 1);
        _de_h2[t].assign(static_cast<std::size_t>(n), Vec());
    }
    double hAE = 0.0, hDE = 0.0;
    Mat A, D;
    for (long q = 0; q < n; ++q) {
        QTL_effect_designs(t, q, A, D);
        env_row(A, item_of(_ae, t, q), _ae_h2[t][q]);
        hAE += _ae_h2[t][q][0];
        if (dom) {
            env_row(D, item_of(_de, t, q), _de_h2[t][q]);
            hDE += _de_h2[t][q][0];
        }
    }
    _h2_AE[t] = hAE;
    if (dom) _h2_DE[t] = hDE;

    const long np = t < static_cast<long>(_epi_num.size()) ? _epi_num[t] : 0;
    // The two pair totals are left as they were here, so a caller that reads them for a trait
    // without pairs has to set them first.
    if (np <= 0) return;
    for (auto* v : {&_h2_IE, &_h2_I2E}) grow(*v, t + 1);
    grow(_aae_h2, t + 1);
    // The combined total starts from the founder part and leaves dominance out. With 0.10 for the
    // founders and pairs of 0.04 and 0.02 it ends at 0.16, while _h2_IE ends at 0.06.
    _h2_I2E[t] = _h2_AE[t];
    _h2_IE[t] = 0.0;
    _aae_h2[t].assign(static_cast<std::size_t>(np), Vec());
    Mat X;
    // A pair's interaction share is shown at the trait's own test count;
    // one the report leaves out is not counted (V(P) is the records' here).
    const double level = pair_env_level(t);
    for (long p = 0; p < np; ++p) {
        pair_group_design(t, p, X);
        env_row(X, item_of(_aae, t, p), _aae_h2[t][p]);
        if (!env_share_shown(item_of(_aae_p, t, p), level))
            std::fill(_aae_h2[t][p].begin(), _aae_h2[t][p].end(), 0.0);
        _h2_IE[t] += _aae_h2[t][p][0];
        _h2_I2E[t] += _aae_h2[t][p][0];
    }
}

// ------------------------------------------------------------------- report

void MCIM_MT_E::O_QTLHeadLine(long t, long loc_width, long width) {
    std::ostringstream os;
    os << std::left << RptFunc::founder_head_line(loc_width, width, _founders);
    RptFunc::founder_env_head_cells(os, founder_labels(_founders), _env_num, width);
    // Goes in front of rows already present, so entry 0 is the heading and a list of two or more
    // entries has at least one QTL row.
    _QTL_rows[t].insert(_QTL_rows[t].begin(), os.str());
}

void MCIM_MT_E::OutputRC(long precision, long width) { QTL_env_RC(precision, width); }

void MCIM_MT_E::QTL_env_RC(long precision, long width) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    // The member is overwritten for each trait in the loop and put back at the end, so the
    // caller's test count survives the report.
    const long keep = _test_num;
    const int W = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        const long n = t < static_cast<long>(_QTL_num.size()) ? _QTL_num[t] : 0;
        if (n > 0) {
            // Every trait is judged at its own number of tests.
            _test_num = t < static_cast<long>(_test_nums.size()) ? _test_nums[t] : 1;
            if (_QTL_rows[t].size() >= 2)
                os << "_1D_heritability\n"
                   << std::setw(10) << "QTL" << std::setw(W) << "h^2(a)" << std::setw(W) << "h^2(ae)" << "\n";
            for (long q = 0; q < n && q < static_cast<long>(_QTL_shown[t].size()); ++q) {
                if (_QTL_shown[t][q] != 1) continue;
                OutputQTLName(os, 10, _QTL_itvl[t][q]);
                OutputOneRC(QTL_rc_p(t, q), _h2_QTL_A[t][q], os, width);
                // The interaction total is shown at the level itself, not
                // divided by the test count, and without a floor.
                const Vec& pe = _ae_p[t][q];
                // An empty list of p-values makes this false, and the share is then printed as
                // dashes.
                const bool any = std::any_of(pe.begin(), pe.end(), [](double v) { return v < g_SL_effect; });
                const double h = _ae_h2[t][q].empty() ? 0.0 : _ae_h2[t][q][0];
                if (any && std::isfinite(h))
                    os << std::setw(W) << h;
                else
                    os << std::setw(W) << "---";
                os << "\n";
            }
        }
        _QTL_RC_txt[t] = os.str();
    }
    _test_num = keep;
}
