// The triplet engine with environments: the test columns of pairs and
// triplets, where its final model reads every effect back, its rows,
// headings and heritability texts against values worked out by hand, the
// factory's choice, and the mapping command end to end on a doubled-haploid
// population in two environments with a planted triplet whose AAA effect
// differs between them.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "doubles/engine_fixture.h"
#include "doubles/env_popu.h"
#include "doubles/recorded_engine.h"
#include "engine/MCIM_creator.h"
#include "epistasis/pair_fixture.h"
#include "models/triplet/MCIM_TE.h"
#include "selection/mk_slct_E.h"
#include "selection/mk_slct_IE.h"
#include "selection/mk_slct_TE.h"
#include "test_util.h"
#include "triplet/triplet_fixture.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using Words = std::vector<std::string>;

using testutil::pad;

std::string fixed(double v, int prec) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(prec) << v;
    return os.str();
}

// The engine with the recording model: fixed column k estimates 100 + k
// (SE 0.5 + k), level l of random group g predicts 10 g + l (SE 0.1 (l + 1)),
// variance component g is 1 + g, the residual's the last.
using RecordedTE = RecordedByPlace<MCIM_TE>;

using tritest::add_triplet;
using tritest::no_loci;

class TripletEnv : public testutil::DefaultSettings {
protected:
    static Vec product(const MCIM_TE& e, const LVec& itvl, const Vec& pos) {
        Vec x(8, 1.0), y;
        for (std::size_t m = 0; m < itvl.size(); ++m) {
            e.xA(y, 0, itvl[m], pos[m]);
            for (std::size_t u = 0; u < x.size(); ++u) x[u] *= y[u];
        }
        return x;
    }
};

}  // namespace

// The pair's and the triplet's E columns are the product column restricted
// to each environment, in the population's numbering: they add up to it, and
// a matrix handed in with other columns is replaced.
TEST_F(TripletEnv, TestColumnsSplitTheProductByEnvironment) {
    EnvPopu p = dh_two_env();
    p.classes = {"E2", "E1"};  // numbering other than the order of appearance
    MCIM_TE e(&p, nullptr);
    e.init(0);
    Vec xi, xj, xk, d;
    e.xA(xi, 0, 1, 3.0);
    e.xA(xj, 0, 2, 5.0);
    e.xA(xk, 0, 4, 7.0);
    Mat pair(5, Vec(3, 9.0)), tri(5, Vec(3, 9.0));
    e.constr_epi_mat(0, xi, d, xk, d, pair);
    e.constr_tri_mat(0, xi, d, xj, d, xk, d, tri);
    Vec aa(xi.size()), aaa(xi.size());
    for (std::size_t u = 0; u < xi.size(); ++u) {
        aa[u] = xi[u] * xk[u];
        aaa[u] = xi[u] * xj[u] * xk[u];
    }
    epitest::expect_split_by_env(pair, aa, p.env);
    epitest::expect_split_by_env(tri, aaa, p.env);
}

