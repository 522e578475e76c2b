/*
 * Carries additive and dominance effects from the design columns of the scan through the final
 * model to heterosis and hybrid predictions. full_mdl fits one trait at a time and stores its
 * results in per-trait tables; the text blocks are composed from them after the last trait, and
 * output hands the heterosis texts to the base report frame. CalcuHR, CalcuFixHR and the text
 * steps are virtual, so a derived engine can keep the flow and replace single steps. SupGenPre
 * lets the base predict the lines first and then grows the hybrids out of them.
 */
#include "models/dominance/MCIM_D.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/PredFunc.h"
#include "engine/RptFunc.h"
#include "models/dominance/HetFunc.h"
#include "stats/mixed_model.h"

// MCIM is a virtual base, so this initialiser counts only when MCIM_D is itself the complete
// object; under a derived engine the MCIM initialiser of that engine runs instead.
MCIM_D::MCIM_D(data* d, mk_slct* s) : MCIM(d, s) {}

MCIM_D::MCIM_D() : MCIM() {}

MCIM_D::~MCIM_D() = default;

void MCIM_D::popu_xD(const data& d, Vec& x, long t, long itvl, double pos) {
    const long g = d.LG(itvl);
    const long m = d.SN_to_mk(itvl);
    // pos counts from marker m, so L - pos is the distance left to marker m + 1: with L = 0.10 and
    // pos = 0.04 the two r calls take 0.04 and 0.06. A pos beyond L would pass a negative
    // distance.
    const double L = d.M_dst(g, m + 1);
    d.xD(x, t, g, m, GenetFunc::r(pos), GenetFunc::r(L - pos));
}

void MCIM_D::xD(Vec& x, long t, long itvl, double pos) const { popu_xD(*_data, x, t, itvl, pos); }

void MCIM_D::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    X.resize(2);
    xA(X[0], t, itvl, pos);
    xD(X[1], t, itvl, pos);
}

void MCIM_D::full_mdl(long precision) {
    const long nw = QTL_name_width();
    const long cw = precision + 8;
    const EffKinds kinds{EffKind::a, EffKind::d};
    size_QTL_tables(kinds, false);
    // CalcuHR indexes these tables by trait, so each needs its slots before the loop starts.
    for (auto* v : {&_HMP_q, &_HBP_q}) grow(*v, _trait_num);
    for (auto* v : {&_HMP, &_HBP, &_HMP_ttl, &_HBP_ttl}) grow(*v, _trait_num);

    for (long t = 0; t < _trait_num; ++t) {
        std::unique_ptr<mixed_model> mm(fixed_QTL_rows(t, kinds, precision, nw, cw));
        Vec vc;
        mm->var_cmp(vc);
        CalcuRC(t, vc);
        CalcuHR(t);
    }

    // These blocks read the tables of every trait, hence their place after the loop. They are set
    // with g_precision, while the precision argument shapes only the effect rows.
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
    OutputHR(g_precision, 15);
    OutputHeterosis(g_precision, 15);
}

std::string MCIM_D::QTL_head_line_AD(long name_width, long cell_width) {
    std::ostringstream os;
    os << std::left << RptFunc::qtl_head_line(name_width, cell_width) << std::setw(static_cast<int>(cell_width))
       << "D" << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    return os.str();
}

void MCIM_D::O_QTLHeadLine(long t, long name_width, long cell_width) {
    // The heading goes in front of the rows already stored. OutputVarComp and OutputHR count on
    // it: two or more rows mean at least one QTL row, which a second heading for the same trait
    // would falsify.
    _QTL_rows[t].insert(_QTL_rows[t].begin(), QTL_head_line_AD(name_width, cell_width));
}

void MCIM_D::OutputRC(long precision, long width) { heritability_1D(precision, width, {EffKind::a, EffKind::d}, false); }

void MCIM_D::OutputVarComp(long precision, long width) {
    _var_comp_txt.resize(static_cast<std::size_t>(_trait_num));
    // An engine may leave a share table unsized; a trait beyond its end then reads as 0 instead of
    // running past the vector.
    auto at = [](const Vec& v, long t) { return static_cast<std::size_t>(t) < v.size() ? v[t] : 0.0; };
    for (long t = 0; t < _trait_num; ++t)
        _var_comp_txt[t] = RptFunc::dom_var_comp_block(_miu[t], _VP[t], _Ve_VP[t], at(_h2_A, t), at(_h2_D, t),
                                                       at(_h2_AE, t), at(_h2_DE, t), _env_num > 1,
                                                       _QTL_rows[t].size() >= 2, precision, width);
}

// ---------------------------------------------------------------------------
// Heterosis
// ---------------------------------------------------------------------------

void MCIM_D::CalcuFixHR(long t) { HetFunc::qtl_heterosis(_a[t], _d[t], _QTL_num[t], _HMP_q[t], _HBP_q[t]); }

void MCIM_D::CalcuRandHR(long) {}

void MCIM_D::CalcuHR(long t) {
    CalcuFixHR(t);
    // Without pair effects the totals equal the QTL sums, but they are stored separately because
    // OutputHeterosis reads only the totals.
    _HMP[t] = _HMP_ttl[t] = HetFunc::first_sum(_HMP_q[t], _QTL_num[t]);
    _HBP[t] = _HBP_ttl[t] = HetFunc::first_sum(_HBP_q[t], _QTL_num[t]);
}

