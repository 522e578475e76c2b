// The blocked pair kernel against the plain test of one pair (the F-test
// engine fitted on the pair's lines alone, the joint engine for a trait
// group): additive codes, an F2's four products and its AA alone, each by
// environment, with the environments' indicators beside the mean in the
// background, one trait and trait groups, sizes that fill no tile or panel,
// missing genotypes and lines left out of every test, blocks of one row and
// of a panel plus one; the same bits on 1 and 8 threads and on every path;
// pairs whose columns are singular on their lines left to the plain test.
// Then the scans of every pair engine (DH, F2, their environment forms and
// the trait groups' engines) with the kernel against the same scans pair by
// pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "snp/MCIM_S_DI.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_MV_DI.h"
#include "snp/MCIM_S_MV_DIE.h"
#include "snp/MCIM_S_MV_I.h"
#include "snp/MCIM_S_MV_IE.h"
#include "snp/SnpPairKernel.h"
#include "snp_util.h"
#include "stats/Hend3_ST.h"
#include "stats/Hend3_ST_MV.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using PairResult = SnpPairKernel::Test;
using LMat = std::vector<LVec>;

class SnpPairKernelScan : public testutil::DefaultSettings {};

struct Case {
    const char* name;
    long n, S, c;
    std::vector<int> fa, fb;
    long envs = 0;        // code a * (envs + 1) + 1 + m: code a times environment m (lines l % envs == m)
    double missing = 0.06;  // share of each SNP's lines missing
    long traits = 0;        // a trait group's traits tested jointly (0: one trait, the plain engine)
    bool env_background = false;  // every environment's indicator in the background beside the mean
};

// Codes of S SNPs (c each), their missing lines, the background (mean and a
// cofactor, and the environments' indicators when asked: their sum is the
// mean) and the observations of n lines (one column per trait). SNP 5
// repeats SNP 4 and SNP 9 has code 0 everywhere: their pairs are singular.
struct Panel {
    long n, S, c;
    std::vector<Vec> codes;  // [s * c + a]
    std::vector<LVec> miss;
    Vec mean, cof;
    std::vector<Vec> env, ys;
    LVec out{3, 20};
    std::vector<const double*> background() const {
        std::vector<const double*> Z{mean.data(), cof.data()};
        for (const Vec& e : env) Z.push_back(e.data());
        return Z;
    }
};

Panel make(const Case& k, unsigned seed) {
    Panel p{k.n, k.S, k.c, {}, {}, {}, {}, {}, {}};
    snptest::Lcg rng(seed);
    p.codes.assign(static_cast<std::size_t>(k.S * k.c), Vec(static_cast<std::size_t>(k.n)));
    p.miss.assign(static_cast<std::size_t>(k.S), LVec());
    const long span = k.envs + 1, base = k.c / span;
    for (long s = 0; s < k.S; ++s) {
        for (long l = 0; l < k.n; ++l) {
            const double u = rng.uniform();
            // An F2's additive code -1/0/1 and its centred dominance code;
            // one code alone: a DH's -1/1.
            const double a = base == 1 ? (u < 0.5 ? -1.0 : 1.0) : (u < 0.25 ? -1.0 : u < 0.75 ? 0.0 : 1.0);
            const double d = a == 0.0 ? 0.5 : -0.5;
            for (long b = 0; b < base; ++b)
                for (long m = 0; m < span; ++m)
                    p.codes[s * k.c + b * span + m][l] =
                        (b == 0 ? a : d) * (m == 0 ? 1.0 : l % k.envs == m - 1 ? 1.0 : 0.0);
            if (rng.uniform() < k.missing) p.miss[s].push_back(l);
        }
    }
    for (long a = 0; a < k.c; ++a) {
        p.codes[5 * k.c + a] = p.codes[4 * k.c + a];
        p.codes[9 * k.c + a].assign(static_cast<std::size_t>(k.n), 0.0);
    }
    p.miss[5] = p.miss[4];
    p.mean.assign(static_cast<std::size_t>(k.n), 1.0);
    if (k.env_background)
        for (long e = 0; e < k.envs; ++e) {
            p.env.emplace_back(static_cast<std::size_t>(k.n), 0.0);
            for (long l = e; l < k.n; l += k.envs) p.env.back()[l] = 1.0;
        }
    // Traits of a group share a part of their noise (correlated traits) and
    // carry the pair in their own sizes.
    const long T = std::max(1L, k.traits);
    p.ys.assign(static_cast<std::size_t>(T), Vec());
    for (long l = 0; l < k.n; ++l) {
        p.cof.push_back(rng.uniform() < 0.5 ? -1.0 : 1.0);
        const double shared = rng.uniform();
        for (long a = 0; a < T; ++a)
            p.ys[a].push_back(5.0 + a + (0.8 - 0.3 * a) * p.codes[2 * k.c][l] * p.codes[11 * k.c][l] *
                                            (1.0 + 0.5 * (l % 2)) +
                              0.5 * p.cof[l] + shared + 0.7 * rng.uniform() + (l % 2 ? 0.4 * a : 0.0));
    }
    return p;
}

