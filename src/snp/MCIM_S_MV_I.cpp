// The pair engine of trait groups: the pair columns of every trait's model,
// the pair effects and heritabilities of every trait, and its report.
#include "snp/MCIM_S_MV_I.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model.h"

// MCIM_S, MCIM_S_MV and MCIM_S_I are virtual bases, so the most derived class constructs them. A
// class derived from this one must name them again, and these three initialisers are then skipped.
MCIM_S_MV_I::MCIM_S_MV_I(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_I(d) {}

MCIM_S_MV_I::~MCIM_S_MV_I() = default;

// Gives every pair table its size and neutral values, then lets the group engine fit the models.
// The hooks below write into these tables by group, trait and pair, so the sizing has to come
// first.
void MCIM_S_MV_I::full_mdl(long precision) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _epi_num.assign(T, 0);
    _epi_out_num.assign(T, 0);
    const bool env = env_model();
    for (std::vector<Vec>* v : {&_h2_I_MV, &_h2_A_AA_MV, &_h2_IE_MV, &_h2_AE_AAE_MV}) v->assign(T, Vec());
    for (Tab3* v : {&_AA_eff, &_AA_se, &_AA_p, &_AA_rc}) v->assign(T, {});
    // Without environments the AAE tables hold no groups at all, so each access to them has to
    // stand behind env_model().
    for (Tab4* v : {&_AAE_eff, &_AAE_se, &_AAE_p, &_AAE_rc}) v->assign(env ? T : 0, {});
    _epi_flag.assign(T, {});
    _epi_str.assign(T, {});
    _epi_str_base.assign(T, {});
    _epi_not_sig.assign(T, LVec());
    // Groups without an entry get two empty SNP lists, which makes their pair count 0. Entries
    // already there are kept.
    if (_epi_SNP.size() < T) _epi_SNP.resize(T, LMat(2));
    for (long t = 0; t < _trait_num; ++t) {
        _epi_SNP[t].resize(2);
        // The first SNP list gives the pair count, so the second must be just as long: pair p is
        // made of entry p of both.
        _epi_num[t] = static_cast<long>(_epi_SNP[t][0].size());
        const std::size_t K = group_traits(t).size();
        const std::size_t P = static_cast<std::size_t>(_epi_num[t]);
        for (std::vector<Vec>* v : {&_h2_I_MV, &_h2_A_AA_MV, &_h2_IE_MV, &_h2_AE_AAE_MV}) (*v)[t].assign(K, 0.0);
        for (Tab3* v : {&_AA_eff, &_AA_se, &_AA_rc}) (*v)[t].assign(K, Vec(P, 0.0));
        if (env) size_env_tables(t, K, P, {&_AAE_eff, &_AAE_se, &_AAE_p, &_AAE_rc});
        // P-values start at 1 and effects at 0, so a pair whose estimate is not written reads as
        // having no effect.
        _AA_p[t].assign(K, Vec(P, 1.0));
        // Flags and rows start empty rather than sized, because read_pair_effects appends to them.
        // Resetting them here keeps a second call from adding to the first call's entries.
        _epi_flag[t].assign(K, LVec());
        _epi_str[t].assign(K, {});
    }
    MCIM_S_MV::full_mdl(precision);
}

void MCIM_S_MV_I::group_pair_columns(long t, Mat& X) const {
    // X is cleared for a group without pairs, so no columns of an earlier group stay in it.
    if (EpiNum(t) > 0)
        AA_columns(t, X);
    else
        X.clear();
}

// Reads trait j's pair estimates from the fitted model. It appends one flag per pair but a row
// only for a significant pair, so positions in _epi_str are not pair numbers: with flags 1, 0, 1
// the second row belongs to pair 2. It has to run once per trait and fit.
void MCIM_S_MV_I::read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) {
    for (long p = 0; p < layout.items(EffKind::aa); ++p) {
        mm.b(_AA_eff[t][j][p], _AA_se[t][j][p], _AA_p[t][j][p], layout.fixed_pos(EffKind::aa, p));
        // The comparison is strict: a p-value equal to g_SL_QTL is not significant on the AA
        // effect alone.
        bool sig = _AA_p[t][j][p] < g_SL_QTL;
        // Kept as a separate step, not joined to the AA test, so the AAE tables are filled even
        // when the AA effect is already significant.
        if (env_model() && read_env_effects(mm, layout.inter_pos(EffKind::aa, p), t, j, p, _AAE_eff, _AAE_se, _AAE_p))
            sig = true;
        if (sig) _epi_str[t][j].emplace_back();
        _epi_flag[t][j].push_back(sig ? 1 : 0);
    }
}

