/*
 * Supplies the F2 tables: expected class shares and, for a recombination fraction r, the
 * probability of a joint genotype class and the recombinant share inside it. The pair type picks a
 * row. A row of probabilities sums to 1, except the sex tables of type 3 in sex 1 and type 4 in
 * sex 2, which stay zero. Nocrosslinkage calls SexProRem to overwrite the sex tables for a new r
 * before it reads them.
 */
#include "linkage/NocrossF2.h"

void NocrossF2::Pro() {
    _exp_cod = {0.25, 0.5, 0.25};
    _exp_dom1 = {0.75, 0.25};
    _exp_dom2 = {0.75, 0.25};
}

void NocrossF2::ProRem(double r) {
    const double q = r / 4.0, s = (1.0 - r) / 4.0;
    std::vector<std::vector<double>>& p = _pair_prob;
    std::vector<std::vector<double>>& w = _pair_rec;
    p[0] = {s, q, 0.0, q, (1.0 - r) / 2.0, q, 0.0, q, s};
    w[0] = {0, 1, 0, 1, 0, 1, 0, 1, 0};
    p[1] = {0.25, 0.0, 0.5 - q, q, q, s};
    // The third class merges (1 - r) / 2 with a recombinant q, which gives 0.5 - q; its
    // recombinant share at r = 0.2 is 0.05 / 0.45 = 0.111.
    w[1] = {r, 0.0, q / (0.5 - q), 1.0, 1.0, 0.0};
    p[2] = {q, s, 0.5 - q, q, 0.25, 0.0};
    w[2] = {1.0, 0.0, q / (0.5 - q), 1.0, r, 0.0};
    for (int t = 3; t <= 4; ++t) {
        p[t] = {0.75 - q, q, q, s};
        w[t] = {(r / 2.0) / (0.75 - q), 1.0, 1.0, 0.0};
    }
    for (int t = 5; t <= 6; ++t) {
        p[t] = {0.5, 0.25, 0.25, 0.0};
        w[t] = {r, r, r, 0.0};
    }
}

void NocrossF2::SexProRem(double r) {
    const double h = r / 2.0, g = (1.0 - r) / 2.0;
    std::vector<std::vector<double>>& p1 = _sex_pair_prob_1;
    std::vector<std::vector<double>>& w1 = _sex_pair_rec_1;
    std::vector<std::vector<double>>& p2 = _sex_pair_prob_2;
    std::vector<std::vector<double>>& w2 = _sex_pair_rec_2;
    p1[0] = {g, h, 0, h, g, 0, 0, 0, 0};
    w1[0] = {0, 1, 0, 1, 0, 0, 0, 0, 0};
    p2[0] = {0, 0, 0, 0, g, h, 0, h, g};
    w2[0] = {0, 0, 0, 0, 0, 1, 0, 1, 0};
    p1[1] = {0.5, 0, 0.5, 0, 0, 0};
    w1[1] = {r, 0, r, 0, 0, 0};
    p2[1] = {0, 0, g, h, h, g};
    w2[1] = {0, 0, 0, 1, 1, 0};
    p1[2] = {h, g, g, h, 0, 0};
    w1[2] = {1, 0, 0, 1, 0, 0};
    p2[2] = {0, 0, 0.5, 0, 0.5, 0};
    w2[2] = {0, 0, r, 0, r, 0};
    p1[3] = {0, 0, 0, 0};
    w1[3] = {0, 0, 0, 0};
    p2[3] = {g, h, h, g};
    w2[3] = {0, 1, 1, 0};
    p1[4] = {g, h, h, g};
    w1[4] = {0, 1, 1, 0};
    p2[4] = {0, 0, 0, 0};
    w2[4] = {0, 0, 0, 0};
    p1[5] = {0.5, 0.5, 0, 0};
    w1[5] = {r, r, 0, 0};
    p2[5] = {0.5, 0, 0.5, 0};
    w2[5] = {r, 0, r, 0};
    p1[6] = {0.5, 0, 0.5, 0};
    w1[6] = {r, 0, r, 0};
    p2[6] = {0.5, 0.5, 0, 0};
    w2[6] = {r, r, 0, 0};
}