// Least squares apart from the program's routines: the background's and
// then the pair's columns made orthonormal on the pair's lines (modified
// Gram-Schmidt, twice, in long double; a column the ones before it give is
// left out), each trait's residual off the background (R) and off the
// pair's columns too (E). One trait: F of the pair's share of R. A group:
// Wilks' lambda det E / det R in Rao's F (as a textbook writes it: p traits,
// q columns, e error degrees of freedom; s = sqrt((p^2 q^2 - 4) / (p^2 +
// q^2 - 5)), 1 where that is not above 0; df2 = (e + q - (p + q + 1) / 2) s
// - (p q - 2) / 2; F = (1 - L^(1/s)) / L^(1/s) df2 / (p q)).
using LD = long double;
using LDVec = std::vector<LD>;

LD det(std::vector<LDVec> A) {
    const std::size_t m = A.size();
    LD d = 1;
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        if (piv != c) d = -d;
        d *= A[c][c];
        for (std::size_t r = c + 1; r < m; ++r) {
            const LD f = A[r][c] / A[c][c];
            for (std::size_t x = c; x < m; ++x) A[r][x] -= f * A[c][x];
        }
    }
    return std::fabs(d);
}

double reference_F(const std::vector<LDVec>& Z, const std::vector<LDVec>& X, const std::vector<LDVec>& Y, bool joint) {
    std::vector<LDVec> Q;
    auto add = [&](LDVec v) {
        LD before = 0;
        for (LD x : v) before += x * x;
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& q : Q) {
                LD d = 0;
                for (std::size_t l = 0; l < v.size(); ++l) d += q[l] * v[l];
                for (std::size_t l = 0; l < v.size(); ++l) v[l] -= d * q[l];
            }
        LD norm = 0;
        for (LD x : v) norm += x * x;
        if (!(norm > 1e-18L * before)) return false;
        for (LD& x : v) x /= std::sqrt(norm);
        Q.push_back(v);
        return true;
    };
    auto off = [&](LDVec r, std::size_t from) {
        for (std::size_t x = from; x < Q.size(); ++x) {
            LD d = 0;
            for (std::size_t l = 0; l < r.size(); ++l) d += Q[x][l] * r[l];
            for (std::size_t l = 0; l < r.size(); ++l) r[l] -= d * Q[x][l];
        }
        return r;
    };
    long kz = 0, kx = 0;
    for (const auto& z : Z) kz += add(z);
    std::vector<LDVec> R, E;
    for (const LDVec& y : Y) R.push_back(off(y, 0));
    for (const auto& x : X) kx += add(x);
    for (const LDVec& r : R) E.push_back(off(r, static_cast<std::size_t>(kz)));
    const LD e = static_cast<LD>(Y[0].size()) - kz - kx;
    auto sums = [](const std::vector<LDVec>& V) {
        std::vector<LDVec> S(V.size(), LDVec(V.size(), 0));
        for (std::size_t a = 0; a < V.size(); ++a)
            for (std::size_t b = 0; b < V.size(); ++b)
                for (std::size_t l = 0; l < V[a].size(); ++l) S[a][b] += V[a][l] * V[b][l];
        return S;
    };
    const std::vector<LDVec> SR = sums(R), SE = sums(E);
    if (!joint) return static_cast<double>(((SR[0][0] - SE[0][0]) / kx) / (SE[0][0] / e));
    const LD p = static_cast<LD>(Y.size()), q = kx;
    const LD den = p * p + q * q - 5;
    const LD s = den > 0 ? std::sqrt((p * p * q * q - 4) / den) : 1;
    const LD df2 = (e + q - (p + q + 1) / 2) * s - (p * q - 2) / 2;
    const LD L = std::pow(det(SE) / det(SR), 1 / s);
    return static_cast<double>((1 - L) / L * df2 / (p * q));
}

