// Genotype frequencies and transition matrices of the two-parent designs,
// against closed forms and an independent gamete enumeration.
#include <gtest/gtest.h>

#include <memory>

#include "crosses/data_BC.h"
#include "crosses/data_BxFy.h"
#include "crosses/data_DH.h"
#include "crosses/data_F2.h"
#include "crosses/data_IF2.h"
#include "crosses/data_RI.h"
#include "crosses/data_RIBC.h"
#include "crosses/data_RI_sib.h"
#include "crosses/data_Silkworm_BC1.h"
#include "crosses/data_Silkworm_F2.h"
#include "crosses/data_Silkworm_FB4.h"
#include "test_util.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// A design object with the full code table P1=A P2=B F1=H F1P1=C F1P2=D.
template <class T>
std::unique_ptr<data> make(long type, std::vector<long> path = {0}) {
    // The frequencies are computed here because GenotypeFrequencies reads _qk straight off the
    // object. A path that calcu_qk rejects would therefore throw from inside this helper.
    std::unique_ptr<data> d(new T(0, type, path));
    // Codes are told apart by position, not by letter: a later test puts 'B' in the second and the
    // fourth place and gets the F1P1 rule.
    d->_mk_codon = {'A', 'B', 'H', 'C', 'D'};
    d->calcu_qk();
    return d;
}

// The size checks are fatal because the indexing below relies on them. They leave this helper
// only, so the calling test goes on with its next case.
void expect_matrix(const Matrix& got, const Matrix& want, const std::string& what) {
    ASSERT_EQ(got.size(), 3u) << what;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(got[i].size(), 3u) << what;
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-12) << what << " [" << i << "][" << j << "]";
    }
}

// '.' is not in the code table, so no column is cleared and the whole matrix comes back. The
// starting matrix has one row, so calcu_H has to set the shape as well as the values.
Matrix full(const data& d, double r) {
    Matrix H{{9, 9, 9}};  // leftovers of an earlier call must not survive
    d.calcu_H(H, r, '.');
    return H;
}

}  // namespace

