// Breeding of the multi-parent population: sizes of the base population and
// of every cross path, the structure of the genomes, the intercross mates,
// the order of the individuals, and the sample parameter file.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "mt_fixture.h"

using mttest::haldane;
using mttest::par_text;
using mttest::read_par;
using simutest::replace;

namespace {

class MultiParentBreed : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        cross_simu_MT::reset_code2_toggle_for_test();
    }
};

using genome = cross_simu_MT::genome;

// The fixture's map with two QTL of one class per line, which fit every
// founder count, and the given cross.
std::string cross_text(const std::string& cross) {
    return replace(par_text(mttest::map_2x6(),
                            "_QTL_Number 2\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 2\n_Distance 4\n_QTL_End\n"
                            "_QTL q2\n_In_Chromosome 2\n_Marker_Interval 3\n_QTL_End\n",
                            mttest::no_epi()),
                   mttest::cross(), cross);
}

// A simulator of the given cross, bred.
void breed(cross_simu_MT& s, const std::string& cross) {
    read_par(s, cross_text(cross));
    s.init_cross();
    s.gnrt_popu();
    s.gnrt_gen_indx();
}

bool homozygous(const genome& g) {
    for (const auto& chr : g) {
        if (chr[0] != chr[1]) return false;
    }
    return true;
}

// Every allele of haplotype h of g comes from the founders (1-based) in from.
bool from_founders(const genome& g, std::size_t h, const std::set<long>& from, const cross_simu_MT& s) {
    for (std::size_t c = 0; c < g.size(); ++c) {
        for (std::size_t l = 0; l < g[c][h].size(); ++l) {
            bool qtl = false;
            for (long q = 0; q < s._QTL_num; ++q) {
                qtl = qtl || (s._QTL_chr[q] == static_cast<long>(c) + 1 && s._QTL_locus[q] == static_cast<long>(l));
            }
            if (!qtl && from.count(g[c][h][l]) == 0) return false;
        }
    }
    return true;
}

TEST_F(MultiParentBreed, SizesOfTheCrossPaths) {
    struct Case {
        const char* cross;
        std::size_t size;
    };
    const Case cases[] = {
        {"_Multiway_Cross 2\n_Cross_Information F F\n_Progeny_Number 100 1\n", 100},
        {"_Multiway_Cross 4\n_Cross_Information F D\n_Progeny_Number 50 2\n", 100},
        {"_Multiway_Cross 4\n_Initial_By_Intercross yes\n_Cross_Information F\n_Progeny_Number 5\n", 30},
        {"_Multiway_Cross 8\n_Cross_Information F\n_Progeny_Number 10\n", 10},
        {"_Multiway_Cross 8\n_Initial_By_Intercross 1\n_Cross_Information D\n_Progeny_Number 1\n", 2520},
        {"_Multiway_Cross 4\n_Cross_Information S S S\n_Progeny_Number 20 1 3\n", 60},
        // The intercross ends the breeding: the last F is never bred.
        {"_Multiway_Cross 4\n_Cross_Information F I F\n_Progeny_Number 4 1 1\n", 3},
    };
    for (const Case& c : cases) {
        cross_simu_MT s;
        breed(s, c.cross);
        EXPECT_EQ(s._popu_geno.size(), c.size) << c.cross;
        EXPECT_EQ(s._indi_num, static_cast<long>(c.size));
        EXPECT_EQ(s._obs_num, static_cast<long>(c.size));
    }
}

TEST_F(MultiParentBreed, GenomesDescendFromTheirFunnel) {
    {
        // Doubled haploids of selfed funnel lines are homozygous everywhere.
        cross_simu_MT s;
        breed(s, "_Multiway_Cross 4\n_Cross_Information F D\n_Progeny_Number 50 2\n");
        for (const genome& g : s._popu_geno) EXPECT_TRUE(homozygous(g));
        EXPECT_EQ(s._parent_geno.size(), 50u);
    }
    {
        // Eight founders: one haplotype from F1 0 x F1 1, the other from F1 2 x F1 3.
        cross_simu_MT s;
        read_par(s, cross_text("_Multiway_Cross 8\n_Cross_Information F\n_Progeny_Number 10\n"));
        s.init_cross();
        ASSERT_EQ(s._popu_geno.size(), 10u);
        for (const genome& g : s._popu_geno) {
            EXPECT_TRUE(from_founders(g, 0, {1, 2, 3, 4}, s));
            EXPECT_TRUE(from_founders(g, 1, {5, 6, 7, 8}, s));
        }
    }
    {
        // Intercross start of four founders: the two haplotypes of every base
        // individual come from families without a founder in common.
        cross_simu_MT s;
        read_par(s, cross_text("_Multiway_Cross 4\n_Initial_By_Intercross yes\n_Cross_Information F\n_Progeny_Number 5\n"));
        s.init_cross();
        ASSERT_EQ(s._popu_geno.size(), 30u);
        for (const genome& g : s._popu_geno) {
            for (const auto& chr : g) {
                for (std::size_t l = 0; l < chr[0].size(); ++l) EXPECT_NE(chr[0][l], chr[1][l]);
            }
        }
    }
}

