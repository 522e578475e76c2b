// The SNP mapping command end to end on a simulated doubled-haploid
// population with two planted QTL (tests/data/snp/dh_two_qtl.qtl: SNP 57 of
// chromosome 2, A = 1.0; SNP 140 of chromosome 4, A = -0.8).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// Runs the mapping command on a simulated population and reads its report back, then checks which
// engine class the factory builds. The report is searched by its headings, and the effect table is
// split into words and kept as one Row per line, so column widths do not matter here. Each planted
// QTL must then have a row close to it in position and effect. The factory test needs no command
// run: it changes the global mapping switches between calls on one small population.
struct Row {
    long chr = 0, snp = 0;
    double A = 0, SE = 0, p = 1;
};

TEST(SnpRun, FindsThePlantedQTL) {
    const std::string stem = testutil::data_path("snp/dh_two_qtl");
    const testutil::VarnexRun r = testutil::run_varnex(
        {"--VNX", "1", "--only-1D", "1", "--map", stem + ".geno", "--txt", stem + ".pheno", "--threads", "2"},
        "snp_dh.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> lines = testutil::lines_of(r.report);

    const long pv = testutil::find_line(lines, "P-Value");
    ASSERT_GE(pv, 0);
    // Digits and a point only, so a nan, a minus sign or an exponent fails. With the empty line
    // required after them, the list has exactly 1000 entries.
    for (long k = 1; k <= 1000; ++k) {
        const std::string& l = lines[pv + k];
        ASSERT_TRUE(!l.empty() && l.find_first_not_of("0123456789.") == std::string::npos) << l;
    }
    EXPECT_TRUE(lines[pv + 1001].empty());
    EXPECT_GT(testutil::find_line(lines, "_variance_components ( population mean: "), pv);
    EXPECT_GT(testutil::find_line(lines, "_1D_heritability"), pv);
    EXPECT_GE(testutil::find_line(lines, "Testing Window                                    10.00"), 0);

    const long head = testutil::find_line(lines, "_1D_effect");
    ASSERT_GT(head, 0);
    EXPECT_EQ(testutil::words(lines[head + 1]), (std::vector<std::string>{"QTL", "SNPID", "A", "SE", "P-Value"}));
    std::vector<Row> rows;
    // Two lines down skips the column names; the table ends at the first empty line.
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
        const std::vector<std::string> w = testutil::words(lines[i]);
        ASSERT_EQ(w.size(), 5u) << lines[i];
        Row row;
        // The first column is chromosome-SNP: "2-57" gives chr 2 and snp 57.
        const std::size_t dash = w[0].find('-');
        row.chr = std::stol(w[0].substr(0, dash));
        row.snp = std::stol(w[0].substr(dash + 1));
        row.A = std::stod(w[2]);
        row.SE = std::stod(w[3]);
        row.p = std::stod(w[4]);
        rows.push_back(row);
    }
    const struct {
        long chr, snp;
        double A;
    } planted[] = {{2, 57, 1.0}, {4, 140, -0.8}};
    long last_found = -1;
    for (const auto& q : planted) {
        long found = -1;
        // A row up to 2 SNPs away counts, as linked neighbours can take the signal: 2-55 to 2-59
        // for the first QTL. If several rows qualify, the last is taken.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].chr == q.chr && std::labs(rows[i].snp - q.snp) <= 2) found = static_cast<long>(i);
        ASSERT_GE(found, 0) << "no row near " << q.chr << "-" << q.snp;
        EXPECT_GT(found, last_found);  // rows in map order
        last_found = found;
        const Row& row = rows[found];
        // The tolerance follows the reported error: with an SE of 0.05, an estimate within 0.15 of
        // the planted effect passes.
        EXPECT_LT(std::fabs(row.A - q.A), 3 * row.SE) << q.chr << "-" << q.snp << ": " << row.A;
        EXPECT_LT(row.p, 1e-10);
    }
}

}  // namespace

#include <memory>
#include <typeinfo>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_T.h"
#include "snp_util.h"

namespace {

class SnpFactory : public testutil::DefaultSettings {};

TEST_F(SnpFactory, BuildsTheSnpEngineAndRefusesThoseNotBuilt) {
    snptest::Pop p;
    p.per_chr = {2};
    p.codes = {"AB", "BA", "AA"};
    p.values = {"1", "2", "3"};
    auto d = snptest::read(p, "fac");
    g_MapEpi = false;  // --only-1D
    std::unique_ptr<MCIM_S> e(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    // typeid compares the exact dynamic type, where a dynamic_cast would also accept a derived
    // engine.
    EXPECT_EQ(typeid(*e), typeid(MCIM_S));
    g_MapEpi = true;
    e.reset(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_I));
    // g_MapEpi is still true here, so this also shows that g_MapTri takes precedence over it.
    g_MapTri = true;
    e.reset(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(MCIM_S_T));
}

}  // namespace
