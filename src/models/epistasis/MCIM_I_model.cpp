// Final model of the epistasis engine: every QTL's additive effect and every
// pair's additive-by-additive effect of a trait in one mixed model, their
// heritabilities, and the report of the engine.
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"
#include "models/dominance/HetFunc.h"
#include "models/epistasis/MCIM_I.h"
#include "stats/mixed_model.h"

namespace {

using RptFunc::rows_at;
using RptFunc::table_format;

}  // namespace

// Builds the design column of effect i of kind k into x. For a pair kind, i indexes the trait's
// pair lists: locus i's code goes into x, locus j's into a local vector, and x ends as their
// product, row by row.
void MCIM_I::effect_column(EffKind k, long t, long i, Vec& x) const {
    // The pair tables are indexed by pair, so a kind of another number of loci has to leave before
    // they are read.
    if (loci_of(k) != 2) {
        MCIM::effect_column(k, t, i, x);
        return;
    }
    // Locus i's code of the kind's first letter times locus j's of its second:
    // AD is xA_i xD_j, DA is xD_i xA_j.
    const bool dom_i = k == EffKind::da || k == EffKind::dd;
    // AA sets neither flag, so both loci then take their additive codes; DD sets both.
    const bool dom_j = k == EffKind::ad || k == EffKind::dd;
    Vec xj;
    if (dom_i)
        xD(x, t, _epi_itvl[t][0][i], _epi_pos[t][0][i]);
    else
        xA_inter(x, t, _epi_itvl[t][0][i], _epi_pos[t][0][i]);
    if (dom_j)
        xD(xj, t, _epi_itvl[t][1][i], _epi_pos[t][1][i]);
    else
        xA_inter(xj, t, _epi_itvl[t][1][i], _epi_pos[t][1][i]);
    // The product is formed in place and runs over x's length, so both codes must cover the same
    // observations in the same order.
    for (std::size_t u = 0; u < x.size(); ++u) x[u] *= xj[u];
}

