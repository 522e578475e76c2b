// SNP mapping of trait groups: the joint F of every SNP against Wilks'
// lambda computed here on row-filtered copies, the per-trait full models
// read back from chosen fits, and the grouped report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/TraitCorr.h"
#include "snp/MCIM_S_MV.h"
#include "snp/MCIM_S_MV_I.h"
#include "snp/snp_util.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using snptest::Lcg;

// A DH population of n lines on two chromosomes of five SNPs with k traits
// grouped as `groups` ("1+2 3"), SNP 3 (0-based 2) raising traits 1 and 2.
// Some genotypes and trait values are missing; with_cof adds a covariate.
struct Groups {
    std::vector<std::string> codes;
    std::vector<std::vector<std::string>> y;  // [line][trait]
    std::vector<double> cof;
    long k = 3;
    std::string groups = "1+2 3";

    Groups(long n, long traits, const std::string& g, bool with_cof, unsigned long long seed) : k(traits), groups(g) {
        Lcg r(seed);
        for (long i = 0; i < n; ++i) {
            std::string c;
            for (int s = 0; s < 10; ++s) c += r.uniform() < 0.06 ? '.' : (r.uniform() < 0.5 ? 'A' : 'B');
            codes.push_back(c);
            const double x = snptest::code(c[2]);
            std::vector<std::string> row;
            for (long j = 0; j < k; ++j) {
                const double v = 10.0 + j + (j < 2 ? (1.0 - 0.4 * j) * x : 0.0) + (r.uniform() - 0.5) * 2.0 +
                                 (j == 1 ? 0.5 * (r.uniform() - 0.5) : 0.0);
                row.push_back(std::to_string(v));
            }
            y.push_back(row);
            cof.push_back(r.uniform());
        }
        y[3][1] = ".";
        y[6][k - 1] = ".";
        if (!with_cof) cof.clear();
    }

    std::unique_ptr<data> read(const std::string& tag) const {
        g_QTLMapping = 1;
        const std::size_t n = codes.size();
        std::string ph = "_Population DH\n_Genotypes " + std::to_string(n) + "\n_Observations " + std::to_string(n) +
                         "\n_Chromosomes 2 Chr1 Chr2\n_TotalMarker 10 5 5\n_TraitNumber " + std::to_string(k) + " " +
                         groups + "\n_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n";
        if (!cof.empty()) ph += "_Cofactors yes 1\n";
        ph += "*TraitBegin*\n";
        ph += cof.empty() ? "ind" : "dose ind";
        for (long j = 0; j < k; ++j) ph += " T" + std::to_string(j + 1);
        ph += ";\n";
        for (std::size_t i = 0; i < n; ++i) {
            if (!cof.empty()) ph += std::to_string(cof[i]) + " ";
            ph += "G" + std::to_string(i + 1);
            for (const std::string& v : y[i]) ph += " " + v;
            ph += ";\n";
        }
        ph += "*TraitEnd*\n";
        std::string ge = "ind";
        for (int s = 1; s <= 10; ++s) ge += " S" + std::to_string(s);
        ge += "\n";
        for (std::size_t i = 0; i < n; ++i) {
            ge += "G" + std::to_string(i + 1);
            for (char c : codes[i]) ge += std::string(" ") + c;
            ge += "\n";
        }
        const std::string p = testutil::scratch_file("snp_groups_" + tag + ".pheno", ph);
        const std::string g = testutil::scratch_file("snp_groups_" + tag + ".geno", ge);
        return testdoubles::load_snp_population(g, p);
    }

    // The joint F of the traits (0-based) at SNP s, done apart: the lines
    // with every trait and the genotype, the mean against mean + code, Wilks'
    // lambda and Rao's F for one test column.
    // With a second SNP s2, the test column is the pair's product of codes
    // and the lines are those typed at both.
    double joint_F(const std::vector<long>& traits, long s, long s2 = -1) const {
        std::vector<Vec> Y(traits.size());
        Vec one, x;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            bool kept = codes[i][s] != '.' && (s2 < 0 || codes[i][s2] != '.');
            for (long j : traits) kept = kept && y[i][j] != ".";
            if (!kept) continue;
            for (std::size_t a = 0; a < traits.size(); ++a) Y[a].push_back(std::stod(y[i][traits[a]]));
            one.push_back(1.0);
            x.push_back(snptest::code(codes[i][s]) * (s2 < 0 ? 1.0 : snptest::code(codes[i][s2])));
        }
        const std::size_t t = traits.size();
        auto ssp = [&](const std::vector<Vec>& X) {
            std::vector<Vec> e;
            for (const Vec& v : Y) e.push_back(snptest::residual(v, X));
            std::vector<Vec> S(t, Vec(t, 0.0));
            for (std::size_t a = 0; a < t; ++a)
                for (std::size_t b = 0; b < t; ++b)
                    for (std::size_t i = 0; i < one.size(); ++i) S[a][b] += e[a][i] * e[b][i];
            return S;
        };
        auto det = [](const std::vector<Vec>& S) {
            return S.size() == 1 ? S[0][0] : S[0][0] * S[1][1] - S[0][1] * S[1][0];
        };
        const double lambda = det(ssp({one, x})) / det(ssp({one}));
        // One test column: the exact F of Hotelling's T^2,
        // (1 - lambda) / lambda (dfE - t + 1) / t (one trait: the ordinary F).
        const double dfE = static_cast<double>(one.size()) - 2.0, T = static_cast<double>(t);
        return (1.0 - lambda) / lambda * (dfE - T + 1.0) / T;
    }
};

