// The final model's error of a QTL's general effect when lines are observed
// in several environments, end to end: a line's records share its polygenic
// value, so the error must be that of the lines' means, not of records
// counted as independent (which made it 0.67 to 0.88 of that here and
// printed p-values far too small). The reference is least squares of the
// line means on the QTL's expected code at the reported position, worked
// here from the markers (Haldane's map, flanking-marker probabilities of a
// DH or a backcross), and on the SNP road on the reported SNP's code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "doubles/engine_fixture.h"
#include "doubles/null_sets.h"
#include "test_util.h"

namespace {

class EnvLineErrors : public enginefix::Only1DSettings {};

constexpr int kLineChromosomes = 3, kLineMarkers = 9;  // 10 cM apart
constexpr long kEnvLines = 150;

// The "_MarkerCode" words of the design.
std::string marker_codes(bool backcross) { return backcross ? "P1=A P2=B F1=H" : "P1=A P2=B"; }

struct LineSet {
    bool backcross = false;  // a BC1 (P1's homozygote A, the heterozygote H), else a DH
    std::string txt;
    std::string marker_rows, trait_rows;  // the two blocks' rows, for SNP files
    std::vector<std::vector<bool>> allele;  // [line][marker of chromosome 2]: P1's
    std::vector<double> mean;               // the line's mean over the environments
};

// kEnvLines DH (or BC1) lines in `envs` environments: a QTL at 45 cM of
// chromosome 2 whose two genotypes differ by 1.0 (P1's up), a polygenic line
// value of SD line_sd shared by a line's records, environment means 10,
// 10.5, ..., residual SD 1; records environment by environment, none missing.
LineSet line_set(std::mt19937_64& r, long envs, double line_sd, bool backcross) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double rec = 0.5 * (1.0 - std::exp(-0.2));      // 10 cM
    const double rec_qtl = 0.5 * (1.0 - std::exp(-0.1));  // 5 cM
    LineSet s;
    s.backcross = backcross;
    const char* other = backcross ? " H" : " B";
    s.allele.assign(kEnvLines, std::vector<bool>(kLineMarkers));
    s.mean.assign(kEnvLines, 0.0);
    std::string markers = testdoubles::marker_block_head(kLineChromosomes, kLineMarkers);
    std::vector<double> g(kEnvLines);
    for (long i = 0; i < kEnvLines; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "L%03ld", i + 1);
        markers += name;
        double q = 0.0;
        for (int c = 1; c <= kLineChromosomes; ++c) {
            bool allele = u(r) < 0.5;
            for (int k = 1; k <= kLineMarkers; ++k) {
                if (k > 1) {
                    if (c == 2 && k == 6) {
                        if (u(r) < rec_qtl) allele = !allele;
                        q = allele ? 0.5 : -0.5;
                        if (u(r) < rec_qtl) allele = !allele;
                    } else if (u(r) < rec) {
                        allele = !allele;
                    }
                }
                if (c == 2) s.allele[i][k - 1] = allele;
                markers += allele ? " A" : other;
            }
        }
        markers += ";\n";
        g[i] = q + line_sd * testdoubles::normal(r);
    }
    s.marker_rows = markers.substr(markers.find(";\n") + 2);
    markers += "*MarkerEnd*\n";
    std::string traits = "*TraitBegin*\nenv ind T1;\n";
    for (long e = 0; e < envs; ++e)
        for (long i = 0; i < kEnvLines; ++i) {
            char row[64];
            const double y = 10.0 + 0.5 * static_cast<double>(e) + g[i] + testdoubles::normal(r);
            std::snprintf(row, sizeof row, "E%ld L%03ld %.4f;\n", e + 1, i + 1, y);
            traits += row;
            // The value as the file gives it.
            s.mean[i] += std::stod(std::string(row).substr(std::string(row).rfind(' ') + 1)) / static_cast<double>(envs);
        }
    s.trait_rows = traits.substr(traits.find(";\n") + 2);
    traits += "*TraitEnd*\n";
    s.txt = std::string("_Population ") + (backcross ? "BC1" : "DH") + "\n_Genotypes " + std::to_string(kEnvLines) +
            "\n_Observations " + std::to_string(envs * kEnvLines) + "\n_TotalMarker " +
            std::to_string(kLineChromosomes * kLineMarkers) + "\n_TraitNumber 1\n_MarkerCode " + marker_codes(backcross) +
            "\n_Environments yes\n_Replications no\n" + markers + traits;
    return s;
}