// The three texts come after the fit because they report estimates and heritabilities that
// pair_full_mdl stores trait by trait. The argument sets the precision of the effect rows, while
// the texts after the fit use g_precision.
void MCIM_I::full_mdl(long precision) {
    pair_full_mdl(precision, {EffKind::a, EffKind::aa}, nullptr);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

void MCIM_I::size_pair_tables() {
    const long T = _trait_num;
    for (auto* v : {&_epi_num}) grow(*v, T);
    for (auto* v : {&_h2_I, &_h2_I2}) grow(*v, T);
    grow(_epi_rows, T);
    grow(_epi_shown, T);
    // The copy has a leading index, of which slot 0 is used here; pair_trait_mdl stores each
    // trait's finished rows there.
    _epi_rows_copy.resize(1);
    grow(_epi_rows_copy[0], T);
    grow(_epi_itvl, T);
    grow(_epi_pos, T);
    grow(_epi_range, T);
}

// Gives trait t's pair tables the shape that the fit indexes without further checks, then counts
// its pairs. The outer tables must already reach t, which size_pair_tables sees to.
void MCIM_I::ready_pair_trait(long t) {
    // A trait that the 2D stage never reached has no pairs.
    if (_epi_itvl[t].size() < 2) _epi_itvl[t].resize(2);
    if (_epi_pos[t].size() < 2) _epi_pos[t].resize(2);
    // Four lists, two ends for each locus: 0 and 1 belong to the first locus, 2 and 3 to the
    // second.
    if (_epi_range[t].size() < 4) _epi_range[t].resize(4);
    // The count is taken from the first locus's list alone, so both loci's lists must have the
    // same length. A trait without pairs gets 0.
    _epi_num[t] = static_cast<long>(_epi_itvl[t][0].size());
    ready_QTL_trait(t);
}

// Sizes the tables for all traits first, then fits one model per trait. Derived engines extend the
// fit through two hooks: more_rows runs after the pair rows while the model still exists, after_rc
// once the trait's heritabilities are computed. Either may be null.
void MCIM_I::pair_full_mdl(long precision, const EffKinds& kinds, const std::function<void(long)>& after_rc,
                           const std::function<void(long, const mixed_model&, const EffLayout&)>& more_rows,
                           bool env) {
    size_pair_model_tables(kinds, env);
    for (long t = 0; t < _trait_num; ++t) pair_trait_mdl(t, precision, kinds, after_rc, more_rows, env);
}

void MCIM_I::size_pair_model_tables(const EffKinds& kinds, bool env) {
    size_QTL_tables(kinds, env);
    size_pair_tables();
    if (env)
        for (auto* v : {&_h2_IE, &_h2_I2E}) grow(*v, _trait_num);
}

// Fits trait t and works in a fixed order: layout, model, QTL rows, pair rows, the more_rows hook,
// variance components, heritabilities, the after_rc hook. The later steps use what the earlier
// ones store in the trait's tables.
void MCIM_I::pair_trait_mdl(long t, long precision, const EffKinds& kinds, const std::function<void(long)>& after_rc,
                            const std::function<void(long, const mixed_model&, const EffLayout&)>& more_rows,
                            bool env) {
    const long w = QTL_name_width();
    // A cell leaves eight characters beyond the decimals: a precision of 4 gives cells 12 wide.
    const long cw = precision + 8;
    EffKinds qtl_kinds, pair_kinds;
    // Splits the kinds by the table their cells belong to. Triplet kinds stay in the layout, and
    // so in the model, but get no rows here; more_rows receives the model and the layout for such
    // extra rows.
    for (EffKind k : kinds)
        if (loci_of(k) != 3) (loci_of(k) == 1 ? qtl_kinds : pair_kinds).push_back(k);

    std::ostringstream row;
    table_format(row, precision);
    Vec se_e;
    // This call also readies the trait through ready_pair_trait, which sets _epi_num[t], so the
    // counts below must be read after it.
    const EffLayout layout = pair_layout(t, kinds, env);
    const long Q = _QTL_num[t];
    const long P = _epi_num[t];
    // The model comes back as a raw pointer; the unique_ptr owns it and frees it at the end of
    // this trait, so nothing may keep a reference to it.
    std::unique_ptr<mixed_model> mm(fixed_QTL_model(t, layout));

    if (Q > 0) O_QTLHeadLine(t, w, cw);
    size_trait_effects(t, qtl_kinds, Q, env);
    size_trait_effects(t, pair_kinds, P, env);
    // Every item writes its fixed cells, then its interaction cells.
    auto cells = [&](long loci, const EffKinds& item_kinds, long k, std::ostream& os) {
        bool shown = fixed_effect_cells(*mm, layout, loci, t, k, os, precision, cw);
        // The environment call stands left of the || so that it runs even when the fixed effect is
        // already shown. The other way round, such a row would lose its interaction cells.
        if (env) shown = env_effect_cells(*mm, layout, item_kinds, t, k, os, precision, cw, se_e) || shown;
        return shown;
    };
    QTL_effect_rows(t, precision, w, cw, [&](long k, std::ostream& os) { return cells(1, qtl_kinds, k, os); });

    if (P > 0) O_EpiHeadLine(t, w, cw);
    for (long k = 0; k < P; ++k) {
        // Both loci go into the same row, each with its own two ends of the support interval.
        output_QTL_loc(_epi_itvl[t][0][k], _epi_pos[t][0][k], _epi_range[t][0][k], _epi_range[t][1][k], row, w, cw,
                       true);
        output_QTL_loc(_epi_itvl[t][1][k], _epi_pos[t][1][k], _epi_range[t][2][k], _epi_range[t][3][k], row, w, cw,
                       true);
        const bool shown = cells(2, pair_kinds, k, row);
        // A row is kept only when one of its cells is shown, but the flag is stored for every
        // pair. With three pairs of which the second is not shown, the flags are 1, 0, 1 while the
        // rows are the heading and two pairs, so a row's index is not its pair's index.
        if (shown) _epi_rows[t].push_back(row.str());
        _epi_shown[t].push_back(shown ? 1 : 0);
        // Empties the text for the next pair; the number format set by table_format stays with the
        // stream.
        row.str("");
    }
    // Copied once the rows are complete, heading included.
    _epi_rows_copy[0][t] = _epi_rows[t];
    if (more_rows) more_rows(t, *mm, layout);

    Vec var_comp;
    mm->var_cmp(var_comp);
    // CalcuRC reads the estimates and p-values of this trait, so it has to follow the rows, and
    // after_rc has to follow it to see finished heritabilities.
    CalcuRC(t, var_comp);
    if (after_rc) after_rc(t);
}

// Describes the model's columns: the kinds, the number of QTLs, pairs, triplets and cofactors, and
// whether environment groups are added. It changes state too, since it readies the trait's tables
// before counting.
EffLayout MCIM_I::pair_layout(long t, const EffKinds& kinds, bool env) {
    ready_pair_trait(t);
    bool triplets = false;
    for (EffKind k : kinds) triplets = triplets || loci_of(k) == 3;
    // Triplet kinds are fitted with the triplets of the trait's lists.
    const long R = triplets && t < static_cast<long>(_tri_itvl.size()) && _tri_itvl[t].size() == 3
                       ? static_cast<long>(_tri_itvl[t][0].size())
                       : 0;
    return EffLayout(kinds, _QTL_num[t], _epi_num[t], R, _cof_num, env);
}

// The heading has no environment columns, whatever the number of environments; an engine that
// writes interaction cells has to override it so that the heading matches its rows.
void MCIM_I::O_EpiHeadLine(long t, long loc_width, long width) { epi_head_line(t, {EffKind::aa}, false, loc_width, width); }

void MCIM_I::epi_head_line(long t, const EffKinds& kinds, bool env, long loc_width, long width) {
    // The heading goes in front, so it is row 0 even if rows are already there. Readers of the
    // rows rely on this: a list of one row is a heading without pairs and is not printed as a
    // table.
    _epi_rows[t].insert(_epi_rows[t].begin(), RptFunc::item_head_line(2, kinds, env ? _env_num : 0, loc_width, width));
}

// Computes the trait's heritabilities in two passes. The Obtain steps collect variance parts and
// build up _VP, the residual completes it, and only then can the Calcu steps turn parts into
// shares of it. Within each pass the 1D step comes first, as the 2D step builds on its results.
void MCIM_I::CalcuRC(long t, Vec& var_comp) {
    CalcuCoeff();
    grow(_VP, t + 1);
    grow(_Ve_VP, t + 1);
    ObtainRC_1D(t);
    ObtainRC_2D(t);
    add_residual_VP(t, var_comp);
    CalcuRC_1D(t);
    CalcuRC_2D(t);
}

// Turns the pair estimates of trait t into variance parts and adds their sum to _VP[t]. They stay
// in units of variance until CalcuRC_2D scales them.
void MCIM_I::ObtainRC_2D(long t) {
    const long P = EpiNum(t);
    const long E = _env_num;
    // Filled AD estimates mark an engine that also fits the dominance pair effects; without them
    // those tables must not be touched.
    const bool high = !_ad.empty();
    // Pair columns are made of centred additive codes: their coefficients.
    const double cA = InterCoeff(1.0), cD = DomiCoeff(1.0);
    Vec ca, cd;
    env_coeffs(t, ca, cd);
    inter_env_coeffs(t, ca);
    const std::size_t n = static_cast<std::size_t>(P);
    grow(_aa_h2, t + 1);
    _aa_h2[t].resize(n);
    if (high)
        for (auto* h : {&_ad_h2, &_da_h2, &_dd_h2}) {
            grow(*h, t + 1);
            (*h)[t].resize(n);
        }
    // With a single environment there is no interaction part, and its tables are left alone.
    if (E > 1) {
        for (auto* h : {&_aae_h2, &_ade_h2, &_dae_h2, &_dde_h2}) {
            if (!high && h != &_aae_h2) continue;
            grow(*h, t + 1);
            (*h)[t].resize(n);
            // Cell 0 holds the total over environments and cell e + 1 environment e: three
            // environments take four cells.
            for (Vec& v : (*h)[t]) v.resize(static_cast<std::size_t>(E + 1));
        }
    }
    // A component under the strict level: est^2 times both coefficients; one
    // that is not significant keeps what it holds.
    auto comp = [](double p, double est, double c1, double c2, double& out) {
        // The comparison is strict, so a p-value equal to the level does not count. An estimate of
        // 0.5 with both coefficients 0.5 gives 0.25 * 0.25 = 0.0625.
        if (g_SL_effect > p) out = est * est * c1 * c2;
    };
    double sum = 0;
    for (long k = 0; k < P; ++k) {
        comp(_aa_p[t][k], _aa[t][k], cA, cA, _aa_h2[t][k]);
        sum += _aa_h2[t][k];
        if (high) {
            // Each locus brings the coefficient of its own letter: AD pairs cA with cD, DA the
            // reverse, in step with the columns effect_column builds.
            comp(_ad_p[t][k], _ad[t][k], cA, cD, _ad_h2[t][k]);
            comp(_da_p[t][k], _da[t][k], cD, cA, _da_h2[t][k]);
            comp(_dd_p[t][k], _dd[t][k], cD, cD, _dd_h2[t][k]);
            sum += _ad_h2[t][k] + _da_h2[t][k] + _dd_h2[t][k];
        }
        if (E > 1) {
            for (long e = 0; e < E; ++e) {
                comp(_aae_p[t][k][e], _aae[t][k][e], ca[e], ca[e], _aae_h2[t][k][e + 1]);
                _aae_h2[t][k][0] += _aae_h2[t][k][e + 1];
                if (high) {
                    comp(_ade_p[t][k][e], _ade[t][k][e], ca[e], cd[e], _ade_h2[t][k][e + 1]);
                    comp(_dae_p[t][k][e], _dae[t][k][e], cd[e], ca[e], _dae_h2[t][k][e + 1]);
                    comp(_dde_p[t][k][e], _dde[t][k][e], cd[e], cd[e], _dde_h2[t][k][e + 1]);
                    _ade_h2[t][k][0] += _ade_h2[t][k][e + 1];
                    _dae_h2[t][k][0] += _dae_h2[t][k][e + 1];
                    _dde_h2[t][k][0] += _dde_h2[t][k][e + 1];
                }
            }
            // Only the totals in cell 0 enter the sum; adding the cells per environment as well
            // would count them twice.
            sum += _aae_h2[t][k][0];
            if (high) sum += _ade_h2[t][k][0] + _dae_h2[t][k][0] + _dde_h2[t][k][0];
        }
    }
    // Added to what _VP[t] already holds from the 1D step, not assigned.
    _VP[t] += sum;
}

// Scales the variance parts of ObtainRC_2D to shares of _VP[t], in place, and sums them over
// pairs. Because the tables are overwritten, running it twice on the same parts would scale them
// twice.
void MCIM_I::CalcuRC_2D(long t) {
    const long P = EpiNum(t);
    const bool env = _env_num > 1;
    const bool high = !_ad.empty();
    const double V = _VP[t];
    for (auto* v : {&_h2_A, &_h2_I, &_h2_I2}) grow(*v, t + 1);
    if (env)
        for (auto* v : {&_h2_AE, &_h2_IE, &_h2_I2E}) grow(*v, t + 1);
    // The combined totals start from the single-locus ones, so CalcuRC_1D must have run. With
    // _h2_A at 0.30 and two pairs whose AA shares are 0.05 and 0.10, _h2_I2 ends at 0.45.
    _h2_I2[t] = _h2_A[t];
    if (env) _h2_I2E[t] = _h2_AE[t];
    for (long k = 0; k < P; ++k) {
        _aa_h2[t][k] = HeritFunc::share(_aa_h2[t][k], V);
        _h2_I2[t] += _aa_h2[t][k];
        _h2_I[t] += _aa_h2[t][k];
        // The dominance pair shares count towards _h2_I but not _h2_I2, which stays additive plus
        // AA.
        if (high)
            for (auto* h : {&_ad_h2, &_da_h2, &_dd_h2}) {
                (*h)[t][k] = HeritFunc::share((*h)[t][k], V);
                _h2_I[t] += (*h)[t][k];
            }
        if (env) {
            for (auto* h : {&_aae_h2, &_ade_h2, &_dae_h2, &_dde_h2}) {
                if (!high && h != &_aae_h2) continue;
                // The total in cell 0 is scaled together with the environments' cells, so it
                // remains their sum, and it alone is added to _h2_IE.
                for (double& x : (*h)[t][k]) x = HeritFunc::share(x, V);
                _h2_IE[t] += (*h)[t][k][0];
            }
            _h2_I2E[t] += _aae_h2[t][k][0];
        }
    }
}

void MCIM_I::OutputRC(long precision, long width) {
    MCIM::OutputRC(precision, width);
    heritability_items(precision, width, {EffKind::aa}, false);
}

// A trait the table does not reach counts as having no pairs, so the loops over pairs need no
// check of their own.
long MCIM_I::EpiNum(long t) const { return t < static_cast<long>(_epi_num.size()) ? _epi_num[t] : 0; }

void MCIM_I::var_comp_head(std::ostream& os, long t) const {
    auto at = [t](const Vec& v) { return t < static_cast<long>(v.size()) ? v[t] : 0.0; };
    os << "_variance_components ( population mean: ";
    RptFunc::plain_or_dash(os, at(_miu));
    os << "\t" << "phenotypic variance: ";
    RptFunc::plain_or_dash(os, at(_VP));
    os << "\t" << "Total Heritability: ";
    // The total heritability is what the residual share leaves: a _Ve_VP of 0.4 prints 0.6.
    RptFunc::plain_or_dash(os, 1 - at(_Ve_VP));
    os << " )\n";
}

// Writes one line of labels and one of values, in the same order and width so that they line up.
void MCIM_I::var_comp_lines(std::ostream& os, const VarCells& cells, long width) {
    for (const auto& c : cells) os << std::setw(static_cast<int>(width)) << c.first;
    os << "\n";
    for (const auto& c : cells) RptFunc::ratio_cell(os, c.second, width);
    os << "\n";
}

void MCIM_I::OutputVarComp(long precision, long width) { epi_var_comp(precision, width, false, _env_num > 1); }

// Gathers each trait's totals and has them laid out as one text. A table that does not reach the
// trait, such as a dominance table in an additive engine, reads as 0.
void MCIM_I::epi_var_comp(long precision, long width, bool dominance, bool env) {
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    for (long t = 0; t < _trait_num; ++t) {
        auto at = [t](const Vec& v) { return t < static_cast<long>(v.size()) ? v[t] : 0.0; };
        RptFunc::EpiVarTotals v;
        v.miu = at(_miu);
        v.VP = at(_VP);
        v.Ve_VP = at(_Ve_VP);
        v.h2_A = at(_h2_A);
        v.h2_D = at(_h2_D);
        v.h2_AE = at(_h2_AE);
        v.h2_DE = at(_h2_DE);
        v.h2_I = at(_h2_I);
        v.h2_IE = at(_h2_IE);
        v.h2_A_AA = at(_h2_I2);
        v.h2_AE_AAE = at(_h2_I2E);
        // Two rows or more mean that at least one item stands below the heading.
        _var_comp_txt[t] = RptFunc::epi_var_comp_block(v, dominance, env, rows_at(_QTL_rows, t).size() >= 2,
                                                        rows_at(_epi_rows, t).size() >= 2, precision, width);
    }
}

// The sizes are tested from the outside in, so each index used is known to exist before it is
// read.
bool MCIM_I::has_grid_2D(long t) const {
    if (t >= static_cast<long>(_itvl_2D.size()) || _itvl_2D[t].size() < 2 || _pos_2D[t].size() < 2 ||
        _itvl_2D[t][0].empty() || t >= static_cast<long>(_F_2D.size()))
        return false;
    // A grid that does not match its axes would be read out of bounds.
    return _F_2D[t].size() == _itvl_2D[t][0].size() * _itvl_2D[t][1].size();
}

void MCIM_I::output_2D_F_val(long t, std::ostream& report) const {
    if (has_grid_2D(t)) write_2D_F_val(t, _F_2D[t], report);
}

// Writes the grid for the plot. The first locus indexes the grid's rows and is printed as the y
// axis, the second as the x axis, which is why iy goes under _interval_x.
void MCIM_I::write_2D_F_val(long t, const Vec& grid, std::ostream& report) const {
    const LVec& ix = _itvl_2D[t][0];
    const LVec& iy = _itvl_2D[t][1];
    report << "_plot_epistasis\n";
    report << "_critical_value " << (t < static_cast<long>(_crt_F_2D.size()) ? _crt_F_2D[t] : 0.0) << "\n";
    report << "_interval_x ";
    for (long v : iy) report << v << " ";
    report << ";\n_interval_y ";
    for (long v : ix) report << v << " ";
    report << ";\n_distance_x ";
    for (double v : _pos_2D[t][1]) report << v << " ";
    report << ";\n_distance_y ";
    for (double v : _pos_2D[t][0]) report << v << " ";
    report << ";\n";
    for (std::size_t x = 0; x < ix.size(); ++x) {
        // The grid is stored row by row: with four points on the second axis, cell (2, 1) is
        // element 2 * 4 + 1 = 9.
        for (std::size_t y = 0; y < iy.size(); ++y) report << grid[x * iy.size() + y] << " ";
        report << ";\n";
    }
    report << "\n";
}

// Supplies the pair sections that output_frame places in the report. The hooks capture this engine
// and read its tables when they are called, so the texts must be filled by then.
MCIM::FrameParts MCIM_I::epi_frame_parts() {
    FrameParts parts;
    if (g_2D_scan) parts.after_F = [this](long t, std::ostream& os) { output_2D_F_val(t, os); };
    parts.var_comp_shown = [this](long t) {
        return !rows_at(_QTL_rows, t).empty() || !rows_at(_epi_rows, t).empty();
    };
    parts.after_heritability = [this](long t, std::ostream& os) {
        // Leaves before item_texts, which would still write blank lines for a trait without pairs.
        if (EpiNum(t) <= 0) return;
        item_texts(os, t, g_ShowAllPeaks && g_2D_scan, _all_peaks_txt_2D, rows_at(_epi_rows, t), "_2D_effect",
                   _epi_RC_txt);
    };
    return parts;
}

// Writes one trait's peak list, effect table and heritability text, in that order. The first two
// may be left out; the last line is written in any case, empty when there is no text.
void MCIM_I::item_texts(std::ostream& os, long t, bool peaks, const std::vector<std::string>& peak_txt,
                        const std::vector<std::string>& rows, const char* heading,
                        const std::vector<std::string>& rc_txt) {
    if (peaks && t < static_cast<long>(peak_txt.size())) os << peak_txt[t];
    if (rows.size() >= 2) {
        os << heading << std::endl;
        for (const std::string& r : rows) os << r << std::endl;
    }
    os << std::endl << (t < static_cast<long>(rc_txt.size()) ? rc_txt[t] : std::string()) << std::endl;
}

void MCIM_I::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    table_format(report, precision);
    output_frame(report, plot_blocks, F_values, epi_frame_parts());
}

