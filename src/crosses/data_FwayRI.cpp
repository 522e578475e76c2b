#include "crosses/data_FwayRI.h"

#include "crosses/MultiwayMatrix.h"

data_FwayRI::data_FwayRI() {
    _popu_type = 1;
    _cross_category = 4;
}

// Always a population of RI lines, whatever type the caller names.
data_FwayRI::data_FwayRI(long form, long, const std::vector<long>& path) : data(form, 1, path) {
    _cross_category = 4;
}

data_FwayRI::~data_FwayRI() = default;

long data_FwayRI::design_founders() const { return 4; }

void data_FwayRI::design_H(double* H, long n, double r) const {
    MultiwayMatrix::founder_block(H, n, 4, (1.0 - r) / (1.0 + 2.0 * r), r / (1.0 + 2.0 * r));
}
