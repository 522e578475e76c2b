/*
 * Combines the dominance-by-environment engine with the epistasis-by-environment engine, and most
 * overrides here only settle which parent answers a call. The full model sizes the result tables
 * once, then takes the traits one at a time. For each it prepares the pair lists and hands
 * dominance_trait_model two callbacks, one that pushes the pair groups into the model and one that
 * reads them back after the fit. The trait's test count is set next and the heritabilities come
 * last, because they are judged with it.
 */
#include "models/multiparent/MCIM_MT_DIE_A.h"

#include <algorithm>

#include "common/GlobVarb.h"
#include "stats/mixed_model_MT.h"

MCIM_MT_DIE_A::MCIM_MT_DIE_A(data* d, mk_slct* partner) : MCIM(d, partner) { init_dominance(); }

MCIM_MT_DIE_A::MCIM_MT_DIE_A() = default;

MCIM_MT_DIE_A::~MCIM_MT_DIE_A() = default;

void MCIM_MT_DIE_A::constr_QTL_mat(long t, long k, double pos, Mat& X) const {
    MCIM_MT_DE::constr_QTL_mat(t, k, pos, X);
}

void MCIM_MT_DIE_A::constr_epi_mat(long t, const Mat& A, const Mat& B, Mat& out) const {
    MCIM_MT_IE::constr_epi_mat(t, A, B, out);
}

void MCIM_MT_DIE_A::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_dominance_tables(true);
    size_founder_tables({EffKind::aa}, true);
    size_pair_tables();
    _AA_eff_5.assign(T, Mat());
    for (auto* v : {&_h2_IE, &_h2_I2E, &_h2_A_AA}) grow(*v, _trait_num);
    each_trait_model([&](long t) {
        ready_pair_trait(t);
        check_env_columns(t);
        // CalcuRandRC returns before it touches these two totals when a trait has no pair, so they
        // have to start at 0.
        for (auto* v : {&_h2_IE, &_h2_I2E}) (*v)[t] = 0.0;
        dominance_trait_model(
            t, precision, true, [&](mixed_model_MT& mt) {
                // A pair that left the last fit is gone from the lists.
                ready_pair_trait(t);
                push_AA_pairs(t, mt, true);
            },
            [&](const mixed_model_MT& mt) { group_pair_rows(t, mt, precision, w, cw, true); });
        // The pair heritabilities are judged at the trait's own test count,
        // that of the model fitted last (a QTL not shown has left it).
        _test_nums[t] = std::max(1L, env_pair_test_num(_founders, _env_num, _QTL_num[t], _epi_num[t]));
        // Must follow the new test count, since pair_env_level divides g_SL_effect by it: a level
        // of 0.05 with 40 tests becomes 0.00125.
        MCIM_MT_DE::CalcuRC(t);
    });
}

void MCIM_MT_DIE_A::O_QTLHeadLine(long t, long loc_width, long width) {
    MCIM_MT_DE::O_QTLHeadLine(t, loc_width, width);
}

void MCIM_MT_DIE_A::OutputRC(long precision, long width) {
    MCIM_MT_IE::OutputRC(precision, width);
    MCIM_MT_DE::OutputRC(precision, width);
}

void MCIM_MT_DIE_A::OutputVarComp(long precision, long width) { dominance_var_comp(precision, width, true); }

void MCIM_MT_DIE_A::CalcuRC(long t, Vec&) { MCIM_MT_DE::CalcuRC(t); }

void MCIM_MT_DIE_A::output(std::ostream& report, long precision, long width, bool plot_blocks, bool F_values) {
    MCIM_I::output(report, precision, width, plot_blocks, F_values);
}