class SnpGroups : public ::testing::Test {
protected:
    void SetUp() override {
        threads_ = g_Threads;
        gibbs_ = g_GibbsSmplSize;
    }
    void TearDown() override {
        g_Threads = threads_;
        g_GibbsSmplSize = gibbs_;
    }
    long threads_ = 0, gibbs_ = 0;
};

struct Scan {
    Vec F1, F2, p1, p2, max1, max2;
};

Scan scan(data* d, long perm, long threads) {
    g_Threads = threads;
    MCIM_S_MV e(d);
    e.init(perm);
    e._snp_num = d->ttl_mk_num();
    e.scan_1D();
    Scan s{e._F_1D[0], e._F_1D[1], {}, {}, {}, {}};
    s.p1 = perm >= 1 ? e._p_1D_permu[0] : e._p_1D[0];
    s.p2 = perm >= 1 ? e._p_1D_permu[1] : e._p_1D[1];
    if (perm >= 1) {
        s.max1 = e._max_F_1D[0];
        s.max2 = e._max_F_1D[1];
    }
    return s;
}

TEST_F(SnpGroups, JointFEqualsWilksLambdaOnFilteredRowsForAnyThreadCount) {
    const Groups pop(48, 3, "1+2 3", false, 7);
    std::unique_ptr<data> d = pop.read("scan");
    const Scan one = scan(d.get(), 30, 1);
    ASSERT_EQ(one.F1.size(), 10u);
    for (long s = 0; s < 10; ++s) {
        const double F12 = pop.joint_F({0, 1}, s), F3 = pop.joint_F({2}, s);
        EXPECT_NEAR(one.F1[s], F12, 1e-8 * (1.0 + F12)) << "group 1+2, SNP " << s;
        EXPECT_NEAR(one.F2[s], F3, 1e-8 * (1.0 + F3)) << "group 3, SNP " << s;
    }
    // The planted SNP is found by the joint test.
    EXPECT_GT(one.F1[2], 20.0);
    // The same F without permutations.
    const Scan plain = scan(d.get(), 0, 2);
    for (long s = 0; s < 10; ++s) EXPECT_NEAR(plain.F1[s], one.F1[s], 1e-9 * (1.0 + one.F1[s]));
    for (long threads : {2L, 7L}) {
        const Scan other = scan(d.get(), 30, threads);
        EXPECT_EQ(other.F1, one.F1);
        EXPECT_EQ(other.F2, one.F2);
        EXPECT_EQ(other.p1, one.p1);
        EXPECT_EQ(other.p2, one.p2);
        EXPECT_EQ(other.max1, one.max1);
        EXPECT_EQ(other.max2, one.max2);
    }
}

// Every trait's model answers with the chosen fixed effects (column 0 the
// mean, then the covariate, then the QTL, then the pairs) and variance
// components.
template <class Engine>
struct ChosenGroup : Engine {
    using LVec = MCIM_S::LVec;
    using LMat = MCIM_S::LMat;
    explicit ChosenGroup(data* d) : MCIM_S(d), Engine(d) {}
    Vec est, se, p, comps;
    std::deque<testdoubles::RecordingModel::Log> seen;  // one log per model, in the order made

    mixed_model* init_MLM(long t, LVec missing, long j) override {
        BackgroundModel::Subset s;
        std::vector<Vec> y(static_cast<std::size_t>(this->_trait_num));
        y[t] = this->_Y_grp[t][j];
        BackgroundModel::subset({y, this->_X_mean, this->_X_cof, this->_X_block, this->_X_env, this->_cof_num,
                                 this->_rep_num, this->_env_num},
                                t, missing, s);
        seen.emplace_back();
        auto* m = new testdoubles::RecordingModel(snptest::chosen_plan(est, se, p, comps), seen.back());
        m->import_data(s.y);
        m->push_back_X(s.mean);
        if (this->_cof_num > 0) m->push_back_X(s.cof);
        m->set_method(5, 1, 1);
        return m;
    }

    // The full model of the QTL (and, in the pair engine, the pairs: first
    // SNPs, second SNPs) given per group, without a scan before.
    std::string fit(const std::vector<LVec>& snps, const std::vector<LMat>& pairs = {}) {
        testing::internal::CaptureStdout();
        const std::string report = snptest::fit_given(*this, snps, pairs);
        const std::string out = testing::internal::GetCapturedStdout();
        return report + "\n[console]\n" + out;
    }
};
using ChosenMV = ChosenGroup<MCIM_S_MV>;

