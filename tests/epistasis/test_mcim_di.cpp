// The epistasis engines of F2-type populations: the four pair columns, where
// the final models read their effects back, the heterosis of a pair against
// closed forms of the map functions, the report texts, and the default run
// end to end on an F2 with a planted QTL and a planted AA + DD pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/population_files.h"
#include "epistasis/pair_fixture.h"
#include "models/dominance/HetFunc.h"
#include "models/epistasis/MCIM_DI_A.h"
#include "models/epistasis/MCIM_DI_B.h"
#include "selection/mk_slct_DI_B.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Mat = std::vector<Vec>;
using enginefix::Recorded;

// TwoChromosomes as an F2 whose markers are 10.7 cM apart.
class F2Pop : public enginefix::TwoChromosomes {
public:
    F2Pop() { path = {0}; }
    double M_M_dst(long, long m1, long m2) const override { return 10.7 * std::abs(m2 - m1); }
};

// Recorded<E> with a pair list; xA of interval k is 10 chr + mk, xD 100 more.
template <class E>
class PairEngine : public Recorded<E> {
public:
    explicit PairEngine(data* d) : MCIM(d, nullptr), Recorded<E>(d) {
        this->setup(6);
        epitest::no_pairs(*this);
    }
    void add_pair(long i, double pi, long j, double pj) {
        epitest::push_pair(*this, i, pi, j, pj, {1.0, 2.0, 3.0, 4.0});
    }
};

class DIModel : public testutil::DefaultSettings {
protected:
    F2Pop pop;
};

TEST_F(DIModel, PairColumns) {
    const Vec xA_i{1, 2}, xD_i{3, 5}, xA_j{7, 11}, xD_j{13, 17};
    Mat M(6, Vec(9, -1.0));  // stale columns of an earlier grid point
    MCIM_DI_B(&pop, nullptr).constr_epi_mat(0, xA_i, xD_i, xA_j, xD_j, M);
    EXPECT_EQ(M, (Mat{{7, 22}, {13, 34}, {21, 55}, {39, 85}}));  // AA, AD = xA_i xD_j, DA = xA_j xD_i, DD
    MCIM_DI_A(&pop, nullptr).constr_epi_mat(0, xA_i, xD_i, xA_j, xD_j, M);
    EXPECT_EQ(M, (Mat{{7, 22}}));
}

// One cofactor, QTL in intervals 3 and 7, a pair of intervals 2 and 6. Each
// fixed column gets the estimate 10 + its push index, so every table shows
// which column it was read from. Returns the engine after its full model.
template <class E>
std::unique_ptr<PairEngine<E>> read_back(F2Pop& pop, const LVec& asked, const Vec& pair_columns) {
    std::unique_ptr<PairEngine<E>> e(new PairEngine<E>(&pop));
    e->add_qtl(3, 1.0);
    e->add_qtl(7, 1.0);
    e->add_pair(2, 1.0, 6, 1.0);
    e->_cof_num = 1;
    e->_U_C = {{Vec(6, 0.5)}};
    const long n = 1 + 4 + static_cast<long>(pair_columns.size()) + 1;
    for (long k = 0; k < n; ++k) {
        e->plan.est.push_back(10.0 + k);
        e->plan.se.push_back(0.1);
        e->plan.p.push_back(1e-6);
    }
    e->full_mdl(4);
    EXPECT_EQ(e->log.asked, asked);
    // Columns: mean, A of each QTL, D of each QTL, the pair's, cofactor.
    EXPECT_EQ(static_cast<long>(e->log.columns.size()), n);
    Vec firsts;
    for (const Vec& c : e->log.columns) firsts.push_back(c[0]);
    Vec want{1, 2, 12, 102, 112};
    want.insert(want.end(), pair_columns.begin(), pair_columns.end());
    want.push_back(0.5);
    EXPECT_EQ(firsts, want);
    EXPECT_EQ(e->_a[0], (Vec{11, 12}));
    EXPECT_EQ(e->_d[0], (Vec{13, 14}));
    EXPECT_EQ(e->_aa[0], (Vec{15}));
    EXPECT_EQ(e->_cof_eff[0][0], 10.0 + n - 1);
    return e;
}

