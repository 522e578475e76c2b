/*
 * Follows the cross path from the F1 twice: calcu_qk for the frequencies at one locus, calcu_H3
 * for the joint distribution at two. AddCoeff reads what calcu_qk leaves in _qk, so calcu_qk must
 * run first.
 */
#include "crosses/data_BxFy.h"

#include <array>

#include "common/TwoLocus.h"
#include "crosses/CrossMatrix.h"

data_BxFy::data_BxFy() = default;
data_BxFy::data_BxFy(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}
data_BxFy::~data_BxFy() = default;

double data_BxFy::AddCoeff() const { return _qk.size() >= 3 ? _qk[0] + _qk[2] : 0.0; }

void data_BxFy::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const {
    CrossMatrix::vector_form(*this, H, r, code);
}

void data_BxFy::calcu_qk() {
    _qk = {0.0, 1.0, 0.0};
    // The path 1, 0 takes {0, 1, 0} to {0.5, 0.5, 0} and then to {0.625, 0.25, 0.125}.
    for (long step : _cross_path) {
        const double q0 = _qk[0], q1 = _qk[1], q2 = _qk[2];
        switch (step) {
            case 0:
                _qk = {q0 + q1 / 4, q1 / 2, q2 + q1 / 4};
                break;
            case 1:
                _qk = {q0 + q1 / 2, q1 / 2 + q2, 0.0};
                break;
            case 2:
                _qk = {0.0, q0 + q1 / 2, q2 + q1 / 2};
                break;
            case -1:
                _qk = {q0 + q1 / 2, 0.0, q2 + q1 / 2};
                break;
            default:
                throw "Invalid cross information! data_BxFy::AddCoeff";
        }
    }
}

void data_BxFy::calcu_H3(Mat3& H, double r, char code) const {
    // Joint two-locus distribution at the end of the path, by value.
    TwoLocus::State x{};
    // The F1 is put wholly in state 4, one of the two states that share the middle cell below.
    x[4] = 1.0;
    TwoLocus::Step M;
    for (long step : _cross_path) {
        TwoLocus::step_matrix(step, r, M);
        TwoLocus::advance(x, M);
    }
    const double g0 = x[0] + x[1] + x[2];
    const double g1 = x[3] + x[4] + x[5] + x[6];
    const double g2 = x[7] + x[8] + x[9];
    Mat3 full{};
    // Dividing by the row total turns joint into conditional probabilities. A genotype that cannot
    // occur, such as the heterozygote after a doubled-haploid step, keeps a zero row instead of
    // dividing by zero.
    if (g0 > 0.0) full[0] = {x[0] / g0, x[1] / g0, x[2] / g0};
    if (g1 > 0.0) full[1] = {x[3] / g1, (x[4] + x[5]) / g1, x[6] / g1};
    if (g2 > 0.0) full[2] = {x[7] / g2, x[8] / g2, x[9] / g2};
    CrossMatrix::select_columns(H, full, code_mask(code, true));
}
