// Matching and summaries of the two-trait evaluator (a detection counts only
// at the very chromosome and SNP of a true item) and its report.
#include <cmath>
#include <iomanip>

#include "common/CommFunc.h"
#include "simulation/SimuTest.h"
#include "simulation/SimuTest_MV.h"

// Condenses the detections of a multi-trait simulation into counts, power and effect means for
// each trait, and prints them as tables. summarise passes DetectedQTL or DetectedEpi to
// summarise_detections as the matching rule: the index they return names the true item, and -1
// means no match. The detected and false counts, the power rows and the tally stay in members that
// output reads, so the summaries have to run before the report. CalcuCorrSummStat works apart from
// this, averaging the correlation matrices over the replicates, and O_CorrParEst prints whichever
// matrix it is handed.
long SimuTest_MV::DetectedQTL(long t, long chr, double pos) const {
    if (t < 0 || t >= static_cast<long>(_par_QTL_chs.size())) return -1;
    for (std::size_t k = 0; k < _par_QTL_chs[t].size(); ++k) {
        if (_par_QTL_chs[t][k] == chr && static_cast<double>(_par_QTL_pos[t][k]) == pos) return static_cast<long>(k);
    }
    return -1;
}

// A pair matches only when both members agree in the stored order, so a detection (j, i) does not
// hit the true pair (i, j). Positions are compared for exact equality, without a tolerance. A
// trait with fewer than two member lists has no pairs and gives -1.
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

