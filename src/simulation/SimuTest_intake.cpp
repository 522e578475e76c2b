// Result intake of the Monte-Carlo evaluator: the effect tables of the
// interval engines (text rows) and the final-model records of the SNP engines
// become per-replicate detections.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/GlobVarb.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "simulation/SimuTest.h"
#include "snp/MCIM_S.h"

// ---- the kinds --------------------------------------------------------------

SimuTest::Kind SimuTest::kind(long loci) {
    // Builds a view, not a copy: the entries point at the evaluator's own members, so writing
    // through a Kind changes the evaluator. Loci 1 and 2 select single loci and pairs, and any
    // other value takes the triplet tables. Since some pointers refer to elements of vectors,
    // resizing such a vector makes an existing Kind stale, and it must be built again.
    Kind k;
    k.loci = loci;
    // The column is bound by reference, which is how the intake routines set _col_A and its like
    // through the effect list.
    auto plain = [&k](const char* label, long& col, Mat& est, Mat& p, const Vec& par, Vec& mean, Vec& sd) {
        k.effects.push_back(Effect::plain(label, col, est, &p, par, mean, sd));
    };
    auto env = [&k](const char* label, long& col, Cube& est, Cube& p, const Mat& par, Mat& mean, Mat& sd) {
        k.effects.push_back(Effect::env(label, col, est, &p, par, mean, sd));
    };
    // Location tables exist once the intake has made them; a view of a kind
    // not yet located has none.
    auto locations = [&k](std::vector<LMat>& chs, std::vector<Mat>& pos, std::vector<Mat>& SI) {
        for (LMat& c : chs) k.chs.push_back(&c);
        for (Mat& p : pos) k.pos.push_back(&p);
        for (Mat& s : SI) k.SI.push_back(&s);
    };
    // The true locations, counters and position summaries of a pair or
    // triplet kind (one list per member).
    auto members = [&k, loci](const LMat& par_chs, const Mat& par_pos, long& num, long& detected, long& false_num,
                              Vec& power, Mat& pos_mean, Mat& pos_sd) {
        for (const LVec& c : par_chs) k.par_chs.push_back(&c);
        for (const Vec& p : par_pos) k.par_pos.push_back(&p);
        k.par_num = &num;
        k.detected = &detected;
        k.false_num = &false_num;
        k.power = &power;
        // The summaries are sized before their addresses are taken, as a later growth could move
        // the elements. On later calls the size is unchanged, so both contents and addresses hold.
        pos_mean.resize(static_cast<std::size_t>(loci));
        pos_sd.resize(static_cast<std::size_t>(loci));
        for (long m = 0; m < loci; ++m) {
            k.pos_mean.push_back(&pos_mean[m]);
            k.pos_sd.push_back(&pos_sd[m]);
        }
    };
    if (loci == 1) {
        k.table = "1D effect table";
        k.chs.push_back(&_rst_QTL_chs);
        k.pos.push_back(&_rst_QTL_pos);
        // Empty until the interval intake has made the left and right tables; record then stores
        // no intervals.
        for (Mat& s : _rst_QTL_SI) k.SI.push_back(&s);
        // The order matters: effects[0] has to be the main effect, because the interval intake
        // insists on its column and the SNP intake singles it out.
        plain("A", _col_A, _rst_A, _rst_A_p, _par_A, _QTL_A_mean, _QTL_A_sd);
        plain("D", _col_D, _rst_D, _rst_D_p, _par_D, _QTL_D_mean, _QTL_D_sd);
        env("AE", _col_AE, _rst_AE, _rst_AE_p, _par_AE, _QTL_AE_mean, _QTL_AE_sd);
        env("DE", _col_DE, _rst_DE, _rst_DE_p, _par_DE, _QTL_DE_mean, _QTL_DE_sd);
        k.par_chs.push_back(&_par_QTL_chs);
        k.par_pos.push_back(&_par_QTL_pos);
        k.par_num = &_par_QTL_num;
        k.detected = &_QTL_detected;
        k.false_num = &_QTL_false;
        k.power = &_QTL_power;
        k.pos_mean.push_back(&_QTL_pos_mean);
        k.pos_sd.push_back(&_QTL_pos_sd);
    } else if (loci == 2) {
        k.table = "2D effect table";
        locations(_rst_epi_chs, _rst_epi_pos, _rst_epi_SI);
        // AA leads for the same reason as A above; without its column a pair table is rejected.
        plain("AA", _col_AA, _rst_AA, _rst_AA_p, _par_AA, _epi_AA_mean, _epi_AA_sd);
        plain("AD", _col_AD, _rst_AD, _rst_AD_p, _par_AD, _epi_AD_mean, _epi_AD_sd);
        plain("DA", _col_DA, _rst_DA, _rst_DA_p, _par_DA, _epi_DA_mean, _epi_DA_sd);
        plain("DD", _col_DD, _rst_DD, _rst_DD_p, _par_DD, _epi_DD_mean, _epi_DD_sd);
        env("AAE", _col_AAE, _rst_AAE, _rst_AAE_p, _par_AAE, _epi_AAE_mean, _epi_AAE_sd);
        env("ADE", _col_ADE, _rst_ADE, _rst_ADE_p, _par_ADE, _epi_ADE_mean, _epi_ADE_sd);
        env("DAE", _col_DAE, _rst_DAE, _rst_DAE_p, _par_DAE, _epi_DAE_mean, _epi_DAE_sd);
        env("DDE", _col_DDE, _rst_DDE, _rst_DDE_p, _par_DDE, _epi_DDE_mean, _epi_DDE_sd);
        members(_par_epi_chs, _par_epi_pos, _par_epi_num, _epi_detected, _epi_false, _epi_power, _epi_pos_mean,
                _epi_pos_sd);
    } else {
        k.table = "3D effect table";
        locations(_rst_tri_chs, _rst_tri_pos, _rst_tri_SI);
        plain("AAA", _col_AAA, _rst_AAA, _rst_AAA_p, _par_AAA, _tri_AAA_mean, _tri_AAA_sd);
        plain("DDD", _col_DDD, _rst_DDD, _rst_DDD_p, _par_DDD, _tri_DDD_mean, _tri_DDD_sd);
        env("AAAE", _col_AAAE, _rst_AAAE, _rst_AAAE_p, _par_AAAE, _tri_AAAE_mean, _tri_AAAE_sd);
        env("DDDE", _col_DDDE, _rst_DDDE, _rst_DDDE_p, _par_DDDE, _tri_DDDE_mean, _tri_DDDE_sd);
        members(_par_tri_chs, _par_tri_pos, _par_tri_num, _tri_detected, _tri_false, _tri_power, _tri_pos_mean,
                _tri_pos_sd);
    }
    return k;
}

