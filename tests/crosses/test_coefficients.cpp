// QTL and marker coefficients of two-parent populations against values
// worked out by hand from the closed-form transition matrices.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_BC.h"
#include "crosses/data_DH.h"
#include "crosses/data_F2.h"
#include "test_util.h"

namespace {

// One chromosome; every line of `lines` is one individual's codes; every
// individual is one observation of trait 0 with a value.
template <class T>
std::unique_ptr<data> population(long type, const std::vector<std::string>& lines, const std::vector<double>& dst,
                                 const std::vector<char>& codon = {'A', 'B', 'H', 'C', 'D'}) {
    std::unique_ptr<data> d(new T(0, type, {0}));
    d->_mk_codon = codon;
    d->calcu_qk();
    d->_LG_num = 1;
    d->_LG_name = {"1"};
    d->_mk_num_per_LG = {static_cast<long>(dst.size())};
    d->_ttl_mk_num = static_cast<long>(dst.size());
    d->_M_dst = {dst};
    d->_geno.assign(1, {});
    d->_geno_idx.assign(1, {});
    d->_geno_idx_all.assign(1, {});
    for (std::size_t g = 0; g < lines.size(); ++g) {
        d->_geno[0].emplace_back(lines[g].begin(), lines[g].end());
        d->_geno_idx[0].push_back(static_cast<long>(g));
        d->_geno_idx_all[0].push_back(static_cast<long>(g));
    }
    d->_obs_num = static_cast<long>(lines.size());
    return d;
}

double haldane(double cm) { return 0.5 * (1.0 - std::exp(-2.0 * cm / 100.0)); }

// Closed forms of the F2 and DH matrices.
double f2(double r, int i, int j) {
    const double x = r, y = 1 - r;
    const double M[3][3] = {{y * y, 2 * x * y, x * x}, {x * y, y * y + x * x, x * y}, {x * x, 2 * x * y, y * y}};
    return M[i][j];
}

double dh(double r, int i, int j) {
    if (i == 1 || j == 1) return 0.0;
    return i == j ? 1 - r : r;
}

class Coefficients : public testutil::DefaultSettings {};

}  // namespace

TEST_F(Coefficients, QtlInTheMiddleOfATwentyCentimorganInterval) {
    const double r = haldane(10.0);
    std::vector<double> x;
    // Both flanking markers carry the P1 code.
    const auto F2 = population<data_F2>(5, {"AA"}, {0, 20});
    F2->xA(x, 0, 0, 0, r, r);
    EXPECT_NEAR(x[0], 0.980328, 5e-7);
    F2->xD(x, 0, 0, 0, r, r);
    EXPECT_NEAR(x[0], -0.480521, 5e-7);
    const auto DH = population<data_DH>(0, {"AA"}, {0, 20});
    DH->xA(x, 0, 0, 0, r, r);
    EXPECT_NEAR(x[0], 0.980328, 5e-7);
    DH->xD(x, 0, 0, 0, r, r);
    EXPECT_NEAR(x[0], -0.5, 1e-12);
    const auto BC = population<data_BC>(2, {"AA"}, {0, 20});
    BC->xA(x, 0, 0, 0, r, r);
    EXPECT_NEAR(x[0], 0.990164, 5e-7);

    // At the left marker itself (rL = 0) its own code decides, dominant codes included.
    const auto C = population<data_F2>(5, {"CB", "AB"}, {0, 20});
    const double rR = haldane(20.0);
    C->xA(x, 0, 0, 0, 0.0, rR);
    // F1P1 at the locus: P2 excluded; right flank P2: weights f2(rR, i, 2).
    const double w0 = 0.25 * f2(rR, 0, 2), w1 = 0.5 * f2(rR, 1, 2);
    EXPECT_NEAR(x[0], w0 / (w0 + w1), 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12);
}

