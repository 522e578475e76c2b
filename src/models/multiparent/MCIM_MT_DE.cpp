/*
 * Fits each trait's QTL with founder and founder-pair effects, overall and per environment, then
 * turns the fit into variance shares and report text. full_mdl drives the work trait by trait: the
 * dominance engine's model runs with its environment switch on, and CalcuRC follows, since it
 * needs the fitted effects. Shares and effect rows stay in per-trait member tables. The report
 * methods only format those tables, so they must run after full_mdl.
 */
#include "models/multiparent/MCIM_MT_DE.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "engine/HeritFunc.h"
#include "engine/RptFunc.h"

// MCIM is a virtual base, so this most-derived class must construct it itself. The MCIM_MT_D part
// is default-constructed here, which is why init_dominance has to be called explicitly.
MCIM_MT_DE::MCIM_MT_DE(data* d, mk_slct* partner) : MCIM(d, partner) { init_dominance(); }

MCIM_MT_DE::MCIM_MT_DE() = default;

MCIM_MT_DE::~MCIM_MT_DE() = default;

void MCIM_MT_DE::constr_QTL_mat(long t, long k, double pos, Mat& X) const {
    // The scan's thread keeps its columns from point to point.
    thread_local Mat Q;
    // The qualified call yields the columns without environments. With 7 such columns and 2
    // environments, X gets 14, and column 9 is column 2 of Q in environment 1, counting from 0.
    MCIM_MT_D::constr_QTL_mat(t, k, pos, Q);
    MatFunc::inter_coeff(Q, _X_env[t], X);
}

void MCIM_MT_DE::full_mdl(long precision) {
    size_dominance_tables(true);
    each_trait_model([&](long t) {
        ready_QTL_trait(t);
        check_env_columns(t);
        dominance_trait_model(t, precision, true);
        CalcuRC(t);
    });
}

void MCIM_MT_DE::CalcuRC(long t) {
    // The order matters: open_env_shares adds to the rows that CalcuRandRC fills and divides by
    // V(P), so it goes last.
    MCIM_MT_D::CalcuRC(t);
    // The by-environment totals are the sums of the QTL rows' totals; a
    // trait without QTL keeps 0.
    for (auto* v : {&_h2_AE, &_h2_DE}) {
        // The totals are built up by addition, so a repeated call for the same trait must start
        // from zero.
        grow(*v, t + 1);
        (*v)[t] = 0.0;
    }
    CalcuRandRC(t);
    open_env_shares(t);
}

void MCIM_MT_DE::open_env_shares(long t) {
    const double VP = _VP[t];
    const Mat& env = _X_env[t];
    Mat P;
    Vec vA, vD, open;
    double added = 0.0;
    // Element 0 of a row is its total and element e + 1 belongs to environment e. Open shares of
    // 0.01 and 0.02 raise elements 1 and 2 by those amounts, and element 0 and the trait total by
    // 0.03. The lambda reads P by reference, so P must have just been filled for the same QTL or
    // pair as ve.
    auto add = [&](const Vec& ve, Vec& row, double& total) {
        // A row of another length holds no by-environment shares; it and its total stay unchanged.
        if (row.size() != env.size() + 1) return;
        HeritFunc::unresolved_variance_by_env(P, ve, env, open);
        for (std::size_t e = 0; e < open.size(); ++e) {
            const double h = HeritFunc::share(open[e], VP);
            row[e + 1] += h;
            row[0] += h;
            total += h;
            added += h;
        }
    };
    const long n = t < static_cast<long>(_QTL_itvl.size()) ? static_cast<long>(_QTL_itvl[t].size()) : 0;
    for (long q = 0; q < n; ++q) {
        if (!QTL_class_values(t, q, true, P, vA, vD)) continue;
        if (q < static_cast<long>(_ae_h2[t].size())) add(vA, _ae_h2[t][q], _h2_AE[t]);
        if (!vD.empty() && t < static_cast<long>(_de_h2.size()) && q < static_cast<long>(_de_h2[t].size()))
            add(vD, _de_h2[t][q], _h2_DE[t]);
    }
    const long np = t < static_cast<long>(_epi_num.size()) ? _epi_num[t] : 0;
    // Without pairs the combined total below is left alone; the QTL rows and their totals are
    // already updated.
    if (np <= 0) return;
    // A pair's share the report leaves out stays out.
    const double level = pair_env_level(t);
    for (long p = 0; p < np && p < static_cast<long>(_aae_h2[t].size()); ++p) {
        // From here on vA holds the pair's class values, no longer founder values.
        if (!env_share_shown(item_of(_aae_p, t, p), level) || !pair_class_values(t, p, true, P, vA)) continue;
        add(vA, _aae_h2[t][p], _h2_IE[t]);
    }
    // h^2(AE+AAE) holds both.
    _h2_I2E[t] += added;
}

