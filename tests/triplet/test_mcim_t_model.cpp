// The triplet engine's full model and report: where the model reads every
// effect back, the triplet rows, components and heritabilities against values
// worked out by hand, the report blocks of the engine, and the mapping
// command end to end on the planted doubled-haploid fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/engine_fixture.h"
#include "doubles/env_popu.h"
#include "doubles/recorded_engine.h"
#include "models/triplet/MCIM_T.h"
#include "test_util.h"
#include "triplet/triplet_fixture.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

using testutil::pad;

// The engine with the recording model (fixed column k estimates 100 + k,
// standard error 0.5 + k; the only variance component is V(e) = 1).
using RecordedT = RecordedByPlace<MCIM_T>;

// Eight doubled-haploid lines in one environment.
EnvPopu dh_one_env() {
    EnvPopu p;
    p.y = {1, 2, 3, 4, 5, 6, 7, 8};
    p.env.assign(8, "E1");
    p.g = {1, 1, -1, -1, 1, -1, 1, -1};
    p.indi = {"a", "b", "c", "d", "e", "f", "g", "h"};
    return p;
}

using tritest::add_triplet;
using tritest::no_loci;

class TripletModel : public testutil::DefaultSettings {
protected:
    // One trait, one environment, no QTL and no pairs after the full model.
    static void no_lower_stages(MCIM_T& e) {
        e._trait_num = 1;
        e._env_num = 1;
        e._QTL_num = {0};
        e._epi_num = {0};
        e._QTL_rows = {{}};
        e._epi_rows = {{}};
        e._QTL_shown = {{}};
        e._epi_shown = {{}};
        e._miu = {0.0};
        e._VP = {0.0};
        e._Ve_VP = {0.0};
    }
    static void add_pair(MCIM_T& e, long i, double pi, long j, double pj) {
        e._epi_itvl[0][0].push_back(i);
        e._epi_itvl[0][1].push_back(j);
        e._epi_pos[0][0].push_back(pi);
        e._epi_pos[0][1].push_back(pj);
        const double r[4] = {pi, pi + 1, pj, pj + 1};
        for (int u = 0; u < 4; ++u) e._epi_range[0][u].push_back(r[u]);
    }
};

