// Recombinant inbred lines by selfing from a four-way cross.
#ifndef VARNEX_CROSSES_DATA_FWAYRI_H
#define VARNEX_CROSSES_DATA_FWAYRI_H

#include "crosses/data_MT_IS.h"

class data_FwayRI : public data_MT_IS {
public:
    data_FwayRI();
    data_FwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_FwayRI() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
