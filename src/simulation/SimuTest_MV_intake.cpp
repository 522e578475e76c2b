// Result intake of the two-trait evaluator: the grouped-trait SNP engines'
// effect lines (located by their head-line labels), or, from an engine that
// kept none, its final-model records of the first trait.
#include <algorithm>
#include <cstdlib>

#include "common/GlobVarb.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "simulation/SimuTest.h"
#include "simulation/SimuTest_MV.h"
#include "snp/MCIM_S.h"

std::vector<SimuTest_MV::Group> SimuTest_MV::groups(long loci) {
    std::vector<Group> g;
    auto plain = [&g](const char* label, long& col, Cube& est, const Mat& par, Mat& mean, Mat& sd) {
        g.push_back(Group::plain(label, col, est, nullptr, par, mean, sd));
    };
    auto env = [&g](const char* label, long& col, std::vector<Cube>& est, const Cube& par, Cube& mean, Cube& sd) {
        g.push_back(Group::env(label, col, est, nullptr, par, mean, sd));
    };
    if (loci == 1) {
        plain("A", _col_A, _rst_A, _par_A, _QTL_A_mean, _QTL_A_sd);
        plain("D", _col_D, _rst_D, _par_D, _QTL_D_mean, _QTL_D_sd);
        env("AE", _col_AE, _rst_AE, _par_AE, _QTL_AE_mean, _QTL_AE_sd);
        env("DE", _col_DE, _rst_DE, _par_DE, _QTL_DE_mean, _QTL_DE_sd);
    } else {
        plain("AA", _col_AA, _rst_AA, _par_AA, _epi_AA_mean, _epi_AA_sd);
        plain("AD", _col_AD, _rst_AD, _par_AD, _epi_AD_mean, _epi_AD_sd);
        plain("DA", _col_DA, _rst_DA, _par_DA, _epi_DA_mean, _epi_DA_sd);
        plain("DD", _col_DD, _rst_DD, _par_DD, _epi_DD_mean, _epi_DD_sd);
        env("AAE", _col_AAE, _rst_AAE, _par_AAE, _epi_AAE_mean, _epi_AAE_sd);
        env("ADE", _col_ADE, _rst_ADE, _par_ADE, _epi_ADE_mean, _epi_ADE_sd);
        env("DAE", _col_DAE, _rst_DAE, _par_DAE, _epi_DAE_mean, _epi_DAE_sd);
        env("DDE", _col_DDE, _rst_DDE, _par_DDE, _epi_DDE_mean, _epi_DDE_sd);
    }
    return g;
}

namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    StrFunc::split_string(line, words, " ,\t;\n");
    return words;
}

// The number part `which` (0 before, 1 after the first hyphen) of a location.
std::string part(const std::string& location, std::size_t which) {
    std::vector<std::string> parts;
    StrFunc::split_string(location, parts, "-");
    return which < parts.size() ? parts[which] : std::string();
}

long as_long(const std::string& word) {
    return static_cast<long>(static_cast<int>(std::strtol(word.c_str(), nullptr, 10)));
}

const char* kind_name(long loci) { return loci == 1 ? "QTL" : "epistasis"; }

// The effect lines of a kind: trait group 0 of the grouped engines.
const std::vector<std::vector<std::string>>* lines_of(const MCIM_S& s, long loci) {
    const auto& rows = loci == 1 ? s._QTL_eff_rows_MV : s._epi_eff_rows_MV;
    return rows.empty() ? nullptr : &rows[0];
}

}  // namespace

long SimuTest_MV::GetChsIn(const std::string& location) { return as_long(part(location, 0)); }

long SimuTest_MV::GetDst(const std::string& location) { return as_long(part(location, 1)); }

void SimuTest_MV::GetQTLSI(const std::string& text, double& left, double& right) {
    left = SimuTest::cell_value(part(text, 0));
    right = SimuTest::cell_value(part(text, 1));
}

