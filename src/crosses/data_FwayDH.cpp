/*
 * Both constructors set _cross_category to 4, the count design_founders returns, and the matrix
 * itself comes from MultiwayMatrix::fway_dh.
 */
#include "crosses/data_FwayDH.h"

#include "crosses/MultiwayMatrix.h"

data_FwayDH::data_FwayDH() { _cross_category = 4; }

data_FwayDH::data_FwayDH(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {
    _cross_category = 4;
}

data_FwayDH::~data_FwayDH() = default;

long data_FwayDH::design_founders() const { return 4; }

void data_FwayDH::design_H(double* H, long n, double r) const { MultiwayMatrix::fway_dh(H, n, r); }
