/*
 * Gives data_F2 a matrix that combines one factor recombining at r with another at r / 2.
 */
#include "crosses/data_Silkworm_FB4.h"

data_Silkworm_FB4::data_Silkworm_FB4() = default;
data_Silkworm_FB4::data_Silkworm_FB4(long form, long popu_type, const std::vector<long>& path)
    : data_F2(form, popu_type, path) {}
data_Silkworm_FB4::~data_Silkworm_FB4() = default;

data::Mat3 data_Silkworm_FB4::full_matrix(double r) const {
    const double h = r / 2.0;
    const double a = r * h;
    const double c = (1.0 - r) * (1.0 - h);
    const double e = r * (1.0 - h) + (1.0 - r) * h;
    const double m = h * (1.0 - h) + (1.0 - r) * h / 2.0;
    // Each row sums to 1, as m is e / 2; r = 0.2 gives 0.72, 0.26, 0.02.
    return Mat3{{{c, e, a}, {m, c + a, m}, {a, e, c}}};
}
