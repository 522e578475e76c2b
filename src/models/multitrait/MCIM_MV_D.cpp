/*
 * Fits a final model with a and d effects for each trait of each trait set, then derives
 * heterosis, report texts and hybrid predictions. fit_dom_sets drives the work: a trait is loaded
 * into the base engine's entry t, fitted there by a callback, copied to tables indexed [t][j], and
 * its heterosis is computed from the copies. The traits of a set share that one base entry, so
 * results must be copied out before the next trait is loaded. Texts are built after the last set,
 * and output places them in the report. Hybrid prediction starts from the superior lines, which
 * must be computed first.
 */
#include "models/multitrait/MCIM_MV_D.h"

#include <memory>

#include "common/GlobVarb.h"
#include "engine/PredFunc.h"
#include "engine/RptFunc.h"
#include "models/dominance/HetFunc.h"
#include "stats/mixed_model.h"

// MCIM, MCIM_MV and MCIM_D are virtual bases, so C++ runs these initializers only when MCIM_MV_D
// is the most-derived class. An engine derived from it has to pass d and partner to MCIM itself.
MCIM_MV_D::MCIM_MV_D(data* d, mk_slct* partner) : MCIM(d, partner), MCIM_MV(), MCIM_D() {}

MCIM_MV_D::MCIM_MV_D() = default;

MCIM_MV_D::~MCIM_MV_D() = default;

// ---------------------------------------------------------------------------
// Full model
// ---------------------------------------------------------------------------

void MCIM_MV_D::size_dom_tables(bool env) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // _set_trait_num[t] bounds the loops over j in the fit and text steps, so it is taken from the
    // set's trait names before anything is fitted.
    _set_trait_num.assign(T, 0);
    for (long t = 0; t < _trait_num; ++t) _set_trait_num[t] = static_cast<long>(trait_names(t).size());
    size_per_trait<Vec>({&_A_eff, &_A_P, &_A_h2, &_D_eff, &_D_P, &_D_h2, &_HMP_q, &_HBP_q, &_Hr_qq});
    size_per_trait<double>({&_Miu_MV, &this->MCIM_MV::_VP, &this->MCIM_MV::_VG_VP, &this->MCIM_MV::_VGE_VP,
                            &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A, &this->MCIM_MV::_h2_D,
                            &this->MCIM_MV::_h2_AE, &this->MCIM_MV::_h2_DE, &_QTL_HMP_sum, &_general_HMP,
                            &_QTL_HBP_sum, &_general_HBP, &_epi_Hr_sum},
                           0.0);
    size_per_trait<std::vector<std::string>>({&this->MCIM_MV::_QTL_rows});
    size_per_trait<std::string>({&_RC_text, &_VarComp_text, &_heterosis_text, &_QTL_heterosis_text});
    size_per_trait<LVec>({&_QTL_sig});
    // The interaction tables are sized here only with env. Code that runs without it must not
    // index them, which is why the heterosis texts pass an empty vector in one environment.
    if (env) {
        size_per_trait<Vec>(
            {&_env_eff_MV, &_QTL_HMP_env_sum, &_QTL_HBP_env_sum, &_epi_Hr_env_sum, &_env_HMP, &_env_HBP});
        size_per_trait<Mat>({&_AE_eff, &_AE_P, &_AE_h2, &_DE_eff, &_DE_P, &_DE_h2, &_HMP_qe, &_HBP_qe, &_Hr_qqe});
    }
    for (auto* v : {&_r_P, &_r_G, &_r_E}) v->assign(T, Vec());
    _QTL_never_sig.assign(T, LVec());
    _Corr_text.assign(T, std::string());
}

void MCIM_MV_D::load_dom_trait(long t, long j) {
    use_trait(t, j);
    // Entry t may still hold the rows and flags of the set's previous trait, which must not carry
    // over into this one. Both tables are indexed without a check, so they must already have an
    // entry t.
    MCIM::_QTL_rows[t].clear();
    _QTL_shown[t].clear();
    // The heritability steps add into these and keep what a component that
    // is not significant holds: every trait starts from nothing.
    for (Vec* v : {&this->MCIM::_VP, &this->MCIM::_Ve_VP, &this->MCIM::_h2_A, &this->MCIM::_h2_D,
                   &this->MCIM::_h2_AE, &this->MCIM::_h2_DE})
        if (t < static_cast<long>(v->size())) (*v)[t] = 0.0;
    // A table too short to have an entry t is skipped, so the same lists serve fits with and
    // without interaction effects.
    for (std::vector<Vec>* v : {&_a_h2, &_d_h2})
        if (t < static_cast<long>(v->size())) (*v)[t].clear();
    for (std::vector<Mat>* v : {&_ae_h2, &_de_h2})
        if (t < static_cast<long>(v->size())) (*v)[t].clear();
}

