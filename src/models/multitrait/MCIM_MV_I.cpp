/*
 * Fits models with QTL and epistatic pairs to each trait of each set and writes the report of
 * every trait. Entry t of the base engine's tables is a workspace that the traits of set t use in
 * turn: load_trait empties it, pair_trait_mdl fits the model, and keep_trait copies results and
 * texts to the tables indexed by set and trait. fit_set_traits drives this cycle for the plain
 * engine and, through fit_dominance_traits, for the engines with dominance, which add their own
 * tables and heterosis by callback. The report is put together from TraitParts callbacks that read
 * only what was kept.
 */
#include "models/multitrait/MCIM_MV_I.h"

#include <algorithm>
#include <iostream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "models/dominance/HetFunc.h"
#include "models/dominance/MCIM_D.h"
#include "selection/mk_slct.h"
#include "stats/mixed_model.h"

MCIM_MV_I::MCIM_MV_I(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_I() {}

MCIM_MV_I::MCIM_MV_I() = default;

MCIM_MV_I::~MCIM_MV_I() = default;

// The trait is selected first, then whatever the previous trait left in entry t is emptied. Names
// qualified with MCIM are the workspace; the tables of the same name in MCIM_MV hold the finished
// traits and are not touched.
void MCIM_MV_I::load_trait(long t, long j) {
    use_trait(t, j);
    MCIM::_QTL_rows[t].clear();
    _QTL_shown[t].clear();
    MCIM::_epi_rows[t].clear();
    _epi_shown[t].clear();
    // The heritability steps add into these and keep what a component that
    // is not significant holds: every trait starts from nothing.
    for (Vec* v : {&this->MCIM::_VP, &this->MCIM::_Ve_VP, &this->MCIM::_h2_A, &_h2_I, &_h2_I2}) (*v)[t] = 0.0;
    _a_h2[t].clear();
    _aa_h2[t].clear();
    // The same for the dominance and environment kinds, when the model has
    // them.
    for (Vec* v : {&this->MCIM::_h2_AE, &_h2_IE, &this->MCIM::_h2_D, &this->MCIM::_h2_DE})
        if (t < static_cast<long>(v->size())) (*v)[t] = 0.0;
    // The size check matters because a model without these kinds may leave their tables unsized,
    // and indexing them would then run past the end.
    for (std::vector<Vec>* v : {&_d_h2, &_ad_h2, &_da_h2, &_dd_h2})
        if (t < static_cast<long>(v->size())) (*v)[t].clear();
    for (std::vector<Mat>* v : {&_ae_h2, &_aae_h2, &_de_h2, &_ade_h2, &_dae_h2, &_dde_h2})
        if (t < static_cast<long>(v->size())) (*v)[t].clear();
}

// Copies entry t before the next trait reuses it. The texts come last, through the virtual
// trait_texts, so that a derived engine can compose its own.
void MCIM_MV_I::keep_trait(long t, long j, long precision) {
    keep_additive_trait(t, j);
    _AA_eff[t][j] = _aa[t];
    _AA_P[t][j] = _aa_p[t];
    _AA_h2[t][j] = _aa_h2[t];
    _h2_I_MV[t][j] = _h2_I[t];
    _h2_A_AA[t][j] = _h2_I2[t];
    MCIM_MV::_QTL_rows[t][j] = MCIM::_QTL_rows[t];
    MCIM_MV::_epi_rows[t][j] = MCIM::_epi_rows[t];
    _QTL_sig[t][j] = _QTL_shown[t];
    _epi_sig[t][j] = _epi_shown[t];
    const CountFor sets(_trait_num, t + 1);
    trait_texts(t, j, precision);
}

void MCIM_MV_I::trait_texts(long t, long j, long precision) {
    // Qualified because this class overrides both with empty bodies; an unqualified call would
    // leave the previous texts in place.
    MCIM_I::OutputRC(precision, 15);
    MCIM_I::OutputVarComp(precision, 15);
    _RC_text[t][j] = _QTL_RC_txt[t];
    _RC_2D_text[t][j] = _epi_RC_txt[t];
    _VarComp_text[t][j] = _var_comp_txt[t];
}

void MCIM_MV_I::full_mdl(long precision) {
    StartCovComp();
    fit_set_traits(precision, {EffKind::a, EffKind::aa}, false, nullptr);
    for (long t = 0; t < _trait_num; ++t)
        if (_set_trait_num[t] >= 2) CovComp(t);
    OutputCorrCoeff(g_precision, 15);
}

// The callback keep runs after keep_trait, while entry t still holds trait j, so it may read both
// the workspace and the kept tables. StartCovComp has to be called before this method and CovComp
// after it, as both callers do.
void MCIM_MV_I::fit_set_traits(long precision, const EffKinds& kinds, bool env,
                               const std::function<void(long, long)>& keep) {
    // Sizes the base engine's workspace; the tables of the group, indexed by set and trait, follow
    // below.
    size_pair_model_tables(kinds, env);

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _set_trait_num.assign(T, 0);
    for (auto* v : {&_A_eff, &_A_P, &_A_h2, &_AA_eff, &_AA_P, &_AA_h2}) v->assign(T, Mat());
    for (auto* v : {&_Miu_MV, &this->MCIM_MV::_VP, &_VG_VP, &_VGE_VP, &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A, &_h2_I_MV,
                    &_h2_A_AA, &_r_P, &_r_G, &_r_E})
        v->assign(T, Vec());
    MCIM_MV::_QTL_rows.assign(T, {});
    MCIM_MV::_epi_rows.assign(T, {});
    for (auto* v : {&_RC_text, &_RC_2D_text, &_VarComp_text}) v->assign(T, {});
    _QTL_sig.assign(T, {});
    _epi_sig.assign(T, {});
    _QTL_never_sig.assign(T, LVec());
    _epi_never_sig.assign(T, LVec());
    _Corr_text.assign(T, std::string());

    for (long t = 0; t < _trait_num; ++t) {
        const long k = static_cast<long>(trait_names(t).size());
        // Set before fit_later_traits_ahead, which reads the number of traits from here.
        _set_trait_num[t] = k;
        const std::size_t K = static_cast<std::size_t>(k);
        for (auto* v : {&_A_eff, &_A_P, &_A_h2, &_AA_eff, &_AA_P, &_AA_h2}) (*v)[t].assign(K, Vec());
        for (auto* v : {&_Miu_MV, &this->MCIM_MV::_VP, &_VG_VP, &_VGE_VP, &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A, &_h2_I_MV,
                        &_h2_A_AA})
            (*v)[t].assign(K, 0.0);
        MCIM_MV::_QTL_rows[t].assign(K, {});
        MCIM_MV::_epi_rows[t].assign(K, {});
        for (auto* v : {&_RC_text, &_RC_2D_text, &_VarComp_text}) (*v)[t].assign(K, std::string());
        _QTL_sig[t].assign(K, LVec());
        _epi_sig[t].assign(K, LVec());

        // This step may leave entry t on the set's last trait. The loop below starts with
        // load_trait(t, 0), which selects the first one again.
        fit_later_traits_ahead(t, kinds, env);
        for (long j = 0; j < k; ++j) {
            load_trait(t, j);
            pair_trait_mdl(t, precision, kinds, nullptr, nullptr, env);
            keep_trait(t, j, precision);
            if (keep) keep(t, j);
        }
        MCIM::_Y[t].clear();  // the set's observations are _obs_MV

        fit_ahead({});
        const long nq = _QTL_num[t], np = EpiNum(t);
        // A QTL is listed when no trait of the set shows it. Flags 0, 1, 0 over three traits sum
        // to 1 and keep it out; 0, 0, 0 puts it in. hidden_pairs relies on the matching list for
        // pairs to tell the two cases apart.
        for (long q = 0; q < nq; ++q) {
            long shown = 0;
            for (long j = 0; j < k; ++j) shown += _QTL_sig[t][j][q];
            if (shown == 0) _QTL_never_sig[t].push_back(q);
        }
        for (long p = 0; p < np; ++p) {
            long shown = 0;
            for (long j = 0; j < k; ++j) shown += _epi_sig[t][j][p];
            if (shown == 0) _epi_never_sig[t].push_back(p);
        }
    }
}

// Builds the models of traits 1 to k - 1 and hands them over together; trait 0 is left out because
// the caller fits it next. A set with one trait has nothing to prepare.
void MCIM_MV_I::fit_later_traits_ahead(long t, const EffKinds& kinds, bool env) {
    const long k = _set_trait_num[t];
    // Models with crossed background factors take the level jackknife.
    if (fit_ahead_workers(k - 1) == 0 || !_data->background_factors(t).empty()) return;
    std::vector<std::unique_ptr<mixed_model>> later;
    for (long j = 1; j < k; ++j) {
        // The trait must be selected before its model is built, as the model is made from what
        // entry t holds at that moment.
        use_trait(t, j);
        later.push_back(QTL_model(t, pair_layout(t, kinds, env)));
    }
    fit_ahead(std::move(later));
}

// Empty on purpose of the cycle above: once all traits are fitted, entry t holds only the last
// one, so the texts are composed in trait_texts instead. The same holds for OutputVarComp.
void MCIM_MV_I::OutputRC(long, long) {}

void MCIM_MV_I::OutputVarComp(long, long) {}

// Collects the pairs that trait j does not show but another trait of the set does. With flags 0
// for trait 0 and 1 for trait 1, the pair is hidden for trait 0; a pair that no trait shows is
// skipped. The two interval lists run parallel to hidden, one per locus.
void MCIM_MV_I::hidden_pairs(long t, long j, LVec& hidden, std::vector<LVec>& itvl) const {
    hidden.clear();
    itvl.assign(2, LVec());
    const LVec& never = _epi_never_sig[t];
    for (long p = 0; p < EpiNum(t); ++p) {
        if (_epi_sig[t][j][p] != 0) continue;
        if (std::find(never.begin(), never.end(), p) != never.end()) continue;
        hidden.push_back(p);
        itvl[0].push_back(_epi_itvl[t][0][p]);
        itvl[1].push_back(_epi_itvl[t][1][p]);
    }
}

// Writes the set's joint 2D surface as seen by one trait: around each hidden pair the peak is cut
// down to the critical value, since that peak belongs to other traits of the set.
void MCIM_MV_I::output_2D_F_val(long t, const LVec& hidden, std::ostream& os) const {
    if (!has_grid_2D(t)) return;
    const Vec& F0 = _F_2D[t];
    const double crit = _crt_F_2D[t];
    // The cuts go into a copy while all comparisons read F0, so flattening one pair does not
    // change the extent found for the next.
    Vec F(F0);
    const LVec& ix = _itvl_2D[t][0];
    const LVec& iy = _itvl_2D[t][1];
    const long nx = static_cast<long>(ix.size()), ny = static_cast<long>(iy.size());
    const ScanFunc::AxisEdges ex{ix}, ey{iy};
    // The test point of a locus on one axis of the grid, or -1.
    auto point = [](const LVec& iv, const Vec& pos, long itvl, double at) {
        // Both the interval and the position must match; positions are compared with a tolerance
        // because they are floating-point values.
        for (std::size_t u = 0; u < iv.size(); ++u)
            if (iv[u] == itvl && CommFunc::FloatEqual(pos[u], at)) return static_cast<long>(u);
        return -1L;
    };
    for (long p : hidden) {
        const long x = point(ix, _pos_2D[t][0], _epi_itvl[t][0][p], _epi_pos[t][0][p]);
        const long y = point(iy, _pos_2D[t][1], _epi_itvl[t][1][p], _epi_pos[t][1][p]);
        // The surface is stored row by row: with ny = 5, the point x = 2, y = 3 is element 13. A
        // pair that is off the grid or whose own value is below the threshold has no peak to cut.
        if (x < 0 || y < 0 || F0[x * ny + y] < crit) continue;
        // Finds the extent along the first axis with the second locus held at y; the edge tests
        // keep the run within its linkage group. The second axis is treated the same way with x
        // held fixed.
        const auto rows = ScanFunc::level_run(
            nx, x, [&](long u) { return F0[u * ny + y] > crit; },
            [&](long u) { return ex.left(u) && _data->left_LG_edge(ix[u]); },
            [&](long u) { return ex.right(u) && _data->right_LG_edge(ix[u] + 1); });
        const auto cols = ScanFunc::level_run(
            ny, y, [&](long v) { return F0[x * ny + v] > crit; },
            [&](long v) { return ey.left(v) && _data->left_LG_edge(iy[v]); },
            [&](long v) { return ey.right(v) && _data->right_LG_edge(iy[v] + 1); });
        // The cut is the full rectangle of the two runs, whatever the value of a single cell: rows
        // 2 to 4 and columns 1 to 2 set six cells to the threshold.
        for (long u = rows.first; u <= rows.second; ++u)
            for (long v = cols.first; v <= cols.second; ++v) F[u * ny + v] = crit;
    }
    write_2D_F_val(t, F, os);
}

void MCIM_MV_I::output(std::ostream& os, long precision, long, bool show_selector, bool show_plot) {
    output_traits(os, precision, pair_trait_parts(show_selector, show_plot));
}

// The callbacks capture this object and run later, from output_traits, so the parts must not
// outlive the engine. The flags are captured by value.
MCIM_MV::TraitParts MCIM_MV_I::pair_trait_parts(bool show_selector, bool show_plot) {
    TraitParts parts;
    // Every writer of the pair engines leaves one empty line after the trait line.
    parts.blank_after_trait = true;
    parts.plots = [this, show_selector, show_plot](long t, long j, std::ostream& out) {
        LVec hidden_q, itvl_q, hidden_p;
        std::vector<LVec> itvl_p;
        // The hidden loci differ from trait to trait, so they are worked out anew at each call and
        // shared by the selector and plot sections below.
        hidden_QTL(t, j, hidden_q, itvl_q);
        hidden_pairs(t, j, hidden_p, itvl_p);
        if (show_selector) {
            _mk_slct->output(t, itvl_q, out, 2);
            _mk_slct->output(t, itvl_p, out, 2);
        }
        if (show_plot) {
            MCIM_MV::output_1D_F_val(t, hidden_q, out, 2);
            if (g_2D_scan) output_2D_F_val(t, hidden_p, out);
        }
        if (g_ShowAll_1D) Output_1D_scan(t, levelled_1D(t, hidden_q), out, 2);
    };
    // Variance components are shown when the trait has rows of either sort; a trait with pairs but
    // no QTL rows still gets them.
    parts.var_comp_shown = [this](long t, long j) {
        return !MCIM_MV::_QTL_rows[t][j].empty() || !MCIM_MV::_epi_rows[t][j].empty();
    };
    parts.after_rc = [this](long t, long j, std::ostream& out) {
        // A set without pairs writes nothing here, not even the empty line.
        if (EpiNum(t) <= 0) return;
        if (g_ShowAllPeaks && g_2D_scan && t < static_cast<long>(_all_peaks_txt_2D.size())) out << _all_peaks_txt_2D[t];
        const std::vector<std::string>& pairs = MCIM_MV::_epi_rows[t][j];
        // The effect table needs at least two rows; with fewer, its title is left out too, while
        // the heritability text below is still written.
        if (pairs.size() >= 2) {
            out << "_2D_effect" << std::endl;
            for (const std::string& r : pairs) out << r << std::endl;
        }
        out << std::endl << _RC_2D_text[t][j] << std::endl;
    };
    return parts;
}

// ---------------------------------------------------------------------------
// The engines with dominance
// ---------------------------------------------------------------------------

void MCIM_MV_I::size_env_results() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (auto* v : {&_AE_eff, &_AE_P, &_AE_h2, &_AAE_eff, &_AAE_P}) v->assign(T, {});
    _env_eff_MV.assign(T, Mat());
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = trait_names(t).size();
        for (auto* v : {&_AE_eff, &_AE_P, &_AE_h2, &_AAE_eff, &_AAE_P}) (*v)[t].assign(K, Mat());
        _env_eff_MV[t].assign(K, Vec());
    }
}

