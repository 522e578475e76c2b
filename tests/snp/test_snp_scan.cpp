// The SNP scan: each SNP's F test without the observations missing at it,
// the shortened permutation orders, and tables equal for every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobVarb.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_D.h"
#include "snp_util.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using snptest::Pop;

class SnpScan : public testutil::DefaultSettings {};

// Upper tail of Student's t with nu degrees of freedom beyond |t|, twice:
// the p-value of F = t^2 with (1, nu) degrees of freedom, by Simpson's rule
// on the density.
double t_two_sided(double t, double nu) {
    const double c = std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * M_PI);
    auto f = [&](double x) { return c * std::pow(1 + x * x / nu, -(nu + 1) / 2); };
    const long N = 20000;
    const double h = std::fabs(t) / N;
    double s = f(0) + f(std::fabs(t));
    for (long i = 1; i < N; ++i) s += f(i * h) * (i % 2 ? 4 : 2);
    return 1 - 2 * s * h / 3;
}

// Twelve lines, three SNPs; line 5 has no value, SNP 2 is missing at lines
// 3 and 8.
Pop small_pop() {
    Pop p;
    p.per_chr = {3};
    p.codes = {"AAB", "ABB", "B.A", "BAA", "AAB", "BBA", "ABB", "A.A", "BAB", "AAA", "BBB", "ABA"};
    p.values = {"10.2", "11.9", "9.1", "8.4", ".", "9.7", "12.3", "10.8", "8.9", "11.1", "9.0", "12.0"};
    return p;
}

// x and y of the lines with a value and a genotype at SNP k.
void observed(const Pop& p, long k, Vec& x, Vec& y) {
    x.clear();
    y.clear();
    for (std::size_t i = 0; i < p.codes.size(); ++i) {
        const char c = p.codes[i][k];
        if (p.values[i] == "." || c == '.') continue;
        x.push_back(c == 'A' ? 1.0 : -1.0);
        y.push_back(std::stod(p.values[i]));
    }
}

TEST_F(SnpScan, FTestLeavesTheMissingGenotypesOut) {
    const Pop pop = small_pop();
    auto d = snptest::read(pop, "ls");
    MCIM_S e(d.get());
    e.init(0);
    e._snp_num = 3;
    e.scan_1D();
    for (long k = 0; k < 3; ++k) {
        // Simple regression by its sums of squares.
        Vec x, y;
        observed(pop, k, x, y);
        const double n = static_cast<double>(x.size());
        double mx = 0, my = 0;
        for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
        double sxx = 0, sxy = 0, syy = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sxx += (x[i] - mx) * (x[i] - mx);
            sxy += (x[i] - mx) * (y[i] - my);
            syy += (y[i] - my) * (y[i] - my);
        }
        const double ssr = sxy * sxy / sxx;
        const double F = ssr / ((syy - ssr) / (n - 2));
        EXPECT_NEAR(e._F_1D[0][k], F, 1e-9 * F) << k;
        EXPECT_NEAR(e._p_1D[0][k], t_two_sided(std::sqrt(F), n - 2), 1e-8) << k;
    }
    // The last SNP's test: 11 observations, 2 parameters.
    EXPECT_EQ(e._df1_1D[0], 1.0);
    EXPECT_EQ(e._df2_1D[0], 9.0);
}

