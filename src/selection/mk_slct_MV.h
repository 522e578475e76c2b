// Candidate selector of trait groups analysed jointly. The population object
// answers every trait index for a trait group ("_TraitNumber" line), so the
// selector of the single-trait road runs unchanged per group; only the
// observations (one row per trait of the group) and the F-test objects,
// which test all traits of a group jointly, are its own, and the plot block
// of a trait can level the peaks that belong to other traits of its group.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_H
#define VARNEX_SELECTION_MK_SLCT_MV_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "selection/mk_slct.h"

class mk_slct_MV : public virtual mk_slct {
public:
    explicit mk_slct_MV(data* d);
    ~mk_slct_MV() override;

    void init(long permutations) override;
    // A joint F-test object of group t with its background groups.
    Hend3_ST* init_Hend3(long t, long permutations) override;
    // The "_plot_interval" block of group t with the peaks of the listed
    // interval numbers levelled to the critical F: each stretch of F values
    // above it around such a peak, judged on the unchanged curve and never
    // past the ends of a linkage group.
    void output(long t, const std::vector<long>& itvl, std::ostream& os, long prec) const override;
    using mk_slct::output;

    // The names of the traits of group t (its name split at blanks, commas,
    // tabs, semicolons and line ends); refuses more names than the group's
    // rows of observations.
    static std::vector<std::string> group_trait_names(data* d, long t, long rows);

protected:
    // Its tests are joint ones of a group's traits.
    bool single_trait_tests() const override { return false; }
    mk_slct_MV();
    // The stretch of interval indices around index start (of n) whose F
    // above(index) holds, never past the ends of a linkage group.
    std::pair<long, long> level_run(long n, long start, const std::function<bool(long)>& above) const;
    // The index of interval number `number` in _itvl, or -1.
    long itvl_index(long number) const;
    void load_obs(long t) override;

    std::vector<std::vector<std::vector<double>>> _grp_Y;  // [group][trait][observation]
};

#endif
