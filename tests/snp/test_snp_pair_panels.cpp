// The default SNP run on simulated panels of more than 447 SNPs, where the
// pair scan's critical p falls below 1e-8: an AA pair planted on doubled-
// haploid panels of SNPs 1.5, 0.5 and 0.15 cM apart, and on RIL, F2 and
// backcross panels, is reported once, within 10 cM of its two loci, and a
// panel without any pair reports none. The null panel of
// 10,000 SNPs over 20 replicates runs only with VARNEX_LONG_TESTS=1 (the
// CTest label "long").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "snp_util.h"
#include "test_util.h"

namespace {

struct Panel {
    std::string population = "DH";  // DH, RIL (selfed), F2 or BC1
    long chromosomes = 2, snps = 250, lines = 200;
    double spacing = 1.5;  // cM
    double aa = 0.0;       // planted on SNP 60 of chromosome 1 and SNP 180 of chromosome 2
    unsigned long long seed = 1;
};

const long kFirst = 60, kSecond = 180;

// Lines walked along every chromosome (Haldane; a RIL's chromosomes by
// the selfed lines' 2r / (1 + 2r) a step, an F2's two gametes each by r),
// 1% missing genotypes, residuals N(0, 1). The pair adds AA xA_i xA_j, xA
// being 1, 0 and -1 for A, H and B (a backcross's centred +1/2 and -1/2 for
// A and H).
snptest::Pop simulate(const Panel& p) {
    snptest::Pop pop;
    pop.population = p.population;
    pop.per_chr.assign(static_cast<std::size_t>(p.chromosomes), p.snps);
    snptest::Lcg rng(p.seed);
    double r = 0.5 * (1.0 - std::exp(-2.0 * p.spacing / 100.0));
    if (p.population == "RIL") r = 2.0 * r / (1.0 + 2.0 * r);
    const bool f2 = p.population == "F2", bc = p.population == "BC1";
    for (long i = 0; i < p.lines; ++i) {
        std::string c;
        for (long chr = 0; chr < p.chromosomes; ++chr) {
            // A DH's draws as before: the second gamete is an F2's alone.
            int a = rng.uniform() < 0.5;
            int b = f2 && rng.uniform() < 0.5;
            if (bc) b = 1;  // the recurrent parent's gamete
            for (long k = 0; k < p.snps; ++k) {
                if (k > 0 && rng.uniform() < r) a = 1 - a;
                if (f2 && k > 0 && rng.uniform() < r) b = 1 - b;
                c += !f2 && !bc ? (a ? 'A' : 'B') : a + b == 2 ? 'A' : a + b == 1 ? 'H' : 'B';
            }
        }
        const double u1 = rng.uniform(), u2 = rng.uniform();
        const double e = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(6.283185307179586 * u2);
        const double shift = bc ? 0.5 : 0.0;
        const double xi = snptest::code(c[kFirst]) - shift;
        const double xj = snptest::code(c[p.snps + kSecond]) - shift;
        const double y = 10.0 + p.aa * xi * xj + e;
        for (char& ch : c)
            if (rng.uniform() < 0.01) ch = '.';
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(y));
    }
    return pop;
}

// The pairs of the report's "_2D_effect" table as (chromosome, SNP) labels.
struct Found {
    long ci, si, cj, sj;
};

std::vector<Found> pairs_of(const std::string& report) {
    std::vector<Found> out;
    const std::vector<std::string> lines = testutil::lines_of(report);
    const long head = testutil::find_line(lines, "_2D_effect");
    if (head < 0) return out;
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
        const std::vector<std::string> w = testutil::words(lines[i]);
        if (w.size() < 3) continue;
        Found f{};
        f.ci = std::stol(w[0].substr(0, w[0].find('-')));
        f.si = std::stol(w[0].substr(w[0].find('-') + 1));
        f.cj = std::stol(w[2].substr(0, w[2].find('-')));
        f.sj = std::stol(w[2].substr(w[2].find('-') + 1));
        out.push_back(f);
    }
    return out;
}