TEST_F(SnpScan, PermutedTestOfASnpWithMissingGenotypes) {
    // Mod_PermuSeq: m = 2 of n = 5 drops the values 4 and 3.
    {
        auto d = snptest::read(small_pop(), "mp");
        MCIM_S e(d.get());
        e.init(2);
        e._obs_num = {5};
        MCIM_S::Orders o = {{3, 0, 4, 1, 2}, {4, 3, 2, 1, 0}};
        e.Mod_PermuSeq(o, 0, 2);
        EXPECT_EQ(o, (MCIM_S::Orders{{0, 1, 2}, {2, 1, 0}}));
        e.Mod_PermuSeq(o, 0, 0);
        EXPECT_EQ(o, (MCIM_S::Orders{{0, 1, 2}, {2, 1, 0}}));
    }
    // shorten_orders on packed orders of 100 (three stretches of 32 and a
    // tail): the values n - m .. n - 1 dropped, the rest in their order, for
    // drops in one stretch, across stretches and all but one value.
    {
        snptest::Lcg g(3);
        const long n = 100, P = 4;
        MCIM_S::Orders lists(P, std::vector<long>(n));
        for (auto& o : lists) {
            for (long i = 0; i < n; ++i) o[i] = i;
            for (long i = n - 1; i > 0; --i) std::swap(o[i], o[static_cast<long>(g.uniform() * (i + 1))]);
        }
        // Either form of positions in and out (16-bit, or 32-bit forced),
        // one table reused across forms.
        PermuKernel::Table out;
        for (int forms = 0; forms < 4; ++forms)
        for (long m : {1L, 3L, 33L, 99L}) {
            PermuKernel::ForceWideRows(forms & 1);
            const auto full = PermuKernel::Pack(lists, P, n);
            ASSERT_TRUE(full);
            PermuKernel::ForceWideRows(forms & 2);
            MCIM_S::shorten_orders(*full, m, out);
            PermuKernel::ForceWideRows(false);
            ASSERT_EQ(out.narrow, !(forms & 2));
            ASSERT_EQ(out.P, P);
            ASSERT_EQ(out.n, n - m);
            for (long r = 1; r <= P; ++r) {
                std::vector<long> want;
                for (long v : lists[r - 1])
                    if (v < n - m) want.push_back(v);
                std::vector<long> got;
                for (long i = 0; i < n - m; ++i) got.push_back(out.At(r, i));
                EXPECT_EQ(got, want) << m << " " << r << " forms " << forms;
            }
        }
        // An order that is not a permutation is refused when it keeps more
        // values than its shortened row holds (the last order: nothing is
        // written past the table).
        MCIM_S::Orders twice = lists;
        for (long& v : twice[P - 1])
            if (v == n - 1) v = 0;
        const auto bad = PermuKernel::Pack(twice, P, n);
        ASSERT_TRUE(bad);
        EXPECT_ANY_THROW(MCIM_S::shorten_orders(*bad, 3, out));
    }
    // SNP 2 of the small population: 9 of 11 observations; each permuted F
    // is the regression of the mean-centred values, read through the
    // shortened order, on the SNP's column.
    const Pop pop = small_pop();
    auto d = snptest::read(pop, "pt");
    MCIM_S e(d.get());
    const long P = 3;
    e.init(P);
    e._F_1D.assign(1, Vec());
    e._p_1D_permu.assign(1, Vec());
    e._scan_SNP.assign(1, {});
    e._df1_1D.assign(1, 0.0);
    e._df2_1D.assign(1, 0.0);
    e._max_F_1D.assign(1, Vec(P, 0.0));
    MCIM_S::Orders orders = {{10, 0, 9, 1, 8, 2, 7, 3, 6, 4, 5},
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                             {5, 3, 1, 9, 7, 10, 8, 6, 4, 2, 0}};
    const MCIM_S::Orders kept = orders;
    e.scan_itvl_S(0, 1, orders);
    EXPECT_EQ(orders, kept);  // read, not changed

    Vec x, y;
    observed(pop, 1, x, y);
    const long n = static_cast<long>(x.size());
    ASSERT_EQ(n, 9);
    // The column is projected off the mean (its 9 observed codes are not
    // balanced) and the error count is n less the mean and the column.
    double mx = 0, my = 0;
    for (long i = 0; i < n; ++i) mx += x[i] / n, my += y[i] / n;
    Vec r(y.size()), xc(y.size());
    double ee = 0, xx = 0;
    for (long i = 0; i < n; ++i) {
        r[i] = y[i] - my;
        xc[i] = x[i] - mx;
        ee += r[i] * r[i];
        xx += xc[i] * xc[i];
    }
    auto F_of = [&](const std::vector<long>& o) {
        double xe = 0;
        for (long i = 0; i < n; ++i) xe += xc[i] * r[o[i]];
        const double ssr = xe * xe / xx;
        return ssr / ((ee - ssr) / (n - 2));
    };
    std::vector<long> identity(n);
    for (long i = 0; i < n; ++i) identity[i] = i;
    EXPECT_NEAR(e._F_1D[0][0], F_of(identity), 1e-9);
    for (long j = 0; j < P; ++j) {
        std::vector<long> o;
        for (long v : orders[j])
            if (v < n) o.push_back(v);
        EXPECT_NEAR(e._max_F_1D[0][j], F_of(o), 1e-9) << j;
    }
    EXPECT_EQ(e._df1_1D[0], 1.0);
    EXPECT_EQ(e._df2_1D[0], 7.0);
}