void MCIM_MV_I::keep_env_results(long t, long j) {
    _env_eff_MV[t][j] = _env_eff[t];
    _AE_eff[t][j] = _ae[t];
    _AE_P[t][j] = _ae_p[t];
    _AE_h2[t][j] = _ae_h2[t];
    _AAE_eff[t][j] = _aae[t];
    _AAE_P[t][j] = _aae_p[t];
}

// Sizes the tables beyond A and AA, fits all traits through fit_set_traits, and copies the
// additional kinds in its callback. Correlations and the closing texts need every trait and
// therefore come last, heterosis texts at the very end.
void MCIM_MV_I::fit_dominance_traits(long precision, const EffKinds& pair_kinds, bool env,
                                     const std::function<void(long, long)>& heterosis,
                                     const std::function<void()>& heterosis_texts) {
    StartCovComp();
    EffKinds kinds{EffKind::a, EffKind::d};
    // Gives the full model: pair kinds AA and AD, for example, lead to the order A, D, AA, AD.
    kinds.insert(kinds.end(), pair_kinds.begin(), pair_kinds.end());
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // The group tables of the kinds beyond A and AA (which the pair engine
    // keeps); those of a kind that the model does not hold stay empty.
    struct Kept {
        EffKind kind;
        std::vector<Mat>*eff, *p, *h2;
        std::vector<std::vector<Mat>>*env, *env_p;
    };
    const std::vector<Kept> kept = {{EffKind::d, &_D_eff, &_D_P, &_D_h2, &_DE_eff, &_DE_P},
                                    {EffKind::ad, &_AD_eff, &_AD_P, &_AD_h2, &_ADE_eff, &_ADE_P},
                                    {EffKind::da, &_DA_eff, &_DA_P, &_DA_h2, &_DAE_eff, &_DAE_P},
                                    {EffKind::dd, &_DD_eff, &_DD_P, &_DD_h2, &_DDE_eff, &_DDE_P}};
    this->MCIM_MV::_h2_D.assign(T, Vec());
    // Every kind is sized, held by the model or not, so that reading an entry by set and trait
    // finds an empty vector instead of running past the end. pair_heterosis depends on this for
    // DD.
    for (const Kept& k : kept) {
        for (std::vector<Mat>* v : {k.eff, k.p, k.h2}) v->assign(T, Mat());
        for (std::vector<std::vector<Mat>>* v : {k.env, k.env_p}) v->assign(T, {});
    }
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = trait_names(t).size();
        this->MCIM_MV::_h2_D[t].assign(K, 0.0);
        for (const Kept& k : kept) {
            for (std::vector<Mat>* v : {k.eff, k.p, k.h2}) (*v)[t].assign(K, Vec());
            for (std::vector<std::vector<Mat>>* v : {k.env, k.env_p}) (*v)[t].assign(K, Mat());
        }
    }
    if (env) {
        size_env_results();
        _DE_h2.assign(T, {});
        for (long t = 0; t < _trait_num; ++t) _DE_h2[t].assign(trait_names(t).size(), Mat());
    }

    fit_set_traits(precision, kinds, env, [&](long t, long j) {
        for (const Kept& k : kept) {
            // Kinds outside the model have no results to copy. With AA as the only pair kind, just
            // D passes, and the AD, DA and DD entries stay empty.
            if (std::find(kinds.begin(), kinds.end(), k.kind) == kinds.end()) continue;
            const KindTables own = tables_of(k.kind);
            (*k.eff)[t][j] = (*own.est)[t];
            (*k.p)[t][j] = (*own.p)[t];
            (*k.h2)[t][j] = (*own.h2)[t];
            if (!env) continue;
            (*k.env)[t][j] = (*own.env)[t];
            (*k.env_p)[t][j] = (*own.env_p)[t];
        }
        // A trait model without QTL leaves h^2(D) unsized.
        const Vec& h2_D = this->MCIM::_h2_D;
        this->MCIM_MV::_h2_D[t][j] = t < static_cast<long>(h2_D.size()) ? h2_D[t] : 0.0;
        if (env) {
            keep_env_results(t, j);
            _DE_h2[t][j] = _de_h2[t];
        }
        // Comes after all copies because heterosis is computed from trait j's kept tables, not
        // from the workspace.
        heterosis(t, j);
    });
    for (long t = 0; t < _trait_num; ++t)
        if (_set_trait_num[t] >= 2) CovComp(t);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    OutputCorrCoeff(g_precision, 15);
    heterosis_texts();
}