// Lines of every pair of flanking codes, each pair several times and among
// lines whose walk goes past a missing or dominant code: each line's value is
// the closed form of its two flanks (F2: q_i * H(rL)[i][a] * H(rR)[i][b],
// normalised) and the same bits as the line's own probabilities, inside the
// interval and at its left marker, for xA and xD.
TEST_F(Coefficients, LinesOfEqualFlanksShareTheirValueBitForBit) {
    const std::vector<double> dst{0, 12, 20, 8};
    std::vector<std::string> lines;
    const std::string codes = "ABH.CD";
    for (int rep = 0; rep < 3; ++rep)
        for (char a : codes)
            for (char b : codes) lines.push_back(std::string("A") + a + b + "B");
    const auto d = population<data_F2>(5, lines, dst);
    const double q[3] = {0.25, 0.5, 0.25};
    auto cls = [](char c) { return c == 'A' ? 0 : c == 'B' ? 2 : 1; };
    std::vector<double> x, p;
    for (const double cm : {0.0, 7.5}) {
        const double rL = cm == 0.0 ? 0.0 : haldane(cm), rR = haldane(20.0 - cm);
        for (bool dom : {false, true}) {
            if (dom)
                d->xD(x, 0, 0, 1, rL, rR);
            else
                d->xA(x, 0, 0, 1, rL, rR);
            ASSERT_EQ(x.size(), lines.size());
            for (std::size_t g = 0; g < lines.size(); ++g) {
                const char a = lines[g][1], b = lines[g][2];
                d->calcu_pk(p, static_cast<long>(g), 0, 1, 2, rL, rR, cm == 0.0 ? a : '.');
                const double own = dom ? (p[1] - p[0] - p[2]) / 2.0 : p[0] - p[2];
                EXPECT_EQ(x[g], own) << lines[g] << " at " << cm;
                if (codes.find(a) > 2 || codes.find(b) > 2) continue;
                double w[3], s = 0.0;
                for (int i = 0; i < 3; ++i) {
                    const double left = cm == 0.0 ? (i == cls(a) ? 1.0 : 0.0) : f2(rL, i, cls(a));
                    w[i] = q[i] * left * f2(rR, i, cls(b));
                    s += w[i];
                }
                const double closed = dom ? (w[1] - w[0] - w[2]) / s / 2.0 : (w[0] - w[2]) / s;
                EXPECT_NEAR(x[g], closed, 1e-12) << lines[g] << " at " << cm;
            }
        }
    }
}

TEST_F(Coefficients, WalkPastMissingAndDominantCodesToTheChromosomeEnds) {
    // Markers 0..4 at 0, 10, 25, 30, 45 cM; the QTL sits 4 cM into interval 1-2.
    const std::vector<double> dst{0, 10, 15, 5, 15};
    const auto d = population<data_F2>(5, {"A.CB.", ".....", "H.AAA"}, dst);
    const double rL = haldane(4), rR = haldane(11), r01 = haldane(10), r23 = haldane(5);
    std::vector<double> p;

    // Line 0: left walk passes "." at marker 1 to A at marker 0; right walk
    // passes the dominant C (not P2) at marker 2 to B at marker 3.
    d->calcu_pk(p, 0, 0, 1, 2, rL, rR, '.');
    double w[3], s = 0;
    const double q[3] = {0.25, 0.5, 0.25};
    for (int i = 0; i < 3; ++i) {
        double L = 0, R = 0;
        for (int j = 0; j < 3; ++j) L += f2(rL, i, j) * f2(r01, j, 0);
        for (int j = 0; j < 2; ++j) R += f2(rR, i, j) * f2(r23, j, 2);
        w[i] = q[i] * L * R;
        s += w[i];
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], w[i] / s, 1e-12) << i;

    // Line 1 has no informative marker: the design frequencies come back.
    d->calcu_pk(p, 1, 0, 1, 2, rL, rR, '.');
    EXPECT_NEAR(p[0], 0.25, 1e-12);
    EXPECT_NEAR(p[1], 0.5, 1e-12);
    // A side with no marker at all contributes ones.
    d->calcu_pL(p, 0, 0, -1, 0.1, '.');
    EXPECT_EQ(p, (std::vector<double>{1, 1, 1}));
    d->calcu_pR(p, 0, 0, 5, 0.1, '.');
    EXPECT_EQ(p, (std::vector<double>{1, 1, 1}));

    // Marker mode at the last marker (right side empty, rR = 0) of line 0:
    // the only declared code there is line 2's A, so the prior is {1, 0, 0}.
    EXPECT_NEAR(d->xA_Mk(0, 0, 4), 1.0, 1e-12);

    // An impossible combination gives zeros, and the P1 class.
    const auto z = population<data_DH>(0, {"AHB"}, {0, 0.0001, 10}, {'A', 'B', 'H'});
    z->calcu_pk(p, 0, 0, 0, 1, 0.0, 0.0, 'B');
    EXPECT_EQ(p, (std::vector<double>{0, 0, 0}));

    // Argument checks.
    EXPECT_THROW_MSG(d->calcu_pk(p, 0, 0, 1, 2, 0.5000001, rR, '.'), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, -1, 0, 1, 2, rL, rR, '.'), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, 0, 0, 0, -1, rL, rR, '.'), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, 0, 0, 0, 3, rL, rR, '.'), "Illegal calcu_pk usage! data::calcu_pk");
}

