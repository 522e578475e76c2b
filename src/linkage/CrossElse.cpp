/*
 * Computes the genotype distribution of a population by starting from the F1 and applying one
 * transition per generation of _gen_path, which ReadConfig must have filled. Pro does this for one
 * locus and gives the expected shares of the segregation filter. ProRem does it for two loci at
 * recombination fraction r, pools the outcome into the seven pair types and, for population types
 * 3, 4 and 5, sets the recombinant share of the classes.
 */
#include "linkage/CrossElse.h"

#include "common/TwoLocus.h"

void CrossElse::Pro() {
    static const std::vector<std::vector<double>> self = {{1, 0, 0}, {0.25, 0.5, 0.25}, {0, 0, 1}};
    static const std::vector<std::vector<double>> bc1 = {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}};
    static const std::vector<std::vector<double>> bc2 = {{0, 1, 0}, {0, 0.5, 0.5}, {0, 0, 1}};
    // The F1 is wholly heterozygous; shares are in the order P1, F1, P2. One selfing gives 0.25,
    // 0.5, 0.25, hence 0.75 and 0.25 for either dominant class below.
    std::vector<double> f = {0.0, 1.0, 0.0};
    for (const std::vector<int>& run : _gen_path) {
        const std::vector<std::vector<double>>* M = run[0] == 1 ? &self : run[0] == 2 ? &bc1 : run[0] == 3 ? &bc2 : nullptr;
        if (!M) continue;
        std::vector<std::vector<double>> m = *M;
        for (int k = 0; k < run[1]; ++k) f = MatrixMultiply(f, m);
    }
    _exp_cod = f;
    _exp_dom1 = {f[0] + f[1], f[2]};
    _exp_dom2 = {f[2] + f[1], f[0]};
}

void CrossElse::ProRem(double r) {
    // Path codes 1, 2 and 3: selfing, backcross to P1, backcross to P2.
    TwoLocus::Step steps[3];
    for (long s = 0; s < 3; ++s) TwoLocus::step_matrix(s, r, steps[s]);
    TwoLocus::State p{};
    p[4] = 1.0;
    for (const std::vector<int>& run : _gen_path) {
        if (run[0] < 1 || run[0] > 3) continue;
        for (int k = 0; k < run[1]; ++k) TwoLocus::advance(p, steps[run[0] - 1]);
    }
    // p[4] and p[5] are the two phases of the double heterozygote, which no genotype code tells
    // apart, so ten states become nine classes, indexed by first locus times 3 plus second.
    const double q[9] = {p[0], p[1], p[2], p[3], p[4] + p[5], p[6], p[7], p[8], p[9]};
    _pair_prob.clear();
    _pair_prob.push_back({q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]});
    _pair_prob.push_back({q[0] + q[1], q[2], q[3] + q[4], q[5], q[6] + q[7], q[8]});
    _pair_prob.push_back({q[1] + q[2], q[0], q[4] + q[5], q[3], q[7] + q[8], q[6]});
    _pair_prob.push_back({q[0] + q[1] + q[3] + q[4], q[2] + q[5], q[6] + q[7], q[8]});
    _pair_prob.push_back({q[4] + q[5] + q[7] + q[8], q[3] + q[6], q[1] + q[2], q[0]});
    _pair_prob.push_back({q[1] + q[2] + q[4] + q[5], q[0] + q[3], q[7] + q[8], q[6]});
    _pair_prob.push_back({q[3] + q[4] + q[6] + q[7], q[5] + q[8], q[0] + q[1], q[2]});

    std::vector<std::vector<double>>& w = _pair_rec;
    // A backcross individual carries one F1 gamete that can show a crossover, so a weight is 0, 1
    // or, where pooling mixes both kinds, r.
    if (_popu_type == 4) {
        w[0][1] = w[0][3] = 1.0;
        w[1][0] = w[1][2] = r;
        w[2][0] = w[2][3] = 1.0;
        w[4][1] = w[4][2] = 1.0;
        w[5][0] = w[5][1] = r;
        w[6][0] = w[6][2] = r;
    } else if (_popu_type == 5) {
        w[0][5] = w[0][7] = 1.0;
        w[1][3] = w[1][4] = 1.0;
        w[2][2] = w[2][4] = r;
        w[3][1] = w[3][2] = 1.0;
        w[5][0] = w[5][2] = r;
        w[6][0] = w[6][1] = r;
    } else if (_popu_type == 3) {
        // Two F1 gametes per individual: the expected share of recombinant
        // gametes among them, given the class.
        const double pool4 = 2.0 * r / (3.0 - 2.0 * r + r * r);
        const double pool5 = r * (2.0 + r) / (2.0 + r * r);
        const double h = r * (1.0 + r) / (2.0 * (r * r - r + 1.0));
        // At r = 0.2 a double heterozygote gets the weight 0.04 / (0.64 + 0.04), about 0.059.
        w[0] = {0.0, 0.5, 1.0, 0.5, r * r / ((1.0 - r) * (1.0 - r) + r * r), 0.5, 1.0, 0.5, 0.0};
        w[1] = {r / (1.0 + r), 1.0, h, 0.5, 1.0 / (2.0 - r), 0.0};
        w[2] = {1.0 / (2.0 - r), 0.0, h, 0.5, r / (1.0 + r), 1.0};
        for (int t = 3; t <= 4; ++t) w[t] = {pool4, 1.0 / (2.0 - r), 1.0 / (2.0 - r), 0.0};
        for (int t = 5; t <= 6; ++t) w[t] = {pool5, r / (1.0 + r), r / (1.0 + r), 1.0};
    }
}