// The plain test: the engine fitted on the pair's lines alone (its rank
// and p; the joint engine for a group), with the F of the independent least
// squares above.
PairResult plain_test(const Panel& p, const Case& k, long i, long j, bool& singular, double& exact_F) {
    std::vector<char> drop(static_cast<std::size_t>(p.n), 0);
    for (long l : p.out) drop[l] = 1;
    for (long l : p.miss[i]) drop[l] = 1;
    for (long l : p.miss[j]) drop[l] = 1;
    const std::vector<const double*> all = p.background();
    std::vector<Vec> Z(all.size()), Y(p.ys.size()), X(k.fa.size());
    for (long l = 0; l < p.n; ++l) {
        if (drop[l]) continue;
        for (std::size_t z = 0; z < all.size(); ++z) Z[z].push_back(all[z][l]);
        for (std::size_t a = 0; a < p.ys.size(); ++a) Y[a].push_back(p.ys[a][l]);
        for (std::size_t f = 0; f < k.fa.size(); ++f)
            X[f].push_back(p.codes[i * k.c + k.fa[f]][l] * p.codes[j * k.c + k.fb[f]][l]);
    }
    const bool joint = k.traits > 0;
    std::unique_ptr<Hend3_ST> h(joint ? new Hend3_ST_MV() : new Hend3_ST());
    if (joint)
        h->PushBackY(Y);
    else
        h->PushBackY(Y[0]);
    h->Init();
    h->PushBackX(Z);
    h->PrepareF_Test();
    PairResult r;
    r.p = h->F_Test(X, r.F, true);
    h->DF(r.df1, r.df2);
    singular = r.df1 != static_cast<double>(k.fa.size() * p.ys.size());
    auto wide = [](const std::vector<Vec>& v) {
        std::vector<LDVec> w;
        for (const Vec& x : v) w.emplace_back(x.begin(), x.end());
        return w;
    };
    exact_F = singular ? 0.0 : reference_F(wide(Z), wide(X), wide(Y), joint);
    return r;
}

std::vector<PairResult> kernel_rows(const Panel& p, const Case& k, const std::vector<long>& cuts, int threads,
                              std::vector<char>& plain, long pass_rows = 0) {
    const std::vector<const double*> Z = p.background();
    std::vector<const double*> Y;
    for (const Vec& y : p.ys) Y.push_back(y.data());
    std::unique_ptr<SnpPairKernel> K(k.traits > 0 ? new SnpPairKernel(p.n, Y, Z, p.out)
                                                  : new SnpPairKernel(p.n, Y[0], Z, p.out));
    // The environments' indicators: the last is the others' sum less the mean.
    EXPECT_EQ(K->BackgroundColumns(), 2 + std::max(0L, static_cast<long>(p.env.size()) - 1)) << k.name;
    K->SetSnps(
        p.S, p.c, k.fa, k.fb,
        [&](long s, long a, double* x) { std::copy(p.codes[s * p.c + a].begin(), p.codes[s * p.c + a].end(), x); },
        [&](long s) -> const LVec& { return p.miss[s]; });
    K->SetPassRows(pass_rows);
    const long pairs = p.S * (p.S - 1) / 2;
    std::vector<PairResult> out(static_cast<std::size_t>(pairs));
    plain.assign(static_cast<std::size_t>(pairs), 0);
    long at = 0;
    for (std::size_t b = 0; b + 1 < cuts.size(); ++b) {
        K->TestRows(cuts[b], cuts[b + 1], true, threads, out.data() + at, plain.data() + at);
        for (long i = cuts[b]; i < cuts[b + 1]; ++i) at += p.S - 1 - i;
    }
    EXPECT_EQ(at, pairs);
    return out;
}

