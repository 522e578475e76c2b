// Recombinant inbred lines by sib mating from an eight-way cross.
#ifndef VARNEX_CROSSES_DATA_EWAYRI_SIB_H
#define VARNEX_CROSSES_DATA_EWAYRI_SIB_H

#include "crosses/data_MT_IS.h"

class data_EwayRI_sib : public data_MT_IS {
public:
    data_EwayRI_sib();
    data_EwayRI_sib(long form, long popu_type, const std::vector<long>& path);
    ~data_EwayRI_sib() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
