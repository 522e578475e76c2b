// Founder-level tables of the multi-parent evaluator: the intake of the
// engine's effect rows, the summaries against the true effects and the
// report. Every effect kind (A, D, AE, DE of QTL; AA, AAE of pairs) is one
// Group, so the three steps walk the same description of the row layout.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>

#include "common/CommFunc.h"
#include "common/StrFunc.h"
#include "engine/MCIM.h"
#include "simulation/SimuTest_MT.h"

// One founder-level effect kind: `count` groups of three cells (estimate,
// SE, P-value) per environment, the groups of environment 1 first.
struct SimuTest_MT::Group {
    std::string head;     // label of the first group in the head line; the A groups have none
    long* col = nullptr;  // its cell; the A groups start at cell 4
    long count = 0;
    bool per_env = false;
    Cube* est = nullptr;  // [replicate][detection][group]
    Cube* p = nullptr;
    Quad* est_e = nullptr;  // [replicate][environment][detection][group]
    Quad* p_e = nullptr;
    Mat* mean = nullptr;  // [true item][group]
    Mat* sd = nullptr;
    Cube* mean_e = nullptr;  // [true item][group][environment]
    Cube* sd_e = nullptr;
    std::function<double(std::size_t, long, long)> truth;  // (true item, group, environment)
    std::function<std::string(long, long)> label;         // (group, environment or -1)

    long start() const { return col ? *col : 4; }
    bool present() const { return !col || *col > 0; }

    // The summary steps (see summarise_detections): sums for n true items in
    // E environments; detection i of replicate r matched to true item u taken
    // in; item u's sums made mean and deviation.
    void reset(std::size_t n, std::size_t E) const {
        const std::size_t C = static_cast<std::size_t>(count);
        if (per_env) {
            mean_e->assign(n, Mat(C, Vec(E, 0.0)));
            sd_e->assign(n, Mat(C, Vec(E, 0.0)));
        } else {
            mean->assign(n, Vec(C, 0.0));
            sd->assign(n, Vec(C, 0.0));
        }
    }
    void add(EstimateTally& tally, std::size_t r, std::size_t i, std::size_t u, std::size_t E) const {
        if (!per_env) {
            const Vec& values = (*est)[r][i];
            for (long k = 0; k < count && k < static_cast<long>(values.size()); ++k)
                tally.add(cell(u, k, -1), (*mean)[u][k], (*sd)[u][k], values[k], truth(u, k, -1));
            return;
        }
        for (std::size_t e = 0; e < E; ++e) {
            const long env = static_cast<long>(e);
            const Vec& values = (*est_e)[r][e][i];
            for (long k = 0; k < count && k < static_cast<long>(values.size()); ++k)
                tally.add(cell(u, k, env), (*mean_e)[u][k][e], (*sd_e)[u][k][e], values[k], truth(u, k, env));
        }
    }
    void finish(EstimateTally& tally, std::size_t u, std::size_t E) const {
        for (long k = 0; k < count; ++k) {
            if (!per_env) {
                tally.finish(cell(u, k, -1), (*mean)[u][k], (*sd)[u][k]);
                continue;
            }
            for (std::size_t e = 0; e < E; ++e)
                tally.finish(cell(u, k, static_cast<long>(e)), (*mean_e)[u][k][e], (*sd_e)[u][k][e]);
        }
    }
    // The summary cell of group k of true item u in environment e (-1: none).
    EstimateTally::Cell cell(std::size_t u, long k, long e) const { return {label(k, -1), e, 0, u}; }
};

