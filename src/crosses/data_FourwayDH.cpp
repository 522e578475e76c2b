/*
 * Sets up four founders on construction and takes the doubled-haploid entries with argument 2, in
 * line with 2 x 2 = 4.
 */
#include "crosses/data_FourwayDH.h"

data_FourwayDH::data_FourwayDH() { init_founders(); }

data_FourwayDH::data_FourwayDH(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {
    init_founders();
}

data_FourwayDH::~data_FourwayDH() = default;

long data_FourwayDH::design_founders() const { return 4; }

FounderMatrix::Entries data_FourwayDH::founder_entries(double r) const { return FounderMatrix::dh_entries(2, r); }
