// The mapping command on sample files with a constant added to every trait
// value (a million and ten thousand million times the trait's standard
// deviation): the reports are the same in every printed digit but the
// population means, which move by the constant. Before, from about 5e7 on
// an interval trait the effects moved and at 1e8 no QTL was left; a
// replicated file a million above its spread was refused as constant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using testutil::lines_of;
using testutil::words;

// v + c for a decimal text v and a whole number c, exact: the value in units
// of its last decimal place as an integer.
std::string plus(const std::string& v, long long c) {
    EXPECT_EQ(v.find_first_of("eE"), std::string::npos) << v;
    const bool neg = v[0] == '-';
    const std::string body = neg || v[0] == '+' ? v.substr(1) : v;
    const std::size_t point = body.find('.');
    const std::string frac = point == std::string::npos ? "" : body.substr(point + 1);
    long long scale = 1;
    for (std::size_t i = 0; i < frac.size(); ++i) scale *= 10;
    long long units = std::stoll(body.substr(0, point)) * scale + (frac.empty() ? 0 : std::stoll(frac));
    if (neg) units = -units;
    units += c * scale;
    const bool sum_neg = units < 0;
    const long long m = sum_neg ? -units : units;
    std::string out = std::to_string(m / scale);
    if (!frac.empty()) {
        std::string f = std::to_string(m % scale);
        out += "." + std::string(frac.size() - f.size(), '0') + f;
    }
    return sum_neg ? "-" + out : out;
}

// The trait block of a data or phenotype file: (line, first value word)
// for each row, and the trait count.
struct TraitRows {
    std::vector<std::string> lines;
    std::size_t begin = 0, end = 0;  // the rows [begin, end) of lines
    std::size_t traits = 0;
};

TraitRows trait_rows(const std::string& text) {
    TraitRows r;
    r.lines = lines_of(text);
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const std::vector<std::string> w = words(r.lines[i]);
        if (!w.empty() && w[0] == "_TraitNumber") r.traits = std::stoul(w[1]);
        if (r.lines[i].rfind("*TraitBegin*", 0) == 0) r.begin = i + 2;  // after the column heading
        if (r.lines[i].rfind("*TraitEnd*", 0) == 0) r.end = i;
    }
    return r;
}

// The last `traits` words of a trait row (";" and blanks apart), in place.
template <class F>
std::string each_value(const std::string& line, std::size_t traits, F f) {
    std::string out = line;
    std::size_t end = out.find_last_not_of(" \t;") + 1;
    for (std::size_t k = 0; k < traits; ++k) {
        const std::size_t start = out.find_last_of(" \t", end - 1) + 1;
        const std::string v = out.substr(start, end - start);
        if (v != ".") out.replace(start, end - start, f(v));
        end = out.find_last_not_of(" \t", start - 1) + 1;
    }
    return out;
}

// The largest standard deviation of the file's traits.
double largest_sd(const TraitRows& r) {
    double largest = 0.0;
    for (std::size_t t = 0; t < r.traits; ++t) {
        double sum = 0.0, sum2 = 0.0;
        long n = 0;
        for (std::size_t i = r.begin; i < r.end; ++i) {
            std::size_t k = 0;
            each_value(r.lines[i], r.traits, [&](const std::string& v) {
                if (k++ == r.traits - 1 - t) {
                    sum += std::stod(v);
                    sum2 += std::stod(v) * std::stod(v);
                    ++n;
                }
                return v;
            });
        }
        largest = std::max(largest, std::sqrt((sum2 - sum * sum / n) / (n - 1)));
    }
    return largest;
}

std::string shifted(const TraitRows& r, long long c) {
    std::string out;
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const bool row = i >= r.begin && i < r.end && !r.lines[i].empty();
        out += (row ? each_value(r.lines[i], r.traits, [c](const std::string& v) { return plus(v, c); })
                    : r.lines[i]) +
            "\n";
    }
    return out;
}

// The report without its population means and time, and the means.
struct Split {
    std::vector<std::string> rest;
    std::vector<double> means;
};

Split split(const std::string& report) {
    Split s;
    for (const std::string& line : lines_of(report)) {
        if (line.rfind("Time used", 0) == 0) continue;
        std::size_t at = line.find("population mean: ");
        const std::size_t len = at == std::string::npos ? 6 : 17;
        if (at == std::string::npos) at = line.find("Mean: ");
        if (at == std::string::npos) {
            s.rest.push_back(line);
            continue;
        }
        const std::string after = line.substr(at + len);
        s.means.push_back(std::stod(after));
        s.rest.push_back(line.substr(0, at) + "#" + after.substr(std::min(after.size(), after.find_first_of(" \t"))));
    }
    return s;
}

struct Case {
    const char* name;
    std::string geno_or_map, data;
    std::vector<std::string> options;
};

}  // namespace

