/*
 * Fills the backcross matrix with the recombinant share of RI lines in place of r, on the side
 * that the population type selects.
 */
#include "crosses/data_RIBC.h"

data_RIBC::data_RIBC() = default;
data_RIBC::data_RIBC(long form, long popu_type, const std::vector<long>& path) : data_BC(form, popu_type, path) {}
data_RIBC::~data_RIBC() = default;

int data_RIBC::recurrent_parent() const { return _popu_type == 7 ? 1 : (_popu_type == 8 ? 2 : 0); }

void data_RIBC::calcu_H3(Mat3& H, double r, char code) const {
    // Any type but 7 or 8 gives parent 0 and so a zero matrix, as does a codon list without its
    // third code.
    const int parent = recurrent_parent();
    if (parent == 0 || _mk_codon.size() < 3) {
        H = Mat3{};
        return;
    }
    // The RI lines carry the recombinant share R = 2r / (1 + 2r).
    const double non_recombinant = 1.0 / (1.0 + 2.0 * r);
    fill_backcross(H, 2.0 * r * non_recombinant, parent == 1, code, _mk_codon[2]);
}