TEST_F(DIModel, EffectsAreReadBackByTheirPlaceFromTheEnd) {
    // Read-back places: cofactor 0, then per QTL A and D, then the pair's kinds.
    auto a = read_back<MCIM_DI_A>(pop, {0, 5, 3, 4, 2, 1}, {11});
    EXPECT_TRUE(a->_ad.empty());  // the heritability step stays on its AA branch
    EXPECT_DOUBLE_EQ(a->_HMP_ttl[0], 6.5 + 7);
    EXPECT_DOUBLE_EQ(a->_HBP_ttl[0], (6.5 - 11) + (7 - 12));
    EXPECT_TRUE(a->_epi_HR_txt.empty());

    // AA 1 x 11, AD 1 x 111, DA 101 x 11, DD 101 x 111.
    auto b = read_back<MCIM_DI_B>(pop, {0, 8, 6, 7, 5, 4, 3, 2, 1}, {11, 111, 1111, 11211});
    EXPECT_EQ(b->_ad[0], (Vec{16}));
    EXPECT_EQ(b->_da[0], (Vec{17}));
    EXPECT_EQ(b->_dd[0], (Vec{18}));
    // Two chromosomes: Hr(qq) = -aa + dd/4; HMP(q) = d/2, HBP(q) = d/2 - a.
    EXPECT_DOUBLE_EQ(b->_Hr_qq[0][0], -15 + 18 / 4.0);
    EXPECT_DOUBLE_EQ(b->_Hr_epi[0], -10.5);
    EXPECT_DOUBLE_EQ(b->_HMP_ttl[0], 6.5 + 7 - 10.5);
    EXPECT_DOUBLE_EQ(b->_HBP_ttl[0], (6.5 - 11) + (7 - 12) - 10.5);
}

// Hr(qq) = c_aa aa + c_dd dd with c = 1 - 2r: c_aa = c/2 - 1, c_dd = (c^2 + 1)/4;
// the values at 10 cM are those of the three map functions' closed forms.
TEST(PairHeterosis, LinkageCoefficients) {
    struct Case {
        long map_function;
        double c_aa, c_dd;
    } at10[] = {{0, -0.5906346, 0.4175800}, {2, -0.5986877, 0.4110516}, {1, -0.6534529, 0.3700949}};
    double c_aa = 0, c_dd = 0;
    for (const Case& c : at10) {
        g_map_function = c.map_function;
        HetFunc::pair_het_coeff(GenetFunc::r(10.0), c_aa, c_dd);
        EXPECT_NEAR(c_aa, c.c_aa, 5e-8) << c.map_function;
        EXPECT_NEAR(c_dd, c.c_dd, 5e-8) << c.map_function;
    }
    g_map_function = 0;
    HetFunc::pair_het_coeff(0.0, c_aa, c_dd);  // both loci at one point
    EXPECT_EQ(c_aa, -0.5);
    EXPECT_EQ(c_dd, 0.5);
    HetFunc::pair_het_coeff(0.5, c_aa, c_dd);  // unlinked
    EXPECT_EQ(c_aa, -1.0);
    EXPECT_EQ(c_dd, 0.25);
    HetFunc::pair_het_coeff(0.6, c_aa, c_dd);
    EXPECT_EQ(c_aa, -1.0);
    EXPECT_EQ(c_dd, 0.25);
}