// One QTL, two pairs, one triplet stored with its loci out of map order
// (intervals 4, 1, 1). Fixed columns: mean, A, AA, AA, AAA, read back at 3,
// 2, 1, 0; random groups: environments, AE, AAE, AAE, AAAE, read back at 5
// (environments), 4, 3, 2, 1. Only the QTL's A and the triplet's AAAE in
// environment 2 are significant: the pairs are dropped, the triplet row is
// kept with "---" for AAA and AAAE1. Precision 6: cells 14 wide.
TEST_F(TripletEnv, FullModelReadBackRowsAndHeritabilities) {
    EnvPopu p = dh_two_env();
    RecordedTE e(&p);
    e.init(0);
    no_loci(e);
    e._QTL_itvl = {{2}};
    e._QTL_pos = {{4.0}};
    e._QTL_range = {{{3.0}, {6.0}}};
    epitest::push_pair(e, 1, 3.0, 4, 1.0, {3.0, 5.0, 1.0, 4.0});
    epitest::push_pair(e, 2, 2.0, 4, 6.0, {2.0, 4.0, 6.0, 9.0});
    add_triplet(e, {4, 1, 1}, {5.0, 2.0, 7.0});
    e.fixed_p = {0.0, 0.01, 0.5, 0.5, 0.5};
    e.random_p = {{}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.01}};
    e.full_mdl(6);

    EXPECT_EQ(e.seen.gibbs_n, 20000);
    ASSERT_EQ(e.seen.columns.size(), 5u);
    ASSERT_EQ(e.seen.groups.size(), 5u);
    EXPECT_EQ(e.seen.groups[0], e._X_env[0]);
    const Vec cols[] = {product(e, {2}, {4.0}), product(e, {1, 4}, {3.0, 1.0}), product(e, {2, 4}, {2.0, 6.0}),
                        product(e, {4, 1, 1}, {5.0, 2.0, 7.0})};
    for (std::size_t c = 0; c < 4; ++c) {
        Mat U;
        MatFunc::inter_coeff(cols[c], e._X_env[0], U);
        MatFunc::centre_within_env(U, e._X_env[0]);
        EXPECT_EQ(e.seen.columns[1 + c], cols[c]) << c;
        EXPECT_EQ(e.seen.groups[1 + c], U) << c;
    }

    EXPECT_EQ(e._env_eff[0], (Vec{0.0, 1.0}));
    EXPECT_EQ(e._a[0], Vec{101.0});
    EXPECT_EQ(e._aa[0], (Vec{102.0, 103.0}));
    EXPECT_EQ(e._aaa[0], Vec{104.0});
    EXPECT_EQ(e._ae[0], (Mat{{10.0, 11.0}}));
    EXPECT_EQ(e._aae[0], (Mat{{20.0, 21.0}, {30.0, 31.0}}));
    EXPECT_EQ(e._aaae[0], (Mat{{40.0, 41.0}}));
    EXPECT_EQ(e._aaae_p[0], (Mat{{0.5, 0.01}}));
    EXPECT_EQ(e.TriNum(0), 1);
    EXPECT_EQ(e._QTL_shown[0], LVec{1});
    EXPECT_EQ(e._epi_shown[0], (LVec{0, 0}));
    EXPECT_EQ(e._tri_shown[0], LVec{1});
    EXPECT_TRUE(e._epi_rows[0].size() == 1u) << "the heading alone";

    // Headings: effect labels 14 wide, "SE" and "P-Value" 12.
    std::string loc_head;
    for (const char* s : {"i", "j", "k"})
        loc_head += pad(std::string("QTL_") + s, 10) + pad(std::string("interval_") + s, 13) +
                    pad(std::string("position_") + s, 12) + pad(std::string("range_") + s, 15);
    const std::string se_p = pad("SE", 12) + pad("P-Value", 12);
    ASSERT_EQ(e._tri_rows[0].size(), 2u);
    EXPECT_EQ(e._tri_rows[0][0],
              loc_head + pad("AAA", 14) + se_p + pad("AAAE1", 14) + se_p + pad("AAAE2", 14) + se_p);
    EXPECT_EQ(e._epi_rows[0][0], loc_head.substr(0, 2 * (10 + 13 + 12 + 15)) + pad("AA", 14) + se_p +
                                     pad("AAE1", 14) + se_p + pad("AAE2", 14) + se_p);
    // The row: loci in map order (the two of interval 1 in stored order).
    std::ostringstream loci;
    loci << std::fixed << std::left;
    for (int m : {1, 2, 0})
        e.output_QTL_loc(e._tri_itvl[0][m][0], e._tri_pos[0][m][0], e._tri_range[0][2 * m][0],
                         e._tri_range[0][2 * m + 1][0], loci, 13, 14, true);
    // Row cells are all 14 wide.
    const std::string dash3 = pad("---", 14) + pad("---", 14) + pad("---", 14);
    EXPECT_EQ(e._tri_rows[0][1],
              loci.str() + dash3 + dash3 + pad("41.000000", 14) + pad("0.200000", 14) + pad("1.000e-02", 14));
    EXPECT_EQ(e._tri_rows_copy[0][0], e._tri_rows[0]);

    // DH at sample ratio 0.5 in both environments: the additive coefficient
    // is 0.5, so AAAE2's component is 41^2 x 0.5^3; A's is 101^2; V(e) is
    // the last of the six components (1 .. 6).
    const double a = 101.0 * 101.0, aaae2 = 41.0 * 41.0 * 0.125, VP = a + aaae2 + 6.0;
    EXPECT_DOUBLE_EQ(e._VP[0], VP);
    EXPECT_DOUBLE_EQ(e._aaa_h2[0][0], 0.0);
    EXPECT_EQ(e._aaae_h2[0][0], (Vec{aaae2 / VP, 0.0, aaae2 / VP}));
    EXPECT_DOUBLE_EQ(e._h2_TE[0], aaae2 / VP);
    EXPECT_DOUBLE_EQ(e._h2_T2E[0], aaae2 / VP);
    EXPECT_DOUBLE_EQ(e._h2_T[0], 0.0);

    // Heritability rows (at the report's precision, 4) name the loci in
    // their stored order; the total has no floor.
    const std::string h = fixed(aaae2 / VP, 4);
    EXPECT_EQ(e._tri_RC_txt[0], "_3D_heritability\n" + pad("QTL_i", 10) + pad("QTL_j", 10) + pad("QTL_k", 10) +
                                    pad("h^2(aaa)", 15) + pad("h^2(aaae)", 15) + pad("h^2(aaae1)", 15) +
                                    pad("h^2(aaae2)", 15) + "\n" + pad(e.QTL_name(4), 10) + pad(e.QTL_name(1), 10) +
                                    pad(e.QTL_name(1), 10) + pad("---", 15) + pad(h, 15) + pad("---", 15) +
                                    pad(h, 15) + "\n");
    EXPECT_EQ(e._epi_RC_txt[0], "");
    EXPECT_NE(e._QTL_RC_txt[0].find("h^2(ae2)"), std::string::npos) << e._QTL_RC_txt[0];

    const std::vector<std::string> vc = testutil::lines_of(e._var_comp_txt[0]);
    ASSERT_GE(vc.size(), 5u);
    EXPECT_EQ(testutil::words(vc[1]), (Words{"h^2(A)", "h^2(AE)", "h^2(I+T)", "h^2(IE+TE)", "V(e)/V(P)"}));
    EXPECT_EQ(testutil::words(vc[3]),
              (Words{"h^2(A)", "h^2(T)", "h^2(A+AA+AAA)", "h^2(AE)", "h^2(TE)", "h^2(AE+AAE+AAAE)"}));
    EXPECT_EQ(testutil::words(vc[2])[3], h);
}

