/*
 * Gives data_F2 a matrix whose rows each sum to 1; for r = 0.2 the middle row is 0.1, 0.8, 0.1.
 */
#include "crosses/data_Silkworm_F2.h"

data_Silkworm_F2::data_Silkworm_F2() = default;
data_Silkworm_F2::data_Silkworm_F2(long form, long popu_type, const std::vector<long>& path)
    : data_F2(form, popu_type, path) {}
data_Silkworm_F2::~data_Silkworm_F2() = default;

data::Mat3 data_Silkworm_F2::full_matrix(double r) const {
    const double q = 1.0 - r;
    return Mat3{{{q, r, 0.0}, {r / 2.0, q, r / 2.0}, {0.0, r, q}}};
}