void SimuTest_MV::size_rst(long loci) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t R = _times > 0 ? static_cast<std::size_t>(_times) : 0;
    std::vector<Group> g = groups(loci);
    SimuTest::check_replicate_memory(_times, static_cast<long>(T * (2 * loci + 2 * g.size())));
    for (Group& x : g) {
        if (x.per_env) x.est_e->assign(T, Cube()); else x.est->assign(T, Mat());
    }
    if (loci == 1) {
        _rst_QTL_chs.assign(T, LMat(R));
        _rst_QTL_pos.assign(T, Mat(R));
    } else {
        _rst_epi_chs.assign(T, std::vector<LMat>());
        _rst_epi_pos.assign(T, Cube());
    }
    for (std::size_t t = 0; t < T; ++t) {
        if (loci == 2 && _col_AA > 0) {
            _rst_epi_chs[t].assign(2, LMat(R));
            _rst_epi_pos[t].assign(2, Mat(R));
        }
        for (Group& x : g) {
            if (!present(x)) continue;
            if (x.per_env) (*x.est_e)[t].assign(R, Mat()); else (*x.est)[t].assign(R, Vec());
        }
    }
}

void SimuTest_MV::init_rst(long loci, MCIM_S* engine) {
    if (_trait_num < 1) return;
    std::vector<Group> g = groups(loci);
    const auto* lines = lines_of(*engine, loci);
    if (lines && !lines->empty()) {
        for (long t = 0; t < _trait_num && t < static_cast<long>(lines->size()); ++t) {
            if ((*lines)[t].empty()) continue;
            const std::vector<std::string> head = words_of((*lines)[t][0]);
            for (Group& x : g) {
                const auto at = StrFunc::find(head, x.head_label());
                if (at != head.end()) *x.col = static_cast<long>(at - head.begin());
            }
            // Each group is read from the word of its label, so an effect line
            // may carry further words (a SNP name) before the estimates.
            if (loci == 1 && _col_A <= 0)
                throw std::string("The head line of the QTL effect lines has no label \"A\"!");
            _from_records[loci - 1] = false;
            size_rst(loci);
            return;
        }
        return;
    }
    // A one-trait engine keeps no effect lines: its records of the first
    // trait hold the final model. The QTL are located at the first engine
    // that found one (its records show whether it estimates dominance);
    // pairs once the QTL are, at the first engine that maps pairs, found or
    // not, so that every true pair gets its row.
    const LVec& counts = loci == 1 ? engine->_QTL_num : engine->_epi_num;
    if (counts.empty() || (loci == 1 && counts[0] <= 0)) return;
    if (loci == 2 && (_rst_QTL_chs.empty() || !_from_records[0])) return;
    for (std::size_t e = 0; e < g.size(); ++e) {
        const SimuTest::SNPTables tab = SimuTest::SNP_tables(*engine, g[e].label);
        bool filled = g[e].per_env ? !tab.est_e->empty() && !(*tab.est_e)[0].empty()
                                   : !tab.est->empty() && !(*tab.est)[0].empty();
        // Dominance is a matter of the design: the QTL show it.
        if (loci == 2 && g[e].label.find('D') != std::string::npos) filled = filled || _col_D > 0;
        if (loci == 2 && g[e].label == "AAE") filled = filled || _col_AE > 0;
        if (e == 0 || (filled && (!g[e].per_env || _env_num > 1))) *g[e].col = 1;
    }
    _from_records[loci - 1] = true;
    size_rst(loci);
}