std::vector<Found> map_panel(const Panel& p, const std::string& tag) {
    const snptest::Pop pop = simulate(p);
    const std::string ph = testutil::scratch_file("panel_" + tag + ".pheno", pop.phen());
    const std::string ge = testutil::scratch_file("panel_" + tag + ".geno", pop.geno());
    const testutil::VarnexRun r =
        testutil::run_varnex({"--VNX", "1", "--map", ge, "--txt", ph, "--threads", "8"}, "panel_" + tag + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    return pairs_of(r.report);
}

TEST(SnpPairPanels, PlantedPairFoundAtEverySpacing) {
    // The design: 500 lines, AA 0.45 and unit residuals, t about 10,
    // far beyond the critical p of 500 SNPs (8e-9), so every replicate must
    // show it. (With 200 lines SNPs 0.15 cM apart carry the pair's signal
    // some 10 cM along a chromosome: the peak may lie just beyond.) In an F2
    // the product xA_i xA_j has a quarter of a DH's variance: AA 0.9 gives
    // the pair the DH's share of the variance, and its test has 4 degrees
    // of freedom (AA, AD, DA, DD); in a backcross it has a sixteenth, so AA
    // 1.8. Each planted pair must be reported exactly once: a second peak
    // along the pair's ridge (an F2's, nine SNPs from the first, once in
    // three replicates) tests the same two loci again.
    struct Design {
        const char* population;
        double spacing, aa;
    };
    const std::vector<Design> designs = {{"DH", 1.5, 0.45}, {"DH", 0.5, 0.45}, {"DH", 0.15, 0.45},
                                         {"RIL", 0.5, 0.45}, {"RIL", 0.15, 0.45}, {"F2", 0.5, 0.9},
                                         {"F2", 0.15, 0.9}, {"BC1", 0.5, 1.8}};
    for (const Design& d : designs) {
        const double spacing = d.spacing;
        for (unsigned long long rep = 1; rep <= 3; ++rep) {
            Panel p;
            p.population = d.population;
            p.lines = 500;
            p.spacing = spacing;
            p.aa = d.aa;
            p.seed = 1000 * rep + static_cast<unsigned long long>(spacing * 100);
            const std::string at = std::string(d.population) + " spacing " + std::to_string(spacing) +
                                   " replicate " + std::to_string(rep);
            const std::vector<Found> found = map_panel(p, "planted");
            long near = 0;
            const double reach = 10.0 / spacing;  // 10 cM in SNPs
            for (const Found& f : found)
                if (f.ci == 1 && f.cj == 2 && std::fabs(static_cast<double>(f.si - (kFirst + 1))) <= reach &&
                    std::fabs(static_cast<double>(f.sj - (kSecond + 1))) <= reach)
                    ++near;
            std::string listed;
            for (const Found& f : found)
                listed += " " + std::to_string(f.ci) + "-" + std::to_string(f.si) + "x" + std::to_string(f.cj) + "-" +
                          std::to_string(f.sj);
            EXPECT_EQ(near, 1) << at << ", pairs:" << listed;
            EXPECT_EQ(found.size(), 1u) << at << ", pairs:" << listed;
        }
    }
}

TEST(SnpPairPanels, NullPanelOf500SnpsHasNoPair) {
    long with_pair = 0;
    for (unsigned long long rep = 1; rep <= 5; ++rep) {
        Panel p;
        p.spacing = 0.5;
        p.seed = 77 + rep;
        with_pair += map_panel(p, "null500").empty() ? 0 : 1;
    }
    EXPECT_EQ(with_pair, 0);
}

TEST(SnpPairPanels, NullPanelOf10000SnpsHasNoPairIn19Of20) {
    const char* on = std::getenv("VARNEX_LONG_TESTS");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "set VARNEX_LONG_TESTS=1 (CTest label \"long\")";
    long with_pair = 0;
    for (unsigned long long rep = 1; rep <= 20; ++rep) {
        Panel p;
        p.chromosomes = 10;
        p.snps = 1000;
        p.lines = 300;
        p.spacing = 0.15;
        p.seed = 500 + rep;
        with_pair += map_panel(p, "null10k").empty() ? 0 : 1;
    }
    std::cout << "null panels of 10,000 SNPs with a pair: " << with_pair << " of 20\n";
    EXPECT_LE(with_pair, 1);
}

}  // namespace
