// The trait-group SNP engine with dominance: columns, the D block of every
// trait's model, its writers and the heterosis tables.
#include "snp/MCIM_S_MV_D.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"
#include "snp/MCIM_S_fit.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

// MCIM_S is a virtual base, so this constructor must hand it the data itself: the MCIM_S
// initialiser run by MCIM_S_MV has no effect when an object of this class is built.
MCIM_S_MV_D::MCIM_S_MV_D(data* d) : MCIM_S(d), MCIM_S_MV(d) {}

MCIM_S_MV_D::MCIM_S_MV_D() = default;

MCIM_S_MV_D::~MCIM_S_MV_D() = default;

void MCIM_S_MV_D::xD(Vec& x, long t, long snp) const { SnpFit::dom_column(*this, x, t, snp); }

void MCIM_S_MV_D::test_columns(long t, long snp, Mat& X) const {
    SnpFit::dom_test_columns(*this, t, snp, X);
}

// Gives every dominance and heterosis table its groups, traits and QTL before a model is read,
// because read_dom_effects and CalcuHR index straight into them. A run that repeats the full model
// starts from clean values here, as assign drops whatever the tables held.
void MCIM_S_MV_D::size_dom_tables() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (Tab3* v : {&_D_eff, &_D_se, &_D_p, &_D_rc, &_HMP_q, &_HBP_q}) v->assign(T, {});
    for (std::vector<Vec>* v : {&_h2_D_MV, &_HMP_sum, &_Het_MP, &_HBP_sum, &_Het_BP}) v->assign(T, Vec());
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = group_traits(t).size();
        // A group beyond the end of _QTL_SNP counts as one without QTL: its traits get empty
        // lists, but their totals still exist and can be printed as 0.
        const std::size_t Q = t < static_cast<long>(_QTL_SNP.size()) ? _QTL_SNP[t].size() : 0;
        for (Tab3* v : {&_D_eff, &_D_se, &_D_rc}) (*v)[t].assign(K, Vec(Q, 0.0));
        // P-values start at 1, not 0, so that an effect no model has filled counts as not
        // significant and adds nothing to V(P).
        _D_p[t].assign(K, Vec(Q, 1.0));
        for (Tab3* v : {&_HMP_q, &_HBP_q}) (*v)[t].assign(K, Vec());
        for (std::vector<Vec>* v : {&_h2_D_MV, &_HMP_sum, &_Het_MP, &_HBP_sum, &_Het_BP}) (*v)[t].assign(K, 0.0);
    }
    // The environment forms (empty in one environment).
    const bool env = env_model();
    const std::size_t E = static_cast<std::size_t>(_env_num);
    // With env_model() false these tables have no groups at all, so [t] is out of range. Code that
    // reads them has to ask env_model() first, as CalcuRandHR, CalcuHR and the writers below do.
    for (Tab4* v : {&_DE_eff, &_DE_se, &_DE_p, &_DE_rc, &_HMPE_q, &_HBPE_q}) v->assign(env ? T : 0, {});
    for (Tab3* v : {&_HMPE_sum, &_HBPE_sum, &_Het_MPE, &_Het_BPE}) v->assign(env ? T : 0, {});
    _h2_DE_MV.assign(env ? T : 0, Vec());
    for (long t = 0; env && t < _trait_num; ++t) {
        const std::size_t K = group_traits(t).size();
        const std::size_t Q = t < static_cast<long>(_QTL_SNP.size()) ? _QTL_SNP[t].size() : 0;
        size_env_tables(t, K, Q, {&_DE_eff, &_DE_se, &_DE_p, &_DE_rc});
        for (Tab4* v : {&_HMPE_q, &_HBPE_q}) (*v)[t].assign(K, Mat());
        for (Tab3* v : {&_HMPE_sum, &_HBPE_sum, &_Het_MPE, &_Het_BPE}) (*v)[t].assign(K, Vec(E, 0.0));
        _h2_DE_MV[t].assign(K, 0.0);
    }
}

