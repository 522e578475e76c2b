// Environment-specific genotype predictions of the triplet engine with
// environments: the parents, superior lines and individual values from the
// main effects and, per environment, from main plus interaction effects,
// against values worked out by hand; and the mapping command end to end on
// the two-environment fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/predict_engines.h"
#include "models/triplet/MCIM_TE.h"
#include "triplet/triplet_fixture.h"

using namespace predict;

namespace {

using LMat = std::vector<LVec>;

// Six lines, three in each of two environments; a QTL at 1-3 (A 1, AE 0.2 and
// -0.1) and a triplet 1-3/1-5/2-5 (AAA 2, AAAE 0.5 with p 0.01 and 0.3 with p
// 0.2: environment 2 keeps the main effect alone). Environment effects 0.5
// and -0.5 around the mean 10.5.
struct TwoEnvironments {
    FakePopu popu;
    MCIM_TE e{&popu, nullptr};
    Vec x3{1, -1, 0.5, -0.5, 1, -1}, x5{1, 1, -1, 0.25, -1, 1}, x11{1, -0.5, 1, 1, -1, -1};
    TwoEnvironments() {
        popu.names() = {"a", "b", "c", "d", "e", "f"};
        popu.envs() = {"E1", "E1", "E1", "E2", "E2", "E2"};
        popu.env_classes = {"E1", "E2"};
        popu.A = {{3, x3}, {5, x5}, {11, x11}};
        one_trait(e, {3}, {1.0}, {0.01}, 6);
        e._env_num = 2;
        e._env_eff = {{0.5, -0.5}};
        e._ae = {{{0.2, -0.1}}};
        e._ae_p = {{{0.01, 0.05}}};  // equal to the level: kept
        e._epi_num = {0};
        e._epi_itvl = {LMat(2)};
        e._epi_pos = {std::vector<Vec>(2)};
        e._epi_shown = {{}};
        e._aa = {{}};
        e._aa_p = {{}};
        e._tri_num = {1};
        e._tri_itvl = {{{3}, {5}, {11}}};
        e._tri_pos = {{{0.0}, {0.0}, {0.0}}};
        e._tri_shown = {{1}};
        e._aaa = {{2.0}};
        e._aaa_p = {{0.01}};
        e._aaae = {{{0.5, 0.3}}};
        e._aaae_p = {{{0.01, 0.2}}};
    }
    // The value of line i with the effects of its own environment.
    double G_env(long i) const {
        const bool first = i < 3;
        const double a = first ? 1.2 : 0.9, aaa = first ? 2.5 : 2.0;
        return a * x3[i] + aaa * x3[i] * x5[i] * x11[i];
    }
};

class TripletEnvPredict : public PredictTest {};

TEST_F(TripletEnvPredict, SuperiorLinesPerEnvironment) {
    TwoEnvironments f;
    f.e.SupGenPre();
    EXPECT_DOUBLE_EQ(f.e._P1_val[0], 3.0);
    EXPECT_DOUBLE_EQ(f.e._P2_val[0], -3.0);
    ASSERT_EQ(f.e._P1_val_env.size(), 2u);
    EXPECT_DOUBLE_EQ(f.e._P1_val_env[0][0], 1.2 + 2.5);
    EXPECT_DOUBLE_EQ(f.e._P1_val_env[1][0], 0.9 + 2.0);
    EXPECT_DOUBLE_EQ(f.e._P2_val_env[1][0], -0.9 - 2.0);
    EXPECT_DOUBLE_EQ(f.e._SL_plus_env[0][0], 3.7);
    EXPECT_DOUBLE_EQ(f.e._SL_minus_env[1][0], -2.9);
    EXPECT_EQ(f.e._aaae[0][0], (Vec{0.5, 0.0}));
    EXPECT_EQ(f.e._ae[0][0], (Vec{0.2, -0.1}));
    const std::vector<std::string> lines = testutil::lines_of(f.e._sup_gen_txt[0]);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], L("Entry", 20) + L("G", 15) + L("G+GE1", 15) + L("G+GE2", 15));
    EXPECT_EQ(testutil::words(lines[2]), (std::vector<std::string>{"P1", "3.0000", "3.7000", "2.9000"}));
}

