// The dominance triplet engine: its test columns, where its full model puts
// and reads back every effect with and without the high-order setting, its
// QTL rows with A and D cells, and a whole run on an F2 population, whose
// selections and full model form dominance columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/env_popu.h"
#include "doubles/recorded_engine.h"
#include "doubles/population_files.h"
#include "models/dominance/MCIM_D.h"
#include "models/triplet/MCIM_DT.h"
#include "selection/mk_slct_T.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;

class DTModel : public testutil::DefaultSettings {};

// The engine with the recording model: fixed column k (0 the mean) estimates
// 100 + k with the p-value fixed_p[k]; the only variance component is V(e).
using RecordedDT = RecordedByPlace<MCIM_DT>;

TEST_F(DTModel, TestColumnsWithAndWithoutHighOrderEpistasis) {
    EnvPopu pop;
    MCIM_DT e(&pop, nullptr);
    const Vec xA_i{1, 2}, xD_i{3, 5}, xA_j{7, 11}, xD_j{13, 17}, xA_k{19, 23}, xD_k{29, 31};
    Mat M{Vec{9, 9}, Vec{9, 9}, Vec{9, 9}, Vec{9, 9}, Vec{9, 9}};
    e.constr_epi_mat(0, xA_i, xD_i, xA_j, xD_j, M);
    EXPECT_EQ(M, (Mat{{7, 22}, {13, 34}, {21, 55}, {39, 85}}));  // AA, AD, DA, DD
    e.constr_tri_mat(0, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, M);
    EXPECT_EQ(M, (Mat{{133, 506}, {1131, 2635}}));  // AAA, DDD
    g_MapHighOrderEpi = false;
    e.constr_epi_mat(0, xA_i, xD_i, xA_j, xD_j, M);
    EXPECT_EQ(M, (Mat{{7, 22}}));
    e.constr_tri_mat(0, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, M);
    EXPECT_EQ(M, (Mat{{133, 506}}));
}

// Eight F2 individuals with one cofactor.
EnvPopu f2_with_cofactor() {
    EnvPopu p;
    p.path = {0};
    p.y = {1, 2, 3, 4, 5, 6, 7, 8};
    p.env.assign(8, "E1");
    p.g = {1, 0, -1, 0, 1, -1, 0, 1};
    p.indi = {"a", "b", "c", "d", "e", "f", "g", "h"};
    p.cof = {{0.5, 1.5, 2.5, 0.5, 1.0, 2.0, 3.0, 0.0}};
    return p;
}

// Two QTL (intervals 1 and 4), one pair (1 x 4) and one triplet (1, 2, 4) at
// whole positions, the mapping results a run would leave.
void two_QTL_pair_triplet(MCIM& e) {
    e._QTL_itvl = {{1, 4}};
    e._QTL_pos = {{2.0, 3.0}};
    e._QTL_range = {{{1.0, 2.0}, {3.0, 4.0}}};
    e._epi_itvl = {{{1}, {4}}};
    e._epi_pos = {{{2.0}, {3.0}}};
    e._epi_range = {{{1.0}, {3.0}, {2.0}, {4.0}}};
    e._tri_itvl = {{{1}, {2}, {4}}};
    e._tri_pos = {{{2.0}, {5.0}, {3.0}}};
    e._tri_range = {{{1.0}, {3.0}, {4.0}, {6.0}, {2.0}, {4.0}}};
}