std::vector<SimuTest_MT::Group> SimuTest_MT::QTL_groups() {
    const long n = _founder_num, m = pair_count(n);
    std::vector<Group> g(4);
    g[0].count = n;
    g[0].est = &_rst_MT_A;
    g[0].p = &_rst_MT_A_p;
    g[0].mean = &_MT_QTL_A_mean;
    g[0].sd = &_MT_QTL_A_sd;
    g[0].truth = [this](std::size_t t, long k, long) { return true_A(t, k); };
    g[0].label = [](long k, long e) { return label_A(k, e); };

    g[1].head = "D12";
    g[1].col = &_col_D;
    g[1].count = m;
    g[1].est = &_rst_MT_D;
    g[1].p = &_rst_MT_D_p;
    g[1].mean = &_MT_QTL_D_mean;
    g[1].sd = &_MT_QTL_D_sd;
    g[1].truth = [this](std::size_t t, long p, long) { return true_D(t, p); };
    g[1].label = [n](long p, long e) { return label_D(p, n, e); };

    g[2].head = "A1E1";
    g[2].col = &_col_AE;
    g[2].count = n;
    g[2].per_env = true;
    g[2].est_e = &_rst_MT_AE;
    g[2].p_e = &_rst_MT_AE_p;
    g[2].mean_e = &_MT_QTL_AE_mean;
    g[2].sd_e = &_MT_QTL_AE_sd;
    g[2].truth = [this](std::size_t t, long k, long e) { return true_AE(t, k, e); };
    g[2].label = [](long k, long e) { return label_A(k, e); };

    g[3].head = "D12E1";
    g[3].col = &_col_DE;
    g[3].count = m;
    g[3].per_env = true;
    g[3].est_e = &_rst_MT_DE;
    g[3].p_e = &_rst_MT_DE_p;
    g[3].mean_e = &_MT_QTL_DE_mean;
    g[3].sd_e = &_MT_QTL_DE_sd;
    g[3].truth = [this](std::size_t t, long p, long e) { return true_DE(t, p, e); };
    g[3].label = [n](long p, long e) { return label_D(p, n, e); };
    return g;
}

std::vector<SimuTest_MT::Group> SimuTest_MT::epi_groups() {
    const long n = _founder_num;
    std::vector<Group> g(2);
    g[0].head = "AA11";
    g[0].col = &_col_AA;
    g[0].count = n * n;
    g[0].est = &_rst_MT_AA;
    g[0].p = &_rst_MT_AA_p;
    g[0].mean = &_MT_epi_AA_mean;
    g[0].sd = &_MT_epi_AA_sd;
    g[0].truth = [this](std::size_t u, long c, long) { return true_AA(u, c); };
    g[0].label = [n](long c, long e) { return label_AA(c, n, e); };

    g[1].head = "AA11E1";
    g[1].col = &_col_AAE;
    g[1].count = n * n;
    g[1].per_env = true;
    g[1].est_e = &_rst_MT_AAE;
    g[1].p_e = &_rst_MT_AAE_p;
    g[1].mean_e = &_MT_epi_AAE_mean;
    g[1].sd_e = &_MT_epi_AAE_sd;
    g[1].truth = [this](std::size_t u, long c, long e) { return true_AAE(u, c, e); };
    g[1].label = [n](long c, long e) { return label_AA(c, n, e); };
    return g;
}

// ---- intake -------------------------------------------------------------------

namespace {

std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    StrFunc::split_string(row, cells, StrFunc::STD_DELIMITERS);
    return cells;
}

const char* table_name(long loci) { return loci == 1 ? "1D effect table" : "2D effect table"; }

}  // namespace

