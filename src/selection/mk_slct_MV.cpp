/*
 * Runs the one-locus selection on groups of traits, each group held as one entry whose
 * observations form a table with one row per trait. Loading fills that table and checks it against
 * the group's name, the F test then reads it through a pointer, and the output step draws the F
 * curve with chosen peaks cut down.
 */
#include "selection/mk_slct_MV.h"

#include <algorithm>
#include <ostream>

#include "common/StrFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "stats/BackgroundModel.h"

mk_slct_MV::mk_slct_MV(data* d) : mk_slct(d) {}

mk_slct_MV::mk_slct_MV() = default;

mk_slct_MV::~mk_slct_MV() = default;

std::vector<std::string> mk_slct_MV::group_trait_names(data* d, long t, long rows) {
    std::vector<std::string> names;
    StrFunc::split_string(d->trait_name(t), names, " ,\t;\n");
    // Fewer names than rows pass; only a surplus throws, and what is thrown is a std::string, not
    // a std::exception.
    if (static_cast<long>(names.size()) > rows) {
        throw "The trait group \"" + d->trait_name(t) + "\" names " + std::to_string(names.size()) +
            " traits but holds observations of " + std::to_string(rows) + "!";
    }
    return names;
}

void mk_slct_MV::init(long permutations) {
    // load_obs writes into _grp_Y[t], so the table needs its size before any load.
    _grp_Y.assign(static_cast<std::size_t>(_data->trait_num()), {});
    mk_slct::init(permutations);
}

void mk_slct_MV::load_obs(long t) {
    _data->obs(t, _grp_Y[t]);
    const long rows = static_cast<long>(_grp_Y[t].size());
    // Called only for its check; the names are dropped.
    group_trait_names(_data, t, rows);
    _obs_num[t] = rows > 0 ? static_cast<long>(_grp_Y[t][0].size()) : 0;
    if (_obs_num[t] == 0) throw "No observation of trait group \"" + _data->trait_name(t) + "\" in data file!";
}

Hend3_ST* mk_slct_MV::init_Hend3(long t, long permutations) {
    BackgroundModel::Tables b{_y, _miu_X, _cof_X, _block_X, _env_X, _cof_num, _rep_num, _env_num};
    // Points at the member itself, so _grp_Y must stay alive and unresized while the tables are in
    // use.
    b.Y = &_grp_Y;
    return BackgroundModel::F_test(b, t, permutations);
}

std::pair<long, long> mk_slct_MV::level_run(long n, long start, const std::function<bool(long)>& above) const {
    // Positions index _itvl, while the edge tests take interval numbers; an interval's right
    // marker is its number plus one.
    return ScanFunc::level_run(
        n, start, above, [this](long k) { return _data->left_LG_edge(_itvl[k]); },
        [this](long k) { return _data->right_LG_edge(_itvl[k] + 1); });
}

long mk_slct_MV::itvl_index(long number) const {
    const auto at = std::find(_itvl.begin(), _itvl.end(), number);
    return at == _itvl.end() ? -1 : static_cast<long>(at - _itvl.begin());
}

void mk_slct_MV::output(long t, const std::vector<long>& itvl, std::ostream& os, long prec) const {
    const std::vector<double>& F = _F_1D[t];
    const double crt = _F_crt_1D[t];
    std::vector<double> curve(F);
    const long N = static_cast<long>(F.size());
    for (long m : itvl) {
        const long i = itvl_index(m);
        if (i < 0 || F[i] < crt) continue;
        const auto run = level_run(N, i, [&](long k) { return F[k] > crt; });
        // With crt 10, F = 8 12 15 11 9 and the peak at 15, the run is positions 1 to 3 and the
        // curve becomes 8 10 10 10 9. Runs are sought in F, not in curve, so two peaks sharing a
        // run give the same result.
        std::fill(curve.begin() + run.first, curve.begin() + run.second + 1, crt);
    }
    plot_block(t, curve, os, prec);
}
