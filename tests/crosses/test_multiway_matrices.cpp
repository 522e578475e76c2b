// One-interval transition matrices of the multi-way designs, checked against
// their closed forms worked by hand, the general power-of-two designs against
// the fixed ones, the intercross against its table written out entry by
// entry, and the merging of rows and columns by allele groups.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "crosses/data_EwayRI.h"
#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayDH.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRI.h"
#include "crosses/data_FwayRI_sib.h"
#include "crosses/data_FwayRIX.h"
#include "crosses/data_MwayDH.h"
#include "crosses/data_MwayIF2.h"
#include "crosses/data_MwayIF2_sib.h"
#include "crosses/data_MwayRI.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// A design object of F founders ready for init_H (codes, pair classes, one
// chromosome of two markers without groups).
template <class T>
std::unique_ptr<T> design(long F, bool homo) {
    std::unique_ptr<T> d(new T(0, homo ? 1 : 6, {-1}));
    d->_cross_category = F;
    d->_homo = homo;
    d->init_mktype();
    d->_LG_num = 1;
    d->_mk_num_per_LG = {2};
    d->_M_dst = {{0.0, 10.0}};
    d->_allele_group = {{{}, {}}};
    return d;
}

Matrix matrix(const data_MT_IS& d, double r, long mk = -1) {
    Matrix H;
    d.init_H(H, r, 0, mk);
    return H;
}

// The four-founder intercross written out: s, d are the four-founder RI
// entries, A = d^2, B = s^2, C = 2d^2, D = 2sd, E = sd, K = d^2 + sd, L = s^2 + d^2.
Matrix if2_table(double r) {
    const double s = (1 - r) / (1 + 2 * r), d = r / (1 + 2 * r);
    const double A = d * d, B = s * s, C = 2 * d * d, D = 2 * s * d, E = s * d, K = d * d + s * d, L = s * s + d * d;
    return {{B, A, A, A, D, D, D, C, C, C}, {A, B, A, A, D, C, C, D, D, C}, {A, A, B, A, C, D, C, D, C, D},
            {A, A, A, B, C, C, D, C, D, D}, {E, E, A, A, L, K, K, K, K, C}, {E, A, E, A, K, L, K, K, C, K},
            {E, A, A, E, K, K, L, C, K, K}, {A, E, E, A, K, K, C, L, K, K}, {A, E, A, E, K, C, K, K, L, K},
            {A, A, E, E, C, K, K, K, K, L}};
}

void expect_near(const Matrix& a, const Matrix& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < a.size(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], 1e-12) << what << " " << i << "," << j;
    }
}

}  // namespace