void SimuTest_MT::init_QTL_rows(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty() || rows[0].empty()) return;
    const std::vector<std::string> head = cells_of(rows[0][0]);
    // The founder effects stand at fixed cells: a table without them (a
    // two-parent engine's "A") would be misread.
    if (head.size() <= 4 || head[4] != "A1")
        throw std::string("The head line of the ") + table_name(1) + " of replicate " +
            std::to_string(_replicate + 1) + " has no founder effect \"A1\" at its fifth cell!";
    std::vector<Group> groups = QTL_groups();
    for (Group& g : groups) {
        if (!g.col) continue;
        const auto at = std::find(head.begin(), head.end(), g.head);
        *g.col = at == head.end() ? -1 : static_cast<long>(at - head.begin());
    }
    const std::size_t T = _times > 0 ? static_cast<std::size_t>(_times) : 0;
    const std::size_t E = static_cast<std::size_t>(std::max(_env_num, 0L));
    check_replicate_memory(_times, 4 + 2 * static_cast<long>(groups.size()) * static_cast<long>(std::max<std::size_t>(E, 1)));
    _rst_QTL_chs.resize(T);
    _rst_QTL_pos.resize(T);
    _rst_QTL_SI.resize(2);
    for (Mat& s : _rst_QTL_SI) s.resize(T);
    for (const Group& g : groups) {
        if (!g.present()) continue;
        if (!g.per_env) {
            g.est->resize(T);
            g.p->resize(T);
            continue;
        }
        for (Quad* q : {g.est_e, g.p_e}) {
            q->resize(T);
            for (Cube& row : *q) row.resize(E);
        }
    }
}

void SimuTest_MT::init_epi_rows(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty() || rows[0].empty()) return;
    const std::vector<std::string> head = cells_of(rows[0][0]);
    std::vector<Group> groups = epi_groups();
    for (Group& g : groups) {
        const auto at = std::find(head.begin(), head.end(), g.head);
        *g.col = at == head.end() ? -1 : static_cast<long>(at - head.begin());
    }
    _rst_epi_chs.resize(2);
    _rst_epi_pos.resize(2);
    _rst_epi_SI.resize(4);
    if (_col_AA <= 0) return;
    const std::size_t T = _times > 0 ? static_cast<std::size_t>(_times) : 0;
    const std::size_t E = static_cast<std::size_t>(std::max(_env_num, 0L));
    check_replicate_memory(_times, 10 + 2 * static_cast<long>(std::max<std::size_t>(E, 1)));
    for (LMat& c : _rst_epi_chs) c.resize(T);
    for (Mat& p : _rst_epi_pos) p.resize(T);
    for (Mat& s : _rst_epi_SI) s.resize(T);
    _rst_MT_AA.resize(T);
    _rst_MT_AA_p.resize(T);
    if (_col_AAE > 0) {
        for (Quad* q : {&_rst_MT_AAE, &_rst_MT_AAE_p}) {
            q->resize(T);
            for (Cube& row : *q) row.resize(E);
        }
    }
}

namespace {

// The rows of one replicate: every row after the head line, checked to hold
// every cell its groups address.
template <class Group, class Visit>
void each_row(const std::vector<std::vector<std::string>>& rows, const std::vector<Group>& groups, long loci,
              long env_num, long r, Visit visit) {
    if (rows.empty() || rows[0].size() < 2) return;
    std::size_t need = static_cast<std::size_t>(4 * loci);
    for (const Group& g : groups) {
        if (!g.present()) continue;
        const long envs = g.per_env ? env_num : 1;
        if (envs > 0) need = std::max(need, static_cast<std::size_t>(g.start() + 3 * g.count * envs));
    }
    for (std::size_t i = 1; i < rows[0].size(); ++i) {
        const std::vector<std::string> c = cells_of(rows[0][i]);
        if (c.size() < need)
            throw "Row " + std::to_string(i) + " of the " + table_name(loci) + " of replicate " +
                std::to_string(r + 1) + " has " + std::to_string(c.size()) + " cells where its head line needs " +
                std::to_string(need) + "!";
        visit(c);
    }
}

}  // namespace

void SimuTest_MT::read_QTL_rows(long r, const std::vector<std::vector<std::string>>& rows) {
    read_rows(1, r, rows);
}

void SimuTest_MT::read_epi_rows(long r, const std::vector<std::vector<std::string>>& rows) {
    if (_col_AA <= 0) return;
    read_rows(2, r, rows);
}