TEST_F(MultiParentBreed, IntercrossMatesEveryPairOnceEarlierFirst) {
    cross_simu_MT s;
    read_par(s, par_text());
    s.init_cross();
    for (const long mates : {10L, 1L}) {
        std::vector<genome> parents = s._founder_geno;
        std::vector<std::string> names;
        s._popu_geno.clear();
        s.OutBreed(parents, mates, names);
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        if (mates == 10) {
            EXPECT_EQ(sorted, (std::vector<std::string>{"1x2", "1x3", "1x4", "2x3", "2x4", "3x4"}));
        } else {
            // One mate each for parents 1, 2 and 3, always a later one.
            ASSERT_EQ(names.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(names[i][0], static_cast<char>('1' + i));
                EXPECT_GT(names[i][2], names[i][0]);
            }
        }
        ASSERT_EQ(s._popu_geno.size(), names.size());
        // Offspring "ixj" carries a gamete of founder i and one of founder j.
        for (std::size_t k = 0; k < names.size(); ++k) {
            const long i = names[k][0] - '0', j = names[k][2] - '0';
            EXPECT_TRUE(from_founders(s._popu_geno[k], 0, {i}, s)) << names[k];
            EXPECT_TRUE(from_founders(s._popu_geno[k], 1, {j}, s)) << names[k];
        }
    }
}

// The breeding written literally: every block of offspring inserted at the
// front of the lists, as the cross path describes it.
struct Literal {
    const cross_simu_MT& s;
    std::vector<genome> one;
    // When sib mating comes first: a full sib of every base individual, bred
    // from the same two parents right after it.
    std::vector<genome> sibs;

    void front(std::vector<genome>& to, const std::vector<genome>& block) { to.insert(to.begin(), block.begin(), block.end()); }

    std::vector<genome> base() {
        const long p0 = s._progeny_num[0];
        const bool sib = s._cross_info[0] == 10;
        std::vector<genome> popu;
        if (!s._init_by_intercross && s._founder_num == 4) {
            s.cross(s._F1_geno[0], s._F1_geno[1], popu, p0);
            if (sib) s.cross(s._F1_geno[0], s._F1_geno[1], sibs, p0);
            return popu;
        }
        if (!s._init_by_intercross) {
            std::vector<genome> A, B;
            s.cross(s._F1_geno[0], s._F1_geno[1], A, p0);
            s.cross(s._F1_geno[2], s._F1_geno[3], B, p0);
            for (long k = 0; k < p0; ++k) {
                s.cross(A[k], B[k], one, 1);
                front(popu, one);
                if (!sib) continue;
                s.cross(A[k], B[k], one, 1);
                front(sibs, one);
            }
            return popu;
        }
        std::vector<std::vector<genome>> fam, sib_fam;
        std::vector<std::set<long>> label;
        for (long i = 0; i < s._founder_num; ++i) {
            for (long j = i + 1; j < s._founder_num; ++j) {
                fam.emplace_back();
                s.cross(s._founder_geno[i], s._founder_geno[j], fam.back(), p0);
                label.push_back({i, j});
            }
        }
        const int rounds = s._founder_num == 4 ? 2 : 3;
        for (int r = 2; r <= rounds; ++r) {
            std::vector<std::vector<genome>> next;
            std::vector<std::set<long>> next_label;
            for (std::size_t a = 0; a < fam.size(); ++a) {
                for (std::size_t b = 0; b < fam.size(); ++b) {
                    std::set<long> u = label[a];
                    u.insert(label[b].begin(), label[b].end());
                    if (u.size() != label[a].size() + label[b].size()) continue;
                    next.emplace_back();
                    if (sib && r == rounds) sib_fam.emplace_back();
                    for (std::size_t k = 0; k < fam[a].size(); ++k) {
                        s.cross(fam[a][k], fam[b][k], one, 1);
                        front(next.back(), one);
                        if (!sib || r != rounds) continue;
                        s.cross(fam[a][k], fam[b][k], one, 1);
                        front(sib_fam.back(), one);
                    }
                    next_label.push_back(u);
                }
            }
            fam = next;
            label = next_label;
        }
        for (const auto& f : fam) front(popu, f);
        for (const auto& f : sib_fam) front(sibs, f);
        return popu;
    }

