// The multi-parent engine and its selector: founder designs, coefficients,
// heritabilities and report cells against hand-worked values, the peak
// filter and threshold of the selector, and whole runs on founder files with
// planted effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/founder_popu.h"
#include "engine/MCIM_creator.h"
#include "models/multiparent/MCIM_MT.h"
#include "selection/mk_slct_MT.h"
#include "test_util.h"

namespace {

using Mat = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using LVec = std::vector<long>;

// The engine's pieces without a mapping run.
class OpenEngine : public MCIM_MT {
public:
    explicit OpenEngine(data* d) {
        _data = d;
        _founders = d->cross_category();
    }
    LVec& test_nums() { return _test_nums; }
};

// The selector's filter and threshold on tables set by hand.
class OpenSelector : public mk_slct_MT {
public:
    explicit OpenSelector(data* d) : mk_slct(d) {}
    void set(const LVec& itvl, const Vec& p, double crt, long markers) {
        _itvl = itvl;
        _itvl_num = static_cast<long>(itvl.size());
        _trait_num = 1;
        _ttl_mk_num = markers;
        _P_1D = {p};
        _P_crt_1D = {crt};
        _F_crt_1D = {crt};
        _pf_mat.assign(1, std::vector<Mat>(static_cast<std::size_t>(markers), Mat(1, Vec(2, 0.0))));
        _slct_itvl.clear();
    }
};

class MultiParent : public enginefix::Only1DSettings {};

TEST_F(MultiParent, FounderCoefficientsOfTheCross) {
    struct Case {
        long step;
        LVec labels;
        Vec A, D;
    } cases[] = {
        {-2, {}, {0.125, 0.125, 0.125, 0.125}, {0, 0.25, 0.25, 0.25, 0.25, 0}},
        {-2, {0, 0, 1, 1}, {0.25, 0.25}, {1.0}},
        {-2, {1, 0, 0, 1}, {0.5, 0.5}, {0.5}},
        {-1, {}, {0.25, 0.25, 0.25, 0.25}, {0, 0.5, 0.5, 0.5, 0.5, 0}},
    };
    for (const Case& c : cases) {
        FounderCross pop({{0, 10, 10}}, 4, {c.step});
        OpenEngine e(&pop);
        e._QTL_itvl = {{1}};
        e._A_lbl = {c.labels};
        e.CalcuCoeff(0);
        ASSERT_EQ(e._A_coef[0].size(), c.A.size()) << c.step;
        for (std::size_t k = 0; k < c.A.size(); ++k) EXPECT_DOUBLE_EQ(e._A_coef[0][k], c.A[k]) << k;
        ASSERT_EQ(e._D_coef[0].size(), c.D.size());
        for (std::size_t k = 0; k < c.D.size(); ++k) EXPECT_DOUBLE_EQ(e._D_coef[0][k], c.D[k]) << k;
    }
    // Eight founders: the first half crossed with the second, each pair 1/16.
    FounderCross eight({{0, 10}}, 8, {-1});
    OpenEngine e8(&eight);
    e8._QTL_itvl = {{1}};
    e8._A_lbl = {{}};
    e8.CalcuCoeff(0);
    for (double a : e8._A_coef[0]) EXPECT_DOUBLE_EQ(a, 0.5 * 4.0 / 16.0);
    FounderCross bad({{0, 10}}, 4, {3});
    OpenEngine eb(&bad);
    eb._QTL_itvl = {{1}};
    EXPECT_THROW_MSG(eb.CalcuCoeff(0), "Invalid cross information! cross_simu_MT::CalcuCoeff");

    // Heritabilities of founder effects: the variance over the records of
    // the QTL's contribution. Between markers the double's contrasts are x_c
    // = 0.1 (c + 1) + 0.01 i + const, so effects (2, -2, 1, -1) contribute
    // (H a)' x / 4 = (6 x_1 + 2 x_3) / 4 = 0.02 i + const: over i = 0 .. 9 a
    // variance of 0.0004 x 99 / 12 = 0.0033, over V(P) 2.
    FounderPopu ten({{0, 10, 10}}, 4, 10);
    OpenEngine f(&ten);
    f._QTL_itvl = {{1}};
    f._QTL_pos = {{2.5}};
    f._A_eff = {{{2, -2, 1, -1}}};
    f._VP = {2.0};
    f.CalcuFixRC(0);
    EXPECT_NEAR(f._h2_QTL_A[0][0], 0.0033 / 2, 1e-12);
    EXPECT_NEAR(f._h2_A[0], 0.0033 / 2, 1e-12);
    // Equal effects move every record alike: no variance.
    f._A_eff = {{{1, 1, 1, 1}}};
    f._h2_QTL_A = {{0.0}};
    f._h2_A = {0.0};
    f.CalcuFixRC(0);
    EXPECT_NEAR(f._h2_QTL_A[0][0], 0.0, 1e-15);
}

// Two lines between markers: the first of founder 1, the second of founder 1
// or 2 with probability 0.5 each (contrasts (0, 1, 0) of the Hadamard rows).
class HalfKnownPopu : public FounderCross {
public:
    HalfKnownPopu() : FounderCross({{0, 10, 10}}, 4, {-2}) {}
    void xA(Mat& out, long, long, long, double, double) const override { out = {{1, 0}, {1, 1}, {1, 0}}; }
};

TEST_F(MultiParent, HeritabilityAndReportCells) {
    // Founders known (sixteen lines, each founder four times): effects (1,
    // -1, 1, -1) vary by 1 over the lines; with V(e) 1, V(P) 2.
    FounderLinesPopu lines({{0, 5, 5}}, 4, 16);
    OpenEngine e(&lines);
    e._trait_num = 1;
    e._QTL_itvl = {{1}};
    e._QTL_pos = {{2.5}};
    e._A_eff = {{{1, -1, 1, -1}}};
    Vec vc = {1.0};
    e.CalcuRC(0, vc);
    EXPECT_DOUBLE_EQ(e._VP[0], 2.0);
    EXPECT_DOUBLE_EQ(e._h2_QTL_A[0][0], 0.5);
    EXPECT_DOUBLE_EQ(e._h2_A[0], 0.5);
    EXPECT_DOUBLE_EQ(e._Ve_VP[0], 0.5);

    // Effects (2, 0, -1, -1) on the half-known lines: their founders are 1
    // (3/4) and 2 (1/4), a variance of 0.75 x 4 - 1.5^2 = 0.75 over the
    // founders; the lines' expected values 2 and 1 leave the second line's
    // 0.5 x 4 - 1^2 = 1 open, 0.5 a line, which the model's residual holds
    // too. V(e) 2 gives V(P) 0.75 + (2 - 0.5) = 2.25 (the expected values'
    // 0.25 plus V(e)); a residual below that part counts as 0.
    HalfKnownPopu half;
    struct Case {
        double Ve, VP, h2, Ve_VP;
    } cases[] = {{2.0, 2.25, 0.75 / 2.25, 1.5 / 2.25}, {0.2, 0.75, 1.0, 0.0}};
    for (const Case& c : cases) {
        OpenEngine h(&half);
        h._trait_num = 1;
        h._QTL_itvl = {{1}};
        h._QTL_pos = {{5.0}};
        h._A_eff = {{{2, 0, -1, -1}}};
        Vec v = {c.Ve};
        h.CalcuRC(0, v);
        EXPECT_NEAR(h._VP[0], c.VP, 1e-12) << c.Ve;
        EXPECT_NEAR(h._h2_QTL_A[0][0], c.h2, 1e-12) << c.Ve;
        EXPECT_NEAR(h._Ve_VP[0], c.Ve_VP, 1e-12) << c.Ve;
    }

    // Four founders and two QTL: the level is g_SL_effect / 8.
    e._test_num = 8;
    const double level = g_SL_effect / 8;
    std::ostringstream os;
    EXPECT_TRUE(e.OutputRandEff({1, 2, 3, 4}, {1, 1, 1, 1}, {0.5, level * 0.999, 0.9, 0}, os, 2, 14));
    EXPECT_FALSE(e.OutputRandEff({1, 2, 3, 4}, {1, 1, 1, 1}, {0.5, level * 1.001, 0.9, 1}, os, 2, 14));
    EXPECT_NE(os.str().find("1.000e-300"), std::string::npos) << os.str();

    // Group effects spread back to their codes; a label -1 shows "---".
    e._A_grp = {{{0, 1}, {2}, {3}}};
    std::ostringstream g;
    g << std::left;
    EXPECT_TRUE(
        e.OutputFixEff({1.5, -0.5, -1.0}, {0.1, 0.2, 0.3}, {0.5, 1e-6, 0.2}, {2, 2, -1, 5}, g, 0, 2, 10, EffKind::a));
    EXPECT_EQ(g.str(), "1.50(2)   0.10      5.000e-01 1.50(2)   0.10      5.000e-01 ---       ---       ---       "
                       "-1.00(5)  0.30      2.000e-01 ");
    e._D_grp = {{{4, 5}, {6}}};
    std::ostringstream d;
    d << std::left;
    EXPECT_FALSE(e.OutputFixEff({0.7, 0.2}, {0.1, 0.1}, {0.5, 0.6}, {0, 0, 1}, d, 0, 1, 8, EffKind::d));
    EXPECT_EQ(d.str().substr(0, 8), "0.7(0)  ");
    EXPECT_THROW_MSG(e.OutputFixEff({}, {}, {}, {}, d, 0, 1, 8, EffKind::ad),
                     "A founder model has no effects of this kind! MCIM_MT::founder_tables");

    // Head line of four founders: 16 cells.
    e._QTL_rows = {{}};
    e.O_QTLHeadLine(0, 12, 14);
    std::istringstream head(e._QTL_rows[0][0]);
    std::vector<std::string> cells{std::istream_iterator<std::string>(head), std::istream_iterator<std::string>()};
    EXPECT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[4], "A1");
    EXPECT_EQ(cells[15], "P-Value");
}