// Gives each table in use one row per replicate, so that record can index by r. The location
// tables must already exist in k.
void SimuTest::size_rst(Kind& k) {
    const std::size_t T = _times > 0 ? static_cast<std::size_t>(_times) : 0;
    long rows = static_cast<long>(k.chs.size() + k.pos.size() + k.SI.size());
    // Each present effect costs two tables, estimates and P-values. A pair kind with intervals has
    // 2 + 2 + 4 location tables, so with AA alone present the total is 10.
    for (std::size_t e = 0; e < k.effects.size(); ++e) rows += present(k, e) ? 2 : 0;
    // The size is checked before the first resize, not after memory has been taken.
    check_replicate_memory(_times, rows);
    for (LMat* c : k.chs) c->resize(T);
    for (Mat* p : k.pos) p->resize(T);
    for (Mat* s : k.SI) s->resize(T);
    for (std::size_t e = 0; e < k.effects.size(); ++e) {
        // Tables of absent effects are not sized, which is why record has to skip the same
        // effects.
        if (!present(k, e)) continue;
        const Effect& f = k.effects[e];
        if (f.per_env) {
            f.est_e->resize(T);
            f.p_e->resize(T);
        } else {
            f.est->resize(T);
            f.p->resize(T);
        }
    }
}

// Stores a detection only if at least one present effect has a P-value below g_SL_effect in at
// least one environment. A kept detection is appended to all its tables in the same call, so one
// index j means the same detection in each of them. The row r must have been made by size_rst.
void SimuTest::record(Kind& k, long r, const Detection& d) {
    bool significant = false;
    for (std::size_t e = 0; e < k.effects.size() && !significant; ++e) {
        if (!present(k, e)) continue;
        // The comparison is strict, and a NaN P-value never passes it.
        for (double p : d.p[e]) significant = significant || p < g_SL_effect;
    }
    if (!significant) return;
    for (long m = 0; m < k.loci; ++m) {
        (*k.chs[m])[r].push_back(d.chs[m]);
        (*k.pos[m])[r].push_back(d.pos[m]);
        // Both sides must have intervals: SNP detections leave left and right empty. The tables
        // alternate left and right by member, so member 1 uses tables 2 and 3.
        if (k.SI.size() == static_cast<std::size_t>(2 * k.loci) && d.left.size() == static_cast<std::size_t>(k.loci)) {
            (*k.SI[2 * m])[r].push_back(d.left[m]);
            (*k.SI[2 * m + 1])[r].push_back(d.right[m]);
        }
    }
    for (std::size_t e = 0; e < k.effects.size(); ++e) {
        if (!present(k, e)) continue;
        const Effect& f = k.effects[e];
        // Insignificant effects of a kept detection are stored too, which keeps the lists equally
        // long. For a plain effect, at(0) throws if the detection brought no value.
        if (f.per_env) {
            (*f.est_e)[r].push_back(d.est[e]);
            (*f.p_e)[r].push_back(d.p[e]);
        } else {
            (*f.est)[r].push_back(d.est[e].at(0));
            (*f.p)[r].push_back(d.p[e].at(0));
        }
    }
}