    std::vector<genome> generations(std::vector<genome> popu) {
        std::vector<genome> cur, next;
        long m = 1;
        for (std::size_t g = 0; g < s._cross_info.size(); ++g) {
            const std::vector<genome> parents = popu;
            popu.clear();
            cur = next;
            next.clear();
            const long code = s._cross_info[g];
            if (code == 10 && g == 0) cur = sibs;
            for (std::size_t i = 0; i < parents.size(); ++i) {
                std::vector<genome> kids;
                if (code == -1) s.DoubleHaploid(parents[i], kids, m);
                if (code == 0) s.cross(parents[i], parents[i], kids, m);
                if (code == 10) {
                    s.cross(parents[i], cur[i], kids, m);
                    front(next, kids);
                    s.cross(parents[i], cur[i], kids, m);
                }
                front(popu, kids);
            }
            if (g + 1 < s._cross_info.size()) m = s._progeny_num[g + 1];
        }
        return popu;
    }
};

TEST_F(MultiParentBreed, AppendsAndOneReversalEqualFrontInsertion) {
    const char* crosses[] = {
        "_Multiway_Cross 8\n_Cross_Information S S D F\n_Progeny_Number 6 2 1 3\n",
        "_Multiway_Cross 4\n_Cross_Information S S S\n_Progeny_Number 5 2 1\n",
        "_Multiway_Cross 4\n_Initial_By_Intercross yes\n_Cross_Information S S F\n_Progeny_Number 3 2 1\n",
        "_Multiway_Cross 8\n_Initial_By_Intercross yes\n_Cross_Information D\n_Progeny_Number 1\n",
    };
    for (const char* c : crosses) {
        cross_simu_MT s;
        read_par(s, cross_text(c));
        const long seed = g_seed;
        s.init_cross();
        s.gnrt_popu();
        const std::vector<genome> fast = s._popu_geno;

        g_seed = seed;
        Literal lit{s, {}, {}};
        const std::vector<genome> slow = lit.generations(lit.base());
        EXPECT_TRUE(fast == slow) << c;
        EXPECT_FALSE(fast.empty());
    }
}

TEST_F(MultiParentBreed, SibMatedLinesFollowTheClosedFormsOfSibPairs) {
    // 1500 lines a design; markers 0 and 1 of both chromosomes are 10 cM apart.
    // Founder heterozygosity after t sib generations: h(t) = h(t-1)/2 +
    // h(t-2)/4 from the base population (h 1), whose parents count as h 1
    // for a funnel (two unrelated founders' crosses) and 0 for two founders
    // (the F1 of inbred founders). Lines after 30 generations carry another
    // founder at the next marker with the sib-pair funnel's probability
    // 4r/(1+6r), 6r/(1+6r) and 7r/(1+6r) for 2, 4 and 8 founders. The two
    // chromosomes of a line are independent draws. Twenty proportions are
    // checked, each at 4 SE (all of them within with probability 0.999; at
    // 3 SE one in twenty runs of a sound breeding would fail); selfing the
    // funnel first instead gives 0.5 after one generation and 0.30 changes
    // with 4 founders, both beyond 6 SE.
    struct Case {
        long F;
        bool intercross;
        long p0;
        double h_parents, differ;
    };
    const double r = haldane(10.0);
    const Case cases[] = {
        {2, false, 1500, 0.0, 4 * r / (1 + 6 * r)},
        {4, false, 1500, 1.0, 6 * r / (1 + 6 * r)},
        {8, false, 1500, 1.0, 7 * r / (1 + 6 * r)},
        {4, true, 250, 1.0, 6 * r / (1 + 6 * r)},
    };
    auto path = [](int t) {
        std::string codes, progeny;
        for (int k = 0; k < t; ++k) {
            codes += " S";
            progeny += k ? " 1" : "";
        }
        return std::make_pair(codes, progeny);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("founders " + std::to_string(c.F) + (c.intercross ? ", every funnel" : ""));
        auto bred = [&](int t) {
            const auto [codes, progeny] = path(t);
            cross_simu_MT s;
            breed(s, "_Multiway_Cross " + std::to_string(c.F) + "\n_Initial_By_Intercross " +
                         (c.intercross ? "yes" : "no") + "\n_Cross_Information" + codes + "\n_Progeny_Number " +
                         std::to_string(c.p0) + progeny + "\n");
            return s._popu_geno;
        };
        double h_before = c.h_parents, h = 1.0;
        for (int t = 1; t <= 4; ++t) {
            const double expected = h / 2 + h_before / 4;
            h_before = h;
            h = expected;
            const std::vector<genome> lines = bred(t);
            long het = 0, draws = 0;
            for (const genome& g : lines) {
                for (const auto& chr : g) {
                    het += chr[0][0] != chr[1][0];
                    ++draws;
                }
            }
            EXPECT_NEAR(static_cast<double>(het) / draws, expected, 4.0 * std::sqrt(expected * (1 - expected) / draws))
                << "generation " << t << ": " << het << " of " << draws;
        }
        const std::vector<genome> lines = bred(30);
        long differ = 0, draws = 0;
        for (const genome& g : lines) {
            for (const auto& chr : g) {
                differ += chr[0][0] != chr[0][1];
                ++draws;
            }
        }
        EXPECT_NEAR(static_cast<double>(differ) / draws, c.differ, 4.0 * std::sqrt(c.differ * (1 - c.differ) / draws))
            << differ << " of " << draws;
    }
}

