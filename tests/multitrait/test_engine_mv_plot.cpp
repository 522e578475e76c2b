// The "_plot_epistasis" block of the epistasis engine of trait groups on
// grids filled by hand: the listed pairs' peaks are cut down to the
// critical F over the rectangle of their runs above it, judged on the
// unchanged grid and never past a chromosome's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "models/multitrait/MCIM_MV_I.h"
#include "selection/mk_slct_MV_I.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

class GroupPlot : public testutil::DefaultSettings {};

// An engine whose set 0 has the grid G (rows along axis 0) at critical F C
// and one pair at the given points of the two axes.
struct Grid {
    LVec rows, cols;  // interval numbers of the axes' test points
    Mat G;
    long pair_row, pair_col;
};

std::vector<std::string> plot(data* d, const Grid& g, const LVec& listed) {
    MCIM_MV_I e(d, new mk_slct_MV_I(d));
    e._itvl_2D = {{g.rows, g.cols}};
    e._pos_2D = {{Vec(g.rows.size(), 0.0), Vec(g.cols.size(), 0.0)}};
    Vec F;
    for (const Vec& r : g.G) F.insert(F.end(), r.begin(), r.end());
    e._F_2D = {F};
    e._crt_F_2D = {3.5};
    e._epi_num = {1};
    e._epi_itvl = {{{g.rows[g.pair_row]}, {g.cols[g.pair_col]}}};
    e._epi_pos = {{{0.0}, {0.0}}};
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(2);
    e.output_2D_F_val(0, listed, os);
    return testutil::lines_of(os.str());
}

std::string row(const Vec& v) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(2);
    for (double x : v) os << x << " ";
    return os.str() + ";";
}

}  // namespace

