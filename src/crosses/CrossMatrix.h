// Helpers shared by the two-parent cross designs: writing the columns of a
// full transition matrix that an observed marker code allows, and handing a
// matrix out in the vector form.
#ifndef VARNEX_CROSSES_CROSSMATRIX_H
#define VARNEX_CROSSES_CROSSMATRIX_H

#include <vector>

#include "data/data.h"

namespace CrossMatrix {

// H = the columns of `full` selected by mask (bit 1: column 0, bit 2:
// column 1, bit 4: column 2), zeros elsewhere.
inline void select_columns(data::Mat3& H, const data::Mat3& full, int mask) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) H[i][j] = (mask & (1 << j)) ? full[i][j] : 0.0;
    }
}

// The vector form of a design's transition matrix (calcu_H), from its
// by-value form.
inline void vector_form(const data& d, std::vector<std::vector<double>>& out, double r, char code) {
    data::Mat3 H;
    d.calcu_H3(H, r, code);
    out.assign(3, std::vector<double>(3, 0.0));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i][j] = H[i][j];
    }
}

// Doubled-haploid family: homozygotes only; x is the recombinant share.
inline data::Mat3 dh_matrix(double x) {
    const double y = 1.0 - x;
    return data::Mat3{{{y, 0.0, x}, {0.0, 0.0, 0.0}, {x, 0.0, y}}};
}

// F2 family: two independent gametes, each recombinant with probability x.
inline data::Mat3 f2_matrix(double x) {
    const double y = 1.0 - x;
    return data::Mat3{{{y * y, 2.0 * x * y, x * x}, {x * y, y * y + x * x, x * y}, {x * x, 2.0 * x * y, y * y}}};
}

}  // namespace CrossMatrix

#endif
