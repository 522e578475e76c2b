/*
 * Builds the intercross matrix in two steps: mway_ri gives the F x F founder block of one line,
 * and two_haplotype spreads it over founder pairs through _pair_index.
 */
#include "crosses/data_MwayIF2.h"

#include "crosses/MultiwayMatrix.h"

data_MwayIF2::data_MwayIF2() = default;

data_MwayIF2::data_MwayIF2(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}

data_MwayIF2::~data_MwayIF2() = default;

long data_MwayIF2::design_founders() const { return 0; }

// P comes out G x G with zeros outside its top left F x F corner, so G must be at least F and F at
// most MAX_FOUNDERS.
void data_MwayIF2::CalcuPreH(std::vector<std::vector<double>>& P, double r) const {
    const long F = _cross_category;
    const long G = class_num();
    double block[MAX_FOUNDERS * MAX_FOUNDERS] = {};
    MultiwayMatrix::mway_ri(block, F, F, r);
    P.assign(static_cast<std::size_t>(G), std::vector<double>(static_cast<std::size_t>(G), 0.0));
    for (long a = 0; a < F; ++a) {
        for (long b = 0; b < F; ++b) P[a][b] = block[a * F + b];
    }
}

void data_MwayIF2::design_H(double* H, long n, double r) const {
    const long F = _cross_category;
    double block[MAX_FOUNDERS * MAX_FOUNDERS] = {};
    MultiwayMatrix::mway_ri(block, F, F, r);
    MultiwayMatrix::two_haplotype(H, n, F, block, _pair_index);
}
