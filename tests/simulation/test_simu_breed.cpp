// Loci, meiosis, breeding along the cross path and the observation layout.
#include <cmath>
#include <set>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "simu_fixture.h"

using testutil::DefaultSettings;

namespace {

double haldane(double d) { return 0.5 * (1.0 - std::exp(-2.0 * d / 100.0)); }

// One chromosome per entry of lengths (interval lengths in cM), no QTL.
cross_simu simulator(const std::vector<std::vector<double>>& lengths) {
    cross_simu s;
    s._chr_num = static_cast<long>(lengths.size());
    for (const auto& l : lengths) {
        s._mk_num.push_back(static_cast<long>(l.size()) + 1);
        s._itvl_dst.push_back(l);
    }
    return s;
}

// The meiosis as the textbook tells it: both strands copied, every crossing
// exchanges the tails, one strand is picked at the end.
cross_simu::haplotype reference_gamete(const cross_simu::chromosome& pair, const std::vector<double>& rf) {
    cross_simu::haplotype s0 = pair[0], s1 = pair[1];
    for (std::size_t k = 0; k + 1 < s0.size(); ++k) {
        if (rf[k] > StatFunc::UniformDev(0.0, 1.0, g_seed)) {
            for (std::size_t m = k + 1; m < s0.size(); ++m) std::swap(s0[m], s1[m]);
        }
    }
    return StatFunc::UniformDev(0.0, 1.0, g_seed) < 0.5 ? s0 : s1;
}

class SimuBreed : public DefaultSettings {};

TEST_F(SimuBreed, LociAndGapsAroundQTL) {
    // Two QTL at 2 and 7 cM of a 10 cM interval: gaps r(2), r(5), r(3); a
    // QTL alone at 4 cM of the first interval of chromosome 2: r(4), r(6).
    cross_simu s = simulator({{10.0, 10.0}, {10.0, 10.0}});
    s._QTL_num = 3;
    s._QTL_chr = {1, 1, 2};
    s._QTL_itvl = {1, 1, 1};
    s._QTL_dst = {2.0, 7.0, 4.0};
    s.init_cross();
    const std::vector<double> c1 = {haldane(2), haldane(5), haldane(3), haldane(10)};
    const std::vector<double> c2 = {haldane(4), haldane(6), haldane(10)};
    ASSERT_EQ(s._rf[0].size(), c1.size());
    for (std::size_t k = 0; k < c1.size(); ++k) EXPECT_NEAR(s._rf[0][k], c1[k], 1e-15);
    for (std::size_t k = 0; k < c2.size(); ++k) EXPECT_NEAR(s._rf[1][k], c2[k], 1e-15);
    EXPECT_EQ(s._QTL_locus, (std::vector<long>{1, 2, 1}));
    EXPECT_EQ(s._F1[0][0], std::vector<long>(5, 0));
    EXPECT_EQ(s._F1[0][1], std::vector<long>(5, 1));
    EXPECT_EQ(s._P2[1][0], std::vector<long>(4, 1));
}

TEST_F(SimuBreed, GameteMatchesTheStrandExchangeAndCountsItsDraws) {
    cross_simu s = simulator({std::vector<double>(30, 35.0)});
    s.init_cross();
    const cross_simu::chromosome pair = {cross_simu::haplotype(31, 0), cross_simu::haplotype(31, 1)};
    long crossings = 0;
    for (int g = 0; g < 50; ++g) {
        const long before = g_seed;
        const RandomCore::MinStdShuffle<long> table = StatFunc::generator();
        const cross_simu::haplotype got = s.pick_one_chs(pair, 0, false);
        const long after = g_seed;
        g_seed = before;  // replay the same stream
        StatFunc::generator() = table;
        EXPECT_EQ(got, reference_gamete(pair, s._rf[0]));
        EXPECT_EQ(g_seed, after);
        for (std::size_t k = 1; k < got.size(); ++k) crossings += got[k] != got[k - 1];
    }
    EXPECT_GT(crossings, 100);

    // Without crossing-over a gamete is a parental haplotype and costs one draw.
    for (int g = 0; g < 20; ++g) {
        long copy = g_seed;
        StatFunc::UniformDev(0.0, 1.0, copy);
        const cross_simu::haplotype got = s.pick_one_chs(pair, 0, true);
        EXPECT_EQ(g_seed, copy);
        EXPECT_TRUE(got == pair[0] || got == pair[1]);
    }
}

TEST_F(SimuBreed, OrganismsAndDoubledHaploids) {
    cross_simu s = simulator({std::vector<double>(10, 30.0), std::vector<double>(10, 30.0)});
    s.init_cross();
    s._no_co_1 = true;  // drosophila: the first parent passes whole haplotypes
    std::vector<cross_simu::genome> kids;
    s.cross(s._F1, s._F1, kids, 40);
    long recombinant = 0;
    for (const auto& g : kids) {
        for (const auto& chr : g) {
            EXPECT_TRUE(chr[0] == std::vector<long>(11, 0) || chr[0] == std::vector<long>(11, 1));
            recombinant += chr[1] != std::vector<long>(11, 0) && chr[1] != std::vector<long>(11, 1);
        }
    }
    EXPECT_GT(recombinant, 40);
    s.DoubleHaploid(s._F1, kids, 40);
    for (const auto& g : kids) {
        for (const auto& chr : g) EXPECT_EQ(chr[0], chr[1]);
    }
}

TEST_F(SimuBreed, CrossPaths) {
    struct Case {
        std::vector<long> codes;
        std::vector<long> progeny;
        long individuals;
    };
    const Case cases[] = {
        {{0}, {30}, 30}, {{-1}, {30}, 30}, {{1}, {30}, 30}, {{0, 0}, {5, 3}, 15}, {{0, 1, 3}, {4, 2, 3}, 24},
        {{-1, 5}, {6, 2}, 9},  // six DH lines, each with two later partners: 2+2+2+2+1
    };
    for (const Case& c : cases) {
        cross_simu s = simulator({std::vector<double>(5, 20.0)});
        s._gen_code = c.codes;
        s._progeny_num = c.progeny;
        s.init_cross();
        s.gnrt_popu();
        EXPECT_EQ(static_cast<long>(s._popu.size()), c.individuals) << c.codes.size();
        if (c.codes == std::vector<long>{-1, 5}) {
            EXPECT_EQ(s._geno_lines.size(), 6u);  // the intercrossed lines
            EXPECT_EQ(s._indi_name.size(), 9u);
        } else {
            EXPECT_EQ(s._geno_lines.size(), s._popu.size());
        }
        for (const auto& g : s._popu) {
            if (c.codes == std::vector<long>{1}) {
                EXPECT_EQ(g[0][0], std::vector<long>(6, 0));  // from P1
            }
            if (c.codes == std::vector<long>{-1}) {
                EXPECT_EQ(g[0][0], g[0][1]);
            }
        }
    }

    // Nine selfings leave about 1/512 of the loci heterozygous.
    cross_simu ri = simulator({std::vector<double>(20, 10.0)});
    ri._gen_code.assign(9, 0);
    ri._progeny_num = {50, 1, 1, 1, 1, 1, 1, 1, 1};
    ri.init_cross();
    ri.gnrt_popu();
    long het = 0;
    for (const auto& g : ri._popu) {
        for (std::size_t m = 0; m < g[0][0].size(); ++m) het += g[0][0][m] != g[0][1][m];
    }
    EXPECT_EQ(ri._popu.size(), 50u);
    EXPECT_LT(het, 20);

    cross_simu bad = simulator({{10.0}});
    bad._gen_code = {5};
    bad._progeny_num = {10};
    bad.init_cross();
    EXPECT_THROW_MSG(bad.gnrt_popu(), "The cross information can not begin with the intercross \"I\"!");
}

TEST_F(SimuBreed, OutBreedPairsEveryLineOnce) {
    cross_simu s = simulator({{10.0, 10.0}});
    s.init_cross();
    const std::vector<cross_simu::genome> lines(4, s._F1);
    std::vector<std::string> names;
    s.OutBreed(lines, 5, names);
    EXPECT_EQ(s._popu.size(), 6u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"1x2", "1x3", "1x4", "2x3", "2x4", "3x4"}));
}