TEST_F(SnpGroups, FullModelReadsEachTraitsEffectsAndHeritabilities) {
    g_GibbsSmplSize = 100;
    const Groups pop(40, 3, "1+2 3", true, 11);
    std::unique_ptr<data> d = pop.read("full");
    ChosenMV e(d.get());
    // mean, covariate, QTL at SNP 2, QTL at SNP 7 (its p at the level: no flag)
    e.est = {10.0, 0.5, 1.2, -0.7};
    e.se = {0.1, 0.1, 0.2, 0.3};
    e.p = {0.0, 0.2, 1e-320, g_SL_QTL};
    e.comps = {0.3, 2.0};
    const std::string report = e.fit({{2, 7}, {}});

    ASSERT_EQ(e._A_eff.size(), 2u);
    for (long j = 0; j < 2; ++j) {
        EXPECT_DOUBLE_EQ(e._Miu[0][j], 10.0 + d->trait_centre(0, j));  // the fit's mean and the trait's constant
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][0], 1.2);
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][1], -0.7);
        EXPECT_DOUBLE_EQ(e._A_se[0][j][1], 0.3);
        EXPECT_EQ(e._QTL_flag[0][j][0], 1);
        EXPECT_EQ(e._QTL_flag[0][j][1], 0);
        // V(P) = 1.2^2 (the code's variance is 1 in a DH) + V(e) 2; the QTL
        // at the level adds nothing.
        EXPECT_NEAR(e._VP_MV[0][j], 3.44, 1e-12);
        EXPECT_NEAR(e._A_rc[0][j][0], 1.44 / 3.44, 1e-12);
        EXPECT_EQ(e._A_rc[0][j][1], 0.0);
        EXPECT_NEAR(e._h2_A_MV[0][j], 1.44 / 3.44, 1e-12);
        EXPECT_NEAR(e._Ve_VP_MV[0][j], 2.0 / 3.44, 1e-12);
    }
    EXPECT_EQ(e._QTL_not_sig[0], (MCIM_S::LVec{1}));
    // A group without QTL: V(P) is V(e).
    EXPECT_DOUBLE_EQ(e._VP_MV[1][0], 2.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP_MV[1][0], 1.0);
    // Each model saw mean, covariate and the two QTL columns, on the lines
    // typed at both QTL.
    ASSERT_EQ(e.seen.size(), 3u);
    ASSERT_EQ(e.seen[0].columns.size(), 4u);
    EXPECT_EQ(e.seen[2].columns.size(), 2u);
    const long kept = 40 - static_cast<long>(e._data->missed_obs(0).size()) - static_cast<long>(e._miss_QTL[0].size());
    EXPECT_EQ(e.seen[0].n, kept);
    for (std::size_t i = 0, r = 0; i < pop.codes.size(); ++i) {
        if (pop.y[i][0] == "." || pop.y[i][1] == "." || pop.codes[i][2] == '.' || pop.codes[i][7] == '.') continue;
        ASSERT_EQ(e.seen[0].columns[2][r], snptest::code(pop.codes[i][2]));
        ASSERT_NEAR(e.seen[0].columns[1][r++], pop.cof[i], 1e-6);  // written with six decimals
    }
    // The effect row: a p-value below the floor prints as 1.000e-300.
    EXPECT_NE(report.find("1.000e-300"), std::string::npos) << report;
}

TEST_F(SnpGroups, ReportNumbersTraitsOverGroupsAndShowsOnlyPValuesWithoutQTL) {
    g_GibbsSmplSize = 100;
    const Groups pop(40, 5, "1+2 3+4+5", false, 5);
    std::unique_ptr<data> d = pop.read("report");
    ChosenMV e(d.get());
    e.est = {10.0};
    e.se = {0.1};
    e.p = {0.0};
    e.comps = {2.0};
    const std::string report = e.fit({{}, {}});
    const std::vector<std::string> lines = testutil::lines_of(report);
    std::vector<std::string> heads;
    for (const std::string& l : lines)
        if (l.rfind("_trait ", 0) == 0 || l.find("_correlation_coefficient:") != std::string::npos ||
            l.rfind("Phen", 0) == 0)
            heads.push_back(l);
    const std::vector<std::string> want = {
        "_Phenomenon_correlation_coefficient:", "Phen             T2", "_Genetic_effects_correlation_coefficient:",
        "_trait 1 T1", "_trait 2 T2", "_Phenomenon_correlation_coefficient:",
        "Phen             T4             T5", "_Genetic_effects_correlation_coefficient:", "_trait 3 T3",
        "_trait 4 T4", "_trait 5 T5"};
    ASSERT_EQ(heads, want) << report;
    // Without QTL a trait shows its P-value list alone.
    EXPECT_EQ(report.find("_1D_effect"), std::string::npos);
    EXPECT_EQ(report.find("_variance_components"), std::string::npos);
    long values = 0;
    for (const std::string& l : lines) values += l == "0.2500";
    EXPECT_EQ(values, 5 * 10);
    // The three-trait blocks: T3's row has two cells, T4's a blank cell
    // first; lines observed once leave the genetic split undefined.
    long rows = 0;
    for (const std::string& l : lines) {
        if (l.rfind("T3 ", 0) == 0) {
            EXPECT_EQ(l.size(), 2u + 30u) << l;
            ++rows;
        }
        if (l.rfind("T4 ", 0) == 0) {
            EXPECT_EQ(l.substr(0, 17), "T4               ") << l;
            EXPECT_EQ(l.size(), 2u + 30u) << l;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 4);
    EXPECT_NE(report.find("T3            ---            ---\n"), std::string::npos);
}

TEST_F(SnpGroups, FactoryBuildsTheGroupEngineForGroupedTraits) {
    const Groups pop(12, 3, "1+2 3", false, 3);
    std::unique_ptr<data> d = pop.read("factory");
    const bool epi = g_MapEpi;
    g_MapEpi = true;  // the default: pairs too
    std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV_I));
    g_MapEpi = false;  // --only-1D
    e.reset(MCIM_creator::maclloc_MCIM_S(d.get()));
    g_MapEpi = epi;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_MV));
    // Two groups, as the data file groups the traits.
    e->init(0);
    EXPECT_EQ(e->_trait_num, 2);
}

