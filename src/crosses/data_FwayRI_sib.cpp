/*
 * Four-founder recombinant inbred lines bred by sib mating: the founder count is fixed at 4 and
 * MultiwayMatrix::sib_ri fills the 4 x 4 transition matrix.
 */
#include "crosses/data_FwayRI_sib.h"

#include "crosses/MultiwayMatrix.h"

data_FwayRI_sib::data_FwayRI_sib() { _cross_category = 4; }

data_FwayRI_sib::data_FwayRI_sib(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    _cross_category = 4;
}

data_FwayRI_sib::~data_FwayRI_sib() = default;

long data_FwayRI_sib::design_founders() const { return 4; }

void data_FwayRI_sib::design_H(double* H, long n, double r) const {
    MultiwayMatrix::sib_ri(H, n, 4, r);
}
