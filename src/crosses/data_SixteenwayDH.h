// Doubled haploids of the sixteen-founder funnel cross.
#ifndef VARNEX_CROSSES_DATA_SIXTEENWAYDH_H
#define VARNEX_CROSSES_DATA_SIXTEENWAYDH_H

#include "crosses/data_MP.h"

// Both constructors must run init_founders themselves, and do so in their bodies, where virtual
// calls already reach this class's overrides such as design_founders.
class data_SixteenwayDH : public data_MP {
public:
    data_SixteenwayDH();
    data_SixteenwayDH(long form, long popu_type, const std::vector<long>& path);
    ~data_SixteenwayDH() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