// Lists the pairs that no trait of the group finds significant. With the flags 1, 0, 0 and 0, 0, 1
// of two traits only pair 1 is listed. The flags of all the group's traits must be complete by
// now, since each list is read up to pair P - 1.
void MCIM_S_MV_I::end_group(long t) {
    MCIM_S_MV::end_group(t);
    const long P = EpiNum(t);
    for (long p = 0; p < P; ++p) {
        bool any = false;
        for (const LVec& flags : _epi_flag[t]) any = any || flags[p] == 1;
        if (!any) _epi_not_sig[t].push_back(p);
    }
    // The copy holds the row lists as they stand at the end of the group's model, while the report
    // writers go on with _epi_str.
    _epi_str_base[t] = _epi_str[t];
}

// The Obtain steps build up V(P) and the Calcu steps divide by it, so the order matters. With
// parts of 3 (A) and 2 (AA) and a residual of 5, the AA share is 2 / 10 = 0.2; taken before the
// residual it would be 0.4.
void MCIM_S_MV_I::CalcuRC(long t, long j, Vec& components) {
    ObtainRC_1D(t, j);
    ObtainRC_2D(t, j);
    add_residual_MV(t, j, components);
    CalcuRC_1D(t, j);
    CalcuRC_2D(t, j);
}

void MCIM_S_MV_I::ObtainRC_2D(long t, long j) {
    // A pair's contribution: AA^2 times the variance of its product of
    // centred additive codes.
    const double cI = CodeVarI();
    // cI is the variance of one code, so the product of two takes cI * cI: with cI = 0.5 an effect
    // of 2 gives 4 * 0.25 = 1. The sum goes to V(P), and the part of each pair stays in _AA_rc for
    // CalcuRC_2D.
    _VP_MV[t][j] += effect_parts(_AA_eff[t][j], _AA_p[t][j], cI * cI, _AA_rc[t][j]);
    if (env_model()) _VP_MV[t][j] += env_parts(_AAE_eff[t][j], _AAE_p[t][j], cI * cI, _env_num, _AAE_rc[t][j]);
}

void MCIM_S_MV_I::CalcuRC_2D(long t, long j) {
    double h2 = 0.0;
    part_shares(_AA_rc[t][j], _VP_MV[t][j], h2);
    // Adds to the zero set by full_mdl, so a second call without that reset would count the shares
    // twice.
    _h2_I_MV[t][j] += h2;
    // Needs the trait's QTL share from CalcuRC_1D first: 0.30 for A and 0.12 for the pairs give
    // 0.42.
    _h2_A_AA_MV[t][j] = _h2_A_MV[t][j] + h2;
    if (env_model()) {
        double aae = 0.0;
        env_shares(_AAE_rc[t][j], _VP_MV[t][j], aae);
        _h2_IE_MV[t][j] += aae;
        _h2_AE_AAE_MV[t][j] = _h2_AE_MV[t][j] + aae;
    }
}

// ---------------------------------------------------------------- report

void MCIM_S_MV_I::OutputQTL(long precision, long width) {
    output_indi_QTL(precision, width);
    output_twi_QTL(precision, width);
    OutputVarComp(precision, width);
}

void MCIM_S_MV_I::output_twi_QTL(long precision, long width) {
    // The two writers are virtual and are called through these lambdas, so a derived engine can
    // replace either table without changing this method.
    compose_tables(
        _epi_str, _epi_out_num, _epi_num, precision,
        [&](std::ostream& os, long t, long j) { output_twi_effect(os, t, j, precision, width); },
        [&](std::ostream& os, long t, long j) { output_twi_RC(os, t, j, precision, width); });
}

void MCIM_S_MV_I::output_twi_effect(std::ostream& os, long t, long j, long precision, long) {
    const bool env = env_model();
    effect_rows(os, t, j, precision, true, _epi_str[t][j], {"AA"}, env ? std::vector<std::string>{"AAE"}
                                                                       : std::vector<std::string>{},
                [&](std::ostream& r, long p, long c) {
                    // Both writers have to run, since each puts its own cells into the row. The
                    // result is therefore collected in shown rather than returned after the first
                    // hit.
                    bool shown = OutputFixEff(_AA_eff[t][j][p], _AA_se[t][j][p], _AA_p[t][j][p], r, precision, c);
                    if (env &&
                        OutputRandEff(_AAE_eff[t][j][p], _AAE_se[t][j][p], _AAE_p[t][j][p], r, precision, c))
                        shown = true;
                    return shown;
                });
}

