// Several populations on one map as one population object: checks, weights,
// concatenated observations and coefficients, permutation orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "common/InputText.h"
#include "data/MultiPopuData.h"
#include "data/data_creator.h"
#include "doubles/population_files.h"
#include "popdata_util.h"

using popdata::Header;
using popdata::line_map;
using popdata::PopdataTest;
using popdata::write_file;

namespace {

// A data file of lines A0.. (upper case: the marker block's names are
// matched upper-cased) (F2 codes at three markers) with one trait;
// env: the environment of each line ("" for none); trait: its name.
std::string popu_file(const std::string& name, int n, const std::vector<std::string>& env = {},
                      const std::string& trait = "y", int markers = 3, const std::string& population = "F2") {
    Header h;
    h.population = population;
    h.genotypes = n;
    h.observations = n;
    h.markers = markers;
    h.env = env.empty() ? "no" : "yes";
    const char codes[] = {'A', 'H', 'B'};
    std::string t = h.text() + "*MarkerBegin*\n#ind";
    for (int m = 1; m <= markers; ++m) t += " m" + std::to_string(m);
    t += ";\n";
    for (int i = 0; i < n; ++i) {
        t += InputText::upper(name) + std::to_string(i);
        for (int m = 0; m < markers; ++m) t += std::string(" ") + (population == "DH" ? "AB"[(i + m) % 2] : codes[(i + m) % 3]);
        t += ";\n";
    }
    t += "*MarkerEnd*\n*TraitBegin*\n" + std::string(env.empty() ? "" : "env ") + "ind " + trait + ";\n";
    for (int i = 0; i < n; ++i) {
        t += (env.empty() ? "" : env[i] + " ") + InputText::upper(name) + std::to_string(i) + " " + std::to_string(10 + i + (i == 1 ? 0.5 : 0)) + ";\n";
    }
    return write_file(name + ".txt", t + "*TraitEnd*\n");
}

std::unique_ptr<data> joint(const std::vector<std::string>& files, int markers = 3) {
    return testdoubles::load_population(write_file("mp.map", line_map(markers)), files);
}

}  // namespace

TEST_F(PopdataTest, MultiPopulationChecks) {
    const std::string a = popu_file("a", 4), b = popu_file("b", 3);
    EXPECT_THROW_MSG(joint({a}), "More populations required!");
    EXPECT_THROW_MSG(joint({a, popu_file("c", 3, {}, "z")}), "Trait name in all the data files should be the same!");
    EXPECT_THROW_MSG(joint({a, popu_file("c", 4, {"E1", "E2", "E1", "E2"})}),
                     "Muliple-population analysis does not allow some data from multiple-environment and some from "
                     "single-enviornment!");
    // Marker numbers: the same map, so the second file must fail on its own.
    EXPECT_FALSE(testutil::thrown_message([&] { joint({a, popu_file("c", 3, {}, "y", 4)}); }).empty());
    // Three and four environments together are accepted.
    auto e = joint({popu_file("e3", 3, {"E1", "E2", "E3"}), popu_file("e4", 4, {"E1", "E2", "E3", "E4"})});
    EXPECT_EQ(e->env_num(), 3);
    EXPECT_THROW_MSG(data_creator::malloc_data(3, "m", "", std::vector<std::string>{a, b}), "Invalid format of data file!");

    // Direct construction: the trait numbers and the marker numbers of the
    // populations are compared, and a refused list stays with the caller.
    auto p1 = testdoubles::load_population(write_file("mp.map", line_map(3)), a);
    auto p2 = testdoubles::load_population(write_file("mp.map", line_map(3)), b);
    p2->_trait_num = 2;
    std::vector<data*> list{p1.get(), p2.get()};
    EXPECT_THROW_MSG(MultiPopuData(0, write_file("mp.map", line_map(3)), list),
                     "Trait number in all the data files should be the same!");
    p2->_trait_num = 1;
    p2->_ttl_mk_num = 4;
    EXPECT_THROW_MSG(MultiPopuData(0, write_file("mp.map", line_map(3)), list),
                     "Total number in all the data files should be the same!");
    EXPECT_THROW_MSG(MultiPopuData(5, "m", list), "Invalid format of the map file for several populations: 0, 1 or 2 is read!");
}