bool same_bits(const std::vector<PairResult>& a, const std::vector<PairResult>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PairResult)) == 0;
}

TEST(SnpPairKernel, EveryPairAsThePlainTestOnOddSizesWithMissingGenotypes) {
    const std::vector<Case> cases = {
        {"DH AA", 37, 21, 1, {0}, {0}},
        {"DH AA, no genotype missing", 37, 21, 1, {0}, {0}, 0, 0.0},
        {"F2 AA AD DA DD", 41, 19, 2, {0, 0, 1, 1}, {0, 1, 0, 1}},
        {"F2 AA alone", 29, 17, 2, {0}, {0}},
        {"DH AA by two environments", 43, 18, 3, {1, 2}, {0, 0}, 2},
        {"F2 AA AD DA DD by two environments", 61, 17, 6, {1, 2, 1, 2, 4, 5, 4, 5}, {0, 0, 3, 3, 0, 0, 3, 3}, 2},
        {"DH AA by two environments, their indicators in the background", 43, 18, 3, {1, 2}, {0, 0}, 2, 0.06, 0,
         true},
        {"DH AA, two traits", 37, 21, 1, {0}, {0}, 0, 0.06, 2},
        {"DH AA, one trait tested jointly", 37, 21, 1, {0}, {0}, 0, 0.06, 1},
        {"F2 AA AD DA DD, three traits", 41, 19, 2, {0, 0, 1, 1}, {0, 1, 0, 1}, 0, 0.06, 3},
        {"F2 AA alone, two traits, no genotype missing", 29, 17, 2, {0}, {0}, 0, 0.0, 2},
        {"DH AA by two environments, two traits, indicators in the background", 43, 18, 3, {1, 2}, {0, 0}, 2, 0.06,
         2, true},
        {"F2 AA AD DA DD by two environments, two traits, indicators in the background", 61, 17, 6,
         {1, 2, 1, 2, 4, 5, 4, 5}, {0, 0, 3, 3, 0, 0, 3, 3}, 2, 0.06, 2, true},
    };
    for (const Case& k : cases) {
        const Panel p = make(k, 11);
        // A block of one row, one of a panel plus one, and the rest.
        const std::vector<long> cuts{0, 1, 2, 19 < p.S - 1 ? 19 : p.S - 1, p.S - 1};
        std::vector<char> plain;
        const std::vector<PairResult> got = kernel_rows(p, k, cuts, 1, plain);
        long q = 0, tested = 0, compared = 0;
        for (long i = 0; i + 1 < p.S; ++i)
            for (long j = i + 1; j < p.S; ++j, ++q) {
                bool singular = false;
                double exact = 0.0;
                const PairResult want = plain_test(p, k, i, j, singular, exact);
                const std::string at = std::string(k.name) + " pair " + std::to_string(i) + "," + std::to_string(j);
                const bool odd = i == 9 || j == 9 || (i == 4 && j == 5);
                if (singular) {  // its rank is the plain test's to decide
                    EXPECT_TRUE(plain[q]) << at;
                }
                if (plain[q]) {
                    EXPECT_TRUE(odd) << at << " left to the plain test";
                    continue;
                }
                ++tested;
                EXPECT_EQ(got[q].df1, want.df1) << at;
                EXPECT_EQ(got[q].df2, want.df2) << at;
                // The kernel to rounding against exact least squares; the
                // engine's test carries its inverse's tolerance (about 1e-8).
                EXPECT_NEAR(got[q].F, exact, 1e-11 * (1.0 + exact)) << at;
                EXPECT_NEAR(got[q].F, want.F, 1e-6 * (1.0 + want.F)) << at;
                EXPECT_NEAR(got[q].p, want.p, 1e-9 + 1e-5 * want.p) << at;
                compared += want.F > 1.0;
            }
        EXPECT_GT(tested, p.S * (p.S - 1) / 2 - 2 * p.S) << k.name;
        EXPECT_GT(compared, 10) << k.name;

        // The same bits on 8 threads, in other blocks and on every path.
        std::vector<char> plain8;
        EXPECT_TRUE(same_bits(kernel_rows(p, k, {0, p.S - 1}, 8, plain8), got)) << k.name;
        EXPECT_EQ(plain8, plain) << k.name;
        // Packed one row a pass, and 11 (pieces of 8 rows and of 3).
        for (long rows : {1L, 11L}) {
            EXPECT_TRUE(same_bits(kernel_rows(p, k, cuts, 3, plain8, rows), got)) << k.name << ", passes of " << rows;
            EXPECT_EQ(plain8, plain) << k.name << ", passes of " << rows;
        }
        const PermuKernel::Path was = PermuKernel::CurrentPath();
        for (PermuKernel::Path path : PermuKernel::Paths()) {
            ASSERT_TRUE(PermuKernel::UsePath(path));
            EXPECT_TRUE(same_bits(kernel_rows(p, k, cuts, 3, plain8), got))
                << k.name << " on " << PermuKernel::PathName(path);
        }
        PermuKernel::UsePath(was);
    }
}

