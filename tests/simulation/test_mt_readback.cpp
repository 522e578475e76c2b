// Every multi-parent design the simulator breeds reads back through the data
// factory: the founders each line carries at every marker are the bred ones,
// and the reader expands the map as the breeding did (the share of adjacent
// markers 10 cM apart whose founders differ, against the closed forms of
// the funnel designs and the lines actually bred).
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crosses/data_FwayRIX.h"
#include "crosses/data_IF2.h"
#include "crosses/data_MT_IS.h"
#include "crosses/data_RIX.h"
#include "crosses/data_RI_sib.h"
#include "doubles/population_files.h"
#include "mt_fixture.h"

using simutest::replace;

namespace {

class MultiParentReadBack : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        cross_simu_MT::reset_code2_toggle_for_test();
    }
};

std::string codes(char code, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += std::string(k ? " " : "") + code;
    return s;
}
std::string ones(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += " 1";
    return s;
}

const char* kMap =
    "_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 11 11\n_Interval_Distance 10 10\n"
    "_Distance_Variance 0 0\n";

// A simulation of F founders on the cross path, results in dir.
std::string par(const std::string& dir, long F, const std::string& path, const std::string& progeny,
                const std::string& qtl, const std::string& seed = "12345") {
    std::string text = mttest::files(dir) + simutest::design() + "_Multiway_Cross " + std::to_string(F) +
                       "\n_Cross_Information " + path + "\n_Progeny_Number " + progeny + "\n" + kMap +
                       mttest::lines() + qtl + mttest::no_epi();
    return replace(text, "_Seed 12345", "_Seed " + seed);
}

// The planted founder effects of 2, 4 or 8 founders (centred).
std::vector<double> planted(long F) {
    if (F == 2) return {1, -1};
    return F == 4 ? std::vector<double>{1, 0.5, -0.5, -1} : std::vector<double>{1, 0.75, 0.5, 0.25, -0.25, -0.5, -0.75, -1};
}

// One QTL at 45 cM of chromosome 1, one class a founder.
std::string one_QTL(long F) {
    std::string a;
    for (double v : planted(F)) a += " " + std::to_string(v);
    return "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 5\n_Distance 5\n_A_Effect" + a +
           "\n_QTL_End\n";
}

// The founder (0-based) of an allele code: the lines are the founders in
// order and every marker tells them apart.
long founder_of(long code) { return code - 1; }

// The founders (0-based) at the markers of chromosome ch of a genome
// (QTL loci are not written): the first haplotype's, then the second's.
std::vector<std::vector<long>> marker_founders(const cross_simu_MT& s, const cross_simu_MT::genome& g,
                                               std::size_t ch) {
    std::vector<std::vector<long>> out(2);
    for (std::size_t l = 0; l < g[ch][0].size(); ++l) {
        bool QTL = false;
        for (long k = 0; k < s._QTL_num; ++k)
            QTL = QTL || (s._QTL_chr[k] == static_cast<long>(ch) + 1 && s._QTL_locus[k] == static_cast<long>(l));
        if (QTL) continue;
        for (int h = 0; h < 2; ++h) out[h].push_back(founder_of(g[ch][h][l]));
    }
    return out;
}

// Simulates the parameter text (results in dir) and reads the data file
// back into d: the first error met, empty when none.
std::string bred_and_read(cross_simu_MT& s, const std::string& dir, const std::string& text,
                          std::unique_ptr<data>& d) {
    std::string fault =
        testutil::thrown_message([&] { s.implement(testutil::scratch_file("back.par", text), false, true); });
    if (fault.empty()) {
        fault = testutil::thrown_message([&] { d = testdoubles::load_population(dir + "m.map", dir + "m.txt"); });
    }
    return fault;
}

}  // namespace

