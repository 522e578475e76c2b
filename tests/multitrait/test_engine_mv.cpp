// The engine of trait groups end to end on simulated populations with
// planted effects (tests/data/multitrait/make_fixtures.sh): a DH set of two
// traits, a backcross with sets of two and three traits and a covariate, a
// DH population without QTL; the selector's levelled plot block; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "models/multitrait/MCIM_MV.h"
#include "selection/mk_slct_MV.h"
#include "group_run.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using testutil::lines_of;
using testutil::words;

class GroupEngine : public enginefix::Only1DSettings {};

using grouptest::GroupRun;
using grouptest::map;

// One row of a trait's "_1D_effect" table.
struct Effect {
    long chromosome;
    double position, A, SE;
};

// The effect rows and heritabilities of every "_trait" section, by number.
struct Sections {
    std::map<long, std::string> name;
    std::map<long, std::vector<Effect>> effects;
    std::map<long, std::map<std::string, double>> h2;  // by QTL name
    std::map<long, std::vector<std::string>> lines;
};

Sections sections(const std::string& report) {
    Sections s;
    long trait = 0;
    enum { NONE, EFFECT, H2 } in = NONE;
    for (const std::string& line : lines_of(report)) {
        const std::vector<std::string> w = words(line);
        if (line.rfind("_trait ", 0) == 0) {
            trait = std::stol(w[1]);
            s.name[trait] = w[2];
            in = NONE;
            continue;
        }
        if (line.rfind("_Configuration", 0) == 0) trait = 0;
        if (trait == 0) continue;
        s.lines[trait].push_back(line);
        if (line == "_1D_effect") in = EFFECT;
        else if (line == "_1D_heritability") in = H2;
        else if (w.empty()) in = NONE;
        else if (in == EFFECT && w[0] != "QTL")
            s.effects[trait].push_back({std::stol(w[0]), std::stod(w[2]), std::stod(w[4]), std::stod(w[5])});
        else if (in == H2 && w[0] != "QTL" && w[1] != "---")
            s.h2[trait][w[0]] = std::stod(w[1]);
    }
    return s;
}

const Effect* near(const std::vector<Effect>& rows, long chromosome, double pos, double within) {
    for (const Effect& e : rows)
        if (e.chromosome == chromosome && std::fabs(e.position - pos) <= within) return &e;
    return nullptr;
}

}  // namespace

// DH, one set of two traits with residual correlation -0.5: 2:42 (0.8 and
// 0.6) is found for both traits, 1:30 (0.6 on trait 1) and 3:60 (0.6 on
// trait 2) for their traits; any effect shown for the other trait is near
// 0. h^2(a) of 2:42 is 0.64 / 2.0 = 0.32 and 0.36 / 1.72 = 0.21. The
// report, the scan and its permutation maxima are the same bits at 1, 3 and
// 8 threads.
TEST_F(GroupEngine, PlantedQTLOfATwoTraitSetAnyThreads) {
    GroupRun one;
    map(one, "multitrait/dh_group", 1);
    const Sections s = sections(one.report);
    ASSERT_EQ(s.name.size(), 2u);
    EXPECT_EQ(s.name.at(1), "Trait1");
    EXPECT_EQ(s.name.at(2), "Trait2");
    struct Planted {
        long trait, chromosome;
        double pos, A, h2;
    };
    for (const Planted& p : {Planted{1, 2, 42, 0.8, 0.32}, Planted{2, 2, 42, 0.6, 0.209}, Planted{1, 1, 30, 0.6, -1},
                             Planted{2, 3, 60, 0.6, -1}}) {
        SCOPED_TRACE(testing::Message() << "trait " << p.trait << " at " << p.chromosome << ":" << p.pos);
        ASSERT_TRUE(s.effects.count(p.trait));
        const Effect* e = near(s.effects.at(p.trait), p.chromosome, p.pos, 10.0);
        ASSERT_NE(e, nullptr);
        EXPECT_LE(std::fabs(e->A - p.A), 3 * e->SE);
        if (p.h2 > 0) {
            bool seen = false;
            for (const auto& h : s.h2.at(p.trait))
                if (h.first.rfind(std::to_string(p.chromosome) + "-", 0) == 0) {
                    EXPECT_NEAR(h.second, p.h2, 0.12);
                    seen = true;
                }
            EXPECT_TRUE(seen);
        }
    }
    for (const auto& [trait, chromosome, pos] : {std::tuple<long, long, double>{2, 1, 30}, {1, 3, 60}})
        if (const Effect* e = near(s.effects.at(trait), chromosome, pos, 10.0)) {
            EXPECT_LE(std::fabs(e->A), 3 * e->SE);
        }

    for (long threads : {3L, 8L}) {
        GroupRun other;
        map(other, "multitrait/dh_group", threads);
        EXPECT_EQ(other.report, one.report) << threads;
        EXPECT_EQ(other.e->_F_1D, one.e->_F_1D);
        EXPECT_EQ(other.e->_max_F_1D, one.e->_max_F_1D);
    }
}

