// The pair engine of trait groups with dominance: the dominance pair columns
// of the scans and of every trait's model, the pair effects, heritabilities,
// writers and heterosis.
#include "snp/MCIM_S_MV_DI.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

MCIM_S_MV_DI::MCIM_S_MV_DI(data* d) : MCIM_S(d), MCIM_S_MV(d), MCIM_S_I(d), MCIM_S_MV_D(), MCIM_S_MV_I(d) {}

MCIM_S_MV_DI::~MCIM_S_MV_DI() = default;

int MCIM_S_MV_DI::pair_kinds() { return g_MapHighOrderEpi ? 4 : 1; }

MCIM_S_MV_DI::KindRefs MCIM_S_MV_DI::kind(int f) {
    switch (f) {
        case 0:
            return {&_AA_eff, &_AA_se, &_AA_p, &_AA_rc};
        case 1:
            return {&_AD_eff, &_AD_se, &_AD_p, &_AD_rc};
        case 2:
            return {&_DA_eff, &_DA_se, &_DA_p, &_DA_rc};
        default:
            return {&_DD_eff, &_DD_se, &_DD_p, &_DD_rc};
    }
}

void MCIM_S_MV_DI::twi_columns(long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                               Mat& X) const {
    dom_twi_columns(xA_i, xD_i, xA_j, xD_j, X);
}

MCIM_S::LVec MCIM_S_MV_DI::constr_twi_mat_(long t, long, long, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                                           const Vec& xD_j, float* buf, int row) const {
    dom_twi_rows_(t, xA_i, xD_i, xA_j, xD_j, buf, row);
    return LVec();
}

void MCIM_S_MV_DI::full_mdl(long precision) {
    size_dom_tables();
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (int f = 1; f < 4; ++f) {
        const KindRefs k = kind(f);
        for (Tab3* v : {k.eff, k.se, k.p, k.rc}) v->assign(f < pair_kinds() ? T : 0, {});
    }
    _Hr_qq.assign(T, {});
    _Hr_sum.assign(T, Vec());
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = group_traits(t).size();
        const std::size_t P = t < static_cast<long>(_epi_SNP.size()) && !_epi_SNP[t].empty() ? _epi_SNP[t][0].size() : 0;
        for (int f = 1; f < pair_kinds(); ++f) {
            const KindRefs k = kind(f);
            for (Tab3* v : {k.eff, k.se, k.rc}) (*v)[t].assign(K, Vec(P, 0.0));
            (*k.p)[t].assign(K, Vec(P, 1.0));
        }
        _Hr_qq[t].assign(K, Vec());
        _Hr_sum[t].assign(K, 0.0);
    }
    MCIM_S_MV_I::full_mdl(precision);
    OutputHR(g_precision, 15);
    OutputEpiHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

void MCIM_S_MV_DI::group_pair_columns(long t, Mat& X) const {
    dom_columns(t, X);
    if (EpiNum(t) == 0) return;
    std::vector<Mat> fam;
    pair_families(t, pair_kinds(), fam);
    Vec kept;
    for (Mat& F : fam)
        for (Vec& c : F) {
            BackgroundModel::keep_rows(c, _miss_QTL[t], kept);
            X.push_back(kept);
        }
}

void MCIM_S_MV_DI::read_pair_effects(long t, long j, mixed_model& mm, long extra) {
    const long P = EpiNum(t);
    const int kinds = P > 0 ? pair_kinds() : 0;
    read_dom_effects(t, j, mm, extra);
    // Pair kind f of pair p lies (kinds - f) P - 1 - p columns before the last.
    std::vector<char> any(static_cast<std::size_t>(P), 0);
    for (int f = 0; f < kinds; ++f) {
        const KindRefs k = kind(f);
        for (long p = 0; p < P; ++p) {
            mm.b((*k.eff)[t][j][p], (*k.se)[t][j][p], (*k.p)[t][j][p], (kinds - f) * P - 1 - p);
            if ((*k.p)[t][j][p] < g_SL_QTL) any[static_cast<std::size_t>(p)] = 1;
        }
    }
    for (long p = 0; p < P; ++p) {
        if (any[static_cast<std::size_t>(p)]) _epi_str[t][j].emplace_back();
        _epi_flag[t][j].push_back(any[static_cast<std::size_t>(p)] ? 1 : 0);
    }
}

void MCIM_S_MV_DI::end_group(long t) {
    MCIM_S_MV_I::end_group(t);
    for (long j = 0; j < _grp_trait_num[t]; ++j) CalcuHR(t, j);
}