TEST_F(MultiParent, EveryTraitJudgedAtItsOwnTestCount) {
    // Trait 1 has one QTL (4 tests), trait 2 two (8): p = 0.01 passes
    // 0.05 / 4 but not 0.05 / 8.
    FounderCross pop({{0, 10, 10, 10}}, 4, {-2});
    OpenEngine e(&pop);
    e._trait_num = 2;
    e._QTL_num = {1, 2};
    e._QTL_itvl = {{1}, {1, 2}};
    e._QTL_rows = {{"head", "row"}, {"head", "row", "row"}};
    e._QTL_shown = {{1}, {1, 1}};
    e._A_eff_P = {{{0.01, 0.5, 0.5, 0.5}}, {{0.01, 0.5, 0.5, 0.5}, {0.01, 0.5, 0.5, 0.5}}};
    e._h2_QTL_A = {{0.2}, {0.2, 0.1}};
    e.test_nums() = {4, 8};
    e.OutputRC(4, 15);
    EXPECT_NE(e._QTL_RC_txt[0].find("0.2000"), std::string::npos) << e._QTL_RC_txt[0];
    EXPECT_EQ(e._QTL_RC_txt[1].find("0.2000"), std::string::npos) << e._QTL_RC_txt[1];
    EXPECT_NE(e._QTL_RC_txt[1].find("---"), std::string::npos);
}

