// Founder-allele and founder-pair coefficients of the multi-way crosses:
// values worked apart from the program (tests/data/crosses/multiway_if2.py),
// the fast walk against the plain product of step matrices, marker
// coefficients, threads, and the refusals.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRI_sib.h"
#include "crosses/data_MwayIF2.h"
#include "crosses/data_MwayRI.h"
#include "multiway_fixture.h"

using testutil::DefaultSettings;

namespace {

// A 20 cM interval and a QTL in its middle.
const std::string kMap = mt_fixture::map_text({0.0, 20.0});
// Haldane recombination fraction for 10 cM, half of the 20 cM interval: 0.5 * (1 - e^-0.2) =
// 0.0906. The same value serves as rL and rR, since the QTL is as far from one flank as from the
// other.
const double kR = 0.5 * (1.0 - std::exp(-0.2));

// Each row is a line name followed by its text at the two markers, so "I3 . D" is missing at the
// first marker and D at the second.
mt_fixture::File four(const std::string& population, const std::vector<std::string>& rows) {
    mt_fixture::File f;
    f.population = population;
    f.founder_rows = mt_fixture::own_founders(4, 2);
    f.rows = rows;
    return f;
}

// Folds class probabilities into the expected share of each founder's alleles. A homozygous class
// counts in full and a pair class gives half to each of its two founders, so the shares add up to
// the sum of p. With p(AB) = 0.92, founders 0 and 1 each get 0.46 from that class. p needs an
// entry for each class that _pair_index can name, which is 10 for four founders.
std::vector<double> content(const data_MT& d, const std::vector<double>& p) {
    const long F = d.cross_category();
    std::vector<double> a(static_cast<std::size_t>(F));
    for (long f = 0; f < F; ++f) {
        a[f] = p[f];
        for (long b = 0; b < F; ++b) {
            if (b != f) a[f] += 0.5 * p[d._pair_index[f][b]];
        }
    }
    return a;
}

}  // namespace

TEST_F(DefaultSettings, MultiwayCoefficientsWorkedApart) {
    ASSERT_NEAR(kR, 0.0906346, 1e-7);
    // Sib-mated lines, A at both flanks: p(A) = 1 / (1 + 12 r^2).
    auto sib = mt_fixture::read<data_FwayRI_sib>(kMap, four("RIL", {"I1 A A", "I2 B C", "I3 . D"}));
    std::vector<std::vector<double>> X;
    // The result is indexed by founder column first and line second, so X[0][0] is founder A in
    // line I1. The arguments after X and the leading 0 are the chromosome, the left marker and the
    // two recombination fractions.
    sib->xA(X, 0, 0, 0, kR, kR);
    ASSERT_EQ(X.size(), 4u);
    // The 12 r^2 is three other founders, each weighing (2r)^2 against A: one switch away from A
    // and one switch back.
    EXPECT_NEAR(X[0][0], 1.0 / (1.0 + 12.0 * kR * kR), 1e-12);
    EXPECT_NEAR(X[0][0], 0.910270, 1e-6);
    EXPECT_NEAR(X[0][0] + X[1][0] + X[2][0] + X[3][0], 1.0, 1e-12);
    // X still holds the four founder columns here, so an empty result also shows that xD drops
    // what the caller passed in.
    sib->xD(X, 0, 0, 0, kR, kR);
    EXPECT_TRUE(X.empty());  // lines have no pairs
    std::vector<std::vector<std::vector<double>>> M;
    // The marker matrices keep one entry per marker even for lines; only the columns inside are
    // absent.
    sib->X_mk_D(0, M);
    ASSERT_EQ(M.size(), 2u);
    EXPECT_TRUE(M[0].empty() && M[1].empty());

    // The intercross, AB at both flanks.
    auto if2 = mt_fixture::read<data_FwayIF2>(kMap, four("IF2RI", {"I1 AB AB", "I2 C AD", "I3 A ."}), 6);
    std::vector<double> p;
    if2->calcu_pk(p, 0, 0, 0, 1, kR, kR, -1L);
    // Class 4 is AB: the four homozygotes take 0 to 3 and the pairs follow as AB, AC, AD, BC, BD,
    // CD.
    EXPECT_NEAR(p[4], 0.9200981836621587, 1e-12);
    if2->xA(X, 0, 0, 0, kR, kR);
    ASSERT_EQ(X.size(), 4u);
    const double a[] = {0.4888075827397827, 0.4888075827397827, 0.011192417260217344, 0.011192417260217344};
    for (long f = 0; f < 4; ++f) EXPECT_NEAR(X[f][0], a[f], 1e-12) << f;
    if2->xD(X, 0, 0, 0, kR, kR);
    ASSERT_EQ(X.size(), 6u);
    // Each value is the pair's probability minus its frequency of 2/16 = 0.125. For AB that is
    // 0.920098 - 0.125 = 0.795098, and unlikely pairs fall close to -0.125.
    const double dcoef[] = {0.7950981836621587,   -0.11416364939818262, -0.11416364939818262,
                            -0.11416364939818262, -0.11416364939818262, -0.12464393334160004};
    for (long k = 0; k < 6; ++k) EXPECT_NEAR(X[k][0], dcoef[k], 1e-12) << k;

    // A locus on its left marker takes that marker's class: C is founder 2.
    if2->xA(X, 0, 0, 0, 0.0, GenetFunc::r(20.0));
    // Exact equality holds because the observed class is taken as certain at rL = 0, whatever the
    // right flank AD says.
    EXPECT_EQ(X[2][1], 1.0);
    EXPECT_EQ(X[0][1] + X[1][1] + X[3][1], 0.0);
}