// Lines with untyped flanks share a walk only with lines of the same codes
// along both walks: many lines, mostly missing or dominant codes, so that
// walks are long (past the kept length), reach the chromosome's ends and
// outnumber the patterns kept; each line's value is its own probabilities'.
TEST_F(Coefficients, LinesOfUntypedFlanksTakeTheirOwnWalks) {
    const long markers = 12;
    std::vector<double> dst(markers, 6.0);
    dst[0] = 0.0;
    std::vector<std::string> lines;
    unsigned long state = 12345;
    const std::string codes = "A..H..C.D..B";
    for (int g = 0; g < 400; ++g) {
        std::string row;
        for (long m = 0; m < markers; ++m) {
            state = state * 6364136223846793005UL + 1442695040888963407UL;
            row += codes[(state >> 33) % codes.size()];
        }
        lines.push_back(row);
    }
    lines.push_back(std::string(markers, '.'));  // no typed marker at all
    lines.push_back(std::string(markers, 'C'));
    const auto F2 = population<data_F2>(5, lines, dst);
    const auto BC = population<data_BC>(2, lines, dst, {'A', 'B', 'H', 'C', 'D'});
    std::vector<double> x, p;
    for (const data* d : {F2.get(), BC.get()})
        for (long mk : {0L, 4L, markers - 2})
            for (const double cm : {0.0, 2.5}) {
                const double rL = cm == 0.0 ? 0.0 : haldane(cm), rR = haldane(6.0 - cm);
                for (bool dom : {false, true}) {
                    if (dom)
                        d->xD(x, 0, 0, mk, rL, rR);
                    else
                        d->xA(x, 0, 0, mk, rL, rR);
                    ASSERT_EQ(x.size(), lines.size());
                    for (std::size_t g = 0; g < lines.size(); ++g) {
                        d->calcu_pk(p, static_cast<long>(g), 0, mk, mk + 1, rL, rR, cm == 0.0 ? lines[g][mk] : '.');
                        const double own = dom ? (p[1] - p[0] - p[2]) / 2.0 : p[0] - p[2];
                        ASSERT_EQ(x[g], own) << lines[g] << " interval " << mk << " at " << cm;
                    }
                }
            }
}

