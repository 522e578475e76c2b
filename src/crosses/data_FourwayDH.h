// Doubled haploids of the four-way cross (A x B) x (C x D).
#ifndef VARNEX_CROSSES_DATA_FOURWAYDH_H
#define VARNEX_CROSSES_DATA_FOURWAYDH_H

#include "crosses/data_MP.h"

class data_FourwayDH : public data_MP {
public:
    data_FourwayDH();
    data_FourwayDH(long form, long popu_type, const std::vector<long>& path);
    ~data_FourwayDH() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
