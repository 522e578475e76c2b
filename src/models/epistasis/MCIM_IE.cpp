#include "models/epistasis/MCIM_IE.h"

#include <typeinfo>

#include "common/GlobVarb.h"

MCIM_IE::MCIM_IE(data* d, mk_slct* s) : MCIM(d, s), MCIM_E(), MCIM_I() {}

MCIM_IE::MCIM_IE() = default;

MCIM_IE::~MCIM_IE() = default;

void MCIM_IE::constr_epi_mat(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& M) const {
    env_product_columns(t, xA_i, xA_j, nullptr, M);
}

bool MCIM_IE::sparse_epi_set(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&,
                             const Hend3_Permu& permu, Hend3_Permu::SparseSets& sets) const {
    // Only this engine's cell is the one product in each environment: a
    // derived engine's holds other columns too (dominance ones), made by
    // its own constr_epi_mat.
    if (typeid(*this) != typeid(MCIM_IE)) return false;
    // The product column env_product_columns starts from.
    thread_local Vec c;
    inter_product(xA_i, xA_j, nullptr, c);
    return env_sparse_set(t, c, permu, sets);
}

void MCIM_IE::full_mdl(long precision) {
    pair_full_mdl(precision, {EffKind::a, EffKind::aa}, nullptr, nullptr, true);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

void MCIM_IE::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, {EffKind::aa}, true, loc_width, width);
}

void MCIM_IE::OutputRC(long precision, long width) {
    MCIM_E::OutputRC(precision, width);
    EnvEpiRC(precision, width, {EffKind::aa});
}
