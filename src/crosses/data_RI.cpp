/*
 * Turns the one-meiosis r into the share seen after selfing and leaves the rest to data_DH; r =
 * 0.1 gives 0.2 / 1.2 = 0.167.
 */
#include "crosses/data_RI.h"

data_RI::data_RI() = default;
data_RI::data_RI(long form, long popu_type, const std::vector<long>& path) : data_DH(form, popu_type, path) {}
data_RI::~data_RI() = default;

double data_RI::recombinant_share(double r) const {
    // R = 2r / (1 + 2r), formed from 1 - R.
    const double non_recombinant = 1.0 / (1.0 + 2.0 * r);
    return 2.0 * r * non_recombinant;
}