TEST(MultiwayMatrices, DesignEntriesWorkedByHand) {
    // r = 0.1: q = 0.9, 1 + 2r = 1.2, 1 + 6r = 1.6.
    struct Case {
        std::string name;
        std::unique_ptr<data_MT_IS> d;
        std::vector<std::pair<std::pair<long, long>, double>> entries;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"FwayDH", design<data_FwayDH>(4, true), {{{0, 0}, 0.81}, {{0, 1}, 0.09}, {{1, 3}, 0.05}, {{2, 3}, 0.09}}});
    cases.push_back({"FwayRI", design<data_FwayRI>(4, true), {{{0, 0}, 0.75}, {{2, 1}, 0.1 / 1.2}}});
    cases.push_back({"FwayRI_sib", design<data_FwayRI_sib>(4, true), {{{3, 3}, 0.625}, {{0, 3}, 0.125}}});
    cases.push_back({"EwayRI",
                     design<data_EwayRI>(8, true),
                     {{{5, 5}, 0.675}, {{4, 5}, 0.075}, {{6, 7}, 0.075}, {{0, 7}, 0.1 / 2.4}, {{1, 2}, 0.1 / 2.4}}});
    cases.push_back({"EwayRI_sib", design<data_EwayRI_sib>(8, true), {{{7, 7}, 0.5625}, {{7, 0}, 0.0625}}});
    // Eight-founder DH: three meioses; a founder of the same four-founder
    // half 0.9 x 0.1 / 2, of the other half 0.1 / 4.
    cases.push_back({"MwayDH 8",
                     design<data_MwayDH>(8, true),
                     {{{2, 2}, 0.729}, {{2, 3}, 0.081}, {{2, 0}, 0.045}, {{2, 7}, 0.025}, {{6, 4}, 0.045}}});
    for (const Case& c : cases) {
        const Matrix H = matrix(*c.d, 0.1);
        const long F = c.d->cross_category();
        ASSERT_EQ(H.size(), static_cast<std::size_t>(c.d->class_num())) << c.name;
        for (const auto& e : c.entries) EXPECT_NEAR(H[e.first.first][e.first.second], e.second, 1e-12) << c.name;
        for (long a = 0; a < c.d->class_num(); ++a) {
            double s = 0.0;
            for (double v : H[a]) s += v;
            EXPECT_NEAR(s, a < F ? 1.0 : 0.0, 1e-12) << c.name << " row " << a;  // lines: no pair rows
        }
        // No recombination keeps the founder; free recombination forgets it.
        const Matrix H0 = matrix(*c.d, 0.0), Hh = matrix(*c.d, 0.5);
        for (long a = 0; a < F; ++a) {
            for (long b = 0; b < F; ++b) {
                EXPECT_DOUBLE_EQ(H0[a][b], a == b ? 1.0 : 0.0) << c.name;
                EXPECT_NEAR(Hh[a][b], 1.0 / static_cast<double>(F), 1e-12) << c.name;
            }
        }
    }
}

TEST(MultiwayMatrices, GeneralDesignsMatchTheFixedOnes) {
    for (double r : {0.0, 0.03, 0.2, 0.5}) {
        expect_near(matrix(*design<data_MwayRI>(4, true), r), matrix(*design<data_FwayRI>(4, true), r), "MwayRI 4");
        expect_near(matrix(*design<data_MwayRI>(8, true), r), matrix(*design<data_EwayRI>(8, true), r), "MwayRI 8");
        expect_near(matrix(*design<data_FwayIF2>(4, false), r), if2_table(r), "FwayIF2");
        expect_near(matrix(*design<data_MwayIF2>(4, false), r), if2_table(r), "MwayIF2 4");
        expect_near(matrix(*design<data_MwayDH>(4, true), r), matrix(*design<data_FwayDH>(4, true), r), "MwayDH 4");
    }
    // Two founders: no doubling.
    const Matrix two = matrix(*design<data_MwayRI>(2, true), 0.2);
    EXPECT_NEAR(two[0][0], 1 / 1.4, 1e-12);
    EXPECT_NEAR(two[1][0], 0.4 / 1.4, 1e-12);
    // Sixteen founders: 136 classes, the founder rows sum to 1.
    const Matrix sixteen = matrix(*design<data_MwayRI>(16, true), 0.1);
    ASSERT_EQ(sixteen.size(), 136u);
    for (long a = 0; a < 16; ++a) {
        double s = 0.0;
        for (double v : sixteen[a]) s += v;
        EXPECT_NEAR(s, 1.0, 1e-12) << a;
    }
    // The intercross at r = 0 keeps every class, pairs too.
    const Matrix if0 = matrix(*design<data_FwayIF2>(4, false), 0.0);
    for (long a = 0; a < 10; ++a) EXPECT_DOUBLE_EQ(if0[a][a], 1.0);
    Matrix P;
    design<data_MwayIF2>(8, false)->CalcuPreH(P, 0.2);
    const Matrix E8 = matrix(*design<data_EwayRI>(8, true), 0.2);
    ASSERT_EQ(P.size(), 36u);
    for (long a = 0; a < 8; ++a) {
        for (long b = 0; b < 8; ++b) EXPECT_NEAR(P[a][b], E8[a][b], 1e-12);
    }
}