TEST(MappingCommand, ReportsDoNotDependOnTheTraitsLevel) {
    const std::string ex = std::string(VARNEX_SOURCE_DIR) + "/examples/";
    const std::string snp = testutil::data_path("snp/");
    const Case cases[] = {
        // the interval road with its pair scan
        {"interval", ex + "bc_example.map", ex + "bc_example.txt", {}},
        {"SNP", snp + "f2_dom.geno", snp + "f2_dom.pheno", {"--VNX", "1"}},
        // two traits mapped jointly from lines in three replications
        {"grouped", ex + "dh_traits_example.map", ex + "dh_traits_example.txt", {"--only-1D", "1"}},
        {"multi-parent", ex + "founder4_dom.map", ex + "founder4_dom.txt", {"--only-1D", "1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TraitRows rows = trait_rows(testutil::read_file(k.data));
        ASSERT_GT(rows.traits, 0u);
        ASSERT_LT(rows.begin, rows.end);
        const double sd = largest_sd(rows);
        Split ref;
        for (double times : {0.0, 1e6, 1e10}) {
            SCOPED_TRACE(times);
            const long long c = std::llround(times * sd);
            const std::string file = testutil::scratch_file(std::string("level_") + k.name + ".txt", shifted(rows, c));
            std::vector<std::string> args = k.options;
            args.insert(args.end(), {"--map", k.geno_or_map, "--txt", file});
            const testutil::VarnexRun r = testutil::run_varnex(args, std::string("level_") + k.name + ".pre");
            ASSERT_EQ(r.status, 0) << r.console;
            const Split got = split(r.report);
            if (times == 0.0) {
                ref = got;
                ASSERT_FALSE(ref.means.empty()) << r.report;
                ASSERT_NE(r.report.find("_1D_effect"), std::string::npos) << r.report;
                continue;
            }
            EXPECT_EQ(got.rest, ref.rest);
            ASSERT_EQ(got.means.size(), ref.means.size());
            // Four decimals each; the shifted mean's double carries about 16
            // digits of it.
            for (std::size_t i = 0; i < ref.means.size(); ++i)
                EXPECT_NEAR(got.means[i] - static_cast<double>(c), ref.means[i], 1.01e-4 + 1e-15 * c) << i;
        }
    }
}

namespace {

// The trait block with every value of the second environment (the first word
// of a row names its environment) raised by c.
std::string second_env_shifted(const TraitRows& r, long long c) {
    std::string first, second, out;
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        std::string line = r.lines[i];
        const std::vector<std::string> w = i >= r.begin && i < r.end ? words(line) : std::vector<std::string>();
        if (!w.empty()) {
            if (first.empty()) first = w[0];
            if (second.empty() && w[0] != first) second = w[0];
            if (w[0] == second) line = each_value(line, r.traits, [c](const std::string& v) { return plus(v, c); });
        }
        out += line + "\n";
    }
    EXPECT_FALSE(second.empty());
    return out;
}

// Every fixed-point number of two reports (a founder label "(k)" apart) to
// within tol, every other word the same; p-values and the population means
// are left out.
void expect_same_to_within(const Split& got, const Split& ref, double tol) {
    ASSERT_EQ(got.rest.size(), ref.rest.size());
    auto number = [](const std::string& w, double& v) {
        const std::string body = w.substr(0, w.find('('));
        if (body.find_first_of("eE") != std::string::npos) return false;
        char* end = nullptr;
        v = std::strtod(body.c_str(), &end);
        return end != body.c_str() && *end == '\0';
    };
    for (std::size_t i = 0; i < ref.rest.size(); ++i) {
        const std::vector<std::string> a = words(got.rest[i]), b = words(ref.rest[i]);
        ASSERT_EQ(a.size(), b.size()) << got.rest[i] << "\n" << ref.rest[i];
        for (std::size_t k = 0; k < a.size(); ++k) {
            double x = 0.0, y = 0.0;
            const bool p_value = a[k].find("e-") != std::string::npos || b[k].find("e-") != std::string::npos;
            if (p_value) continue;
            if (number(a[k], x) && number(b[k], y))
                EXPECT_NEAR(x, y, tol) << "word " << k << " of\n" << got.rest[i] << "\nagainst\n" << ref.rest[i];
            else
                EXPECT_EQ(a[k], b[k]) << got.rest[i] << "\n" << ref.rest[i];
        }
    }
}

}  // namespace

// The environments are a random group beside the effects' by-environment
// columns: one environment's records raised by a thousand (some 700 SDs) must
// leave every effect, by-environment cell and share as it was (to the
// variance components' rounding). Before, the by-environment columns were not
// centred within their environments and took up part of the environments'
// means: the interval pair's AAE cells went from 0.41 to 1.00 and a QTL gained
// an AE of -0.51 (p 2e-11); the founder QTL's AE cells moved by up to 1.5.
TEST(MappingCommand, ByEnvironmentEffectsDoNotFollowTheEnvironmentsMeans) {
    const Case cases[] = {
        {"interval pair", testutil::data_path("epistasis/dh_pair_env2.map"),
         testutil::data_path("epistasis/dh_pair_env2.txt"), {}},
        {"interval QTL", testutil::data_path("environment/dh_env3.map"), testutil::data_path("environment/dh_env3.txt"),
         {}},
        {"founders", testutil::data_path("multiparent/ri4_env2.map"), testutil::data_path("multiparent/ri4_env2.txt"),
         {}},
        {"founders with dominance", testutil::data_path("multiparent/if2_env2.map"),
         testutil::data_path("multiparent/if2_env2.txt"), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TraitRows rows = trait_rows(testutil::read_file(k.data));
        ASSERT_LT(rows.begin, rows.end);
        Split ref;
        for (long long c : {0LL, 1000LL}) {
            const std::string file =
                testutil::scratch_file(std::string("envlevel_") + k.name + ".txt", second_env_shifted(rows, c));
            std::vector<std::string> args = k.options;
            args.insert(args.end(), {"--map", k.geno_or_map, "--txt", file});
            const testutil::VarnexRun r = testutil::run_varnex(args, std::string("envlevel_") + k.name + ".pre");
            ASSERT_EQ(r.status, 0) << r.console;
            const Split got = split(r.report);
            if (c == 0) {
                ref = got;
                ASSERT_NE(r.report.find("E1"), std::string::npos) << r.report;
                continue;
            }
            expect_same_to_within(got, ref, 3e-3);
        }
    }
}
