/*
 * Computes H for the selfed lines through MultiwayMatrix::mway_ri, with _cross_category as the
 * founder count in place of a fixed design_founders.
 */
#include "crosses/data_MwayRI.h"

#include "crosses/MultiwayMatrix.h"

data_MwayRI::data_MwayRI() {}

data_MwayRI::data_MwayRI(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}

data_MwayRI::~data_MwayRI() = default;

long data_MwayRI::design_founders() const { return 0; }

void data_MwayRI::design_H(double* H, long n, double r) const { MultiwayMatrix::mway_ri(H, n, _cross_category, r); }
