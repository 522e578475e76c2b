/*
 * Gives the genotype frequencies and transition matrices of a backcross, with classes ordered
 * parent 1 homozygote, heterozygote, parent 2 homozygote. calcu_H3 takes the direction from
 * recurrent_parent and lets fill_backcross write the columns that the marker code allows.
 */
#include "crosses/data_BC.h"

#include "crosses/CrossMatrix.h"

data_BC::data_BC() = default;
data_BC::data_BC(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}
data_BC::~data_BC() = default;

double data_BC::AddCoeff() const { return 0.5; }

void data_BC::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const {
    CrossMatrix::vector_form(*this, H, r, code);
}

int data_BC::recurrent_parent() const { return _popu_type == 2 ? 1 : (_popu_type == 3 ? 2 : 0); }

void data_BC::calcu_qk() {
    _qk.assign(3, 0.0);
    _qk[1] = 0.5;
    if (_popu_type == 2 || _popu_type == 7) _qk[0] = 0.5;
    if (_popu_type == 3 || _popu_type == 8) _qk[2] = 0.5;
}

void data_BC::fill_backcross(Mat3& H, double x, bool to_parent1, char code, char het_code) const {
    H = Mat3{};
    const double y = 1.0 - x;
    const char homo = to_parent1 ? _mk_codon[0] : _mk_codon[1];
    const bool homo_col = code == homo;
    const bool het_col = !homo_col && code == het_code;
    // A code that is neither of the two opens both columns. With x = 0.1 toward parent 1 the rows
    // are then {0.9, 0.1, 0} and {0.1, 0.9, 0}, and the third stays zero.
    const bool all = !homo_col && !het_col;
    if (to_parent1) {
        if (homo_col || all) {
            H[0][0] = y;
            H[1][0] = x;
        }
        if (het_col || all) {
            H[0][1] = x;
            H[1][1] = y;
        }
    } else {
        if (homo_col || all) {
            H[1][2] = x;
            H[2][2] = y;
        }
        if (het_col || all) {
            H[1][1] = y;
            H[2][1] = x;
        }
    }
}

void data_BC::calcu_H3(Mat3& H, double r, char code) const {
    const int parent = recurrent_parent();
    // The size check guards the read of _mk_codon[2] below; the result is a zero matrix, not a
    // throw.
    if (parent == 0 || _mk_codon.size() < 3) {
        H = Mat3{};
        return;
    }
    fill_backcross(H, r, parent == 1, code, _mk_codon[2]);
}