TEST_F(MultiParent, UnshownQTLLeaveOneAtATimeTheWeakestFirst) {
    // QTL 1 and 3 are not shown: only QTL 1 (smallest founder p 0.2 against
    // 0.04) leaves before the model is fitted again; a linked QTL it hid may
    // show then.
    FounderCross pop({{0, 10, 10, 10}}, 4, {-2});
    OpenEngine e(&pop);
    e._trait_num = 1;
    e._QTL_idx = {{0, 1, 2}};
    e._QTL_itvl = {{1, 2, 3}};
    e._QTL_pos = {{1.0, 2.0, 3.0}};
    e._QTL_range = {{{0.5, 1.5, 2.5}, {1.5, 2.5, 3.5}}};
    e._QTL_shown = {{0, 1, 0}};
    e._A_eff_P = {{{0.3, 0.2, 0.5, 0.5}, {0.001, 0.5, 0.5, 0.5}, {0.04, 0.5, 0.5, 0.5}}};
    EXPECT_TRUE(e.drop_unshown_QTL(0));
    EXPECT_EQ(e._QTL_itvl[0], (LVec{2, 3}));
    EXPECT_EQ(e._QTL_pos[0], (Vec{2.0, 3.0}));
    EXPECT_EQ(e._QTL_range[0][0], (Vec{1.5, 2.5}));
    e._QTL_shown = {{1, 1}};
    EXPECT_FALSE(e.drop_unshown_QTL(0));
    EXPECT_EQ(e._QTL_itvl[0].size(), 2u);
}