// ---- interval engines -------------------------------------------------------

double SimuTest::cell_value(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

// A dash means that no estimate was printed. It becomes NaN because cell_value would read it as a
// genuine 0.
double SimuTest::estimate_cell(const std::string& cell) {
    return cell == "---" ? std::numeric_limits<double>::quiet_NaN() : cell_value(cell);
}

bool SimuTest::significant_cell(const std::string& cell, bool dash_is_no_p) {
    // Without this test the dash would be converted to 0 and pass as below any positive level; the
    // flag lets the caller choose.
    if (dash_is_no_p && cell == "---") return false;
    return cell_value(cell) < g_SL_effect;
}

// Takes the number before the first dash: "3-12" gives 3. An empty cell, or one that does not
// start with a number, gives 0.
long SimuTest::GetChsIn(const std::string& cell) {
    std::vector<std::string> parts;
    StrFunc::split_string(cell, parts, "-");
    if (parts.empty()) return 0;
    return static_cast<long>(static_cast<int>(std::strtol(parts[0].c_str(), nullptr, 10)));
}

// Splits an interval at the dash: "12.5-20.0" gives 12.5 and 20.0. A missing side becomes 0.
void SimuTest::GetQTLSI(const std::string& cell, double& left, double& right) {
    std::vector<std::string> parts;
    StrFunc::split_string(cell, parts, "-");
    left = parts.size() > 0 ? cell_value(parts[0]) : 0.0;
    right = parts.size() > 1 ? cell_value(parts[1]) : 0.0;
}

namespace {

// Head line and data rows are both split here, so a column index found in the head is valid for
// the rows.
std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    StrFunc::split_string(row, cells, StrFunc::STD_DELIMITERS);
    return cells;
}

}  // namespace

