/*
 * Supplies data_MP with the founder count 16 and the matching selfed-line entries; the 4 passed to
 * ri_entries is the power in 16 = 2^4.
 */
#include "crosses/data_SixteenwayRI.h"

data_SixteenwayRI::data_SixteenwayRI() { init_founders(); }

data_SixteenwayRI::data_SixteenwayRI(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    init_founders();
}

data_SixteenwayRI::~data_SixteenwayRI() = default;

long data_SixteenwayRI::design_founders() const { return 16; }

FounderMatrix::Entries data_SixteenwayRI::founder_entries(double r) const { return FounderMatrix::ri_entries(4, r); }