TEST_F(MultiParent, PoolingOfFounderColumns) {
    FounderCross pop({{0, 10, 10}}, 4, {-2});
    OpenEngine e(&pop);
    Mat R;
    e.CalcuR(R, {{1, 2, 3, 4}, {2, 4, 6, 8.5}});
    // By hand: sums 10 and 20.5, squares 30 and 128.25, products 62.
    const double r = (62 - 4 * 2.5 * 5.125) / std::sqrt((30 - 25) * (128.25 - 4 * 5.125 * 5.125));
    EXPECT_DOUBLE_EQ(R[0][1], r);
    Mat X = {{1, 0, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}};
    e.flt_AddCoeff(X);
    ASSERT_EQ(X.size(), 2u);
    EXPECT_EQ(X[1], (Vec{0, 3, 1.5}));
    Mat Y = {{1, 0, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0.2, 0.3, 0.5}};
    std::vector<LVec> groups;
    e.AddCoeff_fixed_effect(Y, groups, 1, 2.5);
    EXPECT_EQ(groups, (std::vector<LVec>{{0}, {1, 2}, {3}}));
    EXPECT_EQ(Y[1], (Vec{0, 2, 1.0}));
}

TEST_F(MultiParent, SelectorThresholdAndPeaks) {
    // 1000 minima 0.001, 0.002, ... shuffled: the mean of the 50th and 51st.
    Vec m(1000);
    for (int i = 0; i < 1000; ++i) m[i] = 0.001 * ((i * 379) % 1000 + 1);
    EXPECT_DOUBLE_EQ(mk_slct_MT::permu_p_crt(m, 0.05), 0.5 * (0.050 + 0.051));
    // Ten permutations at 0.05: k = 0 is clamped to 1.
    Vec ten = {0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.05};
    EXPECT_DOUBLE_EQ(mk_slct_MT::permu_p_crt(ten, 0.05), 0.5 * (0.05 + 0.1));
    Vec one = {0.3};
    EXPECT_DOUBLE_EQ(mk_slct_MT::permu_p_crt(one, 0.05), 0.3);

    // Chromosome 1: markers 1..6 (intervals 1..5), chromosome 2: markers
    // 7..8 (interval 7 alone).
    FounderCross pop({{0, 5, 5, 5, 5, 5}, {0, 5}}, 4, {-2});
    OpenSelector s(&pop);
    const LVec itvl = {1, 2, 3, 4, 5, 7};
    // The first interval beats its window; interval 3 sees it two places
    // left, interval 4 (three places) does not; the single interval of
    // chromosome 2 passes the threshold exactly.
    s.set(itvl, {0.001, 0.02, 0.01, 0.01, 0.5, 0.04}, 0.04, 8);
    s.flt_itvl();
    EXPECT_EQ(s.selected(0), (LVec{1, 4, 7}));
    // A plateau of two equal minima keeps both.
    s.set(itvl, {0.03, 0.02, 0.01, 0.01, 0.5, 0.2}, 0.04, 8);
    s.flt_itvl();
    EXPECT_EQ(s.selected(0), (LVec{3, 4}));
    std::ostringstream os;
    s.output(0, os, 2);
    EXPECT_EQ(os.str().substr(0, 47), "_plot_marker\n_critical_value 1.40\n_marker 1 2 3");
    EXPECT_NE(os.str().find("1.52 1.70 2.00 2.00 2.00 0.30 0.70 0.70 ;\n\n"), std::string::npos) << os.str();

    // Founder contents into contrasts: a merged group's content is split.
    Mat out;
    mk_slct_MT::founder_contrasts({{0.6, 0.0}, {0.4, 1.0}}, {{0, 1, 3}, {2}}, 4, out);
    // Founders get (0.2, 0.2, 0.4, 0.2) and (0, 0, 1, 0); rows 1..3 of H(4).
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0][0], 0.2 - 0.2 + 0.4 - 0.2, 1e-15);
    EXPECT_NEAR(out[1][0], 0.2 + 0.2 - 0.4 - 0.2, 1e-15);
    EXPECT_NEAR(out[2][0], 0.2 - 0.2 - 0.4 + 0.2, 1e-15);
    EXPECT_EQ((Vec{out[0][1], out[1][1], out[2][1]}), (Vec{1, -1, -1}));
}

