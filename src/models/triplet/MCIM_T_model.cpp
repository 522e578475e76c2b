// Final model of the triplet engine: every QTL's additive, every pair's
// additive-by-additive and every triplet's additive-by-additive-by-additive
// effect of a trait in one mixed model, with their heritabilities and the
// variance block.
#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "models/triplet/MCIM_T.h"
#include "stats/mixed_model.h"

namespace {

using RptFunc::rows_at;
using RptFunc::table_format;

// Returns 0 for a trait past the end of v, so the texts can be written even when a total was never
// grown to that trait.
double at(const std::vector<double>& v, long t) { return t < static_cast<long>(v.size()) ? v[t] : 0.0; }

}  // namespace

// Single and pair kinds go to the pair engine; the three-locus product is formed here. The
// additive codes come from xA_inter, the form whose coefficient ObtainRC_3D takes from InterCoeff,
// so the two have to change together.
void MCIM_T::effect_column(EffKind k, long t, long i, Vec& x) const {
    if (loci_of(k) != 3) {
        MCIM_I::effect_column(k, t, i, x);
        return;
    }
    // AAA: the product of the three loci's additive coefficients; DDD: of
    // their dominance coefficients.
    auto coeff = [&](Vec& v, int m) {
        if (k == EffKind::ddd)
            xD(v, t, _tri_itvl[t][m][i], _tri_pos[t][m][i]);
        else
            xA_inter(v, t, _tri_itvl[t][m][i], _tri_pos[t][m][i]);
    };
    Vec y;
    // x starts as the first locus's column and is multiplied in place by the other two; y is only
    // scratch space.
    coeff(x, 0);
    for (int m = 1; m < 3; ++m) {
        coeff(y, m);
        if (y.size() != x.size()) throw "The size of the triplet's coefficient columns mismatch! MCIM_T::effect_column";
        for (std::size_t u = 0; u < x.size(); ++u) x[u] *= y[u];
    }
}

void MCIM_T::full_mdl(long precision) { tri_full_mdl(precision, {EffKind::a, EffKind::aa, EffKind::aaa}); }

