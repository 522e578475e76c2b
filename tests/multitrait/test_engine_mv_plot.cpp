// The "_plot_epistasis" block of the epistasis engine of trait groups on
// grids filled by hand: the listed pairs' peaks are cut down to the
// critical F over the rectangle of their runs above it, judged on the
// unchanged grid and never past a chromosome's end.
#include <gtest/gtest.h>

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