// One routine serves both kinds: loci 1 selects the QTL tables, and here any other value selects
// the pair tables. It returns before touching a summary when the kind has no result table, so
// earlier values stay as they were.
void SimuTest_MV::summarise(long loci) {
    if ((loci == 1 ? _rst_QTL_chs.size() : _rst_epi_chs.size()) == 0) return;
    std::vector<Group> g = groups(loci);
    const std::size_t E = _env_num > 0 ? static_cast<std::size_t>(_env_num) : 0;
    Mat& power = loci == 1 ? _QTL_power : _epi_power;
    const std::size_t T = static_cast<std::size_t>(_trait_num > 0 ? _trait_num : 0);
    // The outer tables get one entry per trait before the loop, because power[t] and the per-trait
    // views index them by t.
    power.resize(T);
    std::vector<bool> on;
    for (Group& x : g) {
        // Runs parallel to g, and so to the views built for each trait; both go to
        // summarise_detections, which needs the same order in each.
        on.push_back(present(x));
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
        // The loop goes on to the next trait when this one has no replicates, or when the AA
        // column is unset or a member list is absent. The counts of a skipped trait are not
        // written here.
        if (loci == 1 ? _rst_QTL_chs[t].empty() : (_col_AA < 0 || _rst_epi_chs[t].size() < 2)) continue;
        // The number of true items is taken from the first member's list. It is also stored, since
        // output uses it as the number of table rows.
        const std::size_t n = loci == 1 ? _par_QTL_chs[t].size()
                                        : (_par_epi_chs[t].size() < 2 ? 0 : _par_epi_chs[t][0].size());
        (loci == 1 ? _par_QTL_num : _par_epi_num)[t] = static_cast<long>(n);
        std::vector<EffectView<Vec>> trait;
        for (const Group& x : g) trait.push_back(trait_view(x, static_cast<std::size_t>(t)));
        // The first member's chromosomes, indexed by replicate and then detection, set how many
        // replicates and detections are visited. The position table and the second member's tables
        // must have the same shape, as they are read with the same r and j.
        const LMat& chs0 = loci == 1 ? _rst_QTL_chs[t] : _rst_epi_chs[t][0];
        summarise_detections(
            KindCounts{(loci == 1 ? _QTL_detected : _epi_detected)[t], (loci == 1 ? _QTL_false : _epi_false)[t],
                       power[t]},
            chs0.size(), n, _times, trait, on, _tally, E, [&chs0](std::size_t r) { return chs0[r].size(); },
            [&](std::size_t r, std::size_t j) {
                return loci == 1 ? DetectedQTL(t, chs0[r][j], _rst_QTL_pos[t][r][j])
                                 : DetectedEpi(t, chs0[r][j], _rst_epi_pos[t][0][r][j], _rst_epi_chs[t][1][r][j],
                                               _rst_epi_pos[t][1][r][j]);
            },
            [](std::size_t, std::size_t, std::size_t) {}, [](std::size_t, double) {});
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
    // The environment and replication matrices are averaged only when there is more than one of
    // each; otherwise their mean tables are left alone.
    const Pair pairs[4] = {{&_rst_phen_corr, &_phen_corr_mean, true},
                           {&_rst_gene_corr, &_gene_corr_mean, true},
                           {&_rst_env_corr, &_env_corr_mean, _env_num > 1},
                           {&_rst_rep_corr, &_rep_corr_mean, _rep_num > 1}};
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (const Pair& p : pairs) {
        if (!p.on) continue;
        // Starting again from zeros keeps a second call from adding to the first one's sums.
        p.mean->assign(T, Vec(T, 0.0));
        for (const Mat& m : *p.per_rep)
            for (std::size_t a = 0; a < T && a < m.size(); ++a)
                for (std::size_t b = a; b < T && b < m[a].size(); ++b) (*p.mean)[a][b] += m[a][b];
        for (std::size_t a = 0; a < T; ++a)
            for (std::size_t b = a; b < T; ++b) {
                // The divisor is the planned number of replicates, not the number of matrices
                // found. With _times 2 and the values 0.25 and 0.75 at [0][1], the sum 1.0 becomes
                // 0.5 and is then mirrored to [1][0]. Only the upper triangle is summed, so
                // mirroring must come after the division.
                if (_times > 0) (*p.mean)[a][b] /= static_cast<double>(_times);
                (*p.mean)[b][a] = (*p.mean)[a][b];
            }
    }
}

// ---- report -----------------------------------------------------------------

namespace {

constexpr int CELL = 10;
const char* const EST = "Est.(SD)";

void cell(std::ostream& os, const std::string& text) { SimuTest::head_cell(os, text); }

// Also flushes the stream, unlike a plain "\n".
void end_line(std::ostream& os) { os << std::endl; }

// A share of counts with 6 decimals; "0" when nothing was detected.
void rate(std::ostream& os, long part, long whole) {
    // A zero total is caught before the division. The number of decimals comes from the precision
    // the caller has set: at 6, 3 of 12 prints as 0.250000.
    if (whole == 0) os << "0";
    else os << static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

// Only cells right of the diagonal carry a number. Every other cell, and any cell beyond the
// matrix, is printed blank, so an empty matrix still gives a complete frame. With three traits the
// rows hold two, one and no values. The fixed notation has to be set on the stream by the caller.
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
    // These flags and the precision stay on the stream after the return, and the cells below rely
    // on them; setw, by contrast, holds for one item only.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os << std::setprecision(2);
    // Gives the address of entry t, or null when the table is too short, so a trait without a
    // summary prints zero counts and no rows.
    auto value = [](const auto& table, long t) { return t < static_cast<long>(table.size()) ? &table[t] : nullptr; };
    for (long t = 0; t < _trait_num; ++t) {
        for (long loci = 1; loci <= 2; ++loci) {
            // Without an AA column the trait's report ends after its QTL part.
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
                // The precision of 6 is meant for the average and the rate that follow; the count
                // itself is an integer and is unaffected.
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
            // The rate is a share of the detections, not of the replicates: 5 false out of 20
            // detected prints 0.250000.
            rate(os, false_num, detected);
            end_line(os);

            if (loci == 1) {
                for (const char* h : {"QTL", "In.Chs.", "Pos."}) cell(os, h);
            } else {
                for (const char* h : {"Epi", "In.Chs.i", "Pos.i", "In.Chs.j", "Pos.j"}) cell(os, h);
            }
            for (const Group& x : g) {
                // The first group always gets a column, later ones only when present. The row loop
                // below repeats this very test; if the two differed, values would stand under the
                // wrong heading.
                if (&x != &g[0] && !present(x)) continue;
                const long n = x.per_env ? _env_num : 1;
                for (long e = 0; e < n; ++e) {
                    // Environments are numbered from 1, so two of them give the label followed by
                    // 1 and by 2, each with its own estimate column.
                    cell(os, x.per_env ? x.label + std::to_string(e + 1) : x.label);
                    SimuTest::head_cell(os, EST, true);
                }
            }
            cell(os, "Power");
            end_line(os);

            // This count was stored by summarise and must not exceed the length of the true
            // tables, which are indexed by it without a further check.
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
                    const EffectView<Vec> y = trait_view(x, static_cast<std::size_t>(t));
                    if (!y.per_env) {
                        // The note comes from the same tally that summarise passed to
                        // summarise_detections, looked up by the identity of this cell.
                        SimuTest::O_ParEstSD(os, 2, SimuTest::value_at(y.par, u), SimuTest::entry_at(y.mean, u),
                                             SimuTest::entry_at(y.sd, u), _tally.note(y.cell(u)));
                        continue;
                    }
                    for (long e = 0; e < _env_num; ++e) {
                        const std::size_t v = static_cast<std::size_t>(e);
                        SimuTest::O_ParEstSD(os, 2, SimuTest::value_at(y.par_e, u, v),
                                             SimuTest::entry_at(y.mean_e, u, v), SimuTest::entry_at(y.sd_e, u, v),
                                             _tally.note(y.cell(u, v)));
                    }
                }
                // Power is kept as a fraction and shown as a percentage with one decimal: 0.855
                // becomes 85.5.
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
