/*
 * Supplies data_DH with the share for sib-mated lines; r = 0.1 gives 0.4 / 1.6 = 0.25, and r = 0.5
 * stays 0.5.
 */
#include "crosses/data_RI_sib.h"

data_RI_sib::data_RI_sib() = default;
data_RI_sib::data_RI_sib(long form, long popu_type, const std::vector<long>& path) : data_DH(form, popu_type, path) {}
data_RI_sib::~data_RI_sib() = default;

double data_RI_sib::recombinant_share(double r) const { return 4.0 * r / (1.0 + 6.0 * r); }
