/*
 * Computes H for the doubled haploid lines through MultiwayMatrix::mway_dh, with _cross_category
 * as the founder count in place of a fixed design_founders.
 */
#include "crosses/data_MwayDH.h"

#include "crosses/MultiwayMatrix.h"

data_MwayDH::data_MwayDH() = default;

data_MwayDH::data_MwayDH(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}

data_MwayDH::~data_MwayDH() = default;

long data_MwayDH::design_founders() const { return 0; }

void data_MwayDH::design_H(double* H, long n, double r) const { MultiwayMatrix::mway_dh(H, n, _cross_category, r); }