void MCIM_MV_D::keep_dom_trait(long t, long j, long name_width, long cell_width, bool env) {
    // Everything is copied rather than moved, and the fit must have finished: the next
    // load_dom_trait empties the heritabilities and rows of entry t.
    keep_additive_trait(t, j);
    _D_eff[t][j] = _d[t];
    _D_P[t][j] = _d_p[t];
    _D_h2[t][j] = _d_h2[t];
    MCIM_MV::_h2_D[t][j] = MCIM::_h2_D[t];
    if (env) {
        _AE_eff[t][j] = _ae[t];
        _AE_P[t][j] = _ae_p[t];
        _AE_h2[t][j] = _ae_h2[t];
        _DE_eff[t][j] = _de[t];
        _DE_P[t][j] = _de_p[t];
        _DE_h2[t][j] = _de_h2[t];
        _env_eff_MV[t][j] = _env_eff[t];
        MCIM_MV::_h2_AE[t][j] = MCIM::_h2_AE[t];
        MCIM_MV::_h2_DE[t][j] = MCIM::_h2_DE[t];
    }
    // The base model wrote its own head line before the rows of a set with
    // QTL; the trait's is this engine's.
    const std::vector<std::string>& rows = MCIM::_QTL_rows[t];
    // Only a set with QTL has a base head line to drop. Base rows {head, r1, r2} become {r1, r2},
    // and O_QTLHeadLine then makes them {new head, r1, r2}. With QTL but no base rows, the new
    // head line stands alone, so the text steps take a size of at least 2 to mean that a QTL row
    // exists.
    const bool head = _QTL_num[t] > 0 && !rows.empty();
    MCIM_MV::_QTL_rows[t][j].assign(rows.begin() + (head ? 1 : 0), rows.end());
    if (_QTL_num[t] > 0) O_QTLHeadLine(t, j, name_width, cell_width);
    _QTL_sig[t][j] = _QTL_shown[t];
}

void MCIM_MV_D::full_mdl(long precision) {
    const EffKinds kinds{EffKind::a, EffKind::d};
    size_QTL_tables(kinds, false);
    fit_dom_sets(precision, kinds, false, [&](long t) {
        // The unique_ptr owns the model and frees it when the callback ends, after its variance
        // components have gone to CalcuRC. The cell width precision + 8 must equal C in
        // fit_dom_sets, which sets the head line's cells: with precision 4 both are 12.
        std::unique_ptr<mixed_model> mm(fixed_QTL_rows(t, kinds, precision, QTL_name_width(), precision + 8));
        Vec var_comp;
        mm->var_cmp(var_comp);
        CalcuRC(t, var_comp);
    });
}

void MCIM_MV_D::fit_dom_sets(long precision, const EffKinds& kinds, bool env, const std::function<void(long)>& fit) {
    StartCovComp();
    const long W = QTL_name_width();
    const long C = precision + 8;
    size_dom_tables(env);
    for (long t = 0; t < _trait_num; ++t) {
        fit_later_QTL_traits_ahead(t, kinds, env);
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            // This order is required: fit(t) works on what load_dom_trait put into entry t,
            // keep_dom_trait saves it under [t][j], and CalcuHR reads only the saved effects and
            // flags. CalcuHR is virtual, so a derived engine adds its environment values at this
            // point.
            load_dom_trait(t, j);
            fit(t);
            keep_dom_trait(t, j, W, C, env);
            CalcuHR(t, j);
        }
        MCIM::_Y[t].clear();  // the set's observations are _obs_MV
        fit_ahead({});
        collect_never_sig(t);
        // A correlation needs two traits, so a set with a single trait skips this step.
        if (_set_trait_num[t] >= 2) CovComp(t);
    }
    dom_texts();
}