// A backcross code (1 for the P1 type, 0 for the heterozygote) is not
// centred: its permutation test projects the column off the background, so
// the observed F is the ordinary regression F (the scan's without
// permutations) and every permuted F the same
// statistic of the permuted residuals. Tested on SNP 2 of a backcross copy of the small
// population (9 observed lines).
TEST_F(SnpScan, BackcrossPermutedTestIsTheRegressionF) {
    Pop pop = small_pop();
    pop.population = "BC1";
    for (std::string& c : pop.codes)
        for (char& v : c)
            if (v == 'B') v = 'H';
    auto d = snptest::read(pop, "bcpt");
    const long P = 3;
    MCIM_S e(d.get());
    e.init(P);
    e._F_1D.assign(1, Vec());
    e._p_1D_permu.assign(1, Vec());
    e._scan_SNP.assign(1, {});
    e._df1_1D.assign(1, 0.0);
    e._df2_1D.assign(1, 0.0);
    e._max_F_1D.assign(1, Vec(P, 0.0));
    MCIM_S::Orders orders = {{10, 0, 9, 1, 8, 2, 7, 3, 6, 4, 5},
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                             {5, 3, 1, 9, 7, 10, 8, 6, 4, 2, 0}};
    e.scan_itvl_S(0, 1, orders);

    Vec x, y;
    observed(pop, 1, x, y);  // 'H' reads as -1: centring makes the scale irrelevant
    const long n = static_cast<long>(x.size());
    ASSERT_EQ(n, 9);
    double mx = 0, my = 0;
    for (long i = 0; i < n; ++i) mx += x[i] / n, my += y[i] / n;
    Vec r(n), xc(n);
    double ee = 0, xx = 0;
    for (long i = 0; i < n; ++i) {
        r[i] = y[i] - my;
        xc[i] = x[i] - mx;
        ee += r[i] * r[i];
        xx += xc[i] * xc[i];
    }
    const double df2 = e._df2_1D[0];
    auto F_of = [&](const std::vector<long>& o) {
        double xe = 0;
        for (long i = 0; i < n; ++i) xe += xc[i] * r[o[i]];
        const double ssr = xe * xe / xx;
        return ssr / ((ee - ssr) / df2);
    };
    std::vector<long> identity(n);
    for (long i = 0; i < n; ++i) identity[i] = i;
    const double F = F_of(identity);
    EXPECT_NEAR(e._F_1D[0][0], F, 1e-9 * F);
    for (long j = 0; j < P; ++j) {
        std::vector<long> o;
        for (long v : orders[j])
            if (v < n) o.push_back(v);
        EXPECT_NEAR(e._max_F_1D[0][j], F_of(o), 1e-9 * (1 + F_of(o))) << j;
    }

    // The regression F on n - 2 = 7 degrees of freedom, as the scan without
    // permutations gives it.
    EXPECT_EQ(df2, 7.0);
    MCIM_S plain(d.get());
    plain.init(0);
    plain._snp_num = 3;
    plain.scan_1D();
    EXPECT_NEAR(plain._F_1D[0][1], F, 1e-9 * F);
}

