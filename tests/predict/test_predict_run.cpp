// The mapping command with individual genotype values asked for in the data
// file, and the stripped copy of its report.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::lines_of;
using testutil::read_file;

int run(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// First blank-separated word after the given text on its line.
std::string word_after(const std::string& text, const std::string& key) {
    const std::size_t p = text.find(key);
    if (p == std::string::npos) return "";
    std::istringstream in(text.substr(p + key.size()));
    std::string w;
    in >> w;
    return w;
}

}  // namespace

TEST(PredictRun, ReportCarriesTheIndividualBlockAndSurvivesStripping) {
    const fs::path dir = testutil::scratch_path("predict_run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The backcross fixture (198 observed lines) with a display share of 0.1.
    std::string data_text;
    for (const std::string& line : lines_of(read_file(testutil::data_path("engine/bc_qtl.txt")))) {
        data_text += (line.rfind("_Genotypes", 0) == 0 ? std::string("_Genotypes\t200\t0.1") : line) + "\n";
    }
    testutil::write_file((dir / "bc.txt").string(), data_text);
    const std::string bin = std::string(VARNEX_BIN_DIR) + "/apps/";
    const std::string report = (dir / "bc.res").string();
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", testutil::data_path("engine/bc_qtl.map"), "--txt", (dir / "bc.txt").string(),
                              "--out", report, "--only-1D", "1", "--output-1D", "1", "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string text = read_file(report);

    // The mean and the additive effect of the report's own tables.
    const std::string mean = word_after(text, "population mean: ");
    const std::vector<std::string> all = lines_of(text);
    std::string effect;
    for (std::size_t i = 0; i + 2 < all.size(); ++i) {
        if (all[i] == "_1D_effect") {
            std::istringstream row(all[i + 2]);
            std::string name, interval, position, range;
            row >> name >> interval >> position >> range >> effect;
        }
    }
    ASSERT_FALSE(effect.empty());
    ASSERT_EQ(effect[0], '1');  // the fixture's QTL raises the trait: P1 is the higher parent

    const std::size_t block = text.find("_individual_genotype_value\n_general           Mean: " + mean + "\n");
    ASSERT_NE(block, std::string::npos);
    EXPECT_LT(text.find("_1D_heritability"), block);
    EXPECT_LT(block, text.find("_Configuration_setting_in_computation"));

    // One QTL: P1 = +a and P2 = -a in both the G and the QTL column; 19 of
    // the 198 observations in each part, in order of value.
    std::vector<std::string> rows = lines_of(text.substr(block));
    auto pad = [](const std::string& s) { return s + std::string(s.size() < 15 ? 15 - s.size() : 0, ' '); };
    std::vector<double> high, low;
    std::vector<double>* part = nullptr;
    std::string p1, p2;
    for (const std::string& r : rows) {
        if (r == "_for_10%_highest_value") part = &high;
        if (r == "_for_10%_lowest_value") part = &low;
        if (r.empty() || r.rfind("_Configuration", 0) == 0) {
            if (part == &low) break;
            continue;
        }
        if (r.rfind("P1", 0) == 0) p1 = r;
        if (r.rfind("P2", 0) == 0) p2 = r;
        const std::size_t tab = r.find('\t');
        if (part && tab != std::string::npos) {
            std::istringstream v(r.substr(tab + 1));
            double g = 0, q = 0;
            v >> g >> q;
            EXPECT_EQ(g, q) << r;
            part->push_back(g);
        }
    }
    EXPECT_EQ(p1, "P1" + std::string(10, ' ') + pad(effect) + pad(effect));
    EXPECT_EQ(p2, "P2" + std::string(10, ' ') + pad("-" + effect) + pad("-" + effect));
    ASSERT_EQ(high.size(), 19u);
    ASSERT_EQ(low.size(), 19u);
    for (std::size_t i = 1; i < 19; ++i) {
        EXPECT_GE(high[i - 1], high[i]);
        EXPECT_LE(low[i - 1], low[i]);
    }
    EXPECT_GE(low.back(), -std::stod(effect));
    EXPECT_LE(high.front(), std::stod(effect));

    // The stripped copy drops the scan profile and keeps the prediction.
    ASSERT_NE(text.find("_plot_QTL\n"), std::string::npos);
    ASSERT_EQ(run(bin + "strip_pre " + report), 0);
    const std::string stripped = read_file((dir / "bc.pre").string());
    EXPECT_EQ(stripped.find("_plot_QTL"), std::string::npos);
    const std::size_t kept = stripped.find("_individual_genotype_value");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_EQ(stripped.substr(kept), text.substr(block));
    fs::remove_all(dir);
}
