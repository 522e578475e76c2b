// Replication averaging, outliers and the accessors of the current and origin
// tables.
#include <gtest/gtest.h>

#include <cmath>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::Header;
using popdata::PopdataTest;
using popdata::four_line_markers;
using popdata::line_map;
using popdata::read_pair;

TEST_F(PopdataTest, ReplicationAveragingPerIndividualAndEnvironment) {
    Header h;
    h.observations = 13;
    h.env = "YES";
    h.rep = "YES";
    h.extra = "_Cofactors YES 1\n";
    const std::string traits =
        "*TraitBegin*\ncof env rep ind y;\n"
        "1 E1 R1 G1 10;\n3 E1 R2 G1 12;\n5 E2 R1 G1 7;\n"
        ". E1 R1 G2 .;\n. E1 R2 G2 .;\n4 E2 R2 G2 1;\n. E2 R3 G2 2;\n"
        "9 E1 R1 G3 0;\n9 E1 R2 G3 0;\n9 E1 R3 G3 1;\n1 E2 R1 G3 5;\n"
        "2 E2 R2 G4 6;\n2 E1 R1 G4 4;\n*TraitEnd*\n";
    const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);

    // Groups ordered by individual, then by environment; means of the values present.
    ASSERT_EQ(d->_obs_num, 8);
    EXPECT_EQ(d->_obs[0], (std::vector<std::string>{"11", "7", ".", "1.5", "0.333333", "5", "4", "6"}));
    EXPECT_EQ(d->_indi_data, (std::vector<std::string>{"G1", "G1", "G2", "G2", "G3", "G3", "G4", "G4"}));
    EXPECT_EQ(d->_env_data, (std::vector<std::string>{"E1", "E2", "E1", "E2", "E1", "E2", "E1", "E2"}));
    EXPECT_EQ(d->missed_obs(0), (std::vector<long>{2}));

    // Cofactor and replication columns follow the averaged observations: the
    // group's mean cofactor ("." when it has none) and its first replication.
    EXPECT_EQ(d->_cof_text[0], (std::vector<std::string>{"2", "5", ".", "4", "9", "1", "2", "2"}));
    EXPECT_EQ(d->cof_data(0), (std::vector<std::vector<double>>{{2, 5, 4, 9, 1, 2, 2}}));
    EXPECT_EQ(d->rep_data(0), (std::vector<std::string>{"R1", "R1", "R2", "R1", "R1", "R1", "R2"}));
    EXPECT_EQ(d->indi_data(0), (std::vector<std::string>{"G1", "G1", "G2", "G3", "G3", "G4", "G4"}));

    // The origin table keeps the rows as read.
    ASSERT_EQ(d->_obs_num_origin, 13);
    std::vector<double> y;
    d->obs_origin(0, y);
    popdata::expect_given(*d, 0, y, {10, 12, 7, 1, 2, 0, 0, 1, 5, 6, 4});
    EXPECT_EQ(d->rep_data_origin(0),
              (std::vector<std::string>{"R1", "R2", "R1", "R2", "R3", "R1", "R2", "R3", "R1", "R2", "R1"}));
    EXPECT_EQ(d->cof_data_origin(0),
              (std::vector<std::vector<std::string>>{{"1", "3", "5", "4", ".", "9", "9", "9", "1", "2", "2"}}));
    EXPECT_EQ(d->env_data_origin(0).size(), 11u);
    EXPECT_EQ(d->indi_data_origin(0).front(), "G1");
    std::vector<std::string> miu;
    d->Miu_origin(0, miu);
    EXPECT_EQ(miu.size(), 11u);
    EXPECT_EQ(d->rep_num(), 3);
    EXPECT_DOUBLE_EQ(d->sample_ratio(0, 0), 3.0 / 7.0);
}

