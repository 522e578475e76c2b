// Pieces that the full models of the one-locus engines share.
#include <algorithm>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "stats/mixed_model.h"

long MCIM::QTL_name_width() const { return std::max(12L, 2 * _data->MaxMkLength() + 5); }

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

void MCIM::fit_fixed(mixed_model& mm) const {
    if (g_GibbsSmplSize == 0)
        mm.jknf_test(false, true, false, _env_num);
    else
        mm.MCMC(false, g_GibbsSmplSize);
}
