// Candidate selector of founder-line populations whose individuals carry two
// founder alleles per locus: a marker is tested through its founder columns
// and its dominance columns, and an interval through its right flanking
// marker alone.
#ifndef VARNEX_SELECTION_MK_SLCT_MT_D_H
#define VARNEX_SELECTION_MK_SLCT_MT_D_H

#include "selection/mk_slct_MT.h"

class mk_slct_MT_D : public virtual mk_slct_MT {
public:
    explicit mk_slct_MT_D(data* d);
    ~mk_slct_MT_D() override;

    // The founder columns of marker mk, then its dominance columns.
    void MkCoeffMat(long t, long mk, Mat& X) const override;
    // MkCoeffMat of marker k, the right flanking marker of interval k.
    void ItvlCoeffMat(long t, long k, Mat& X) const override;

    // The dominance design of marker mk of trait t, read in place.
    const Mat& dominance_design(long t, long mk) const;

protected:
    mk_slct_MT_D();
    // X = the founder then dominance columns of marker mk (storage reused).
    void marker_columns(long t, long mk, Mat& X) const;
};

#endif
