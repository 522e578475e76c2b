// The data factory's decision table and the permutation orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <typeinfo>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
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
#include "data/data_MV.h"
#include "data/data_creator.h"
#include "doubles/population_files.h"
#include "popdata_util.h"
#include "test_util.h"

using popdata::Header;
using popdata::PopdataTest;
using popdata::four_line_markers;
using popdata::line_map;
using popdata::write_file;

namespace {

// A readable data file of the given design words.
std::string design_file(const std::string& word, const std::string& extra = "") {
    // The extra text becomes whole header lines, so callers end it with a newline. The genotype
    // and trait blocks stay the same for all designs.
    Header h;
    h.population = word;
    h.extra = extra;
    // Heterozygote and missing codes only: every design can have them.
    return write_file("design.txt", h.text() +
                                        "*MarkerBegin*\n#ind m1 m2 m3;\nG1 H H H;\nG2 H . H;\nG3 . H H;\nG4 H H .;\n"
                                        "*MarkerEnd*\n*TraitBegin*\nind y;\nG1 1;\nG2 2;\nG3 3;\nG4 4;\n*TraitEnd*\n");
}

std::unique_ptr<data> build(const std::string& word, const std::string& extra = "", long form = 0) {
    return testdoubles::load_population(write_file("design.map", line_map(3)), design_file(word, extra), form);
}

}  // namespace