// A trait with no loci: the model holds the mean and the environment group
// only, read at random position 1; no headings, no texts.
TEST_F(TripletEnv, TraitWithoutLoci) {
    EnvPopu p = dh_two_env();
    RecordedTE e(&p);
    e.init(0);
    no_loci(e);
    e.full_mdl(4);
    EXPECT_EQ(e.seen.columns.size(), 1u);
    ASSERT_EQ(e.seen.groups.size(), 1u);
    EXPECT_EQ(e._env_eff[0], (Vec{0.0, 1.0}));
    EXPECT_TRUE(e._QTL_rows[0].empty());
    EXPECT_TRUE(e._epi_rows[0].empty());
    EXPECT_TRUE(e._tri_rows[0].empty());
    EXPECT_EQ(e._tri_RC_txt[0], "");
    EXPECT_EQ(e._epi_RC_txt[0], "");
}

// A non-positive V(P) (a negative residual estimate): a warning and "---"
// cells, also for the AAAE total of a triplet with a significant
// environment; never inf or nan.
TEST_F(TripletEnv, NonPositivePhenotypicVarianceShowsDashes) {
    struct NegativeResidual : public RecordedTE {
        explicit NegativeResidual(data* d) : MCIM(d, nullptr), RecordedTE(d) {}
        void CalcuRC(long t, Vec& vc) override {
            vc.back() = -1e9;
            RecordedTE::CalcuRC(t, vc);
        }
    };
    EnvPopu p = dh_two_env();
    NegativeResidual e(&p);
    e.init(0);
    no_loci(e);
    add_triplet(e, {1, 2, 4}, {3.0, 4.0, 1.0});
    e.fixed_p = {0.0, 0.01};
    e.random_p = {{}, {0.01, 0.01}};
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("is not positive"), std::string::npos);
    ASSERT_EQ(e._tri_shown[0], LVec{1});
    const Words h = testutil::words(testutil::lines_of(e._tri_RC_txt[0]).at(2));
    EXPECT_EQ(Words(h.begin() + 3, h.end()), (Words{"---", "---", "---", "---"})) << e._tri_RC_txt[0];
    for (const std::string& text : {e._tri_RC_txt[0], e._var_comp_txt[0]}) {
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
}

