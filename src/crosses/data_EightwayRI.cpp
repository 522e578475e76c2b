/*
 * Sets up eight founders on construction and takes the selfed-line entries with argument 3, in
 * line with 2 x 2 x 2 = 8.
 */
#include "crosses/data_EightwayRI.h"

data_EightwayRI::data_EightwayRI() { init_founders(); }

data_EightwayRI::data_EightwayRI(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path) {
    init_founders();
}

data_EightwayRI::~data_EightwayRI() = default;

long data_EightwayRI::design_founders() const { return 8; }

FounderMatrix::Entries data_EightwayRI::founder_entries(double r) const { return FounderMatrix::ri_entries(3, r); }