// Learns the column layout from the head line of the first trait and then makes the tables. It
// must run before QTLGetResInfo. With no head line it returns without touching columns or tables.
// The argument r serves only the error text.
void SimuTest::QTLInitRstInfo(long loci, const std::vector<std::vector<std::string>>& rows, long r) {
    if (rows.empty() || rows[0].empty()) return;
    const std::vector<std::string> head = cells_of(rows[0][0]);
    Kind k = kind(loci);
    // Writing through e.col sets the evaluator's own column members; a label not in the head gives
    // -1.
    for (Effect& e : k.effects) {
        const auto at = StrFunc::find(head, e.head_label());
        *e.col = at == head.end() ? -1 : static_cast<long>(at - head.begin());
    }
    // Without its main effect a table could not be read row by row.
    if (*k.effects[0].col <= 0) {
        // All columns are cleared before the throw, so that a caller who catches it is not left
        // with a half-set layout.
        for (Effect& e : k.effects) *e.col = -1;
        throw "The head line of the " + k.table + " of replicate " + std::to_string(r + 1) + " has no column \"" +
            k.effects[0].label + "\"!";
    }
    // Each member needs one chromosome and one position table and two for its interval, hence 2, 4
    // and 6 interval tables. The single-locus chromosome and position tables are members of their
    // own and need no resize.
    if (loci == 1) {
        _rst_QTL_SI.resize(2);
    } else if (loci == 2) {
        _rst_epi_chs.resize(2);
        _rst_epi_pos.resize(2);
        _rst_epi_SI.resize(4);
    } else {
        _rst_tri_chs.resize(3);
        _rst_tri_pos.resize(3);
        _rst_tri_SI.resize(6);
    }
    // The view built above does not know the tables just made, so it is rebuilt before they are
    // sized.
    k = kind(loci);
    size_rst(k);
}

// Reads the rows of the first trait into replicate r. Row 0 is the head line, so fewer than two
// rows means there is nothing to read. The columns and tables must have been set up by
// QTLInitRstInfo.
void SimuTest::QTLGetResInfo(long loci, long r, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty() || rows[0].size() < 2) return;
    Kind k = kind(loci);
    // The cells a row must have: its location cells and, for every present
    // effect, the P-value cell of its last group.
    std::size_t need = static_cast<std::size_t>(4 * loci);
    for (std::size_t e = 0; e < k.effects.size(); ++e) {
        if (!present(k, e)) continue;
        const Effect& f = k.effects[e];
        const long groups = f.per_env ? _env_num : 1;
        // Each group takes three cells, with the P-value last. An effect at column 8 with two
        // environments needs 8 + 3 + 3 = 14 cells, its last P-value being cell 13. With no
        // environments an effect adds no demand.
        if (groups > 0) need = std::max(need, static_cast<std::size_t>(*f.col + 3 * (groups - 1) + 3));
    }
    for (std::size_t i = 1; i < rows[0].size(); ++i) {
        const std::vector<std::string> c = cells_of(rows[0][i]);
        // This one check covers all the unchecked indexing of c below, so a new cell read there
        // must also be counted in need.
        if (c.size() < need) {
            throw "Row " + std::to_string(i) + " of the " + k.table + " of replicate " + std::to_string(r + 1) +
                " has " + std::to_string(c.size()) + " cells where its head line needs " + std::to_string(need) +
                "!";
        }
        Detection d;
        // A member owns four cells: chromosome at 4m, position at 4m + 2 and interval at 4m + 3;
        // cell 4m + 1 is not read. For the second member these are cells 4, 6 and 7.
        for (long m = 0; m < loci; ++m) {
            d.chs.push_back(GetChsIn(c[4 * m]));
            d.pos.push_back(cell_value(c[4 * m + 2]));
            double left = 0.0, right = 0.0;
            GetQTLSI(c[4 * m + 3], left, right);
            d.left.push_back(left);
            d.right.push_back(right);
        }
        // Sized for all effects, present or not, so that index e means the same in d and in
        // k.effects; absent ones stay empty.
        d.est.resize(k.effects.size());
        d.p.resize(k.effects.size());
        for (std::size_t e = 0; e < k.effects.size(); ++e) {
            if (!present(k, e)) continue;
            const long col = *k.effects[e].col;
            const long groups = k.effects[e].per_env ? _env_num : 1;
            for (long g = 0; g < groups; ++g) {
                // Within a group the estimate is the first cell and the P-value the third. With
                // column 8, the second environment is read from cells 11 and 13.
                d.est[e].push_back(estimate_cell(c[col + 3 * g]));
                d.p[e].push_back(cell_value(c[col + 3 * g + 2]));
            }
        }
        record(k, r, d);
    }
}