TEST_F(Coefficients, MarkerModeTakesTheClassesByCodePosition) {
    // A DH population coded with digits and only two codes: 0 = P1, 2 = P2.
    // Marker 1 holds two 0s and one 2 among the lines: prior {2/3, 0, 1/3}.
    const std::vector<double> dst{0, 12, 7};
    const auto d = population<data_DH>(0, {"0.2", "000", "022", "200"}, dst, {'0', '2'});
    const double r1 = haldane(12), r2 = haldane(7);
    const double p0 = 2.0 / 3 * dh(r1, 0, 0) * dh(r2, 0, 2);
    const double p2 = 1.0 / 3 * dh(r1, 2, 0) * dh(r2, 2, 2);
    EXPECT_NEAR(d->xA_Mk(0, 0, 1), (p0 - p2) / (p0 + p2), 1e-12);
    EXPECT_NEAR(d->xD_Mk(0, 0, 1), (0 - p0 - p2) / (p0 + p2) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(d->xA_Mk(1, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(d->xD_Mk(3, 0, 0), -0.5);

    // The same population coded A/B gives the same coefficient.
    const auto ab = population<data_DH>(0, {"A.B", "AAA", "ABB", "BAA"}, dst, {'A', 'B'});
    EXPECT_DOUBLE_EQ(ab->xA_Mk(0, 0, 1), d->xA_Mk(0, 0, 1));

    // A backcross declaring only P1=A and F1=H: marker 1 holds A, H, A among
    // the lines, so the prior is {2/3, 1/3, 0}; line 0 has A on the left and H
    // on the right.
    const auto bc = population<data_BC>(2, {"A.H", "AAA", "AHH", "HAA"}, dst, {'A', '\0', 'H'});
    const double b0 = 2.0 / 3 * (1 - r1) * r2, b1 = 1.0 / 3 * r1 * (1 - r2);
    EXPECT_NEAR(bc->xA_Mk(0, 0, 1), b0 / (b0 + b1), 1e-12);
    EXPECT_NEAR(bc->xD_Mk(0, 0, 1), (b1 - b0) / (b0 + b1) / 2, 1e-12);

    // No declared code at the marker: the design frequencies stand in.
    const auto none = population<data_DH>(0, {"0.2", "0.0"}, dst, {'0', '2'});
    const double n0 = 0.5 * dh(r1, 0, 0) * dh(r2, 0, 2), n2 = 0.5 * dh(r1, 2, 0) * dh(r2, 2, 2);
    EXPECT_NEAR(none->xA_Mk(0, 0, 1), (n0 - n2) / (n0 + n2), 1e-12);

    // The marker matrices: one row per marker, one entry per observation.
    std::vector<std::vector<double>> X;
    d->X_mk_A(0, X);
    ASSERT_EQ(X.size(), 3u);
    EXPECT_EQ(X[0], (std::vector<double>{1, 1, 1, -1}));
    EXPECT_EQ(X[1][1], 1.0);
    EXPECT_DOUBLE_EQ(X[1][0], d->xA_Mk(0, 0, 1));
    d->X_mk_D(0, X);
    EXPECT_EQ(X[2], (std::vector<double>{-0.5, -0.5, -0.5, -0.5}));

    // Class indicators: the largest probability, P1 on ties.
    std::vector<std::vector<double>> P1, het, P2;
    d->X_mk_H(0, P1, het, P2);
    EXPECT_EQ(P1[1], (std::vector<double>{1, 1, 0, 1}));
    EXPECT_EQ(P2[1], (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(het[1], (std::vector<double>{0, 0, 0, 0}));

    // The matrices agree with the per-individual indicators in an F2 with
    // missing and dominant codes (every class wins somewhere).
    const auto f = population<data_F2>(5, {"A.HC", "BDHB", "H..A", "CA.D", "ABCH"}, {0, 9, 4, 15});
    f->X_mk_H(0, P1, het, P2);
    ASSERT_EQ(P1.size(), 4u);
    double won[3] = {0, 0, 0};
    for (long m = 0; m < 4; ++m) {
        for (long g = 0; g < 5; ++g) {
            double a, b, c;
            f->xH_Mk(g, 0, m, a, b, c);
            EXPECT_EQ(P1[m][g], a) << m << " " << g;
            EXPECT_EQ(het[m][g], b) << m << " " << g;
            EXPECT_EQ(P2[m][g], c) << m << " " << g;
            EXPECT_EQ(a + b + c, 1.0);
            won[0] += a, won[1] += b, won[2] += c;
        }
    }
    EXPECT_GT(won[0] * won[1] * won[2], 0.0);
}

// Large marker matrices are built on several threads, one marker per thread
// at a time: the same matrices for any thread count, entry by entry those of
// the per-individual coefficients.
TEST_F(Coefficients, MarkerMatricesAreTheSameOnAnyThreads) {
    const long lines = 300, markers = 120;
    const char codes[] = "AABBHHCD.";
    std::vector<std::string> rows(lines, std::string(markers, 'A'));
    unsigned long s = 12345;
    for (std::string& row : rows)
        for (char& c : row) {
            s = s * 6364136223846793005UL + 1442695040888963407UL;
            c = codes[(s >> 33) % 9];
        }
    std::vector<double> dst(markers, 7.5);
    dst[0] = 0.0;
    const auto f = population<data_F2>(5, rows, dst);
    const int saved = omp_get_max_threads();
    std::vector<std::vector<double>> A1, D1, H1, H2, H3;
    omp_set_num_threads(1);
    f->X_mk_A(0, A1);
    f->X_mk_D(0, D1);
    f->X_mk_H(0, H1, H2, H3);
    ASSERT_EQ(A1.size(), static_cast<std::size_t>(markers));
    for (long m = 0; m < markers; m += 7)
        for (long g = 0; g < lines; g += 5) {
            EXPECT_EQ(A1[m][g], f->xA_Mk(g, 0, m)) << m << " " << g;
            EXPECT_EQ(D1[m][g], f->xD_Mk(g, 0, m)) << m << " " << g;
        }
    for (int threads : {3, 8}) {
        omp_set_num_threads(threads);
        std::vector<std::vector<double>> A, D, P1, het, P2;
        f->X_mk_A(0, A);
        f->X_mk_D(0, D);
        f->X_mk_H(0, P1, het, P2);
        EXPECT_EQ(A, A1) << threads;
        EXPECT_EQ(D, D1) << threads;
        EXPECT_EQ(P1, H1) << threads;
        EXPECT_EQ(het, H2) << threads;
        EXPECT_EQ(P2, H3) << threads;
    }
    omp_set_num_threads(saved);
}

TEST_F(Coefficients, PlainCodesOfTheSnpAlgorithm) {
    const auto d = population<data_F2>(5, {"A", "B", "H", "C", "D", "."}, {0});
    std::vector<double> x;
    d->X_mk_A(x, 0, 0, 0);
    EXPECT_EQ(x, (std::vector<double>{1, -1, 0, 1, -1, 0}));
    d->X_mk_D(x, 0, 0, 0);
    EXPECT_EQ(x, (std::vector<double>{0, 0, 1, 0, 0, 0}));
    d->_LG_name = {"Z"};
    d->X_mk_A_predict(x, 0, 0, 0);
    EXPECT_EQ(x, (std::vector<double>{0.5, -0.5, 0, 0.5, -0.5, 0}));
    d->X_mk_D_predict(x, 0, 0, 0);
    EXPECT_EQ(x, (std::vector<double>(6, 0.0)));
    EXPECT_EQ(d->miss_mk_indi(0, {0}), (std::vector<long>{5}));
    // Braces are always a list of markers: {} is none, never marker 0.
    EXPECT_TRUE(d->miss_mk_indi(0, {}).empty());
    // The one-marker forms give the lines of the list of that marker; the
    // filling form replaces what its list held.
    EXPECT_EQ(d->miss_mk_indi_one(0, 0), (std::vector<long>{5}));
    std::vector<long> reused{7, 8, 9};
    d->miss_mk_indi_one(0, 0, reused);
    EXPECT_EQ(reused, (std::vector<long>{5}));
}
