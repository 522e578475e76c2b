// Recombinant inbred lines by selfing from the eight-founder funnel cross.
#ifndef VARNEX_CROSSES_DATA_EIGHTWAYRI_H
#define VARNEX_CROSSES_DATA_EIGHTWAYRI_H

#include "crosses/data_MP.h"

class data_EightwayRI : public data_MP {
public:
    data_EightwayRI();
    data_EightwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_EightwayRI() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
