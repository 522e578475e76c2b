// The averaged tables of a trait-group file (grouping by a counting pass,
// the lines found by the averaging handed on to the matching and to the
// wrapper) as a plain grouping of the rows gives them, and the marker rows
// read in one pass: the same at any thread count the run is given.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/InputText.h"
#include "data/data_MV.h"
#include "doubles/population_files.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::Header;
using popdata::PopdataTest;
using popdata::line_map;
using popdata::write_file;

namespace {

// A data file of `lines` F2 lines (three markers), two traits read as the
// group 1+2, a cofactor, and with envs environments rows of up to three
// replications in a scrambled order; some values, cofactors and codes are
// missing, some lines have no rows at all and some lack an environment.
struct Shape {
    const char* name;
    int lines;
    int envs;  // 0: no environment column
};

struct Row {
    std::string cof, env, rep, ind, y1, y2;
};

std::string number(unsigned v) { return std::to_string(v % 97) + "." + std::to_string(v % 7); }

std::vector<Row> rows_of(const Shape& s) {
    std::vector<Row> rows;
    unsigned seed = 12345u + static_cast<unsigned>(s.lines);
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffu;
    };
    for (int i = 0; i < s.lines; ++i) {
        const std::string ind = "L" + std::to_string(i + 1);
        if (s.lines > 1 && i % 11 == 5) continue;  // a line without rows
        for (int e = 0; e < (s.envs == 0 ? 1 : s.envs); ++e) {
            if (s.envs > 1 && i % 5 == 3 && e == 1) continue;  // not grown in E2
            const int reps = s.lines == 1 ? 2 : 1 + (i + e) % 3;
            for (int r = 0; r < reps; ++r) {
                Row w;
                w.ind = ind;
                w.env = "E" + std::to_string(e + 1);
                w.rep = "R" + std::to_string(r + 1);
                w.cof = next() % 13 == 0 ? "." : number(next());
                w.y1 = next() % 7 == 0 ? "." : number(next());
                w.y2 = next() % 9 == 0 ? "." : "-" + number(next());
                rows.push_back(w);
            }
        }
    }
    // Scrambled, so that no group is written in one piece.
    for (std::size_t k = rows.size(); k > 1; --k) std::swap(rows[k - 1], rows[next() % k]);
    return rows;
}

// The code of marker m of line i (from 0).
char code_of(int i, int m) { return "ABH."[(i * 7 + m * 3) % 4]; }

std::string file_of(const Shape& s, const std::vector<Row>& rows) {
    Header h;
    h.genotypes = s.lines;
    h.observations = static_cast<int>(rows.size());
    h.traits = 2;
    h.env = s.envs > 0 ? "yes" : "no";
    h.rep = "yes";
    h.extra = "_TraitNumber 2 1+2\n_Cofactors YES 1\n";
    std::string t = h.text() + "*MarkerBegin*\n#ind m1 m2 m3;\n";
    for (int i = 0; i < s.lines; ++i) {
        t += "L" + std::to_string(i + 1);
        for (int m = 0; m < 3; ++m) t += std::string(" ") + code_of(i, m);
        t += ";\n";
    }
    t += "*MarkerEnd*\n*TraitBegin*\n";
    t += s.envs > 0 ? "cof env rep ind y1 y2;\n" : "cof rep ind y1 y2;\n";
    for (const Row& w : rows) {
        t += w.cof + (s.envs > 0 ? " " + w.env : std::string()) + " " + w.rep + " " + w.ind + " " + w.y1 + " " +
            w.y2 + ";\n";
    }
    return t + "*TraitEnd*\n";
}

// The averaged table as a plain grouping gives it: groups by line (in the
// order of the marker block), then environment (in the order the rows first
// name them), the rows of a group in file order.
struct Averaged {
    std::vector<std::string> y1, y2, cof, env, rep, ind;
    std::vector<double> cof_value;  // the covariate's mean unrounded, 0 where none was given
};

