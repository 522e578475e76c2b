#include "crosses/data_MwayIF2_sib.h"

#include "crosses/MultiwayMatrix.h"

data_MwayIF2_sib::data_MwayIF2_sib() = default;

data_MwayIF2_sib::data_MwayIF2_sib(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {}

data_MwayIF2_sib::~data_MwayIF2_sib() = default;

long data_MwayIF2_sib::design_founders() const { return 0; }

// Each of the two lines' haplotypes moves by the sib-mated lines' matrix.
void data_MwayIF2_sib::design_H(double* H, long n, double r) const {
    MultiwayMatrix::sib_intercross(H, n, _cross_category, r, _pair_index);
}
