// Founder transition matrices, founder probabilities and contrasts of the
// multi-parent DH and RI populations: against the design tables by hand, the
// worked cases of a 20 cM interval, and the plain matrix-product walk.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_EightwayDH.h"
#include "crosses/data_EightwayRI.h"
#include "crosses/data_FourwayDH.h"
#include "crosses/data_FourwayRI.h"
#include "crosses/data_SixteenwayDH.h"
#include "crosses/data_SixteenwayRI.h"
#include "founder_reference.h"
#include "test_util.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// One chromosome, one line: founder codes per marker (one character per
// founder) and the line's codes, markers `cM` apart.
template <class T>
std::unique_ptr<T> one_line(const std::vector<std::string>& founders, const std::string& line, double cM) {
    std::unique_ptr<T> d(new T(0, 0, {-1}));
    const long M = static_cast<long>(line.size());
    d->_LG_num = 1;
    d->_mk_num_per_LG = {M};
    d->_ttl_mk_num = M;
    d->_M_dst = {std::vector<double>(static_cast<std::size_t>(M), cM)};
    d->_M_dst[0][0] = 0.0;
    d->founder_geno.assign(1, std::vector<std::vector<char>>(static_cast<std::size_t>(d->cross_category())));
    for (long m = 0; m < M; ++m) {
        for (long k = 0; k < d->cross_category(); ++k) d->founder_geno[0][k].push_back(founders[m][k]);
    }
    d->_geno = {{std::vector<char>(line.begin(), line.end())}};
    d->_geno_idx = {{0}};
    return d;
}

Matrix matrix_at(const data_MP& d, double r, long mk = 0) {
    Matrix H{{9.0}};  // leftovers of an earlier call must not survive
    d.calcu_H(H, 0, 0, r, 0, mk);
    return H;
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

}  // namespace

TEST(FounderMatrix, DesignTablesAtTheirBounds) {
    GlobVarb::reset_defaults();
    std::vector<std::unique_ptr<data_MP>> designs;
    designs.emplace_back(one_line<data_FourwayDH>({"...."}, ".", 10));
    designs.emplace_back(one_line<data_FourwayRI>({"...."}, ".", 10));
    designs.emplace_back(one_line<data_EightwayDH>({"........"}, ".", 10));
    designs.emplace_back(one_line<data_EightwayRI>({"........"}, ".", 10));
    designs.emplace_back(one_line<data_SixteenwayDH>({"................"}, ".", 10));
    designs.emplace_back(one_line<data_SixteenwayRI>({"................"}, ".", 10));
    for (const auto& d : designs) {
        const long F = d->cross_category();
        const std::string what = std::to_string(F) + " founders, type " + std::to_string(d->popu_type());
        // No recombination: every founder stays itself.
        const Matrix I = matrix_at(*d, 0.0);
        ASSERT_EQ(I.size(), static_cast<std::size_t>(F)) << what;
        for (long i = 0; i < F; ++i) {
            for (long j = 0; j < F; ++j) EXPECT_DOUBLE_EQ(I[i][j], i == j ? 1.0 : 0.0) << what;
        }
        // Every row is a distribution over the founders.
        for (double r : {0.013, 0.1, 0.37, 0.5}) {
            for (const auto& row : matrix_at(*d, r)) {
                double s = 0.0;
                for (double v : row) s += v;
                EXPECT_NEAR(s, 1.0, 1e-14) << what << " r " << r;
            }
        }
    }
    // Unlinked loci of the four-way designs: every founder equally likely.
    for (int k = 0; k < 2; ++k) {
        for (const auto& row : matrix_at(*designs[k], 0.5)) {
            for (double v : row) EXPECT_DOUBLE_EQ(v, 0.25);
        }
    }
    // Eight-way DH at r = 0.1: (1-r)^3, r(1-r)^2, r(1-r)/2 twice, r/4 four times.
    expect_near(matrix_at(*designs[2], 0.1)[0], {0.729, 0.081, 0.045, 0.045, 0.025, 0.025, 0.025, 0.025}, 1e-15,
                "eight-way DH row 0");
    // Distance by the highest differing bit: 5 xor 6 = 3 (distance 2), 1 xor 6 = 7 (distance 3).
    EXPECT_EQ(FounderMatrix::distance(5, 6), 2);
    EXPECT_EQ(FounderMatrix::distance(1, 6), 3);
    EXPECT_EQ(FounderMatrix::distance(0, 15), 4);
    EXPECT_EQ(FounderMatrix::distance(9, 9), 0);
    const Matrix H8 = matrix_at(*designs[2], 0.1);
    EXPECT_DOUBLE_EQ(H8[5][6], 0.045);
    EXPECT_DOUBLE_EQ(H8[1][6], 0.025);
}

