#include "crosses/data_BxFy.h"

#include <array>

#include "crosses/CrossMatrix.h"

namespace {

// Two-locus states: unordered haplotype pairs (other locus A/a, marker B/b)
// in the order AB/AB, AB/Ab, Ab/Ab, AB/aB, AB/ab, Ab/aB, Ab/ab, aB/aB,
// aB/ab, ab/ab. The F1 is AB/ab.
constexpr int kStates = 10;
using Step = std::array<std::array<double, kStates>, kStates>;

// Offspring state distribution of every parent state for one generation step
// (rows parent, columns offspring).
void step_matrix(long code, double r, Step& M) {
    const double q = 1.0 - r;
    for (auto& row : M) row.fill(0.0);
    switch (code) {
        case 0:  // selfing
            M[0][0] = 1.0;
            M[1][0] = 0.25, M[1][1] = 0.5, M[1][2] = 0.25;
            M[2][2] = 1.0;
            M[3][0] = 0.25, M[3][3] = 0.5, M[3][7] = 0.25;
            M[4][0] = q * q / 4, M[4][1] = q * r / 2, M[4][2] = r * r / 4, M[4][3] = q * r / 2, M[4][4] = q * q / 2,
            M[4][5] = r * r / 2, M[4][6] = q * r / 2, M[4][7] = r * r / 4, M[4][8] = q * r / 2, M[4][9] = q * q / 4;
            M[5][0] = r * r / 4, M[5][1] = q * r / 2, M[5][2] = q * q / 4, M[5][3] = q * r / 2, M[5][4] = r * r / 2,
            M[5][5] = q * q / 2, M[5][6] = q * r / 2, M[5][7] = q * q / 4, M[5][8] = q * r / 2, M[5][9] = r * r / 4;
            M[6][2] = 0.25, M[6][6] = 0.5, M[6][9] = 0.25;
            M[7][7] = 1.0;
            M[8][7] = 0.25, M[8][8] = 0.5, M[8][9] = 0.25;
            M[9][9] = 1.0;
            break;
        case 1:  // backcross to parent 1 (gamete united with AB)
            M[0][0] = 1.0;
            M[1][0] = 0.5, M[1][1] = 0.5;
            M[2][1] = 1.0;
            M[3][0] = 0.5, M[3][3] = 0.5;
            M[4][0] = q / 2, M[4][1] = r / 2, M[4][3] = r / 2, M[4][4] = q / 2;
            M[5][0] = r / 2, M[5][1] = q / 2, M[5][3] = q / 2, M[5][4] = r / 2;
            M[6][1] = 0.5, M[6][4] = 0.5;
            M[7][3] = 1.0;
            M[8][3] = 0.5, M[8][4] = 0.5;
            M[9][4] = 1.0;
            break;
        case 2:  // backcross to parent 2 (gamete united with ab)
            M[0][4] = 1.0;
            M[1][4] = 0.5, M[1][6] = 0.5;
            M[2][6] = 1.0;
            M[3][4] = 0.5, M[3][8] = 0.5;
            M[4][4] = q / 2, M[4][6] = r / 2, M[4][8] = r / 2, M[4][9] = q / 2;
            M[5][4] = r / 2, M[5][6] = q / 2, M[5][8] = q / 2, M[5][9] = r / 2;
            M[6][6] = 0.5, M[6][9] = 0.5;
            M[7][8] = 1.0;
            M[8][8] = 0.5, M[8][9] = 0.5;
            M[9][9] = 1.0;
            break;
        case -1:  // doubled haploids of one gamete
            M[0][0] = 1.0;
            M[1][0] = 0.5, M[1][2] = 0.5;
            M[2][2] = 1.0;
            M[3][0] = 0.5, M[3][7] = 0.5;
            M[4][0] = q / 2, M[4][2] = r / 2, M[4][7] = r / 2, M[4][9] = q / 2;
            M[5][0] = r / 2, M[5][2] = q / 2, M[5][7] = q / 2, M[5][9] = r / 2;
            M[6][2] = 0.5, M[6][9] = 0.5;
            M[7][7] = 1.0;
            M[8][7] = 0.5, M[8][9] = 0.5;
            M[9][9] = 1.0;
            break;
        default:
            break;
    }
}

}  // namespace

data_BxFy::data_BxFy() = default;
data_BxFy::data_BxFy(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}
data_BxFy::~data_BxFy() = default;

double data_BxFy::AddCoeff() const { return _qk.size() >= 3 ? _qk[0] + _qk[2] : 0.0; }

void data_BxFy::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const {
    CrossMatrix::vector_form(*this, H, r, code);
}

void data_BxFy::calcu_qk() {
    _qk = {0.0, 1.0, 0.0};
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
    std::array<double, kStates> x{};
    x[4] = 1.0;
    Step M;
    for (long step : _cross_path) {
        step_matrix(step, r, M);
        std::array<double, kStates> next{};
        for (int j = 0; j < kStates; ++j) {
            double s = 0.0;
            for (int i = 0; i < kStates; ++i) s += M[i][j] * x[i];
            next[j] = s;
        }
        x = next;
    }
    const double g0 = x[0] + x[1] + x[2];
    const double g1 = x[3] + x[4] + x[5] + x[6];
    const double g2 = x[7] + x[8] + x[9];
    Mat3 full{};
    if (g0 > 0.0) full[0] = {x[0] / g0, x[1] / g0, x[2] / g0};
    if (g1 > 0.0) full[1] = {x[3] / g1, (x[4] + x[5]) / g1, x[6] / g1};
    if (g2 > 0.0) full[2] = {x[7] / g2, x[8] / g2, x[9] / g2};
    CrossMatrix::select_columns(H, full, code_mask(code, true));
}
