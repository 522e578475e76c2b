/*
 * Gives each pair four effects in one environment and adds the pairs to the heterosis. The column
 * order AA, AD, DA, DD set in high_order_epi_columns is repeated in the kinds given to the model,
 * the head line and the heritability text, so a change to one must be made in all.
 */
#include "models/epistasis/MCIM_DI_B.h"

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "models/dominance/HetFunc.h"

MCIM_DI_B::MCIM_DI_B(data* d, mk_slct* s) : MCIM(d, s), MCIM_D(), MCIM_I(), MCIM_DI_A() {}

MCIM_DI_B::MCIM_DI_B() : MCIM() {}

MCIM_DI_B::~MCIM_DI_B() = default;

// The trait number is unused because the products depend only on the given vectors.
void MCIM_DI_B::constr_epi_mat(long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                               Mat& M) const {
    high_order_epi_columns(xA_i, xD_i, xA_j, xD_j, M);
}

void MCIM_DI_B::high_order_epi_columns(const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, Mat& M) {
    // Called for every grid point of the scan: the columns keep their storage.
    M.resize(4);
    MatFunc::com_pdct(xA_i, xA_j, M[0]);
    MatFunc::com_pdct(xA_i, xD_j, M[1]);
    // DA pairs D of locus i with A of locus j. A record with xA_i = 1, xD_i = 0, xA_j = -1, xD_j =
    // 1 gives AA = -1, AD = 1, DA = 0, DD = 0.
    MatFunc::com_pdct(xA_j, xD_i, M[2]);
    MatFunc::com_pdct(xD_i, xD_j, M[3]);
}

void MCIM_DI_B::full_mdl(long precision) {
    dominance_full_mdl(precision,
                       {EffKind::a, EffKind::d, EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd});
}

void MCIM_DI_B::O_EpiHeadLine(long t, long loc_width, long width) {
    epi_head_line(t, {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd}, false, loc_width, width);
}

void MCIM_DI_B::OutputRC(long precision, long width) {
    MCIM_D::OutputRC(precision, width);
    heritability_items(precision, width, {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd}, false);
}

void MCIM_DI_B::CalcuFixHR(long t) {
    MCIM_D::CalcuFixHR(t);
    append_pair_heterosis(t, _Hr_qq[t]);
}

void MCIM_DI_B::CalcuHR(long t) {
    CalcuFixHR(t);
    pair_HR_totals(t);
}

void MCIM_DI_B::OutputHR(long precision, long width) {
    MCIM_D::OutputHR(precision, width);
    _epi_HR_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    // With one environment there are no separate environment values, so every pair line receives
    // this empty vector.
    static const Vec none;
    for (long t = 0; t < _trait_num; ++t) {
        std::string& s = _epi_HR_txt[t];
        if (t < static_cast<long>(_epi_rows.size()) && _epi_rows[t].size() >= 2) s = HetFunc::epi_het_head(1, width);
        for (long k = 0; k < EpiNum(t); ++k)
            if (_epi_shown[t][k] == 1)
                s += HetFunc::epi_het_line(QTL_name(_epi_itvl[t][0][k]), QTL_name(_epi_itvl[t][1][k]), _Hr_qq[t][k],
                                           none, precision, width);
    }
}