TEST_F(MultiParentReadBack, EveryBredDesignReadsBackWithItsFoundersAndExpansion) {
    const double r = mttest::haldane(10.0), q = 1.0 - r;
    struct Case {
        const char* name;
        long F;
        std::string path, progeny;
        bool intercross;  // two lines crossed: the reader's classes are founder pairs
        double same;      // P(same founder at a marker 10 cM on) in a line, closed form
        bool every_funnel = false;  // bred from every funnel order
    };
    const std::string self20 = codes('F', 20), sib20 = codes('S', 20);
    const std::vector<Case> cases = {
        {"DH, 4 founders", 4, "D", "300", false, q * q},
        {"DH, 8 founders", 8, "D", "300", false, q * q * q},
        {"selfed RI, 4 founders", 4, self20, "300" + ones(19), false, (1 - r) / (1 + 2 * r)},
        {"selfed RI, 8 founders", 8, self20, "300" + ones(19), false, q * q / (1 + 2 * r)},
        {"sib-mated RI, 4 founders", 4, sib20, "300" + ones(19), false, 1 / (1 + 6 * r)},
        {"sib-mated RI, 8 founders", 8, sib20, "300" + ones(19), false, (1 - r) / (1 + 6 * r)},
        {"IF2RI of selfed lines, 4 founders", 4, self20 + " I", "300" + ones(19) + " 1", true, (1 - r) / (1 + 2 * r)},
        {"IF2RI of selfed lines, 8 founders", 8, self20 + " I", "300" + ones(19) + " 1", true, q * q / (1 + 2 * r)},
        {"IF2RI of sib-mated lines, 4 founders", 4, sib20 + " I", "300" + ones(19) + " 1", true, 1 / (1 + 6 * r)},
        // Designs whose expansion is the same for every funnel order.
        {"selfed RI of every funnel, 4 founders", 4, self20, "50" + ones(19), false, (1 - r) / (1 + 2 * r), true},
        {"sib-mated RI of every funnel, 8 founders", 8, sib20, "1" + ones(19), false, (1 - r) / (1 + 6 * r), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = simutest::scratch_dir("mt_back");
        cross_simu_MT s;
        std::unique_ptr<data> d;
        std::string text = par(dir, c.F, c.path, c.progeny, one_QTL(c.F));
        if (c.every_funnel) text = replace(text, "\n_Cross_Information", "\n_Initial_By_Intercross yes\n_Cross_Information");
        ASSERT_EQ(bred_and_read(s, dir, text, d), "");
        auto* mt = dynamic_cast<data_MT_IS*>(d.get());
        ASSERT_NE(mt, nullptr);
        ASSERT_EQ(mt->_cross_category, c.F);
        ASSERT_EQ(static_cast<std::size_t>(mt->_geno_num), s._popu_geno.size());

        // Every marker of every individual reads as the founder (pair) bred.
        long wrong = 0;
        for (std::size_t i = 0; i < s._popu_geno.size(); ++i) {
            for (std::size_t ch = 0; ch < s._popu_geno[i].size(); ++ch) {
                const std::vector<std::vector<long>> f = marker_founders(s, s._popu_geno[i], ch);
                for (std::size_t m = 0; m < f[0].size(); ++m) {
                    const long bred = c.intercross ? mt->_pair_index[f[0][m]][f[1][m]] : f[0][m];
                    wrong += mt->geno_class(static_cast<long>(ch), static_cast<long>(i), static_cast<long>(m)) != bred;
                }
            }
        }
        EXPECT_EQ(wrong, 0);

        // The reader's matrix at 10 cM: the closed form (squared for a
        // homozygous class of two crossed lines).
        std::vector<std::vector<double>> H;
        mt->init_H(H, r, 0, -1);
        for (long a = 0; a < c.F; ++a) EXPECT_NEAR(H[a][a], c.intercross ? c.same * c.same : c.same, 1e-12) << a;
        // The lines bred (those crossed, for an intercross): the share of
        // founder changes over 20 steps a line, each a Bernoulli draw (those
        // of a line nearly independent); 4.5 SE.
        const std::vector<cross_simu_MT::genome>& lines = c.intercross ? s._parent_geno : s._popu_geno;
        long changes = 0, steps = 0;
        for (const auto& g : lines) {
            for (std::size_t ch = 0; ch < g.size(); ++ch) {
                const std::vector<long> f = marker_founders(s, g, ch)[0];
                for (std::size_t m = 1; m < f.size(); ++m, ++steps) changes += f[m] != f[m - 1];
            }
        }
        const double p = 1.0 - c.same;
        const double se = std::sqrt(p * (1 - p) / static_cast<double>(steps));
        EXPECT_NEAR(static_cast<double>(changes) / static_cast<double>(steps), p, 4.5 * se) << steps;
    }
}

TEST_F(MultiParentReadBack, EveryFunnelIsRefusedWhereTheExpansionDependsOnTheFunnel) {
    // A data file states one funnel order, which the readers of doubled
    // haploids and of selfed lines of eight founders expand by; lines of
    // every order are refused before anything is bred or written.
    const std::string self10 = codes('F', 10);
    struct Case {
        long F;
        std::string path, progeny, label;
    };
    const Case cases[] = {
        {4, "D", "20", "DH"},
        {8, "D", "1", "DH"},
        {8, self10, "1" + ones(9), "RI"},
        {8, self10 + " I", "1" + ones(9) + " 1", "IF2RI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " of " + std::to_string(c.F));
        const std::string dir = simutest::scratch_dir("mt_funnel");
        const std::string text = replace(par(dir, c.F, c.path, c.progeny, one_QTL(c.F)), "\n_Cross_Information",
                                         "\n_Initial_By_Intercross yes\n_Cross_Information");
        cross_simu_MT s;
        std::unique_ptr<data> d;
        const std::string fault = bred_and_read(s, dir, text, d);
        EXPECT_NE(fault.find("can not be written as " + c.label + " of " + std::to_string(c.F) + " founders"),
                  std::string::npos)
            << fault;
        EXPECT_NE(fault.find("back.par"), std::string::npos) << fault;
        EXPECT_TRUE(s._popu_geno.empty());
        EXPECT_FALSE(std::filesystem::exists(dir + "m.txt"));
    }

    // Lines selfed and sib-mated on one path (then intercrossed, or not) have
    // no reader: refused before anything is bred, for two founders too.
    for (const long F : {2L, 4L}) {
        for (const bool intercross : {false, true}) {
            SCOPED_TRACE(std::to_string(F) + (intercross ? " founders, intercrossed" : " founders"));
            const std::string dir = simutest::scratch_dir("mt_mixed");
            const std::string path = "S S S " + self10.substr(0, 13) + (intercross ? " I" : "");
            cross_simu_MT s;
            std::unique_ptr<data> d;
            const std::string fault =
                bred_and_read(s, dir, par(dir, F, path, "20" + ones(9) + (intercross ? " 1" : ""), one_QTL(F)), d);
            EXPECT_NE(fault.find("The cross information \"" + path + "\" of the parameter setting file"),
                      std::string::npos)
                << fault;
            EXPECT_NE(fault.find("back.par"), std::string::npos) << fault;
            EXPECT_NE(fault.find("selfed (\"F\") and sib-mated (\"S\") on one path"), std::string::npos) << fault;
            EXPECT_TRUE(s._popu_geno.empty());
            EXPECT_FALSE(std::filesystem::exists(dir + "m.txt"));
        }
    }
}

TEST_F(MultiParentReadBack, StrainCrossesReadWithTheirStrainsExpansion) {
    // Recombinant inbred intercrosses of 4 founders (each strain bred 20
    // generations and mated with 2 others): sib-mated strains move by
    // 1/(1+6r), selfed ones by (1-r)/(1+2r).
    const double r = mttest::haldane(10.0);
    struct Case {
        const char* name;
        char code;
        double same;  // P(same founder 10 cM on) in a strain
    };
    const Case cases[] = {
        {"RIX of sib-mated strains", 'S', 1 / (1 + 6 * r)},
        {"RIX of selfed strains", 'F', (1 - r) / (1 + 2 * r)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = simutest::scratch_dir("mt_rix");
        cross_simu_MT s;
        std::unique_ptr<data> d;
        ASSERT_EQ(bred_and_read(s, dir, par(dir, 4, codes(c.code, 20) + " I", "60" + ones(19) + " 2", one_QTL(4)), d),
                  "");
        auto* rix = dynamic_cast<data_FwayRIX*>(d.get());
        ASSERT_NE(rix, nullptr);
        EXPECT_EQ(rix->_sib_lines, c.code == 'S');
        std::vector<std::vector<double>> H;
        rix->init_H(H, r, 0, -1);
        for (long a = 0; a < 4; ++a) EXPECT_NEAR(H[a][a], c.same * c.same, 1e-12) << a;
        // Every cross reads as the pair of its strains' founders.
        ASSERT_EQ(static_cast<std::size_t>(rix->_geno_num), s._indi_name.size());
        long wrong = 0;
        for (std::size_t k = 0; k < s._indi_name.size(); ++k) {
            const std::string& name = s._indi_name[k];
            const std::size_t x = name.find('x');
            const auto& a = s._parent_geno[std::stoul(name.substr(0, x)) - 1];
            const auto& b = s._parent_geno[std::stoul(name.substr(x + 1)) - 1];
            for (std::size_t ch = 0; ch < a.size(); ++ch) {
                const std::vector<long> fa = marker_founders(s, a, ch)[0], fb = marker_founders(s, b, ch)[0];
                for (std::size_t m = 0; m < fa.size(); ++m) {
                    wrong += rix->geno_class(static_cast<long>(ch), static_cast<long>(k), static_cast<long>(m)) !=
                             rix->_pair_index[fa[m]][fb[m]];
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // Two parents: a RIX file read as it is (plant lines, selfed) and as
    // animal lines (sib-mated); from one homozygote to itself both strains
    // keep their parent: (1 - R)^2, R = 2r/(1+2r) or 4r/(1+6r).
    const std::string two = testutil::read_file(std::string(VARNEX_SOURCE_DIR) + "/tests/data/crosses/rix_qtl.txt");
    const std::string map = std::string(VARNEX_SOURCE_DIR) + "/tests/data/crosses/rix_qtl.map";
    for (const bool animal : {false, true}) {
        SCOPED_TRACE(animal ? "animal" : "plant");
        std::unique_ptr<data> d;
        const std::string txt = testutil::scratch_file("rix2.txt", (animal ? "_Organism animal\n" : "") + two);
        ASSERT_EQ(testutil::thrown_message([&] { d = testdoubles::load_population(map, txt); }), "");
        auto* if2 = dynamic_cast<data_IF2*>(d.get());
        ASSERT_NE(if2, nullptr);
        EXPECT_EQ(if2->_sib_lines, animal);
        std::vector<std::vector<double>> H(3, std::vector<double>(3, 0.0));
        if2->calcu_H(H, r, '.');
        const double R = animal ? 4 * r / (1 + 6 * r) : 2 * r / (1 + 2 * r);
        EXPECT_NEAR(H[0][0], (1 - R) * (1 - R), 1e-12);
    }
}

TEST_F(MultiParentReadBack, TwoFounderFilesReadAsTwoParentCrossesAndMap) {
    // Two founders are the two parents of the two-parent readers: no founder
    // rows, the codes 1 and 2 for the founders' homozygotes and H for the
    // heterozygote; a marker at which the founders share an allele is
    // missing. Every line (every cross, for a RIX) reads as bred, the
    // population as its design and the lines' breeding; the planted QTL
    // (45 cM of chromosome 1) of the intercrosses is mapped.
    struct Case {
        const char* name;
        std::string path, progeny;
        long type;          // population type of the reader's class
        bool sib;           // read as sib-mated lines
        bool shared = false;  // every other marker shared by the founders
        bool map = false;
    };
    const std::string self20 = codes('F', 20), sib20 = codes('S', 20);
    const std::vector<Case> cases = {
        {"DH", "D", "300", 0, false},
        {"DH, shared alleles", "D", "300", 0, false, true},
        {"F3", "F F", "300 1", 4, false},
        {"selfed RI", self20, "300" + ones(19), 1, false},
        {"sib-mated RI", sib20, "300" + ones(19), 1, true},
        {"IF2RI of selfed lines", self20 + " I", "300" + ones(19) + " 1", 6, false, false, true},
        {"IF2RI of sib-mated lines, shared alleles", sib20 + " I", "300" + ones(19) + " 1", 6, true, true, true},
        {"RIX of selfed lines", self20 + " I", "40" + ones(19) + " 6", 9, false, false, true},
        {"RIX of sib-mated lines", sib20 + " I", "40" + ones(19) + " 6", 9, true, false, true},
    };
    const std::string qtl =
        "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 5\n_Distance 5\n_A_Effect 1 -1\n_QTL_End\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = simutest::scratch_dir("mt_two");
        std::string text = par(dir, 2, c.path, c.progeny, qtl);
        if (c.shared) text = replace(text, "_Marker_Informative 1", "_Marker_Informative 2");
        cross_simu_MT::reset_code2_toggle_for_test();
        cross_simu_MT s;
        std::unique_ptr<data> d;
        ASSERT_EQ(bred_and_read(s, dir, text, d), "");
        EXPECT_EQ(d->popu_type(), c.type);
        EXPECT_EQ(d->cross_category(), 2);
        if (c.type == 1) {
            EXPECT_EQ(dynamic_cast<data_RI_sib*>(d.get()) != nullptr, c.sib);
        }
        if (c.type >= 6) {
            auto* if2 = dynamic_cast<data_IF2*>(d.get());
            ASSERT_NE(if2, nullptr);
            EXPECT_EQ(if2->_sib_lines, c.sib);
            EXPECT_EQ(dynamic_cast<data_RIX*>(d.get()) != nullptr, c.type == 9);
        }
        // The bred genotype of individual i (of the cross i, for a RIX): its
        // two haplotypes, or the first haplotypes of its two strains.
        const bool rix = c.type == 9;
        const std::size_t N = rix ? s._indi_name.size() : s._popu_geno.size();
        ASSERT_EQ(static_cast<std::size_t>(d->_geno_num), N);
        long wrong = 0, missing = 0, H = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const cross_simu_MT::genome* a = &s._popu_geno[i];
            const cross_simu_MT::genome* b = a;
            if (rix) {
                const std::string& name = s._indi_name[i];
                const std::size_t x = name.find('x');
                a = &s._parent_geno[std::stoul(name.substr(0, x)) - 1];
                b = &s._parent_geno[std::stoul(name.substr(x + 1)) - 1];
            }
            for (std::size_t ch = 0; ch < a->size(); ++ch) {
                const std::vector<std::vector<long>> fa = marker_founders(s, *a, ch), fb = marker_founders(s, *b, ch);
                const std::vector<long>& second = rix ? fb[0] : c.type == 0 || c.type == 1 ? fa[0] : fa[1];
                for (std::size_t m = 0; m < fa[0].size(); ++m) {
                    const char bred = fa[0][m] == second[m] ? static_cast<char>('1' + fa[0][m]) : 'H';
                    const char read = d->_geno[ch][i][m];
                    if (read == '.') {
                        ++missing;
                        continue;
                    }
                    H += read == 'H';
                    wrong += read != bred;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        // Shared alleles: every other marker from the first (44 a line);
        // otherwise none missing.
        EXPECT_EQ(missing, c.shared ? 11 * static_cast<long>(N) : 0);
        // Intercrosses and the F3 carry heterozygotes, the lines none.
        EXPECT_EQ(H > 0, c.type >= 4) << H;
        if (!c.map) continue;
        const testutil::VarnexRun run = testutil::run_varnex(
            {"--map", dir + "m.map", "--txt", dir + "m.txt", "--only-1D", "1", "--threads", "2"}, "two.pre");
        ASSERT_EQ(run.status, 0) << run.console;
        std::vector<std::vector<std::string>> rows;
        ASSERT_TRUE(testutil::table_rows(run.report, "_1D_effect", rows)) << run.report;
        long found = 0, other = 0;
        for (const std::vector<std::string>& w : rows) {
            const bool near = std::atoi(w[0].c_str()) == 1 && std::fabs(std::atof(w[2].c_str()) - 45.0) <= 10.0;
            found += near;
            other += !near;
        }
        EXPECT_EQ(found, 1) << run.report;
        EXPECT_EQ(other, 0) << run.report;
    }
}

namespace {

// The rows of the report's "_1D_effect" table: chromosome, position and the
// founder effects with their SEs.
struct FounderQTL {
    int chr = 0;
    double pos = 0.0;
    std::vector<double> a, se;
};

std::vector<FounderQTL> founder_QTL(const std::string& report, long F) {
    std::vector<FounderQTL> out;
    const std::vector<std::string> lines = testutil::lines_of(report);
    long k = testutil::find_line(lines, "_1D_effect");
    if (k < 0) return out;
    for (k += 2; k < static_cast<long>(lines.size()); ++k) {
        const std::vector<std::string> w = testutil::words(lines[k]);
        if (w.size() < static_cast<std::size_t>(4 + 3 * F)) break;
        FounderQTL qtl;
        qtl.chr = std::atoi(w[0].c_str());
        qtl.pos = std::atof(w[2].c_str());
        for (long f = 0; f < F; ++f) {
            qtl.a.push_back(std::atof(w[4 + 3 * f].c_str()));
            qtl.se.push_back(std::atof(w[5 + 3 * f].c_str()));
        }
        out.push_back(qtl);
    }
    return out;
}

}  // namespace

TEST_F(MultiParentReadBack, PlantedFounderQTLIsMappedInDHAndSelfedLines) {
    // One QTL at 45 cM of chromosome 1, founder effects 1, 0.5, -0.5, -1
    // (4 founders) or 1 .. -1 in steps of 0.25 without 0 (8), h^2 0.5, 200
    // lines; three populations a design, seeds fixed beforehand. Every run
    // finds the QTL within 10 cM and no other; no founder effect lies beyond
    // 4 SE of the planted one, and beyond 2.5 SE (1.2% each) at most 1 + one
    // in twenty (12 or 24 effects a design).
    struct Case {
        const char* name;
        long F;
        std::string path, progeny;
    };
    const std::vector<Case> cases = {
        {"DH, 4 founders", 4, "D", "200"},
        {"selfed RI, 4 founders", 4, codes('F', 10), "200" + ones(9)},
        {"DH, 8 founders", 8, "D", "200"},
        {"selfed RI, 8 founders", 8, codes('F', 10), "200" + ones(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> truth = planted(c.F);
        long effects = 0, beyond = 0;
        for (const char* seed : {"101", "202", "303"}) {
            SCOPED_TRACE(seed);
            const std::string dir = simutest::scratch_dir("mt_e2e");
            cross_simu_MT s;
            ASSERT_EQ(testutil::thrown_message([&] {
                          s.implement(testutil::scratch_file("e2e.par", par(dir, c.F, c.path, c.progeny,
                                                                            one_QTL(c.F), seed)),
                                      false, true);
                      }),
                      "");
            const testutil::VarnexRun run = testutil::run_varnex(
                {"--map", dir + "m.map", "--txt", dir + "m.txt", "--only-1D", "1", "--threads", "4"}, "e2e.pre");
            ASSERT_EQ(run.status, 0) << run.console;
            const std::vector<FounderQTL> found = founder_QTL(run.report, c.F);
            ASSERT_EQ(found.size(), 1u) << run.report;
            EXPECT_EQ(found[0].chr, 1);
            EXPECT_NEAR(found[0].pos, 45.0, 10.0);
            for (long f = 0; f < c.F; ++f) {
                const double z = std::fabs(found[0].a[f] - truth[f]) / found[0].se[f];
                EXPECT_LT(z, 4.0) << "A" << f + 1 << " " << found[0].a[f] << " SE " << found[0].se[f];
                ++effects;
                beyond += z > 2.5;
            }
        }
        EXPECT_LE(beyond, 1 + effects / 20) << beyond << " of " << effects;
    }
}