void MCIM_S_MV_D::full_mdl(long precision) {
    // The tables must be sized before the base run, which reaches them through the hooks
    // read_pair_effects and end_group. The heterosis texts come after it because they need the
    // final effects, flags and effect texts.
    size_dom_tables();
    MCIM_S_MV::full_mdl(precision);
    // The heterosis texts are composed here with g_precision and a width of 15. The precision
    // passed in reaches the base run only.
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

// Builds one dominance column per QTL of the group, in the order of _QTL_SNP[t]. That order ties
// column i to item i of the D tables when the fitted model is read back.
void MCIM_S_MV_D::dom_columns(long t, Mat& X) const {
    const LVec& snps = _QTL_SNP[t];
    X.assign(snps.size(), Vec());
    Vec x;
    for (std::size_t q = 0; q < snps.size(); ++q) {
        xD(x, t, snps[q]);
        // x covers all observations; the ones listed in _miss_QTL[t] have to go so that the column
        // has the same rows as the rest of the model.
        BackgroundModel::keep_rows(x, _miss_QTL[t], X[q]);
    }
}

// The base pushes these columns behind the additive block, so the D effects sit after the A
// effects in every trait's model. read_dom_effects finds them through the layout, which has to
// describe the same order.
void MCIM_S_MV_D::group_pair_columns(long t, Mat& X) const { dom_columns(t, X); }

void MCIM_S_MV_D::read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) {
    read_dom_effects(t, j, mm, layout);
}

// Copies trait j's D estimates, and their environment forms, out of the fitted model and may raise
// QTL flags. It only ever sets a flag to 1, so what the additive effects decided stays. The A
// tables of this trait must already be filled, since they are read below.
void MCIM_S_MV_D::read_dom_effects(long t, long j, mixed_model& mm, const EffLayout& layout) {
    const long q = _QTL_num[t];
    const bool env = env_model();
    for (long i = 0; i < q; ++i) {
        mm.b(_D_eff[t][j][i], _D_se[t][j][i], _D_p[t][j][i], layout.fixed_pos(EffKind::d, i));
        // The additive effect (and its environment effects) have set the
        // flag; a significant D counts too.
        bool sig = _D_p[t][j][i] < g_SL_QTL;
        // env_flags() is asked last on purpose: read_env_effects fills the DE tables as it tests
        // them, so it has to run even in an engine where environment effects do not count for the
        // flag.
        if (env && read_env_effects(mm, layout.inter_pos(EffKind::d, i), t, j, i, _DE_eff, _DE_se, _DE_p) &&
            env_flags())
            sig = true;
        // The second, separate level for A and D. With g_SL_QTL at 0.01 and g_SL_effect at 0.05,
        // say, a D effect with p = 0.03 fails the test above but flags the QTL here, provided
        // env_flags() holds.
        if (env_flags() && (_A_p[t][j][i] < g_SL_effect || _D_p[t][j][i] < g_SL_effect)) sig = true;
        // A QTL already flagged is skipped, so its text entry is not added twice. The new entry is
        // an empty placeholder; with environments the block below replaces the whole list anyway.
        if (_QTL_flag[t][j][i] == 0 && sig) {
            _QTL_flag[t][j][i] = 1;
            _QTL_str[t][j].emplace_back();
        }
    }
    if (env) {
        // Every QTL's cells as the model gave them, shown or not.
        std::vector<std::string>& texts = _QTL_str[t][j];
        // The list then holds one entry per QTL, flagged or not, so that entry i belongs to QTL i.
        // The entries carry cells only, without the QTL's label or SNP name.
        texts.clear();
        const long c = g_precision + 8;
        for (long i = 0; i < q; ++i) {
            std::ostringstream r;
            r << std::fixed << std::left << std::setprecision(static_cast<int>(g_precision));
            OutputFixEff(_A_eff[t][j][i], _A_se[t][j][i], _A_p[t][j][i], r, g_precision, c);
            OutputFixEff(_D_eff[t][j][i], _D_se[t][j][i], _D_p[t][j][i], r, g_precision, c);
            OutputRandEff(_AE_eff[t][j][i], _AE_se[t][j][i], _AE_p[t][j][i], r, g_precision, c);
            OutputRandEff(_DE_eff[t][j][i], _DE_se[t][j][i], _DE_p[t][j][i], r, g_precision, c);
            texts.push_back(r.str());
        }
    }
}