TEST_F(DefaultSettings, MultiwayMarkerCoefficients) {
    auto d = mt_fixture::read<data_FwayIF2>(kMap, four("IF2RI", {"I1 AB AB", "I2 C AD", "I3 A ."}), 6);
    EXPECT_EQ(d->xA_Mk(1, 0, 0), (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(d->xA_Mk(1, 0, 1), (std::vector<double>{0.5, 0, 0, 0.5}));
    // AD is the third pair, so it gets 1 - 0.125 = 0.875. The homozygote C below has no pair,
    // which leaves -0.125 in all six places.
    EXPECT_EQ(d->xD_Mk(1, 0, 1), (std::vector<double>{-0.125, -0.125, 0.875, -0.125, -0.125, -0.125}));
    EXPECT_EQ(d->xD_Mk(1, 0, 0), std::vector<double>(6, -0.125));
    // Missing at the chromosome's last marker: nothing to the right, rR = 0.
    const std::vector<double> ref = content(*d, mt_fixture::probs(*d, 2, 0, 0, 2, GenetFunc::r(20.0), 0.0, 1));
    const std::vector<double> got = d->xA_Mk(2, 0, 1);
    for (long f = 0; f < 4; ++f) EXPECT_NEAR(got[f], ref[f], 1e-12);
    EXPECT_GT(got[0], 0.5);  // A on the left makes founder 0 likeliest

    // The marker matrices hold the same values, marker by marker.
    std::vector<std::vector<std::vector<double>>> A, D;
    // Indexed by marker, then column, then line, unlike xA and xD, which work on one locus and
    // have no marker level.
    d->X_mk_A(0, A);
    d->X_mk_D(0, D);
    ASSERT_EQ(A.size(), 2u);
    for (long mk = 0; mk < 2; ++mk) {
        ASSERT_EQ(A[mk].size(), 4u);
        ASSERT_EQ(D[mk].size(), 6u);
        for (long i = 0; i < 3; ++i) {
            const std::vector<double> x = d->xA_Mk(i, 0, mk), y = d->xD_Mk(i, 0, mk);
            for (long f = 0; f < 4; ++f) EXPECT_EQ(A[mk][f][i], x[f]);
            for (long k = 0; k < 6; ++k) EXPECT_EQ(D[mk][k][i], y[k]);
        }
    }
}

// The walk folded as vectors over the step tables gives what the plain
// product of G x G matrices gives, at loci inside intervals, on markers and
// for single sides, with allele groups merging classes.
TEST(MultiwayWalk, FastWalkEqualsTheProductWalk) {
    struct Case {
        std::string name;
        std::unique_ptr<data_MT_IS> d;
        long lines;
    };
    std::vector<Case> cases;
    // The populations differ in marker count, spacing, founder number and in being inbred or not.
    // Non-inbred sixteen-founder lines have 16 + 120 = 136 classes, which makes the reference
    // product costly, so that case has only three markers and two lines.
    cases.push_back({"FwayIF2", mt_fixture::population<data_FwayIF2>({6, 4}, 12, 7.0, 4, false, 3, true), 12});
    cases.push_back({"FwayRI_sib", mt_fixture::population<data_FwayRI_sib>({6}, 8, 12.0, 4, true, 5, true), 8});
    cases.push_back({"EwayRI_sib", mt_fixture::population<data_EwayRI_sib>({5}, 8, 9.0, 8, true, 7, true), 8});
    cases.push_back({"MwayIF2 8", mt_fixture::population<data_MwayIF2>({4}, 5, 15.0, 8, false, 9, true), 5});
    cases.push_back({"MwayIF2 16", mt_fixture::population<data_MwayIF2>({3}, 2, 10.0, 16, false, 11, true), 2});
    cases.push_back({"MwayRI 16", mt_fixture::population<data_MwayRI>({4}, 4, 10.0, 16, true, 13, true), 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const data_MT_IS& d = *c.d;
        for (long chr = 0; chr < d.LG_num(); ++chr) {
            const long n = d.mk_num_per_LG(chr);
            for (long g = 0; g < c.lines; ++g) {
                for (long mk = 0; mk + 1 < n; ++mk) {
                    // Entry k of _M_dst is the distance from marker k - 1 to marker k, so the
                    // interval to the right of mk is stored at mk + 1.
                    const double len = d._M_dst[chr][mk + 1];
                    // The inner locus is off centre, so rL and rR differ and an exchange of the
                    // two sides would show.
                    for (double at : {0.0, 0.3 * len}) {
                        const double rL = GenetFunc::r(at), rR = GenetFunc::r(len - at);
                        // mk0 names the marker the locus lies on, whose allele groups then apply;
                        // -1 means a locus between markers.
                        const long mk0 = at == 0.0 ? mk : -1;
                        std::vector<double> p;
                        d.calcu_pk(p, g, chr, mk, mk + 1, rL, rR, mk0);
                        const std::vector<double> ref = mt_fixture::probs(d, g, chr, mk, mk + 1, rL, rR, mk0);
                        ASSERT_EQ(p.size(), ref.size());
                        for (std::size_t k = 0; k < p.size(); ++k) {
                            EXPECT_NEAR(p[k], ref[k], 1e-12)
                                << c.name << " line " << g << " mk " << mk << " at " << at;
                        }
                    }
                }
                // On marker 1, from both neighbours; and one side alone.
                const double rL = GenetFunc::r(d._M_dst[chr][1]), rR = GenetFunc::r(d._M_dst[chr][2 % n]);
                std::vector<double> p, side;
                // The flanks are 0 and 2 because the locus itself is marker 1. On a chromosome of
                // two markers flank 2 would lie past the end, and its fraction is then 0.
                d.calcu_pk(p, g, chr, 0, 2, rL, n > 2 ? rR : 0.0, 1L);
                const std::vector<double> ref = mt_fixture::probs(d, g, chr, 0, 2, rL, n > 2 ? rR : 0.0, 1);
                for (std::size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(p[k], ref[k], 1e-12) << c.name;
                // One side alone is compared over walk_classes() entries. The right side starts at
                // marker 1 and the left side at the last marker, so the left walk has the whole
                // chromosome to fold.
                d.calcu_pR(side, g, chr, 1, 0.07, -1L);
                const std::vector<double> refR = mt_fixture::side(d, g, chr, 1, 0.07, -1, true);
                for (long k = 0; k < d.walk_classes(); ++k) EXPECT_NEAR(side[k], refR[k], 1e-12) << c.name;
                d.calcu_pL(side, g, chr, n - 1, 0.07, -1L);
                const std::vector<double> refL = mt_fixture::side(d, g, chr, n - 1, 0.07, -1, false);
                for (long k = 0; k < d.walk_classes(); ++k) EXPECT_NEAR(side[k], refL[k], 1e-12) << c.name;
            }
        }
    }
}

// Columns only for the founders (pairs) whose merged frequency is not 0: a
// group member's allele is counted under its leader.
TEST(MultiwayWalk, ColumnsFollowTheAlleleGroups) {
    auto d = mt_fixture::population<data_FwayIF2>({5}, 10, 8.0, 4, false, 21, false);
    d->_allele_group[0][2] = {{1, 3}};
    // Groups and texts are edited by hand in this test, so the genotype index is rebuilt after
    // each edit, before anything is read from it.
    d->index_genotypes();
    std::vector<std::vector<double>> A, D;
    d->xA(A, 0, 0, 2, 0.0, GenetFunc::r(8.0));
    d->xD(D, 0, 0, 2, 0.0, GenetFunc::r(8.0));
    ASSERT_EQ(A.size(), 3u);  // founders 0, 1, 2
    // With founder 3 counted as founder 1, (0,3) joins (0,1), (2,3) joins (1,2), and (1,3) becomes
    // the homozygous class 1.
    ASSERT_EQ(D.size(), 3u);  // pairs (0,1), (0,2), (1,2)
    // Places of the three remaining pairs in the full order (0,1), (0,2), (0,3), (1,2), (1,3),
    // (2,3). Adding 4 skips the homozygous classes in p.
    const std::vector<long> pairs = {0, 1, 3};
    std::vector<double> delta(6);
    d->delta_of(0, 2, delta.data());
    for (long g = 0; g < 10; ++g) {
        const std::vector<double> p = mt_fixture::probs(*d, g, 0, 2, 3, 0.0, GenetFunc::r(8.0), 2);
        const std::vector<double> a = content(*d, p);
        EXPECT_NEAR(a[3], 0.0, 1e-15);
        for (long f = 0; f < 3; ++f) EXPECT_NEAR(A[f][g], a[f], 1e-12);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(D[j][g], p[4 + pairs[j]] + delta[pairs[j]], 1e-12);
    }
    // A text of founder 3 there reads as founder 1's.
    d->_indi_geno[0][0][2] = "D";
    d->index_genotypes();
    EXPECT_EQ(d->geno_class(0, 0, 2), 1);
    EXPECT_EQ(d->xA_Mk(0, 0, 2), (std::vector<double>{0, 1, 0, 0}));
    d->_indi_geno[0][0][2] = "BD";
    d->index_genotypes();
    // B and D are one allele at this marker, so BD is homozygous for the leader, founder 1.
    EXPECT_EQ(d->geno_class(0, 0, 2), 1);
}

TEST(MultiwayWalk, ThreadsGiveTheSerialValues) {
    auto d = mt_fixture::population<data_FwayIF2>({12, 9}, 40, 5.0, 4, false, 31, true);
    struct Locus {
        long chr, mk;
        double at;
    };
    std::vector<Locus> loci;
    for (long chr = 0; chr < 2; ++chr) {
        // Every third locus lies on its left marker and the others 2 cM into the 5 cM interval, so
        // both kinds of locus run side by side. The two chromosomes give 11 + 8 = 19 loci.
        for (long mk = 0; mk + 1 < d->mk_num_per_LG(chr); ++mk) loci.push_back({chr, mk, mk % 3 == 0 ? 0.0 : 2.0});
    }
    const long n = static_cast<long>(loci.size());
    // All outer vectors get their full size before the parallel loop, so each thread writes only
    // to the slot of its own k and none of them is resized meanwhile.
    std::vector<std::vector<std::vector<double>>> serialA(n), serialD(n), parA(n), parD(n);
    auto run = [&](long k, std::vector<std::vector<std::vector<double>>>& A,
                   std::vector<std::vector<std::vector<double>>>& D) {
        const Locus& l = loci[k];
        d->xA(A[k], 0, l.chr, l.mk, GenetFunc::r(l.at), GenetFunc::r(5.0 - l.at));
        d->xD(D[k], 0, l.chr, l.mk, GenetFunc::r(l.at), GenetFunc::r(5.0 - l.at));
    };
    for (long k = 0; k < n; ++k) run(k, serialA, serialD);
#pragma omp parallel for num_threads(8) schedule(dynamic)
    for (long k = 0; k < n; ++k) run(k, parA, parD);
    // Compared bit for bit, without a tolerance: a locus must not depend on which thread works it
    // out or on what that thread did before.
    EXPECT_EQ(parA, serialA);
    EXPECT_EQ(parD, serialD);
}

TEST(MultiwayWalk, RefusalsAndTextsNoClassExplains) {
    auto d = mt_fixture::read<data_FwayRI_sib>(kMap, four("RIL", {"I1 A B", "I2 C C"}));
    std::vector<double> p;
    // No recombination between two different founders: nothing explains them.
    d->calcu_pk(p, 0, 0, 0, 1, 0.0, 0.0, -1L);
    // A at the left and B at the right leave every class with a zero product, so there is no sum
    // to divide by and the result stays at 0. The vector has all 10 classes, though these are
    // inbred lines.
    EXPECT_EQ(p, std::vector<double>(10, 0.0));
    EXPECT_THROW_MSG(d->calcu_pk(p, 0, 0, 0, 1, 0.6, 0.1, -1L), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, -1, 0, 0, 1, 0.1, 0.1, -1L), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, 5, 0, 0, 1, 0.1, 0.1, -1L), "Illegal inputted parameters! data::calcu_pk");
    EXPECT_THROW_MSG(d->calcu_pk(p, 0, 0, 0, -1, 0.1, 0.1, -1L), "Illegal inputted parameters! data::calcu_pk");
}