double haldane(double cM) { return 0.5 * (1.0 - std::exp(-0.02 * cM)); }

// The SE of the least-squares slope of the line means on codes x.
double slope_se(const LineSet& s, const std::vector<double>& x) {
    const double n = static_cast<double>(kEnvLines);
    double mx = 0.0, my = 0.0;
    for (long i = 0; i < kEnvLines; ++i) {
        mx += x[i] / n;
        my += s.mean[i] / n;
    }
    double sxx = 0.0, sxy = 0.0;
    for (long i = 0; i < kEnvLines; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (s.mean[i] - my);
    }
    const double b = sxy / sxx;
    double ss = 0.0;
    for (long i = 0; i < kEnvLines; ++i) {
        const double e = s.mean[i] - my - b * (x[i] - mx);
        ss += e * e;
    }
    return std::sqrt(ss / (n - 2.0) / sxx);
}

// The expected code at `pos` cM of chromosome 2 from its flanking markers
// (two genotypes, one meiosis in both designs): P1's homozygote +1 and the
// other -1 in a DH, 1 and 0 in a backcross.
std::vector<double> interval_code(const LineSet& s, double pos) {
    const int k = std::min(kLineMarkers - 2, std::max(0, static_cast<int>(pos / 10.0)));
    const double r1 = haldane(pos - 10.0 * k), r2 = haldane(10.0 * (k + 1) - pos), r = haldane(10.0);
    std::vector<double> x(kEnvLines);
    for (long i = 0; i < kEnvLines; ++i) {
        const bool a = s.allele[i][k], b = s.allele[i][k + 1];
        double p1;
        if (a && b)
            p1 = (1.0 - r1) * (1.0 - r2) / (1.0 - r);
        else if (!a && !b)
            p1 = r1 * r2 / (1.0 - r);
        else if (a)
            p1 = (1.0 - r1) * r2 / r;
        else
            p1 = r1 * (1.0 - r2) / r;
        x[i] = s.backcross ? p1 : 2.0 * p1 - 1.0;
    }
    return x;
}

// The code of marker k (1-based) of chromosome 2, as interval_code's.
std::vector<double> marker_code(const LineSet& s, int k) {
    std::vector<double> x(kEnvLines);
    for (long i = 0; i < kEnvLines; ++i) x[i] = s.allele[i][k - 1] ? 1.0 : (s.backcross ? 0.0 : -1.0);
    return x;
}

// The SNP files of a set: genotypes (one row per line) and traits.
void snp_files(const LineSet& s, long envs, std::string& geno, std::string& pheno) {
    std::string head = "ind";
    for (int c = 1; c <= kLineChromosomes; ++c)
        for (int k = 1; k <= kLineMarkers; ++k) head += " C" + std::to_string(c) + "M" + std::to_string(k);
    std::string rows = s.marker_rows;
    for (char& ch : rows)
        if (ch == ';') ch = ' ';
    geno = testutil::scratch_file("env_line_errors.geno", head + "\n" + rows);
    std::string chromosomes = "_Chromosomes " + std::to_string(kLineChromosomes);
    std::string total = "_TotalMarker " + std::to_string(kLineChromosomes * kLineMarkers);
    for (int c = 1; c <= kLineChromosomes; ++c) {
        chromosomes += " Chr" + std::to_string(c);
        total += " " + std::to_string(kLineMarkers);
    }
    pheno = testutil::scratch_file(
        "env_line_errors.pheno", std::string("_Population ") + (s.backcross ? "BC1" : "DH") + "\n_Genotypes " +
                                     std::to_string(kEnvLines) + "\n_Observations " + std::to_string(envs * kEnvLines) +
                                     "\n" + chromosomes + "\n" + total + "\n_TraitNumber 1\n_MarkerCode " +
                                     marker_codes(s.backcross) + "\n_Environments yes\n_Replications no\n"
                                     "*TraitBegin*\nenv ind T1;\n" + s.trait_rows + "*TraitEnd*\n");
}

}  // namespace