TEST_F(PopdataTest, ReplicationsWithoutEnvironmentCollapse) {
    Header h;
    h.observations = 6;
    h.rep = "YES";
    const std::string traits =
        "*TraitBegin*\nrep ind y;\nR1 G2 10;\nR2 G2 12;\nR1 G1 1;\nR2 G1 .;\nR1 G3 .;\nR2 G4 4;\n*TraitEnd*\n";
    const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);
    EXPECT_EQ(d->_obs[0], (std::vector<std::string>{"1", "11", ".", "4"}));
    EXPECT_EQ(d->_indi_data, (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
    EXPECT_EQ(d->rep_data(0), (std::vector<std::string>{"R1", "R1", "R2"}));
}

// Two environments of two blocks each (the labels R1 and R2 name other
// blocks in each), some records missing. Worked by hand, E1: lines G1 and
// G2 in both blocks put block 2 above block 1 by (4 + 2) / 2 = 3; with 3
// records in each block, b1 = -1.5 and b2 = 1.5, so G3 (block 1 only) is
// 9 + 1.5 = 10.5 and G4 (block 2 only) 5 - 1.5 = 3.5, while G1 and G2 keep
// their plain means. E2: differences 0 and 6 give 3 again, but with 3
// records in block 1 and 2 in block 2, b1 = -1.2 and b2 = 1.8: G1 19.7, G2
// 6.7, G3 3.2; G4 has no value there. Averaged replications give the plain
// means.
TEST_F(PopdataTest, BlocksGiveLineMeansAdjustedForTheBlocks) {
    const std::string traits =
        "*TraitBegin*\nenv rep ind y;\n"
        "E1 R1 G1 10;\nE1 R2 G1 14;\nE1 R1 G2 6;\nE1 R2 G2 8;\nE1 R1 G3 9;\nE1 R2 G3 .;\nE1 R1 G4 .;\nE1 R2 G4 5;\n"
        "E2 R1 G1 20;\nE2 R2 G1 20;\nE2 R1 G2 4;\nE2 R2 G2 10;\nE2 R1 G3 2;\nE2 R2 G3 .;\nE2 R1 G4 .;\nE2 R2 G4 .;\n"
        "*TraitEnd*\n";
    struct Case {
        const char* rep;
        std::vector<std::string> means;  // G1 E1, G1 E2, G2 E1, ... G4 E2
    };
    for (const Case& c : {Case{"YES B", {"12", "19.7", "7", "6.7", "10.5", "3.2", "3.5", "."}},
                          Case{"YES", {"12", "20", "7", "7", "9", "2", "5", "."}}}) {
        SCOPED_TRACE(c.rep);
        GlobVarb::reset_defaults();
        Header h;
        h.observations = 16;
        h.env = "YES";
        h.rep = c.rep;
        const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);
        EXPECT_EQ(g_Block, std::string(c.rep) == "YES B");
        ASSERT_EQ(d->_obs_num, 8);
        EXPECT_EQ(d->_obs[0], c.means);
        EXPECT_EQ(d->_indi_data, (std::vector<std::string>{"G1", "G1", "G2", "G2", "G3", "G3", "G4", "G4"}));
        // The tests count lines: no block columns are built on line means.
        EXPECT_FALSE(d->blocks_in_obs());
        EXPECT_EQ(d->rep_num(), 2);
        std::vector<double> y;
        d->obs_origin(0, y);
        EXPECT_EQ(y.size(), 11u);
    }
}

TEST_F(PopdataTest, OutlierRule) {
    data d;
    d._trait_num = 2;
    d._obs_num = 20;
    // Trait 0: nineteen 1s and one 100 (mean 5.95, sd 21.58: 100 lies 4.36 sd out).
    std::vector<std::string> t0(19, "1");
    t0.push_back("100");
    // Trait 1: all equal apart from a missing value: nothing changes.
    std::vector<std::string> t1(20, "3");
    t1[4] = ".";
    d._obs = {t0, t1};
    d.do_outlier();
    EXPECT_EQ(d._obs[0][19], ".");
    EXPECT_EQ(d._obs[0][0], "1");
    EXPECT_EQ(d._obs[1], t1);

    // A value exactly 4 sd out stays: thirty 0s with 4 and -4 give mean 0, sd 1.
    data e;
    e._trait_num = 1;
    e._obs_num = 32;
    std::vector<std::string> t(30, "0");
    t.push_back("4");
    t.push_back("-4");
    e._obs = {t};
    e.do_outlier();
    EXPECT_EQ(e._obs[0][30], "4");
    EXPECT_EQ(e._obs[0][31], "-4");
}

TEST_F(PopdataTest, TraitValuesWhoseSquaresOverflowAreRefused) {
    // (-1e200)^2 is beyond the largest double; 1e150 squared still fits.
    Header h;
    const std::string big = "*TraitBegin*\nind y;\nG1 1;\nG2 -1e200;\nG3 .;\nG4 4;\n*TraitEnd*\n";
    EXPECT_THROW_MSG(read_pair(line_map(3), h.text() + four_line_markers() + big),
                     "The values of trait \"y\" are too large to be analysed in data file!");
    const std::string fits = "*TraitBegin*\nind y;\nG1 1;\nG2 -1e150;\nG3 .;\nG4 4;\n*TraitEnd*\n";
    EXPECT_NO_THROW(read_pair(line_map(3), h.text() + four_line_markers() + fits));
}

