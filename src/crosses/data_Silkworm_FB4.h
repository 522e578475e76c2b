// Silkworm FB4 population.
#ifndef VARNEX_CROSSES_DATA_SILKWORM_FB4_H
#define VARNEX_CROSSES_DATA_SILKWORM_FB4_H

#include "crosses/data_F2.h"

// Replaces only the full matrix of data_F2; unlike data_Silkworm_F2, its corner entries are above
// zero once r is.
class data_Silkworm_FB4 : public data_F2 {
public:
    data_Silkworm_FB4();
    data_Silkworm_FB4(long form, long popu_type, const std::vector<long>& path);
    ~data_Silkworm_FB4() override;

protected:
    Mat3 full_matrix(double r) const override;
};

#endif