TEST(FounderMatrix, ObservedCodeClearsTheOtherFoundersColumns) {
    GlobVarb::reset_defaults();
    const double r = 0.2;
    struct Case {
        std::string founders;
        char line;
        std::vector<bool> kept;
    };
    const std::vector<Case> cases = {
        {"ABAB", 'A', {true, false, true, false}},  // founders 0 and 2 carry it
        {"ABAB", '.', {true, true, true, true}},    // a missing code clears nothing
        {"AAA.", 'B', {false, false, false, false}},  // no founder carries it: all cleared
        {"ABHB", 'H', {false, false, true, false}},  // a founder heterozygous there
        {"ABAB", 'H', {true, true, true, true}},    // a heterozygote no founder carries reads as missing
        {"ABAB", 'h', {true, true, true, true}},
    };
    for (const Case& c : cases) {
        const auto d = one_line<data_FourwayDH>({c.founders}, std::string(1, c.line), 10);
        const Matrix full = matrix_at(*one_line<data_FourwayDH>({"...."}, ".", 10), r);
        const Matrix H = matrix_at(*d, r);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_DOUBLE_EQ(H[i][j], c.kept[j] ? full[i][j] : 0.0) << c.founders << " " << c.line;
            }
        }
    }
}

// A 20 cM Haldane interval with a QTL in its middle: r = 0.0906346 to each
// flank; q = 1 - r.
TEST(FounderProbabilities, WorkedIntervalCases) {
    GlobVarb::reset_defaults();
    const double r = GenetFunc::r(10.0);
    const double q = 1.0 - r;
    ASSERT_NEAR(r, 0.0906346, 1e-7);

    // Four-way DH, founders A B B B at both flanks, the line A at both: founder 0 unless
    // recombined on both sides.
    auto dh = one_line<data_FourwayDH>({"ABBB", "ABBB"}, "AA", 20.0);
    std::vector<double> p;
    dh->calcu_pk(p, 0, 0, 0, 1, r, r);
    const double w[] = {q * q * q * q, q * q * r * r, r * r / 4, r * r / 4};
    const double sw = w[0] + w[1] + w[2] + w[3];
    expect_near(p, {w[0] / sw, w[1] / sw, w[2] / sw, w[3] / sw}, 1e-15, "DH A A closed form");
    expect_near(p, {0.984310, 0.009778, 0.002956, 0.002956}, 5e-7, "DH A A figures");
    Matrix X;
    dh->xA(X, 0, 0, 0, r, r);
    ASSERT_EQ(X.size(), 3u);
    expect_near({X[0][0], X[1][0], X[2][0]}, {0.974532, 0.988176, 0.974532}, 5e-7, "DH A A contrasts");

    // The same line of four-way RI lines: p0 = q^2 / (q^2 + 3 r^2).
    auto ri = one_line<data_FourwayRI>({"ABBB", "ABBB"}, "AA", 20.0);
    ri->calcu_pk(p, 0, 0, 0, 1, r, r);
    EXPECT_NEAR(p[0], q * q / (q * q + 3 * r * r), 1e-15);
    EXPECT_NEAR(p[0], 0.971061, 5e-7);

    // First interval, founders A A B B then B B A B, the line A at both: the left flank
    // leaves founders 0 and 1 and the walk runs off the chromosome; the right names founder 2.
    auto first = one_line<data_FourwayDH>({"AABB", "BBAB"}, "AA", 20.0);
    first->calcu_pk(p, 0, 0, 0, 1, r, r);
    expect_near(p, {0.25, 0.25, q / 2, r / 2}, 1e-15, "first interval");
    first->xA(X, 0, 0, 0, r, r);
    expect_near({X[0][0], X[1][0], X[2][0]}, {0.409365, 0.0, -0.409365}, 5e-7, "first interval contrasts");
    EXPECT_NEAR(X[0][0], (q - r) / 2, 1e-15);
}

