// Doubled haploid lines of the funnel cross of F = 2, 4, 8 or 16 founders
// (the founder count of the data file), read from founder-coded genotypes.
#ifndef VARNEX_CROSSES_DATA_MWAYDH_H
#define VARNEX_CROSSES_DATA_MWAYDH_H

#include "crosses/data_MT_IS.h"

class data_MwayDH : public data_MT_IS {
public:
    data_MwayDH();
    data_MwayDH(long form, long popu_type, const std::vector<long>& path);
    ~data_MwayDH() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