// Each row is built from files through the factory, then checked for run-time class, type number,
// cross path and the size of _qk. The end of the test switches the algorithm and checks plain
// objects.
TEST_F(PopdataTest, FactoryClassesOfTheTwoParentDesigns) {
    struct Case {
        std::string word, extra;
        const std::type_info& cls;
        long type;
        std::vector<long> path;
    };
    // RIL and RI are expected with ten steps of 0, the value that the letter F gives in the paths
    // of B1F and FFFF below.
    const std::vector<long> ten(10, 0);
    // The organism changes the class but not the type number: F2 gives 5 with data_F2 and also
    // with data_Silkworm_F2. Lower-case bc1 and SILKWORM check that case does not matter, and
    // _MultiwayCross 2 gives the same class, type and path as no such line. FB4 needs the silkworm
    // line; FactoryRefusals expects an exception without it.
    const std::vector<Case> cases = {
        {"DH", "", typeid(data_DH), 0, {-1}},
        {"RIL", "", typeid(data_RI), 1, ten},
        {"RI", "_Organism Animal\n", typeid(data_RI_sib), 1, ten},
        {"BC", "", typeid(data_BC), 2, {1}},
        {"bc1", "_MultiwayCross 2\n", typeid(data_BC), 2, {1}},
        {"B2", "", typeid(data_BC), 3, {2}},
        {"F2", "", typeid(data_F2), 5, {0}},
        {"PF2DH", "", typeid(data_F2), 5, {0}},
        {"IF2RI", "", typeid(data_IF2), 6, {-2}},
        {"RIB1", "", typeid(data_RIBC), 7, {-3}},
        {"RIBC2", "", typeid(data_RIBC), 8, {-4}},
        {"F2", "_Organism silkworm\n", typeid(data_Silkworm_F2), 5, {0}},
        {"B1", "_Organism SILKWORM\n", typeid(data_Silkworm_BC1), 2, {1}},
        {"FB4", "_Organism Silkworm\n", typeid(data_Silkworm_FB4), 5, {0}},
        {"B1F", "", typeid(data_BxFy), 4, {1, 0}},
        {"FFFF", "", typeid(data_BxFy), 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto d = build(c.word, c.extra);
        // typeid gives the run-time class just for an expression of a polymorphic class type,
        // hence the reference to the object; applied to d itself it would name the smart pointer.
        const data& obj = *d;
        EXPECT_EQ(std::string(typeid(obj).name()), std::string(c.cls.name())) << c.word << " " << c.extra;
        EXPECT_EQ(d->popu_type(), c.type) << c.word;
        EXPECT_EQ(d->_cross_path, c.path) << c.word;
        EXPECT_EQ(d->_qk.size(), 3u) << c.word;
    }
    // B1F is a backcross to the first parent, then one selfing. The backcross leaves 1/2
    // homozygotes and 1/2 heterozygotes, and a quarter of the heterozygotes' offspring are
    // homozygous for the first parent: 1/2 + 1/2 * 1/4 = 5/8.
    EXPECT_DOUBLE_EQ(build("B1F")->_qk[0], 5.0 / 8);

    // The SNP algorithm builds plain objects of the homozygous and heterozygous types.
    g_QTLMapping = 1;
    const auto rix = build("RIX");
    EXPECT_EQ(std::string(typeid(*rix).name()), std::string(typeid(data).name()));
    EXPECT_EQ(rix->popu_type(), 11);
    EXPECT_EQ(rix->LG_num(), 1);  // the one-chromosome placeholder map
    EXPECT_EQ(rix->LG_name(0), "1");
    EXPECT_EQ(rix->mk_num_per_LG(0), 3);
    EXPECT_DOUBLE_EQ(rix->M0_M_dst(0, 2), 20.0);
    const auto path = build("B1B1F");
    EXPECT_EQ(path->popu_type(), 10);
    EXPECT_EQ(path->_cross_path, (std::vector<long>{1, 1, 0}));
    // Under this algorithm the backcross of inbred lines has the path -1, where the table above
    // expects -3 for RIB1 and -4 for RIBC2.
    EXPECT_EQ(build("RIBC1")->_cross_path, (std::vector<long>{-1}));
}

// The table gives the core of each message; the loop adds the data file's path where the factory
// names it. After that come the algorithm choice, grouped traits, and the keyword readers called
// without building an object.
TEST_F(PopdataTest, FactoryRefusals) {
    struct Case {
        std::string word, extra;
        long form;
        std::string message;
    };
    const std::string no_method = "Method for such data is not available!";
    const std::string invalid = "Invalid population type in data file!";
    // FB4 and B3 parse as paths and are refused later, when data_BxFy adds its coefficients, and
    // their message carries no file name. B5, BQ, a bare B and S1 fail as words. Form 3 lies
    // beyond the three formats 0, 1 and 2.
    const std::vector<Case> cases = {
        {"f2", "_Organism silkworm\n", 0, no_method},
        {"DH", "_Organism silkworm\n", 0, no_method},
        {"rix", "_MultiwayCross 4\n", 0, no_method},
        {"F2", "_MultiwayCross 8\n", 0, no_method},
        {"F2", "_MultiwayCross 3\n", 0, "Invalid number after the key word \"_MultiwayCross\" in the data file!"},
        {"B5", "", 0, invalid},
        {"B", "", 0, invalid},
        {"BQ", "", 0, invalid},
        {"S1", "", 0, invalid},
        {"IF2", "", 0, invalid},
        {"FB4", "", 0, "Invalid cross information! data_BxFy::AddCoeff"},  // plant FB4: path F, B4
        {"B3", "", 0, "Invalid cross information! data_BxFy::AddCoeff"},
        {"F2", "", 3, "Invalid format of data file!"},
        // Combinations no class serves, and classes that come later.
        {"RIL", "_Organism animal\n_MultiwayCross 16\n", 0,
         "No population class for \"RIL\" with this organism and number of parental lines!"},
        {"F2", "_Organism animal\n", 0,
         "No population class for \"F2\" with this organism and number of parental lines!"},
        {"IF2RI", "_MultiwayCross 16\n", 0,
         "No population class for \"IF2RI\" with this organism and number of parental lines!"},
    };
    for (const Case& c : cases) {
        const std::string map = write_file("design.map", line_map(3));
        const std::string dat = design_file(c.word, c.extra);
        // The refusals of a design name the data file.
        std::string expected = c.message;
        if (expected == no_method || expected == invalid) expected += " (data file \"" + dat + "\")";
        // rfind with position 0 tests for a prefix. The insertion goes before the final
        // exclamation mark, so the file name ends up inside the sentence and the mark still closes
        // it.
        if (expected.rfind("No population class", 0) == 0)
            expected.insert(expected.size() - 1, " in the data file \"" + dat + "\"");
        EXPECT_THROW_MSG(testdoubles::load_population(map, dat, c.form), expected) << c.word << " " << c.extra;
    }
    g_QTLMapping = 1;
    const std::string if2 = design_file("IF2");
    EXPECT_THROW_MSG(testdoubles::load_population(write_file("design.map", line_map(3)), if2),
                     invalid + " (data file \"" + if2 + "\")");
    g_QTLMapping = 2;
    EXPECT_THROW_MSG(build("F2"), "Invalid algorithm type! You must choose between 0(VNM) or 1(VNS).");
    // The algorithm goes back to 0 before the grouped file is read, since the object inside the
    // wrapper is expected to be a data_F2.
    g_QTLMapping = 0;

    // A grouped trait line wraps the object.
    Header h;
    // The 1+2 behind the number of traits is the group that joins them. With _TraitNumber 2 alone,
    // read_trait_type is expected to return false further down.
    h.extra = "_TraitNumber 2 1+2\n";
    const std::string grouped = write_file(
        "grouped.txt", h.text() + four_line_markers() +
                           "*TraitBegin*\nind y z;\nG1 1 1;\nG2 2 2;\nG3 3 3;\nG4 4 4;\n*TraitEnd*\n");
    EXPECT_TRUE(data_creator::read_trait_type(grouped));
    {
        auto d = testdoubles::load_population(write_file("g.map", line_map(3)), grouped);
        EXPECT_EQ(typeid(*d), typeid(data_MV));
        EXPECT_EQ(typeid(*dynamic_cast<data_MV&>(*d)._single), typeid(data_F2));
    }
    EXPECT_FALSE(data_creator::read_trait_type(design_file("F2", "_TraitNumber 2\n")));
    EXPECT_THROW_MSG(data_creator::read_trait_type(write_file("t.txt", "_TraitNumber\n")),
                     "data_creator:: No traits found after \"_TraitNumber\" in data file! "
                     "data_creator::read_trait_type");
    EXPECT_THROW_MSG(data_creator::read_popu_type_VNK(write_file("n.txt", "_Genotypes 3\n")),
                     "Can not find the key word \"_Population\" in data file!");
    const std::string no_word = write_file("c.txt", "-cross\n");
    EXPECT_THROW_MSG(data_creator::read_popu_type(1, no_word),
                     "Can not find the key word \"-cross\" in the data file \"" + no_word + "\"!");
    EXPECT_EQ(data_creator::read_popu_type(1, write_file("c.txt", "-Cross ri0\n")), "DH");
    const std::string no_type = write_file("k.txt", "data f2 intercross\n");
    EXPECT_THROW_MSG(data_creator::read_popu_type(2, no_type),
                     "Can not find the key word \"data type\" in the data file \"" + no_type + "\"!");
    EXPECT_EQ(data_creator::read_popu_type(2, write_file("k.txt", "data type f2 intercross\n")), "F2");
    EXPECT_THROW_MSG(data_creator::ReadOrganismType("/nonexistent/d.txt"),
                     "Can not open the data file \"/nonexistent/d.txt\" !");
    // With nothing behind the keyword, not even a line end, the reader returns 2 instead of
    // throwing; animal gives 3 in the last test of this file.
    EXPECT_EQ(data_creator::ReadOrganismType(write_file("o.txt", "_Organism")), 2);
}

namespace {

// A population of n observations of one trait: the given values and
// environment labels; one genotype line per observation.
data permu_population(const std::vector<std::string>& values, const std::vector<std::string>& envs) {
    // The fields are filled by hand, without files, so their sizes must agree: values, names and,
    // where given, environment labels have one entry per observation. The outer vector of _obs
    // runs over traits and holds one here.
    data d;
    d._trait_num = 1;
    d._obs_num = static_cast<long>(values.size());
    d._obs = {values};
    d._obs_origin = d._obs;
    d._obs_num_origin = d._obs_num;
    for (long o = 0; o < d._obs_num; ++o) {
        d._geno_name.push_back("L" + std::to_string(o));
        d._indi_data.push_back("L" + std::to_string(o));
    }
    d._env_data = envs;
    for (const std::string& e : envs) {
        bool known = false;
        for (const std::string& c : d._env_class) known = known || c == e;
        if (!known) d._env_class.push_back(e);
    }
    d._has_env = !envs.empty();
    // No labels at all still count as one environment, with _has_env false, so the count is at
    // least 1.
    d._env_num = d._env_class.empty() ? 1 : static_cast<long>(d._env_class.size());
    d.RemoveMissObs();
    return d;
}

bool is_permutation_of(const std::vector<long>& order, long m) {
    // Sorted, a permutation of m positions reads 0, 1, ..., m-1. A repeat shows up as a mismatch:
    // {1, 0, 1} sorts to {0, 1, 1}, and 1 is not 2. The size test then rejects a list with extra
    // entries.
    std::vector<long> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    for (long k = 0; k < m; ++k) {
        if (sorted[k] != k) return false;
    }
    return static_cast<long>(order.size()) == m;
}

}  // namespace

TEST_F(PopdataTest, PermutationOrdersReproducibleAndWithoutMissingValues) {
    // Ten observations of which three are missing: orders of positions 0..6.
    const data d = permu_population({"1", ".", "3", "4", ".", "6", "7", ".", "9", "10"}, {});
    std::vector<std::vector<long>> a = testdoubles::expect_table_of_orders(d, 0, 3), b;
    long seed = -7;
    StatFunc::ran1(seed);  // other draws in between do not matter
    d.GenertPermuSeq(0, b, 3);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a, b);
    for (const auto& order : a) EXPECT_TRUE(is_permutation_of(order, 7));
    // The fixed start applies to the table as a whole; were it renewed for each order, all of them
    // would be the same.
    EXPECT_NE(a[0], a[1]);
    // Another trait with as many values gets the same orders.
    const data other = permu_population({"5", "5", "5", "5", "5", "5", "5"}, {});
    other.GenertPermuSeq(0, b, 3);
    // b still held three orders before this call, so equality also shows that the table is
    // replaced and not extended.
    EXPECT_EQ(a, b);
    d.GenertPermuSeq(0, b, 0);
    EXPECT_TRUE(b.empty());
}

