// Recombinant inbred lines by selfing from the sixteen-founder funnel cross.
#ifndef VARNEX_CROSSES_DATA_SIXTEENWAYRI_H
#define VARNEX_CROSSES_DATA_SIXTEENWAYRI_H

#include "crosses/data_MP.h"

class data_SixteenwayRI : public data_MP {
public:
    data_SixteenwayRI();
    data_SixteenwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_SixteenwayRI() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
