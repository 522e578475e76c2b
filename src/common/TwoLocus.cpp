/*
 * Fills the 10 x 10 transition matrix of one breeding step and applies it to a state distribution.
 * A caller builds the matrix with step_matrix for a code and r, then calls advance once per
 * generation of that kind; the matrix can be reused while both stay the same.
 */
#include "common/TwoLocus.h"

namespace TwoLocus {

void step_matrix(long code, double r, Step& M) {
    const double q = 1.0 - r;
    // The cases below write only their non-zero entries, so values from an earlier step must be
    // wiped first.
    for (auto& row : M) row.fill(0.0);
    switch (code) {
        case kSelf:
            M[0][0] = 1.0;
            // With one locus heterozygous, recombination changes no gamete, so r does not appear
            // in this row.
            M[1][0] = 0.25, M[1][1] = 0.5, M[1][2] = 0.25;
            M[2][2] = 1.0;
            M[3][0] = 0.25, M[3][3] = 0.5, M[3][7] = 0.25;
            // The gametes AB and ab have probability q/2 each, Ab and aB r/2 each. For r = 0.1,
            // AB/AB gets 0.45 * 0.45 = 0.2025 and AB/Ab gets 2 * 0.45 * 0.05 = 0.045.
            M[4][0] = q * q / 4, M[4][1] = q * r / 2, M[4][2] = r * r / 4, M[4][3] = q * r / 2, M[4][4] = q * q / 2,
            M[4][5] = r * r / 2, M[4][6] = q * r / 2, M[4][7] = r * r / 4, M[4][8] = q * r / 2, M[4][9] = q * q / 4;
            // The other phase: the parental gametes are now Ab and aB, so q and r swap places
            // against row 4.
            M[5][0] = r * r / 4, M[5][1] = q * r / 2, M[5][2] = q * q / 4, M[5][3] = q * r / 2, M[5][4] = r * r / 2,
            M[5][5] = q * q / 2, M[5][6] = q * r / 2, M[5][7] = q * q / 4, M[5][8] = q * r / 2, M[5][9] = r * r / 4;
            M[6][2] = 0.25, M[6][6] = 0.5, M[6][9] = 0.25;
            M[7][7] = 1.0;
            M[8][7] = 0.25, M[8][8] = 0.5, M[8][9] = 0.25;
            M[9][9] = 1.0;
            break;
        case kBackcross1:  // gamete united with AB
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
        case kBackcross2:  // gamete united with ab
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
        case kDoubledHaploid:  // one gamete, doubled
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

void advance(State& x, const Step& M) {
    // Built apart from x, because each new entry needs all the old ones.
    State next{};
    for (int j = 0; j < kStates; ++j) {
        double s = 0.0;
        for (int i = 0; i < kStates; ++i) s += M[i][j] * x[i];
        next[j] = s;
    }
    x = next;
}

}  // namespace TwoLocus