void MCIM_I::InitGen() {
    // Built afresh on every call, so a second prediction reads the same loci
    // and nothing grows.
    MCIM::InitGen();
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _sg_gen_4.resize(T);
    for (std::size_t t = 0; t < T; ++t) {
        // One list for each locus, filled in pair order, so entry k of both lists belongs to pair
        // k.
        _sg_gen_4[t].assign(2, LVec());
        const long P = EpiNum(static_cast<long>(t));
        for (long k = 0; k < P; ++k) {
            for (int m = 0; m < 2; ++m)
                _sg_gen_4[t][m].push_back(PredLocus(static_cast<long>(t), _epi_itvl[t][m][k], _epi_pos[t][m][k]));
        }
    }
    ParentGenCodes();
}

void MCIM_I::output_with_heterosis(std::ostream& report, long precision, bool plot_blocks, bool F_values,
                                   const std::vector<std::string>& HR, const std::vector<std::string>& QTL_HR,
                                   const std::vector<std::string>& epi_HR) {
    table_format(report, precision);
    FrameParts parts = epi_frame_parts();
    // The parts keep addresses, not copies, of the caller's texts, so these must live until
    // output_frame returns.
    parts.after_var_comp = &HR;
    parts.after_rc = &QTL_HR;
    // The pair hook is copied out before it is replaced; calling it through parts from inside the
    // new hook would make the new one call itself.
    const auto pairs = parts.after_heritability;
    parts.after_heritability = [this, pairs, &epi_HR](long t, std::ostream& os) {
        pairs(t, os);
        // Only the high-order engine fills the pair heterosis texts.
        if (EpiNum(t) > 0 && t < static_cast<long>(epi_HR.size())) os << epi_HR[t] << std::endl;
    };
    output_frame(report, plot_blocks, F_values, parts);
}

// Appends one value per pair to Hr without clearing it, so pairs follow whatever the caller put
// there. It reads _dd, so the trait's dominance-by-dominance estimates must be filled.
void MCIM_I::append_pair_heterosis(long t, Vec& Hr) const {
    for (long k = 0; k < EpiNum(t); ++k)
        Hr.push_back(HetFunc::pair_heterosis(*_data, _epi_itvl[t][0][k], _epi_pos[t][0][k], _epi_itvl[t][1][k],
                                             _epi_pos[t][1][k], _aa[t][k], _dd[t][k]));
}
