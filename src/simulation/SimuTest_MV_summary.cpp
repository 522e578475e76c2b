// Matching and summaries of the two-trait evaluator (a detection counts only
// at the very chromosome and SNP of a true item) and its report.
#include <cmath>
#include <iomanip>

#include "common/CommFunc.h"
#include "simulation/SimuTest.h"
#include "simulation/SimuTest_MV.h"

long SimuTest_MV::DetectedQTL(long t, long chr, double pos) const {
    if (t < 0 || t >= static_cast<long>(_par_QTL_chs.size())) return -1;
    for (std::size_t k = 0; k < _par_QTL_chs[t].size(); ++k) {
        if (_par_QTL_chs[t][k] == chr && static_cast<double>(_par_QTL_pos[t][k]) == pos) return static_cast<long>(k);
    }
    return -1;
}

long SimuTest_MV::DetectedEpi(long t, long chr_i, double pos_i, long chr_j, double pos_j) const {
    if (t < 0 || t >= static_cast<long>(_par_epi_chs.size()) || _par_epi_chs[t].size() < 2) return -1;
    const LMat& c = _par_epi_chs[t];
    const LMat& p = _par_epi_pos[t];
    for (std::size_t k = 0; k < c[0].size(); ++k) {
        if (c[0][k] == chr_i && c[1][k] == chr_j && static_cast<double>(p[0][k]) == pos_i &&
            static_cast<double>(p[1][k]) == pos_j)
            return static_cast<long>(k);
    }
    return -1;
}

void SimuTest_MV::summarise(long loci) {
    if ((loci == 1 ? _rst_QTL_chs.size() : _rst_epi_chs.size()) == 0) return;
    std::vector<Group> g = groups(loci);
    const std::size_t E = _env_num > 0 ? static_cast<std::size_t>(_env_num) : 0;
    Mat& power = loci == 1 ? _QTL_power : _epi_power;
    const std::size_t T = static_cast<std::size_t>(_trait_num > 0 ? _trait_num : 0);
    power.resize(T);
    for (Group& x : g) {
        if (x.per_env) {
            x.mean_e->resize(T);
            x.sd_e->resize(T);
        } else {
            x.mean->resize(T);
            x.sd->resize(T);
        }
    }
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(loci == 1 ? _rst_QTL_chs.size() : _rst_epi_chs.size())) break;
        if (loci == 1 ? _rst_QTL_chs[t].empty() : (_col_AA < 0 || _rst_epi_chs[t].size() < 2)) continue;
        const std::size_t n = loci == 1 ? _par_QTL_chs[t].size()
                                        : (_par_epi_chs[t].size() < 2 ? 0 : _par_epi_chs[t][0].size());
        (loci == 1 ? _par_QTL_num : _par_epi_num)[t] = static_cast<long>(n);
        long& detected = (loci == 1 ? _QTL_detected : _epi_detected)[t];
        long& false_num = (loci == 1 ? _QTL_false : _epi_false)[t];
        power[t].assign(n, 0.0);
        for (Group& x : g) {
            if (!present(x)) continue;
            if (x.per_env) {
                (*x.mean_e)[t].assign(n, Vec(E, 0.0));
                (*x.sd_e)[t].assign(n, Vec(E, 0.0));
            } else {
                (*x.mean)[t].assign(n, 0.0);
                (*x.sd)[t].assign(n, 0.0);
            }
        }
        const LMat& chs0 = loci == 1 ? _rst_QTL_chs[t] : _rst_epi_chs[t][0];
        for (std::size_t r = 0; r < chs0.size(); ++r) {
            detected += static_cast<long>(chs0[r].size());
            for (std::size_t j = 0; j < chs0[r].size(); ++j) {
                const long k = loci == 1 ? DetectedQTL(t, chs0[r][j], _rst_QTL_pos[t][r][j])
                                         : DetectedEpi(t, chs0[r][j], _rst_epi_pos[t][0][r][j],
                                                       _rst_epi_chs[t][1][r][j], _rst_epi_pos[t][1][r][j]);
                if (k < 0) {
                    ++false_num;
                    continue;
                }
                const std::size_t u = static_cast<std::size_t>(k);
                power[t][u] += 1.0;
                for (Group& x : g) {
                    if (!present(x)) continue;
                    if (!x.per_env) {
                        const Vec* par = t < static_cast<long>(x.par->size()) ? &(*x.par)[t] : nullptr;
                        _tally.add((*x.mean)[t][u], (*x.sd)[t][u], (*x.est)[t][r][j], SimuTest::value_at(par, u));
                        continue;
                    }
                    const Vec& est = (*x.est_e)[t][r][j];
                    const Mat* par = t < static_cast<long>(x.par_e->size()) ? &(*x.par_e)[t] : nullptr;
                    for (std::size_t e = 0; e < E && e < est.size(); ++e)
                        _tally.add((*x.mean_e)[t][u][e], (*x.sd_e)[t][u][e], est[e], SimuTest::value_at(par, u, e));
                }
            }
        }
        for (std::size_t u = 0; u < n; ++u) {
            const double m = power[t][u];
            if (CommFunc::FloatEqual(m, 0.0)) continue;
            for (Group& x : g) {
                if (!present(x)) continue;
                if (!x.per_env) {
                    _tally.finish((*x.mean)[t][u], (*x.sd)[t][u]);
                } else {
                    for (std::size_t e = 0; e < E; ++e) _tally.finish((*x.mean_e)[t][u][e], (*x.sd_e)[t][u][e]);
                }
            }
            power[t][u] = m / static_cast<double>(_times);
        }
    }
}

