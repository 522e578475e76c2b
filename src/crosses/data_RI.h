// Recombinant inbred lines by selfing.
#ifndef VARNEX_CROSSES_DATA_RI_H
#define VARNEX_CROSSES_DATA_RI_H

#include "crosses/data_DH.h"

class data_RI : public data_DH {
public:
    data_RI();
    data_RI(long form, long popu_type, const std::vector<long>& path);
    ~data_RI() override;

protected:
    // Maps r = 0 to 0 and r = 0.5 to 0.5, so unlinked loci stay unlinked after the selfing
    // generations.
    double recombinant_share(double r) const override;
};

#endif