// A selector of a population from a file, selected with P permutations on
// the given thread count.
std::unique_ptr<MCIM> engine_of(data* d, long threads, long P) {
    g_Threads = threads;
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d));
    e->_mk_slct->ScltMkItvl(P);
    return e;
}

TEST_F(MultiParent, SelectionIsTheSameOnAnyThreadCount) {
    auto d = enginefix::read_population("crosses/ri8_qtl");
    auto ref = engine_of(d.get(), 1, 100);
    const auto& r = dynamic_cast<const mk_slct_MT&>(*ref->_mk_slct);
    for (long th : {2L, 7L}) {
        auto e = engine_of(d.get(), th, 100);
        const auto& s = dynamic_cast<const mk_slct_MT&>(*e->_mk_slct);
        EXPECT_EQ(s.interval_p(0), r.interval_p(0)) << th;
        EXPECT_EQ(s.critical_p(0), r.critical_p(0)) << th;
        EXPECT_EQ(s.selected(0), r.selected(0)) << th;
    }
    EXPECT_FALSE(r.selected(0).empty());

    // A position on a marker takes that marker's design from the table.
    auto* mt = dynamic_cast<MCIM_MT*>(ref.get());
    ASSERT_NE(mt, nullptr);
    const long k = 5;
    const double L = d->M_dst(d->LG(k), d->SN_to_mk(k) + 1);
    Mat X;
    mt->xA(X, 0, k, 0.0);
    EXPECT_EQ(X, r.marker_design(0, k - 1));
    mt->xA(X, 0, k, L);
    EXPECT_EQ(X, r.marker_design(0, k));
    mt->xA(X, 0, k, L / 2);
    EXPECT_EQ(X.size(), 7u);
}

// The cells of the first QTL row of a report: location then F triples.
struct QTLRow {
    double position = 0;
    Vec eff;
    double h2 = -1;
};

