/*
 * Both constructors set _cross_category to 8, the count design_founders returns, and the matrix
 * itself comes from MultiwayMatrix::eway_ri.
 */
#include "crosses/data_EwayRI.h"

#include "crosses/MultiwayMatrix.h"

data_EwayRI::data_EwayRI() { _cross_category = 8; }

data_EwayRI::data_EwayRI(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {
    _cross_category = 8;
}

data_EwayRI::~data_EwayRI() = default;

long data_EwayRI::design_founders() const { return 8; }

void data_EwayRI::design_H(double* H, long n, double r) const { MultiwayMatrix::eway_ri(H, n, r); }