// The replicate number passed here only names the replicate in an error, whereas the QTLGet calls
// use r to choose the row to fill.
void SimuTest::QTLInitQTLRstInfo(MCIM* engine) { QTLInitRstInfo(1, engine->_QTL_rows, _replicate); }
void SimuTest::QTLInitEpiRstInfo(MCIM* engine) { QTLInitRstInfo(2, engine->_epi_rows, _replicate); }
void SimuTest::QTLInitTriRstInfo(MCIM* engine) { QTLInitRstInfo(3, engine->_tri_rows, _replicate); }
void SimuTest::QTLGetQTLResInfo(long r, MCIM* engine) { QTLGetResInfo(1, r, engine->_QTL_rows); }
void SimuTest::QTLGetEpiResInfo(long r, MCIM* engine) { QTLGetResInfo(2, r, engine->_epi_rows); }
void SimuTest::QTLGetTriResInfo(long r, MCIM* engine) { QTLGetResInfo(3, r, engine->_tri_rows); }

// ---- SNP engines ------------------------------------------------------------

SimuTest::SNPTables SimuTest::SNP_tables(const MCIM_S& s, const std::string& label) {
    // Holds pointers into the engine, so the result must not outlive s or a change to its tables.
    // Only the pair matching the effect's shape is set: est and p, or est_e and p_e.
    SNPTables t;
    auto plain = [&t](const std::vector<Vec>& est, const std::vector<Vec>& p) {
        t.est = &est;
        t.p = &p;
    };
    auto env = [&t](const std::vector<Mat>& est, const std::vector<Mat>& p) {
        t.est_e = &est;
        t.p_e = &p;
    };
    if (label == "A") plain(s._eff_A, s._p_A);
    else if (label == "D") plain(s._eff_D, s._p_D);
    else if (label == "AE") env(s._eff_AE, s._p_AE);
    else if (label == "DE") env(s._eff_DE, s._p_DE);
    else if (label == "AA") plain(s._eff_AA, s._p_AA);
    else if (label == "AD") plain(s._eff_AD, s._p_AD);
    else if (label == "DA") plain(s._eff_DA, s._p_DA);
    else if (label == "DD") plain(s._eff_DD, s._p_DD);
    else if (label == "AAE") env(s._eff_AAE, s._p_AAE);
    else if (label == "ADE") env(s._eff_ADE, s._p_ADE);
    else if (label == "DAE") env(s._eff_DAE, s._p_DAE);
    else if (label == "DDE") env(s._eff_DDE, s._p_DDE);
    else if (label == "AAA") plain(s._eff_AAA, s._p_AAA);
    else if (label == "DDD") plain(s._eff_DDD, s._p_DDD);
    else if (label == "AAAE") env(s._eff_AAAE, s._p_AAAE);
    else if (label == "DDDE") env(s._eff_DDDE, s._p_DDDE);
    else throw "No SNP effect is labelled \"" + label + "\"!";
    return t;
}