QTLRow first_row(const std::string& report, long F) {
    QTLRow row;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line != "_1D_effect") {
    }
    std::getline(in, line);  // head line
    std::getline(in, line);
    std::istringstream cells(line);
    std::string name, itvl, range;
    cells >> name >> itvl >> row.position >> range;
    for (long k = 0; k < F; ++k) {
        double a, se, p;
        cells >> a >> se >> p;
        row.eff.push_back(a);
    }
    while (std::getline(in, line) && line.rfind("QTL", 0) != 0) {
    }
    std::getline(in, line);
    std::istringstream h(line);
    h >> name >> row.h2;
    return row;
}

TEST_F(MultiParent, EightFounderExampleFindsThePlantedQTL) {
    std::string reports[3];
    const char* threads[] = {"1", "2", "8"};
    for (int i = 0; i < 3; ++i) {
        const testutil::VarnexRun r = testutil::run_varnex(
            {"--map", std::string(VARNEX_SOURCE_DIR) + "/examples/founder8_ri.map", "--txt",
             std::string(VARNEX_SOURCE_DIR) + "/examples/founder8_ri.txt", "--only-1D", "1", "--threads", threads[i]},
            "f8.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        reports[i] = std::regex_replace(r.report, std::regex("Time used: [0-9:]+"), "");
    }
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
    const std::string& rep = reports[0];
    const std::size_t at = rep.find("_1D_effect\n");
    ASSERT_NE(at, std::string::npos) << rep;
    std::istringstream head(rep.substr(at + 11, rep.find('\n', at + 11) - at - 11));
    std::vector<std::string> cells{std::istream_iterator<std::string>(head), std::istream_iterator<std::string>()};
    EXPECT_EQ(cells.size(), 28u);
    EXPECT_EQ(cells[25], "A8");
    const QTLRow row = first_row(rep, 8);
    EXPECT_NEAR(row.position, 51.25, 5.0);
    const Vec planted = {2, 1, 0, 0, 0, 0, -1, -2};
    double sum = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(row.eff[k], planted[k], 0.6) << k;
        sum += row.eff[k];
    }
    EXPECT_NEAR(sum, 0.0, 1e-3);  // four decimals per cell
    // Planted share 0.55, but this sample carries 0.63 (least squares of
    // the trait on the lines' founders at the QTL, by a separate script):
    // the report estimates what the data carry.
    EXPECT_NEAR(row.h2, 0.63, 0.05);
}

TEST_F(MultiParent, FourFounderRILWithSharedAllelesRanksTheFounders) {
    // Planted (3, 0, 0, -3); founders share alleles at some markers.
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", testutil::data_path("crosses/mt4_ril.map"), "--txt",
                              testutil::data_path("crosses/mt4_ril.txt"), "--only-1D", "1"},
                             "mt4.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const QTLRow row = first_row(r.report, 4);
    EXPECT_NEAR(row.position, 42.0, 5.0);
    EXPECT_NEAR(row.eff[0], 3.0, 0.6);
    EXPECT_NEAR(row.eff[3], -3.0, 0.6);
    EXPECT_NEAR(row.eff[1], 0.0, 0.6);
    EXPECT_NEAR(row.eff[2], 0.0, 0.6);
}

TEST_F(MultiParent, JackknifeRoadGivesFounderEffects) {
    auto d = enginefix::read_population("crosses/ri8_qtl");
    g_GibbsSmplSize = 0;
    std::unique_ptr<MCIM> e(MCIM_creator::maclloc_MCIM(d.get()));
    auto* mt = dynamic_cast<MCIM_MT*>(e.get());
    ASSERT_NE(mt, nullptr);
    e->implement(100);
    ASSERT_FALSE(mt->_A_eff[0].empty());
    const Vec& a = mt->_A_eff[0][0];
    ASSERT_EQ(a.size(), 8u);
    EXPECT_NEAR(std::accumulate(a.begin(), a.end(), 0.0), 0.0, 1e-9);
    EXPECT_GT(a[0], 1.0);
    EXPECT_LT(a[7], -1.0);
}

}  // namespace
