// Pieces that the full models of the one-locus engines share.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "stats/mixed_model.h"

// Leaves room for two of the longest marker names plus five characters, but at least 12: names of
// 8 characters give 21, names of 3 give 11, which is raised to 12.
long MCIM::QTL_name_width() const { return std::max(12L, 2 * _data->MaxMkLength() + 5); }

// The covariates have to be the last group pushed, because their estimates are addressed from the
// end of the design.
void MCIM::push_cof(long t, mixed_model& mm) const {
    if (_cof_num <= 0) return;
    if (static_cast<long>(_U_C.size()) <= t || static_cast<long>(_U_C[t].size()) != _cof_num)
        throw "Error cof_num!=_U_C.size()";
    mm.push_back_X(_U_C[t]);
}

void MCIM::read_cof_eff(long t, const mixed_model& mm) {
    if (_cof_num <= 0) return;
    const std::size_t C = static_cast<std::size_t>(_cof_num);
    _cof_eff[t].assign(C, 0.0);
    _cof_se[t].assign(C, 0.0);
    _cof_p[t].assign(C, 0.0);
    // Counted back from the last column: covariate u is the u-th column of
    // the group.
    for (long u = 0; u < _cof_num; ++u) mm.b(_cof_eff[t][u], _cof_se[t][u], _cof_p[t][u], _cof_num - 1 - u);
}

// Zero stands for no Gibbs sampling and selects jknf_test.
void MCIM::fit_fixed(mixed_model& mm) const {
    if (g_GibbsSmplSize == 0)
        mm.jknf_test(false, true, false, _env_num);
    else
        mm.MCMC(false, g_GibbsSmplSize);
}

// Needs two rows in _QTL_range[t] and a count in _QTL_num[t]. A hidden QTL still gets its flag, so
// _QTL_shown keeps one entry for each QTL.
void MCIM::QTL_effect_rows(long t, long precision, long name_width, long cell_width,
                           const std::function<bool(long, std::ostream&)>& cells) {
    // Every number of a row is written by the cells with their own format,
    // so one stream serves all rows.
    std::ostringstream row;
    row << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    for (long k = 0; k < _QTL_num[t]; ++k) {
        output_QTL_loc(_QTL_itvl[t][k], _QTL_pos[t][k], _QTL_range[t][0][k], _QTL_range[t][1][k], row, name_width,
                       cell_width, true);
        const bool shown = cells(k, row);
        if (shown) _QTL_rows[t].push_back(row.str());
        _QTL_shown[t].push_back(shown ? 1 : 0);
        row.str("");
    }
    _QTL_rows_copy[0][t] = _QTL_rows[t];
}

// The columns go in as all A effects, then all D effects, then the covariates: two QTLs with
// dominance and one covariate give a1, a2, d1, d2, c1. Code that reads effects back depends on
// this order. The caller owns the returned model.
mixed_model* MCIM::fixed_QTL_model(long t, bool dominance) {
    std::unique_ptr<mixed_model> mm(init_MLM(t));
    const long n = _QTL_num[t];
    Vec column;
    for (long k = 0; k < n; ++k) {
        xA(column, t, _QTL_itvl[t][k], _QTL_pos[t][k]);
        mm->push_back_X(column);
    }
    if (dominance) {
        for (long k = 0; k < n; ++k) {
            xD(column, t, _QTL_itvl[t][k], _QTL_pos[t][k]);
            mm->push_back_X(column);
        }
    }
    push_cof(t, *mm);
    fit_fixed(*mm);
    _miu[t] = mm->Miu();
    read_cof_eff(t, *mm);
    return mm.release();
}

// Without dominance the D tables stay empty, which ObtainRC_1D takes as the sign that there are no
// D effects.
void MCIM::size_QTL_tables(bool dominance) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (auto* v : {&_miu, &_VP, &_VGEe_VP, &_VG_VP, &_VGE_VP, &_Ve_VP, &_h2_A}) v->resize(T);
    for (auto* v : {&_a, &_a_h2, &_a_p, &_cof_eff, &_cof_p, &_cof_se}) v->resize(T);
    if (dominance) {
        _h2_D.resize(T);
        for (auto* v : {&_d, &_d_p, &_d_h2}) v->resize(T);
    }
    _QTL_num.resize(T);
    _QTL_rows.resize(T);
    _QTL_shown.resize(T);
    _QTL_rows_copy.resize(1);
    _QTL_rows_copy[0].resize(T);
}