// The banded scan of an engine with the kernel and pair by pair: the same
// peaks, critical value and degrees of freedom, the F table to rounding.
struct Band {
    long by_kernel = 0;  // pairs the kernel tested
    LMat peaks;
    std::vector<double> F;
    double df1 = 0, df2 = 0, crt = 0;
};

template <class Engine>
Band banded(data* d, long permu, int threads, bool kernel) {
    g_Threads = threads;
    g_ShowAllPeaks = true;
    g_ShowF_val = true;
    Engine e(d);
    e.init(permu);
    e._grid_limit_2D = 0;
    e._band_pairs_2D = 40;
    e._pair_kernel = kernel;
    testing::internal::CaptureStdout();
    e.MapQTL();
    e.candi_itvl_pair(e._candi_pair);
    e.scan_2D();
    e.calcu_crt_val_2D();
    e.flt_scan_rst_2D(e._all_peak_2D, e._all_peak_pair, false);
    testing::internal::GetCapturedStdout();
    Band b;
    b.peaks = e._all_peak_2D[0];
    b.by_kernel = e._kernel_pairs_2D;
    std::ostringstream os;
    e.output_2D_F_val(0, os);
    for (const std::string& w : testutil::words(os.str())) {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (end && *end == '\0' && !w.empty()) b.F.push_back(v);
    }
    b.df1 = e._df1_2D[0];
    b.df2 = e._df2_2D[0];
    b.crt = e._crt_F_2D[0];
    return b;
}

snptest::Pop f2_pop(const std::string& population) {
    snptest::Pop pop;
    pop.population = population;
    pop.per_chr = {11, 8};
    snptest::Lcg rng(5);
    for (int i = 0; i < 90; ++i) {
        std::string c;
        for (long chr = 0; chr < 2; ++chr) {
            int a = rng.uniform() < 0.5, b = rng.uniform() < 0.5;
            for (long k = 0; k < pop.per_chr[chr]; ++k) {
                if (k > 0 && rng.uniform() < 0.2) a = 1 - a;
                if (k > 0 && rng.uniform() < 0.2) b = 1 - b;
                c += population == "F2" ? (a + b == 2 ? 'A' : a + b == 1 ? 'H' : 'B') : (a ? 'A' : 'B');
            }
        }
        const double x = snptest::code(c[2]), z = snptest::code(c[15]);
        const double y = 1.1 * x * z + 0.7 * snptest::code(c[6]) + 1.5 * rng.uniform();
        for (char& ch : c)
            if (rng.uniform() < 0.03) ch = '.';
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(y));
    }
    return pop;
}

void expect_same_scan(const Band& a, const Band& b, const std::string& at) {
    EXPECT_EQ(a.peaks, b.peaks) << at;
    EXPECT_EQ(a.df1, b.df1) << at;
    EXPECT_EQ(a.df2, b.df2) << at;
    EXPECT_EQ(a.crt, b.crt) << at;
    ASSERT_EQ(a.F.size(), b.F.size()) << at;
    for (std::size_t x = 0; x < a.F.size(); ++x) EXPECT_NEAR(a.F[x], b.F[x], 1e-3 * (1.0 + b.F[x])) << at;
}