void MCIM_S_MV_D::end_group(long t) {
    MCIM_S_MV::end_group(t);
    // Heterosis is worked out once all traits of the group are read, since it takes the flags and
    // the A and D effects as final.
    for (long j = 0; j < _grp_trait_num[t]; ++j) CalcuHR(t, j);
}

// ---------------------------------------------------------------- heritabilities

void MCIM_S_MV_D::ObtainRC_D(long t, long j) {
    // At this stage _D_rc holds variances, not shares: effect squared times the code variance.
    // With a code variance of 0.25, for example, a significant effect of 2 adds 4 x 0.25 = 1 to
    // V(P). CalcuRC_D divides later.
    _VP_MV[t][j] += effect_parts(_D_eff[t][j], _D_p[t][j], CodeVarD(), _D_rc[t][j]);
    if (env_model()) _VP_MV[t][j] += env_parts(_DE_eff[t][j], _DE_p[t][j], CodeVarD(), _env_num, _DE_rc[t][j]);
}

void MCIM_S_MV_D::CalcuRC_D(long t, long j) {
    // part_shares adds to its total, so the total is cleared first. It also rewrites _D_rc in
    // place, so this step may run only once after each ObtainRC_D; a second pass would divide the
    // shares by V(P) again.
    _h2_D_MV[t][j] = 0.0;
    part_shares(_D_rc[t][j], _VP_MV[t][j], _h2_D_MV[t][j]);
    if (env_model()) env_shares(_DE_rc[t][j], _VP_MV[t][j], _h2_DE_MV[t][j]);
}

// All parts must be in V(P) before any is divided by it, hence both Obtain steps and the residual
// come before the Calcu steps. Without environments, parts of 3 for A, 1 for D and a residual of 4
// give V(P) = 8, so h^2(a) = 0.375, h^2(d) = 0.125 and V(e)/V(P) = 0.5.
void MCIM_S_MV_D::CalcuRC(long t, long j, Vec& components) {
    ObtainRC_1D(t, j);
    ObtainRC_D(t, j);
    add_residual_MV(t, j, components);
    CalcuRC_1D(t, j);
    CalcuRC_D(t, j);
}

// ---------------------------------------------------------------- heterosis

void MCIM_S_MV_D::CalcuFixHR(long t, long j) {
    const long q = _QTL_num[t];
    Vec& HMP = _HMP_q[t][j];
    Vec& HBP = _HBP_q[t][j];
    HMP.assign(static_cast<std::size_t>(q), 0.0);
    HBP.assign(static_cast<std::size_t>(q), 0.0);
    for (long i = 0; i < q; ++i) {
        // A QTL not flagged for this trait keeps 0 and so drops out of the sums in CalcuHR. A
        // flagged one enters with both effects in full, even if one of them is not significant by
        // itself.
        if (_QTL_flag[t][j][i] != 1) continue;
        // The additive effect enters with its sign: the better parent is P1
        // when a > 0.
        HMP[i] = 0.5 * _D_eff[t][j][i];
        HBP[i] = 0.5 * _D_eff[t][j][i] - _A_eff[t][j][i];
    }
}