void SimuTest_MV::CalcuQTLSummStat() { summarise(1); }
void SimuTest_MV::CalcuEpiSummStat() { summarise(2); }

void SimuTest_MV::CalcuCorrSummStat() {
    if (_trait_num < 1) return;
    struct Pair {
        const Cube* per_rep;
        Mat* mean;
        bool on;
    };
    const Pair pairs[4] = {{&_rst_phen_corr, &_phen_corr_mean, true},
                           {&_rst_gene_corr, &_gene_corr_mean, true},
                           {&_rst_env_corr, &_env_corr_mean, _env_num > 1},
                           {&_rst_rep_corr, &_rep_corr_mean, _rep_num > 1}};
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (const Pair& p : pairs) {
        if (!p.on) continue;
        p.mean->assign(T, Vec(T, 0.0));
        for (const Mat& m : *p.per_rep)
            for (std::size_t a = 0; a < T && a < m.size(); ++a)
                for (std::size_t b = a; b < T && b < m[a].size(); ++b) (*p.mean)[a][b] += m[a][b];
        for (std::size_t a = 0; a < T; ++a)
            for (std::size_t b = a; b < T; ++b) {
                if (_times > 0) (*p.mean)[a][b] /= static_cast<double>(_times);
                (*p.mean)[b][a] = (*p.mean)[a][b];
            }
    }
}

// ---- report -----------------------------------------------------------------

