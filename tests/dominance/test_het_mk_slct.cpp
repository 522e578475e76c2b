// Interval columns of the heterosis selector: the dominance codes of the two
// flanking markers, also when the selector is used through its bases.
#include <gtest/gtest.h>

#include "common/GlobVarb.h"
#include "models/dominance/HetMkSlct.h"
#include "doubles/selection_popu.h"

namespace {

TEST(HetMkSlct, DominanceColumnsOfTheFlankingMarkers) {
    GlobVarb::reset_defaults();
    FakePopu p({{10, 10}, {10}});
    const Mat A{{1, -1, 1, 1}, {1, 1, -1, 1}, {-1, -1, 1, 1}, {1, 1, 1, -1}, {-1, 1, -1, 1}};
    const Mat D{{-.5, -.5, .5, -.5}, {.5, -.5, -.5, .5}, {-.5, .5, .5, -.5}, {.5, .5, -.5, -.5},
                {-.5, -.5, -.5, .5}};
    p.set_trait({3.1, 2.2, 4.5, 3.9}, A, D);
    Probe<HetMkSlct> s(&p);
    s.init(0);
    Mat M{{9}, {9}, {9}, {9}};
    // Interval 2: markers 2 and 3; interval 4 (second group): markers 4 and 5.
    s.ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Mat{D[1], D[2]}));
    const mk_slct& as_base = s;
    as_base.ItvlCoeffMat(0, 4, M);
    EXPECT_EQ(M, (Mat{D[3], D[4]}));
    const mk_slct_D& as_dom = s;
    as_dom.ItvlCoeffMat(0, 1, M);
    EXPECT_EQ(M, (Mat{D[0], D[1]}));
}

}  // namespace