void MCIM_S_MV_D::CalcuRandHR(long t, long j) {
    // Without environments _HMPE_q and _HBPE_q have no groups, so the references below could not
    // be formed.
    if (!env_model()) return;
    const long q = _QTL_num[t];
    const std::size_t E = static_cast<std::size_t>(_env_num);
    Mat& HMP = _HMPE_q[t][j];
    Mat& HBP = _HBPE_q[t][j];
    HMP.assign(static_cast<std::size_t>(q), Vec(E, 0.0));
    HBP.assign(static_cast<std::size_t>(q), Vec(E, 0.0));
    for (long i = 0; i < q; ++i) {
        if (_QTL_flag[t][j][i] != 1) continue;
        // The loop below stops at the shorter of the two rows, so an environment missing from
        // either keeps 0 in both heterosis tables.
        const Vec& de = _DE_eff[t][j][i];
        const Vec& ae = _AE_eff[t][j][i];
        // As the fixed forms: the interaction effects with their signs.
        for (std::size_t e = 0; e < E && e < de.size() && e < ae.size(); ++e) {
            HMP[i][e] = 0.5 * de[e];
            HBP[i][e] = 0.5 * de[e] - ae[e];
        }
    }
}

void MCIM_S_MV_D::CalcuHR(long t, long j) {
    CalcuFixHR(t, j);
    CalcuRandHR(t, j);
    double mp = 0.0, bp = 0.0;
    for (double v : _HMP_q[t][j]) mp += v;
    for (double v : _HBP_q[t][j]) bp += v;
    // The sum over the QTL is also the first value of the trait's total. It must be set before
    // env_het_totals, which builds every environment's total on _Het_MP and _Het_BP.
    _HMP_sum[t][j] = _Het_MP[t][j] = mp;
    _HBP_sum[t][j] = _Het_BP[t][j] = bp;
    if (!env_model()) return;
    Vec& smp = _HMPE_sum[t][j];
    Vec& sbp = _HBPE_sum[t][j];
    smp.assign(static_cast<std::size_t>(_env_num), 0.0);
    sbp.assign(static_cast<std::size_t>(_env_num), 0.0);
    for (std::size_t i = 0; i < _HMPE_q[t][j].size(); ++i)
        for (std::size_t e = 0; e < smp.size(); ++e) {
            smp[e] += _HMPE_q[t][j][i][e];
            sbp[e] += _HBPE_q[t][j][i][e];
        }
    // No pair sums exist in this engine, so the null pointer makes the pair part 0.
    env_het_totals(t, j, nullptr);
}

// An environment's total is the general heterosis plus the QTL's deviation there plus the pairs'
// sum. A general value of 2 with deviations of 0.5 and -0.5 gives 2.5 and 1.5. pair_sums may be
// null or shorter than the environments; what it lacks counts 0. The totals are rebuilt from the
// sums, so calling this again does not add up.
void MCIM_S_MV_D::env_het_totals(long t, long j, const Vec* pair_sums) {
    Vec& mp = _Het_MPE[t][j];
    Vec& bp = _Het_BPE[t][j];
    mp.assign(static_cast<std::size_t>(_env_num), 0.0);
    bp.assign(static_cast<std::size_t>(_env_num), 0.0);
    for (std::size_t e = 0; e < mp.size(); ++e) {
        const double pairs = pair_sums && e < pair_sums->size() ? (*pair_sums)[e] : 0.0;
        mp[e] = _Het_MP[t][j] + _HMPE_sum[t][j][e] + pairs;
        bp[e] = _Het_BP[t][j] + _HBPE_sum[t][j][e] + pairs;
    }
}

// ---------------------------------------------------------------- report

void MCIM_S_MV_D::output_indi_QTL(long precision, long width) {
    // compose_tables clears _QTL_str and _QTL_out_num, then writes the effects before the
    // heritabilities for each trait. That order matters: effect_rows raises the count that
    // output_indi_RC looks at for its heading.
    compose_tables(
        _QTL_str, _QTL_out_num, _QTL_num, precision,
        [&](std::ostream& os, long t, long j) { output_indi_effect(os, t, j, precision, width); },
        [&](std::ostream& os, long t, long j) { output_indi_RC(os, t, j, precision, width); });
}

