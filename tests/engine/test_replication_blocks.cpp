// Replications kept as blocks (`_Replications yes B`) on the interval road,
// end to end on simulated DH populations: lines scored in two blocks with a
// polygenic line effect. A line's records share its genetic value, so tests
// that counted records as independent would call the line effect a QTL in
// many null sets; on line means adjusted for the blocks the scan keeps its
// level, traits one by one and as a group, and a planted QTL is still found
// where the blocks differ and some records are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/null_sets.h"
#include "doubles/population_files.h"
#include "engine/MCIM.h"
#include "engine/MCIM_creator.h"
#include "test_util.h"

namespace {

class ReplicationBlocks : public enginefix::Only1DSettings {};

constexpr int kChromosomes = 5, kMarkers = 11;  // 10 cM apart
constexpr long kLines = 300;

using testdoubles::normal;

std::string map_text() { return testdoubles::even_map_text(kChromosomes, kMarkers); }

// What a set plants: a QTL of additive effect `a` (both traits) at 45 cM of
// chromosome 2 (0 for none), block 2's effect over block 1, and the share
// of records missing.
struct Plan {
    double a = 0.0;
    double block = 0.3;
    double missing = 0.0;
};

// One set of kLines DH lines x 2 blocks, traits 1 and 2 with polygenic line
// effects of variance 0.5 (correlation 0.6, unlinked to the markers) and
// residuals of variance 1 (correlation 0.5). groups: "1+2", or "" for single traits;
// blocks: "yes B", or "yes" to average the replications.
std::string data_text(std::mt19937_64& r, const Plan& p, const std::string& groups, const std::string& blocks) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double rec = 0.5 * (1.0 - std::exp(-0.2));  // Haldane, 10 cM
    const double rec_qtl = 0.5 * (1.0 - std::exp(-0.1));  // 5 cM to the QTL's flanking markers
    std::string markers = testdoubles::marker_block_head(kChromosomes, kMarkers);
    std::vector<double> g1(kLines), g2(kLines);
    for (long i = 0; i < kLines; ++i) {
        std::string name = std::to_string(i + 1);
        markers += "L" + std::string(name.size() < 3 ? 3 - name.size() : 0, '0') + name;
        double q = 0.0;
        for (int c = 1; c <= kChromosomes; ++c) {
            bool allele = u(r) < 0.5;
            for (int k = 1; k <= kMarkers; ++k) {
                if (k > 1) {
                    if (c == 2 && k == 6) {
                        // Through the QTL at 45 cM, halfway to marker 6.
                        if (u(r) < rec_qtl) allele = !allele;
                        q = allele ? p.a : -p.a;
                        if (u(r) < rec_qtl) allele = !allele;
                    } else if (u(r) < rec) {
                        allele = !allele;
                    }
                }
                markers += allele ? " A" : " B";
            }
        }
        markers += ";\n";
        const double v = 0.7071 * normal(r), w = 0.7071 * normal(r);
        g1[i] = q + v;
        g2[i] = q + 0.6 * v + 0.8 * w;
    }
    markers += "*MarkerEnd*\n";
    std::string traits = "*TraitBegin*\nrep ind T1 T2;\n";
    for (int rep = 1; rep <= 2; ++rep)
        for (long i = 0; i < kLines; ++i) {
            const double e = normal(r), f = 0.5 * e + 0.866 * normal(r);
            const double shift = rep == 2 ? p.block : 0.0;
            char row[96];
            if (u(r) < p.missing)
                std::snprintf(row, sizeof row, "R%d L%03ld . .;\n", rep, i + 1);
            else
                std::snprintf(row, sizeof row, "R%d L%03ld %.4f %.4f;\n", rep, i + 1, 10.0 + shift + g1[i] + e,
                              5.0 + shift + g2[i] + f);
            traits += row;
        }
    traits += "*TraitEnd*\n";
    return "_Population DH\n_Genotypes " + std::to_string(kLines) + "\n_Observations " + std::to_string(2 * kLines) +
           "\n_TotalMarker " + std::to_string(kChromosomes * kMarkers) + "\n_TraitNumber 2" +
           (groups.empty() ? "" : " " + groups) + "\n_MarkerCode P1=A P2=B\n_Environments no\n_Replications " +
           blocks + "\n" + markers + traits;
}

// The report of the --only-1D run of one set.
std::string map_set(const std::string& map, const std::string& txt) { return testdoubles::only_1D_report(map, txt); }