namespace {

constexpr int CELL = 10;
constexpr int EST_CELL = 20;
const char* const EST = "Est.(SD)";

void cell(std::ostream& os, const std::string& text, int width = CELL) { os << std::setw(width) << text; }

void end_line(std::ostream& os) { os << std::endl; }

// A share of counts with 6 decimals; "0" when nothing was detected.
void rate(std::ostream& os, long part, long whole) {
    if (whole == 0) os << "0";
    else os << static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

void SimuTest_MV::O_ParEstSD(std::ostream& os, double true_value, double mean, double sd, const double* at) const {
    SimuTest::est_cells(os, 2, true_value, mean, sd, _tally.note(at));
}

void SimuTest_MV::O_CorrParEst(std::ostream& os, const std::string& name, const std::string& corner,
                               const Mat& matrix) const {
    std::vector<std::string> labels;
    for (long t = 0; t < _trait_num; ++t) labels.push_back("trait" + std::to_string(t + 1));
    os << name << " correlation coefficient:";
    end_line(os);
    end_line(os);
    cell(os, corner);
    for (const std::string& l : labels) cell(os, l);
    os << "\n";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        cell(os, labels[i]);
        for (std::size_t j = 0; j < labels.size(); ++j) {
            if (j <= i || i >= matrix.size() || j >= matrix[i].size()) cell(os, " ");
            else os << std::setprecision(2) << std::setw(CELL) << matrix[i][j];
        }
        end_line(os);
    }
    end_line(os);
}

void SimuTest_MV::output(std::ostream& os) {
    if (_trait_num <= 0) return;
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os << std::setprecision(2);
    auto value = [](const auto& table, long t) { return t < static_cast<long>(table.size()) ? &table[t] : nullptr; };
    for (long t = 0; t < _trait_num; ++t) {
        for (long loci = 1; loci <= 2; ++loci) {
            if (loci == 2 && _col_AA < 0) break;
            std::vector<Group> g = groups(loci);
            const long detected = value(loci == 1 ? _QTL_detected : _epi_detected, t)
                                      ? (loci == 1 ? _QTL_detected : _epi_detected)[t] : 0;
            const long false_num = value(loci == 1 ? _QTL_false : _epi_false, t)
                                       ? (loci == 1 ? _QTL_false : _epi_false)[t] : 0;
            if (loci == 1) {
                os << "\nSimuTrait " << t + 1;
                end_line(os);
                end_line(os);
                os << "Summry statistic of Monte Carlo simulation of QTL mapping with " << _times << " times ";
                end_line(os);
                end_line(os);
                SimuTest::estimate_rule(os);
                os << "\nTotal detected QTL number: " << detected;
                end_line(os);
                os << "False discovery QTL number: " << std::setprecision(6) << false_num;
                end_line(os);
                os << "Averaged False discovery QTL number per simulation replication: "
                   << static_cast<double>(false_num) / static_cast<double>(_times);
                end_line(os);
                os << "False discovery rate of QTL: ";
            } else {
                os << "\nTotal detected epistasis number: " << detected;
                end_line(os);
                os << "False discovery epistasis number: " << std::setprecision(6) << false_num;
                end_line(os);
                os << "False discovery epistasis number per simulation replication: "
                   << static_cast<double>(false_num) / static_cast<double>(_times);
                end_line(os);
                os << "False discovery rate of epistasis: ";
            }
            rate(os, false_num, detected);
            end_line(os);

            if (loci == 1) {
                for (const char* h : {"QTL", "In.Chs.", "Pos."}) cell(os, h);
            } else {
                for (const char* h : {"Epi", "In.Chs.i", "Pos.i", "In.Chs.j", "Pos.j"}) cell(os, h);
            }
            for (const Group& x : g) {
                if (&x != &g[0] && !present(x)) continue;
                const long n = x.per_env ? _env_num : 1;
                for (long e = 0; e < n; ++e) {
                    cell(os, x.per_env ? x.label + std::to_string(e + 1) : x.label);
                    cell(os, EST, EST_CELL);
                }
            }
            cell(os, "Power");
            end_line(os);

            const long rows = value(loci == 1 ? _par_QTL_num : _par_epi_num, t)
                                  ? (loci == 1 ? _par_QTL_num : _par_epi_num)[t] : 0;
            const Mat& power = loci == 1 ? _QTL_power : _epi_power;
            for (long k = 0; k < rows; ++k) {
                const std::size_t u = static_cast<std::size_t>(k);
                os << std::setw(CELL) << k + 1;
                if (loci == 1) {
                    os << std::setw(CELL) << _par_QTL_chs[t][u] << std::setw(CELL) << _par_QTL_pos[t][u];
                } else {
                    for (int m = 0; m < 2; ++m)
                        os << std::setw(CELL) << _par_epi_chs[t][m][u] << std::setw(CELL) << _par_epi_pos[t][m][u];
                }
                for (const Group& x : g) {
                    if (&x != &g[0] && !present(x)) continue;
                    if (!x.per_env) {
                        const Vec* mean = value(*x.mean, t);
                        O_ParEstSD(os, SimuTest::value_at(value(*x.par, t), u), SimuTest::value_at(mean, u),
                                   SimuTest::value_at(value(*x.sd, t), u),
                                   mean && u < mean->size() ? &(*mean)[u] : nullptr);
                        continue;
                    }
                    for (long e = 0; e < _env_num; ++e) {
                        const std::size_t v = static_cast<std::size_t>(e);
                        const Mat* mean = value(*x.mean_e, t);
                        O_ParEstSD(os, SimuTest::value_at(value(*x.par_e, t), u, v), SimuTest::value_at(mean, u, v),
                                   SimuTest::value_at(value(*x.sd_e, t), u, v),
                                   mean && u < mean->size() && v < (*mean)[u].size() ? &(*mean)[u][v] : nullptr);
                    }
                }
                os << std::setprecision(1) << std::setw(CELL) << 100.0 * SimuTest::value_at(value(power, t), u);
                end_line(os);
            }
            if (loci == 2) {
                end_line(os);
                end_line(os);
            }
        }
    }
}
