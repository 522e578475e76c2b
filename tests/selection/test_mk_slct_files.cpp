// Selection on populations read from files, made by tools/make-example.py:
// doubled haploids with one QTL in interval 16 (between C2M5 and C2M6) and a
// backcross with one QTL in interval 10 (between C2M4 and C2M5; two missing
// trait values).
#include <gtest/gtest.h>

#include <memory>

#include "common/GlobVarb.h"
#include "doubles/population_files.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct.h"
#include "test_util.h"

namespace {

TEST(SelectFromFiles, QtlIsFoundInItsIntervalOrANeighbour) {
    struct Case {
        const char* name;
        std::size_t intervals;
        // Intervals carry the number of their left marker, counted across chromosomes, so a number
        // can exceed the count of intervals.
        long qtl_interval;
    } cases[] = {{"selection/dh_one_qtl", 30, 16}, {"report/bc_small", 10, 10}};
    for (const Case& c : cases) {
        // Run without permutations and with 1000 of them, as the threshold is obtained differently
        // in each case.
        for (long P : {0L, 1000L}) {
            GlobVarb::reset_defaults();
            auto d = testdoubles::load_fixture(c.name);
            // The probe works on the population through a raw pointer, so d is declared first and
            // outlives it.
            Probe<mk_slct> s(d.get());
            s.ScltMkItvl(P);
            ASSERT_EQ(s._itvl.size(), c.intervals) << c.name;
            const std::vector<long>& got = s._slct_itvl[0];
            ASSERT_FALSE(got.empty()) << c.name << " P=" << P;
            bool near = false;
            // One hit is enough: for a QTL in interval 16, a candidate of 15, 16 or 17 passes.
            for (long itvl : got) near = near || (itvl >= c.qtl_interval - 1 && itvl <= c.qtl_interval + 1);
            EXPECT_TRUE(near) << c.name << " P=" << P << " first candidate " << got[0];
            // Without this bound a selection that listed every interval would pass the check
            // above.
            EXPECT_LE(got.size(), 3u) << c.name << " P=" << P;
        }
    }
}

TEST(SelectFromFiles, TraitWithoutObservationsIsRefusedByName) {
    GlobVarb::reset_defaults();
    const std::string map = testutil::scratch_file(
        "slct_empty_trait.map", "_Chromosomes 1\n_MarkerNumbers 3\n*MapBegin*\nMk Chr1\n1 0\n2 10\n3 10\n*MapEnd*\n");
    // Trait y is complete and z is missing on all four lines, so the message has to name the
    // second trait.
    const std::string txt = testutil::scratch_file(
        "slct_empty_trait.txt",
        "_Population BC1\n_Genotypes 4\n_Observations 4\n_TotalMarker 3\n_TraitNumber 2\n_MarkerCode P1=A F1=H\n"
        "_Environments no\n_Replications no\n*MarkerBegin*\n#ind m1 m2 m3;\nG1 A A A;\nG2 H H H;\nG3 A H H;\n"
        "G4 H A A;\n*MarkerEnd*\n*TraitBegin*\nind y z;\nG1 1 .;\nG2 2 .;\nG3 3 .;\nG4 4 .;\n*TraitEnd*\n");
    // Loading stays outside the macro: the file itself is accepted, and the selection must throw.
    auto d = testdoubles::load_population(map, txt);
    mk_slct s(d.get());
    EXPECT_THROW_MSG(s.ScltMkItvl(0), "No observation of trait \"z\" in data file!");
}

}  // namespace
