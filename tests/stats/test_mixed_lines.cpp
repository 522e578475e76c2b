// Lines observed in several environments: a line's records share its
// background, so the errors of the general effects count lines, not
// records. The reference is the closed form of least squares on the lines'
// means (balanced data: the general effect's estimate is their slope, its
// error that of the slope), worked here from the same draws.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "stats/mixed_model.h"

namespace {

using vec = std::vector<double>;
using mat = std::vector<vec>;

// L lines (codes +-1) in E environments, environment by environment: the
// mean, the code's effect 0.5, a line value of SD line_sd shared by a line's
// records, environment effects of SD 2, a code-by-environment effect of
// +-0.5 and a residual of SD 1.
struct LinesData {
    vec y, code, one;
    mat env, inter;
    std::vector<long> line;
    vec line_code, line_mean;
    long L = 0, E = 0;
};

LinesData lines_data(long L, long E, double line_sd, unsigned seed) {
    std::mt19937 g(seed);
    std::normal_distribution<double> N(0.0, 1.0);
    LinesData d;
    d.L = L;
    d.E = E;
    vec value(L), effect(E);
    d.line_code.resize(L);
    for (long i = 0; i < L; ++i) {
        d.line_code[i] = N(g) > 0.0 ? 1.0 : -1.0;
        value[i] = line_sd * N(g);
    }
    for (long e = 0; e < E; ++e) effect[e] = 2.0 * N(g);
    double mean_code = 0.0;
    for (double x : d.line_code) mean_code += x / static_cast<double>(L);
    d.env.assign(E, vec(L * E, 0.0));
    d.inter.assign(E, vec(L * E, 0.0));
    d.line_mean.assign(L, 0.0);
    for (long e = 0, q = 0; e < E; ++e)
        for (long i = 0; i < L; ++i, ++q) {
            const double x = d.line_code[i];
            const double y = 10.0 + 0.5 * x + value[i] + effect[e] + (e == 0 ? 0.5 : -0.5) * x + N(g);
            d.y.push_back(y);
            d.code.push_back(x);
            d.one.push_back(1.0);
            d.env[e][q] = 1.0;
            d.inter[e][q] = x - mean_code;
            d.line.push_back(i);
            d.line_mean[i] += y / static_cast<double>(E);
        }
    return d;
}

// Slope of the line means on the codes, and its least-squares SE.
void line_means_slope(const LinesData& d, double& slope, double& se) {
    const double L = static_cast<double>(d.L);
    double mx = 0.0, my = 0.0;
    for (long i = 0; i < d.L; ++i) {
        mx += d.line_code[i] / L;
        my += d.line_mean[i] / L;
    }
    double sxx = 0.0, sxy = 0.0;
    for (long i = 0; i < d.L; ++i) {
        sxx += (d.line_code[i] - mx) * (d.line_code[i] - mx);
        sxy += (d.line_code[i] - mx) * (d.line_mean[i] - my);
    }
    slope = sxy / sxx;
    double ss = 0.0;
    for (long i = 0; i < d.L; ++i) {
        const double r = d.line_mean[i] - my - slope * (d.line_code[i] - mx);
        ss += r * r;
    }
    se = std::sqrt(ss / (L - 2.0) / sxx);
}

// The engines' model: mean and code fixed, environments and the code's
// interactions random.
void lines_model(mixed_model& m, const LinesData& d, bool lines) {
    m.import_data(d.y);
    m.push_back_X(d.one);
    m.push_back_X(d.code);
    m.push_back_U(d.env);
    m.push_back_U(d.inter);
    m.set_method(5, 1, 1);
    if (lines) m.line_levels(d.line);
}

}  // namespace

