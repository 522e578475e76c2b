/*
 * Both constructors set _cross_category to 8, the count design_founders returns and design_H
 * passes on to the general sib-mating matrix.
 */
#include "crosses/data_EwayRI_sib.h"

#include "crosses/MultiwayMatrix.h"

data_EwayRI_sib::data_EwayRI_sib() { _cross_category = 8; }

data_EwayRI_sib::data_EwayRI_sib(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    _cross_category = 8;
}

data_EwayRI_sib::~data_EwayRI_sib() = default;

long data_EwayRI_sib::design_founders() const { return 8; }

void data_EwayRI_sib::design_H(double* H, long n, double r) const {
    MultiwayMatrix::sib_ri(H, n, 8, r);
}