// The recording model's fixed column k (0 the mean) estimates 100 + k. With
// the high-order setting the columns are: mean, A of both QTL, D of both, AA,
// AD, DA, DD, AAA, DDD, the cofactor; read back from the last column the
// effects lie at A 10, 9, D 8, 7, AA 6, AAA 2. Without it: mean, A, A, D, D,
// AA, AAA, cofactor.
TEST_F(DTModel, ColumnOrderAndReadBack) {
    struct Case {
        bool high;
        Vec a, d, aa, aaa;
        double cof;
        std::size_t columns;
    };
    const Case cases[] = {
        {true, {101, 102}, {103, 104}, {105}, {109}, 111, 12},
        {false, {101, 102}, {103, 104}, {105}, {106}, 107, 8},
    };
    for (const Case& c : cases) {
        g_MapHighOrderEpi = c.high;
        EnvPopu pop = f2_with_cofactor();
        RecordedDT e(&pop);
        e.init(0);
        two_QTL_pair_triplet(e);
        e.fixed_p.assign(12, 0.01);
        testing::internal::CaptureStdout();
        e.full_mdl(4);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(e.seen.columns.size(), c.columns) << c.high;

        // The columns in push order, built from the population's coefficients.
        Vec xA1, xA4, xD1, xD2, xD4, xA2;
        e.xA(xA1, 0, 1, 2.0);
        e.xA(xA4, 0, 4, 3.0);
        e.xA(xA2, 0, 2, 5.0);
        MCIM_D::popu_xD(pop, xD1, 0, 1, 2.0);
        MCIM_D::popu_xD(pop, xD2, 0, 2, 5.0);
        MCIM_D::popu_xD(pop, xD4, 0, 4, 3.0);
        auto times = [](Vec a, const Vec& b) {
            for (std::size_t u = 0; u < a.size(); ++u) a[u] *= b[u];
            return a;
        };
        Mat expected{xA1, xA4, xD1, xD4, times(xA1, xA4)};
        if (c.high) {
            expected.push_back(times(xA1, xD4));
            expected.push_back(times(xD1, xA4));
            expected.push_back(times(xD1, xD4));
        }
        expected.push_back(times(times(xA1, xA2), xA4));
        if (c.high) expected.push_back(times(times(xD1, xD2), xD4));
        expected.push_back(pop.cof[0]);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(e.seen.columns[k + 1].size(), expected[k].size()) << k;
            for (std::size_t u = 0; u < expected[k].size(); ++u)
                EXPECT_DOUBLE_EQ(e.seen.columns[k + 1][u], expected[k][u]) << c.high << " column " << k + 1;
        }

        EXPECT_EQ(e._a[0], c.a);
        EXPECT_EQ(e._d[0], c.d);
        EXPECT_EQ(e._aa[0], c.aa);
        EXPECT_EQ(e._aaa[0], c.aaa);
        EXPECT_EQ(e._cof_eff[0], Vec{c.cof});
        if (c.high) {
            // Fitted as background: sized, but their tables keep zeros.
            for (const auto* v : {&e._ad, &e._da, &e._dd, &e._ddd}) EXPECT_EQ((*v)[0], Vec{0.0});
        } else {
            for (const auto* v : {&e._ad, &e._da, &e._dd, &e._ddd}) EXPECT_TRUE(v->empty());
        }
        // Pair rows carry AA only, triplet rows AAA only.
        ASSERT_EQ(e._epi_rows[0].size(), 2u);
        EXPECT_EQ(testutil::words(e._epi_rows[0][1]).size(), 8u + 3u);
        ASSERT_EQ(e._tri_rows[0].size(), 2u);
        EXPECT_EQ(testutil::words(e._tri_rows[0][1]).size(), 12u + 3u);
    }
}

// A QTL whose A effect is not significant but whose D effect is stays in the
// table, under a heading with A and D cells; one with neither goes.
TEST_F(DTModel, RowKeptWhenOnlyDominanceIsSignificant) {
    EnvPopu pop = f2_with_cofactor();
    pop.cof.clear();
    RecordedDT e(&pop);
    e.init(0);
    two_QTL_pair_triplet(e);
    // Columns: mean 0, A 1 2, D 3 4, AA 5, AD 6, DA 7, DD 8, AAA 9, DDD 10.
    e.fixed_p = {0.0, 0.5, 0.5, 0.01, 0.5, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
    testing::internal::CaptureStdout();
    e.full_mdl(4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e._QTL_shown[0], (LVec{1, 0}));
    ASSERT_EQ(e._QTL_rows[0].size(), 2u);
    EXPECT_EQ(e._QTL_rows[0][0], MCIM_D::QTL_head_line_AD(e.QTL_name_width(), 12));
    const std::vector<std::string> w = testutil::words(e._QTL_rows[0][1]);
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w[4], "---");  // A
    EXPECT_EQ(w[7], "103.0000");  // D
    EXPECT_EQ(e._a[0], (Vec{101, 102}));
    EXPECT_EQ(e._d[0], (Vec{103, 104}));
}

// A whole run on the planted F2 fixture (QTL with a 1 and d 1, a pair with
// AA 1 and DD 2): the selections, the triplet search and the full model form
// dominance columns from the population.
TEST_F(DTModel, RunsOnAnF2Population) {
    auto d = testdoubles::load_fixture("epistasis/f2_pair");
    g_MapTri = true;
    g_Threads = 3;
    MCIM_DT e(d.get(), new mk_slct_T(d.get()));
    testing::internal::CaptureStdout();
    e.implement(100);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Computation complete, have fun!"), std::string::npos) << console;
    ASSERT_GE(e._QTL_num[0], 1);
    // The planted pair was selected with its four columns.
    EXPECT_EQ(e._epi_num[0], 1);
    EXPECT_EQ(e._ad[0].size(), 1u);
    // The planted QTL (1 and 1) carries both effects.
    EXPECT_EQ(e._d[0].size(), static_cast<std::size_t>(e._QTL_num[0]));
    ASSERT_GE(e._QTL_rows[0].size(), 2u);
    EXPECT_EQ(e._QTL_rows[0][0], MCIM_D::QTL_head_line_AD(e.QTL_name_width(), 12));
    bool dominance = false;
    for (long q = 0; q < e._QTL_num[0]; ++q) dominance = dominance || (e._d_p[0][q] < 0.05 && e._d[0][q] > 0.5);
    EXPECT_TRUE(dominance);
}

}  // namespace
