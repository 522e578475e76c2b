// Silkworm backcross to parent 1; the P2 code marks the heterozygote.
#ifndef VARNEX_CROSSES_DATA_SILKWORM_BC1_H
#define VARNEX_CROSSES_DATA_SILKWORM_BC1_H

#include "crosses/data_BC.h"

class data_Silkworm_BC1 : public data_BC {
public:
    data_Silkworm_BC1();
    data_Silkworm_BC1(long form, long popu_type, const std::vector<long>& path);
    ~data_Silkworm_BC1() override;

    void calcu_H3(Mat3& H, double r, char code) const override;
};

#endif