TEST_F(PopdataTest, PermutationOrdersStayWithinEnvironments) {
    // Alternating environments; E3 holds one observation, E4 none with a value.
    const data d = permu_population({"1", "2", "3", "4", "5", "6", "7", "8", "9", "."},
                                    {"E1", "E2", "E1", "E2", "E1", "E2", "E1", "E2", "E3", "E4"});
    const std::vector<std::vector<long>> orders = testdoubles::expect_table_of_orders(d, 0, 20);
    ASSERT_EQ(orders.size(), 20u);
    // Positions that moved in at least one order. Without this set, a generator that returned the
    // identity each time would pass the checks in the loop.
    std::set<long> moved;
    for (const auto& order : orders) {
        ASSERT_TRUE(is_permutation_of(order, 9));
        for (long k = 0; k < 8; ++k) {
            // E1 holds the even positions 0 to 6 and E2 the odd ones 1 to 7, so an order that
            // stays within environments keeps the parity of each entry.
            EXPECT_EQ(order[k] % 2, k % 2);
            if (order[k] != k) moved.insert(k);
        }
        // The lone observation of E3 has nothing to change places with. The value of E4 is
        // missing, which is why there are nine positions and not ten.
        EXPECT_EQ(order[8], 8);
    }
    EXPECT_FALSE(moved.empty());
}