// The dominance code of an F2 (1 for the heterozygote, 0 otherwise) is not
// centred either: the joint permutation test of a SNP's additive and
// dominance columns is the F of the three genotype classes (least squares on
// the mean, the additive and the dominance code, against the mean alone),
// with n - 3 error degrees of freedom, and every permuted F the same
// statistic of the permuted residuals. Tested on the F2 population below
// (19 observed lines at SNP 2).
TEST_F(SnpScan, F2DominancePermutedTestIsTheRegressionF) {
    snptest::Lcg g(11);
    Pop pop;
    pop.population = "F2";
    pop.per_chr = {2};
    for (int i = 0; i < 20; ++i) {
        const double u = g.uniform();
        const char c = u < 0.25 ? 'A' : (u < 0.75 ? 'H' : 'B');
        pop.codes.push_back(std::string(1, c) + (i == 4 ? '.' : c));
        pop.values.push_back(std::to_string((c == 'H' ? 1.0 : 0.0) + 2 * g.uniform()));
    }
    auto d = snptest::read(pop, "f2pt");
    const long P = 2;
    MCIM_S_D e(d.get());
    e.init(P);
    e._F_1D.assign(1, Vec());
    e._p_1D_permu.assign(1, Vec());
    e._scan_SNP.assign(1, {});
    e._df1_1D.assign(1, 0.0);
    e._df2_1D.assign(1, 0.0);
    e._max_F_1D.assign(1, Vec(P, 0.0));
    MCIM_S::Orders orders(P, std::vector<long>(20));
    for (long i = 0; i < 20; ++i) orders[0][i] = 19 - i, orders[1][i] = (7 * i) % 20;
    const MCIM_S::Orders kept = orders;
    e.scan_itvl_S(0, 1, orders);

    Vec y, one, xa, xd;
    for (std::size_t i = 0; i < pop.codes.size(); ++i) {
        const char c = pop.codes[i][1];
        if (c == '.') continue;
        y.push_back(std::stod(pop.values[i]));
        one.push_back(1.0);
        xa.push_back(c == 'A' ? 1.0 : (c == 'B' ? -1.0 : 0.0));
        xd.push_back(c == 'H' ? 1.0 : 0.0);
    }
    const double n = static_cast<double>(y.size());
    ASSERT_EQ(n, 19.0);
    double my = 0;
    for (double v : y) my += v / n;
    // F of the residuals on the mean, read through an order, against the
    // genotype classes.
    auto F_of = [&](const std::vector<long>& o) {
        Vec e0(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) e0[i] = y[o[i]] - my;
        long r0 = 0, r1 = 0;
        const double ee = snptest::rss(e0, {one}, r0);
        const double rss = snptest::rss(e0, {one, xa, xd}, r1);
        EXPECT_EQ(r1, 3);
        return (ee - rss) / 2 / (rss / (n - 3));
    };
    std::vector<long> identity(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) identity[i] = static_cast<long>(i);
    const double F = F_of(identity);
    EXPECT_EQ(e._df1_1D[0], 2.0);
    EXPECT_EQ(e._df2_1D[0], n - 3);
    EXPECT_NEAR(e._F_1D[0][0], F, 1e-9 * F);
    // One line is missing at SNP 2: each order keeps its values below 19.
    for (long j = 0; j < P; ++j) {
        std::vector<long> o;
        for (long v : kept[j])
            if (v < 19) o.push_back(v);
        EXPECT_NEAR(e._max_F_1D[0][j], F_of(o), 1e-9 * (1 + F_of(o))) << j;
    }
}

