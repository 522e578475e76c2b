// Intercross of two recombinant inbred lines of a four-way cross (an
// immortalized F2): every class, the pairs too, has a row.
#ifndef VARNEX_CROSSES_DATA_FWAYIF2_H
#define VARNEX_CROSSES_DATA_FWAYIF2_H

#include "crosses/data_MT_IS.h"

class data_FwayIF2 : public data_MT_IS {
public:
    data_FwayIF2();
    data_FwayIF2(long form, long popu_type, const std::vector<long>& path);
    ~data_FwayIF2() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