void MCIM_S_MV_D::output_indi_effect(std::ostream& os, long t, long j, long precision, long) {
    // With environments A, D, then AE and DE of every environment.
    const bool env = env_model();
    const std::vector<std::string> env_kinds = env ? std::vector<std::string>{"AE", "DE"} : std::vector<std::string>{};
    // effect_rows puts the head line into the same list that compose_tables then appends the
    // finished text to. The labels given here must match the order of the cells written in the
    // lambda: A, D, then AE, DE.
    effect_rows(os, t, j, precision, false, _QTL_str[t][j], {"A", "D"}, env_kinds, [&](std::ostream& r, long i, long c) {
        bool shown = OutputFixEff(_A_eff[t][j][i], _A_se[t][j][i], _A_p[t][j][i], r, precision, c);
        // Each writer is called in its own statement rather than joined with ||, because a short
        // circuit would leave out the cells after the first one shown and shift the columns.
        if (OutputFixEff(_D_eff[t][j][i], _D_se[t][j][i], _D_p[t][j][i], r, precision, c)) shown = true;
        if (!env) return shown;
        if (OutputRandEff(_AE_eff[t][j][i], _AE_se[t][j][i], _AE_p[t][j][i], r, precision, c)) shown = true;
        if (OutputRandEff(_DE_eff[t][j][i], _DE_se[t][j][i], _DE_p[t][j][i], r, precision, c)) shown = true;
        return shown;
    });
}

void MCIM_S_MV_D::output_indi_RC(std::ostream& os, long t, long j, long, long width) {
    const long w = name_width();
    const int c = static_cast<int>(width);
    const bool env = env_model();
    // The count belongs to the group, not to this trait alone, and is only up to date after the
    // effects table has been written.
    if (_QTL_out_num[t] > 0) {
        os << "_1D_heritability\n"
           << std::setw(static_cast<int>(w)) << "QTL" << std::setw(c) << "h^2(a)" << std::setw(c) << "h^2(d)";
        if (env) {
            RptFunc::env_rc_head(os, "ae", _env_num, width);
            RptFunc::env_rc_head(os, "de", _env_num, width);
        }
        os << "\n";
    }
    // The rows follow the full model's flags, the first of the list.
    for (long i = 0; i < _QTL_num[t]; ++i) {
        if (_QTL_flag[t][j][i] != 1) continue;
        OutputQTLName(os, w, _QTL_SNP[t][i]);
        OutputOneRC(_A_p[t][j][i], _A_rc[t][j][i], os, width);
        OutputOneRC(_D_p[t][j][i], _D_rc[t][j][i], os, width);
        // Same order as the heading: all AE cells, then all DE cells. The tables are touched only
        // with environments, as the DE ones are empty otherwise.
        if (env) {
            OutputEnvRC(_AE_p[t][j][i], _AE_rc[t][j][i], os, width);
            OutputEnvRC(_DE_p[t][j][i], _DE_rc[t][j][i], os, width);
        }
        os << "\n";
    }
}

void MCIM_S_MV_D::OutputVarComp(long precision, long width) {
    _var_comp_str.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _var_comp_str[t].assign(K, std::string());
        // The environment heritabilities are looked up only when env_model() holds; otherwise 0 is
        // passed, since _h2_DE_MV has no groups then.
        for (std::size_t j = 0; j < K; ++j)
            _var_comp_str[t][j] = RptFunc::dom_var_comp_block(
                _Miu[t][j], _VP_MV[t][j], _Ve_VP_MV[t][j], _h2_A_MV[t][j], _h2_D_MV[t][j],
                env_model() ? _h2_AE_MV[t][j] : 0.0, env_model() ? _h2_DE_MV[t][j] : 0.0, env_model(),
                _QTL_str[t][j].size() >= 2, precision, width);
    }
}