// A balanced trial (every line observed twice, no value missing): the
// correlation model's components are the two-way analysis of variance's,
// line (co)variance (MSP lines - MSP residual) / 2 and residual MSP, worked
// here from the records' sums of products.
TEST_F(SnpGroups, GroupCorrelationsOfABalancedTrialAreTheAnalysisOfVariances) {
    const long n = 30;
    Lcg r(19);
    std::vector<std::string> codes;
    std::vector<std::vector<double>> y[2];  // [rep][line][trait]
    std::string ph = "_Population DH\n_Genotypes " + std::to_string(n) + "\n_Observations " +
                     std::to_string(2 * n) +
                     "\n_Chromosomes 1 Chr1\n_TotalMarker 3 3\n_TraitNumber 2 1+2\n_MarkerCode P1=A P2=B\n"
                     "_Environments no\n_Replications yes\n*TraitBegin*\nrep ind T1 T2;\n";
    std::string ge = "ind S1 S2 S3\n";
    for (long i = 0; i < n; ++i) {
        std::string c;
        for (int s = 0; s < 3; ++s) c += r.uniform() < 0.5 ? 'A' : 'B';
        ge += "G" + std::to_string(i + 1) + " " + c[0] + " " + c[1] + " " + c[2] + "\n";
        const double g = snptest::code(c[0]) + (r.uniform() - 0.5), h = 0.6 * snptest::code(c[0]);
        for (int k = 0; k < 2; ++k) {
            const double e = r.uniform() - 0.5;
            y[k].push_back({10.0 + g + e + (r.uniform() - 0.5), 5.0 + h + 0.4 * e + (r.uniform() - 0.5)});
        }
    }
    for (int k = 0; k < 2; ++k)
        for (long i = 0; i < n; ++i) {
            char row[96];
            std::snprintf(row, sizeof row, "R%d G%ld %.6f %.6f;\n", k + 1, i + 1, y[k][i][0], y[k][i][1]);
            ph += row;
            // The values as the file holds them.
            y[k][i][0] = std::round(y[k][i][0] * 1e6) / 1e6;
            y[k][i][1] = std::round(y[k][i][1] * 1e6) / 1e6;
        }
    ph += "*TraitEnd*\n";
    g_QTLMapping = 1;
    const std::string pf = testutil::scratch_file("snp_groups_anova.pheno", ph);
    const std::string gf = testutil::scratch_file("snp_groups_anova.geno", ge);
    std::unique_ptr<data> d = testdoubles::load_snp_population(gf, pf);
    MCIM_S_MV e(d.get());
    e.init(0);
    for (auto* v : {&e._PhenCorr, &e._GeneCorr, &e._ResCorr}) v->assign(1, Vec());
    e.CovComp(0);

    // Sums of products of the line means, the rep means and the records.
    auto mean = [&](long a) {
        double s = 0.0;
        for (int k = 0; k < 2; ++k)
            for (long i = 0; i < n; ++i) s += y[k][i][a];
        return s / (2.0 * n);
    };
    const double m[2] = {mean(0), mean(1)};
    auto components = [&](long a, long b, double& G, double& E) {
        double lines = 0.0, reps = 0.0, total = 0.0;
        for (long i = 0; i < n; ++i)
            lines += 2.0 * ((y[0][i][a] + y[1][i][a]) / 2.0 - m[a]) * ((y[0][i][b] + y[1][i][b]) / 2.0 - m[b]);
        for (int k = 0; k < 2; ++k) {
            double ra = 0.0, rb = 0.0;
            for (long i = 0; i < n; ++i) {
                ra += y[k][i][a] / n;
                rb += y[k][i][b] / n;
                total += (y[k][i][a] - m[a]) * (y[k][i][b] - m[b]);
            }
            reps += n * (ra - m[a]) * (rb - m[b]);
        }
        E = (total - lines - reps) / (n - 1.0);
        G = (lines / (n - 1.0) - E) / 2.0;
    };
    double G1, E1, G2, E2, G12, E12;
    components(0, 0, G1, E1);
    components(1, 1, G2, E2);
    components(0, 1, G12, E12);
    ASSERT_GT(G2, 0.0);
    ASSERT_EQ(e._GeneCorr[0].size(), 1u);
    EXPECT_NEAR(e._GeneCorr[0][0], G12 / std::sqrt(G1 * G2), 1e-6);
    EXPECT_NEAR(e._ResCorr[0][0], E12 / std::sqrt(E1 * E2), 1e-6);
    EXPECT_NEAR(e._PhenCorr[0][0], (G12 + E12) / std::sqrt((G1 + E1) * (G2 + E2)), 1e-6);
}