bool studies_run() { return std::getenv("VARNEX_NULL_STUDY") != nullptr; }

// The findings in `sets` sets: traits mapped one by one, the traits with a
// QTL (each trait is tested at 5%: 2 x sets trials); grouped, the sets in
// which the joint test finds a QTL.
long sets_with_QTL(const std::string& groups, const std::string& blocks, long sets, unsigned long long seed) {
    std::mt19937_64 r(seed);
    const std::string map = testutil::scratch_file("blocks_null.map", map_text());
    long found = 0;
    for (long k = 0; k < sets; ++k) {
        const std::string txt = testutil::scratch_file("blocks_null.txt", data_text(r, Plan{}, groups, blocks));
        const std::string report = map_set(map, txt);
        if (groups.empty())
            found += !testdoubles::effect_rows(report, "1").empty() + !testdoubles::effect_rows(report, "2").empty();
        else
            found += report.find("_1D_effect") != std::string::npos;
    }
    return found;
}

}  // namespace

// 100 null sets per form: at most 7% of the traits mapped one by one (14 of
// 200) and 7 of 100 groups with a QTL, the 5% level with room for the
// binomial spread (P(X > 14) = 0.08 and P(X > 7) = 0.13 at p = 0.05). Tests
// that counted records found 35 of 200 and 20 of 100 on these sets
// (P(X <= 14) = 1e-5 at 17.5%, P(X <= 7) = 3e-4 at 20%).
TEST_F(ReplicationBlocks, NullLineEffectIsNoQTLTraitsOneByOneAndGrouped) {
    if (!studies_run()) GTEST_SKIP() << "the null study runs under the null_study label";
    const long single = sets_with_QTL("", "yes B", 100, 11ULL);
    const long joint = sets_with_QTL("1+2", "yes B", 100, 12ULL);
    std::printf("blocks null: %ld of 200 single traits, %ld of 100 groups with a QTL\n", single, joint);
    EXPECT_LE(single, 14);
    EXPECT_LE(joint, 7);
}

// A QTL of A = 0.35 (about 11% of the line means' variance) at 2:45, blocks
// 1.0 apart and 10% of records missing (a line's plain mean would then carry
// the block it was seen in, its adjusted mean does not): found within 10 cM
// in at least 18 of 20 sets, single and joint, its estimate within 3 SE of
// 0.35. The SE is that of line means: lines in both blocks (81%) vary by
// 0.5 + 1 / 2 about the QTL, lines seen once (18%) by 0.5 + 1, so over
// about 297 lines SE = sqrt(1.09 / 297) = 0.061, where single records
// counted as lines gave about 0.050.
TEST_F(ReplicationBlocks, PlantedQTLFoundWithBlocks) {
    if (!studies_run()) GTEST_SKIP() << "the power study runs under the null_study label";
    const std::string map = testutil::scratch_file("blocks_power.map", map_text());
    for (const std::string groups : {"", "1+2"}) {
        SCOPED_TRACE(groups.empty() ? "single traits" : "grouped traits");
        std::mt19937_64 r(groups.empty() ? 21ULL : 22ULL);
        long found = 0, near_truth = 0;
        double se_sum = 0.0;
        for (int k = 0; k < 20; ++k) {
            Plan p;
            p.a = 0.35;
            p.block = 1.0;
            p.missing = 0.1;
            const std::string txt = testutil::scratch_file("blocks_power.txt", data_text(r, p, groups, "yes B"));
            bool hit = false;
            for (const std::vector<std::string>& w : testdoubles::effect_rows(map_set(map, txt))) {
                if (w.size() < 6 || w[0].rfind("2-", 0) != 0 || std::fabs(std::stod(w[2]) - 45.0) > 10.0) continue;
                hit = true;
                // Effect of P1's allele (A) +0.35; the sign is the table's.
                near_truth += std::fabs(std::fabs(std::stod(w[4])) - 0.35) <= 3.0 * std::stod(w[5]);
                se_sum += std::stod(w[5]);
                break;
            }
            found += hit;
        }
        std::printf("blocks power (%s): %ld of 20 found, %ld within 3 SE, mean SE %.4f\n", groups.c_str(), found,
                    near_truth, found > 0 ? se_sum / static_cast<double>(found) : 0.0);
        EXPECT_GE(found, 18);
        EXPECT_GE(near_truth, found - 1);
        if (found > 0) {
            EXPECT_NEAR(se_sum / static_cast<double>(found), 0.061, 0.006);
        }
    }
}
