/*
 * Gives doubled-haploid lines their one-locus shares and their two-locus probabilities and
 * recombinant weights, leaving the heterozygous classes at the zero set by Initialize.
 */
#include "linkage/CrossDH.h"

// Two cells of each table hold n and two hold c, so 2n + 2c must be 1: at r = 0.1 a
// doubled-haploid line has 2 * 0.45 + 2 * 0.05.
void fill_homozygous_pairs(std::vector<std::vector<double>>& p, double n, double c) {
    p[0][0] = p[0][8] = n;
    p[0][2] = p[0][6] = c;
    p[1][0] = p[1][5] = n;
    p[1][1] = p[1][4] = c;
    p[2][1] = p[2][4] = n;
    p[2][0] = p[2][5] = c;
    for (int t = 3; t <= 4; ++t) {
        p[t][0] = p[t][3] = n;
        p[t][1] = p[t][2] = c;
    }
    for (int t = 5; t <= 6; ++t) {
        p[t][1] = p[t][2] = n;
        p[t][0] = p[t][3] = c;
    }
}

void CrossDH::ProRem(double r) {
    fill_homozygous_pairs(_pair_prob, (1.0 - r) / 2.0, r / 2.0);
    // A line carries one meiosis: its recombinant classes are wholly recombinant.
    _pair_rec[0][2] = _pair_rec[0][6] = 1.0;
    _pair_rec[1][1] = _pair_rec[1][4] = 1.0;
    _pair_rec[2][0] = _pair_rec[2][5] = 1.0;
    for (int t = 3; t <= 4; ++t) _pair_rec[t][1] = _pair_rec[t][2] = 1.0;
    for (int t = 5; t <= 6; ++t) _pair_rec[t][0] = _pair_rec[t][3] = 1.0;
}

void CrossDH::Pro() {
    _exp_cod[0] = _exp_cod[2] = 0.5;
    _exp_dom1 = {0.5, 0.5};
    _exp_dom2 = {0.5, 0.5};
}