// Pair engine of groups "1+2 3 4": group 0 with QTL at SNPs 2 and 7 and the
// pair (3, 8), group 1 with a QTL at SNP 5 and no pair, group 2 with
// neither. Columns: mean, QTL..., pair; the model answers A 1.2, -0.7 and
// AA 0.9 in group 0, A 1.2 in group 1, every p below the levels.
TEST_F(SnpGroups, PairEngineReadsEveryTraitsQTLAndPairEffects) {
    g_GibbsSmplSize = 100;
    const Groups pop(40, 4, "1+2 3 4", false, 13);
    std::unique_ptr<data> d = pop.read("pairs_full");
    ChosenGroup<MCIM_S_MV_I> e(d.get());
    e.est = {10.0, 1.2, -0.7, 0.9};
    e.se = {0.1, 0.2, 0.3, 0.15};
    e.p = {0.0, 1e-5, 0.01, 1e-6};
    e.comps = {0.3, 2.0};
    const std::string report = e.fit({{2, 7}, {5}, {}}, {{{3}, {8}}, {{}, {}}, {{}, {}}});

    for (long j = 0; j < 2; ++j) {
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][0], 1.2);
        EXPECT_DOUBLE_EQ(e._A_eff[0][j][1], -0.7);
        EXPECT_DOUBLE_EQ(e._AA_eff[0][j][0], 0.9);
        EXPECT_DOUBLE_EQ(e._AA_se[0][j][0], 0.15);
        EXPECT_EQ(e._epi_flag[0][j][0], 1);
        // V(P) = 1.2^2 + 0.7^2 + 0.9^2 + V(e) 2 (every code variance 1 in a DH).
        const double VP = 1.44 + 0.49 + 0.81 + 2.0;
        EXPECT_NEAR(e._VP_MV[0][j], VP, 1e-12);
        EXPECT_NEAR(e._h2_A_MV[0][j], (1.44 + 0.49) / VP, 1e-12);
        EXPECT_NEAR(e._AA_rc[0][j][0], 0.81 / VP, 1e-12);
        EXPECT_NEAR(e._h2_I_MV[0][j], 0.81 / VP, 1e-12);
        EXPECT_NEAR(e._h2_A_AA_MV[0][j], (1.44 + 0.49 + 0.81) / VP, 1e-12);
        EXPECT_NEAR(e._Ve_VP_MV[0][j], 2.0 / VP, 1e-12);
    }
    EXPECT_TRUE(e._epi_not_sig[0].empty());
    // The model's last column is the pair's product of codes, on the lines
    // typed at all four SNPs.
    ASSERT_EQ(e.seen[0].columns.size(), 4u);
    for (std::size_t i = 0, r = 0; i < pop.codes.size(); ++i) {
        const std::string& c = pop.codes[i];
        if (pop.y[i][0] == "." || pop.y[i][1] == "." || c[2] == '.' || c[7] == '.' || c[3] == '.' || c[8] == '.')
            continue;
        ASSERT_LT(r, e.seen[0].columns[3].size());
        ASSERT_EQ(e.seen[0].columns[3][r++], snptest::code(c[3]) * snptest::code(c[8])) << "line " << i;
    }
    // No pair: h^2(I) 0 and h^2(A+AA) = h^2(A).
    EXPECT_NEAR(e._VP_MV[1][0], 3.44, 1e-12);
    EXPECT_EQ(e._h2_I_MV[1][0], 0.0);
    EXPECT_EQ(e._h2_A_AA_MV[1][0], e._h2_A_MV[1][0]);
    EXPECT_TRUE(e._AA_eff[1][0].empty());
    // Neither: V(P) = V(e).
    EXPECT_DOUBLE_EQ(e._VP_MV[2][0], 2.0);
    EXPECT_DOUBLE_EQ(e._Ve_VP_MV[2][0], 1.0);
    // The variance block carries h^2(I); no p-value lists.
    EXPECT_NE(report.find("h^2(A)         h^2(I)         V(e)/V(P)"), std::string::npos) << report;
    EXPECT_EQ(report.find("P_Value"), std::string::npos);
    // The five-line variant: the totals of the rows the group has, by hand
    // 1.93 / 4.74, 0.81 / 4.74 and 2.74 / 4.74; nothing for a group without
    // rows.
    e.OutputVarcomp(4, 15);
    const std::string& v = e._var_comp_str[0][1];
    const std::string tail = "h^2(A)         h^2(I)         h^2(A+AA)      \n"
                             "0.4072         0.1709         0.5781         \n";
    ASSERT_GE(v.size(), tail.size());
    EXPECT_EQ(v.substr(v.size() - tail.size()), tail) << v;
    EXPECT_EQ(e._var_comp_str[2][0].substr(e._var_comp_str[2][0].size() - 3), "\n\n\n");
}

// Groups "1+2 3": group 0 with a QTL at SNP 2 and the pair (3, 8) whose p is
// at the level (no row, the head line all the same), group 1 with the pair
// (4, 9) alone (a row, but no variance block without QTL).
TEST_F(SnpGroups, PairTablesOfEveryTrait) {
    g_GibbsSmplSize = 100;
    const Groups pop(40, 3, "1+2 3", false, 17);
    std::unique_ptr<data> d = pop.read("pairs_report");
    ChosenGroup<MCIM_S_MV_I> e(d.get());
    e.est = {10.0, 1.1, 0.8};
    e.se = {0.1, 0.2, 0.3};
    e.p = {0.0, 1e-5, g_SL_QTL};
    e.comps = {2.0};
    const std::string report = e.fit({{2}, {}}, {{{3}, {8}}, {{4}, {9}}});
    const std::vector<std::string> lines = testutil::lines_of(report);
    auto at = [&](const std::string& l) {
        return static_cast<long>(std::find(lines.begin(), lines.end(), l) - lines.begin());
    };
    const std::string head = "QTL_i     SNPID_i     QTL_j     SNPID_j     AA          SE          P-Value     ";
    for (const char* trait : {"_trait 1 T1", "_trait 2 T2"}) {
        const long k = at(trait);
        ASSERT_LT(k + 12, static_cast<long>(lines.size())) << report;
        EXPECT_EQ(lines[k + 1].rfind("_variance_components", 0), 0u) << report;
        const long e2 = static_cast<long>(std::find(lines.begin() + k, lines.end(), "_2D_effect") - lines.begin());
        ASSERT_LT(e2 + 2, static_cast<long>(lines.size()));
        EXPECT_EQ(lines[e2 + 1], head);
        EXPECT_EQ(lines[e2 + 2], "") << "no row at the level";
    }
    EXPECT_EQ(e._epi_flag[0][0][0], 0);
    EXPECT_EQ(e._epi_not_sig[0], (MCIM_S::LVec{0}));
    // Group 1: the pair's row and heritability, no variance block, no 1D table.
    const long k = at("_trait 3 T3");
    ASSERT_LT(k + 8, static_cast<long>(lines.size())) << report;
    EXPECT_EQ(lines[k + 1], "_2D_effect");
    EXPECT_EQ(lines[k + 2], head);
    EXPECT_EQ(lines[k + 3].substr(0, 35), "1-5       S5          2-5       S10") << lines[k + 3];
    EXPECT_EQ(lines[k + 5], "_2D_heritability");
    EXPECT_EQ(report.find("_2D_heritability"), report.rfind("_2D_heritability"));
    EXPECT_EQ(report.find("_1D_effect", report.find("_trait 3 T3")), std::string::npos);
    EXPECT_EQ(report.find("_variance_components", report.find("_trait 3 T3")), std::string::npos);
}

