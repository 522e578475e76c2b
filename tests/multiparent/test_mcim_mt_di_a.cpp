// The default run of four-founder IF2RI with founder dominance and
// founder-by-founder epistasis: the texts that join the two engines (the
// dominance form of the 1D heritabilities, the variance block) on tables
// set by hand, and a whole run of a file with a planted QTL (founder and
// pair effects) and a planted pair, on one and on eight threads.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/fake_map.h"
#include "models/multiparent/MCIM_MT_DI_A.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;

// The texts of the engine on tables set by hand.
class OpenDI : public MCIM_MT_DI_A {
public:
    explicit OpenDI(data* d) {
        _data = d;
        _founders = 4;
        init_mktype();
        _trait_num = 1;
        _env_num = 1;
        _rep_num = 1;
        _QTL_num = {1};
        _QTL_itvl = {{3}};
        _QTL_rows = {{"head", "row"}};
        _QTL_shown = {{1}};
        _epi_num = {1};
        _epi_itvl = {{{3}, {9}}};
        _epi_rows = {{"head"}};
        _epi_shown = {{0}};
        _A_eff_P = {{{0.01, 0.02}}};
        _AA_eff_P = {{{0.5}}};
        _h2_QTL_A = {{0.25}};
        _h2_QTL_D = {{0.125}};
        _h2_epi = {{0.0625}};
        _test_nums = {1};
        _miu = {20};
        _VP = {2};
        _VG_VP = {0.5};
        _Ve_VP = {0.5};
        _h2_A = {0.25};
        _h2_D = {0.125};
        _h2_I = {0.0625};
        _h2_A_AA = {0.3125};
    }
    // The fits that bound the shares, set by hand: by default far above
    // every share.
    JointFit QTL_main_fit(long, long) override { return QTL_fit; }
    JointFit pair_main_fit(long, long) override { return pair_fit; }
    JointFit QTL_fit{1e9, 1.0, 0.0, 1.0, 1.0}, pair_fit{1e9, 1.0, 0.0, 1.0, 1.0};
    using MCIM_MT_D::bound_pair_trait_shares;
    const std::string& rc_1D() const { return _QTL_RC_txt[0]; }
    const std::string& vc() const { return _var_comp_txt[0]; }
    MCIM::LMat& shown_pairs() { return _epi_shown; }
    std::vector<std::vector<std::string>>& pair_rows() { return _epi_rows; }
};

class FounderDominancePairs : public testutil::DefaultSettings {};

TEST_F(FounderDominancePairs, TextsJoinTheDominanceAndPairForms) {
    FakeMap map({{0, 10, 10, 10, 10}, {0, 10, 10, 10, 10, 10, 10}});
    OpenDI e(&map);
    e.OutputRC(4, 15);
    // The 1D text is the dominance form, whatever the epistasis engine wrote.
    EXPECT_NE(e.rc_1D().find("h^2(a)         h^2(d)         \n"), std::string::npos) << e.rc_1D();
    EXPECT_NE(e.rc_1D().find("0.2500         0.1250         \n"), std::string::npos) << e.rc_1D();
    e.OutputVarComp(4, 15);
    // No pair row kept: the pair cells stay out of the variance block.
    EXPECT_NE(e.vc().find("h^2(A)         h^2(D)         \n0.2500         0.1250         \n"), std::string::npos)
        << e.vc();
    EXPECT_EQ(e.vc().find("h^2(I)"), std::string::npos);
    e.pair_rows() = {{"head", "pair"}};
    e.shown_pairs() = {{1}};
    e.OutputVarComp(4, 15);
    EXPECT_NE(e.vc().find("h^2(A)         h^2(D)         h^2(I)         h^2(A+AA)      \n"
                          "0.2500         0.1250         0.0625         0.3125         \n"),
              std::string::npos)
        << e.vc();
}