// The Gibbs fit's SE of the general effect is the line means' SE (within 3%)
// with a line effect or without; the records counted as independent gave
// 0.60 to 0.80 of it where the lines have a value of their own. The estimate
// is the chain's, the same with and without the lines.
TEST(MixedModelLines, GibbsErrorOfTheGeneralEffectCountsLines) {
    struct Case {
        long L, E;
        double line_sd;
    };
    for (const Case& c : {Case{120, 3, 0.7}, Case{150, 10, 0.5}, Case{60, 2, 1.0}, Case{120, 3, 0.0}}) {
        SCOPED_TRACE(std::to_string(c.L) + " lines x " + std::to_string(c.E) + " environments, line SD " +
                     std::to_string(c.line_sd));
        const LinesData d = lines_data(c.L, c.E, c.line_sd, 5);
        double slope, se_lines;
        line_means_slope(d, slope, se_lines);
        double b[2], se[2], p;
        for (int with : {0, 1}) {
            mixed_model m;
            lines_model(m, d, with == 1);
            testing::internal::CaptureStdout();
            m.MCMC(false, 5000);
            testing::internal::GetCapturedStdout();
            m.b(b[with], se[with], p, 0);
            if (with == 1) {
                EXPECT_EQ(m.line_rho() > 0.05, c.line_sd > 0.0) << m.line_rho();
            }
        }
        EXPECT_EQ(b[0], b[1]);
        EXPECT_NEAR(se[1], se_lines, 0.03 * se_lines) << "records alone: " << se[0];
        if (c.line_sd > 0.0) {
            EXPECT_LT(se[0], 0.85 * se_lines);
        }
    }
}

// The jackknife deletes a line's records together: its SE is near the line
// means' whatever the order of the records (environment by environment or
// line by line), where blocks of E neighbouring records gave 0.80 of it in
// the one order and 1.01 in the other.
TEST(MixedModelLines, JackknifeDeletesLinesWholeInAnyOrder) {
    const LinesData d = lines_data(120, 3, 0.7, 7);
    double slope, se_lines;
    line_means_slope(d, slope, se_lines);
    // The same records line by line.
    LinesData t = d;
    const long L = d.L, E = d.E;
    for (long i = 0, q = 0; i < L; ++i)
        for (long e = 0; e < E; ++e, ++q) {
            const long from = e * L + i;
            t.y[q] = d.y[from];
            t.code[q] = d.code[from];
            t.line[q] = d.line[from];
            for (long k = 0; k < E; ++k) {
                t.env[k][q] = d.env[k][from];
                t.inter[k][q] = d.inter[k][from];
            }
        }
    double est[2], se[2], p;
    int k = 0;
    for (const LinesData* x : std::vector<const LinesData*>{&d, &t}) {
        mixed_model m;
        lines_model(m, *x, true);
        m.jknf_test(false, true, false, E);
        m.b(est[k], se[k], p, 0);
        ++k;
    }
    EXPECT_NEAR(est[0], slope, 1e-9);
    EXPECT_NEAR(est[1], slope, 1e-9);
    EXPECT_NEAR(se[0], se[1], 1e-9);
    EXPECT_NEAR(se[0], se_lines, 0.12 * se_lines);
}

TEST(MixedModelLines, RefusesLinesThatDoNotMatchTheRecords) {
    const LinesData d = lines_data(20, 2, 0.5, 3);
    mixed_model m;
    lines_model(m, d, false);
    std::vector<long> short_list(d.line.begin(), d.line.end() - 1);
    try {
        m.line_levels(short_list);
        FAIL() << "accepted";
    } catch (const char* e) {
        EXPECT_STREQ(e, "The lines do not match the records! mixed_model::line_levels");
    }
    std::vector<long> negative = d.line;
    negative[3] = -1;
    EXPECT_THROW(m.line_levels(negative), const char*);
    m.line_levels({});  // none: records independent again
    EXPECT_TRUE(m.line_of().empty());
}

// The crossed jackknife (host lines and isolates) deletes every factor's
// levels itself after a jackknife of single records: line levels set on the
// model leave it as it was.
TEST(MixedModelLines, CrossedJackknifeKeepsItsRecordPart) {
    const LinesData d = lines_data(30, 3, 0.7, 11);
    // Lines and a second crossed factor of six levels (five lines each).
    std::vector<long> other;
    for (long q = 0; q < static_cast<long>(d.line.size()); ++q) other.push_back(d.line[q] / 5);
    const mixed_model::lmatrix levels{d.line, other};
    double est[2], se[2], p;
    for (int with : {0, 1}) {
        mixed_model m;
        lines_model(m, d, with == 1);
        m.jknf_test_crossed(false, 1, levels);
        m.b(est[with], se[with], p, 0);
    }
    EXPECT_EQ(est[0], est[1]);
    EXPECT_EQ(se[0], se[1]);
}