TEST_F(SimuBreed, ObservationLayout) {
    cross_simu s;
    s._popu.assign(100, cross_simu::genome());
    s._rep_num = 3;
    s._env_num = 2;
    s.gnrt_gen_indx();
    ASSERT_EQ(s._obs_num, 600);
    EXPECT_EQ(s._popu_size, 100);
    // Replication, then environment, then individual.
    EXPECT_EQ(s._rep_indx[250], 1);
    EXPECT_EQ(s._env_indx[250], 0);
    EXPECT_EQ(s._indi_indx[250], 50);
    EXPECT_EQ(s._env_indx[399], 1);

    cross_simu x;
    x._popu.assign(100, cross_simu::genome());
    x._rep_num = 3;
    x._env_num = 2;
    x._env_is_sex = true;
    x.gnrt_gen_indx();
    ASSERT_EQ(x._obs_num, 300);
    EXPECT_EQ(x._env_indx[101], 1);  // the sexes alternate
    EXPECT_EQ(x._rep_indx[101], 1);
    EXPECT_EQ(x._indi_indx[101], 1);
}

}  // namespace

// A simulated F2 of 3,000 recombines as its Haldane map says and inherits
// either grandparent's allele half of the time. Each of the 6,000 gametes
// comes from an F1 whose strands are the pure P1 (0) and P2 (1) haplotypes,
// so a recombinant interval is one where the allele changes. Crossings are
// independent under Haldane's map: the ten intervals of a chromosome pool to
// 60,000 binomial trials.
TEST_F(SimuBreed, LargeF2RecombinesAsItsMapAndStaysBalanced) {
    cross_simu s;
    ASSERT_EQ(testutil::thrown_message([&] {
                  simutest::read_par(s, testutil::read_file(testutil::data_path("simulation/f2_3000.par")));
                  s.init_cross();
                  s.gnrt_popu();
              }),
              "");
    ASSERT_EQ(s._popu.size(), 3000u);
    const double spacing[4] = {1, 5, 10, 20};
    double p1_all = 0, gametes_all = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        double rec = 0, trials = 0, p1 = 0, gametes = 0;
        // The markers' loci: the one QTL (an extra locus) left out.
        std::vector<std::size_t> mk;
        for (std::size_t k = 0; k < s._popu[0][c][0].size(); ++k)
            if (c + 1 != static_cast<std::size_t>(s._QTL_chr[0]) || k != static_cast<std::size_t>(s._QTL_locus[0]))
                mk.push_back(k);
        ASSERT_EQ(mk.size(), 11u);
        for (const cross_simu::genome& g : s._popu)
            for (const cross_simu::haplotype& h : g[c]) {
                for (std::size_t k = 0; k + 1 < mk.size(); ++k) rec += h[mk[k]] != h[mk[k + 1]];
                trials += 10;
                p1 += h[0] == 0;
                gametes += 1;
            }
        const double r = haldane(spacing[c]);
        EXPECT_NEAR(rec / trials, r, 3.5 * std::sqrt(r * (1 - r) / trials)) << spacing[c] << " cM";
        EXPECT_NEAR(p1 / gametes, 0.5, 3 * std::sqrt(0.25 / gametes)) << "chromosome " << c + 1;
        p1_all += p1;
        gametes_all += gametes;
    }
    EXPECT_NEAR(p1_all / gametes_all, 0.5, 3 * std::sqrt(0.25 / gametes_all));
}