TEST_F(FounderDominancePairs, SharesBoundedByWhatTheirColumnsExplainBeyondNoise) {
    FakeMap map({{0, 10, 10, 10, 10}, {0, 10, 10, 10, 10, 10, 10}});
    OpenDI e(&map);
    // V(P) 2. The QTL: h^2(a) 0.25 and h^2(d) 0.125; as a whole (its two
    // contributions correlated) it resolves 0.2 x 2 = 0.4 and leaves 0.05 x
    // 2 = 0.1 open, 0.5 in all. Its fit before the pair, mean squares 1 on
    // 2 df and 0.25 over 10 records, explains (1 - 0.25) x 2 / 10 = 0.15:
    // its variance and both shares keep 0.15 / 0.4. The pair: 0.0625 x 2 =
    // 0.125, 0.025 open, 0.1 resolved; its fit, 1.5 on 9 df and 1 over 90
    // records, explains 0.05: it keeps half.
    const Vec resolved_q{0.2}, open_q{0.05}, open_e{0.0125};
    e.bound_pair_trait_shares(0, resolved_q, open_q, open_e);
    EXPECT_EQ(e._h2_QTL_A[0][0], 0.25);
    EXPECT_EQ(e._h2_epi[0][0], 0.0625);
    e.QTL_fit = {1.0, 2.0, 0.25, 8.0, 10.0};
    e.pair_fit = {1.5, 9.0, 1.0, 50.0, 90.0};
    e.bound_pair_trait_shares(0, resolved_q, open_q, open_e);
    EXPECT_NEAR(e._h2_QTL_A[0][0], 0.09375, 1e-15);
    EXPECT_NEAR(e._h2_QTL_D[0][0], 0.046875, 1e-15);
    EXPECT_NEAR(e._h2_epi[0][0], 0.03125, 1e-15);
    // The blocks are the sums of the rows again.
    EXPECT_NEAR(e._h2_A[0], 0.09375, 1e-15);
    EXPECT_NEAR(e._h2_D[0], 0.046875, 1e-15);
    EXPECT_NEAR(e._h2_I[0], 0.03125, 1e-15);
    EXPECT_NEAR(e._h2_A_AA[0], 0.125, 1e-15);
    // Mean squares at or below the error's: nothing beyond noise is left.
    e.pair_fit = {0.9, 9.0, 1.0, 50.0, 90.0};
    e.bound_pair_trait_shares(0, resolved_q, open_q, open_e);
    EXPECT_EQ(e._h2_epi[0][0], 0.0);
}

TEST_F(FounderDominancePairs, DefaultRunFindsTheQTLAndThePairOnAnyThreadCount) {
    // Planted: QTL 1:32 with founder effects (1.5, 0.5, -0.5, -1.5) and pair
    // deviations (1, 0, -1, -1, 0, 1); pair 2:20 x 3:32 with cells +-1.5,
    // founders 1 and 2 against 3 and 4 at each locus.
    const std::string stem = testutil::data_path("multiparent/if2_pair");
    const std::regex time("Time used: [0-9:]+");
    std::string reports[2];
    const char* threads[] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const testutil::VarnexRun r = testutil::run_varnex(
            {"--map", stem + ".map", "--txt", stem + ".txt", "--threads", threads[i]}, "dipair.pre");
        ASSERT_EQ(r.status, 0) << r.console;
        reports[i] = std::regex_replace(r.report, time, "");
    }
    EXPECT_EQ(reports[1], reports[0]);
    const std::string& rep = reports[0];
    EXPECT_NE(rep.find("h^2(a)         h^2(d)"), std::string::npos) << rep;
    const std::size_t at = rep.find("_2D_effect\n");
    ASSERT_NE(at, std::string::npos) << rep;
    std::istringstream in(rep.substr(at));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream head(line);
    const std::vector<std::string> heads{std::istream_iterator<std::string>(head), {}};
    ASSERT_EQ(heads.size(), 8u + 48u);
    EXPECT_EQ(heads[8], "AA11");
    EXPECT_EQ(heads[53], "AA44");
    std::getline(in, line);
    std::istringstream row(line);
    std::string name_i, itvl_i, range_i, name_j, itvl_j, range_j, cell, se, p;
    double pos_i = 0, pos_j = 0;
    row >> name_i >> itvl_i >> pos_i >> range_i >> name_j >> itvl_j >> pos_j >> range_j;
    EXPECT_NEAR(pos_i, 20.0, 10.0);
    EXPECT_NEAR(pos_j, 32.0, 10.0);
    const Vec planted = {1.5, 1.5, -1.5, -1.5, -1.5, -1.5, 1.5, 1.5, 1.5, 1.5, -1.5, -1.5, -1.5, -1.5, 1.5, 1.5};
    for (int c = 0; c < 16; ++c) {
        row >> cell >> se >> p;
        ASSERT_NE(cell.find('('), std::string::npos) << cell;  // "estimate(group)"
        const double v = std::stod(cell);
        EXPECT_GT(v * planted[c], 0.0) << c << " " << cell;
    }
}

}  // namespace
