// Trait groups read from the "_TraitNumber" line: the groups and their names,
// the kept and dropped observations per group, environment strata and shares
// of a group, the refusals, and the forwarding to the wrapped object.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "common/GenetFunc.h"
#include "common/MatFuncSort.h"
#include "crosses/data_F2.h"
#include "crosses/data_RIX.h"
#include "data/data_MV.h"
#include "data/data_MV_RIX.h"
#include "doubles/population_files.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::Header;
using popdata::PopdataTest;
using popdata::four_line_markers;
using popdata::line_map;
using popdata::write_file;

namespace {

std::unique_ptr<data> build(const std::string& text) {
    return testdoubles::load_population(write_file("mv.map", line_map(3)), write_file("mv.txt", text));
}

// An F2 file of four lines with the given trait-number line and trait block.
std::string f2_file(const std::string& trait_line, const std::string& traits, int observations = 4,
                    const std::string& env = "no") {
    Header h;
    h.observations = observations;
    h.env = env;
    h.extra = trait_line + "\n";
    return h.text() + four_line_markers() + "*TraitBegin*\n" + traits + "*TraitEnd*\n";
}

const data_MV& as_mv(const std::unique_ptr<data>& d) { return dynamic_cast<const data_MV&>(*d); }

}  // namespace

TEST_F(PopdataTest, GroupsNamesAndObservations) {
    const auto d = build(f2_file("_TraitNumber 3 1,2 3", "ind T1 T2 T3;\nG1 1 10 100;\nG2 . 20 200;\n"
                                                         "G3 3 30 300;\nG4 4 40 .;\n"));
    ASSERT_EQ(typeid(*d), typeid(data_MV));
    const data_MV& mv = as_mv(d);
    EXPECT_EQ(mv._trait_group, (std::vector<std::vector<long>>{{0, 1}, {2}}));
    EXPECT_EQ(d->trait_num(), 2);
    EXPECT_EQ(d->trait_name(0), "T1, T2");
    EXPECT_EQ(d->trait_name(1), "T3");
    EXPECT_TRUE(d->multiple_traits_analysis());
    // "." in trait 1 drops G2 from the first group only; "." in trait 3 drops
    // G4 from the second only.
    EXPECT_EQ(d->missed_obs(0), (std::vector<long>{1}));
    EXPECT_EQ(d->missed_obs(1), (std::vector<long>{3}));
    std::vector<std::vector<double>> y;
    d->obs(0, y);
    popdata::expect_given(*d, 0, y, {{1, 3, 4}, {10, 30, 40}});
    d->obs(1, y);
    popdata::expect_given(*d, 1, y, {{100, 200, 300}});
    d->obs_origin(0, y);
    popdata::expect_given(*d, 0, y, {{1, 3, 4}, {10, 30, 40}});
    EXPECT_EQ(d->indi_data(0), (std::vector<std::string>{"G1", "G3", "G4"}));
    std::vector<std::string> miu;
    d->Miu(1, miu);
    EXPECT_EQ(miu.size(), 3u);

    // Design and map answers of the wrapped object.
    const data& single = *mv._single;
    EXPECT_EQ(d->popu_type(), 5);
    EXPECT_EQ(d->cross_category(), single.cross_category());
    EXPECT_EQ(d->CrossInfo(), (std::vector<std::vector<long>>{{0}}));
    EXPECT_DOUBLE_EQ(d->ttl_dst(), 20.0);
    EXPECT_DOUBLE_EQ(d->ave_dst(), 10.0);
    EXPECT_DOUBLE_EQ(d->M0_M_dst(0, 2), 20.0);

    // The coefficients of a one-trait group are the wrapped object's for
    // that trait; a two-trait group has them on its own kept lines.
    const double rL = GenetFunc::r(4.0), rR = GenetFunc::r(6.0);
    std::vector<double> mine, theirs;
    d->xA(mine, 1, 0, 0, rL, rR);
    single.xA(theirs, 2, 0, 0, rL, rR);
    EXPECT_EQ(mine, theirs);
    d->xD(mine, 0, 0, 1, rL, rR);
    single.xD(theirs, 0, 0, 1, rL, rR);  // trait 1 drops G2 as the group does
    EXPECT_EQ(mine, theirs);
    std::vector<std::vector<double>> X, Y;
    d->X_mk_A(1, X);
    single.X_mk_A(2, Y);
    EXPECT_EQ(X, Y);
    d->X_mk_D(0, X);
    single.X_mk_D(0, Y);
    EXPECT_EQ(X, Y);
}