Averaged average(const Shape& s, const std::vector<Row>& rows) {
    std::map<std::string, int> env_at;
    for (const Row& w : rows) env_at.emplace(w.env, static_cast<int>(env_at.size()));
    std::map<std::tuple<int, int>, std::vector<const Row*>> groups;
    for (const Row& w : rows) groups[{std::stoi(w.ind.substr(1)), env_at[w.env]}].push_back(&w);
    const auto mean = [](const std::vector<const Row*>& g, std::string Row::*field, double* value = nullptr) {
        double sum = 0.0;
        int n = 0;
        for (const Row* w : g) {
            if (w->*field == ".") continue;
            sum += std::stod(w->*field);
            ++n;
        }
        if (value) *value = n == 0 ? 0.0 : sum / n;
        return n == 0 ? std::string(".") : InputText::default_text(sum / n);
    };
    // A trait's averages are kept to a millionth of the decade of the
    // trait's spread over the rows as read.
    const auto trait_mean = [&rows, &mean](std::string Row::*field) {
        double sum = 0.0, sum2 = 0.0;
        int n = 0;
        for (const Row& w : rows) {
            if (w.*field == ".") continue;
            const double v = std::stod(w.*field);
            sum += v;
            sum2 += v * v;
            ++n;
        }
        const double sd = std::sqrt(sum2 / n - (sum / n) * (sum / n));
        // A trait without spread keeps six places, as the reader does.
        const int places = sd > 0.0 ? 6 - static_cast<int>(std::floor(std::log10(sd))) : 6;
        return [field, places, &mean](const std::vector<const Row*>& g) {
            double value = 0.0;
            if (mean(g, field, &value) == ".") return std::string(".");
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", places, value);
            std::string t = buf;
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
            return t == "-0" ? std::string("0") : t;
        };
    };
    const auto mean_y1 = trait_mean(&Row::y1), mean_y2 = trait_mean(&Row::y2);
    Averaged a;
    for (const auto& [key, g] : groups) {
        a.y1.push_back(mean_y1(g));
        a.y2.push_back(mean_y2(g));
        double v = 0.0;
        a.cof.push_back(mean(g, &Row::cof, &v));
        a.cof_value.push_back(v);
        if (s.envs > 0) a.env.push_back(g.front()->env);
        a.rep.push_back(g.front()->rep);
        a.ind.push_back(g.front()->ind);
    }
    return a;
}

// The record columns and codes of two population tables.
void expect_same_columns(const data& a, const data& b) {
    EXPECT_EQ(a._obs_num, b._obs_num);
    EXPECT_EQ(a._obs, b._obs);
    EXPECT_EQ(a._obs_origin, b._obs_origin);
    EXPECT_EQ(a._indi_data, b._indi_data);
    EXPECT_EQ(a._indi_data_origin, b._indi_data_origin);
    EXPECT_EQ(a._env_data, b._env_data);
    EXPECT_EQ(a._env_data_origin, b._env_data_origin);
    EXPECT_EQ(a._rep_data, b._rep_data);
    EXPECT_EQ(a._rep_data_origin, b._rep_data_origin);
    EXPECT_EQ(a._cof_data, b._cof_data);
    EXPECT_EQ(a._cof_text_origin, b._cof_text_origin);
    EXPECT_EQ(a._geno, b._geno);
}

void expect_same_tables(const data& a, const data& b) {
    expect_same_columns(a, b);
    EXPECT_EQ(a._cof_text, b._cof_text);
    EXPECT_EQ(a._geno_idx, b._geno_idx);
    EXPECT_EQ(a._missed_obs, b._missed_obs);
    EXPECT_EQ(a._missed_obs_origin, b._missed_obs_origin);
    EXPECT_EQ(a._sample_ratio, b._sample_ratio);
}

}  // namespace

