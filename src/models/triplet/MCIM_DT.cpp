/*
 * Adds dominance to the triplet search by overriding the functions that build design columns; the
 * scan and selection code inherited from MCIM_T calls them and passes on whatever columns come
 * back. g_MapHighOrderEpi switches the pair columns, the triplet columns and the kinds given to
 * tri_full_mdl, so these three places have to change together.
 */
#include "models/triplet/MCIM_DT.h"

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "models/dominance/MCIM_D.h"
#include "models/epistasis/MCIM_DI_B.h"

// MCIM is a virtual base, so the most-derived class has to pass it d and s; an initializer for it
// inside MCIM_T would be ignored here.
MCIM_DT::MCIM_DT(data* d, mk_slct* s) : MCIM(d, s), MCIM_T() {}

MCIM_DT::MCIM_DT() : MCIM() {}

MCIM_DT::~MCIM_DT() = default;

void MCIM_DT::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    X.resize(2);
    xA(X[0], t, itvl, pos);
    xD(X[1], t, itvl, pos);
}

void MCIM_DT::xD(Vec& x, long t, long itvl, double pos) const { MCIM_D::popu_xD(*_data, x, t, itvl, pos); }

void MCIM_DT::constr_epi_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             Mat& M) const {
    if (g_MapHighOrderEpi)
        MCIM_DI_B::high_order_epi_columns(xA_i, xD_i, xA_j, xD_j, M);
    else
        MCIM_T::constr_epi_mat(t, xA_i, xD_i, xA_j, xD_j, M);
}

void MCIM_DT::constr_tri_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                             const Vec& xA_k, const Vec& xD_k, Mat& M) const {
    if (!g_MapHighOrderEpi) {
        MCIM_T::constr_tri_mat(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, M);
        return;
    }
    // Called from the scan's threads: the columns keep their storage.
    M.resize(2);
    inter_product(xA_i, xA_j, &xA_k, M[0]);
    MatFunc::com_pdct(xD_i, xD_j, M[1]);
    // The output is also the first input: the product of the three dominance columns is built in
    // two steps without a temporary vector.
    MatFunc::com_pdct(M[1], xD_k, M[1]);
}

void MCIM_DT::full_mdl(long precision) {
    if (g_MapHighOrderEpi)
        tri_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd,
                                 EffKind::aaa, EffKind::ddd});
    else
        tri_full_mdl(precision, {EffKind::a, EffKind::d, EffKind::aa, EffKind::aaa});
}

void MCIM_DT::O_QTLHeadLine(long t, long name_width, long cell_width) {
    _QTL_rows[t].insert(_QTL_rows[t].begin(), MCIM_D::QTL_head_line_AD(name_width, cell_width));
}

bool MCIM_DT::effect_read_back(EffKind k) const {
    return k != EffKind::ad && k != EffKind::da && k != EffKind::dd && k != EffKind::ddd;
}
