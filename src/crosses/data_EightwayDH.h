// Doubled haploids of the eight-founder funnel cross.
#ifndef VARNEX_CROSSES_DATA_EIGHTWAYDH_H
#define VARNEX_CROSSES_DATA_EIGHTWAYDH_H

#include "crosses/data_MP.h"

class data_EightwayDH : public data_MP {
public:
    data_EightwayDH();
    // The constructor initializes data directly, which makes data a virtual base: a further
    // subclass must pass it these arguments itself.
    data_EightwayDH(long form, long popu_type, const std::vector<long>& path);
    ~data_EightwayDH() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