TEST_F(PopdataTest, AveragedGroupTablesAsAPlainGroupingGivesThem) {
    const Shape shapes[] = {{"many lines, two environments", 1501, 2},
                            {"many lines, three environments", 997, 3},
                            {"odd count, no environment", 7, 0},
                            {"one line", 1, 0}};
    const int before = omp_get_max_threads();
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::vector<Row> rows = rows_of(s);
        const std::string map = write_file("threads.map", line_map(3));
        const std::string txt = write_file("threads.txt", file_of(s, rows));
        const Averaged want = average(s, rows);
        std::unique_ptr<data> serial;
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            omp_set_num_threads(threads);
            std::unique_ptr<data> d = testdoubles::load_population(map, txt);
            data_MV& mv = dynamic_cast<data_MV&>(*d);
            const data& one = *mv._single;
            EXPECT_EQ(mv._obs[0], want.y1);
            EXPECT_EQ(mv._obs[1], want.y2);
            EXPECT_EQ(one._cof_text[0], want.cof);
            EXPECT_EQ(mv._env_data, want.env);
            EXPECT_EQ(mv._rep_data, want.rep);
            EXPECT_EQ(mv._indi_data, want.ind);
            EXPECT_EQ(one._indi_data, want.ind);
            // The records' columns went over to the groups: no second copy
            // stays with the wrapped object.
            EXPECT_TRUE(one._obs.empty() && one._obs_origin.empty() && one._env_data.empty() &&
                        one._env_data_origin.empty() && one._rep_data.empty() && one._rep_data_origin.empty() &&
                        one._cof_data.empty() && one._cof_text_origin.empty());
            // What the wrapped object keeps, the groups hold alike.
            EXPECT_EQ(mv._obs_num, one._obs_num);
            EXPECT_EQ(mv._indi_data_origin, one._indi_data_origin);
            EXPECT_EQ(mv._geno, one._geno);
            // The columns as read, in file order, and the averaged covariates.
            ASSERT_EQ(mv._obs_origin.size(), 2u);
            ASSERT_EQ(mv._obs_origin[0].size(), rows.size());
            ASSERT_EQ(mv._obs_origin[1].size(), rows.size());
            ASSERT_EQ(mv._rep_data_origin.size(), rows.size());
            ASSERT_EQ(mv._cof_text_origin.size(), 1u);
            ASSERT_EQ(mv._cof_text_origin[0].size(), rows.size());
            ASSERT_EQ(mv._env_data_origin.size(), s.envs > 0 ? rows.size() : 0u);
            for (std::size_t o = 0; o < rows.size(); ++o) {
                EXPECT_EQ(mv._obs_origin[0][o], rows[o].y1) << o;
                EXPECT_EQ(mv._obs_origin[1][o], rows[o].y2) << o;
                EXPECT_EQ(mv._rep_data_origin[o], rows[o].rep) << o;
                EXPECT_EQ(mv._cof_text_origin[0][o], rows[o].cof) << o;
                if (s.envs > 0) {
                    EXPECT_EQ(mv._env_data_origin[o], rows[o].env) << o;
                }
            }
            ASSERT_EQ(mv._cof_data.size(), 1u);
            ASSERT_EQ(mv._cof_data[0].size(), want.cof_value.size());
            for (std::size_t g = 0; g < want.cof_value.size(); ++g) {
                EXPECT_NEAR(mv._cof_data[0][g], want.cof_value[g], 1e-12 * std::max(1.0, std::fabs(want.cof_value[g])))
                    << g;
            }
            EXPECT_EQ(one._obs_num_origin, static_cast<long>(rows.size()));
            // The codes as the file gives them.
            for (int i = 0; i < s.lines; ++i) {
                for (int m = 0; m < 3; ++m) ASSERT_EQ(one._geno[0][i][m], code_of(i, m)) << i << " " << m;
            }
            // Each averaged observation is matched to its own line.
            for (long o = 0; o < one._obs_num; ++o) EXPECT_EQ(one._geno_name[one._geno_idx_all[0][o]], one._indi_data[o]);

            // The wrapper's lists, taken from the wrapped object's matching,
            // are those of a look-up of every name.
            const std::vector<std::vector<long>> kept = mv._geno_idx, missed = mv._missed_obs;
            mv._single->_lines_matched = false;
            mv.RemoveMissObs();
            EXPECT_EQ(mv._geno_idx, kept);
            EXPECT_EQ(mv._missed_obs, missed);

            if (!serial) {
                serial = std::move(d);
            } else {
                expect_same_tables(*serial, *d);
                expect_same_tables(*dynamic_cast<data_MV&>(*serial)._single, one);
            }
        }
    }
    omp_set_num_threads(before);
}

TEST_F(PopdataTest, MarkerRowFaultsKeepTheirMessages) {
    const Shape s{"many lines", 1501, 2};
    const std::string good = file_of(s, rows_of(s));
    // The row of line `line` in the marker block of text, replaced by `row`.
    const auto with_row = [](const std::string& text, int line, const std::string& row) {
        const std::size_t b = text.find("\nL" + std::to_string(line) + " ") + 1;
        return text.substr(0, b) + row + text.substr(text.find(';', b));
    };
    struct Case {
        const char* name;
        std::string text;
        const char* says;  // a piece of the message
    };
    const Case cases[] = {
        // The first bad code in map order (marker by marker) is named, not
        // the first in file order.
        {"undeclared codes", with_row(with_row(good, 200, "L200 A A Z"), 1400, "L1400 Z A A"),
         "marker \"m1\" from ind. L1400"},
        {"a code short", with_row(good, 1200, "L1200 A B"), "the 1200th ind."},
        {"a line twice", with_row(good, 1300, "L7 A A A"), "\"L7\" is given twice"},
    };
    const std::string map = write_file("faults.map", line_map(3));
    const int before = omp_get_max_threads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string txt = write_file("faults.txt", c.text);
        std::string first;
        for (int threads : {1, 8}) {
            omp_set_num_threads(threads);
            std::string message;
            try {
                testdoubles::load_population(map, txt);
            } catch (const std::string& m) {
                message = m;
            } catch (const char* m) {
                message = m;
            }
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            if (threads == 1) first = message;
            EXPECT_EQ(message, first);
        }
    }
    omp_set_num_threads(before);
}