TEST_F(PopdataTest, GroupLineForms) {
    // Lower case keyword; groups may share a trait and outnumber the traits.
    std::string lower = f2_file("_TraitNumber 2 1+2", "ind a b;\nG1 1 1;\nG2 2 2;\nG3 3 3;\nG4 4 4;\n");
    lower.replace(lower.find("_TraitNumber"), 12, "_traitnumber");
    EXPECT_EQ(as_mv(build(lower))._trait_group, (std::vector<std::vector<long>>{{0, 1}}));
    const auto three = build(f2_file("_TraitNumber 2 1 2 1+2", "ind a b;\nG1 1 .;\nG2 2 2;\nG3 3 3;\nG4 4 4;\n"));
    EXPECT_EQ(as_mv(three)._trait_group, (std::vector<std::vector<long>>{{0}, {1}, {0, 1}}));
    EXPECT_EQ(three->trait_num(), 3);
    EXPECT_EQ(three->trait_name(2), "a, b");
    EXPECT_TRUE(three->missed_obs(0).empty());
    EXPECT_EQ(three->missed_obs(1), (std::vector<long>{0}));
    EXPECT_EQ(three->missed_obs(2), (std::vector<long>{0}));
    // A missing cofactor drops the observation from every group.
    const auto cof = build(f2_file("_TraitNumber 2 1 2\n_Cofactors yes 1",
                                   "c ind a b;\n1 G1 1 1;\n. G2 2 2;\n3 G3 3 3;\n4 G4 4 4;\n"));
    EXPECT_EQ(cof->missed_obs(0), (std::vector<long>{1}));
    EXPECT_EQ(cof->missed_obs(1), (std::vector<long>{1}));
    EXPECT_EQ(cof->cof_data(0), (std::vector<std::vector<double>>{{1, 3, 4}}));
}

TEST_F(PopdataTest, GroupRefusals) {
    const std::string traits = "ind a b;\nG1 1 1;\nG2 2 2;\nG3 3 3;\nG4 4 4;\n";
    struct Case {
        std::string line, message;
    };
    const std::string file = "\" after \"_TraitNumber\" names ";
    const std::vector<Case> cases = {
        {"_TraitNumber 1 1", "Multiple traits analysis:: Invalid trait number in data file!"},
        {"_TraitNumber 2 1+3", "The trait group \"1+3" + file + "\"3\", which is no trait number from 1 to 2, in"},
        {"_TraitNumber 2 0,1", "The trait group \"0,1" + file + "\"0\", which is no trait number from 1 to 2, in"},
        {"_TraitNumber 2 1+x", "The trait group \"1+x" + file + "\"x\", which is no trait number from 1 to 2, in"},
        {"_TraitNumber 2 1 ,", "The trait group \",\" after \"_TraitNumber\" names no trait in"},
    };
    for (const Case& c : cases) {
        const std::string text = f2_file(c.line, c.line == "_TraitNumber 1 1" ? "ind a;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n"
                                                                              : traits);
        const std::string msg = testutil::thrown_message([&] { build(text); });
        EXPECT_EQ(msg.substr(0, c.message.size()), c.message) << c.line;
        if (c.message.back() == 'n') {
            EXPECT_NE(msg.find("mv.txt\"!"), std::string::npos) << msg;
        }
    }
}

