// Doubled haploid lines of the four-way cross (A x B) x (C x D).
#ifndef VARNEX_CROSSES_DATA_FWAYDH_H
#define VARNEX_CROSSES_DATA_FWAYDH_H

#include "crosses/data_MT_IS.h"

class data_FwayDH : public data_MT_IS {
public:
    data_FwayDH();
    data_FwayDH(long form, long popu_type, const std::vector<long>& path);
    ~data_FwayDH() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
