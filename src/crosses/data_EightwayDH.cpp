/*
 * Sets up eight founders on construction and takes the doubled-haploid entries with argument 3, in
 * line with 2 x 2 x 2 = 8.
 */
#include "crosses/data_EightwayDH.h"

data_EightwayDH::data_EightwayDH() { init_founders(); }

data_EightwayDH::data_EightwayDH(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    init_founders();
}

data_EightwayDH::~data_EightwayDH() = default;

long data_EightwayDH::design_founders() const { return 8; }

FounderMatrix::Entries data_EightwayDH::founder_entries(double r) const { return FounderMatrix::dh_entries(3, r); }