TEST_F(SnpPairKernelScan, BandedScansOfDhAndF2AsPairByPair) {
    auto dh = snptest::read(f2_pop("DH"), "kernel_dh");
    auto f2 = snptest::read(f2_pop("F2"), "kernel_f2");
    for (long permu : {0L, 5L}) {
        const std::string at = "permutations " + std::to_string(permu);
        const Band dh_plain = banded<MCIM_S_I>(dh.get(), permu, 1, false);
        ASSERT_FALSE(dh_plain.peaks[0].empty());
        EXPECT_EQ(dh_plain.by_kernel, 0);
        const Band dh1 = banded<MCIM_S_I>(dh.get(), permu, 1, true), dh8 = banded<MCIM_S_I>(dh.get(), permu, 8, true);
        EXPECT_GT(dh1.by_kernel, 18 * 17 / 2 * 3 / 4) << at;  // most pairs: the others are singular on their lines
        expect_same_scan(dh1, dh_plain, "DH " + at);
        EXPECT_EQ(dh8.F, dh1.F) << at;
        EXPECT_EQ(dh8.peaks, dh1.peaks) << at;
        for (bool four : {true, false}) {
            g_MapHighOrderEpi = four;
            const std::string kind = "F2 " + std::string(four ? "four kinds " : "AA ") + at;
            const Band f2_plain = banded<MCIM_S_DI>(f2.get(), permu, 1, false);
            ASSERT_FALSE(f2_plain.peaks[0].empty());
            const Band f2k = banded<MCIM_S_DI>(f2.get(), permu, 8, true);
            EXPECT_GT(f2k.by_kernel, 18 * 17 / 2 * 3 / 4) << kind;
            expect_same_scan(f2k, f2_plain, kind);
        }
    }
}

// A whole scan with the kernel and pair by pair, on the grid held whole and
// in bands: the peaks above the critical value and all peaks, each peak's
// F and support walk, the degrees of freedom and critical value.
struct Scan {
    long by_kernel = 0;
    LMat peaks, all, walks;
    std::vector<double> peak_F;
    double df1 = 0, df2 = 0, crt = 0;
};

using MakeEngine = std::function<MCIM_S_I*(data*)>;

// An engine's 1D stage and pair scan, its peaks above the critical value
// filtered (the engine's output captured: the caller takes it).
std::unique_ptr<MCIM_S_I> scanned(const MakeEngine& make, data* d, long permu, bool kernel, bool bands) {
    std::unique_ptr<MCIM_S_I> e(make(d));
    e->init(permu);
    if (bands) {
        e->_grid_limit_2D = 0;
        e->_band_pairs_2D = 40;
    }
    e->_pair_kernel = kernel;
    testing::internal::CaptureStdout();
    e->MapQTL();
    e->candi_itvl_pair(e->_candi_pair);
    e->scan_2D();
    e->calcu_crt_val_2D();
    e->flt_scan_rst_2D(e->_peak_2D, e->_epi_SNP, true);
    return e;
}

Scan scan(const MakeEngine& make, data* d, long permu, int threads, bool kernel, bool bands) {
    g_Threads = threads;
    g_ShowAllPeaks = true;
    g_ShowF_val = false;
    const std::unique_ptr<MCIM_S_I> e = scanned(make, d, permu, kernel, bands);
    e->flt_scan_rst_2D(e->_all_peak_2D, e->_all_peak_pair, false);
    Scan x;
    x.peaks = e->_peak_2D[0];
    x.all = e->_all_peak_2D[0];
    for (std::size_t k = 0; k < x.all[0].size(); ++k) {
        const long r = x.all[0][k], c = x.all[1][k];
        x.peak_F.push_back(e->cell_F_2D(0, r, c));
        long li = 0, ri = 0, lj = 0, rj = 0;
        e->pair_CI_walk(0, r, c, li, ri, lj, rj);
        x.walks.push_back({li, ri, lj, rj});
    }
    testing::internal::GetCapturedStdout();
    x.by_kernel = e->_kernel_pairs_2D;
    x.df1 = e->_df1_2D[0];
    x.df2 = e->_df2_2D[0];
    x.crt = e->_crt_F_2D[0];
    return x;
}