void MCIM_S_MV_D::OutputHR(long precision, long width) {
    _QTL_het_str.assign(static_cast<std::size_t>(_trait_num), {});
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _QTL_het_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j) {
            // With fewer than two entries in its effect texts the trait keeps an empty heterosis
            // text, and with_heterosis then appends nothing. So this has to run after the effect
            // texts are composed.
            if (_QTL_str[t][j].size() < 2) continue;
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            // With environments each kind is followed by its environments.
            const long E = env_model() ? _env_num : 0;
            os << "_QTL_heterosis\n" << std::setw(10) << "QTL" << std::setw(w) << "HMP(q)";
            RptFunc::env_labels(os, "HMP(qe", ")", E, width);
            os << std::setw(w) << "HBP(q)";
            RptFunc::env_labels(os, "HBP(qe", ")", E, width);
            os << "\n";
            // Without environments E is 0, so the inner loops never run and the empty environment
            // tables are not read.
            for (long i = 0; i < _QTL_num[t]; ++i) {
                if (_QTL_flag[t][j][i] != 1) continue;
                OutputQTLName(os, 10, _QTL_SNP[t][i]);
                os << std::setw(w) << _HMP_q[t][j][i];
                for (long e = 0; e < E; ++e) os << std::setw(w) << _HMPE_q[t][j][i][e];
                os << std::setw(w) << _HBP_q[t][j][i];
                for (long e = 0; e < E; ++e) os << std::setw(w) << _HBPE_q[t][j][i][e];
                os << "\n";
            }
            _QTL_het_str[t][j] = os.str();
        }
    }
}

void MCIM_S_MV_D::OutputHeterosis(long precision, long width) {
    _het_str.assign(static_cast<std::size_t>(_trait_num), {});
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _het_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j) {
            // Unlike the table per QTL, this one is written for every trait; where no QTL is
            // flagged the sums behind it are 0.
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            os << "_heterosis\n" << std::setw(w) << "Hr";
            if (!env_model()) {
                os << std::setw(w) << "general" << "\n";
                os << std::setw(w) << "mid-parent" << std::setw(w) << _Het_MP[t][j] << "\n";
                os << std::setw(w) << "better parent" << std::setw(w) << _Het_BP[t][j] << "\n";
            } else {
                // One column per environment, no overall one.
                RptFunc::env_labels(os, "e", "", _env_num, width);
                os << "\n" << std::setw(w) << "mid-parent";
                for (double v : _Het_MPE[t][j]) os << std::setw(w) << v;
                os << "\n" << std::setw(w) << "better parent";
                for (double v : _Het_BPE[t][j]) os << std::setw(w) << v;
                os << "\n";
            }
            _het_str[t][j] = os.str();
        }
    }
}

// Lends the heterosis texts to the variance and effect texts for the length of one print. The
// copies taken first are put back afterwards, so a second report does not carry the tables twice
// and later readers see the plain texts.
void MCIM_S_MV_D::with_heterosis(const std::function<void()>& print) {
    const Str2 var = _var_comp_str;
    const std::vector<Str2> qtl = _QTL_str;
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j) {
            // The size test covers a call before full_mdl, when no heterosis text has been
            // composed yet.
            if (t < static_cast<long>(_het_str.size())) _var_comp_str[t][j] += _het_str[t][j];
            std::vector<std::string>& rows = _QTL_str[t][j];
            // The last entry is the trait's composed text of effects and heritabilities, so the
            // heterosis table lands right below them.
            if (!rows.empty() && t < static_cast<long>(_QTL_het_str.size())) rows.back() += _QTL_het_str[t][j];
        }
    print();
    _var_comp_str = var;
    _QTL_str = qtl;
}

void MCIM_S_MV_D::output(std::ostream& report, long, long, bool, bool) {
    // Precision and width are ignored because the texts were formatted when they were composed.
    // The report includes the scan p-values, and the null pointer leaves out the pair tables.
    with_heterosis([&] { write_report(report, true, nullptr); });
}