// All three composers write to entry t, so their texts are copied to trait j before another trait
// is loaded.
void MCIM_MV_I::dominance_trait_texts(long t, long j, long precision, const EffKinds& pair_kinds, bool env) {
    heritability_1D(precision, 15, {EffKind::a, EffKind::d}, env);
    heritability_items(precision, 15, pair_kinds, env);
    epi_var_comp(precision, 15, true, env);
    _RC_text[t][j] = _QTL_RC_txt[t];
    _RC_2D_text[t][j] = _epi_RC_txt[t];
    _VarComp_text[t][j] = _var_comp_txt[t];
}

void MCIM_MV_I::output_with_heterosis(std::ostream& os, long precision, bool show_selector, bool show_plot, const char* label,
                                      const std::vector<std::vector<std::string>>& HR,
                                      const std::vector<std::vector<std::string>>& QTL_HR,
                                      const std::vector<std::vector<std::string>>& epi_HR) {
    // Takes the plain pair report and inserts the heterosis sections. The text tables are captured
    // by reference, which holds because output_traits uses the parts before this method returns.
    TraitParts parts = pair_trait_parts(show_selector, show_plot);
    parts.label = label;
    parts.after_var_comp = [&HR](long t, long j, std::ostream& out) { out << HR[t][j] << std::endl; };
    // A copy of the pair section is kept before the member is replaced; the new callback calls it
    // between the QTL heterosis and the pair heterosis.
    const auto pairs = parts.after_rc;
    parts.after_rc = [this, pairs, &QTL_HR, &epi_HR](long t, long j, std::ostream& out) {
        out << QTL_HR[t][j] << std::endl;
        pairs(t, j, out);
        // Only the engines with the dominance-related epistasis keep pair
        // heterosis texts.
        if (EpiNum(t) > 0 && t < static_cast<long>(epi_HR.size()) && j < static_cast<long>(epi_HR[t].size()))
            out << epi_HR[t][j] << std::endl;
    };
    output_traits(os, precision, parts);
}

