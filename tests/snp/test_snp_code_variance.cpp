// The SNP road's heritabilities count each effect's code variance: an
// additive code 1/0 of a backcross has variance 1/4, the additive code
// 1/0/-1 of an F2 1/2, its dominance code (1 for the heterozygote) 1/4, and
// a pair's product of centred codes (+1/-1 in a backcross) 1. The phenotypic
// variance that these contributions add up to is then close to the trait's
// sample variance. A pure backcross pair written as SNP files is found as the
// interval road finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// The words of the line `after` lines below the first line starting with key.
std::vector<std::string> row(const std::string& rep, const std::string& key, int after) {
    std::istringstream in(rep.substr(rep.find(key)));
    std::string line;
    for (int k = 0; k <= after; ++k) std::getline(in, line);
    return testutil::words(line);
}

double num(const std::string& s) { return std::stod(s); }

double phen_var(const std::string& rep) {
    const std::string key = "phenotypic variance: ";
    return std::stod(rep.substr(rep.find(key) + key.size()));
}

// Sample variance of the trait values of a phenotype file (missing "." out).
double sample_variance(const std::string& pheno) {
    std::ifstream in(pheno);
    std::string line;
    std::vector<double> y;
    bool block = false;
    while (std::getline(in, line)) {
        if (line.rfind("*TraitBegin*", 0) == 0) {
            block = true;
            std::getline(in, line);  // the header
            continue;
        }
        if (line.rfind("*TraitEnd*", 0) == 0) break;
        if (!block) continue;
        std::istringstream w(line);
        std::string ind, v;
        w >> ind >> v;
        if (!v.empty() && v.back() == ';') v.pop_back();
        if (v != ".") y.push_back(std::stod(v));
    }
    double m = 0, s = 0;
    for (double v : y) m += v;
    m /= static_cast<double>(y.size());
    for (double v : y) s += (v - m) * (v - m);
    return s / static_cast<double>(y.size() - 1);
}

testutil::VarnexRun snp_run(const std::string& base, const std::string& name, bool only_1D) {
    std::vector<std::string> args = {"--VNX", "1", "--map", base + ".geno", "--txt", base + ".pheno"};
    if (only_1D) args.insert(args.end(), {"--only-1D", "1"});
    return testutil::run_varnex(args, name);
}

}  // namespace

// The printed h^2 against effect^2 x code variance / V(P) (both rounded to
// four decimals in the report), and V(P) against the sample variance (a model
// estimate: within 10%; without the code variances it was twice as large).
// Table: the population, the planted pair (chromosome prefixes, AA, DD; no
// pair: only the 1D stage runs), the additive and the dominance code
// variance (0: no dominance column). f2_pair plants a pure DD interaction
// (on dominance codes +1/2, -1/2): products of the plain codes 1/0 mix the
// dominance main effects into DD and estimated it 0.57 instead of about 1.5.
TEST(SnpCodeVariance, HeritabilitiesOfBackcrossAndF2) {
    const struct {
        const char* base;
        const char *chr_i, *chr_j;
        double aa, dd;
        double cA, cD;
    } cases[] = {{"epistasis/bc_pair", "1-", "3-", 0.5, 0.0, 0.25, 0.0},
                 {"snp/f2_dom", nullptr, nullptr, 0.0, 0.0, 0.5, 0.25},
                 {"snp/f2_pair", "1-", "2-", 1.0, 1.5, 0.5, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const bool pairs = c.chr_i != nullptr;
        const std::string base = testutil::data_path(c.base);
        const testutil::VarnexRun r = snp_run(base, "snp_cv.pre", !pairs);
        ASSERT_EQ(r.status, 0) << r.console;
        const double vp = phen_var(r.report);
        EXPECT_NEAR(vp / sample_variance(base + ".pheno"), 1.0, 0.1);
        const auto a = row(r.report, "_1D_effect", 2), h = row(r.report, "_1D_heritability", 2);
        ASSERT_EQ(a[0], h[0]);
        EXPECT_NEAR(num(h[1]), num(a[2]) * num(a[2]) * c.cA / vp, 2e-4);
        if (c.cD > 0) {
            EXPECT_NEAR(num(h[2]), num(a[5]) * num(a[5]) * c.cD / vp, 2e-4);
        }
        if (!pairs) continue;
        // The planted pair's row: AA (and DD) and their heritabilities, a
        // pair's code variance being the product of its loci's.
        const auto p = row(r.report, "_2D_effect", 2), hp = row(r.report, "_2D_heritability", 2);
        ASSERT_GE(p.size(), 5u) << r.report;
        EXPECT_EQ(p[0].substr(0, 2), c.chr_i);
        EXPECT_EQ(p[2].substr(0, 2), c.chr_j);
        const double cI = c.cD > 0 ? c.cA : 1.0;  // a backcross pair: centred codes +1/-1
        EXPECT_NEAR(num(p[4]), c.aa, 0.4 * c.aa);
        EXPECT_NEAR(num(hp[2]), num(p[4]) * num(p[4]) * cI * cI / vp, 2e-4);
        if (c.dd > 0) {
            ASSERT_GE(p.size(), 16u) << r.report;
            EXPECT_NEAR(num(p[13]), c.dd, 0.3 * c.dd);
            EXPECT_NEAR(num(hp[5]), num(p[13]) * num(p[13]) * c.cD * c.cD / vp, 2e-4);
        }
    }
}

// Populations of 2,000 with QTL on SNPs of known effect (tests/data/snp/
// bc_h2, f2_h2): every h^2 within 0.05 of the share of the trait's sample
// variance that the planted QTL explain in the sample (the variance of the
// planted values over the individuals with a genotype and a trait value,
// computed from the files by bench/snp_heritability.py), and V(P) within 5%
// of the sample variance. Counting a^2 instead of a^2 x code variance gave
// h^2(a) near 0.5 for the first backcross QTL (share 0.18).
TEST(SnpCodeVariance, HeritabilitiesMatchThePlantedShares) {
    const struct {
        const char* base;
        const char* snp[2];
        double share_a[2], share_d[2];  // share_d < 0: no dominance column
    } cases[] = {{"snp/bc_h2", {"C1M8", "C2M14"}, {0.18187, 0.06539}, {-1, -1}},
                 {"snp/f2_h2", {"C1M8", "C2M14"}, {0.28265, 0.10532}, {0.03601, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string base = testutil::data_path(c.base);
        const testutil::VarnexRun r = snp_run(base, "snp_h2.pre", true);
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NEAR(phen_var(r.report) / sample_variance(base + ".pheno"), 1.0, 0.05);
        for (int q = 0; q < 2; ++q) {
            const auto e = row(r.report, "_1D_effect", 2 + q), h = row(r.report, "_1D_heritability", 2 + q);
            ASSERT_GE(e.size(), 2u) << r.report;
            ASSERT_EQ(e[1], c.snp[q]) << r.report;
            EXPECT_NEAR(num(h[1]), c.share_a[q], 0.05);
            if (c.share_d[q] < 0) continue;
            ASSERT_GE(h.size(), 3u);
            EXPECT_NEAR(h[2] == "---" ? 0.0 : num(h[2]), c.share_d[q], 0.05);
        }
    }
}
