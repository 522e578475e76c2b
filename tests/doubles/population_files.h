// The one loader of test populations from files: every test that needs a
// population read through the data factory gets it here, so a change of the
// factory's signature or ownership is made once.
#ifndef VARNEX_TESTS_DOUBLES_POPULATION_FILES_H
#define VARNEX_TESTS_DOUBLES_POPULATION_FILES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/data_creator.h"
#include "stats/PermuKernel.h"
#include "test_util.h"

namespace testdoubles {

// The packed table of trait t's first P orders is Pack of the lists the
// population draws (the lists then given back for further checks).
inline std::vector<std::vector<long>> expect_table_of_orders(const data& d, long t, long P) {
    std::vector<std::vector<long>> orders;
    d.GenertPermuSeq(t, orders, P);
    const long n = orders.empty() ? 0 : static_cast<long>(orders[0].size());
    auto table = d.PermuTable(t, P, n);
    auto packed = PermuKernel::Pack(orders, P, n);
    EXPECT_TRUE(table && packed);
    if (table && packed) {
        EXPECT_EQ(table->n, n);
        EXPECT_TRUE(table->SameOrders(*packed));
    }
    EXPECT_FALSE(d.PermuTable(t, P, n + 1));  // not the trait's observations
    return orders;
}

// The population of a map file and a data file: the own formats (form 0),
// QTL Cartographer (1) or MapMaker/QTL (2) files.
inline std::unique_ptr<data> load_population(const std::string& map, const std::string& txt, long form = 0) {
    return std::unique_ptr<data>(data_creator::malloc_data(form, map, "", txt));
}

// Several populations on one map, read as one (a list of data files).
inline std::unique_ptr<data> load_population(const std::string& map, const std::vector<std::string>& txts) {
    return std::unique_ptr<data>(data_creator::malloc_data(0, map, "", txts));
}

// The population of stem.map and stem.txt under tests/data (stem such as
// "engine/bc_qtl").
inline std::unique_ptr<data> load_fixture(const std::string& stem) {
    return load_population(testutil::data_path(stem + ".map"), testutil::data_path(stem + ".txt"));
}

// The population of the SNP algorithm's genotype and phenotype files.
inline std::unique_ptr<data> load_snp_population(const std::string& geno, const std::string& pheno) {
    return std::unique_ptr<data>(data_creator::malloc_data(0, "", geno, pheno));
}

// The paired host and pathogen population of two maps and two data files
// (host first).
inline std::unique_ptr<data> load_host_pathogen(const std::string& host_map, const std::string& pathogen_map,
                                                const std::string& host_data, const std::string& pathogen_data) {
    return std::unique_ptr<data>(data_creator::malloc_data(host_map, pathogen_map, host_data, pathogen_data));
}

// A scratch copy `name` of the data file at `path` whose "_Genotypes <count>"
// line gets the display scale `scale`; empty, with a test failure, when the
// file has no such line.
inline std::string with_genotype_scale(const std::string& path, long count, const std::string& scale,
                                       const std::string& name) {
    std::string text = testutil::read_file(path);
    const std::string key = "_Genotypes\t" + std::to_string(count);
    const std::size_t g = text.find(key);
    if (g == std::string::npos) {
        ADD_FAILURE() << "no \"" << key << "\" line in " << path;
        return std::string();
    }
    text.insert(g + key.size(), "\t" + scale);
    return testutil::scratch_file(name, text);
}

}  // namespace testdoubles

#endif
