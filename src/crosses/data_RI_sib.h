// Recombinant inbred lines by sib mating (animal populations).
#ifndef VARNEX_CROSSES_DATA_RI_SIB_H
#define VARNEX_CROSSES_DATA_RI_SIB_H

#include "crosses/data_DH.h"

class data_RI_sib : public data_DH {
public:
    data_RI_sib();
    data_RI_sib(long form, long popu_type, const std::vector<long>& path);
    ~data_RI_sib() override;

protected:
    double recombinant_share(double r) const override;
};

#endif