// Builds one detection from item number item of trait t. Every table is checked for length before
// it is read, and a short one throws. The labels and per_env lists run parallel to the kind's
// effects. No interval is filled in, so left and right stay empty.
SimuTest::Detection SimuTest::SNP_record(const MCIM_S& s, long t, long loci, long item,
                                         const std::vector<std::string>& labels, const std::vector<bool>& per_env,
                                         long env_num, const std::string& table, long r, const Mat* map) {
    const std::string short_text = "The SNP records of the " + table + " of replicate " + std::to_string(r + 1) +
                                   " are shorter than their count";
    auto value = [&](const std::vector<Vec>& v, long i) {
        if (t >= static_cast<long>(v.size()) || i >= static_cast<long>(v[t].size())) throw short_text + "!";
        return v[t][i];
    };
    Detection d;
    // A null or empty map falls back on the engine's own marker data.
    const bool own_map = map && !map->empty();
    long n_mk = 0;
    if (own_map) {
        for (const Vec& c : *map) n_mk += static_cast<long>(c.size());
    } else {
        n_mk = s._data->ttl_mk_num();
    }
    for (long m = 0; m < loci; ++m) {
        // Stays -1 when a table is too short, so the range test below catches short tables and bad
        // indices alike.
        long snp = -1;
        if (loci == 1) {
            if (t < static_cast<long>(s._QTL_SNP.size()) && item < static_cast<long>(s._QTL_SNP[t].size()))
                snp = s._QTL_SNP[t][item];
        } else {
            const std::vector<LMat>& list = loci == 2 ? s._epi_SNP : s._tri_SNP;
            if (t < static_cast<long>(list.size()) && m < static_cast<long>(list[t].size()) &&
                item < static_cast<long>(list[t][m].size()))
                snp = list[t][m][item];
        }
        // The upper bound also guarantees that the walk over the map's chromosomes stops inside
        // the map.
        if (snp < 0 || snp >= n_mk) throw short_text + " or name no SNP of the map!";
        if (own_map) {
            // Turns the running index into a chromosome and an offset by taking off whole
            // chromosomes. With lengths 3 and 2, SNP 4 leaves offset 1 on the second chromosome,
            // which is stored as 2.
            long c = 0, at = snp;
            while (at >= static_cast<long>((*map)[c].size())) at -= static_cast<long>((*map)[c++].size());
            d.chs.push_back(c + 1);
            d.pos.push_back((*map)[c][at]);
            continue;
        }
        // SNP s is global marker s + 1.
        const long c = s._data->LG(snp + 1);
        // Chromosomes are stored counting from 1, the same way as in the branch with its own map.
        d.chs.push_back(c + 1);
        d.pos.push_back(s._data->M0_M_dst(c, s._data->SN_to_mk(snp + 1)));
    }
    d.est.resize(labels.size());
    d.p.resize(labels.size());
    for (std::size_t e = 0; e < labels.size(); ++e) {
        // An empty label marks an absent effect; its slots stay empty and record does not read
        // them.
        if (labels[e].empty()) continue;
        const SNPTables tab = SNP_tables(s, labels[e]);
        // The report blanks an estimate whose P-value is not below the
        // effect level; it enters no summary.
        auto printed = [](double est, double p) {
            return g_SL_effect > p ? est : std::numeric_limits<double>::quiet_NaN();
        };
        if (!per_env[e]) {
            // The P-value must be read first, since it decides whether the estimate is kept or
            // becomes NaN.
            d.p[e].push_back(value(*tab.p, item));
            d.est[e].push_back(printed(value(*tab.est, item), d.p[e].back()));
            continue;
        }
        // Both tables must offer at least env_num values, as the copies below take exactly that
        // many from the front.
        for (const std::vector<Mat>* v : {tab.est_e, tab.p_e}) {
            if (t >= static_cast<long>(v->size()) || item >= static_cast<long>((*v)[t].size()) ||
                static_cast<long>((*v)[t][item].size()) < env_num)
                throw short_text + "!";
        }
        d.est[e].assign((*tab.est_e)[t][item].begin(), (*tab.est_e)[t][item].begin() + env_num);
        d.p[e].assign((*tab.p_e)[t][item].begin(), (*tab.p_e)[t][item].begin() + env_num);
        // Each environment is judged by itself: at a level of 0.05, estimates 0.4 and 0.2 with
        // P-values 0.01 and 0.3 become 0.4 and NaN. The P-values are kept unchanged.
        for (std::size_t v = 0; v < d.est[e].size(); ++v) d.est[e][v] = printed(d.est[e][v], d.p[e][v]);
    }
    return d;
}