TEST_F(PopdataTest, MultiPopulationJoinsThePopulations) {
    auto j = joint({popu_file("a", 3), popu_file("b", 9)});
    auto& m = dynamic_cast<MultiPopuData&>(*j);
    ASSERT_EQ(m._popu_num, 2);
    EXPECT_EQ(m._popu_wt, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(m._geno_num, 12);
    EXPECT_EQ(m.cross_category(), 2);
    EXPECT_EQ(m.LG_num(), 1);
    // F2 dominance coefficients are 0.25: the weighted one too, type 5.
    EXPECT_DOUBLE_EQ(m.DomiCoeff(), 0.25);
    EXPECT_EQ(m.popu_type(), 5);

    std::vector<double> y, y0, y1;
    m.obs(0, y);
    m._popu[0]->obs(0, y0);
    m._popu[1]->obs(0, y1);
    std::vector<double> both = y0;
    both.insert(both.end(), y1.begin(), y1.end());
    EXPECT_EQ(y, both);
    EXPECT_EQ(y.size(), 12u);
    EXPECT_DOUBLE_EQ(y[1] + m.trait_centre(0, 0), 11.5);
    // One constant for the populations: their values enter one model.
    EXPECT_EQ(m._popu[1]->trait_centre(0, 0), m._popu[0]->trait_centre(0, 0));
    std::vector<std::string> labels;
    m.Miu(0, labels);
    EXPECT_EQ(labels, std::vector<std::string>(12, "F2"));
    m.Miu0(0, labels);
    EXPECT_EQ(labels, std::vector<std::string>(12, ""));
    EXPECT_EQ(m.indi_data(0).front(), "A0");
    EXPECT_EQ(m.indi_data(0).back(), "B8");

    // Marker rows: the first population's row k, then the second's.
    std::vector<std::vector<double>> X, X0, X1;
    m.X_mk_A(0, X);
    m._popu[0]->X_mk_A(0, X0);
    m._popu[1]->X_mk_A(0, X1);
    ASSERT_EQ(X.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<double> row = X0[k];
        row.insert(row.end(), X1[k].begin(), X1[k].end());
        EXPECT_EQ(X[k], row);
    }
    // Line a0 is A at m1 (coefficient 1), line a1 H (0), a2 B (-1).
    EXPECT_EQ((std::vector<double>(X[0].begin(), X[0].begin() + 3)), (std::vector<double>{1.0, 0.0, -1.0}));
    std::vector<double> x, x0, x1;
    for (int rep = 0; rep < 2; ++rep) {  // the buffer of a second call is reused
        m.xD(x, 0, 0, 0, 0.05, 0.04);
        m._popu[0]->xD(x0, 0, 0, 0, 0.05, 0.04);
        m._popu[1]->xD(x1, 0, 0, 0, 0.05, 0.04);
        std::vector<double> col = x0;
        col.insert(col.end(), x1.begin(), x1.end());
        EXPECT_EQ(x, col);
    }
}

TEST_F(PopdataTest, MultiPopulationPermutations) {
    std::vector<std::vector<long>> orders;
    auto one = joint({popu_file("a", 5), popu_file("b", 7)});
    orders = testdoubles::expect_table_of_orders(*one, 0, 20);
    ASSERT_EQ(orders.size(), 20u);
    std::vector<long> identity(12);
    for (long k = 0; k < 12; ++k) identity[k] = k;
    long crossing = 0;
    for (const auto& o : orders) {
        std::vector<long> sorted = o;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity);
        EXPECT_NE(o, identity);
        for (long k = 0; k < 5; ++k) crossing += o[k] >= 5 ? 1 : 0;
    }
    EXPECT_GT(crossing, 0);  // one block: values move between the populations

    auto env = joint({popu_file("a", 5, {"E1", "E2", "E1", "E2", "E1"}), popu_file("b", 7, {"E1", "E2", "E1", "E2", "E1", "E2", "E1"})});
    orders = testdoubles::expect_table_of_orders(*env, 0, 20);
    bool moved = false;
    for (const auto& o : orders) {
        ASSERT_EQ(o.size(), 12u);
        for (long k = 0; k < 12; ++k) {
            EXPECT_EQ(o[k] < 5, k < 5) << k;  // each population keeps its positions
            moved = moved || o[k] != k;
        }
    }
    EXPECT_TRUE(moved);
}
