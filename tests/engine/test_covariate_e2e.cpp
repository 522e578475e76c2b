// The mapping command end to end on a backcross with two covariates
// (tests/data/report/bc_small_cof.txt: the lines of bc_small with covariates
// "age" uniform on [-1, 1] and "dose" uniform on [0, 2] added to the trait
// with effects +2.0 and -3.0, and five missing trait values).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/report_expect.h"
#include "test_util.h"

namespace {

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace

TEST(MappingCommand, CovariateEffectsAreReadFromTheirOwnColumns) {
    const testutil::VarnexRun run =
        testutil::run_varnex({"--map", testutil::data_path("report/bc_small.map"), "--txt",
                              testutil::data_path("report/bc_small_cof.txt"), "--only-1D", "1", "--threads", "3"},
                             "varnex_e2e_cof.pre");
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<std::string> lines = testutil::lines_of(run.report);
    using testutil::find_line;

    const long cov = find_line(lines, "_Covariate_effect");
    ASSERT_GT(cov, 0);
    using report_expect::L;
    EXPECT_EQ(lines[cov + 1], L("Covariate-num", 15) + L("Effect", 15) + L("SE", 15) + L("P-value", 15));
    // Least squares of the 95 observed values on the mean, the QTL column at
    // marker C2M4 (1 for A, 0 for H; for the three lines without a genotype
    // there, the probability of A from C2M3 and C2M5 at Haldane distances
    // 10.1 and 6.3 cM) and the two covariates, worked out apart from the
    // program: mean 19.9004, a 1.1444, age 1.8710, dose -3.0192. Gibbs sampling
    // of 20000 draws leaves about 1e-3 of sampling noise on each estimate.
    const std::vector<double> age = numbers(lines[cov + 2]);
    const std::vector<double> dose = numbers(lines[cov + 3]);
    ASSERT_EQ(age.size(), 4u) << lines[cov + 2];
    ASSERT_EQ(dose.size(), 4u) << lines[cov + 3];
    EXPECT_EQ(age[0], 1);
    EXPECT_EQ(dose[0], 2);
    EXPECT_NEAR(age[1], 1.8710, 0.01);
    EXPECT_NEAR(dose[1], -3.0192, 0.01);
    EXPECT_GT(age[2], 0);
    EXPECT_LT(age[3], 1e-10);

    const std::string mean_label = "_variance_components ( population mean: ";
    const long vc = find_line(lines, mean_label);
    ASSERT_GE(vc, 0);
    EXPECT_NEAR(std::stod(lines[vc].substr(mean_label.size())), 19.9004, 0.01) << lines[vc];

    const long row = find_line(lines, "2-4       C2M4-C2M5");
    ASSERT_GT(row, cov) << "the QTL at marker C2M4";
    const std::vector<std::string> cells = testutil::words(lines[row]);
    ASSERT_EQ(cells.size(), 7u) << lines[row];
    EXPECT_EQ(cells[2], "25.5");
    EXPECT_NEAR(std::stod(cells[4]), 1.1444, 0.01);
}
