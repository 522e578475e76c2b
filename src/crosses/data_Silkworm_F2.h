// Silkworm F2 (no crossing-over in females).
#ifndef VARNEX_CROSSES_DATA_SILKWORM_F2_H
#define VARNEX_CROSSES_DATA_SILKWORM_F2_H

#include "crosses/data_F2.h"

// Replaces only the full matrix of data_F2; its zero corners mean that one homozygote never turns
// directly into the other.
class data_Silkworm_F2 : public data_F2 {
public:
    data_Silkworm_F2();
    data_Silkworm_F2(long form, long popu_type, const std::vector<long>& path);
    ~data_Silkworm_F2() override;

protected:
    Mat3 full_matrix(double r) const override;
};

#endif
