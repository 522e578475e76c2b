/*
 * Supplies data_MP with the founder count 16 and the matching doubled haploid entries; the 4
 * passed to dh_entries is the power in 16 = 2^4.
 */
#include "crosses/data_SixteenwayDH.h"

data_SixteenwayDH::data_SixteenwayDH() { init_founders(); }

data_SixteenwayDH::data_SixteenwayDH(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    init_founders();
}

data_SixteenwayDH::~data_SixteenwayDH() = default;

long data_SixteenwayDH::design_founders() const { return 16; }

FounderMatrix::Entries data_SixteenwayDH::founder_entries(double r) const { return FounderMatrix::dh_entries(4, r); }