TEST_F(PopdataTest, CrossPathsAreBoundedAndTheFileReadAsText) {
    EXPECT_EQ(data_creator::step_path(std::string(50, 'F')).size(), 50u);
    std::string hundred;
    // One hundred steps in 200 characters, as B1 is one step of two letters. The message quotes
    // the first 40 characters, here twenty times B1.
    for (int i = 0; i < 100; ++i) hundred += "B1";
    const std::string tail = "\" describes more than 50 generations; at most that many are read, for the genotype "
                             "frequencies have long converged by then!";
    EXPECT_THROW_MSG(data_creator::step_path(std::string(51, 'F')),
                     "The population type \"" + std::string(40, 'F') + "..." + tail);
    EXPECT_THROW_MSG(data_creator::step_path(hundred), "The population type \"" + hundred.substr(0, 40) + "..." + tail);

    // A byte-order mark and CR line ends hide no keyword from the factory.
    Header h;
    h.population = "BC2";
    h.extra = "_Organism animal\n";
    std::string text = "\xEF\xBB\xBF" + h.text();
    // Each newline becomes a lone carriage return, so a reader that splits at newlines alone would
    // see a single line. The three bytes in front are the UTF-8 mark.
    for (char& c : text) c = c == '\n' ? '\r' : c;
    const std::string dat = write_file("bom.txt", text);
    EXPECT_EQ(data_creator::read_popu_type_VNK(dat), "BC2");
    EXPECT_EQ(data_creator::ReadOrganismType(dat), 3);
}