// Only AA and DD estimates go in, along with the loci's positions and trait j's significance
// flags; the flags decide which pairs get a value.
void MCIM_MV_I::pair_heterosis(long t, long j, Vec& Hr) const {
    HetFunc::pairs_heterosis(*_data, _epi_itvl[t][0], _epi_pos[t][0], _epi_itvl[t][1], _epi_pos[t][1], _AA_eff[t][j],
                             _DD_eff[t][j], _epi_sig[t][j], Hr);
}

void MCIM_MV_I::pair_env_heterosis(long t, long j, Mat& Hr) const {
    HetFunc::pairs_env_heterosis(*_data, _epi_itvl[t][0], _epi_pos[t][0], _epi_itvl[t][1], _epi_pos[t][1],
                                 _AAE_eff[t][j], _DDE_eff[t][j], _epi_sig[t][j], Hr);
}

// A null Hr_e means one environment: the heading is made for a single column and each line
// receives the empty vector in place of environment values.
void MCIM_MV_I::pair_heterosis_texts(long precision, long width, const std::vector<Mat>& Hr,
                                     const std::vector<std::vector<Mat>>* Hr_e,
                                     std::vector<std::vector<std::string>>& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), {});
    // A named empty vector lets the conditional below refer to an existing object in both cases,
    // without copying a row.
    static const Vec none;
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            std::string s;
            if (MCIM_MV::_epi_rows[t][j].size() >= 2) s = HetFunc::epi_het_head(Hr_e ? _env_num : 1, width);
            for (long k = 0; k < EpiNum(t); ++k)
                if (_epi_sig[t][j][k] == 1)
                    s += HetFunc::epi_het_line(QTL_name(_epi_itvl[t][0][k]), QTL_name(_epi_itvl[t][1][k]),
                                               Hr[t][j][k], Hr_e ? (*Hr_e)[t][j][k] : none, precision, width);
            // Pushed even when empty: the position in out[t] is the trait's index, and the report
            // looks the text up by it.
            out[t].push_back(s);
        }
}