TEST(FounderProbabilities, WalkEnds) {
    GlobVarb::reset_defaults();
    const double r = 0.1;
    // Missing to the right: the walk reaches the chromosome's end and tells nothing.
    auto d = one_line<data_EightwayDH>({"AABBABAB", "ABABABAB", "AAAABBBB"}, "A..", 10.0);
    std::vector<double> v;
    d->calcu_pR(v, 0, 0, 1, r, 0);
    expect_near(v, std::vector<double>(8, 1.0), 1e-14, "missing to the end");
    // Nothing walked past either end.
    d->calcu_pL(v, 0, 0, -1, r, 0);
    expect_near(v, std::vector<double>(8, 1.0), 0.0, "left of the first marker");
    d->calcu_pR(v, 0, 0, 3, r, 0);
    expect_near(v, std::vector<double>(8, 1.0), 0.0, "right of the last marker");
    // Nor from a start off the chromosome in the other direction.
    d->calcu_pR(v, 0, 0, -1, r, 0);
    expect_near(v, std::vector<double>(8, 1.0), 0.0, "rightward from before the first marker");
    d->calcu_pL(v, 0, 0, 3, r, 0);
    expect_near(v, std::vector<double>(8, 1.0), 0.0, "leftward from past the last marker");
    // A code one founder carries stops the walk at once: one matrix, column of that founder.
    auto one = one_line<data_EightwayDH>({"AAAAAAAA", "BBBABBBB", "ABABABAB"}, ".AB", 10.0);
    one->calcu_pR(v, 0, 0, 1, r, 0);
    const Matrix H = matrix_at(*one_line<data_EightwayDH>({"........"}, ".", 10), r);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(v[i], H[i][3]);
    // At a marker of its own the locus takes that marker's code; at the last marker the
    // right walk is empty.
    const std::vector<double> at = one->xA_Mk(0, 0, 1);
    expect_near(at, {0, 0, 0, 1, 0, 0, 0, 0}, 0.0, "marker code of one founder");
    const std::vector<double> last = one->xA_Mk(0, 0, 2);
    double s = 0.0;
    for (double x : last) s += x;
    EXPECT_NEAR(s, 1.0, 1e-14);
    for (int k = 0; k < 8; k += 2) EXPECT_EQ(last[k], 0.0);  // founders 0, 2, 4, 6 carry A, the line B
}

