// Recombinant inbred lines by selfing from the four-way cross (A x B) x (C x D).
#ifndef VARNEX_CROSSES_DATA_FOURWAYRI_H
#define VARNEX_CROSSES_DATA_FOURWAYRI_H

#include "crosses/data_MP.h"

class data_FourwayRI : public data_MP {
public:
    data_FourwayRI();
    data_FourwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_FourwayRI() override;

    long design_founders() const override;

protected:
    FounderMatrix::Entries founder_entries(double r) const override;
};

#endif