// Sets of two and three traits of a backcross with a covariate: the traits
// are numbered 1 to 5 across the sets; a QTL significant for trait 1 only
// is absent from trait 2's table and its peak is cut to the critical value
// in trait 2's plot blocks (scan and selector), trait 1's keep the set's
// profile. The effects are read from their own positions beside the
// covariate: least squares of each trait on the mean, the QTL columns and
// the covariate give the same estimates.
TEST_F(GroupEngine, SetsOfTwoAndThreeTraitsWithCovariate) {
    g_ShowF_val = true;
    GroupRun r;
    map(r, "multitrait/bc_sets", 2);
    const Sections s = sections(r.report);
    const std::vector<std::string> names = {"Trait1", "Trait2", "Trait1", "Trait2", "Trait3"};
    ASSERT_EQ(s.name.size(), names.size());
    for (long k = 1; k <= 5; ++k) EXPECT_EQ(s.name.at(k), names[k - 1]);

    MCIM_MV& e = r.mv();
    ASSERT_EQ(e._set_trait_num, (MCIM::LVec{2, 3}));
    // Phenotypic correlations with the covariate fitted: traits 1 and 2
    // share only the residual correlation 0.3, (0 + 0.3) / (0.36 + 1) = 0.22;
    // traits 1 and 3 also the QTL (1.2 and 0.8, backcross variance 1/4):
    // (0.24 + 0.3) / sqrt(1.36 x 1.16) = 0.43. Left out, the dose (-2.5 x
    // U(0, 2) on every trait, variance 2.08) would give (0.3 + 2.08) /
    // (1.36 + 2.08) = 0.69.
    ASSERT_EQ(e._r_P.size(), 2u);
    EXPECT_NEAR(e._r_P[0][0], 0.22, 0.1);
    ASSERT_EQ(e._r_P[1].size(), 3u);
    EXPECT_NEAR(e._r_P[1][1], 0.43, 0.1);
    // Set 0: the chromosome 1 QTL (1.2 on trait 1, 0 on trait 2) and the
    // chromosome 2 one (trait 2 only).
    long q1 = -1;
    for (long q = 0; q < e._QTL_num[0]; ++q)
        if (r.d->LG(e._QTL_itvl[0][q]) == 0) q1 = q;
    ASSERT_GE(q1, 0);
    EXPECT_EQ(e._QTL_sig[0][0][q1], 1);
    EXPECT_EQ(e._QTL_sig[0][1][q1], 0);
    for (const Effect& row : s.effects.at(2)) EXPECT_NE(row.chromosome, 1);

    // The plot blocks: the values of a "_plot_QTL" block, of a
    // "_plot_interval" block.
    auto block = [&](long trait, const std::string& key) {
        const std::vector<std::string>& L = s.lines.at(trait);
        for (std::size_t i = 0; i < L.size(); ++i)
            if (L[i] == key) {
                const std::size_t values = key == "_plot_QTL" ? i + 4 : i + 3;
                std::vector<std::string> w = words(L[values]);
                w.pop_back();  // ";"
                return w;
            }
        return std::vector<std::string>();
    };
    auto fixed2 = [](double x) {
        std::ostringstream os;
        os.setf(std::ios::fixed);
        os.precision(2);
        os << x;
        return os.str();
    };
    const std::string crit = fixed2(e._crt_F_1D[0]);
    // Trait j's curve is the set's profile but for the stretch around the
    // peak of the QTL it hides, which lies on chromosome `hidden_chr`.
    auto check_curve = [&](long trait, long q, long hidden_chr) {
        const std::vector<std::string> F = block(trait, "_plot_QTL");
        ASSERT_EQ(F.size(), e._F_1D[0].size());
        long changed = 0, peak = -1;
        for (std::size_t k = 0; k < F.size(); ++k) {
            if (e._itvl_1D[0][k] == e._QTL_itvl[0][q] && e._pos_1D[0][k] == e._QTL_pos[0][q]) peak = static_cast<long>(k);
            if (F[k] == fixed2(e._F_1D[0][k])) continue;
            ++changed;
            EXPECT_EQ(F[k], crit);
            EXPECT_GT(e._F_1D[0][k], e._crt_F_1D[0]);
            EXPECT_EQ(r.d->LG(e._itvl_1D[0][k]), hidden_chr);
        }
        ASSERT_GE(peak, 0);
        EXPECT_EQ(F[peak], crit);
        EXPECT_GT(changed, 1);
    };
    long q2 = -1;
    for (long q = 0; q < e._QTL_num[0]; ++q)
        if (r.d->LG(e._QTL_itvl[0][q]) == 1) q2 = q;
    ASSERT_GE(q2, 0);
    EXPECT_EQ(e._QTL_sig[0][0][q2], 0);
    check_curve(2, q1, 0);
    check_curve(1, q2, 1);
    const std::vector<std::string> S1 = block(1, "_plot_interval"), S2 = block(2, "_plot_interval");
    ASSERT_EQ(S1.size(), S2.size());
    EXPECT_NE(S1, S2);

    // Least squares of trait j of set 0 on (mean, QTL columns, dose).
    MCIM::Mat Y;
    r.d->obs(0, Y);
    const MCIM::Mat dose = r.d->cof_data(0);
    for (long j = 0; j < 2; ++j) {
        MCIM::Mat X = {Vec(Y[j].size(), 1.0)};
        for (long q = 0; q < e._QTL_num[0]; ++q) {
            X.emplace_back();
            e.xA(X.back(), 0, e._QTL_itvl[0][q], e._QTL_pos[0][q]);
        }
        X.emplace_back(dose[0].begin(), dose[0].begin() + static_cast<long>(Y[j].size()));
        MCIM::Mat XtX;
        MatFunc::At_A(X, XtX);
        MatFunc::SVDInversion(XtX, 1e-12);
        Vec Xty(X.size(), 0.0), b(X.size(), 0.0);
        for (std::size_t c = 0; c < X.size(); ++c)
            for (std::size_t i = 0; i < Y[j].size(); ++i) Xty[c] += X[c][i] * Y[j][i];
        for (std::size_t c = 0; c < X.size(); ++c)
            for (std::size_t d = 0; d < X.size(); ++d) b[c] += XtX[c][d] * Xty[d];
        EXPECT_NEAR(b.back(), -2.5, 0.3);
        // The Gibbs sample's means stray from least squares by a few
        // thousandths; a misread position would give the covariate's -2.5
        // or another QTL's effect.
        for (long q = 0; q < e._QTL_num[0]; ++q) EXPECT_NEAR(e._A_eff[0][j][q], b[1 + q], 0.02) << j << " " << q;
    }
}