TEST(MultiwayMatrices, IntercrossOfSibMatedLines) {
    // Each line's haplotype moves by the sib-mated lines' matrix: at r = 0.1
    // (1 + 6r = 1.6) the same founder 0.625 (4) or 0.5625 (8), another 0.125
    // (4) or 0.0625 (8). Homozygous 0 to 0: 0.625^2; 0 to the pair (0, 1):
    // 2 x 0.625 x 0.125; the pair (0, 1) to itself: 0.625^2 + 0.125^2.
    // The recombinant inbred intercross of sib-mated strains moves the same
    // way; of selfed strains as the four-founder intercross.
    std::unique_ptr<data_FwayRIX> rix = design<data_FwayRIX>(4, false);
    rix->_sib_lines = true;
    const Matrix H4 = matrix(*design<data_MwayIF2_sib>(4, false), 0.1);
    for (const Matrix& H : {H4, matrix(*rix, 0.1)}) {
        ASSERT_EQ(H.size(), 10u);
        EXPECT_NEAR(H[0][0], 0.390625, 1e-12);
        EXPECT_NEAR(H[0][4], 0.15625, 1e-12);
        EXPECT_NEAR(H[4][4], 0.40625, 1e-12);
        EXPECT_NEAR(H[4][9], 2 * 0.125 * 0.125, 1e-12);
    }
    rix->_sib_lines = false;
    expect_near(matrix(*rix, 0.1), if2_table(0.1), "RIX of selfed strains");
    const Matrix H8 = matrix(*design<data_MwayIF2_sib>(8, false), 0.1);
    ASSERT_EQ(H8.size(), 36u);
    EXPECT_NEAR(H8[7][7], 0.5625 * 0.5625, 1e-12);
    for (const Matrix* H : {&H4, &H8}) {
        for (const std::vector<double>& row : *H) {
            double s = 0.0;
            for (double v : row) s += v;
            EXPECT_NEAR(s, 1.0, 1e-12);
        }
    }
}

TEST(MultiwayMatrices, RowsAndColumnsMergeByAlleleGroups) {
    std::unique_ptr<data_FwayRI> d = design<data_FwayRI>(4, true);
    d->_allele_group = {{{}, {{0, 1}}}};
    const double r = 0.1, s = 0.75, o = 0.1 / 1.2;
    // Rows merged at marker 1: row 0 is the normalised sum of rows 0 and 1.
    const Matrix H = matrix(*d, r, 1);
    EXPECT_NEAR(H[0][0], (s + o) / 2, 1e-12);
    EXPECT_NEAR(H[0][1], (s + o) / 2, 1e-12);
    EXPECT_NEAR(H[0][2], o, 1e-12);
    EXPECT_EQ(H[1], std::vector<double>(10, 0.0));
    // Unmerged at -1; a marker without groups still normalises.
    expect_near(matrix(*d, r, 0), matrix(*d, r, -1), "no groups");

    // calcu_H to marker 1 (group {0, 1}): columns 0 and 1 summed into 0; an
    // observed text keeps only its (leader's) column.
    d->_indi_geno = {{{"B", "B"}, {".", "."}}};
    d->_geno_codes = {"A", "B", "C", "D"};
    d->index_genotypes();
    Matrix C;
    d->calcu_H(C, 0, 0, r, -1, 1);  // text B reads as its leader A
    for (long a = 0; a < 4; ++a) {
        for (long b = 0; b < 4; ++b) {
            const double want = b != 0 ? 0.0 : (a < 2 ? s + o : 2 * o);
            EXPECT_NEAR(C[a][b], want, 1e-12) << a << "," << b;
        }
    }
    d->calcu_H(C, 0, 1, r, -1, 0);  // missing: the whole design matrix
    expect_near(C, matrix(*d, r, -1), "missing");
    d->calcu_H(C, 0, 0, r, -1, 0);  // B at marker 0 without groups: column 1
    for (long a = 0; a < 4; ++a) EXPECT_NEAR(C[a][1], a == 1 ? s : o, 1e-12);
    EXPECT_EQ(C[0][0], 0.0);
}