// Row i is the genotype at one locus, column j the genotype at the other, in the order P1 type,
// heterozygote, P2 type. Entries are conditional on the row, and a genotype the design cannot
// produce has a row and a column of zeros.
TEST(CrossDesigns, FullMatricesAtTenPercent) {
    const double r = 0.1;
    const double R = 0.2 / 1.2;  // RI by selfing: 2r / (1 + 2r)
    const double S = 0.4 / 1.6;  // RI by sib mating: 4r / (1 + 6r)
    struct Case {
        std::string name;
        std::unique_ptr<data> d;
        Matrix want;
    };
    // The cases own their designs through unique_ptr and so cannot be copied; they are pushed one
    // by one because an initializer list would need copies.
    std::vector<Case> cases;
    cases.push_back({"DH", make<data_DH>(0, {-1}), {{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}});
    cases.push_back({"RI", make<data_RI>(1), {{1 - R, 0, R}, {0, 0, 0}, {R, 0, 1 - R}}});
    cases.push_back({"RI_sib", make<data_RI_sib>(1), {{1 - S, 0, S}, {0, 0, 0}, {S, 0, 1 - S}}});
    // Two independent gametes, each recombinant with probability 0.1: 0.9^2 = 0.81, 2 x 0.9 x 0.1
    // = 0.18, 0.1^2 = 0.01. A heterozygote stays one if neither or both recombine: 0.81 + 0.01 =
    // 0.82.
    cases.push_back({"F2", make<data_F2>(5), {{0.81, 0.18, 0.01}, {0.09, 0.82, 0.09}, {0.01, 0.18, 0.81}}});
    // The F2 formula again, with the accumulated fraction R = 1/6 of the inbred lines in place of
    // r.
    const double y = 1 - R;
    cases.push_back(
        {"IF2", make<data_IF2>(6), {{y * y, 2 * R * y, R * R}, {R * y, y * y + R * R, R * y}, {R * R, 2 * R * y, y * y}}});
    // Lines of animals, sib-mated before the intercross (IF2RI and RIX).
    std::unique_ptr<data> if2_sib = make<data_IF2>(6);
    // The flag belongs to data_IF2, not to the base class, hence the cast; the reference form
    // throws on a wrong type instead of giving null. With it set, S = 0.25 replaces R, so the
    // first entry is 0.75^2 = 0.5625.
    dynamic_cast<data_IF2&>(*if2_sib)._sib_lines = true;
    const double z = 1 - S;
    cases.push_back({"IF2 of sib-mated lines", std::move(if2_sib),
                     {{z * z, 2 * S * z, S * S}, {S * z, z * z + S * S, S * z}, {S * S, 2 * S * z, z * z}}});
    // One gamete comes from the recurrent parent and never varies, so r enters once. Type 2 leaves
    // the P2 genotype empty, type 3 the P1 genotype.
    cases.push_back({"BC1", make<data_BC>(2), {{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}});
    cases.push_back({"BC2", make<data_BC>(3), {{0, 0, 0}, {0, 0.9, 0.1}, {0, 0.1, 0.9}}});
    // A type that is neither backcross gives zeros of the full 3 x 3 shape, not an exception.
    cases.push_back({"BC other type", make<data_BC>(5), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    cases.push_back({"RIBC1", make<data_RIBC>(7), {{1 - R, R, 0}, {R, 1 - R, 0}, {0, 0, 0}}});
    cases.push_back({"RIBC2", make<data_RIBC>(8), {{0, 0, 0}, {0, 1 - R, R}, {0, R, 1 - R}}});
    cases.push_back({"RIBC other type", make<data_RIBC>(2), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    cases.push_back({"Silkworm BC1", make<data_Silkworm_BC1>(2), {{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}});
    // Only one of the two gametes recombines here, so P1 type never turns into P2 type, and a
    // heterozygote changes with probability 0.1, split evenly between the homozygotes.
    cases.push_back({"Silkworm F2", make<data_Silkworm_F2>(5), {{0.9, 0.1, 0}, {0.05, 0.9, 0.05}, {0, 0.1, 0.9}}});
    // h = 0.05: a = 0.005, c = 0.855, e = 0.14, m = 0.07.
    cases.push_back(
        {"Silkworm FB4", make<data_Silkworm_FB4>(5), {{0.855, 0.14, 0.005}, {0.07, 0.86, 0.07}, {0.005, 0.14, 0.855}}});
    // Step paths, from an enumeration of the gametes of every generation.
    cases.push_back({"path F", make<data_BxFy>(4, {0}), {{0.81, 0.18, 0.01}, {0.09, 0.82, 0.09}, {0.01, 0.18, 0.81}}});
    cases.push_back({"path B1", make<data_BxFy>(4, {1}), {{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}});
    cases.push_back({"path D", make<data_BxFy>(4, {-1}), {{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}});
    // Not a product of two F2 matrices. Double heterozygotes have frequency 0.5 x 0.82 = 0.41
    // after one selfing and 0.41 x 0.41 = 0.1681 after two; divided by the heterozygote frequency
    // 1/4 that is 0.6724.
    cases.push_back({"path F F",
                     make<data_BxFy>(4, {0, 0}),
                     {{0.818733333333333, 0.1092, 0.072066666666667},
                      {0.1638, 0.6724, 0.1638},
                      {0.072066666666667, 0.1092, 0.818733333333333}}});
    for (const Case& c : cases) expect_matrix(full(*c.d, r), c.want, c.name);

    // The excess of P1 alleles makes the matrix lopsided. Check: 5/8 x 0.1788 = 1/4 x 0.447 =
    // 0.11175, the same joint probability from either side.
    expect_matrix(full(*make<data_BxFy>(4, {1, 0}), 0.3),
                  {{0.7486, 0.1788, 0.0726}, {0.447, 0.406, 0.147}, {0.363, 0.294, 0.343}}, "path B1 F at 0.3");
    // Backcrosses to P2 and doubling of segregating generations, from the
    // same generation-by-generation enumeration of gametes.
    expect_matrix(full(*make<data_BxFy>(4, {1, 0, 2}), 0.23),
                  {{0, 0, 0}, {0, 0.848361, 0.151639}, {0, 0.454917, 0.545083}}, "path B1 F B2 at 0.23");
    expect_matrix(full(*make<data_BxFy>(4, {-1, 0, 1, 2}), 0.17),
                  {{0, 0, 0}, {0, 0.8963, 0.1037}, {0, 0.3111, 0.6889}}, "path D F B1 B2 at 0.17");
    // Selfing doubled lines changes nothing, so the heterozygote row stays empty. The P1 allele
    // has to pass two meioses without recombination: 0.69^2 = 0.4761.
    expect_matrix(full(*make<data_BxFy>(4, {2, -1, 0}), 0.31),
                  {{0.4761, 0, 0.5239}, {0, 0, 0}, {0.174633333333333, 0, 0.825366666666667}}, "path B2 D F at 0.31");
}

TEST(CrossDesigns, LimitsOfTheRecombinationFraction) {
    // r = 0: the identity on the genotypes each design produces; r = 0.5: independence.
    expect_matrix(full(*make<data_F2>(5), 0.0), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "F2 r=0");
    expect_matrix(full(*make<data_DH>(0, {-1}), 0.0), {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, "DH r=0");
    expect_matrix(full(*make<data_BxFy>(4, {1, 0, -1}), 0.0), {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, "B1 F D r=0");
    // At r = 0.5 each row equals the genotype frequencies of the design, here those of an F2.
    const Matrix quarter{{0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}};
    expect_matrix(full(*make<data_F2>(5), 0.5), quarter, "F2 r=0.5");
    expect_matrix(full(*make<data_BxFy>(4, {0}), 0.5), quarter, "path F r=0.5");
    expect_matrix(full(*make<data_RI>(1), 0.5), {{0.5, 0, 0.5}, {0, 0, 0}, {0.5, 0, 0.5}}, "RI r=0.5");
    // Both RI formulas reach 0.5 at r = 0.5: 2r / (1 + 2r) = 1 / 2 and 4r / (1 + 6r) = 2 / 4.
    expect_matrix(full(*make<data_RI_sib>(1), 0.5), {{0.5, 0, 0.5}, {0, 0, 0}, {0.5, 0, 0.5}}, "RI_sib r=0.5");

    // Rows that a design allows sum to 1 at every r.
    struct Design {
        std::unique_ptr<data> d;
        // Genotypes the design can produce; the other rows are all zero and would fail the sum.
        std::vector<int> rows;
    };
    std::vector<Design> designs;
    designs.push_back({make<data_DH>(0, {-1}), {0, 2}});
    designs.push_back({make<data_RI_sib>(1), {0, 2}});
    designs.push_back({make<data_BC>(2), {0, 1}});
    designs.push_back({make<data_BC>(3), {1, 2}});
    designs.push_back({make<data_RIBC>(8), {1, 2}});
    designs.push_back({make<data_IF2>(6), {0, 1, 2}});
    designs.push_back({make<data_Silkworm_FB4>(5), {0, 1, 2}});
    designs.push_back({make<data_BxFy>(4, {1, 0, 0}), {0, 1, 2}});
    designs.push_back({make<data_BxFy>(4, {1, 0, 2}), {1, 2}});
    for (double r : {0.0, 0.1, 0.37, 0.5}) {
        for (const Design& g : designs) {
            const Matrix H = full(*g.d, r);
            for (int i : g.rows) EXPECT_NEAR(H[i][0] + H[i][1] + H[i][2], 1.0, 1e-12) << r;
        }
    }
}

TEST(CrossDesigns, ColumnsSelectedByTheMarkerCode) {
    const auto f2 = make<data_F2>(5);
    const Matrix F{{0.81, 0.18, 0.01}, {0.09, 0.82, 0.09}, {0.01, 0.18, 0.81}};
    // Shared by the calls below, so each one must also restore columns that the call before it
    // cleared.
    Matrix H;
    // Cleared columns are not made up for by rescaling: the kept entries equal those of F, and the
    // rows no longer sum to 1.
    f2->calcu_H(H, 0.1, 'A');
    expect_matrix(H, {{0.81, 0, 0}, {0.09, 0, 0}, {0.01, 0, 0}}, "F2 P1");
    f2->calcu_H(H, 0.1, 'H');
    expect_matrix(H, {{0, 0.18, 0}, {0, 0.82, 0}, {0, 0.18, 0}}, "F2 F1");
    // A dominant code means "not P2" (or "not P1"): both compatible columns.
    f2->calcu_H(H, 0.1, 'C');
    expect_matrix(H, {{0.81, 0.18, 0}, {0.09, 0.82, 0}, {0.01, 0.18, 0}}, "F2 F1P1");
    f2->calcu_H(H, 0.1, 'D');
    expect_matrix(H, {{0, 0.18, 0.01}, {0, 0.82, 0.09}, {0, 0.18, 0.81}}, "F2 F1P2");
    f2->calcu_H(H, 0.1, 'Z');
    expect_matrix(H, F, "F2 undeclared");
    const auto path = make<data_BxFy>(4, {0});
    path->calcu_H(H, 0.1, 'D');
    expect_matrix(H, {{0, 0.18, 0.01}, {0, 0.82, 0.09}, {0, 0.18, 0.81}}, "path F, F1P2");

    // DH: the F1 code counts as missing; a D path selects the empty column.
    const auto dh = make<data_DH>(0, {-1});
    dh->calcu_H(H, 0.1, 'H');
    expect_matrix(H, {{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}, "DH F1");
    dh->calcu_H(H, 0.1, 'C');
    expect_matrix(H, {{0.9, 0, 0}, {0, 0, 0}, {0.1, 0, 0}}, "DH F1P1");
    const auto d_path = make<data_BxFy>(4, {-1});
    // The path class has no such exception for 'H': it keeps the middle column, which is zero for
    // doubled lines, so nothing remains.
    d_path->calcu_H(H, 0.1, 'H');
    expect_matrix(H, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "path D F1");

    // With two codes the dominant rules are skipped; a repeated character
    // takes the earlier rule (P1 before F1P1 before P2).
    dh->_mk_codon = {'A', 'B'};
    // This and the next table replace the full ones for good; checks that need all five codes have
    // to come earlier.
    dh->calcu_H(H, 0.1, 'C');
    expect_matrix(H, {{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}, "DH two codes");
    f2->_mk_codon = {'A', 'B', 'H', 'B', 'D'};
    // 'B' stands for both P2 and F1P1; the result keeps the first two columns, not the last.
    f2->calcu_H(H, 0.1, 'B');
    expect_matrix(H, {{0.81, 0.18, 0}, {0.09, 0.82, 0}, {0.01, 0.18, 0}}, "F2 repeated code");

    // Backcrosses: their own column rules; the silkworm marks the heterozygote by P2.
    const auto bc2 = make<data_BC>(3);
    bc2->calcu_H(H, 0.1, 'H');
    expect_matrix(H, {{0, 0, 0}, {0, 0.9, 0}, {0, 0.1, 0}}, "BC2 F1");
    const auto silk = make<data_Silkworm_BC1>(2);
    silk->calcu_H(H, 0.1, 'B');
    expect_matrix(H, {{0, 0.1, 0}, {0, 0.9, 0}, {0, 0, 0}}, "silkworm BC1 P2");
}

TEST(CrossDesigns, GenotypeFrequencies) {
    struct Case {
        std::string name;
        std::unique_ptr<data> d;
        std::vector<double> qk;
        // Expected AddCoeff, which in these cases equals the summed frequency of the two
        // homozygotes: 5/8 + 1/8 = 0.75 for B1 F. DomiCoeff is 0.25 throughout, even where no
        // heterozygotes occur.
        double add;
    };
    std::vector<Case> cases;
    cases.push_back({"F2", make<data_F2>(5), {0.25, 0.5, 0.25}, 0.5});
    cases.push_back({"DH", make<data_DH>(0, {-1}), {0.5, 0, 0.5}, 1.0});
    cases.push_back({"RI", make<data_RI>(1), {0.5, 0, 0.5}, 1.0});
    cases.push_back({"BC1", make<data_BC>(2), {0.5, 0.5, 0}, 0.5});
    cases.push_back({"BC2", make<data_BC>(3), {0, 0.5, 0.5}, 0.5});
    cases.push_back({"RIBC2", make<data_RIBC>(8), {0, 0.5, 0.5}, 0.5});
    cases.push_back({"IF2", make<data_IF2>(6), {0.25, 0.5, 0.25}, 0.5});
    cases.push_back({"path F", make<data_BxFy>(4, {0}), {0.25, 0.5, 0.25}, 0.5});
    cases.push_back({"path B1", make<data_BxFy>(4, {1}), {0.5, 0.5, 0}, 0.5});
    cases.push_back({"path D", make<data_BxFy>(4, {-1}), {0.5, 0, 0.5}, 1.0});
    // Selfing halves the heterozygotes and gives a quarter of them to each homozygote: 1/4 + 1/8 =
    // 3/8. After B1 the same step gives 1/2 + 1/8 = 5/8.
    cases.push_back({"path F F", make<data_BxFy>(4, {0, 0}), {3.0 / 8, 1.0 / 4, 3.0 / 8}, 0.75});
    cases.push_back({"path B1 F", make<data_BxFy>(4, {1, 0}), {5.0 / 8, 1.0 / 4, 1.0 / 8}, 0.75});
    for (const Case& c : cases) {
        ASSERT_EQ(c.d->_qk.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(c.d->_qk[i], c.qk[i]) << c.name;
        EXPECT_DOUBLE_EQ(c.d->AddCoeff(), c.add) << c.name;
        EXPECT_DOUBLE_EQ(c.d->DomiCoeff(), 0.25) << c.name;
    }
    // Built directly, not with make, so that the constructor passes and the throw from calcu_qk
    // falls inside the macro.
    data_BxFy b3(0, 4, {0, 3});
    EXPECT_THROW_MSG(b3.calcu_qk(), "Invalid cross information! data_BxFy::AddCoeff");
}
