// Epistatic pairs in backcrosses: a pure additive-by-additive pair (trait +=
// i x u1 x u2 with u = +1 for the P1 type and -1 for the heterozygote, no
// main effect of either locus) is found by the default run, its AA is close to
// i as in a DH population, and its heritability is AA^2 / V(P) (the centred
// code has variance 1). Backcrosses without a pair report none.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "test_util.h"

namespace {

struct PairRow {
    std::string qi, qj;
    double pi = 0, pj = 0, aa = 0, h2 = 0, vp = 0;
};

// The first pair of the report: its positions and AA, its h^2(aa) and the
// phenotypic variance. Fails the test when the report shows no pair.
PairRow first_pair(const std::string& rep) {
    PairRow r;
    const std::size_t head = rep.find("_2D_effect\nQTL_i");
    EXPECT_NE(head, std::string::npos) << rep;
    if (head == std::string::npos) return r;
    const std::size_t row = rep.find('\n', head + 11) + 1;
    std::istringstream cells(rep.substr(row, rep.find('\n', row) - row));
    std::string li, ri, lj, rj;
    cells >> r.qi >> li >> r.pi >> ri >> r.qj >> lj >> r.pj >> rj >> r.aa;
    const std::size_t h = rep.find("_2D_heritability");
    const std::size_t hrow = rep.find('\n', rep.find('\n', h) + 1) + 1;
    std::istringstream hcells(rep.substr(hrow, rep.find('\n', hrow) - hrow));
    std::string a, b;
    hcells >> a >> b >> r.h2;
    const std::string vp_key = "phenotypic variance: ";
    r.vp = std::stod(rep.substr(rep.find(vp_key) + vp_key.size()));
    return r;
}

// The default run of tests/data/epistasis/<name> on two threads and its
// first pair; fails the test when the run fails or shows no pair.
PairRow run_first_pair(const std::string& name) {
    const std::string base = testutil::data_path("epistasis/" + name);
    testutil::VarnexRun run = testutil::run_varnex(
        {"--map", base + ".map", "--txt", base + ".txt", "--threads", "2"}, "pairs_" + name + ".pre");
    EXPECT_EQ(run.status, 0) << run.console;
    return first_pair(run.report);
}

}  // namespace

// Both files plant AA 0.5 at 1@35 x 3@52 and an additive QTL at 2@42; the
// second is observed in two environments.
TEST(BackcrossPairs, PurePairFoundWithTheAAOfADHPopulation) {
    for (const char* name : {"bc_pair", "bc_pair_env2"}) {
        SCOPED_TRACE(name);
        const PairRow r = run_first_pair(name);
        EXPECT_EQ(r.qi.substr(0, 2), "1-");
        EXPECT_EQ(r.qj.substr(0, 2), "3-");
        EXPECT_LE(std::fabs(r.pi - 35.0), 10.0);
        EXPECT_LE(std::fabs(r.pj - 52.0), 10.0);
        // Planted 0.5 on codes +1/-1; the indicator codes 1/0 would report
        // about four times that.
        EXPECT_NEAR(r.aa, 0.5, 0.2);
        // Variance of a product of two centred codes: 1 x 1.
        EXPECT_NEAR(r.h2, r.aa * r.aa / r.vp, 2e-3);
    }
}

namespace {

// The default run of a population with single-locus QTL only: the QTL are
// reported and no pair.
void ExpectNoPair(const char* base, const char* out) {
    SCOPED_TRACE(base);
    const std::string b = testutil::data_path(base);
    testutil::VarnexRun run = testutil::run_varnex({"--map", b + ".map", "--txt", b + ".txt", "--threads", "2"}, out);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.report.find("_1D_effect"), std::string::npos);
    EXPECT_EQ(run.report.find("_2D_effect"), std::string::npos) << run.report;
}

}  // namespace

// Backcrosses with single-locus QTL only.
TEST(BackcrossPairs, NoPairWithoutOne) {
    for (const char* base : {"engine/bc_qtl", "report/bc_small"}) ExpectNoPair(base, "bcpair_null.pre");
}

// A DH population and an F2 with a single-locus QTL each: their pairs are
// swept marker by marker (AA only, and AA, AD, DA, DD) and none is kept.
TEST(PairSelection, NoPairWithoutOneInDHAndF2) {
    for (const char* base : {"selection/dh_one_qtl", "dominance/f2_one_qtl"}) ExpectNoPair(base, "pair_null.pre");
}

// The pair tests take their degrees of freedom from one pair's test; where
// the last intervals of the map show no recombinant that pair tests nothing,
// and its zero degrees of freedom once left every pair without a threshold.
// The fixture plants AA 0.8 at 1@35 x 2@46 (DH, 150 lines, no single-locus
// QTL); chromosome 3 ends in three markers with the same genotypes.
TEST(PairSelection, FoundWhenTheLastIntervalsShowNoRecombinant) {
    const PairRow r = run_first_pair("dh_pair_last_alike");
    EXPECT_EQ(r.qi.substr(0, 2), "1-");
    EXPECT_EQ(r.qj.substr(0, 2), "2-");
    EXPECT_LE(std::fabs(r.pi - 35.0), 10.0);
    EXPECT_LE(std::fabs(r.pj - 46.0), 10.0);
    EXPECT_NEAR(r.aa, 0.8, 0.2);
}