struct EnginePath {
    const char* name;
    const char* stem;
    bool four;  // F2's four pair kinds
    MakeEngine make;
};

template <class Engine>
MakeEngine maker() {
    return [](data* d) -> MCIM_S_I* { return new Engine(d); };
}

// Each path's scans (permutations, bands: the held grid and bands, without
// and with permutations unless given): the kernel on 1 and 8 threads against
// the plain test.
using Runs = std::vector<std::pair<long, bool>>;

void expect_paths_as_pair_by_pair(const std::vector<EnginePath>& paths,
                                  const Runs& runs = {{0, false}, {0, true}, {3, false}, {3, true}}) {
    for (const EnginePath& path : paths) {
        const std::string s = testutil::data_path(std::string("snp/") + path.stem);
        g_QTLMapping = 1;
        const std::unique_ptr<data> d = testdoubles::load_snp_population(s + ".geno", s + ".pheno");
        g_MapHighOrderEpi = path.four;
        for (const auto& [permu, bands] : runs) {
                const std::string at = std::string(path.name) + (bands ? ", bands" : ", held grid") +
                                       ", permutations " + std::to_string(permu);
                const Scan plain = scan(path.make, d.get(), permu, 1, false, bands);
                const Scan k1 = scan(path.make, d.get(), permu, 1, true, bands);
                const Scan k8 = scan(path.make, d.get(), permu, 8, true, bands);
                EXPECT_EQ(plain.by_kernel, 0) << at;
                EXPECT_GT(k1.by_kernel, 0) << at;
                ASSERT_FALSE(plain.peaks[0].empty()) << at;  // the planted pair
                EXPECT_EQ(k1.peaks, plain.peaks) << at;
                EXPECT_EQ(k1.all, plain.all) << at;
                EXPECT_EQ(k1.walks, plain.walks) << at;
                EXPECT_EQ(k1.df1, plain.df1) << at;
                EXPECT_EQ(k1.df2, plain.df2) << at;
                EXPECT_EQ(k1.crt, plain.crt) << at;
                // The held grid's peaks carry the engine's own bits; the
                // bands keep the kernel's.
                ASSERT_EQ(k1.peak_F.size(), plain.peak_F.size()) << at;
                for (std::size_t x = 0; x < k1.peak_F.size(); ++x) {
                    if (bands)
                        EXPECT_NEAR(k1.peak_F[x], plain.peak_F[x], 1e-8 * (1.0 + plain.peak_F[x])) << at;
                    else
                        EXPECT_EQ(k1.peak_F[x], plain.peak_F[x]) << at << " peak " << x;
                }
                EXPECT_EQ(k8.peak_F, k1.peak_F) << at;
                EXPECT_EQ(k8.all, k1.all) << at;
                EXPECT_EQ(k8.walks, k1.walks) << at;
            }
    }
    g_MapHighOrderEpi = false;
}

TEST_F(SnpPairKernelScan, EveryScanPathAsPairByPair) {
    expect_paths_as_pair_by_pair({
        {"DH", "dh_pair", false, maker<MCIM_S_I>()},
        {"F2 AA", "f2_pair", false, maker<MCIM_S_DI>()},
        {"F2 four kinds", "f2_pair", true, maker<MCIM_S_DI>()},
    });
}

// The environments' forms: each pair's columns by environment, every
// environment's indicator in the background beside the mean. The held grid
// and the bands share their reading of the kernel with the paths above: a
// held grid without permutations and bands with them.
TEST_F(SnpPairKernelScan, EnvironmentScanPathsAsPairByPair) {
    expect_paths_as_pair_by_pair({{"DH by two environments", "dh_pair_env2", false, maker<MCIM_S_IE>()},
                                  {"F2 four kinds by two environments", "f2_pair_env2", true, maker<MCIM_S_DIE>()}},
                                 {{0, false}, {3, true}});
}

