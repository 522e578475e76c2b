// Intercross of two recombinant inbred lines bred by sib mating from a cross
// of 4 or 8 founders (the founder count of the data file).
#ifndef VARNEX_CROSSES_DATA_MWAYIF2_SIB_H
#define VARNEX_CROSSES_DATA_MWAYIF2_SIB_H

#include "crosses/data_MT_IS.h"

class data_MwayIF2_sib : public data_MT_IS {
public:
    data_MwayIF2_sib();
    data_MwayIF2_sib(long form, long popu_type, const std::vector<long>& path);
    ~data_MwayIF2_sib() override;

    long design_founders() const override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
