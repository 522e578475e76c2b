#include "crosses/data_IF2.h"

#include "crosses/CrossMatrix.h"

data_IF2::data_IF2() = default;
data_IF2::data_IF2(long form, long popu_type, const std::vector<long>& path) : data_F2(form, popu_type, path) {}
data_IF2::~data_IF2() = default;

data::Mat3 data_IF2::full_matrix(double r) const {
    // Each parent line carries the RI recombinant share: R = 2r / (1 + 2r)
    // by selfing, 4r / (1 + 6r) by sib mating.
    const double R = _sib_lines ? 4.0 * r / (1.0 + 6.0 * r) : 2.0 * r / (1.0 + 2.0 * r);
    return CrossMatrix::f2_matrix(R);
}