TEST_F(TripletEnvPredict, IndividualValuesPerEnvironment) {
    g_IndiGenPre = true;
    g_IndiGenScale = 1.0;
    TwoEnvironments f;
    f.e.IndiGenPre();
    for (long i = 0; i < 6; ++i) EXPECT_NEAR(f.e._ig_val_4[0][i], f.G_env(i), 1e-12) << i;
    const std::string& text = f.e._indi_gen_txt[0];
    const std::vector<std::string> lines = testutil::lines_of(text);
    for (long env = 1; env <= 2; ++env) {
        const long at = testutil::find_line(lines, "_environment_" + std::to_string(env));
        ASSERT_GE(at, 0) << text;
        const std::vector<std::string> w = testutil::words(lines[at]);
        EXPECT_EQ(w.back(), env == 1 ? "11.0000" : "10.0000");  // mean plus the environment's effect
        const std::vector<std::string> head = testutil::words(lines[at + 1]);
        ASSERT_EQ(head.size(), 4u) << lines[at + 1];
        EXPECT_EQ(head[1], "G+GE" + std::to_string(env));
        EXPECT_EQ(head[3], "1-3/1-5/2-5");
        EXPECT_EQ(testutil::words(lines[at + 2])[1], env == 1 ? "3.7000" : "2.9000");  // P1
        for (long r = 0; r < 3; ++r) {
            const long i = (env - 1) * 3 + r;
            const std::vector<std::string> row = testutil::words(lines[at + 4 + r]);
            ASSERT_EQ(row.size(), 4u) << lines[at + 4 + r];
            EXPECT_EQ(row[0], f.popu.names()[i]);
            EXPECT_NEAR(std::stod(row[1]), f.G_env(i), 5e-5) << row[0];
        }
    }
}

// The mapping command on the planted two-environment fixture asking for the
// highest and lowest tenth: the general part headed "G", then one part per
// environment headed "G+GE1" and "G+GE2", each with a triplet column, its
// mean the general mean plus the environment's effect, and its rows ordered.
TEST_F(TripletEnvPredict, EndToEndOnTheTwoEnvironmentFixture) {
    const testutil::VarnexRun r = tritest::run_asking_tenths("dh_triplet_env2");
    ASSERT_TRUE(r.exited && r.status == 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);
    const long iv = testutil::find_line(lines, "_individual_genotype_value");
    ASSERT_GE(iv, 0) << r.report;
    const double mean = std::stod(testutil::words(lines[iv + 1]).back());
    long from = iv;
    for (const std::string label : {"G", "G+GE1", "G+GE2"}) {
        if (label != "G") {
            from = testutil::find_line(lines, "_environment_" + label.substr(4), from);
            ASSERT_GT(from, iv) << label << "\n" << r.report;
            EXPECT_NE(std::stod(testutil::words(lines[from]).back()), mean) << lines[from];
        }
        for (const char* part : {"_for_10%_highest_value", "_for_10%_lowest_value"}) {
            const long at = testutil::find_line(lines, part, from);
            ASSERT_GT(at, from) << label << part;
            const std::vector<std::string> head = testutil::words(lines[at + 1]);
            ASSERT_GE(head.size(), 3u) << lines[at + 1];
            EXPECT_EQ(head[1], label);
            EXPECT_EQ(std::count(head.back().begin(), head.back().end(), '/'), 2) << lines[at + 1];
            Vec G;
            for (long r = at + 3; r < static_cast<long>(lines.size()) && !lines[r].empty(); ++r) {
                const std::vector<std::string> w = testutil::words(lines[r]);
                ASSERT_EQ(w.size(), head.size()) << lines[r];
                G.push_back(std::stod(w[1]));
            }
            EXPECT_GE(G.size(), 1u);
            tritest::expect_part_ordered(G, part, label);
            from = at;
        }
    }
}

}  // namespace