TEST_F(MultiParentBreed, FunnelGametesRecombineAtTheirMapFractions) {
    // 2000 funnel individuals: haplotype 0 is a gamete of F1 1/2. Its first
    // two markers are 10 cM apart; on chromosome 2 a QTL sits on the left
    // marker of interval 3, with no crossing-over between the two loci.
    cross_simu_MT s;
    read_par(s, cross_text("_Multiway_Cross 4\n_Cross_Information F\n_Progeny_Number 2000\n"));
    s.init_cross();
    ASSERT_EQ(s._popu_geno.size(), 2000u);
    ASSERT_EQ(s._QTL_locus[1], 3);
    long recombinant = 0, at_qtl = 0, from1 = 0;
    for (const genome& g : s._popu_geno) {
        recombinant += g[0][0][0] != g[0][0][1];
        at_qtl += g[1][0][2] != g[1][0][3];
        from1 += g[0][0][0] == 1;
    }
    EXPECT_EQ(at_qtl, 0);
    const double r = haldane(10.0);
    EXPECT_NEAR(recombinant / 2000.0, r, 4.0 * std::sqrt(r * (1 - r) / 2000.0));
    EXPECT_NEAR(from1 / 2000.0, 0.5, 4.0 * std::sqrt(0.25 / 2000.0));
}

TEST_F(MultiParentBreed, SampleParameterFileIsReadAndBred) {
    cross_simu_MT s;
    const std::string dir = simutest::scratch_dir("mp4");
    std::string text = testutil::read_file(std::string(VARNEX_SOURCE_DIR) + "/examples/mp4_sim.par");
    // All three results go to the scratch folder, none to the working one.
    for (const char* ext : {"map", "txt", "qtl"}) {
        text = replace(text, std::string("\"mp4_sim.") + ext + "\"", "\"" + dir + "mp4_sim." + ext + "\"");
    }
    s.implement(testutil::scratch_file("mp4.par", text), false, true);
    EXPECT_EQ(s._founder_num, 4);
    EXPECT_EQ(s._cross_info, std::vector<long>(10, 10));
    EXPECT_EQ(s._popu_geno.size(), 200u);
    EXPECT_EQ(s._obs_num, 400);  // two environments
    EXPECT_EQ(s._allele_cat[0], (std::vector<long>{12, 3, 4}));
    EXPECT_EQ(s._epi_AA_num[0], 12);
    long het = 0, loci = 0;
    for (long c = 0; c < s._chr_num; ++c) {
        for (std::size_t l = 0; l <= s._locus_r[c].size(); ++l) {
            bool qtl = false;
            for (long q = 0; q < s._QTL_num; ++q) qtl = qtl || (s._QTL_chr[q] == c + 1 && s._QTL_locus[q] == static_cast<long>(l));
            if (qtl) continue;
            for (long f = 0; f < 4; ++f) EXPECT_EQ(s._founder_geno[f][c][0][l], f + 1);
            EXPECT_EQ(s._F1_geno[0][c][0][l], 1);
            EXPECT_EQ(s._F1_geno[0][c][1][l], 2);
            EXPECT_EQ(s._F1_geno[1][c][0][l], 3);
            EXPECT_EQ(s._F1_geno[1][c][1][l], 4);
            for (const genome& g : s._popu_geno) {
                het += g[c][0][l] != g[c][1][l];
                ++loci;
            }
        }
    }
    // Ten generations of sib mating leave a small share of heterozygous loci
    // (about a seventh of the funnel's, which is all heterozygous).
    EXPECT_LT(static_cast<double>(het) / loci, 0.3);
}

}  // namespace
