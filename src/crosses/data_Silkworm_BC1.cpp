/*
 * Fills the backcross matrix with r unchanged and parent 1 as the recurrent one; with fewer than
 * two marker codes H is all zero.
 */
#include "crosses/data_Silkworm_BC1.h"

data_Silkworm_BC1::data_Silkworm_BC1() = default;
data_Silkworm_BC1::data_Silkworm_BC1(long form, long popu_type, const std::vector<long>& path)
    : data_BC(form, popu_type, path) {}
data_Silkworm_BC1::~data_Silkworm_BC1() = default;

void data_Silkworm_BC1::calcu_H3(Mat3& H, double r, char code) const {
    if (_mk_codon.size() < 2) {
        H = Mat3{};
        return;
    }
    fill_backcross(H, r, true, code, _mk_codon[1]);
}
