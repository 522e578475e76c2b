// Recombinant inbred lines backcrossed to parent 1 (type 7) or 2 (type 8).
#ifndef VARNEX_CROSSES_DATA_RIBC_H
#define VARNEX_CROSSES_DATA_RIBC_H

#include "crosses/data_BC.h"

class data_RIBC : public data_BC {
public:
    data_RIBC();
    data_RIBC(long form, long popu_type, const std::vector<long>& path);
    ~data_RIBC() override;

    void calcu_H3(Mat3& H, double r, char code) const override;

protected:
    int recurrent_parent() const override;
};

#endif
