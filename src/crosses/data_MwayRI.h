// Recombinant inbred lines by selfing from a cross of F = 2, 4, 8 or 16 founders
// (the founder count of the data file).
#ifndef VARNEX_CROSSES_DATA_MWAYRI_H
#define VARNEX_CROSSES_DATA_MWAYRI_H

#include "crosses/data_MT_IS.h"

class data_MwayRI : public data_MT_IS {
public:
    data_MwayRI();
    data_MwayRI(long form, long popu_type, const std::vector<long>& path);
    ~data_MwayRI() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
