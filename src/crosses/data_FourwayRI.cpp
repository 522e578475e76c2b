/*
 * Sets up four founders on construction and takes the selfed-line entries with argument 2, in line
 * with 2 x 2 = 4.
 */
#include "crosses/data_FourwayRI.h"

data_FourwayRI::data_FourwayRI() { init_founders(); }

data_FourwayRI::data_FourwayRI(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {
    init_founders();
}

data_FourwayRI::~data_FourwayRI() = default;

long data_FourwayRI::design_founders() const { return 4; }

FounderMatrix::Entries data_FourwayRI::founder_entries(double r) const { return FounderMatrix::ri_entries(2, r); }