TEST(FounderProbabilities, CodesNoFounderCarriesGiveNumbers) {
    GlobVarb::reset_defaults();
    // A heterozygote code that no founder carries reads as missing: the flanks are uninformative,
    // the probabilities are the founder frequencies, not NaN.
    auto h = one_line<data_FourwayRI>({"ABAB", "AABB"}, "Hh", 10.0);
    std::vector<double> p;
    h->calcu_pk(p, 0, 0, 0, 1, 0.02, 0.03);
    expect_near(p, {0.25, 0.25, 0.25, 0.25}, 1e-14, "uncarried H");
    // A code that rules out every founder (possible only in data built by hand) gives zeros.
    auto none = one_line<data_FourwayDH>({"AAAA", "AABB"}, "BA", 10.0);
    none->calcu_pk(p, 0, 0, 0, 1, 0.02, 0.03);
    expect_near(p, {0, 0, 0, 0}, 0.0, "no founder possible");
    EXPECT_THROW_MSG(none->calcu_pk(p, 0, 0, 0, 1, 0.6, 0.03), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(none->calcu_pk(p, -1, 0, 0, 1, 0.1, 0.03), "Illegal inputted parameters! data::calcu_pk");
}

// The stack walk against the matrix-product walk, for every design, line,
// interval, position and marker of a population with missing, heterozygous
// and stray codes on a chromosome of one marker and one of seven.
TEST(FounderProbabilities, WalkEqualsMatrixProducts) {
    GlobVarb::reset_defaults();
    auto check = [](const data_MP& d, bool ri) {
        const long F = d.cross_category();
        const std::string what = std::to_string(F) + (ri ? " RI" : " DH");
        std::vector<double> p;
        Matrix X;
        for (long chr = 0; chr < d.LG_num(); ++chr) {
            const long n = d.mk_num_per_LG(chr);
            for (long mk = 0; mk + 1 < n; ++mk) {
                const double len = d._M_dst[chr][mk + 1];
                for (double at : {0.0, 0.35, 1.0}) {
                    const double rL = GenetFunc::r(at * len), rR = GenetFunc::r((1 - at) * len);
                    d.xA(X, 0, chr, mk, rL, rR);
                    for (long g = 0; g < static_cast<long>(d._geno[chr].size()); ++g) {
                        const std::vector<double> want = founder_ref::probs(d, ri, g, chr, mk, mk + 1, rL, rR);
                        d.calcu_pk(p, g, chr, mk, mk + 1, rL, rR);
                        expect_near(p, want, 1e-12, what + " interval");
                        const std::vector<double> c = founder_ref::contrasts(want);
                        for (long j = 0; j + 1 < F; ++j) EXPECT_NEAR(X[j][g], c[j], 1e-12) << what;
                    }
                }
            }
            for (long g = 0; g < static_cast<long>(d._geno[chr].size()); ++g) {
                for (long mk = -1; mk <= n; ++mk) {
                    d.calcu_pR(p, g, chr, mk, 0.07, 0);
                    expect_near(p, founder_ref::side(d, ri, g, chr, mk, 0.07, true), 1e-12, what + " right");
                    d.calcu_pL(p, g, chr, mk, 0.07, 0);
                    expect_near(p, founder_ref::side(d, ri, g, chr, mk, 0.07, false), 1e-12, what + " left");
                    if (mk < 0 || mk == n) continue;
                    const double rL = GenetFunc::r(d._M_dst[chr][mk]);
                    const double rR = mk + 1 < n ? GenetFunc::r(d._M_dst[chr][mk + 1]) : 0.0;
                    expect_near(d.xA_Mk(g, chr, mk), founder_ref::probs(d, ri, g, chr, mk - 1, mk + 1, rL, rR, mk),
                                1e-12, what + " marker");
                }
            }
        }
    };
    const std::vector<long> markers = {7, 1};
    check(*founder_ref::population<data_FourwayDH>(markers, 40, 6.0, 1), false);
    check(*founder_ref::population<data_FourwayRI>(markers, 40, 6.0, 2), true);
    check(*founder_ref::population<data_EightwayDH>(markers, 40, 4.0, 3), false);
    check(*founder_ref::population<data_EightwayRI>(markers, 40, 4.0, 4), true);
    check(*founder_ref::population<data_SixteenwayDH>(markers, 30, 3.0, 5), false);
    check(*founder_ref::population<data_SixteenwayRI>(markers, 30, 3.0, 6), true);
}

TEST(FounderContrasts, MarkerMatrixIndependentOfThreads) {
    GlobVarb::reset_defaults();
    const auto d = founder_ref::population<data_EightwayRI>({9, 1, 5}, 60, 5.0, 11);
    std::vector<std::vector<Matrix>> runs;
    for (long threads : {1, 2, 7}) {
        g_Threads = threads;
        std::vector<Matrix> X(3, Matrix(2, {1.0}));  // overwritten whole
        testing::internal::CaptureStdout();
        d->X_mk_A(0, X);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Using " + std::to_string(threads) + " threads ......\n\n");
        runs.push_back(X);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    g_Threads = 0;
    std::vector<Matrix> X;
    testing::internal::CaptureStdout();
    d->X_mk_A(0, X);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Using the maximum threads ......\n\n");
    EXPECT_EQ(X, runs[0]);

    // Global marker g: contrasts of the founder probabilities at that marker, per line.
    ASSERT_EQ(X.size(), 15u);
    const long g = 9;  // the only marker of chromosome 1 (0-based)
    ASSERT_EQ(X[g].size(), 7u);
    ASSERT_EQ(X[g][0].size(), 60u);
    for (long i = 0; i < 60; ++i) {
        const std::vector<double> c = founder_ref::contrasts(founder_ref::probs(*d, true, i, 1, -1, 1, 0.0, 0.0, 0));
        for (int j = 0; j < 7; ++j) EXPECT_NEAR(X[g][j][i], c[j], 1e-12);
    }
    const std::vector<double> c = founder_ref::contrasts(d->xA_Mk(17, 2, 4));
    for (int j = 0; j < 7; ++j) EXPECT_DOUBLE_EQ(X[14][j][17], c[j]);

    // No dominance columns: a message, the matrix as it was.
    testing::internal::CaptureStdout();
    d->X_mk_D(0, X);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No longer using additive or dominant effect in multi-parent population!\n");
    EXPECT_EQ(X, runs[0]);
    GlobVarb::reset_defaults();
}