// Superior genotypes of a group worked by hand: a QTL at SNP 2 (A 1) and
// the pair (2, 7) (AA 2) give the loci SNP 2 and SNP 7, P1 = 1 + 2 = 3,
// P2 = -1 + 2 = 1, SuperiorLine(+) 3 at QQ QQ and SuperiorLine(-) -3 at
// qq QQ. The second trait has both effects of opposite sign (P1 -3, P2 -1):
// its searches start from the first trait's codes and leave qq QQ (+3) and
// QQ QQ (-3), the genotypes both traits' texts show. The first trait's pair
// has its p exactly at g_SL_effect and still counts. Group "3" has the pair
// (4, 9) (AA 1) and no QTL: its loci are the pair's SNPs, P1 = P2 = 1,
// SuperiorLine(+) 1 at QQ QQ, SuperiorLine(-) -1 at qq QQ; group "4" has
// neither.
TEST_F(SnpGroups, SuperiorGenotypesOfAGroupWorkedByHand) {
    g_GibbsSmplSize = 100;
    const long precision = g_precision;
    g_precision = 4;
    const Groups pop(40, 4, "1+2 3 4", false, 19);
    std::unique_ptr<data> d = pop.read("sup_gen");
    ChosenGroup<MCIM_S_MV_I> e(d.get());
    e.est = {10.0, 1.0, 2.0};
    e.se = {0.1, 0.1, 0.1};
    e.p = {0.0, 1e-6, 1e-6};
    e.comps = {2.0};
    e.fit({{2}, {}, {}}, {{{2}, {7}}, {{4}, {9}}, {{}, {}}});
    e._AA_p[0][0][0] = g_SL_effect;
    e._A_eff[0][1][0] = -1.0;
    e._AA_eff[0][1][0] = -2.0;
    e.SupGenPre();
    EXPECT_EQ(e._gen_SNP[0], (MCIM_S::LVec{2, 7}));
    const std::vector<Vec> P1{{3.0, -3.0}, {1.0}, {0.0}}, P2{{1.0, -1.0}, {1.0}, {0.0}},
        plus{{3.0, 3.0}, {1.0}, {0.0}}, minus{{-3.0, -3.0}, {-1.0}, {0.0}};
    EXPECT_EQ(e._GenVal_P1, P1);
    EXPECT_EQ(e._GenVal_P2, P2);
    EXPECT_EQ(e._GenVal_SupLine_plus, plus);
    EXPECT_EQ(e._GenVal_SupLine_minus, minus);
    EXPECT_EQ(e._SL_plus_gen[0], (MCIM_S::LVec{1, 0}));
    EXPECT_EQ(e._SL_minus_gen[0], (MCIM_S::LVec{0, 0}));
    EXPECT_EQ(e._gen_SNP[1], (MCIM_S::LVec{4, 9}));
    EXPECT_EQ(e._SL_minus_gen[1], (MCIM_S::LVec{1, 0}));
    const std::string& pair_only = e._sup_gen_str[1][0];
    EXPECT_NE(pair_only.find("1-5       QQ        qq        \n2-5       QQ        QQ        \n"), std::string::npos)
        << pair_only;
    const std::string genotypes = "\n_superior_genotype\n"
                                  "QTL       GSL(+)    GSL(-)    \n"
                                  "1-3       qq        QQ        \n"
                                  "2-3       QQ        QQ        \n";
    EXPECT_EQ(e._sup_gen_str[0][0], "_genotype_value\n"
                                    "Entry               G              \n"
                                    "P1                  3.0000         \n"
                                    "P2                  1.0000         \n"
                                    "SuperiorLine(+)     3.0000         \n"
                                    "SuperiorLine(-)     -3.0000        \n" +
                                        genotypes);
    EXPECT_NE(e._sup_gen_str[0][1].find("P1                  -3.0000        \n"), std::string::npos);
    EXPECT_NE(e._sup_gen_str[0][1].find(genotypes), std::string::npos);
    // A group without QTL and pairs gets no text; the report shows the
    // texts when asked for.
    EXPECT_TRUE(e._sup_gen_str[2].empty());
    const bool sup = g_SupGenPre;
    g_SupGenPre = true;
    std::ostringstream os;
    e.output(os, 4, 15, false, false);
    g_SupGenPre = sup;
    const std::string report = os.str();
    const std::size_t t2 = report.find("_trait 2 T2"), t3 = report.find("_trait 3 T3"),
                      t4 = report.find("_trait 4 T4");
    EXPECT_LT(report.find("_genotype_value", report.find("_2D_heritability", t2)), t3) << report;
    EXPECT_LT(report.find("_genotype_value", t3), t4) << report;
    EXPECT_EQ(report.find("_genotype_value", t4), std::string::npos);
    // A p-value just above the level takes the pair out: P1 1, P2 -1.
    e._AA_eff[0][0][0] = 2.0;
    e._AA_p[0][0][0] = std::nextafter(g_SL_effect, 1.0);
    e.SupGenPre();
    EXPECT_EQ(e._GenVal_P1[0][0], 1.0);
    EXPECT_EQ(e._GenVal_P2[0][0], -1.0);
    g_precision = precision;
}

