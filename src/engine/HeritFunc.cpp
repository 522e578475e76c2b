#include "engine/HeritFunc.h"

namespace HeritFunc {

std::vector<double> cross_freq(const std::vector<std::vector<long>>& paths, const std::vector<double>& weights) {
    std::vector<double> freq(3, 0.0);
    for (std::size_t u = 0; u < paths.size(); ++u) {
        double A = 0, H = 1, B = 0;
        for (long c : paths[u]) {
            switch (c) {
                case 0: case -2: case -5:
                    A += H / 4;
                    B += H / 4;
                    H = H / 2;
                    break;
                case -1:
                    A += H / 2;
                    B += H / 2;
                    H = 0;
                    break;
                case 1: case -3:
                    A += H / 2;
                    H = H / 2 + B;
                    B = 0;
                    break;
                case 2: case -4:
                    B += H / 2;
                    H = H / 2 + A;
                    A = 0;
                    break;
                default:
                    throw "Invalid population type in data file! MCIM::CalcuCoeff";
            }
        }
        const double w = weights[u];
        freq[0] += w * A;
        freq[1] += w * H;
        freq[2] += w * B;
    }
    return freq;
}

double add_coeff(const std::vector<double>& freq, double x) {
    const double d = freq[0] - freq[2];
    return (1 - freq[1]) * x - x * x * d * d;
}

double domi_coeff(const std::vector<double>& freq, double x) {
    const double h = 2 * freq[1] - 1;
    return 0.25 * x * (1 - h * h * x);
}

}  // namespace HeritFunc