TEST(PairHeterosis, WholeCentimorganDistance) {
    struct Case {
        double D;
        long m_i;
        double p_i;
        long m_j;
        double p_j, d;
    } cases[] = {
        {10.7, 3, 0.5, 4, 0.6, 10},                      // 10 + 0.1
        {10.7, 3, 0.9, 4, 0.2, 9},                       // 10 - 0.7
        {10.7, 4, 0.6, 3, 0.5, 10},                      // locus i on the right
        {30.0, 1, 0.1, 4, 1.0, 30},                      // 30.9
        {std::nextafter(31.0, 0.0), 1, 0.0, 4, 0.0, 31},  // a sum a rounding error short of 31
        {0.0, 2, 6.0, 2, 2.0, 4},                        // one interval, j left of i
        {0.0, 2, 2.0, 2, 6.5, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HetFunc::pair_distance(c.D, c.m_i, c.p_i, c.m_j, c.p_j), c.d) << c.D << " " << c.p_i;
}

// Through the population: intervals 2 and 3 (left markers 1 and 2, 10.7 cM
// apart), interval 2 with itself, and two chromosomes.
TEST(PairHeterosis, OfAPairOnThePopulationMap) {
    F2Pop pop;
    struct Case {
        long i;
        double p_i;
        long j;
        double p_j, d;  // d < 0: two chromosomes
    } cases[] = {{2, 0.5, 3, 0.6, 10}, {2, 0.9, 3, 0.2, 9}, {2, 6.0, 2, 2.0, 4}, {2, 1.0, 6, 1.0, -1}};
    for (long mf : {0L, 1L, 2L}) {
        g_map_function = mf;
        for (const Case& c : cases) {
            double want_aa = 0, want_dd = 0, c_aa = 0, c_dd = 0;
            HetFunc::pair_het_coeff(c.d < 0 ? 1.0 : GenetFunc::r(c.d), want_aa, want_dd);
            ASSERT_NO_THROW(HetFunc::pair_het_coeff(pop, c.i, c.p_i, c.j, c.p_j, c_aa, c_dd));
            EXPECT_DOUBLE_EQ(c_aa, want_aa) << mf << " " << c.i << " " << c.p_i;
            EXPECT_DOUBLE_EQ(c_dd, want_dd);
            EXPECT_GE(c_aa, -1.0);
            EXPECT_LE(c_aa, -0.5);
            EXPECT_DOUBLE_EQ(HetFunc::pair_heterosis(pop, c.i, c.p_i, c.j, c.p_j, 2.0, 4.0),
                             2.0 * want_aa + 4.0 * want_dd);
        }
    }
    g_map_function = 0;
}

// One QTL (A 1, D 0.5) and one pair of which only DD is significant.
TEST_F(DIModel, RowKeptWhenOnlyDDIsSignificant) {
    PairEngine<MCIM_DI_B> e(&pop);
    e.add_qtl(3, 1.0);
    e.add_pair(2, 4.0, 6, 5.0);
    // mean, A, D, AA, AD, DA, DD
    e.plan = {{10, 1.0, 0.5, 0.8, 0.3, 0.2, 2.0}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {0, 1e-8, 1e-5, 0.2, 0.5, 0.05, 1e-6}, 1.0};
    e.full_mdl(4);
    ASSERT_EQ(e._epi_rows[0].size(), 2u);
    EXPECT_EQ(e._epi_shown[0], (LVec{1}));
    const std::string& row = e._epi_rows[0][1];
    EXPECT_EQ(row.substr(row.size() - 4 * 36),
              "---         ---         ---         ---         ---         ---         ---         ---         "
                  "---         2.0000      0.1000      1.000e-06   ");
    EXPECT_NE(e._epi_rows[0][0].find("AA          SE          P-Value     AD          SE          P-Value     DA     "
                                     "     SE          P-Value     DD          SE          P-Value     "),
              std::string::npos);
    // F2: cA 0.5, cD 0.25. V(P) = 1 x .5 + .25 x .25 + 4 x .0625 + 1 = 1.8125.
    const double VP = 0.5 + 0.0625 + 0.25 + 1.0;
    EXPECT_DOUBLE_EQ(e._VP[0], VP);
    EXPECT_DOUBLE_EQ(e._dd_h2[0][0], 0.25 / VP);
    std::ostringstream h2;
    h2 << "_2D_heritability\nQTL_i     QTL_j     h^2(aa)        h^2(ad)        h^2(da)        h^2(dd)        \n"
       << "1-2       2-2       ---            ---            ---            " << std::fixed;
    h2.precision(4);
    h2 << 0.25 / VP << "         \n";
    EXPECT_EQ(e._epi_RC_txt[0], h2.str());
    EXPECT_NE(e._QTL_RC_txt[0].find("h^2(a)         h^2(d)"), std::string::npos) << e._QTL_RC_txt[0];
    const std::string& vc = e._var_comp_txt[0];
    std::ostringstream lines;
    lines << std::fixed;
    lines.precision(4);
    lines << "h^2(A+D)       h^2(I)         V(e)/V(P)      \n" << std::left << std::setw(15) << 0.5625 / VP
          << std::setw(15) << 0.25 / VP << std::setw(15) << 1.0 / VP << "\n"
          << "h^2(A)         h^2(D)         h^2(I)         h^2(A+AA)      \n" << std::setw(15) << 0.5 / VP
          << std::setw(15) << 0.0625 / VP << std::setw(15) << 0.25 / VP << std::setw(15) << 0.5 / VP << "\n";
    EXPECT_EQ(vc.substr(vc.find('\n') + 1), lines.str());
    // Two chromosomes: Hr(qq) = -0.8 + 2/4 = -0.3, printed although AA is not significant.
    EXPECT_EQ(e._epi_HR_txt[0], "_epistasis_heterosis\nQTL_i     QTL_j     Hr(qq)         \n"
                                "1-2       2-2       -0.3000        \n");
    EXPECT_NEAR(e._HMP_ttl[0], 0.25 - 0.3, 1e-12);
    EXPECT_NEAR(e._HBP_ttl[0], 0.25 - 1.0 - 0.3, 1e-12);

    g_outconf = false;
    std::ostringstream report;
    e.output(report, 4, 15, false, false);
    const std::string r = report.str();
    std::size_t at = 0;
    for (const char* s : {"_variance_components", "_heterosis\n", "_1D_effect", "_1D_heritability", "_QTL_heterosis",
                          "_2D_effect", "_2D_heritability", "_epistasis_heterosis"}) {
        const std::size_t p = r.find(s, at);
        ASSERT_NE(p, std::string::npos) << s << "\n" << r;
        at = p;
    }
}

// No QTL, one pair whose effects are all significant (first engine) or all
// dropped (second): the "_heterosis" block is still written.
TEST_F(DIModel, PairsWithoutQTL) {
    g_outconf = false;
    {
        PairEngine<MCIM_DI_A> e(&pop);
        e.add_pair(2, 4.0, 6, 5.0);
        e.plan = {{10, 1.5}, {0.1, 0.1}, {0, 1e-6}, 1.0};
        e.full_mdl(4);
        std::ostringstream report;
        e.output(report, 4, 15, false, false);
        const std::string r = report.str();
        EXPECT_NE(r.find("_heterosis\nHr             general        \nmid-parent     0.0000         \n"
                         "better parent  0.0000         \n"),
                  std::string::npos)
            << r;
        EXPECT_NE(r.find("_2D_effect"), std::string::npos);
        EXPECT_EQ(r.find("_epistasis_heterosis"), std::string::npos);
        EXPECT_EQ(r.find("_QTL_heterosis"), std::string::npos);
    }
    {
        PairEngine<MCIM_DI_B> e(&pop);
        e.add_pair(2, 4.0, 6, 5.0);
        e.plan = {{10, 1.0, 0, 0, 2.0}, {0.1, 0.1, 0.1, 0.1, 0.1}, {0, 0.5, 0.5, 0.5, 0.5}, 1.0};
        e.full_mdl(4);
        EXPECT_EQ(e._epi_shown[0], (LVec{0}));
        EXPECT_EQ(e._epi_HR_txt[0], "");
        EXPECT_DOUBLE_EQ(e._HMP_ttl[0], -1.0 + 0.5);  // the dropped pair still counts
        std::ostringstream report;
        e.output(report, 4, 15, false, false);
        EXPECT_EQ(report.str().find("_epistasis_heterosis"), std::string::npos);
        EXPECT_NE(report.str().find("mid-parent     -0.5000"), std::string::npos) << report.str();
    }
}

// ---------------------------------------------------------------------------
// The default run on an F2 of 200: a QTL at 42 cM of chromosome 2 (A 1, D 1)
// and a pair at 35 cM of chromosome 1 and 52 cM of chromosome 3 with AA 1 and
// DD 2 (tests/data/epistasis/f2_pair.qtl).
// ---------------------------------------------------------------------------

// The cells of the line after the first line that starts with head.
std::vector<std::string> row_after(const std::string& rep, const std::string& head, std::size_t skip = 1) {
    std::size_t p = rep.find(head);
    if (p == std::string::npos) return {};
    for (std::size_t k = 0; k < skip + 1; ++k) p = rep.find('\n', p) + 1;
    std::istringstream in(rep.substr(p, rep.find('\n', p) - p));
    std::vector<std::string> cells;
    for (std::string c; in >> c;) cells.push_back(c);
    return cells;
}

void expect_planted_pair(const std::string& rep) {
    std::size_t at = 0;
    for (const char* s : {"_variance_components", "_heterosis\n", "_1D_effect", "_QTL_heterosis", "_2D_effect\nQTL_i",
                          "AA          SE          P-Value     AD          SE          P-Value     DA",
                          "_2D_heritability", "h^2(dd)", "_epistasis_heterosis", "high-order epistasis"}) {
        const std::size_t p = rep.find(s, at);
        ASSERT_NE(p, std::string::npos) << s << "\n" << rep;
        at = p;
    }
    // QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j, then AA, AD, DA, DD triples.
    const std::vector<std::string> row = row_after(rep, "_2D_effect");
    ASSERT_EQ(row.size(), 8u + 12u);
    EXPECT_EQ(row[0].substr(0, 2), "1-");
    EXPECT_EQ(row[4].substr(0, 2), "3-");
    EXPECT_LE(std::abs(std::stod(row[2]) - 35.0), 10.0);
    EXPECT_LE(std::abs(std::stod(row[6]) - 52.0), 10.0);
    const double aa = std::stod(row[8]), dd = std::stod(row[17]);
    EXPECT_GT(aa, 0.0);
    EXPECT_GT(dd, 0.0);
    const std::vector<std::string> hr = row_after(rep, "_epistasis_heterosis");
    ASSERT_EQ(hr.size(), 3u);
    EXPECT_NEAR(std::stod(hr[2]), -aa + 0.25 * dd, 1.5e-4);
    // The trait's heterosis: the QTL's HMP(q) plus the pair's Hr(qq).
    const std::vector<std::string> q = row_after(rep, "_QTL_heterosis");
    const std::vector<std::string> mp = row_after(rep, "\n_heterosis\n", 2);
    ASSERT_EQ(q.size(), 3u);
    ASSERT_EQ(mp.size(), 2u);
    EXPECT_NEAR(std::stod(mp[1]), std::stod(q[1]) + std::stod(hr[2]), 1.5e-4);
}

TEST(DIDefaultRun, F2AndIF2FindThePlantedPair) {
    const std::string base = testutil::data_path("epistasis/f2_pair");
    const std::string first = epitest::same_report_any_threads(base, "di_f2.pre", {"1", "8"});
    ASSERT_FALSE(first.empty());
    expect_planted_pair(first);

    // The same markers and trait read as an immortalized F2.
    const std::string if2 = testutil::scratch_path("di_if2.txt");
    {
        std::string text = testutil::read_file(base + ".txt");
        text.replace(text.find("\tF2"), 3, "\tIF2RI");
        std::ofstream(if2) << text;
    }
    testutil::VarnexRun r = testutil::run_varnex({"--map", base + ".map", "--txt", if2}, "di_if2.pre");
    std::remove(if2.c_str());
    ASSERT_EQ(r.status, 0) << r.console;
    expect_planted_pair(r.report);
}

// Every effect of the final model against least squares on the same columns
// (the Gibbs means of a model without random effects), the columns built here
// from the coefficients of each locus; the scan and the selection test the
// four pair columns together.
class DIRun : public testutil::DefaultSettings {};

TEST_F(DIRun, EffectsMatchLeastSquares) {
    auto d = testdoubles::load_fixture("epistasis/f2_pair");
    MCIM_DI_B e(d.get(), new mk_slct_DI_B(d.get()));
    testing::internal::CaptureStdout();
    e.implement(200);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e._df1_2D[0], 4.0);
    ASSERT_EQ(e._epi_num[0], 1);

    const long Q = e._QTL_num[0];
    Mat X{Vec(e._Y[0].size(), 1.0)};
    Vec x, xi, xj, zi, zj;
    for (long q = 0; q < Q; ++q) {
        e.xA(x, 0, e._QTL_itvl[0][q], e._QTL_pos[0][q]);
        X.push_back(x);
    }
    for (long q = 0; q < Q; ++q) {
        e.xD(x, 0, e._QTL_itvl[0][q], e._QTL_pos[0][q]);
        X.push_back(x);
    }
    e.xA(xi, 0, e._epi_itvl[0][0][0], e._epi_pos[0][0][0]);
    e.xD(zi, 0, e._epi_itvl[0][0][0], e._epi_pos[0][0][0]);
    e.xA(xj, 0, e._epi_itvl[0][1][0], e._epi_pos[0][1][0]);
    e.xD(zj, 0, e._epi_itvl[0][1][0], e._epi_pos[0][1][0]);
    for (const auto& f : {std::make_pair(&xi, &xj), std::make_pair(&xi, &zj), std::make_pair(&zi, &xj),
                          std::make_pair(&zi, &zj)}) {
        x.resize(xi.size());
        for (std::size_t u = 0; u < x.size(); ++u) x[u] = (*f.first)[u] * (*f.second)[u];
        X.push_back(x);
    }
    // Normal equations by Gauss-Jordan.
    const std::size_t p = X.size();
    Mat A(p, Vec(p + 1, 0.0));
    for (std::size_t r = 0; r < p; ++r) {
        for (std::size_t c = 0; c < p; ++c)
            for (std::size_t u = 0; u < X[r].size(); ++u) A[r][c] += X[r][u] * X[c][u];
        for (std::size_t u = 0; u < X[r].size(); ++u) A[r][p] += X[r][u] * e._Y[0][u];
    }
    for (std::size_t c = 0; c < p; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < p; ++r)
            if (std::abs(A[r][c]) > std::abs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        for (std::size_t r = 0; r < p; ++r) {
            if (r == c) continue;
            const double f = A[r][c] / A[c][c];
            for (std::size_t k = c; k <= p; ++k) A[r][k] -= f * A[c][k];
        }
    }
    Vec b(p);
    for (std::size_t c = 0; c < p; ++c) b[c] = A[c][p] / A[c][c];

    // The Gibbs means stay within a few thousandths of the least squares; AD and
    // DA differ by 0.17 here, so reading one for the other would show.
    const double tol = 0.005;
    // _Y holds the values less the trait's constant, which the mean adds back.
    EXPECT_NEAR(e._miu[0], b[0] + e.mean_level(0), tol);
    for (long q = 0; q < Q; ++q) {
        EXPECT_NEAR(e._a[0][q], b[1 + q], tol) << q;
        EXPECT_NEAR(e._d[0][q], b[1 + Q + q], tol) << q;
    }
    const std::size_t k = 1 + 2 * static_cast<std::size_t>(Q);
    EXPECT_NEAR(e._aa[0][0], b[k], tol);
    EXPECT_NEAR(e._ad[0][0], b[k + 1], tol);
    EXPECT_NEAR(e._da[0][0], b[k + 2], tol);
    EXPECT_NEAR(e._dd[0][0], b[k + 3], tol);
}

}  // namespace