void MCIM_S_MV_I::output_twi_RC(std::ostream& os, long t, long j, long, long width) {
    const long w = name_width();
    const int c = static_cast<int>(width);
    // The heading depends on the group's row count but the rows on trait j's own flags, so a trait
    // with no flagged pair can get the heading alone.
    if (_epi_out_num[t] > 0) {
        os << "_2D_heritability\n"
           << std::setw(static_cast<int>(w)) << "QTL_i" << std::setw(static_cast<int>(w)) << "QTL_j" << std::setw(c)
           << "h^2(aa)";
        if (env_model()) RptFunc::env_rc_head(os, "aae", _env_num, width);
        os << "\n";
    }
    // The rows follow the full model's flags, the first of the list.
    for (long p = 0; p < EpiNum(t); ++p) {
        if (_epi_flag[t][j][p] != 1) continue;
        OutputQTLName(os, w, _epi_SNP[t][0][p]);
        OutputQTLName(os, w, _epi_SNP[t][1][p]);
        OutputOneRC(_AA_p[t][j][p], _AA_rc[t][j][p], os, width);
        if (env_model()) OutputEnvRC(_AAE_p[t][j][p], _AAE_rc[t][j][p], os, width);
        os << "\n";
    }
}

// Starts the text of each trait afresh. The head cells and the value cells below must keep the
// same order and the same env conditions, or values would stand under the wrong heads.
void MCIM_S_MV_I::OutputVarComp(long precision, long width) {
    _var_comp_str.assign(static_cast<std::size_t>(_trait_num), {});
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _var_comp_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j) {
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            RptFunc::var_comp_title(os, _Miu[t][j], _VP_MV[t][j], _Ve_VP_MV[t][j]);
            const bool env = env_model();
            os << std::setw(w) << "h^2(A)";
            if (env) os << std::setw(w) << "h^2(AE)";
            os << std::setw(w) << "h^2(I)";
            if (env) os << std::setw(w) << "h^2(IE)";
            os << std::setw(w) << "V(e)/V(P)" << "\n";
            RptFunc::ratio_cell(os, _h2_A_MV[t][j], width);
            if (env) RptFunc::ratio_cell(os, _h2_AE_MV[t][j], width);
            RptFunc::ratio_cell(os, _h2_I_MV[t][j], width);
            if (env) RptFunc::ratio_cell(os, _h2_IE_MV[t][j], width);
            RptFunc::ratio_cell(os, _Ve_VP_MV[t][j], width);
            os << "\n";
            _var_comp_str[t][j] = os.str();
        }
    }
}

void MCIM_S_MV_I::OutputVarcomp(long precision, long width) {
    // Has to come first: it resets _var_comp_str, to which the totals are then appended.
    OutputVarComp(precision, width);
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const bool qtl = _QTL_out_num[t] > 0, pair = _epi_out_num[t] > 0, env = env_model();
        for (long j = 0; j < _grp_trait_num[t]; ++j) {
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            // The conditions here are repeated for the values below. A group with pair rows, no
            // QTL rows and no environments gets just h^2(I) and h^2(A+AA).
            if (qtl) os << std::setw(w) << "h^2(A)";
            if (pair) os << std::setw(w) << "h^2(I)" << std::setw(w) << "h^2(A+AA)";
            if (qtl && env) os << std::setw(w) << "h^2(AE)";
            if (pair && env) os << std::setw(w) << "h^2(IE)" << std::setw(w) << "h^2(AE+AAE)";
            os << "\n";
            if (qtl) RptFunc::ratio_cell(os, _h2_A_MV[t][j], width);
            if (pair) {
                RptFunc::ratio_cell(os, _h2_I_MV[t][j], width);
                RptFunc::ratio_cell(os, _h2_A_AA_MV[t][j], width);
            }
            if (qtl && env) RptFunc::ratio_cell(os, _h2_AE_MV[t][j], width);
            if (pair && env) {
                RptFunc::ratio_cell(os, _h2_IE_MV[t][j], width);
                RptFunc::ratio_cell(os, _h2_AE_AAE_MV[t][j], width);
            }
            os << "\n";
            _var_comp_str[t][j] += os.str();
        }
    }
}

void MCIM_S_MV_I::output_manhattan_2D(long precision, long) {
    _manhattan_2D_str.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::setprecision(static_cast<int>(precision));
        // A group beyond the end of the scan results gets an empty text instead of an access out
        // of range.
        if (t < static_cast<long>(_p_2D_permu.size()))
            for (double v : _p_2D_permu[t]) os << v << "\n";
        _manhattan_2D_str[t].assign(group_traits(t).size(), os.str());
    }
}

void MCIM_S_MV_I::output(std::ostream& report, long, long, bool, bool) {
    write_report(report, false, &_epi_str);
}