// Forty lines and thirty SNPs on two chromosomes; SNP 8 is missing in every
// line, SNP 29 in one line, and the last SNP carries no additive code.
Pop random_pop() {
    snptest::Lcg g(7);
    Pop p;
    p.per_chr = {15, 15};
    for (int i = 0; i < 40; ++i) {
        std::string c;
        for (int k = 0; k < 30; ++k) c += g.uniform() < 0.06 ? '.' : (g.uniform() < 0.5 ? 'A' : 'B');
        c[7] = '.';
        c[28] = i == 11 ? '.' : (i % 2 ? 'A' : 'B');
        c[29] = 'H';
        p.codes.push_back(c);
        const double qtl = c[3] == 'A' ? 1.0 : (c[3] == 'B' ? -1.0 : 0.0);
        p.values.push_back(std::to_string(20 + qtl + 2 * (g.uniform() - 0.5)));
    }
    return p;
}

TEST_F(SnpScan, TablesEqualForEveryThreadCount) {
    auto d = snptest::read(random_pop(), "th");
    for (long P : {0L, 30L}) {
        struct Tables {
            std::vector<Vec> F, p, max;
            Vec df1, df2;
        };
        std::vector<Tables> runs;
        for (int threads : {1, 2, 7}) {
            g_Threads = threads;
            MCIM_S e(d.get());
            e.init(P);
            e._snp_num = 30;
            e.scan_1D();
            runs.push_back({e._F_1D, P ? e._p_1D_permu : e._p_1D, e._max_F_1D, e._df1_1D, e._df2_1D});
        }
        for (std::size_t r = 1; r < runs.size(); ++r) {
            EXPECT_EQ(runs[r].F, runs[0].F) << P;
            EXPECT_EQ(runs[r].p, runs[0].p) << P;
            EXPECT_EQ(runs[r].max, runs[0].max) << P;
            EXPECT_EQ(runs[r].df1, runs[0].df1) << P;
            EXPECT_EQ(runs[r].df2, runs[0].df2) << P;
        }
        const Tables& t = runs[0];
        // The SNP missing everywhere tells nothing.
        EXPECT_EQ(t.F[0][7], 0.0);
        EXPECT_EQ(t.p[0][7], 1.0);
        // The planted SNP stands out.
        EXPECT_LT(t.p[0][3], 1e-6);
        // The last SNP has no test; the trait's degrees of freedom are those
        // of SNP 29, whose test leaves one line out.
        EXPECT_EQ(t.p[0][29], 1.0);
        EXPECT_EQ(t.df1[0], 1.0) << P;
        EXPECT_EQ(t.df2[0], 37.0) << P;
        if (P) {
            EXPECT_EQ(t.max[0].size(), 30u);
            for (double m : t.max[0]) EXPECT_GE(m, 0.0);
        }
    }
}

// With permutations the scan takes the SNPs by their number of missing
// lines (0 to 6 here, several SNPs each) and shortens a thread's orders only
// when that number changes: every F, p-value and permutation maximum is
// that of the SNPs tested one by one in index order, each on its own
// shortened orders (the orders are the trait's, drawn again).
TEST_F(SnpScan, ScanByMissingCountGivesTheSingleTests) {
    auto d = snptest::read(random_pop(), "bym");
    const long P = 30;
    MCIM_S one(d.get());
    one.init(P);
    one._snp_num = 30;
    one._F_1D.assign(1, Vec());
    one._p_1D_permu.assign(1, Vec());
    one._scan_SNP.assign(1, {});
    one._df1_1D.assign(1, 0.0);
    one._df2_1D.assign(1, 0.0);
    one._max_F_1D.assign(1, Vec(P, 0.0));
    MCIM_S::Orders orders;
    d->GenertPermuSeq(0, orders, P);
    for (long k = 0; k < 30; ++k) one.scan_itvl_S(0, k, orders);
    for (int threads : {1, 3}) {
        g_Threads = threads;
        MCIM_S e(d.get());
        e.init(P);
        e._snp_num = 30;
        e.scan_1D();
        EXPECT_EQ(e._F_1D[0], one._F_1D[0]) << threads;
        EXPECT_EQ(e._p_1D_permu[0], one._p_1D_permu[0]) << threads;
        EXPECT_EQ(e._max_F_1D[0], one._max_F_1D[0]) << threads;
    }
}

}  // namespace