// Two pairs and three triplets, no QTL. Fixed columns in push order: mean 0,
// AA 1 and 2, AAA 3, 4, 5; read back from the last column, the triplets lie
// at 2, 1, 0 and the pairs at 4, 3. Pair 2 is not significant, triplet 2 has
// a p-value equal to the level (neither reported nor counted). DH: the
// additive coefficient's variance is 1, so a component is the effect squared.
TEST_F(TripletModel, ReadBackRowsComponentsAndTexts) {
    EnvPopu p = dh_one_env();
    RecordedT e(&p);
    e.init(0);
    no_loci(e);
    add_pair(e, 1, 2.0, 4, 3.0);
    add_pair(e, 2, 1.0, 4, 6.0);
    // Triplets in map order of their first locus (the model keeps them so);
    // the third's loci are stored out of map order.
    add_triplet(e, {1, 2, 4}, {3.0, 4.0, 1.0});
    add_triplet(e, {1, 2, 4}, {6.0, 8.0, 2.0});
    add_triplet(e, {4, 1, 1}, {5.0, 2.0, 7.0});
    e.fixed_p = {0.0, 0.01, 0.5, 0.001, 0.05, 0.02};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 6u);
    for (long k = 0; k < 3; ++k) {
        Vec x(8, 1.0), y;
        for (int m = 0; m < 3; ++m) {
            e.xA(y, 0, e._tri_itvl[0][m][k], e._tri_pos[0][m][k]);
            for (std::size_t u = 0; u < 8; ++u) x[u] *= y[u];
        }
        EXPECT_EQ(e.seen.columns[3 + k], x) << k;
    }
    EXPECT_EQ(e._aa[0], (Vec{101.0, 102.0}));
    EXPECT_EQ(e._aaa[0], (Vec{103.0, 104.0, 105.0}));
    EXPECT_EQ(e._aaa_p[0], (Vec{0.001, 0.05, 0.02}));
    EXPECT_EQ(e.TriNum(0), 3);
    EXPECT_EQ(e._tri_shown[0], (LVec{1, 0, 1}));
    EXPECT_EQ(e._tri_itvl[0][0], (LVec{1, 1, 4}));
    EXPECT_EQ(e._epi_shown[0], (LVec{1, 0}));

    // Rows: the loci in map order, the two loci of interval 1 in their stored
    // order (second, third), then the one in interval 4.
    ASSERT_EQ(e._tri_rows[0].size(), 3u);
    std::string head;
    for (const char* s : {"i", "j", "k"})
        head += pad(std::string("QTL_") + s, 10) + pad(std::string("interval_") + s, 13) +
                pad(std::string("position_") + s, 12) + pad(std::string("range_") + s, 15);
    EXPECT_EQ(e._tri_rows[0][0], head + pad("AAA", 12) + pad("SE", 12) + pad("P-Value", 12));
    std::ostringstream loci;
    loci << std::fixed << std::left;
    for (int m : {1, 2, 0})
        e.output_QTL_loc(e._tri_itvl[0][m][2], e._tri_pos[0][m][2], e._tri_range[0][2 * m][2],
                         e._tri_range[0][2 * m + 1][2], loci, 13, 12, true);
    EXPECT_EQ(e._tri_rows[0][2], loci.str() + pad("105.0000", 12) + pad("5.5000", 12) + pad("2.000e-02", 12));
    EXPECT_EQ(loci.str().substr(0, 35), pad(e.QTL_name(1), 10) + pad("c1m1-c1m2", 13) + pad("2.0", 12));
    EXPECT_EQ(e._tri_rows_copy[0][0], e._tri_rows[0]);

    const double VP = 101.0 * 101.0 + 103.0 * 103.0 + 105.0 * 105.0 + 1.0;
    EXPECT_DOUBLE_EQ(e._VP[0], VP);
    EXPECT_DOUBLE_EQ(e._aaa_h2[0][0], 103.0 * 103.0 / VP);
    EXPECT_DOUBLE_EQ(e._aaa_h2[0][2], 105.0 * 105.0 / VP);
    EXPECT_DOUBLE_EQ(e._aaa_h2[0][1], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_T[0], (103.0 * 103.0 + 105.0 * 105.0) / VP);
    EXPECT_DOUBLE_EQ(e._h2_T2[0], (101.0 * 101.0 + 103.0 * 103.0 + 105.0 * 105.0) / VP);

    // The heritability rows name the loci in their stored order.
    std::ostringstream h2;
    h2 << std::fixed << std::setprecision(4) << 103.0 * 103.0 / VP << "|" << 105.0 * 105.0 / VP;
    const std::string hs = h2.str(), h0 = hs.substr(0, hs.find('|')), h1 = hs.substr(hs.find('|') + 1);
    const std::string n1 = e.QTL_name(1), n2 = e.QTL_name(2), n4 = e.QTL_name(4);
    EXPECT_EQ(e._tri_RC_txt[0], "_3D_heritability\n" + pad("QTL_i", 10) + pad("QTL_j", 10) + pad("QTL_k", 10) +
                                    pad("h^2(aaa)", 15) + "\n" + pad(n1, 10) + pad(n2, 10) + pad(n4, 10) +
                                    pad(h0, 15) + "\n" + pad(n4, 10) + pad(n1, 10) + pad(n1, 10) + pad(h1, 15) +
                                    "\n");

    // Variance block: line 2 joins pairs and triplets; line 4 has no 1D cell.
    const std::vector<std::string> vc = testutil::lines_of(e._var_comp_txt[0]);
    ASSERT_GE(vc.size(), 5u);
    EXPECT_EQ(vc[1], pad("h^2(A)", 15) + pad("h^2(I+T)", 15) + pad("V(e)/V(P)", 15));
    const double I_T = (101.0 * 101.0 + 103.0 * 103.0 + 105.0 * 105.0) / VP;
    EXPECT_NEAR(std::stod(testutil::words(vc[2])[1]), I_T, 5e-5);
    EXPECT_NEAR(std::stod(testutil::words(vc[4])[1]), (103.0 * 103.0 + 105.0 * 105.0) / VP, 5e-5);
    EXPECT_EQ(vc[3], pad("h^2(I)", 15) + pad("h^2(T)", 15) + pad("h^2(A+AA)", 15) + pad("h^2(A+AA+AAA)", 15));
}