void SimuTest_MT::read_rows(long loci, long r, const std::vector<std::vector<std::string>>& rows) {
    const std::vector<Group> groups = loci == 1 ? QTL_groups() : epi_groups();
    const long E = std::max(_env_num, 0L);
    const std::size_t R = static_cast<std::size_t>(r);
    each_row(rows, groups, loci, E, r, [&](const std::vector<std::string>& c) {
        // A QTL's "---" P cell is no P-value; a pair's reads 0.
        bool significant = false;
        for (const Group& g : groups) {
            if (!g.present()) continue;
            const long envs = g.per_env ? E : 1;
            for (long e = 0; e < envs && !significant; ++e) {
                for (long k = 0; k < g.count && !significant; ++k)
                    significant = significant_cell(c[g.start() + 3 * (g.count * e + k) + 2], loci == 1);
            }
        }
        if (!significant) return;
        if (loci == 1) {
            _rst_QTL_chs[R].push_back(GetChsIn(c[0]));
            _rst_QTL_pos[R].push_back(cell_value(c[2]));
            double left = 0.0, right = 0.0;
            GetQTLSI(c[3], left, right);
            _rst_QTL_SI[0][R].push_back(left);
            _rst_QTL_SI[1][R].push_back(right);
        } else {
            for (long m = 0; m < 2; ++m) {
                _rst_epi_chs[m][R].push_back(GetChsIn(c[4 * m]));
                _rst_epi_pos[m][R].push_back(cell_value(c[4 * m + 2]));
                double left = 0.0, right = 0.0;
                GetQTLSI(c[4 * m + 3], left, right);
                _rst_epi_SI[2 * m][R].push_back(left);
                _rst_epi_SI[2 * m + 1][R].push_back(right);
            }
        }
        for (const Group& g : groups) {
            if (!g.present()) continue;
            const long envs = g.per_env ? E : 1;
            for (long e = 0; e < envs; ++e) {
                Vec est(static_cast<std::size_t>(g.count)), p(static_cast<std::size_t>(g.count));
                for (long k = 0; k < g.count; ++k) {
                    const long cell = g.start() + 3 * (g.count * e + k);
                    est[k] = estimate_cell(c[cell]);
                    p[k] = cell_value(c[cell + 2]);
                }
                if (g.per_env) {
                    (*g.est_e)[R][e].push_back(est);
                    (*g.p_e)[R][e].push_back(p);
                } else {
                    (*g.est)[R].push_back(est);
                    (*g.p)[R].push_back(p);
                }
            }
        }
    });
}

void SimuTest_MT::QTLInitQTLRstInfo(MCIM* engine) { init_QTL_rows(engine->_QTL_rows); }
void SimuTest_MT::QTLInitEpiRstInfo(MCIM* engine) { init_epi_rows(engine->_epi_rows); }
void SimuTest_MT::QTLGetQTLResInfo(long r, MCIM* engine) { read_QTL_rows(r, engine->_QTL_rows); }
void SimuTest_MT::QTLGetEpiResInfo(long r, MCIM* engine) { read_epi_rows(r, engine->_epi_rows); }

// ---- summaries ----------------------------------------------------------------

void SimuTest_MT::summarise(long loci) {
    if (loci == 1 && _rst_QTL_chs.empty()) return;
    if (loci == 2 && (_col_AA < 0 || _rst_epi_chs.empty() || _rst_epi_chs[0].empty())) return;
    Kind k = kind(loci);
    const std::vector<Group> groups = loci == 1 ? QTL_groups() : epi_groups();
    std::vector<bool> on;
    for (const Group& g : groups) on.push_back(g.present());
    *k.false_num = 0;
    // The engines are interval engines whatever the algorithm setting: every
    // detection has its support intervals.
    const std::size_t R = std::min(k.chs[0]->size(), static_cast<std::size_t>(std::max(_times, 0L)));
    SimuTest::summarise(k, true, R, true, groups, on);
}

void SimuTest_MT::CalcuQTLSummStat() { summarise(1); }
void SimuTest_MT::CalcuEpiSummStat() { summarise(2); }