TEST_F(TripletEnv, FactoryBuildsTheEngineWithItsSelector) {
    auto d = enginefix::read_population("triplet/dh_triplet_env2");
    EXPECT_TRUE(g_MapTri);
    struct Case {
        bool scan_3D, scan_2D;
        const std::type_info& selector;
    };
    const Case cases[] = {{true, true, typeid(mk_slct_TE)}, {false, true, typeid(mk_slct_IE)},
                          {false, false, typeid(mk_slct_E)}};
    for (const Case& c : cases) {
        g_3D_scan = c.scan_3D;
        g_2D_scan = c.scan_2D;
        std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
        ASSERT_TRUE(e);
        EXPECT_TRUE(typeid(*e) == typeid(MCIM_TE)) << typeid(*e).name();
        ASSERT_NE(e->_mk_slct, nullptr);
        EXPECT_TRUE(typeid(*e->_mk_slct) == c.selector) << typeid(*e->_mk_slct).name();
    }
}

// DH, 200 lines in two environments (tests/data/triplet/dh_triplet_env2.qtl):
// QTL chr 3 at 45 cM, pair chr 1 25 cM x chr 2 55 cM (AA 0.8), and the
// triplet of the three loci with AAA 1.2 in environment 1 and 0.4 in
// environment 2 (AAA 0.8, AAAE 0.4 and -0.4). The run with "T" finds the
// triplet and its interactions, with the same report for 1 and 4 threads.
TEST(TripletEnvRun, FindsTheTripletAndItsInteraction) {
    const std::string base = testutil::data_path("triplet/dh_triplet_env2");
    const std::string report = epitest::same_report_any_threads(base, "tri_env.pre", {"4", "1"});
    ASSERT_FALSE(report.empty());
    const std::vector<std::string> lines = testutil::lines_of(report);
    long at = 0;
    for (const char* s : {"// Result file of Varnex", "_trait 1", "_variance_components", "_1D_effect",
                          "_2D_effect", "_2D_heritability", "_3D_effect", "_3D_heritability",
                          "_Configuration_setting_in_computation"}) {
        const long next = testutil::find_line(lines, s, at);
        ASSERT_GE(next, at) << s << "\n" << report;
        at = next;
    }
    const long vc = testutil::find_line(lines, "_variance_components");
    EXPECT_EQ(testutil::words(lines[vc + 1]), (Words{"h^2(A)", "h^2(AE)", "h^2(I+T)", "h^2(IE+TE)", "V(e)/V(P)"}));
    EXPECT_NE(report.find(",\n triplet interaction QTLs detection.\n"), std::string::npos);

    const long t3 = testutil::find_line(lines, "_3D_effect");
    const Words head = testutil::words(lines[t3 + 1]);
    ASSERT_GE(head.size(), 6u);
    EXPECT_EQ(Words(head.end() - 9, head.end()),
              (Words{"AAA", "SE", "P-Value", "AAAE1", "SE", "P-Value", "AAAE2", "SE", "P-Value"}));
    ASSERT_EQ(lines[t3 + 3], "");  // one triplet
    const Words w = testutil::words(lines[t3 + 2]);
    ASSERT_EQ(w.size(), 21u) << lines[t3 + 2];
    const double planted[3] = {25.0, 55.0, 45.0};
    // Each locus lies within 10 cM of the planted one (positions from the
    // interval's left marker, here read through the support interval).
    tritest::expect_triplet_loci_near(w, lines[t3 + 2], planted, 10.0);
    EXPECT_LT(std::fabs(std::stod(w[12]) - 0.8), 3 * std::stod(w[13])) << lines[t3 + 2];
    ASSERT_NE(w[15], "---");
    ASSERT_NE(w[18], "---");
    EXPECT_LT(std::fabs(std::stod(w[15]) - 0.4), 3 * std::stod(w[16])) << lines[t3 + 2];
    EXPECT_LT(std::fabs(std::stod(w[18]) + 0.4), 3 * std::stod(w[19])) << lines[t3 + 2];

    const long h3 = testutil::find_line(lines, "_3D_heritability");
    EXPECT_EQ(testutil::words(lines[h3 + 1]),
              (Words{"QTL_i", "QTL_j", "QTL_k", "h^2(aaa)", "h^2(aaae)", "h^2(aaae1)", "h^2(aaae2)"}));
    const Words h = testutil::words(lines[h3 + 2]);
    ASSERT_EQ(h.size(), 7u);
    // The total is the sum of the environments' shares (to the printed digits).
    EXPECT_NEAR(std::stod(h[4]), std::stod(h[5]) + std::stod(h[6]), 2e-4);
}