// The texts use g_precision and width 15, whatever precision was passed to full_mdl. The calls are
// virtual, so a derived engine's OutputRC decides whether the interaction groups appear.
void MCIM_MV_D::dom_texts() {
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    OutputCorrCoeff(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

// ---------------------------------------------------------------------------
// Heterosis
// ---------------------------------------------------------------------------

void MCIM_MV_D::CalcuFixHR(long t, long j) {
    Vec& mp = _HMP_q[t][j];
    Vec& bp = _HBP_q[t][j];
    mp.clear();
    bp.clear();
    // By the rule in the header, a kept QTL with a = 1 and d = 3 gets HMP = 3/2 = 1.5 and HBP =
    // 1.5 - 1 = 0.5.
    HetFunc::kept_heterosis(_A_eff[t][j], _D_eff[t][j], _QTL_sig[t][j], _QTL_num[t], mp, bp);
}

// Left empty because one environment has no interaction effects; engines with several environments
// override it.
void MCIM_MV_D::CalcuRandHR(long, long) {}

void MCIM_MV_D::CalcuHR(long t, long j) {
    // The per-QTL values must be filled first, since both totals are summed from them. With only
    // QTL effects in the model, the general values are the same sums.
    CalcuFixHR(t, j);
    const long n = _QTL_num[t];
    _QTL_HMP_sum[t][j] = _general_HMP[t][j] = HetFunc::first_sum(_HMP_q[t][j], n);
    _QTL_HBP_sum[t][j] = _general_HBP[t][j] = HetFunc::first_sum(_HBP_q[t][j], n);
}

// ---------------------------------------------------------------------------
// Texts and report
// ---------------------------------------------------------------------------

void MCIM_MV_D::O_QTLHeadLine(long t, long j, long name_width, long cell_width) {
    std::vector<std::string>& rows = MCIM_MV::_QTL_rows[t][j];
    const long env = _env_num > 1 ? _env_num : 0;
    // The line is inserted, not replaced, so a second call for the same trait would leave two head
    // lines.
    rows.insert(rows.begin(), RptFunc::item_head_line(1, {EffKind::a, EffKind::d}, env, name_width, cell_width));
}

void MCIM_MV_D::OutputRC(long precision, long width) { dom_rc_texts(precision, width, false); }

void MCIM_MV_D::dom_rc_texts(long precision, long width, bool env) {
    // The effect level is divided by the number of tests, so _test_num must not be zero: 0.05 over
    // 100 tests gives 0.0005. The cast keeps the division in floating point.
    const double level = g_SL_effect / static_cast<double>(_test_num);
    _RC_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _RC_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        const long n = _QTL_num[t];
        // A set without QTL keeps empty strings, one per trait, so [t][j] can still be indexed.
        if (n == 0) continue;
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            const LVec& kept = _QTL_sig[t][j];
            std::vector<std::vector<std::string>> names(kept.size());
            // The name list keeps one slot per QTL so that it stays aligned with kept and the
            // effect columns; a QTL that is not kept leaves its slot empty.
            for (std::size_t q = 0; q < kept.size(); ++q)
                if (kept[q] == 1) names[q] = {QTL_name(_QTL_itvl[t][q])};
            RptFunc::RCColumn a{EffKind::a, &_A_P[t][j], &_A_h2[t][j]};
            RptFunc::RCColumn d{EffKind::d, &_D_P[t][j], &_D_h2[t][j]};
            if (env) {
                a.env_p = &_AE_P[t][j];
                a.env_h2 = &_AE_h2[t][j];
                d.env_p = &_DE_P[t][j];
                d.env_h2 = &_DE_h2[t][j];
            }
            _RC_text[t][j] = RptFunc::rc_table("_1D_heritability", {"QTL"}, MCIM_MV::_QTL_rows[t][j].size() >= 2,
                                               names, kept, {a, d}, env ? _env_num : 0, precision, width,
                                               g_SL_effect, level);
        }
    }
}

void MCIM_MV_D::OutputVarComp(long precision, long width) {
    _VarComp_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _VarComp_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        // Unlike the heritability texts, this block is built for sets without QTL too; the row
        // count only tells it whether the trait has QTL rows.
        for (long j = 0; j < _set_trait_num[t]; ++j)
            _VarComp_text[t][j] = RptFunc::dom_var_comp_block(
                _Miu_MV[t][j], MCIM_MV::_VP[t][j], MCIM_MV::_Ve_VP[t][j], MCIM_MV::_h2_A[t][j],
                MCIM_MV::_h2_D[t][j], MCIM_MV::_h2_AE[t][j], MCIM_MV::_h2_DE[t][j], _env_num > 1,
                MCIM_MV::_QTL_rows[t][j].size() >= 2, precision, width);
    }
}

void MCIM_MV_D::OutputHR(long precision, long width) {
    // Stands in for the environment values in one environment. The conditional evaluates only the
    // chosen side, so the unsized interaction tables are not touched.
    static const Vec none;
    const bool env = _env_num > 1;
    _QTL_heterosis_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _QTL_heterosis_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            // Fewer than two rows means a head line at most, so the trait's text stays empty
            // instead of showing a heading with nothing below.
            if (MCIM_MV::_QTL_rows[t][j].size() < 2) continue;
            std::string s = HetFunc::qtl_het_head(_env_num, width);
            for (long q = 0; q < _QTL_num[t]; ++q) {
                if (_QTL_sig[t][j][q] != 1) continue;
                s += HetFunc::qtl_het_line(QTL_name(_QTL_itvl[t][q]), _HMP_q[t][j][q], env ? _HMP_qe[t][j][q] : none,
                                           _HBP_q[t][j][q], env ? _HBP_qe[t][j][q] : none, _env_num, precision,
                                           width);
            }
            _QTL_heterosis_text[t][j] = s;
        }
    }
}