void MCIM_S_MV_DI::CalcuRC(long t, long j, Vec& components) {
    ObtainRC_1D(t, j);
    ObtainRC_D(t, j);
    ObtainRC_2D(t, j);
    // A pair effect's part: effect^2 times the variances of its two codes.
    const double cI = CodeVarI(), cD = CodeVarD();
    const double code_var[] = {0.0, cI * cD, cI * cD, cD * cD};
    for (int f = 1; f < pair_kinds(); ++f) {
        const KindRefs k = kind(f);
        _VP_MV[t][j] += effect_parts((*k.eff)[t][j], (*k.p)[t][j], code_var[f], (*k.rc)[t][j]);
    }
    add_residual_MV(t, j, components);
    CalcuRC_1D(t, j);
    CalcuRC_D(t, j);
    CalcuRC_2D(t, j);
    for (int f = 1; f < pair_kinds(); ++f) part_shares((*kind(f).rc)[t][j], _VP_MV[t][j], _h2_I_MV[t][j]);
}

void MCIM_S_MV_DI::CalcuHR(long t, long j) {
    MCIM_S_MV_D::CalcuHR(t, j);
    const long P = EpiNum(t);
    Vec& hr = _Hr_qq[t][j];
    hr.assign(static_cast<std::size_t>(P), 0.0);
    // Without the high-order kinds a pair has no dd.
    const bool dd = pair_kinds() == 4;
    double sum = 0.0;
    for (long p = 0; p < P; ++p) {
        if (_epi_flag[t][j][p] != 1) continue;
        hr[p] = (dd ? 0.25 * _DD_eff[t][j][p] : 0.0) - _AA_eff[t][j][p];
        sum += hr[p];
    }
    _Hr_sum[t][j] = sum;
    _Het_MP[t][j] = _HMP_sum[t][j] + sum;
    _Het_BP[t][j] = _HBP_sum[t][j] + sum;
}

// ---------------------------------------------------------------- report

void MCIM_S_MV_DI::output_twi_effect(std::ostream& os, long t, long j, long precision, long) {
    const std::vector<std::string> labels = {"AA", "AD", "DA", "DD"};
    const std::vector<std::string> kinds(labels.begin(), labels.begin() + pair_kinds());
    effect_rows(os, t, j, precision, true, _epi_str[t][j], kinds, {}, [&](std::ostream& r, long p, long c) {
        bool shown = false;
        for (int f = 0; f < pair_kinds(); ++f) {
            const KindRefs k = kind(f);
            const bool s = OutputFixEff((*k.eff)[t][j][p], (*k.se)[t][j][p], (*k.p)[t][j][p], r, precision, c);
            shown = shown || s;
        }
        return shown;
    });
}

void MCIM_S_MV_DI::output_twi_RC(std::ostream& os, long t, long j, long, long width) {
    const long w = name_width();
    const int c = static_cast<int>(width);
    const char* label[] = {"h^2(aa)", "h^2(ad)", "h^2(da)", "h^2(dd)"};
    if (_epi_out_num[t] > 0) {
        os << "_2D_heritability\n" << std::setw(static_cast<int>(w)) << "QTL_i" << std::setw(static_cast<int>(w))
           << "QTL_j";
        for (int f = 0; f < pair_kinds(); ++f) os << std::setw(c) << label[f];
        os << "\n";
    }
    // The rows follow the full model's flags, the first of the list.
    for (long p = 0; p < EpiNum(t); ++p) {
        if (_epi_flag[t][j][p] != 1) continue;
        OutputQTLName(os, w, _epi_SNP[t][0][p]);
        OutputQTLName(os, w, _epi_SNP[t][1][p]);
        for (int f = 0; f < pair_kinds(); ++f) {
            const KindRefs k = kind(f);
            OutputOneRC((*k.p)[t][j][p], (*k.rc)[t][j][p], os, width);
        }
        os << "\n";
    }
}

void MCIM_S_MV_DI::OutputVarComp(long precision, long width) { MCIM_S_MV_I::OutputVarComp(precision, width); }

void MCIM_S_MV_DI::OutputEpiHR(long precision, long width) {
    _epi_het_str.assign(static_cast<std::size_t>(_trait_num), {});
    const int w = static_cast<int>(width);
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        _epi_het_str[t].assign(K, std::string());
        for (std::size_t j = 0; j < K; ++j) {
            if (_epi_str[t][j].size() < 2) continue;
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            os << "_epistasis_heterosis\n"
               << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(w) << "Hr(qq)" << "\n";
            for (long p = 0; p < EpiNum(t); ++p) {
                if (_epi_flag[t][j][p] != 1) continue;
                OutputQTLName(os, 10, _epi_SNP[t][0][p]);
                OutputQTLName(os, 10, _epi_SNP[t][1][p]);
                os << std::setw(w) << _Hr_qq[t][j][p] << "\n";
            }
            _epi_het_str[t][j] = os.str();
        }
    }
}

void MCIM_S_MV_DI::output(std::ostream& report, long, long, bool, bool) {
    // The pair texts of the report end with their heterosis table.
    std::vector<Str2> pairs = _epi_str;
    for (long t = 0; t < _trait_num && t < static_cast<long>(_epi_het_str.size()); ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            if (!pairs[t][j].empty()) pairs[t][j].back() += _epi_het_str[t][j];
    with_heterosis([&] { write_report(report, false, &pairs); });
}