// The trait groups' joint tests, the same way.
TEST_F(SnpPairKernelScan, TraitGroupScanPathsAsPairByPair) {
    expect_paths_as_pair_by_pair(
        {{"DH group", "dh_groups", false, maker<MCIM_S_MV_I>()},
         {"F2 group, four kinds", "f2_groups", true, maker<MCIM_S_MV_DI>()},
         {"DH group by two environments", "dh_groups_env2", false, maker<MCIM_S_MV_IE>()},
         {"F2 group by two environments, four kinds", "f2_groups_pair_env2", true, maker<MCIM_S_MV_DIE>()}},
        {{0, false}, {3, true}});
}

// With permutations the walk reads a cell's p from its F on the scan's
// degrees of freedom; where the scan has none, from the cell's own test, on
// the kernel's cells as on the others: the walk ends where the cells' own
// p-values pass g_drop_off times the peak's, not at the ends of the runs.
TEST_F(SnpPairKernelScan, WalkWithoutTheScansDegreesOfFreedomReadsEachCellsOwnTest) {
    const std::string s = testutil::data_path("snp/dh_pair");  // two chromosomes of 40 SNPs
    g_QTLMapping = 1;
    const std::unique_ptr<data> d = testdoubles::load_snp_population(s + ".geno", s + ".pheno");
    g_Threads = 2;
    g_ShowAllPeaks = false;
    g_ShowF_val = false;
    auto held = [&](bool kernel) {
        std::unique_ptr<MCIM_S_I> e = scanned(maker<MCIM_S_I>(), d.get(), 3, kernel, false);
        testing::internal::GetCapturedStdout();
        return e;
    };
    const auto k = held(true), p = held(false), own = held(false);
    ASSERT_FALSE(k->_peak_2D[0][0].empty());
    ASSERT_EQ(k->_peak_2D[0], p->_peak_2D[0]);
    const long r = k->_peak_2D[0][0][0], c = k->_peak_2D[0][1][0];
    // Each cell's own p: its pair tested alone (rows are SNPs 0.., columns
    // SNPs 1..; a cell on or below the diagonal is no pair).
    auto cell_p = [&](long x, long y) {
        const long i = x, j = y + 1;
        if (j <= i) return 1.0;
        own->scan_itvl_pair_S(0, i, j);
        return own->_p_2D_permu[0].back();
    };
    const double limit = g_drop_off * cell_p(r, c);
    auto chr = [](long snp) { return snp < 40 ? 0 : 1; };
    auto walk = [&](long from, long snp_shift, const std::function<double(long)>& p_at) {
        std::pair<long, long> ends{from, from};
        for (long step : {-1L, 1L}) {
            long x = from;
            while (x + step >= 0 && x + step < 79 && chr(x + step + snp_shift) == chr(from + snp_shift)) {
                x += step;
                if (p_at(x) > limit) break;
            }
            (step < 0 ? ends.first : ends.second) = x;
        }
        return ends;
    };
    const auto rows = walk(r, 0, [&](long x) { return cell_p(x, c); });
    const auto cols = walk(c, 1, [&](long y) { return cell_p(r, y); });
    const LVec want{rows.first, rows.second, cols.first + 1, cols.second + 1};
    // Not the runs' ends (where reading every cell as p 1 would take it).
    EXPECT_TRUE(rows.first > (r < 40 ? 0 : 40) || cols.second + 1 < (c + 1 < 40 ? 39 : 79)) << testing::PrintToString(want);
    long approx = 0;
    for (long x = rows.first; x <= rows.second; ++x) approx += k->approx_cell_2D(0, x, c);
    for (long y = cols.first; y <= cols.second; ++y) approx += k->approx_cell_2D(0, r, y);
    EXPECT_GT(approx, 0);  // the walk reads kernel cells
    for (MCIM_S_I* e : {k.get(), p.get()}) {
        e->_df1_2D[0] = 0.0;
        e->_df2_2D[0] = 0.0;
        long li = 0, ri = 0, lj = 0, rj = 0;
        e->pair_CI_walk(0, r, c, li, ri, lj, rj);
        EXPECT_EQ((LVec{li, ri, lj, rj}), want) << (e == k.get() ? "kernel" : "plain");
    }
}

}  // namespace
