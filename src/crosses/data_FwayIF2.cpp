/*
 * Builds the matrix over ten classes, four founders and six founder pairs, from one haplotype
 * matrix.
 */
#include "crosses/data_FwayIF2.h"

#include "crosses/MultiwayMatrix.h"

data_FwayIF2::data_FwayIF2() { _cross_category = 4; }

data_FwayIF2::data_FwayIF2(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {
    _cross_category = 4;
}

data_FwayIF2::~data_FwayIF2() = default;

long data_FwayIF2::design_founders() const { return 4; }

// Each of the two lines' haplotypes moves by the four-founder RI matrix.
void data_FwayIF2::design_H(double* H, long n, double r) const {
    // The table is symmetric, so founders 1 and 3 give class 8 in either order.
    static const long pair[4][4] = {{0, 4, 5, 6}, {4, 1, 7, 8}, {5, 7, 2, 9}, {6, 8, 9, 3}};
    double P[16] = {};
    // For r = 0.1 the values are 0.75 and 0.083, and 0.75 + 3 x 0.083 is 1.
    MultiwayMatrix::founder_block(P, 4, 4, (1.0 - r) / (1.0 + 2.0 * r), r / (1.0 + 2.0 * r));
    MultiwayMatrix::two_haplotype(H, n, 4, P, pair);
}