// A trait without triplets: no AAA column, no 3D heading or text; line 2
// still reads "h^2(I+T)" with h^2(I), and line 4 has no triplet cells.
TEST_F(TripletModel, TraitWithoutTripletsHasNoTripletCells) {
    EnvPopu p = dh_one_env();
    RecordedT e(&p);
    e.init(0);
    no_loci(e);
    add_pair(e, 1, 2.0, 4, 3.0);
    e.fixed_p = {0.0, 0.01};
    e.full_mdl(4);
    EXPECT_EQ(e.seen.columns.size(), 2u);
    EXPECT_EQ(e.TriNum(0), 0);
    EXPECT_TRUE(e._tri_rows[0].empty());
    EXPECT_EQ(e._tri_RC_txt[0], "");
    const std::vector<std::string> vc = testutil::lines_of(e._var_comp_txt[0]);
    ASSERT_GE(vc.size(), 5u);
    EXPECT_EQ(vc[1], pad("h^2(A)", 15) + pad("h^2(I+T)", 15) + pad("V(e)/V(P)", 15));
    EXPECT_EQ(vc[3], pad("h^2(I)", 15) + pad("h^2(A+AA)", 15));
    const double h2 = 101.0 * 101.0 / (101.0 * 101.0 + 1.0);
    EXPECT_EQ(testutil::words(vc[2])[1], testutil::words(vc[4])[0]);
    EXPECT_NEAR(std::stod(testutil::words(vc[2])[1]), h2, 5e-5);
}

// Components of one triplet: effect^2 times the additive coefficient's
// variance cubed (DH: 1; backcross: 1/4), only under the strict level; a
// heritability of exactly 0.001 prints "---".
TEST_F(TripletModel, ComponentsByCrossAndLevel) {
    struct Case {
        std::vector<long> path;
        double aaa, p, component;
    };
    const Case cases[] = {
        {{-1}, 2.0, 0.01, 4.0},     // doubled haploids
        {{1}, 2.0, 0.01, 0.0625},   // backcross: 4 / 64
        {{-1}, 2.0, 0.05, 0.0},     // p equal to the level
        {{-1}, -3.0, 0.0, 9.0},     // sign does not matter
    };
    for (const Case& c : cases) {
        enginefix::TwoChromosomes d;
        d.path = c.path;
        MCIM_T e(&d, nullptr);
        e._trait_num = 1;
        e._env_num = 1;
        e._tri_num = {1};
        e._aaa = {{c.aaa}};
        e._aaa_p = {{c.p}};
        e._VP = {0.5};
        e.CalcuCoeff();
        e.ObtainRC_3D(0);
        EXPECT_DOUBLE_EQ(e._aaa_h2[0][0], c.component) << c.path[0] << " " << c.p;
        EXPECT_DOUBLE_EQ(e._VP[0], 0.5 + c.component);
    }

    enginefix::TwoChromosomes d;
    MCIM_T e(&d, nullptr);
    no_lower_stages(e);
    e._tri_num = {1};
    e._tri_itvl = {{{1}, {2}, {5}}};
    e._tri_rows = {{"head", "row"}};
    e._tri_shown = {{1}};
    e._aaa_p = {{0.01}};
    for (double h : {0.001, 0.0012}) {
        e._aaa_h2 = {{h}};
        e.OutputRC(4, 15);
        const std::vector<std::string> lines = testutil::lines_of(e._tri_RC_txt[0]);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], pad("1-1", 10) + pad("1-2", 10) + pad("2-1", 10) + pad(h == 0.001 ? "---" : "0.0012", 15));
    }
}

// A non-positive V(P) (a negative residual estimate) gives "---" cells, no
// inf or nan.
TEST_F(TripletModel, NonPositivePhenotypicVarianceShowsDashes) {
    enginefix::TwoChromosomes d;
    MCIM_T e(&d, nullptr);
    no_lower_stages(e);
    e._tri_num = {1};
    e._tri_itvl = {{{1}, {2}, {5}}};
    e._aaa = {{1.0}};
    e._aaa_p = {{0.01}};
    Vec vc{-5.0};
    testing::internal::CaptureStdout();
    e.CalcuRC(0, vc);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("is not positive"), std::string::npos);
    EXPECT_TRUE(std::isnan(e._aaa_h2[0][0]));
    e._tri_rows = {{"head", "row"}};
    e._tri_shown = {{1}};
    e.OutputRC(4, 15);
    e.OutputVarComp(4, 15);
    EXPECT_NE(e._tri_RC_txt[0].find(pad("---", 15)), std::string::npos) << e._tri_RC_txt[0];
    for (const std::string& text : {e._tri_RC_txt[0], e._var_comp_txt[0]}) {
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
}

class TripletReport : public testutil::DefaultSettings {};

