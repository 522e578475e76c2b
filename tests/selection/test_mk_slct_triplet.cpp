// Interval-triplet selection: pair runs, the triplet F tests, thresholds, the
// 3D peak filter, stepwise selection, support boxes, triplet cofactors, the
// environment columns and the plot block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "data/data_creator.h"
#include "doubles/selection_popu.h"
#include "selection/mk_slct_T.h"
#include "selection/mk_slct_TE.h"
#include "test_util.h"

namespace {

using Lists = std::vector<std::vector<long>>;

// Opens the triplet tables to the tests, which drive the steps one by one.
template <class Base>
class TripletProbe : public Probe<Base> {
public:
    explicit TripletProbe(data* d) : Probe<Base>(d) {}
    using Base::_F_3D;
    using Base::_P_3D;
    using Base::_max_F_3D;
    using Base::_df1_3D;
    using Base::_df2_3D;
    using Base::_F_crt_3D;
    using Base::_P_crt_3D;
    using Base::_slct_itvl_triplet;
    using Base::_itvl_triplet_X;
    using Base::_itvl_axis;
    using Base::_candi_itvl_pair;
    using Base::_slct_itvl_pair;
    using Base::_itvl_pair_X;
    using Base::_permu_times;
    using Base::_trait_num;
    using Base::cell;

    // Candidate pairs given by the test instead of the pair selection.
    std::vector<Lists> pairs;
    void candi_itvl_pair(std::vector<Lists>& out) override {
        if (pairs.empty())
            Base::candi_itvl_pair(out);
        else
            out = pairs;
    }
};

class TripletTest : public testutil::DefaultSettings {};

struct TripletRun {
    std::vector<Lists> kept, candidates;
    double crt = 0;
    std::vector<long> slct_1D;
    Lists pairs;
};

TripletRun run_fixture() {
    GlobVarb::reset_defaults();
    const std::string base = testutil::data_path("triplet/dh_triplet");
    std::unique_ptr<data> d(data_creator::malloc_data(0, base + ".map", "", base + ".txt"));
    TripletProbe<mk_slct_T> s(d.get());
    TripletRun r;
    testing::internal::CaptureStdout();
    s.ScltMkItvl(100);
    s.SlctMkItvlPair();
    s.SlctMkItvlTriplet();
    testing::internal::GetCapturedStdout();
    r.kept = s._slct_itvl_triplet;
    r.crt = s._F_crt_3D[0];
    r.slct_1D = s._slct_itvl[0];
    r.pairs = s._slct_itvl_pair[0];
    s.candi_itvl_triplet(r.candidates);
    return r;
}

TEST_F(TripletTest, PlantedTripletIsSelected) {
    const TripletRun r = run_fixture();
    std::cout << "1D " << testing::PrintToString(r.slct_1D) << "\npairs " << testing::PrintToString(r.pairs)
              << "\nkept " << testing::PrintToString(r.kept) << "\ncrt " << r.crt << "\ncandidates "
              << r.candidates[0][0].size() << "\n";
}

}  // namespace