namespace {

// The engine composed the kind's effect section for the first trait.
bool SNP_section(const MCIM_S& s, long loci) {
    const std::vector<std::string>& text = loci == 1 ? s._QTL_eff_text : loci == 2 ? s._epi_eff_text : s._tri_eff_text;
    return !text.empty() && !text[0].empty();
}

}  // namespace

// Plays the part of QTLInitRstInfo for engines that deliver numbers instead of text. With no head
// line to search, presence is derived from what the engine filled in, and a kind without an effect
// section is left untouched.
void SimuTest::SNPInitRstInfo(long loci, MCIM_S* engine) {
    if (!SNP_section(*engine, loci)) return;
    Kind k = kind(loci);
    // Dominance is present when the engine estimated it for the first trait.
    const SNPTables dom = SNP_tables(*engine, loci == 1 ? "D" : loci == 2 ? "AD" : "DDD");
    // One effect stands for all dominance effects of the kind: D, AD or DDD.
    const bool dominance = !dom.est->empty() && !(*dom.est)[0].empty();
    for (std::size_t e = 0; e < k.effects.size(); ++e) {
        const Effect& f = k.effects[e];
        // Any D in the label makes it a dominance effect, so mixed ones such as AD and DAE count
        // as well.
        const bool dom_effect = f.label.find('D') != std::string::npos;
        // Environment effects also need more than one environment. The value 1 then written to the
        // column is only a mark of presence; SNP records are read by label, not by column.
        const bool marked = (!dom_effect || dominance) && (!f.per_env || _env_num > 1);
        // The additive column stays unset: A is always read.
        if (marked && !(loci == 1 && e == 0)) *f.col = 1;
    }
    // No interval tables are made here, because SNP records carry no intervals.
    if (loci == 2) {
        _rst_epi_chs.resize(2);
        _rst_epi_pos.resize(2);
    } else if (loci == 3) {
        _rst_tri_chs.resize(3);
        _rst_tri_pos.resize(3);
    }
    // Rebuilt so that the view includes the location tables just made.
    k = kind(loci);
    size_rst(k);
}

// Needs SNPInitRstInfo to have run first. Only the first trait is read: its section, its count and
// its records. A missing count is taken as 0 items.
void SimuTest::SNPGetResInfo(long loci, long r, MCIM_S* engine) {
    if (!SNP_section(*engine, loci)) return;
    const LVec& counts = loci == 1 ? engine->_QTL_num : loci == 2 ? engine->_epi_num : engine->_tri_num;
    const long n = counts.empty() ? 0 : counts[0];
    Kind k = kind(loci);
    std::vector<std::string> labels;
    std::vector<bool> per_env;
    for (std::size_t e = 0; e < k.effects.size(); ++e) {
        // Absent effects keep their place as an empty label, which holds the positions in step
        // with k.effects for record.
        labels.push_back(present(k, e) ? k.effects[e].label : std::string());
        per_env.push_back(k.effects[e].per_env);
    }
    // The filter on significance sits in record, so insignificant items are still built, and their
    // tables checked, before being dropped.
    for (long q = 0; q < n; ++q) record(k, r, SNP_record(*engine, 0, loci, q, labels, per_env, _env_num, k.table, r, &_SNP_map));
}

void SimuTest::SNPInitQTLRstInfo(MCIM_S* engine) { SNPInitRstInfo(1, engine); }
void SimuTest::SNPInitEpiRstInfo(MCIM_S* engine) { SNPInitRstInfo(2, engine); }
void SimuTest::SNPInitTriRstInfo(MCIM_S* engine) { SNPInitRstInfo(3, engine); }
void SimuTest::SNPGetQTLResInfo(long r, MCIM_S* engine) { SNPGetResInfo(1, r, engine); }
void SimuTest::SNPGetEpiResInfo(long r, MCIM_S* engine) { SNPGetResInfo(2, r, engine); }
void SimuTest::SNPGetTriResInfo(long r, MCIM_S* engine) { SNPGetResInfo(3, r, engine); }