// With a line value of SD 0.8 in four environments and of SD 0.5 in two (and
// none in three, where lines and records agree) in a DH, and of SD 0.8 in
// four in a backcross, the reported SE of the QTL's A is that of the line
// means, within 10%, on the interval road (the code at the reported
// position) and on the SNP road (the code of the reported SNP). Records
// counted as independent gave 0.71, 0.88 and 0.67 of it (either road).
TEST_F(EnvLineErrors, QTLErrorCountsLinesNotRecords) {
    struct Case {
        long envs;
        double line_sd;
        unsigned long long seed;
        bool backcross;
    };
    const std::string map =
        testutil::scratch_file("env_line_errors.map", testdoubles::even_map_text(kLineChromosomes, kLineMarkers));
    for (const Case& c : {Case{4, 0.8, 41ULL, false}, Case{2, 0.5, 42ULL, false}, Case{3, 0.0, 43ULL, false},
                          Case{4, 0.8, 44ULL, true}}) {
        SCOPED_TRACE(std::string(c.backcross ? "BC1, " : "DH, ") + std::to_string(c.envs) + " environments, line SD " +
                     std::to_string(c.line_sd));
        std::mt19937_64 r(c.seed);
        const LineSet s = line_set(r, c.envs, c.line_sd, c.backcross);
        // The QTL's genotypes differ by 1.0: A is half of it on the DH's
        // codes +-1, all of it on the backcross's 0 and 1.
        const double planted = c.backcross ? 1.0 : 0.5;
        const std::string txt = testutil::scratch_file("env_line_errors.txt", s.txt);
        const std::string report = testdoubles::only_1D_report(map, txt);
        bool seen = false;
        for (const std::vector<std::string>& w : testdoubles::effect_rows(report)) {
            if (w[0].rfind("2-", 0) != 0 || w.size() < 6) continue;
            seen = true;
            const double pos = std::stod(w[2]), a = std::stod(w[4]), se = std::stod(w[5]);
            const double want = slope_se(s, interval_code(s, pos));
            EXPECT_NEAR(pos, 45.0, 10.0);
            EXPECT_NEAR(std::fabs(a), planted, 3.0 * want);
            EXPECT_NEAR(se, want, 0.10 * want) << w[0] << " at " << pos;
        }
        EXPECT_TRUE(seen) << report;

        std::string geno, pheno;
        snp_files(s, c.envs, geno, pheno);
        const testutil::VarnexRun run =
            testutil::run_varnex({"--VNX", "1", "--only-1D", "1", "--map", geno, "--txt", pheno}, "env_line_errors.pre");
        ASSERT_EQ(run.status, 0) << run.console;
        seen = false;
        for (const std::vector<std::string>& w : testdoubles::effect_rows(run.report)) {
            if (w.size() < 4 || w[1].rfind("C2M", 0) != 0) continue;
            seen = true;
            const int k = std::stoi(w[1].substr(3));
            const double a = std::stod(w[2]), se = std::stod(w[3]);
            const double want = slope_se(s, marker_code(s, k));
            EXPECT_NEAR(k, 5.5, 1.0);
            EXPECT_NEAR(std::fabs(a), planted, 3.0 * want);
            EXPECT_NEAR(se, want, 0.10 * want) << "SNP " << w[1];
        }
        EXPECT_TRUE(seen) << run.report;
    }
}