void SimuTest_MV::get_rst(long loci, long r, MCIM_S* engine) {
    if (_trait_num < 1 || r < 0 || r >= _times) return;
    std::vector<Group> g = groups(loci);
    auto chs = [this, loci](long t, long m) -> LMat& { return loci == 1 ? _rst_QTL_chs[t] : _rst_epi_chs[t][m]; };
    auto pos = [this, loci](long t, long m) -> Mat& { return loci == 1 ? _rst_QTL_pos[t] : _rst_epi_pos[t][m]; };
    const long E = _env_num;
    if (!_from_records[loci - 1]) {
        const auto* lines = lines_of(*engine, loci);
        if (!lines) return;
        // The words a line must hold: its locations and every present group's
        // estimate, standard error and P-value in every environment.
        long need = loci;
        for (const Group& x : g) {
            if (!present(x)) continue;
            const long n = x.per_env ? E : 1;
            if (n > 0) need = std::max(need, *x.col + 3 * (n - 1) + 3);
        }
        for (long t = 0; t < _trait_num && t < static_cast<long>(lines->size()); ++t) {
            if (loci == 2 && _col_AA <= 0) continue;
            const std::vector<std::string>& rows = (*lines)[t];
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const std::vector<std::string> w = words_of(rows[i]);
                const std::string where = "Line " + std::to_string(i + 1) + " of the " + kind_name(loci) +
                                          " effect lines of replicate " + std::to_string(r + 1);
                if (static_cast<long>(w.size()) < need)
                    throw where + " has " + std::to_string(w.size()) + " words where its head line needs " +
                        std::to_string(need) + "!";
                for (long m = 0; m < loci; ++m) {
                    if (w[m].find('-') == std::string::npos)
                        throw where + " has no location \"chromosome-SNP\" where \"" + w[m] + "\" stands!";
                    chs(t, m)[r].push_back(GetChsIn(w[m]));
                    pos(t, m)[r].push_back(static_cast<double>(GetDst(w[m])));
                }
                for (const Group& x : g) {
                    if (!present(x)) continue;
                    if (!x.per_env) {
                        (*x.est)[t][r].push_back(SimuTest::estimate_cell(w[*x.col]));
                        continue;
                    }
                    Vec v;
                    for (long e = 0; e < E; ++e) v.push_back(SimuTest::estimate_cell(w[*x.col + 3 * e]));
                    (*x.est_e)[t][r].push_back(v);
                }
            }
        }
        return;
    }
    // Records of the first trait, each SNP placed as chromosome and 1-based
    // sequence number within it.
    if (loci == 2 && _col_AA <= 0) return;
    const LVec& counts = loci == 1 ? engine->_QTL_num : engine->_epi_num;
    const long n = counts.empty() ? 0 : counts[0];
    // Global SNP k (1-based) lies on chromosome LG(k), as its SN_to_mk(k)-th
    // SNP counted from 0.
    SimuTest::Mat numbers;
    const data& d = *engine->_data;
    for (long k = 1; k <= d.ttl_mk_num(); ++k) {
        const std::size_t c = static_cast<std::size_t>(d.LG(k)), s = static_cast<std::size_t>(d.SN_to_mk(k));
        if (numbers.size() <= c) numbers.resize(c + 1);
        if (numbers[c].size() <= s) numbers[c].resize(s + 1);
        numbers[c][s] = static_cast<double>(s + 1);
    }
    std::vector<std::string> labels;
    std::vector<bool> per_env;
    for (const Group& x : g) {
        labels.push_back(present(x) ? x.label : std::string());
        per_env.push_back(x.per_env);
    }
    const std::string table = loci == 1 ? "1D effect table" : "2D effect table";
    for (long q = 0; q < n; ++q) {
        const SimuTest::Detection det =
            SimuTest::SNP_record(*engine, 0, loci, q, labels, per_env, E, table, r, &numbers);
        bool significant = false;
        for (const Vec& p : det.p)
            for (double v : p) significant = significant || v < g_SL_effect;
        if (!significant) continue;
        for (long m = 0; m < loci; ++m) {
            chs(0, m)[r].push_back(det.chs[m]);
            pos(0, m)[r].push_back(det.pos[m]);
        }
        for (std::size_t e = 0; e < g.size(); ++e) {
            if (!present(g[e])) continue;
            if (g[e].per_env) (*g[e].est_e)[0][r].push_back(det.est[e]);
            else (*g[e].est)[0][r].push_back(det.est[e].at(0));
        }
    }
}

void SimuTest_MV::InitQTLRstInfo(MCIM_S* engine) { init_rst(1, engine); }
void SimuTest_MV::InitEpiRstInfo(MCIM_S* engine) { init_rst(2, engine); }
void SimuTest_MV::GetQTLResInfo(long r, MCIM_S* engine) { get_rst(1, r, engine); }
void SimuTest_MV::GetEpiResInfo(long r, MCIM_S* engine) { get_rst(2, r, engine); }
