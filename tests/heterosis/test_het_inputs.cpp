// Inputs the heterosis tests (the heterosis command and the mapping command's
// "_HeterosisQTL YES") cannot analyse: each is refused with a message naming
// the file, none ends in a crash or in a report of numbers without meaning.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string crosses(const std::string& name) { return testutil::data_path("crosses/" + name); }
std::string example(const std::string& name) { return std::string(VARNEX_SOURCE_DIR) + "/examples/" + name; }

// The text of a data file with its "_TraitNumber" line replaced by line.
std::string with_trait_line(const std::string& path, const std::string& line) {
    std::string text = testutil::read_file(path);
    const std::size_t at = text.find("_TraitNumber");
    text.replace(at, text.find('\n', at) - at, line);
    return text;
}

// A sample file of one trait with every value v given as value(v) (a
// missing value stays missing).
std::string rewritten_trait(const std::string& name, const std::function<double(double)>& value) {
    std::string text = testutil::read_file(example(name));
    const std::size_t begin = text.find('\n', text.find("*TraitBegin*")) + 1;
    const std::size_t header_end = text.find('\n', begin) + 1;
    std::string rows;
    for (const std::string& line : testutil::lines_of(text.substr(header_end, text.find("*TraitEnd*") - header_end))) {
        if (line.empty()) continue;
        const std::vector<std::string> w = testutil::words(line);
        std::ostringstream v;
        v.precision(10);
        if (w[1].rfind('.', 0) == 0 && w[1].size() <= 2) {
            v << ".";
        } else {
            v << value(std::stod(w[1]));
        }
        rows += w[0] + "\t" + v.str() + ";\n";
    }
    return text.substr(0, header_end) + rows + text.substr(text.find("*TraitEnd*"));
}

TEST(HetInputs, UnanalysableInputsAreRefused) {
    const std::string groups = testutil::scratch_file(
        "hin_groups.txt", with_trait_line(crosses("rix_groups.txt"), "_TraitNumber\t2\t1 2 1+2"));
    const std::string groups_het = testutil::scratch_file(
        "hin_groups_het.txt", with_trait_line(crosses("rix_groups.txt"), "_TraitNumber\t2\t1+2\n_HeterosisQTL\tYES"));
    const std::string founders_het = testutil::scratch_file(
        "hin_mt4.txt", with_trait_line(crosses("mt4_ril.txt"), "_TraitNumber\t1\n_HeterosisQTL\tYES"));
    const std::string snp_het =
        testutil::scratch_file("hin_snp.pheno", with_trait_line(testutil::data_path("snp/dh_pair.pheno"),
                                                                "_TraitNumber\t1\n_HeterosisQTL\tYES"));
    const std::string flat =
        testutil::scratch_file("hin_flat.txt", rewritten_trait("f2_het_example.txt", [](double) { return 5.0; }));
    // The samples in units of 1e150 and 1e-10 (standard deviations near 1e150 and 1e-10): the analyses' fixed
    // tolerances would report no QTL at all.
    const std::string huge = testutil::scratch_file(
        "hin_huge.txt", rewritten_trait("f2_het_example.txt", [](double v) { return v * 1e150; }));
    const std::string tiny =
        testutil::scratch_file("hin_tiny.txt", rewritten_trait("bc_example.txt", [](double v) { return v * 1e-10; }));
    const std::string out = testutil::scratch_path("hin_report.txt");
    const std::string grouped = "groups its traits on the \"_TraitNumber\" line: the heterosis tests take one trait "
                                "at a time (remove the groups)!";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Trait groups: written "1+2" and "1 2 1+2".
        {"heterosis", {"T", crosses("rix_qtl.map"), crosses("rix_groups.txt"), out}, grouped},
        {"heterosis", {"F", crosses("rix_qtl.map"), groups, out, "0"}, "\"" + groups + "\" " + grouped},
        {"varnex", {"--map", crosses("rix_qtl.map"), "--txt", groups_het, "--out", out},
         "\"_HeterosisQTL YES\" can not be analysed with trait groups in data file \"" + groups_het + "\""},
        // Eight founders, and a founder-coded four-way cross.
        {"heterosis", {"F", example("founder8_ri.map"), example("founder8_ri.txt"), out, "0"},
         "holds a cross of 8 founders: the heterosis tests compare the homozygotes of two parents"},
        {"heterosis", {"T", example("founder8_ri.map"), example("founder8_ri.txt"), out}, "a cross of 8 founders"},
        {"varnex", {"--map", crosses("mt4_ril.map"), "--txt", founders_het, "--out", out, "--only-1D", "1"},
         "\"_HeterosisQTL YES\" can not be analysed in a multi-parent population in data file \"" + founders_het},
        // The SNP mapping maps no heterosis QTL.
        {"varnex", {"--VNX", "1", "--only-1D", "1", "--map", testutil::data_path("snp/dh_pair.geno"), "--txt", snp_het,
                    "--out", out},
         "\"_HeterosisQTL YES\" can not be analysed by the SNP mapping in phenotype file \"" + snp_het + "\"!"},
        // A trait without variance: its F and t values would be round-off.
        {"heterosis", {"F", example("f2_het_example.map"), flat, out, "0"},
         "The trait \"Trait1\" has the same value at every observation in the data file \"" + flat +
             "\": there is no variance to map!"},
        {"varnex", {"--map", example("f2_het_example.map"), "--txt", flat, "--out", out, "--only-1D", "1"},
         "has the same value at every observation"},
        {"heterosis", {"T", example("f2_het_example.map"), huge, out},
         "The trait \"Trait1\" has a standard deviation of 1.2"},
        {"varnex", {"--map", example("bc_example.map"), "--txt", tiny, "--out", out},
         "e-10 in the data file \"" + tiny + "\": give it in units where that lies between 1e-06 and 1e+12!"},
    };
    for (const Case& c : cases) {
        const testutil::VarnexRun r = testutil::run_program(c.program, c.args);
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        EXPECT_EQ(r.status, 255) << r.console;
        EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

}  // namespace