TEST_F(PopdataTest, GroupStrataAndShares) {
    // The group {b} keeps an E2 observation before any of E1, while the
    // file lists E1 first: its columns are E2, then E1. G3 is kept in both
    // environments, so the orders move lines: rows G2, G3, G4 of the grid
    // (E2 holds G2 and G3 at places 0 and 3, E1 G3 and G4 at 1 and 2).
    const std::string traits = "env ind a b;\nE1 G1 1 .;\nE2 G2 2 2;\nE1 G3 3 3;\nE1 G4 4 4;\nE2 G1 5 .;\n"
                               "E2 G3 . 6;\n";
    const auto d = build(f2_file("_TraitNumber 2 1 2", traits, 6, "yes"));
    EXPECT_EQ(d->env_class(), (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(d->env_data(1), (std::vector<std::string>{"E2", "E1", "E1", "E2"}));
    std::vector<std::vector<long>> out, expected;
    out = testdoubles::expect_table_of_orders(*d, 1, 15);
    MatFunc::LineGrid grid;
    grid.base = {0, 1, 2, 3};
    grid.lines = 3;
    grid.cols = 2;
    grid.at = {0, 3, -1, -1, 1, 2};
    MatFunc::ShuffleVec(grid, 15, expected);
    EXPECT_EQ(out, expected);
    for (const std::vector<long>& o : out) {
        EXPECT_TRUE((o[0] == 0 || o[0] == 3) && o[0] + o[3] == 3);  // E2's values stay in E2
        EXPECT_TRUE((o[1] == 1 || o[1] == 2) && o[1] + o[2] == 3);
    }
    // Shares over each group's kept observations: a keeps E1 E2 E1 E1 E2
    // (3/5, 2/5); b keeps E2 E1 E1 E2.
    EXPECT_DOUBLE_EQ(d->sample_ratio(0, 0), 0.6);
    EXPECT_DOUBLE_EQ(d->sample_ratio(0, 1), 0.4);
    EXPECT_DOUBLE_EQ(d->sample_ratio(1, 0), 0.5);

    const auto shares = build(f2_file("_TraitNumber 2 2 1 1+2",
                                      "env ind a b;\nE1 G1 1 1;\nE1 G2 2 2;\nE2 G3 3 .;\nE1 G4 4 4;\nE2 G1 . 5;\n",
                                      5, "yes"));
    // {b} keeps three E1 and one E2; {a, b}, a third group beyond the two
    // traits, keeps E1 only.
    EXPECT_DOUBLE_EQ(shares->sample_ratio(0, 0), 0.75);
    EXPECT_DOUBLE_EQ(shares->sample_ratio(0, 1), 0.25);
    EXPECT_DOUBLE_EQ(shares->sample_ratio(2, 0), 1.0);
    EXPECT_THROW_MSG(shares->sample_ratio(2, 1), "Invalid sample ratio!");

    // A group without kept observations: empty orders with environments.
    const auto empty = build(f2_file("_TraitNumber 2 1 2", "env ind a b;\nE1 G1 1 .;\nE2 G2 2 .;\n", 2, "yes"));
    empty->GenertPermuSeq(1, out, 3);
    EXPECT_EQ(out, (std::vector<std::vector<long>>(3)));
}

TEST_F(PopdataTest, GroupsOfAnIntercross) {
    // Strains SA, SB; the cross SAxSB measured in two environments.
    Header h;
    h.population = "RIX";
    h.genotypes = 2;
    h.observations = 3;
    h.env = "yes";
    h.extra = "_TraitNumber 2 1+2\n";
    const auto d = build(h.text() + "*MarkerBegin*\n#ind m1 m2 m3;\nSA A A B;\nSB B . B;\n*MarkerEnd*\n"
                                    "*TraitBegin*\nenv ind a b;\nE1 SAxSB 1 2;\nE2 SAxSB 3 4;\nE1 SBxSB 5 .;\n"
                                    "*TraitEnd*\n");
    ASSERT_EQ(typeid(*d), typeid(data_MV_RIX));
    auto& mv = dynamic_cast<data_MV_RIX&>(*d);
    EXPECT_EQ(typeid(*mv._single), typeid(data_RIX));
    EXPECT_EQ(d->popu_type(), 9);
    // Both observations of SAxSB point at its first line.
    EXPECT_EQ(mv._geno_idx[0], (std::vector<long>{0, 0}));
    EXPECT_TRUE(mv._first_strain.empty());
    std::vector<double> before, after;
    const double r = GenetFunc::r(5.0);
    d->xA(before, 0, 0, 0, r, r);

    // Run again on the wrapper's own tables: each observation its own row.
    mv.RemoveMissObs();
    EXPECT_EQ(mv._first_strain, (std::vector<std::string>{"SA", "SA", "SB"}));
    EXPECT_EQ(mv._second_strain, (std::vector<std::string>{"SB", "SB", "SB"}));
    EXPECT_EQ(mv._geno_idx[0], (std::vector<long>{0, 1}));
    EXPECT_EQ(mv._missed_obs[0], (std::vector<long>{2}));
    EXPECT_EQ(std::string(mv._geno[0][0].begin(), mv._geno[0][0].end()), "H.B");
    d->xA(after, 0, 0, 0, r, r);
    EXPECT_EQ(before, after);
}
