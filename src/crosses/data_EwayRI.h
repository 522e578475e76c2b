// Recombinant inbred lines by selfing from an eight-way cross.
#ifndef VARNEX_CROSSES_DATA_EWAYRI_H
#define VARNEX_CROSSES_DATA_EWAYRI_H

#include "crosses/data_MT_IS.h"

class data_EwayRI : public data_MT_IS {
public:
    data_EwayRI();
    data_EwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_EwayRI() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
