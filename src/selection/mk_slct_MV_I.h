// Pair selector of trait groups analysed jointly: the interval road of the
// group selector and the interval-pair road of the pair selector share one
// selector part, so every pair test goes through the group's joint F-test
// objects. Its own operation is the pair plot block with listed pairs
// levelled.
#ifndef VARNEX_SELECTION_MK_SLCT_MV_I_H
#define VARNEX_SELECTION_MK_SLCT_MV_I_H

#include <vector>

#include "selection/mk_slct_I.h"
#include "selection/mk_slct_MV.h"

class mk_slct_MV_I : public virtual mk_slct_MV, public virtual mk_slct_I {
public:
    explicit mk_slct_MV_I(data* d);
    ~mk_slct_MV_I() override;

    using mk_slct_I::output;
    using mk_slct_MV::output;
    // The "_plot_interval_interaction" block of group t; pair k is interval
    // numbers (pairs[0][k], pairs[1][k]). Around each listed pair at or above
    // the critical F the rectangle spanned by the run above it along its
    // column and along its row (judged on the unchanged table, never past a
    // linkage group's end) is set to the critical F. Numbers in the stream's
    // current format.
    void output(long t, const std::vector<std::vector<long>>& pairs, std::ostream& os, long prec) const override;

protected:
    mk_slct_MV_I();
};

#endif
