// Replicated lines on the SNP road: lines scored twice, with a polygenic line
// effect unlinked to the SNPs and no QTL, in both designs the road serves (a
// homozygous DH, tested on A, and an F2 whose lines are scored as clones,
// tested on A and D). A line's records share its genetic value, so tests
// that counted records as independent would call the line effect a QTL in
// many sets; on line means the scan's permutation threshold and the
// selection tests keep their 5% level, traits one by one and as a group
// alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S.h"
#include "snp_util.h"
#include "test_util.h"

namespace {

class SnpReplicatedNull : public testutil::DefaultSettings {};

double normal(snptest::Lcg& r) {
    const double u = 1.0 - r.uniform(), v = r.uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// One null set: `lines` lines x 2 replications, 2 chromosomes of 6 SNPs 10 cM
// apart, traits 1 and 2 with line effects of SD 1 (correlation 0.6) and
// residuals of SD 1 (correlation 0.5). pop: "DH" (one gamete per line) or
// "F2" (two, A/H/B). groups: "1+2", or "" for single traits.
struct NullSet {
    std::string pheno, geno;
};

NullSet null_set(snptest::Lcg& r, const std::string& pop, long lines, const std::string& groups) {
    NullSet s;
    s.geno = "ind";
    for (int k = 1; k <= 12; ++k) s.geno += " S" + std::to_string(k);
    s.geno += "\n";
    const int gametes = pop == "F2" ? 2 : 1;
    std::vector<double> g1(static_cast<std::size_t>(lines)), g2(g1);
    for (long i = 0; i < lines; ++i) {
        s.geno += "L" + std::to_string(i + 1);
        for (int c = 0; c < 2; ++c) {
            bool a[2] = {r.uniform() < 0.5, false};
            if (gametes == 2) a[1] = r.uniform() < 0.5;
            for (int m = 0; m < 6; ++m) {
                for (int h = 0; h < gametes; ++h)
                    if (m > 0 && r.uniform() < 0.0906) a[h] = !a[h];  // Haldane, 10 cM
                s.geno += gametes == 1 ? (a[0] ? " A" : " B") : a[0] == a[1] ? (a[0] ? " A" : " B") : " H";
            }
        }
        s.geno += "\n";
        const double u = normal(r), w = normal(r);
        g1[i] = u;
        g2[i] = 0.6 * u + 0.8 * w;
    }
    s.pheno = "_Population " + pop + "\n_Genotypes " + std::to_string(lines) + "\n_Observations " +
              std::to_string(2 * lines) +
              "\n_Chromosomes 2 Chr1 Chr2\n_TotalMarker 12 6 6\n_TraitNumber 2" +
              (groups.empty() ? "" : " " + groups) + "\n_MarkerCode P1=A P2=B" + (gametes == 2 ? " F1=H" : "") +
              "\n_Environments no\n_Replications yes\n*TraitBegin*\nrep ind T1 T2;\n";
    for (int rep = 1; rep <= 2; ++rep)
        for (long i = 0; i < lines; ++i) {
            const double e = normal(r), f = 0.5 * e + 0.866 * normal(r);
            char row[96];
            std::snprintf(row, sizeof row, "R%d L%ld %.4f %.4f;\n", rep, i + 1, 10.0 + 0.3 * rep + g1[i] + e,
                          5.0 + g2[i] + f);
            s.pheno += row;
        }
    s.pheno += "*TraitEnd*\n";
    return s;
}

// The number of sets of `sets` in which the SNP road reports a QTL (its
// --only-1D run with 200 permutations): for trait 1 when the traits are
// mapped one by one, for either trait when they are grouped.
long sets_with_QTL(const std::string& pop, const std::string& groups, long sets, unsigned long long seed) {
    snptest::Lcg r(seed);
    long found = 0;
    for (long k = 0; k < sets; ++k) {
        GlobVarb::reset_defaults();
        g_QTLMapping = 1;
        g_MapEpi = false;
        g_Threads = 2;
        const NullSet s = null_set(r, pop, 60, groups);
        const std::string tag = pop + (groups == "1+2" ? "_grp" : "_one");
        const std::string ph = testutil::scratch_file("snp_repnull_" + tag + ".pheno", s.pheno);
        const std::string ge = testutil::scratch_file("snp_repnull_" + tag + ".geno", s.geno);
        std::unique_ptr<data> d = testdoubles::load_snp_population(ge, ph);
        // One value per line: the tests count lines.
        EXPECT_EQ(d->_obs_num, 60);
        std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
        testing::internal::CaptureStdout();
        e->implement(200);
        testing::internal::GetCapturedStdout();
        std::ostringstream report;
        e->output(report, g_precision, 15, false, false);
        // Traits one by one: trait 1 alone (each trait is tested at 5%);
        // a group: any finding of its joint test.
        const std::string text = report.str();
        const std::size_t end = groups.empty() ? text.find("_trait 2") : std::string::npos;
        found += text.substr(0, end).find("_1D_effect") != std::string::npos ? 1 : 0;
    }
    return found;
}

// 100 null sets per form: at most 7 with a QTL (the 5% level, with room for
// the binomial spread: P(X > 7) = 0.13 at p = 0.05, 4e-6 at the 17.5% that
// record-counting tests reached on such data).
TEST_F(SnpReplicatedNull, LineEffectIsNoQTLTraitsOneByOneAndGrouped) {
    EXPECT_LE(sets_with_QTL("DH", "", 100, 1ULL), 7);
    EXPECT_LE(sets_with_QTL("DH", "1+2", 100, 2ULL), 7);
}

// The same in an F2 (the dominance engines: A and D tested together).
TEST_F(SnpReplicatedNull, LineEffectIsNoQTLInAnF2) {
    EXPECT_LE(sets_with_QTL("F2", "", 100, 3ULL), 7);
    EXPECT_LE(sets_with_QTL("F2", "1+2", 100, 4ULL), 7);
}

}  // namespace