TEST_F(PopdataTest, AllMissingTrait) {
    Header h;
    const std::string traits = "*TraitBegin*\nind y;\nG1 .;\nG2 .;\nG3 .;\nG4 .;\n*TraitEnd*\n";
    const auto d = read_pair(line_map(3), h.text() + four_line_markers() + traits);
    std::vector<double> y{1.0};
    d->obs(0, y);
    EXPECT_TRUE(y.empty());
    std::vector<std::string> miu{"x"};
    d->Miu(0, miu);
    EXPECT_TRUE(miu.empty());

    // With two environments such a trait has a share of 0 in each of them,
    // never 0/0: asking for it stops the caller.
    Header h2;
    h2.env = "YES";
    h2.traits = 2;
    const std::string traits2 = "*TraitBegin*\nenv ind y z;\nE1 G1 1 .;\nE1 G2 2 .;\nE2 G3 3 .;\nE2 G4 4 .;\n*TraitEnd*\n";
    const auto e = read_pair(line_map(3), h2.text() + four_line_markers() + traits2);
    EXPECT_DOUBLE_EQ(e->sample_ratio(0, 1), 0.5);
    EXPECT_THROW_MSG(e->sample_ratio(1, 0), "Invalid sample ratio!");
    EXPECT_THROW_MSG(e->sample_ratio(1, 1), "Invalid sample ratio!");
}

TEST_F(PopdataTest, TraitLevelLeavesTheDeviationsAndAveragesAlone) {
    // Two replications of four lines, read as given and a million and ten
    // thousand million above that: the values less the trait's constant are
    // the same doubles at every level, and the averages keep the digits that
    // vary (six significant digits of the values wrote "1e+06" for every
    // line, and the trait was refused as constant).
    Header h;
    h.observations = 8;
    h.rep = "YES";
    const std::vector<std::string> values = {"10.1", "12.4", "9.3", "9.8", "11.05", "11.2", "8.0", "14.7"};
    const auto read_at = [&](const std::string& level) {
        std::string traits = "*TraitBegin*\nrep ind y;\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string v = level.empty() ? values[i] : level + (values[i].find('.') == 1 ? "0" : "") + values[i];
            traits += "R" + std::to_string(i % 2 + 1) + " G" + std::to_string(i / 2 + 1) + " " + v + ";\n";
        }
        return read_pair(line_map(3), h.text() + four_line_markers() + traits + "*TraitEnd*\n");
    };
    const auto d0 = read_at("");
    const auto d6 = read_at("10000");        // 1000010.1 and so on
    const auto d10 = read_at("100000000");  // 10000000010.1 and so on
    EXPECT_EQ(d0->_obs[0], (std::vector<std::string>{"11.25", "9.55", "11.125", "11.35"}));
    EXPECT_EQ(d6->_obs[0], (std::vector<std::string>{"1000011.25", "1000009.55", "1000011.125", "1000011.35"}));
    EXPECT_EQ(d10->_obs[0],
              (std::vector<std::string>{"10000000011.25", "10000000009.55", "10000000011.125", "10000000011.35"}));
    std::vector<double> y0, y;
    d0->obs(0, y0);
    for (data* d : {d6.get(), d10.get()}) {
        d->obs(0, y);
        EXPECT_EQ(y, y0);
        d->obs_origin(0, y);
        std::vector<double> o0;
        d0->obs_origin(0, o0);
        EXPECT_EQ(y, o0);
        EXPECT_NO_THROW(Varnex::check_traits(*d, "y.txt"));
    }
    // Centred: the deviations' mean is within a thousandth of the spread's
    // decade of 0, and the constant is the level's.
    double mean = 0.0;
    for (double v : y0) mean += v / static_cast<double>(y0.size());
    EXPECT_LT(std::fabs(mean), 1e-3);
    EXPECT_NEAR(d10->trait_centre(0, 0) - d0->trait_centre(0, 0), 1e10, 1e-5);
    EXPECT_NEAR(d6->trait_centre(0, 0) - d0->trait_centre(0, 0), 1e6, 1e-9);
}
