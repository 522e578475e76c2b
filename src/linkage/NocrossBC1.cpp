/*
 * Fills expected class shares of 1:1 and pair tables whose four set probabilities sum to 1.
 */
#include "linkage/NocrossBC1.h"

void NocrossBC1::Pro() {
    _exp_cod[0] = 0.5;
    _exp_cod[1] = 0.5;
}

void NocrossBC1::ProRem(double r) {
    _pair_prob[0][0] = _pair_prob[0][4] = (1.0 - r) / 2.0;
    _pair_prob[0][1] = _pair_prob[0][3] = r / 2.0;
    _pair_rec[0][1] = _pair_rec[0][3] = 1.0;
}