// Sizes the triplet lists of every trait, runs the pair engine's model with triplet_rows as its
// callback, then writes the texts. The texts come last because they read the rows, shown flags and
// heritabilities stored before them.
void MCIM_T::tri_full_mdl(long precision, const EffKinds& kinds, bool env) {
    const long T = _trait_num;
    grow(_tri_num, T);
    grow(_tri_rows, T);
    grow(_tri_shown, T);
    _tri_rows_copy.resize(1);
    grow(_tri_rows_copy[0], T);
    grow(_tri_itvl, T);
    grow(_tri_pos, T);
    grow(_tri_range, T);
    for (auto* v : {&_h2_T, &_h2_T2}) grow(*v, T);
    if (env)
        for (auto* v : {&_h2_TE, &_h2_T2E}) grow(*v, T);
    for (long t = 0; t < T; ++t) {
        // A trait that the triplet stage never reached has no triplets.
        if (_tri_itvl[t].size() < 3) _tri_itvl[t].resize(3);
        if (_tri_pos[t].size() < 3) _tri_pos[t].resize(3);
        // Six lists hold the support limits of three loci: left at 2m and right at 2m + 1, so the
        // third locus (m = 2) uses 4 and 5.
        if (_tri_range[t].size() < 6) _tri_range[t].resize(6);
        // The count is taken from the first locus's list; the other interval, position and range
        // lists must have the same length, since they are all read with the same index.
        _tri_num[t] = static_cast<long>(_tri_itvl[t][0].size());
    }
    const long w = QTL_name_width();
    const long cw = precision + 8;
    // The callback captures w and cw by reference, so it must not be kept beyond this call.
    pair_full_mdl(precision, kinds, nullptr,
                  [&](long t, const mixed_model& mm, const EffLayout& layout) {
                      triplet_rows(t, mm, layout, precision, w, cw);
                  },
                  env);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

// Rebuilds the rows and shown flags of one trait from its fitted model. _tri_shown gets an entry
// for each triplet, whereas _tri_rows holds the heading and only the significant ones, so an index
// into one does not fit the other.
void MCIM_T::triplet_rows(long t, const mixed_model& mm, const EffLayout& layout, long precision, long loc_width,
                          long width) {
    const long R = layout.items(EffKind::aaa);
    _tri_num[t] = R;
    EffKinds tri_kinds;
    for (EffKind k : layout.kinds())
        if (loci_of(k) == 3) tri_kinds.push_back(k);
    size_trait_effects(t, tri_kinds, R, layout.env());
    _tri_rows[t].clear();
    _tri_shown[t].clear();
    // The heading is stored even if no triplet proves significant. Later code therefore takes a
    // list of at least two entries, not a non-empty one, as the sign of a shown triplet.
    if (R > 0) O_TriHeadLine(t, loc_width, width);
    std::ostringstream row;
    table_format(row, precision);
    Vec se_e;
    for (long k = 0; k < R; ++k) {
        // The loci in map order; loci in one interval keep their stored order.
        std::array<int, 3> order{0, 1, 2};
        // Only the index order is sorted, not the stored loci: intervals 12, 5, 12 give the order
        // 1, 0, 2, the two equal intervals keeping their places.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return _tri_itvl[t][a][k] < _tri_itvl[t][b][k]; });
        for (int m : order)
            output_QTL_loc(_tri_itvl[t][m][k], _tri_pos[t][m][k], _tri_range[t][2 * m][k],
                           _tri_range[t][2 * m + 1][k], row, loc_width, width, true);
        // The fixed cells, then with environments the interaction cells: the
        // row stays when any of them is significant.
        bool shown = fixed_effect_cells(mm, layout, 3, t, k, row, precision, width);
        if (layout.env())
            shown = env_effect_cells(mm, layout, tri_kinds, t, k, row, precision, width, se_e) || shown;
        if (shown) _tri_rows[t].push_back(row.str());
        _tri_shown[t].push_back(shown ? 1 : 0);
        // Empties the text but keeps the number format that table_format set on the stream.
        row.str("");
    }
    _tri_rows_copy[0][t] = _tri_rows[t];
}

void MCIM_T::O_TriHeadLine(long t, long loc_width, long width) {
    _tri_rows[t].insert(_tri_rows[t].begin(), RptFunc::item_head_line(3, {EffKind::aaa}, 0, loc_width, width));
}

// The order matters: each Obtain step works out components and the residual is added to V(P)
// before any Calcu step divides by it. An earlier division would give shares of a partial total.
// CalcuRC_3D also starts from the pair totals, so it follows CalcuRC_2D.
void MCIM_T::CalcuRC(long t, Vec& var_comp) {
    CalcuCoeff();
    grow(_VP, t + 1);
    grow(_Ve_VP, t + 1);
    ObtainRC_1D(t);
    ObtainRC_2D(t);
    ObtainRC_3D(t);
    add_residual_VP(t, var_comp);
    CalcuRC_1D(t);
    CalcuRC_2D(t);
    CalcuRC_3D(t);
}

void MCIM_T::ObtainRC_3D(long t) {
    const long R = TriNum(t);
    const long E = _env_num;
    const bool dom = !_ddd.empty();
    // Triplet columns are made of centred additive codes: their coefficients.
    const double cA = InterCoeff(1.0), cD = DomiCoeff(1.0);
    Vec ca, cd;
    env_coeffs(t, ca, cd);
    inter_env_coeffs(t, ca);
    const std::size_t n = static_cast<std::size_t>(R);
    grow(_aaa_h2, t + 1);
    _aaa_h2[t].assign(n, 0.0);
    if (dom) {
        grow(_ddd_h2, t + 1);
        _ddd_h2[t].assign(n, 0.0);
    }
    // Each interaction entry has E + 1 cells: cell 0 is the sum over the environments and cell e +
    // 1 belongs to environment e.
    if (E > 1)
        for (auto* h : {&_aaae_h2, &_ddde_h2}) {
            if (!dom && h == &_ddde_h2) continue;
            grow(*h, t + 1);
            (*h)[t].assign(n, Vec(static_cast<std::size_t>(E + 1), 0.0));
        }
    // est^2 times the coefficient of each of the three loci, under the strict
    // effect level only.
    auto comp = [](double p, double est, double c, double& out) {
        if (g_SL_effect > p) out = est * est * c * c * c;
    };
    double sum = 0;
    for (long k = 0; k < R; ++k) {
        comp(_aaa_p[t][k], _aaa[t][k], cA, _aaa_h2[t][k]);
        sum += _aaa_h2[t][k];
        if (dom) {
            comp(_ddd_p[t][k], _ddd[t][k], cD, _ddd_h2[t][k]);
            sum += _ddd_h2[t][k];
        }
        if (E > 1) {
            for (long e = 0; e < E; ++e) {
                comp(_aaae_p[t][k][e], _aaae[t][k][e], ca[e], _aaae_h2[t][k][e + 1]);
                _aaae_h2[t][k][0] += _aaae_h2[t][k][e + 1];
                if (dom) {
                    comp(_ddde_p[t][k][e], _ddde[t][k][e], cd[e], _ddde_h2[t][k][e + 1]);
                    _ddde_h2[t][k][0] += _ddde_h2[t][k][e + 1];
                }
            }
            sum += _aaae_h2[t][k][0];
            if (dom) sum += _ddde_h2[t][k][0];
        }
    }
    _VP[t] += sum;
}

// Turns the components into shares of V(P) in place, so a second run without ObtainRC_3D would
// divide them again. _h2_T and _h2_TE are only added to here and must be 0 on entry.
void MCIM_T::CalcuRC_3D(long t) {
    const long R = TriNum(t);
    const bool env = _env_num > 1;
    const bool dom = !_ddd.empty();
    const double V = _VP[t];
    for (auto* v : {&_h2_T, &_h2_T2}) grow(*v, t + 1);
    if (env)
        for (auto* v : {&_h2_TE, &_h2_T2E}) grow(*v, t + 1);
    // The cumulative totals continue from those of the pair stage, so they cover QTL, pairs and
    // triplets.
    _h2_T2[t] = at(_h2_I2, t);
    if (env) _h2_T2E[t] = at(_h2_I2E, t);
    for (long k = 0; k < R; ++k) {
        _aaa_h2[t][k] = HeritFunc::share(_aaa_h2[t][k], V);
        _h2_T[t] += _aaa_h2[t][k];
        _h2_T2[t] += _aaa_h2[t][k];
        if (dom) {
            _ddd_h2[t][k] = HeritFunc::share(_ddd_h2[t][k], V);
            // Dominance triplets count towards the triplet total only; _h2_T2 is reported as
            // h^2(A+AA+AAA) and takes just the additive terms.
            _h2_T[t] += _ddd_h2[t][k];
        }
        if (env) {
            // Cell 0, the sum over environments, is converted along with the single cells, so it
            // can be added to the totals directly.
            for (double& x : _aaae_h2[t][k]) x = HeritFunc::share(x, V);
            _h2_TE[t] += _aaae_h2[t][k][0];
            _h2_T2E[t] += _aaae_h2[t][k][0];
            if (dom) {
                for (double& x : _ddde_h2[t][k]) x = HeritFunc::share(x, V);
                _h2_TE[t] += _ddde_h2[t][k][0];
            }
        }
    }
}

// Appends the triplet texts to what the pair engine writes. A trait whose triplets are all hidden
// ends with an empty text, as neither heading nor rows are written.
void MCIM_T::OutputRC(long precision, long width) {
    MCIM_I::OutputRC(precision, width);
    _tri_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    for (long t = 0; t < _trait_num; ++t) {
        const long R = TriNum(t);
        if (R <= 0) continue;
        std::ostringstream os;
        table_format(os, precision);
        if (rows_at(_tri_rows, t).size() >= 2) {
            os << "_3D_heritability\n"
               << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(10) << "QTL_k"
               << std::setw(static_cast<int>(width)) << "h^2(aaa)" << "\n";
        }
        for (long k = 0; k < R; ++k) {
            if (_tri_shown[t][k] != 1) continue;
            // The stored order of the loci, as the selection keeps them.
            for (int m = 0; m < 3; ++m) OutputQTLName(os, 10, _tri_itvl[t][m][k]);
            OutputOneRC(_aaa_p[t][k], _aaa_h2[t][k], os, width);
            os << "\n";
        }
        _tri_RC_txt[t] = os.str();
    }
}

// Writes two groups of lines per trait. The first is unconditional and pools pairs with triplets,
// so 0.12 and 0.05 appear as 0.17; the second splits them and leaves out each stage that has no
// shown effect.
void MCIM_T::OutputVarComp(long precision, long width) {
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    const bool env = _env_num > 1;
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        table_format(os, precision);
        var_comp_head(os, t);
        VarCells cells{{"h^2(A)", at(_h2_A, t)}};
        if (env) cells.push_back({"h^2(AE)", at(_h2_AE, t)});
        cells.push_back({"h^2(I+T)", at(_h2_I, t) + at(_h2_T, t)});
        if (env) cells.push_back({"h^2(IE+TE)", at(_h2_IE, t) + at(_h2_TE, t)});
        cells.push_back({"V(e)/V(P)", at(_Ve_VP, t)});
        var_comp_lines(os, cells, width);

        // Two entries mean a heading and at least one effect row.
        const bool rows_1D = rows_at(_QTL_rows, t).size() >= 2;
        const bool rows_2D = rows_at(_epi_rows, t).size() >= 2;
        const bool rows_3D = rows_at(_tri_rows, t).size() >= 2;
        cells.clear();
        auto cell = [&](bool on, const char* label, double v) {
            if (on) cells.push_back({label, v});
        };
        cell(rows_1D, "h^2(A)", at(_h2_A, t));
        cell(rows_2D, "h^2(I)", at(_h2_I, t));
        cell(rows_3D, "h^2(T)", at(_h2_T, t));
        cell(rows_2D, "h^2(A+AA)", at(_h2_I2, t));
        cell(rows_3D, "h^2(A+AA+AAA)", at(_h2_T2, t));
        if (env) {
            cell(rows_1D, "h^2(AE)", at(_h2_AE, t));
            cell(rows_2D, "h^2(IE)", at(_h2_IE, t));
            cell(rows_3D, "h^2(TE)", at(_h2_TE, t));
            cell(rows_2D, "h^2(AE+AAE)", at(_h2_I2E, t));
            cell(rows_3D, "h^2(AE+AAE+AAAE)", at(_h2_T2E, t));
        }
        var_comp_lines(os, cells, width);
        _var_comp_txt[t] = os.str();
    }
}