TEST_F(GroupPlot, ListedPeaksCutToTheCriticalValue) {
    auto d = enginefix::read_population("multitrait/dh_pair");
    // Intervals are numbered by their left marker: 3 x 8 markers give 1-7,
    // 9-15 and 17-23.
    ASSERT_TRUE(d->left_LG_edge(9));
    ASSERT_TRUE(d->right_LG_edge(8));
    ASSERT_FALSE(d->left_LG_edge(3));

    struct Case {
        const char* name;
        Grid grid;
        LVec listed;
        Mat want;
    };
    const Case cases[] = {
        {"row walk reaches row 0, column walk stops at once",
         {{2, 3, 4}, {10, 11}, {{1.2, 4.0}, {2.0, 5.5}, {0.7, 0.9}}, 1, 1},
         {0},
         {{1.2, 3.5}, {2.0, 3.5}, {0.7, 0.9}}},
        {"both walks reach 0: the whole rectangle, (0, 0) below C included",
         {{2, 3, 4}, {10, 11}, {{1.2, 4.0}, {4.2, 5.5}, {0.7, 0.9}}, 1, 1},
         {0},
         {{3.5, 3.5}, {3.5, 3.5}, {0.7, 0.9}}},
        {"no pair listed", {{2, 3, 4}, {10, 11}, {{1.2, 4.0}, {4.2, 5.5}, {0.7, 0.9}}, 1, 1}, {}, {{1.2, 4.0}, {4.2, 5.5}, {0.7, 0.9}}},
        {"peak below C", {{2, 3, 4}, {10, 11}, {{1.2, 4.0}, {4.2, 3.4}, {0.7, 0.9}}, 1, 1}, {0}, {{1.2, 4.0}, {4.2, 3.4}, {0.7, 0.9}}},
        {"peak equal to C is cut", {{2, 3, 4}, {10, 11}, {{1.2, 4.0}, {2.0, 3.5}, {0.7, 0.9}}, 1, 1}, {0}, {{1.2, 3.5}, {2.0, 3.5}, {0.7, 0.9}}},
        // Row 1 is the last interval of chromosome 1, row 2 the first of
        // chromosome 2: the run stops at the chromosome's end.
        {"chromosome end",
         {{6, 7, 9}, {10, 11}, {{4.0, 1.0}, {5.5, 1.0}, {6.0, 1.0}}, 1, 0},
         {0},
         {{3.5, 1.0}, {3.5, 1.0}, {6.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> out = plot(d.get(), c.grid, c.listed);
        ASSERT_EQ(out.size(), 6 + c.want.size() + 1);
        EXPECT_EQ(out[0], "_plot_epistasis");
        EXPECT_EQ(out[1], "_critical_value 3.50");
        EXPECT_EQ(out[2], "_interval_x " + std::to_string(c.grid.cols[0]) + " " + std::to_string(c.grid.cols[1]) + " ;");
        EXPECT_EQ(out[5], "_distance_y 0.00 0.00 0.00 ;");
        for (std::size_t r = 0; r < c.want.size(); ++r) EXPECT_EQ(out[6 + r], row(c.want[r])) << r;
        EXPECT_EQ(out.back(), "");
    }
}

// A grouped report with the 1D profile (--output-1D): every trait's profile
// levels to the critical F the peaks of QTL that only other traits of its set
// show and keeps those of its own QTL; the report is in fixed notation and
// left-aligned (the profile's F values with the report's decimals, the
// configuration cells as in the single-trait reports).
TEST(GroupReport, ProfileOfATraitLevelsOtherTraitsPeaks) {
    const std::string base = std::string(VARNEX_SOURCE_DIR) + "/examples/dh_traits_example";
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--map", base + ".map", "--txt", base + ".txt", "--only-1D", "1", "--output-1D", "1", "--threads", "2"},
        "group_profile.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);
    struct Trait {
        std::vector<std::pair<std::string, double>> QTL;  // name and position of every row
        double crit = 0.0;
        std::vector<std::vector<std::string>> rows;  // QTL name, markers, position, F
    };
    std::vector<Trait> traits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("_trait ", 0) == 0) traits.emplace_back();
        if (traits.empty()) continue;
        Trait& t = traits.back();
        if (lines[i].rfind("_critical_value ", 0) == 0) {
            t.crit = std::stod(lines[i].substr(16));
            for (std::size_t k = i + 1; k < lines.size() && !lines[k].empty(); ++k)
                t.rows.push_back(testutil::words(lines[k]));
        }
        if (lines[i] == "_1D_effect")
            for (std::size_t k = i + 2; k < lines.size() && !lines[k].empty(); ++k) {
                const std::vector<std::string> w = testutil::words(lines[k]);
                t.QTL.emplace_back(w[0], std::stod(w[2]));
            }
    }
    ASSERT_EQ(traits.size(), 2u);
    ASSERT_EQ(traits[0].rows.size(), traits[1].rows.size());
    ASSERT_FALSE(traits[0].rows.empty());
    const double crit = traits[0].crit;
    ASSERT_EQ(traits[1].crit, crit);
    // Every value: as the other trait's, or levelled to the critical F in one
    // of them where the other's lies above it; four decimals.
    for (std::size_t k = 0; k < traits[0].rows.size(); ++k) {
        const std::string& F0 = traits[0].rows[k][3];
        ASSERT_EQ(F0.size() - F0.find('.'), 5u) << F0;
        const double a = std::stod(F0), b = std::stod(traits[1].rows[k][3]);
        if (a != b) {
            EXPECT_TRUE((a == crit && b > crit) || (b == crit && a > crit)) << k << ": " << a << " " << b;
        }
    }
    // At the test point of a QTL: above the critical F for the traits that
    // show it, levelled for those that do not.
    auto F_at = [](const Trait& t, const std::string& q, double pos) {
        for (const std::vector<std::string>& w : t.rows)
            if (w[0] == q && std::fabs(std::stod(w[2]) - pos) < 0.05) return std::stod(w[3]);
        return -1.0;
    };
    long hidden = 0;
    for (int a = 0; a < 2; ++a)
        for (const auto& q : traits[a].QTL) {
            EXPECT_GT(F_at(traits[a], q.first, q.second), crit) << q.first;
            const Trait& other = traits[1 - a];
            const bool shown = std::any_of(other.QTL.begin(), other.QTL.end(),
                                           [&](const auto& o) { return o.first == q.first; });
            if (!shown) {
                EXPECT_EQ(F_at(other, q.first, q.second), crit) << q.first;
                ++hidden;
            }
        }
    EXPECT_GE(hidden, 1);
    EXPECT_NE(r.report.find("Testing Window                                    10.00     \n"), std::string::npos);
}