void MCIM_MV_D::OutputHeterosis(long precision, long width) {
    static const Vec none;
    const bool env = _env_num > 1;
    _heterosis_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _heterosis_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        for (long j = 0; j < _set_trait_num[t]; ++j)
            _heterosis_text[t][j] =
                HetFunc::trait_het_text(_general_HMP[t][j], _general_HBP[t][j], env ? _env_HMP[t][j] : none,
                                        env ? _env_HBP[t][j] : none, _env_num, precision, width);
    }
}

void MCIM_MV_D::output(std::ostream& os, long precision, long, bool show_selector, bool show_plot) {
    TraitParts parts;
    parts.blank_after_trait = true;
    // This lambda captures the two flags by reference, so parts must not be used after output
    // returns.
    parts.plots = [&](long t, long j, std::ostream& out) {
        output_1D_Fvalue(t, j, show_selector, show_plot, out, 2);
    };
    parts.after_var_comp = [this](long t, long j, std::ostream& out) { out << _heterosis_text[t][j] << std::endl; };
    parts.after_rc = [this](long t, long j, std::ostream& out) { out << _QTL_heterosis_text[t][j] << std::endl; };
    output_traits(os, precision, parts);
}

// ---------------------------------------------------------------------------
// Superior hybrids
// ---------------------------------------------------------------------------

void MCIM_MV_D::SupGenPre() {
    // The effects are initialised and adjusted before FixEffTablesMV gathers them into f.
    // LinePreMV then fills _GSL_plus and _GSL_minus, the codes from which HybridPreMV starts, so
    // these steps cannot be swapped.
    InitGen();
    InitFixEff();
    AdjFixEff();
    const EffTablesMV f = FixEffTablesMV();
    LinePreMV(f, _P1_val, _P2_val, _SL_plus_val, _GSL_plus, _SL_minus_val, _GSL_minus);
    HybridPreMV(f, _F1_val, _GSL_plus, _SH_plus_val, _GSH_plus, _GSL_minus, _SH_minus_val, _GSH_minus);
    OutputSupGen(g_precision, 15);
}

void MCIM_MV_D::HybridPreMV(const EffTablesMV& f, std::vector<Vec>& F1, const std::vector<LVec>& GSL_plus,
                            std::vector<Vec>& SH_plus, std::vector<LVec>& GSH_plus,
                            const std::vector<LVec>& GSL_minus, std::vector<Vec>& SH_minus,
                            std::vector<LVec>& GSH_minus) const {
    CalcuF1GenVal(_sg_gen_3, f, _sg_gen_4, F1);
    // The upward search starts from the plus lines and the downward one from the minus lines; the
    // last argument sets the direction.
    SupHybridPre(GSL_plus, f, _sg_gen_4, SH_plus, GSH_plus, true);
    SupHybridPre(GSL_minus, f, _sg_gen_4, SH_minus, GSH_minus, false);
}

void MCIM_MV_D::CalcuF1GenVal(const std::vector<LVec>& F1, const EffTablesMV& f, const std::vector<LMat>& pairs,
                              std::vector<Vec>& out) const {
    // Every locus heterozygous: the parents' valuation of other codes.
    CalcuParentGenVal(F1, f, pairs, out);
}

long MCIM_MV_D::DetermQTLGenSH(long code, double v_old, double& v_new, bool up) {
    return PredFunc::DetermQTLGenSH(code, v_old, v_new, up);
}

void MCIM_MV_D::SupHybridPre(const std::vector<LVec>& start, const EffTablesMV& f, const std::vector<LMat>& pairs,
                             std::vector<Vec>& out, std::vector<LVec>& hybrid, bool up) const {
    hybrid = start;  // once: the traits of a set go on from each other's codes
    // In a set of two traits, the second search starts from the codes the first one left.
    // hybrid[t] therefore ends with the last trait's codes, while out keeps the value each trait
    // reached in its own search.
    each_trait(f, out, [&](long t, long, const EffTables& e, double& v) {
        const long loci = static_cast<long>(_sg_gen_1[t].size());
        v = PredFunc::hybrid_search(hybrid[t], loci, up,
                                    [&](const LVec& c) { return trait_gen_val(c, e, t, pairs[t]); });
    });
}