// No QTL anywhere: every trait of the set without effect rows.
TEST_F(GroupEngine, NullPopulationStaysClean) {
    GroupRun r;
    map(r, "multitrait/dh_null", 4);
    const Sections s = sections(r.report);
    EXPECT_EQ(s.name.size(), 2u);
    EXPECT_TRUE(s.effects.empty());
    EXPECT_EQ(r.report.find("_1D_effect"), std::string::npos);
}

// DH lines in three replications, one set of two traits (planted genetic
// correlation 0.48 / sqrt(1.0 x 0.72) = 0.566, phenotypic (0.48 - 0.8) /
// sqrt(2.0 x 1.72) = -0.173, residual -0.8): both correlation blocks open the
// set; the genetic and phenotypic coefficients are near the planted ones
// (the phenotypic one negative); every trait has its superior lines and its
// highest and lowest tenth of individual values, headed by the better and
// the worse parent. 1 and 8 threads give the same report.
TEST_F(GroupEngine, CorrelationsAndPredictionsOfAReplicatedSet) {
    g_SupGenPre = true;  // the data file asks for the individual values
    GroupRun r;
    map(r, "multitrait/dh_reps_corr", 1);
    MCIM_MV& e = r.mv();
    ASSERT_EQ(e._r_G.size(), 1u);
    EXPECT_NEAR(e._r_G[0][0], 0.566, 0.25);
    EXPECT_NEAR(e._r_P[0][0], -0.173, 0.1);
    EXPECT_LT(e._r_P[0][0], 0.0);
    EXPECT_NEAR(e._r_E[0][0], -0.8, 0.1);
    const std::size_t phen = r.report.find("_Phenomenon_correlation_coefficient:");
    const std::size_t gene = r.report.find("_Genetic_effects_correlation_coefficient:");
    const std::size_t first = r.report.find("_trait 1 Trait1");
    EXPECT_LT(phen, gene);
    EXPECT_LT(gene, first);
    EXPECT_EQ(r.report.find("_Gene_by_Environment"), std::string::npos);

    const Sections s = sections(r.report);
    for (long trait : {1L, 2L}) {
        SCOPED_TRACE(trait);
        const std::vector<std::string>& L = s.lines.at(trait);
        long values = 0, genotypes = 0;
        for (std::size_t i = 0; i + 2 < L.size(); ++i) {
            values += L[i] == "_individual_genotype_value";
            genotypes += L[i] == "_superior_genotype";
            // The parents' values are the sums of the kept effects: the
            // planted ones are all positive, so P1 is the better parent.
            if (L[i] == "_for_10%_highest_value") {
                EXPECT_EQ(words(L[i + 2])[0], "P1");
            }
            if (L[i] == "_for_10%_lowest_value") {
                EXPECT_EQ(words(L[i + 2])[0], "P2");
            }
        }
        EXPECT_EQ(values, 1);
        EXPECT_EQ(genotypes, 1);
        ASSERT_EQ(e._P1_indi_val.size(), 1u);
        EXPECT_GT(e._P1_indi_val[0][trait - 1][0], 0.8);
        EXPECT_DOUBLE_EQ(e._P1_indi_val[0][trait - 1][0], e._P1_val[0][trait - 1]);
        EXPECT_EQ(e._indi_num[0][trait - 1], 200);
    }

    GroupRun eight;
    map(eight, "multitrait/dh_reps_corr", 8);
    EXPECT_EQ(eight.report, r.report);
}

