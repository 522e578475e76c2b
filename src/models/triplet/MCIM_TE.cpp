/*
 * Adds environment interactions to the triplet engine by overriding its column, model and text
 * hooks. Pair and triplet tests get products with the environment columns, and the final model is
 * fitted with env set, so triplet_rows writes interaction cells under the headings extended here.
 */
#include "models/triplet/MCIM_TE.h"

#include "common/GlobVarb.h"

// The shared base is built here, by the most-derived class; MCIM_T and MCIM_E therefore use their
// argument-free constructors.
MCIM_TE::MCIM_TE(data* d, mk_slct* s) : MCIM(d, s), MCIM_T(), MCIM_E() {}

MCIM_TE::MCIM_TE() = default;

MCIM_TE::~MCIM_TE() = default;

void MCIM_TE::constr_epi_mat(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, Mat& M) const {
    env_product_columns(t, xA_i, xA_j, nullptr, M);
}

void MCIM_TE::constr_tri_mat(long t, const Vec& xA_i, const Vec&, const Vec& xA_j, const Vec&, const Vec& xA_k,
                             const Vec&, Mat& M) const {
    env_product_columns(t, xA_i, xA_j, &xA_k, M);
}

void MCIM_TE::full_mdl(long precision) { tri_full_mdl(precision, {EffKind::a, EffKind::aa, EffKind::aaa}, true); }

void MCIM_TE::O_EpiHeadLine(long t, long loc_width, long width) {
    MCIM_I::O_EpiHeadLine(t, loc_width, width);
    AppendEnvHeadCells(t, width, {EffKind::aa});
}

void MCIM_TE::O_TriHeadLine(long t, long loc_width, long width) {
    MCIM_T::O_TriHeadLine(t, loc_width, width);
    AppendEnvHeadCells(t, width, {EffKind::aaa});
}

void MCIM_TE::OutputRC(long precision, long width) {
    MCIM_E::OutputRC(precision, width);
    EnvEpiRC(precision, width, {EffKind::aa});
    EnvEpiRC(precision, width, {EffKind::aaa});
}

void MCIM_TE::SupGenPre() { MCIM_E::SupGenPre(); }

void MCIM_TE::IndiGenPre() { MCIM_E::IndiGenPre(); }