// The 3D block: x runs along a line (third axis), y down a block (second),
// z from block to block (first). A trait without axes has no block.
TEST_F(TripletReport, PlotBlockAxisOrderAndMissingAxes) {
    enginefix::TwoChromosomes d;
    MCIM_T e(&d, nullptr);
    e._itvl_3D = {{{1, 1}, {2}, {5, 5, 6}}};
    e._pos_3D = {{{0.0, 1.0}, {2.0}, {0.0, 1.0, 0.0}}};
    e._F_3D = {{0, 1, 2, 3, 4, 5}};
    e._crt_F_3D = {3.5};
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(1);
    e.output_3D_F_val(0, os);
    EXPECT_EQ(os.str(),
              "_plot_triplet\n_critical_value 3.5\n"
              "_interval_x 5 5 6 ;\n_interval_y 2 ;\n_interval_z 1 1 ;\n"
              "_distance_x 0.0 1.0 0.0 ;\n_distance_y 2.0 ;\n_distance_z 0.0 1.0 ;\n"
              "0.0 1.0 2.0 ;\n\n3.0 4.0 5.0 ;\n\n\n");
    std::ostringstream none;
    e.output_3D_F_val(1, none);  // a trait that never got axes
    e._itvl_3D = {{}};
    e.output_3D_F_val(0, none);
    EXPECT_EQ(none.str(), "");
}

TEST_F(TripletReport, ConfigurationAndNameCell) {
    enginefix::TwoChromosomes d;
    MCIM_T e(&d, nullptr);
    g_PermuTimes = 0;
    g_GibbsSmplSize = 0;
    g_MapTri = true;
    g_3D_scan = true;
    std::ostringstream os;
    os << std::fixed << std::left;
    e.Out_Config(os, 2);
    const std::string c = os.str();
    EXPECT_NE(c.find(" by 2D genomic scan,\n triplet interaction QTLs detection by 3D genomic scan.\n"),
              std::string::npos)
        << c;
    EXPECT_EQ(c.find("Permutation times"), std::string::npos);
    EXPECT_EQ(c.find("Gibbs Sampling Size"), std::string::npos);
    g_3D_scan = false;
    std::ostringstream plain;
    e.Out_Config(plain, 2);
    EXPECT_NE(plain.str().find(",\n triplet interaction QTLs detection.\n"), std::string::npos);

    // Intervals 3 (chromosome 1, third), 5 and 6 (chromosome 2, first two).
    std::ostringstream cell;
    e.output_tri_loc(3, 5, 6, cell, 15);
    EXPECT_EQ(cell.str(), pad("1-3/2-1/2-2", 15));
}

// The mapping command on the planted fixture (QTL chr 3 at 45 cM, pair chr 1
// 25 cM x chr 2 55 cM, AAA 0.8 of the three loci).
TEST_F(TripletReport, EndToEndOnThePlantedFixture) {
    const std::string base = testutil::data_path("triplet/dh_triplet");
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--map", base + ".map", "--txt", base + ".txt", "--threads", "4"}, "dh_triplet.pre");
    ASSERT_TRUE(r.exited && r.status == 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);
    long at = 0;
    for (const char* s : {"// Result file of Varnex", "_trait 1", "_variance_components", "_1D_effect",
                          "_1D_heritability", "_2D_effect", "_2D_heritability", "_3D_effect", "_3D_heritability",
                          "_Configuration_setting_in_computation", "Time used: "}) {
        const long next = testutil::find_line(lines, s, at);
        ASSERT_GE(next, at) << s << "\n" << r.report;
        at = next;
    }
    const long vc = testutil::find_line(lines, "_variance_components");
    EXPECT_EQ(testutil::words(lines[vc + 1]), (std::vector<std::string>{"h^2(A)", "h^2(I+T)", "V(e)/V(P)"}));
    EXPECT_NE(r.report.find(",\n triplet interaction QTLs detection by 3D genomic scan."), std::string::npos);

    const long t3 = testutil::find_line(lines, "_3D_effect");
    ASSERT_EQ(lines[t3 + 3], "");  // one triplet
    const std::vector<std::string> w = testutil::words(lines[t3 + 2]);
    ASSERT_EQ(w.size(), 15u);
    // Each locus's support interval holds its planted position.
    const double planted[3] = {25.0, 55.0, 45.0};
    tritest::expect_triplet_loci_near(w, lines[t3 + 2], planted, 0.0);
    const double aaa = std::stod(w[12]), se = std::stod(w[13]);
    EXPECT_LT(std::fabs(aaa - 0.8), 3 * se) << lines[t3 + 2];
    EXPECT_LT(std::stod(w[14]), 0.05);
    const long h3 = testutil::find_line(lines, "_3D_heritability");
    EXPECT_GT(std::stod(testutil::words(lines[h3 + 2])[3]), 0.0);
}

}  // namespace