// Lines observed once each: their variance cannot be told from the
// residual, so the genetic coefficient is undefined, the phenotypic one is.
TEST_F(GroupEngine, UnreplicatedLinesHaveNoGeneticCorrelation) {
    GroupRun r;
    map(r, "multitrait/dh_null", 1);
    const std::vector<std::string> L = lines_of(r.report);
    std::size_t g = 0;
    while (g < L.size() && L[g] != "_Genetic_effects_correlation_coefficient:") ++g;
    ASSERT_LT(g + 2, L.size());
    EXPECT_EQ(words(L[g + 2]), (std::vector<std::string>{"Trait1", "---"}));
    EXPECT_TRUE(std::isfinite(r.mv()._r_P[0][0]));
    EXPECT_NEAR(r.mv()._r_P[0][0], 0.4, 0.15);  // the residual correlation planted
}

// More trait names than rows of observations (a name holding a blank)
// would index past the rows: refused, naming the group.
TEST(GroupTraitNames, MoreNamesThanRowsRefused) {
    struct Named : data {
        Named() { _trait_name = {"height, grain yield"}; }
    } d;
    EXPECT_EQ(mk_slct_MV::group_trait_names(&d, 0, 3).size(), 3u);
    const std::string msg = testutil::thrown_message([&] { mk_slct_MV::group_trait_names(&d, 0, 2); });
    EXPECT_NE(msg.find("\"height, grain yield\""), std::string::npos) << msg;
}

// The selector's plot block with listed peaks levelled: the stretch above
// the critical F around a listed interval, judged on the unchanged curve
// (a second listed interval of the same stretch changes nothing more),
// never past the last interval of a linkage group; an interval at exactly
// the critical F is levelled alone; one below it or not in the list of
// intervals changes nothing.
TEST_F(GroupEngine, SelectorLevelsListedPeaks) {
    struct Probe : mk_slct_MV {
        explicit Probe(data* d) : mk_slct(d), mk_slct_MV(d) {}
        void set(const Vec& F, double crit) {
            _itvl.clear();
            for (long s = 1; s <= _data->ttl_mk_num(); ++s)
                if (!_data->right_LG_edge(s)) _itvl.push_back(s);
            _F_1D = {F};
            _F_crt_1D = {crit};
        }
        std::vector<std::string> curve(const std::vector<long>& listed) const {
            std::ostringstream os;
            output(0, listed, os, 1);
            std::vector<std::string> w = words(lines_of(os.str())[3]);
            w.pop_back();
            return w;
        }
    };
    auto d = enginefix::read_population("multitrait/bc_sets");  // 3 x 8 markers: intervals 1-7, 9-15, 17-23
    Probe p(d.get());
    //        interval  1  2  3  4  5  6  7 |  9 10 11 12 13 14 15 | 17 ...
    const Vec F = {1, 6, 8, 9, 7, 6, 6, 7, 6, 2, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    p.set(F, 5.0);
    using S = std::vector<std::string>;
    const S plain = p.curve({});
    EXPECT_EQ(plain[3], "9.0");
    S a = p.curve({4});  // the stretch of intervals 2 to 7 stops at the group's end: 9 keeps 7.0
    EXPECT_EQ(a, (S{"1.0", "5.0", "5.0", "5.0", "5.0", "5.0", "5.0", "7.0", "6.0", "2.0", "5.0", "1.0", "1.0", "1.0",
                    "1.0", "1.0", "1.0", "1.0", "1.0", "1.0", "1.0"}));
    EXPECT_EQ(p.curve({4, 6}), a);
    S b = p.curve({10});  // the stretch 9..10 stops at the group's start: 7 keeps 6.0
    S want = plain;
    want[7] = want[8] = "5.0";
    EXPECT_EQ(b, want);
    EXPECT_EQ(p.curve({9}), want);
    EXPECT_EQ(p.curve({11}), plain);     // below the critical F
    EXPECT_EQ(p.curve({12}), plain);     // at the critical F, no neighbour above it
    EXPECT_EQ(p.curve({8, 99}), plain);  // no such intervals
}
