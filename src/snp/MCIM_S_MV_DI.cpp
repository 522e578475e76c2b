// The pair engine of trait groups with dominance: the dominance pair columns
// of the scans and of every trait's model, the pair effects, heritabilities,
// writers and heterosis.
#include "snp/MCIM_S_MV_DI.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "engine/RptFunc.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

// The initialisers of MCIM_S, MCIM_S_MV and MCIM_S_I count only when this is the most derived
// class, as they are virtual bases. A class derived from this one has to name them again in its
// own constructor, as MCIM_S_MV_DIE does.
MCIM_S_MV_DI::MCIM_S_MV_DI(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_I(d), MCIM_S_MV_D(), MCIM_S_MV_I(d) {}

MCIM_S_MV_DI::~MCIM_S_MV_DI() = default;

// AA has to stay first: the loops in full_mdl and CalcuRC start at index 1 to skip it. The
// heterosis methods take a size of 4 to mean that DD is in the models.
EffKinds MCIM_S_MV_DI::pair_kinds() {
    if (!g_MapHighOrderEpi) return {EffKind::aa};
    return {EffKind::aa, EffKind::ad, EffKind::da, EffKind::dd};
}

// The order has to match the order in which the columns enter a trait's model: a, d, aa without
// the high-order kinds, otherwise a, d, aa, ad, da, dd.
EffKinds MCIM_S_MV_DI::group_kinds() const {
    // The D block, then the pair kinds' blocks (group_pair_columns).
    EffKinds kinds = {EffKind::a, EffKind::d};
    for (EffKind k : pair_kinds()) kinds.push_back(k);
    return kinds;
}

double MCIM_S_MV_DI::pair_code_var(EffKind k) const {
    // The product of two codes: a centred additive code and a dominance one.
    const double cI = CodeVarI(), cD = CodeVarD();
    // Multiplying the variances gives the variance of the product when the two codes are
    // independent with mean zero. With cI = 2 and cD = 0.25, AA gets 4, DD 0.0625, and AD and DA
    // both 0.5 through the default case.
    switch (k) {
        case EffKind::aa:
            return cI * cI;
        case EffKind::dd:
            return cD * cD;
        default:
            return cI * cD;
    }
}

void MCIM_S_MV_DI::twi_columns(long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                               Mat& X) const {
    dom_twi_columns(xA_i, xD_i, xA_j, xD_j, X);
}

void MCIM_S_MV_DI::pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const {
    dom_pair_products(codes, fa, fb);
}

// The rows go into buf; the returned list is always empty here, and neither SNP index is used.
MCIM_S::LVec MCIM_S_MV_DI::constr_twi_mat_(long t, long, long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                           const Vec& xD_j, float* buf, int row) const {
    dom_twi_rows_(t, xA_i, xD_i, xA_j, xD_j, buf, row);
    return LVec();
}

void MCIM_S_MV_DI::full_mdl(long precision) {
    size_dom_tables();
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const bool env = env_model();
    // The AA tables are the pair engine's; the high-order kinds' stay empty
    // when the models leave them out.
    const EffKinds kinds = pair_kinds();
    // A kind left out of the models gets tables of length 0, which also drops whatever an earlier
    // run left in them. Code that reads AD, DA or DD therefore has to check first that the kind is
    // in use.
    for (EffKind f : {EffKind::ad, EffKind::da, EffKind::dd}) {
        const bool used = std::find(kinds.begin(), kinds.end(), f) != kinds.end();
        const GroupTables k = group_tables(f);
        for (Tab3* v : {k.eff, k.se, k.p, k.rc}) v->assign(used ? T : 0, {});
        for (Tab4* v : {k.effE, k.seE, k.pE, k.rcE}) v->assign(env && used ? T : 0, {});
    }
    _Hr_qq.assign(T, {});
    _Hr_sum.assign(T, Vec());
    _HrE_qq.assign(env ? T : 0, {});
    _HrE_sum.assign(env ? T : 0, Mat());
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = group_traits(t).size();
        // A group without an entry in _epi_SNP has no pairs, so P is 0 and its tables get empty
        // rows per trait instead of being indexed out of range.
        const std::size_t P = t < static_cast<long>(_epi_SNP.size()) && !_epi_SNP[t].empty() ? _epi_SNP[t][0].size() : 0;
        // Effects, errors and shares start at 0 but p-values at 1, the largest possible, so a pair
        // whose effect has not been read does not look significant.
        for (std::size_t f = 1; f < kinds.size(); ++f) {
            const GroupTables k = group_tables(kinds[f]);
            for (Tab3* v : {k.eff, k.se, k.rc}) (*v)[t].assign(K, Vec(P, 0.0));
            (*k.p)[t].assign(K, Vec(P, 1.0));
            if (env) size_env_tables(t, K, P, {k.effE, k.seE, k.pE, k.rcE});
        }
        _Hr_qq[t].assign(K, Vec());
        _Hr_sum[t].assign(K, 0.0);
        if (env) {
            _HrE_qq[t].assign(K, Mat());
            _HrE_sum[t].assign(K, Vec(static_cast<std::size_t>(_env_num), 0.0));
        }
    }
    // The tables above need their shape before this call, because read_pair_effects and CalcuRC
    // index them without resizing. The three heterosis writers come after it, since they print
    // what the models have filled in.
    MCIM_S_MV_I::full_mdl(precision);
    OutputHR(g_precision, 15);
    OutputEpiHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_S_MV_DI::group_pair_columns(long t, Mat& X) const {
    dom_columns(t, X);
    // A group without pairs ends with its D block.
    if (EpiNum(t) == 0) return;
    std::vector<Mat> fam;
    pair_families(t, static_cast<int>(pair_kinds().size()), fam);
    Vec kept;
    for (Mat& F : fam)
        for (Vec& c : F) {
            // Rows missing at the group's QTL are dropped here just as in the D block, so that all
            // columns of the model keep the same length. With 100 observations and 3 of them
            // missing, each pair column has 97 rows.
            BackgroundModel::keep_rows(c, _miss_QTL[t], kept);
            X.push_back(kept);
        }
}

void MCIM_S_MV_DI::read_pair_effects(long t, long j, mixed_model& mm, const EffLayout& layout) {
    const long P = EpiNum(t);
    read_dom_effects(t, j, mm, layout);
    // One mark per pair, shared by all kinds: a single effect below g_SL_QTL is enough to flag the
    // pair.
    std::vector<char> any(static_cast<std::size_t>(P), 0);
    const bool env = env_model();
    for (EffKind f : pair_kinds()) {
        const GroupTables k = group_tables(f);
        for (long p = 0; p < P; ++p) {
            mm.b((*k.eff)[t][j][p], (*k.se)[t][j][p], (*k.p)[t][j][p], layout.fixed_pos(f, p));
            if ((*k.p)[t][j][p] < g_SL_QTL) any[static_cast<std::size_t>(p)] = 1;
            // read_env_effects has to stand before env_flags() in this condition. It stores the
            // environment effects as well as reporting on them, so with the order swapped they
            // would stay unread in engines where env_flags() is false.
            if (env && read_env_effects(mm, layout.inter_pos(f, p), t, j, p, *k.effE, *k.seE, *k.pE) && env_flags())
                any[static_cast<std::size_t>(p)] = 1;
        }
    }
    // Flags get one entry per pair, text slots one per flagged pair: marks 1, 0, 1 give three
    // flags but two new slots. Since flags are appended and later looked up by pair index, the
    // trait's list has to be empty on entry.
    for (long p = 0; p < P; ++p) {
        if (any[static_cast<std::size_t>(p)]) _epi_str[t][j].emplace_back();
        _epi_flag[t][j].push_back(any[static_cast<std::size_t>(p)] ? 1 : 0);
    }
}

void MCIM_S_MV_DI::end_group(long t) {
    MCIM_S_MV_I::end_group(t);
    // Heterosis needs the flags and effects of the whole group, so it comes last. The call is
    // virtual and reaches the override below, which adds the pairs.
    for (long j = 0; j < _grp_trait_num[t]; ++j) CalcuHR(t, j);
}

// Works in two passes: first every part is added to _VP_MV, then the stored parts are divided by
// the finished total. A share taken during the first pass would rest on too small a variance.
void MCIM_S_MV_DI::CalcuRC(long t, long j, Vec& components) {
    ObtainRC_1D(t, j);
    ObtainRC_D(t, j);
    ObtainRC_2D(t, j);
    // A pair effect's part: effect^2 times the variances of its two codes
    // (AA's are the pair engine's).
    const EffKinds kinds = pair_kinds();
    const bool env = env_model();
    for (std::size_t f = 1; f < kinds.size(); ++f) {
        const GroupTables k = group_tables(kinds[f]);
        const double v = pair_code_var(kinds[f]);
        // An AD effect of 0.4 with v = 0.125 adds 0.16 * 0.125 = 0.02; if V(P) ends at 2, its
        // share becomes 0.01.
        _VP_MV[t][j] += effect_parts((*k.eff)[t][j], (*k.p)[t][j], v, (*k.rc)[t][j]);
        if (env) _VP_MV[t][j] += env_parts((*k.effE)[t][j], (*k.pE)[t][j], v, _env_num, (*k.rcE)[t][j]);
    }
    // Last addition to V(P): everything after this line divides by it.
    add_residual_MV(t, j, components);
    CalcuRC_1D(t, j);
    CalcuRC_D(t, j);
    CalcuRC_2D(t, j);
    for (std::size_t f = 1; f < kinds.size(); ++f) {
        const GroupTables k = group_tables(kinds[f]);
        part_shares((*k.rc)[t][j], _VP_MV[t][j], _h2_I_MV[t][j]);
        if (env) env_shares((*k.rcE)[t][j], _VP_MV[t][j], _h2_IE_MV[t][j]);
    }
}

void MCIM_S_MV_DI::CalcuHR(long t, long j) {
    // Has to run first, because the totals below are built from the QTL sums _HMP_sum and
    // _HBP_sum.
    MCIM_S_MV_D::CalcuHR(t, j);
    const long P = EpiNum(t);
    Vec& hr = _Hr_qq[t][j];
    hr.assign(static_cast<std::size_t>(P), 0.0);
    // Without the high-order kinds a pair has no dd.
    const bool dd = pair_kinds().size() == 4;
    double sum = 0.0;
    for (long p = 0; p < P; ++p) {
        if (_epi_flag[t][j][p] != 1) continue;
        // With dd = 0.8 and aa = 0.3 the pair gives 0.2 - 0.3 = -0.1. The test on dd also keeps
        // _DD_eff from being indexed while its tables are empty.
        hr[p] = (dd ? 0.25 * _DD_eff[t][j][p] : 0.0) - _AA_eff[t][j][p];
        sum += hr[p];
    }
    _Hr_sum[t][j] = sum;
    // The same pair sum goes into both totals. They are assigned, not added to, so calling this
    // again does not count the pairs twice.
    _Het_MP[t][j] = _HMP_sum[t][j] + sum;
    _Het_BP[t][j] = _HBP_sum[t][j] + sum;
    if (!env_model()) return;
    // Per environment: the totals above with each QTL's and pair's
    // interaction parts of the environment.
    CalcuRandHrE(t, j);
    // Needs _Het_MP and _Het_BP with the pairs already in them and the sums CalcuRandHrE has just
    // made. A mid-parent total of 1.5, a QTL part of 0.2 and a pair part of -0.1 give 1.6 for that
    // environment.
    env_het_totals(t, j, &_HrE_sum[t][j]);
}

void MCIM_S_MV_DI::CalcuRandHrE(long t, long j) {
    const long P = EpiNum(t);
    const std::size_t E = static_cast<std::size_t>(_env_num);
    Mat& hr = _HrE_qq[t][j];
    Vec& sum = _HrE_sum[t][j];
    hr.assign(static_cast<std::size_t>(P), Vec(E, 0.0));
    sum.assign(E, 0.0);
    const bool dd = pair_kinds().size() == 4;
    for (long p = 0; p < P; ++p) {
        // An unflagged pair keeps its zeros and adds nothing to the sums, even if one of its
        // environment effects is significant.
        if (_epi_flag[t][j][p] != 1) continue;
        for (std::size_t e = 0; e < E; ++e) {
            hr[p][e] = (dd ? 0.25 * _DDE_eff[t][j][p][e] : 0.0) - _AAE_eff[t][j][p][e];
            sum[e] += hr[p][e];
        }
    }
}

// ---------------------------------------------------------------- report

void MCIM_S_MV_DI::output_twi_effect(std::ostream& os, long t, long j, long precision, long) {
    const EffKinds pk = pair_kinds();
    std::vector<std::string> kinds;
    for (EffKind k : pk) kinds.push_back(kind_label(k, true));
    const bool env = env_model();
    std::vector<std::string> env_kinds;
    // Every environment of a kind before the next kind: AAE1, AAE2, ADE1 ...
    if (env)
        for (const std::string& k : kinds) env_kinds.push_back(k + "E");
    effect_rows(os, t, j, precision, true, _epi_str[t][j], kinds, env_kinds, [&](std::ostream& r, long p, long c) {
        bool shown = false;
        for (EffKind f : pk) {
            const GroupTables k = group_tables(f);
            // The writer is called before its result is joined to shown; inside the || it would be
            // skipped once shown is true, and the row would lose columns.
            const bool s = OutputFixEff((*k.eff)[t][j][p], (*k.se)[t][j][p], (*k.p)[t][j][p], r, precision, c);
            shown = shown || s;
        }
        // All fixed effects come before the environment effects, in the order of the two label
        // lists.
        for (std::size_t f = 0; env && f < pk.size(); ++f) {
            const GroupTables k = group_tables(pk[f]);
            const bool s = OutputRandEff((*k.effE)[t][j][p], (*k.seE)[t][j][p], (*k.pE)[t][j][p], r, precision, c);
            shown = shown || s;
        }
        return shown;
    });
}

void MCIM_S_MV_DI::output_twi_RC(std::ostream& os, long t, long j, long, long width) {
    const long w = name_width();
    const int c = static_cast<int>(width);
    const EffKinds pk = pair_kinds();
    const bool env = env_model();
    if (_epi_out_num[t] > 0) {
        os << "_2D_heritability\n" << std::setw(static_cast<int>(w)) << "QTL_i" << std::setw(static_cast<int>(w))
           << "QTL_j";
        for (EffKind f : pk) os << std::setw(c) << ("h^2(" + kind_label(f, false) + ")");
        for (std::size_t f = 0; env && f < pk.size(); ++f)
            RptFunc::env_rc_head(os, kind_label(pk[f], false) + "e", _env_num, width);
        os << "\n";
    }
    // The rows follow the full model's flags, the first of the list.
    for (long p = 0; p < EpiNum(t); ++p) {
        if (_epi_flag[t][j][p] != 1) continue;
        OutputQTLName(os, w, _epi_SNP[t][0][p]);
        OutputQTLName(os, w, _epi_SNP[t][1][p]);
        for (EffKind f : pk) {
            const GroupTables k = group_tables(f);
            OutputOneRC((*k.p)[t][j][p], (*k.rc)[t][j][p], os, width);
        }
        // The cells follow the heading's order: h^2 of every kind, then each kind's environments.
        for (std::size_t f = 0; env && f < pk.size(); ++f) {
            const GroupTables k = group_tables(pk[f]);
            OutputEnvRC((*k.pE)[t][j][p], (*k.rcE)[t][j][p], os, width);
        }
        os << "\n";
    }
}

// Both base classes define this, so one has to be chosen here; the pair engine's is used.
void MCIM_S_MV_DI::OutputVarComp(long precision, long width) { MCIM_S_MV_I::OutputVarComp(precision, width); }

void MCIM_S_MV_DI::OutputEpiHR(long precision, long width) {
    _epi_het_str.assign(static_cast<std::size_t>(_trait_num), {});
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _epi_het_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j) {
            // Such a trait keeps an empty string, which adds nothing when output appends it.
            if (_epi_str[t][j].size() < 2) continue;
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            os << "_epistasis_heterosis\n"
               << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(w) << "Hr(qq)";
            // With environments Hr(qqe1), Hr(qqe2), ... follow.
            const bool env = env_model();
            if (env) RptFunc::env_labels(os, "Hr(qqe", ")", _env_num, width);
            os << "\n";
            for (long p = 0; p < EpiNum(t); ++p) {
                if (_epi_flag[t][j][p] != 1) continue;
                OutputQTLName(os, 10, _epi_SNP[t][0][p]);
                OutputQTLName(os, 10, _epi_SNP[t][1][p]);
                os << std::setw(w) << _Hr_qq[t][j][p];
                if (env)
                    for (double v : _HrE_qq[t][j][p]) os << std::setw(w) << v;
                os << "\n";
            }
            _epi_het_str[t][j] = os.str();
        }
    }
}

void MCIM_S_MV_DI::output(std::ostream& report, long, long, bool, bool) {
    // The pair texts of the report end with their heterosis table.
    std::vector<Str2> pairs = _epi_str;
    // The bound on _epi_het_str lets a report be written before OutputEpiHR has run. Only the copy
    // is extended, at its last entry, so printing again does not repeat the table.
    for (long t = 0; t < _trait_num && t < static_cast<long>(_epi_het_str.size()); ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            if (!pairs[t][j].empty()) pairs[t][j].back() += _epi_het_str[t][j];
    with_heterosis([&] { write_report(report, false, &pairs); });
}