// Individual values of a group worked by hand from the genotype codes: 25
// lines typed for both traits (line 4 lacks trait 2), value = a x(SNP 2) +
// 0.5 x(SNP 3) x(SNP 8), a = 1 for trait 1; trait 2's A has its p above
// g_SL_effect (a = 0, so its parents are equal). Listings at the shares 1,
// 0.1 and 0.29.
TEST_F(SnpGroups, IndividualValuesOfAGroupWorkedByHand) {
    g_GibbsSmplSize = 100;
    const long precision = g_precision;
    const double scale = g_IndiGenScale;
    g_precision = 4;
    const Groups pop(26, 3, "1+2 3", false, 23);
    std::unique_ptr<data> d = pop.read("indi_gen");
    ChosenGroup<MCIM_S_MV_I> e(d.get());
    e.est = {10.0, 1.0, 0.5};
    e.se = {0.1, 0.1, 0.1};
    e.p = {0.0, 1e-6, 1e-6};
    e.comps = {2.0};
    e.fit({{2}, {}}, {{{3}, {8}}, {{}, {}}});

    struct Row {
        std::string name;
        double value[2], qtl[2], pair;
    };
    std::vector<Row> hand;
    for (std::size_t i = 0; i < pop.codes.size(); ++i) {
        if (pop.y[i][0] == "." || pop.y[i][1] == ".") continue;
        const std::string& c = pop.codes[i];
        const double pair = 0.5 * snptest::code(c[3]) * snptest::code(c[8]);
        const double a = snptest::code(c[2]);
        hand.push_back({"G" + std::to_string(i + 1), {a + pair, pair}, {a, 0.0}, pair});
    }
    ASSERT_EQ(hand.size(), 25u);
    // The n lines from skip lines after the first line beginning with mark.
    auto rows_after = [](const std::string& text, const std::string& mark, std::size_t skip, std::size_t n) {
        std::vector<std::string> out;
        const std::vector<std::string> lines = testutil::lines_of(text);
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
        for (auto it = at == lines.end() ? at : at + static_cast<long>(skip); it < lines.end() && out.size() < n; ++it)
            out.push_back(*it);
        return out;
    };
    auto name_of = [](const std::string& row) { return row.substr(0, row.find('\t')); };
    auto ranked = [&](long j, bool descending) {
        std::vector<Row> r = hand;
        std::stable_sort(r.begin(), r.end(), [&](const Row& a, const Row& b) {
            return descending ? a.value[j] > b.value[j] : a.value[j] < b.value[j];
        });
        return r;
    };
    e._A_p[0][1][0] = 0.5;
    for (const double share : {1.0, 0.1, 0.29}) {
        g_IndiGenScale = share;
        e._A_eff[0][1][0] = 1.0;
        e.IndiGenPre();
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE("share " + std::to_string(share) + " trait " + std::to_string(j + 1));
            ASSERT_EQ(e._indi_gen_num[0][j], 25);
            for (std::size_t r = 0; r < hand.size(); ++r) {
                EXPECT_EQ(e._indi_names[0][r], hand[r].name);
                EXPECT_NEAR(e._indi_gen_val[0][j][r], hand[r].value[j], 1e-12);
                EXPECT_NEAR(e._indi_QTL_val_MV[0][j][0][r], hand[r].qtl[j], 1e-12);
                EXPECT_NEAR(e._indi_epi_val_MV[0][j][0][r], hand[r].pair, 1e-12);
            }
            const double a = j == 0 ? 1.0 : 0.0;
            EXPECT_EQ(e._indi_gen_val_P1[0][j], (Vec{a + 0.5, a, 0.5}));
            EXPECT_EQ(e._indi_gen_val_P2[0][j], (Vec{-a + 0.5, -a, 0.5}));
            const std::string& text = e._indi_gen_str[0][j];
            // The fit's mean 10 and the trait's constant.
            char mean[64];
            std::snprintf(mean, sizeof mean, "%.4f", 10.0 + d->trait_centre(0, j));
            ASSERT_EQ(text.rfind("_individual_genotype_value\n_general           Mean: " + std::string(mean) + "\n", 0), 0u)
                << text;
            if (share == 1.0) {
                // Both parents, then every record in observation order.
                const std::vector<std::string> rows = rows_after(text, "Entry      G", 1, 27);
                ASSERT_EQ(rows.size(), 27u) << text;
                EXPECT_EQ(rows[0].rfind("P1", 0), 0u);
                EXPECT_EQ(rows[1].rfind("P2", 0), 0u);
                for (std::size_t r = 0; r < 25; ++r) {
                    EXPECT_EQ(name_of(rows[2 + r]), hand[r].name);
                    EXPECT_NEAR(std::stod(rows[2 + r].substr(rows[2 + r].find('\t') + 1)), hand[r].value[j], 1e-4);
                }
                continue;
            }
            // 25 x 0.1 = 2.5 gives 2 rows; 0.29 is stored below 29 %: "28"
            // and 7 rows (25 x 0.29 = 7.25).
            const std::size_t k = share == 0.1 ? 2 : 7;
            const std::string pct = share == 0.1 ? "10" : "28";
            // Equal parents' totals show P2 in both listings.
            const char* better = j == 0 ? "P1" : "P2";
            const std::vector<std::string> high = rows_after(text, "_for_" + pct + "%_highest_value", 2, k + 2);
            const std::vector<std::string> low = rows_after(text, "_for_" + pct + "%_lowest_value", 2, k + 1);
            ASSERT_EQ(high.size(), k + 2) << text;
            ASSERT_EQ(low.size(), k + 1) << text;
            EXPECT_EQ(high[0].rfind(better, 0), 0u) << text;
            EXPECT_EQ(low[0].rfind("P2", 0), 0u) << text;
            EXPECT_EQ(high[k + 1], "") << "the highest listing has k rows";
            const std::vector<Row> down = ranked(j, true), up = ranked(j, false);
            for (std::size_t r = 0; r < k; ++r) {
                EXPECT_EQ(name_of(high[1 + r]), down[r].name) << text;
                EXPECT_EQ(name_of(low[1 + r]), up[r].name) << text;
            }
            EXPECT_EQ(text.size(), text.find(low[k]) + low[k].size() + 1) << "the lowest listing ends the text";
        }
        // The group without QTL and pairs has no text.
        EXPECT_EQ(e._indi_gen_str[1], (std::vector<std::string>{""}));
    }
    g_IndiGenScale = scale;
    g_precision = precision;
}