// ---- report -------------------------------------------------------------------

void SimuTest_MT::output(std::ostream& os) {
    title(os);
    const long E = std::max(_env_num, 0L);
    // One table: location headings, the groups of the chosen kinds (plain or
    // per environment), "Power"; then one row per true item.
    auto table = [&](long loci, const std::vector<Group>& groups, bool per_env) {
        const long items = loci == 1 ? _par_QTL_num : _par_epi_num;
        head_cell(os, loci == 1 ? "QTL" : "Epi");
        for (long m = 0; m < loci; ++m) {
            const std::string s = loci == 1 ? "" : m == 0 ? "i" : "j";
            head_cell(os, "In.Chs." + s);
            head_cell(os, "Pos." + s);
            head_cell(os, "Est.(SD)", true);
        }
        if (loci == 1) head_cell(os, "SI");
        for (const Group& g : groups) {
            if (!g.present() || g.per_env != per_env) continue;
            for (long e = 0; e < (per_env ? E : 1); ++e) {
                for (long k = 0; k < g.count; ++k) {
                    head_cell(os, g.label(k, per_env ? e : -1));
                    head_cell(os, "Est.(SD)", true);
                }
            }
        }
        head_cell(os, "Power");
        os << "\n";
        for (long i = 0; i < items; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            os << std::setw(10) << i + 1;
            for (long m = 0; m < loci; ++m) {
                const LVec& chs = loci == 1 ? _par_QTL_chs : _par_epi_chs[m];
                const Vec& pos = loci == 1 ? _par_QTL_pos : _par_epi_pos[m];
                const Vec& mean = loci == 1 ? _QTL_pos_mean : _epi_pos_mean[m];
                const Vec& sd = loci == 1 ? _QTL_pos_sd : _epi_pos_sd[m];
                os << std::setw(10) << (u < chs.size() ? chs[u] : 0L);
                O_ParEstSD(os, 6, value_at(&pos, u), entry_at(&mean, u), entry_at(&sd, u), "");
            }
            if (loci == 1) O_Mean(os, 6, value_at(&_QTL_SI_mean, u));
            for (const Group& g : groups) {
                if (!g.present() || g.per_env != per_env) continue;
                for (long e = 0; e < (per_env ? E : 1); ++e) {
                    for (long k = 0; k < g.count; ++k) {
                        const std::size_t kk = static_cast<std::size_t>(k);
                        if (per_env) {
                            const std::size_t v = static_cast<std::size_t>(e);
                            O_ParEstSD(os, 6, g.truth(u, k, e), entry_at(row(g.mean_e, u), kk, v),
                                       entry_at(row(g.sd_e, u), kk, v), _tally.note(g.cell(u, k, e)));
                        } else {
                            O_ParEstSD(os, 6, g.truth(u, k, -1), entry_at(row(g.mean, u), kk),
                                       entry_at(row(g.sd, u), kk), _tally.note(g.cell(u, k, -1)));
                        }
                    }
                }
            }
            os << std::setprecision(1) << std::setw(10) << 100.0 * value_at(loci == 1 ? &_QTL_power : &_epi_power, u)
               << "\n";
        }
    };

    const std::vector<Group> qtl = QTL_groups();
    count_lines(os, 1, _QTL_detected, _QTL_false);
    table(1, qtl, false);
    if (_col_AE > 0 || _col_DE > 0) {
        os << "\n";
        table(1, qtl, true);
    }
    if (_col_AA < 0) return;
    const std::vector<Group> epi = epi_groups();
    count_lines(os, 2, _epi_detected, _epi_false);
    _par_epi_chs.resize(2);
    _par_epi_pos.resize(2);
    _epi_pos_mean.resize(2);
    _epi_pos_sd.resize(2);
    table(2, epi, false);
    if (_col_AAE < 0) return;
    os << "\n";
    table(2, epi, true);
}
