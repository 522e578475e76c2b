// Where a trait's mean lies must not change what the SNP road finds: a tiny
// spread around 5 has to give the report of the same spread around 0. Sums of
// squares of uncentred values lose the spread to rounding, and the pair tests
// then called noise a pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// f2_dom's phenotype file with every value replaced by mean + 2.5e-6 z, the
// same standard normal z of each line whatever the mean.
std::string shifted_pheno(double mean) {
    std::istringstream in(testutil::read_file(testutil::data_path("snp/f2_dom.pheno")));
    std::ostringstream out;
    std::uint64_t state = 12345;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    bool values = false;
    out.precision(12);
    for (std::string line; std::getline(in, line);) {
        if (values && !line.empty() && line[0] == 'L') {
            const std::string name = line.substr(0, line.find('\t'));
            const double z = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
            out << name << '\t' << mean + 2.5e-6 * z << ";\n";
            continue;
        }
        if (line.rfind("ind\t", 0) == 0) values = true;
        out << line << '\n';
    }
    return out.str();
}

TEST(SnpTraitLocation, TinySpreadFarFromZeroMapsAsAroundZero) {
    std::string reports[2];
    const double means[2] = {0.0, 5.0};
    for (int k = 0; k < 2; ++k) {
        const std::string pheno = testutil::scratch_file("location_" + std::to_string(k) + ".pheno",
                                                         shifted_pheno(means[k]));
        const testutil::VarnexRun r =
            testutil::run_varnex({"--map", testutil::data_path("snp/f2_dom.geno"), "--txt", pheno, "--VNX", "1"},
                                 "location_" + std::to_string(k) + ".pre");
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.console.find("0 Candidate Epistasis Remained in Model Selection!"), std::string::npos)
            << "mean " << means[k] << ":\n"
            << r.console;
        std::string kept;
        std::istringstream in(r.report);
        for (std::string line; std::getline(in, line);)
            if (line.find("Time used") == std::string::npos) kept += line + '\n';
        reports[k] = kept;
    }
    EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