// ------------------------------------------------------------------- report

std::string MCIM_MT_DE::env_head_cells(long width) const {
    std::ostringstream os;
    os << std::left;
    RptFunc::founder_env_head_cells(os, founder_labels(_founders), _env_num, width);
    RptFunc::founder_env_head_cells(os, dominance_labels(_founders), _env_num, width);
    return os.str();
}

void MCIM_MT_DE::O_QTLHeadLine(long t, long loc_width, long width) {
    const std::string loc = RptFunc::founder_head_line(loc_width, width, 0);
    const std::string founders =
        RptFunc::founder_head_line(loc_width, width, _founders) + pair_head_cells(_founders, width);
    const std::string env = env_head_cells(width);
    grow(_eff_lbl_1, t + 1);
    grow(_eff_lbl_2, t + 1);
    // The head goes in front of rows already collected, so a table has effect rows only when its
    // size is at least 2. output and OutputRC test for that.
    _eff_lbl_1[t].insert(_eff_lbl_1[t].begin(), founders);
    _eff_lbl_2[t].insert(_eff_lbl_2[t].begin(), loc + env);
    _QTL_rows[t].insert(_QTL_rows[t].begin(), founders + env);
}

void MCIM_MT_DE::OutputRC(long precision, long width) {
    _QTL_RC_txt.assign(static_cast<std::size_t>(_trait_num), std::string());
    const int w = static_cast<int>(width);
    // A QTL without by-environment shares prints zeros for the total and every environment, which
    // keeps later columns aligned.
    const Vec none(static_cast<std::size_t>(_env_num + 1), 0.0);
    auto row_of = [&](const std::vector<Mat>& tab, long t, long q) -> const Vec& {
        const Vec& r = item_of(tab, t, q);
        return r.empty() ? none : r;
    };
    for (long t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        const long n = _QTL_num[t];
        if (n > 0 && _QTL_rows[t].size() >= 2) {
            os << "_1D_heritability\n" << std::setw(10) << "QTL" << std::setw(w) << "h^2(a)" << std::setw(w) << "h^2(d)";
            RptFunc::env_rc_head(os, "ae", _env_num, width);
            RptFunc::env_rc_head(os, "de", _env_num, width);
            os << "\n";
        }
        for (long q = 0; q < n && q < static_cast<long>(_QTL_shown[t].size()); ++q) {
            // Skipped QTL keep their index, so q still addresses the same QTL in every share
            // table.
            if (_QTL_shown[t][q] == 0) continue;
            OutputQTLName(os, 10, _QTL_itvl[t][q]);
            const Vec& a = t < static_cast<long>(_h2_QTL_A.size()) ? _h2_QTL_A[t] : Vec();
            const Vec& d = t < static_cast<long>(_h2_QTL_D.size()) ? _h2_QTL_D[t] : Vec();
            os << std::setw(w) << (q < static_cast<long>(a.size()) ? a[q] : 0.0) << std::setw(w)
               << (q < static_cast<long>(d.size()) ? d[q] : 0.0);
            for (double h : row_of(_ae_h2, t, q)) os << std::setw(w) << h;
            for (double h : row_of(_de_h2, t, q)) os << std::setw(w) << h;
            os << "\n";
        }
        _QTL_RC_txt[t] = os.str();
    }
}

void MCIM_MT_DE::OutputVarComp(long precision, long width) { dominance_var_comp(precision, width, false); }

void MCIM_MT_DE::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    RptFunc::table_format(report, precision);
    FrameParts parts;
    parts.effect_tables = [&](long t, std::ostream& os) {
        // Static, so the references bound to it below stay valid for a trait that has no table.
        static const std::vector<std::string> none;
        const auto& founders = t < static_cast<long>(_eff_lbl_1.size()) ? _eff_lbl_1[t] : none;
        const auto& env = t < static_cast<long>(_eff_lbl_2.size()) ? _eff_lbl_2[t] : none;
        if (founders.size() >= 2) {
            os << "_1D_effect\n";
            for (const std::string& r : founders) os << r << "\n";
        }
        os << "\n";
        if (env.size() >= 2) {
            // One heading over both tables.
            if (founders.size() < 2) os << "_1D_effect\n";
            for (const std::string& r : env) os << r << "\n";
        }
    };
    output_frame(report, plot_blocks, F_values, parts);
}