void MCIM_D::pair_HR_totals(long t) {
    _HMP[t] = HetFunc::first_sum(_HMP_q[t], _QTL_num[t]);
    _HBP[t] = HetFunc::first_sum(_HBP_q[t], _QTL_num[t]);
    _Hr_epi[t] = HetFunc::first_sum(_Hr_qq[t], EpiNum(t));
    // The heterosis of the pairs is one figure, added alike to both totals: HMP 1.5, HBP 0.5 and
    // Hr 0.3 give 1.8 and 0.8.
    _HMP_ttl[t] = _HMP[t] + _Hr_epi[t];
    _HBP_ttl[t] = _HBP[t] + _Hr_epi[t];
}

void MCIM_D::OutputHR(long precision, long width) {
    _QTL_HR_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    static const Vec none;
    for (long t = 0; t < _trait_num; ++t) {
        if (_QTL_rows[t].size() < 2) continue;
        std::string s = HetFunc::qtl_het_head(_env_num, width);
        for (long k = 0; k < _QTL_num[t]; ++k) {
            if (_QTL_shown[t][k] != 1) continue;
            const bool env = _env_num > 1;
            // The environment tables are indexed only with more than one environment and must then
            // have an entry for this trait and QTL; otherwise the empty none takes their place.
            s += HetFunc::qtl_het_line(QTL_name(_QTL_itvl[t][k]), _HMP_q[t][k], env ? _HMP_qe[t][k] : none,
                                       _HBP_q[t][k], env ? _HBP_qe[t][k] : none, _env_num, precision, width);
        }
        _QTL_HR_txt[t] = s;
    }
}

void MCIM_D::OutputHeterosis(long precision, long width) {
    _HR_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    static const Vec none;
    for (long t = 0; t < _trait_num; ++t) {
        const bool env = _env_num > 1;
        _HR_txt[t] = HetFunc::trait_het_text(_HMP_ttl[t], _HBP_ttl[t], env ? _HMP_ttl_env[t] : none,
                                             env ? _HBP_ttl_env[t] : none, _env_num, precision, width);
    }
}

// The precision and width arguments are ignored, since the heterosis texts are already laid out
// when they reach the report.
void MCIM_D::output(std::ostream& os, long, long, bool show_plot, bool show_F) {
    output_frame(os, show_plot, show_F, &_HR_txt, &_QTL_HR_txt);
}

// ---------------------------------------------------------------------------
// Superior hybrids
// ---------------------------------------------------------------------------

void MCIM_D::SupGenPre() {
    // The base run composes the block once without hybrids; it is composed
    // again below with them.
    MCIM::SupGenPre();
    // The hybrid search starts from _GSL_plus and _GSL_minus, so the base run has to come before
    // it.
    const EffTables fixed = FixEffTables();
    HybridPre(fixed, _F1_val, _GSL_plus, _SH_plus, _GSH_plus, _GSL_minus, _SH_minus, _GSH_minus);
    OutputSupGen(g_precision, 15);
}

void MCIM_D::HybridPre(const EffTables& f, Vec& F1, const std::vector<LVec>& GSL_plus, Vec& SH_plus,
                       std::vector<LVec>& GSH_plus, const std::vector<LVec>& GSL_minus, Vec& SH_minus,
                       std::vector<LVec>& GSH_minus) const {
    CalcuF1GenVal(_sg_gen_3, f, _sg_gen_4, F1);
    SupHybridPre(GSL_plus, f, _sg_gen_4, SH_plus, GSH_plus, true);
    SupHybridPre(GSL_minus, f, _sg_gen_4, SH_minus, GSH_minus, false);
}

void MCIM_D::CalcuF1GenVal(const std::vector<LVec>& codes, const EffTables& f, const std::vector<LMat>& pairIdx,
                           Vec& out) const {
    CalcuParentGenVal(codes, f, pairIdx, _sg_gen_5, out);
}

long MCIM_D::DetermQTLGenSH(long code, double v_old, double& v_new, bool up) {
    return PredFunc::DetermQTLGenSH(code, v_old, v_new, up);
}

void MCIM_D::SupHybridPre(const std::vector<LVec>& start, const EffTables& f, const std::vector<LMat>& pairIdx,
                          Vec& val, std::vector<LVec>& gen, bool larger) const {
    val.assign(static_cast<std::size_t>(_trait_num), 0.0);
    // The search works on this copy, so the superior lines in start stay as they were.
    gen = start;
    for (long t = 0; t < _trait_num; ++t) {
        const long loci = static_cast<long>(_sg_gen_1[t].size());
        val[t] = PredFunc::hybrid_search(gen[t], loci, larger, [&](const LVec& c) {
            // Each candidate is scored from its whole code vector, so a change at one locus also
            // counts through its pairs and triples, not just through its own a and d.
            return CalcuGenVal(c, f.a[t], f.d[t], f.aa[t], f.ad[t], f.da[t], f.dd[t], pairIdx[t], f.aaa[t], f.ddd[t],
                               _sg_gen_5[t]);
        });
    }
}
