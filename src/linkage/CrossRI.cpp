/*
 * Sets the one-locus shares and class probabilities of recombinant inbred lines; at r = 0.5 both n
 * and c become 0.25.
 */
#include "linkage/CrossRI.h"

#include "linkage/CrossDH.h"

void CrossRI::ProRem(double r) { fill_homozygous_pairs(_pair_prob, 1.0 / (2.0 * (1.0 + 2.0 * r)), r / (1.0 + 2.0 * r)); }

void CrossRI::Pro() {
    _exp_cod[0] = _exp_cod[2] = 0.5;
    _exp_dom1 = {0.5, 0.5};
    _exp_dom2 = {0.5, 0.5};
}
