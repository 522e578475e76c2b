/*
 * Joins the dominance engine and the epistasis engine for data without environment effects. The
 * final model goes trait by trait through dominance_trait_model: its first callback adds the
 * founder-by-founder groups of the pairs, its second turns the fitted groups into report rows. The
 * heritabilities are computed only after that, from the effects the rows stored.
 */
#include "models/multiparent/MCIM_MT_DI_A.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model_MT.h"

// MCIM is a virtual base, so the class that is actually created has to build it, and the parents'
// own calls to it are skipped.
MCIM_MT_DI_A::MCIM_MT_DI_A(data* d, mk_slct* partner) : MCIM(d, partner) { init_dominance(); }

MCIM_MT_DI_A::MCIM_MT_DI_A() = default;

MCIM_MT_DI_A::~MCIM_MT_DI_A() = default;

void MCIM_MT_DI_A::constr_QTL_mat(long t, long k, double pos, Mat& X) const {
    MCIM_MT_D::constr_QTL_mat(t, k, pos, X);
}

void MCIM_MT_DI_A::full_mdl(long precision) {
    const long w = QTL_name_width();
    const long cw = precision + 12;
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    size_dominance_tables();
    size_founder_tables({EffKind::aa}, false);
    size_pair_tables();
    _AA_eff_5.assign(T, Mat());
    each_trait_model([&](long t) {
        ready_pair_trait(t);
        dominance_trait_model(
            t, precision, false, [&](mixed_model_MT& mt) {
                // A pair that left the last fit is gone from the lists.
                ready_pair_trait(t);
                push_AA_pairs(t, mt);
            },
            [&](const mixed_model_MT& mt) { group_pair_rows(t, mt, precision, w, cw); });
        CalcuRC(t);
    });
}

void MCIM_MT_DI_A::OutputRC(long precision, long width) {
    MCIM_MT_I::OutputRC(precision, width);
    MCIM_MT_D::OutputRC(precision, width);
}

void MCIM_MT_DI_A::OutputVarComp(long precision, long width) { dominance_var_comp(precision, width, true); }