// Repeated records of one individual among equal values are listed once,
// by the names of the group's own observations; different individuals
// with equal values both remain.
TEST_F(SnpGroups, OrderOfIndividualValuesUsesEachGroupsNames) {
    const Groups pop(20, 3, "1+2 3", false, 29);
    std::unique_ptr<data> d = pop.read("indi_sort");
    MCIM_S_MV e(d.get());
    e._trait_num = 2;
    e._grp_trait_num = {2, 1};
    e._indi_names = {{"a", "b", "a", "c"}, {"x", "y"}};
    MCIM_S_MV::Order3 order{{{{0, 1, 2, 3}, {}}, {{0, 1, 2, 3}, {}}}, {{{0, 1}, {}}}};
    MCIM_S::LMat counts{{4, 4}, {2}};
    e.SortIndiGenVal({{{1.0, 2.0, 1.0, 2.0}, {5.0, 5.0, 5.0, 5.0}}, {{3.0, 3.0}}}, order, counts);
    // Ascending, the second record of "a" dropped; list 1 reversed per run
    // of equal values, so reading it from its end lists ties in list 0's
    // order.
    EXPECT_EQ(order[0][0], (MCIM_S::LMat{{0, 1, 3}, {0, 3, 1}}));
    EXPECT_EQ(order[0][1], (MCIM_S::LMat{{0, 1, 3}, {3, 1, 0}}));
    EXPECT_EQ(order[1][0], (MCIM_S::LMat{{0, 1}, {1, 0}}));
    EXPECT_EQ(counts, (MCIM_S::LMat{{3, 3}, {2}}));
}

// The pair scan of a group: every pair's joint F equals Wilks' lambda done
// apart on the lines typed at both SNPs, and the grid is the same for 1, 2
// and 7 threads.
TEST_F(SnpGroups, PairScanOfAGroupEqualsWilksLambdaForAnyThreadCount) {
    const Groups pop(48, 3, "1+2 3", false, 23);
    std::unique_ptr<data> d = pop.read("pairs_scan");
    const bool full = g_2D_scan;
    g_2D_scan = true;
    auto grid = [&](long threads) {
        g_Threads = threads;
        MCIM_S_MV_I e(d.get());
        e.init(0);
        e._snp_num = d->ttl_mk_num();
        e._QTL_SNP.assign(2, MCIM_S::LVec());
        e.ObtainMissIndi_1D();
        e.candi_itvl_pair(e._candi_pair);
        e.scan_2D();
        std::vector<Vec> F;
        for (long t = 0; t < 2; ++t) {
            F.emplace_back();
            for (long i = 0; i < 10; ++i)
                for (long j = i + 1; j < 10; ++j) {
                    const auto& A = e._scan_pair[t][0];
                    const auto& B = e._scan_pair[t][1];
                    const long r = static_cast<long>(std::find(A.begin(), A.end(), i) - A.begin());
                    const long c = static_cast<long>(std::find(B.begin(), B.end(), j) - B.begin());
                    F.back().push_back(e._F_2D[t][r][c]);
                }
        }
        return F;
    };
    const std::vector<Vec> one = grid(1);
    g_2D_scan = full;
    long k = 0;
    for (long i = 0; i < 10; ++i)
        for (long j = i + 1; j < 10; ++j, ++k) {
            const double F12 = pop.joint_F({0, 1}, i, j), F3 = pop.joint_F({2}, i, j);
            EXPECT_NEAR(one[0][k], F12, 1e-8 * (1.0 + F12)) << "group 1+2, pair " << i << " " << j;
            EXPECT_NEAR(one[1][k], F3, 1e-8 * (1.0 + F3)) << "group 3, pair " << i << " " << j;
        }
    g_2D_scan = true;
    for (long threads : {2L, 7L}) EXPECT_EQ(grid(threads), one) << threads << " threads";
    g_2D_scan = full;
}

TEST(SnpGroupCorr, CoefficientsAndTheirCells) {
    // Variances 4 and 9, covariance 3: r = 3 / 6.
    const Vec r = TraitCorr::coeff(2, {4.0, 9.0, 3.0}, {true, true});
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    // Three traits in pair order (0,1), (0,2), (1,2); a variance not usable
    // leaves its pairs undefined.
    const Vec r3 = TraitCorr::coeff(3, {1.0, 4.0, 0.0, 1.0, 0.5, 0.2}, {true, true, true});
    EXPECT_DOUBLE_EQ(r3[0], 0.5);
    EXPECT_TRUE(std::isnan(r3[1]));
    EXPECT_TRUE(std::isnan(r3[2]));
    struct Case {
        double r;
        const char* cell;
    } cases[] = {{1.2, "         1.0000"}, {-1.3, "        -1.0000"}, {1.0, "         1.0000"},
                 {-0.25, "        -0.2500"}, {std::nan(""), "            ---"}};
    for (const Case& c : cases) {
        const std::string text = TraitCorr::block({"a", "b"}, 4, 15, "_Phenomenon", "Phen", {c.r});
        EXPECT_EQ(text, std::string("_Phenomenon_correlation_coefficient:\nPhen              b\na") + c.cell + "\n\n")
            << c.r;
    }
}

}  // namespace
