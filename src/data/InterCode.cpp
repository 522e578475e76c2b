/*
 * Turns a population's genotype frequencies into a mean and a scale, and applies these to additive
 * codes before they are multiplied. design_freq gets the frequencies from the cross paths, of_freq
 * reduces them to a Centre, and centre and product use that element by element. Frequencies that
 * cannot be used give the default Centre, so the codes then pass through unchanged.
 */
#include "data/InterCode.h"

#include <cctype>
#include <cmath>
#include <string>

#include "data/data.h"
#include "engine/HeritFunc.h"

namespace InterCode {

namespace {

void check_sizes(std::size_t a, std::size_t b) {
    if (a != b) throw "Two vector mismatch! MatFunc::comp_product";
}

}  // namespace

Centre of_freq(const std::vector<double>& freq) {
    Centre c;
    if (freq.size() < 3) return c;
    // Codes +1, 0, -1 of the genotypes QQ, Qq, qq; those with a frequency
    // bound the range that the scale maps to [-1, +1].
    const double code[3] = {1.0, 0.0, -1.0};
    const double eps = 1e-12;
    double lo = 1.0, hi = -1.0, total = 0.0, mean = 0.0;
    for (int k = 0; k < 3; ++k) {
        // Absent genotypes stay out of the range: a backcross {0.5, 0.5, 0} has lo 0 and hi 1,
        // hence mean 0.5 and scale 2, which sends +1 to +1 and 0 to -1.
        if (!(freq[k] > eps)) continue;
        total += freq[k];
        mean += freq[k] * code[k];
        if (code[k] < lo) lo = code[k];
        if (code[k] > hi) hi = code[k];
    }
    // With a single genotype hi equals lo, and the scale would divide by zero.
    if (!(total > 0) || !(hi > lo)) return c;
    mean /= total;
    // A centred design keeps its codes exactly as they are.
    c.mean = std::fabs(mean) < eps ? 0.0 : mean;
    c.scale = 2.0 / (hi - lo);
    return c;
}

Centre of_dom_freq(const std::vector<double>& freq) {
    Centre c;
    if (freq.size() < 3) return c;
    const double total = freq[0] + freq[1] + freq[2];
    if (!(total > 0) || !(freq[1] > 1e-12)) return c;
    // {0.25, 0.5, 0.25} gives 0.5: a heterozygote becomes 0.5, a homozygote -0.5.
    c.mean = freq[1] / total;
    return c;
}

std::vector<double> design_freq(const data& d) {
    std::vector<std::vector<long>> paths = d.CrossInfo();
    if (d.popu_type() == 10 && paths.size() == 1) {
        std::string word = d._popu_name;
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "B1" || word == "BC1" || word == "BC") paths = {{1}};
        if (word == "B2" || word == "BC2") paths = {{2}};
        if (word == "RIB1" || word == "RIBC1") paths = {{-3}};
        if (word == "RIB2" || word == "RIBC2") paths = {{-4}};
    }
    std::vector<double> weights(paths.size());
    for (std::size_t u = 0; u < paths.size(); ++u) weights[u] = d.geno_rate(static_cast<long>(u));
    // The empty result makes of_data fall back to mean 0 and scale 1; exceptions of other types
    // pass through.
    try {
        return HeritFunc::cross_freq(paths, weights);
    } catch (const char*) {
        // Not a bi-parental generation path (multi-founder designs code their
        // own genotypes).
        return std::vector<double>();
    }
}

Centre of_data(const data& d) { return of_freq(design_freq(d)); }

void centre(const Centre& c, const std::vector<double>& a, std::vector<double>& out) {
    out.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = c(a[i]);
}

void product(const Centre& c, const std::vector<double>& a, const std::vector<double>& b,
             std::vector<double>& out) {
    // With equal sizes the resize leaves a and b intact when out is one of them, and each element
    // is read before it is overwritten.
    check_sizes(a.size(), b.size());
    out.resize(a.size());
    if (c.identity()) {
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
        return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = c(a[i]) * c(b[i]);
}

void product(const Centre& c, const std::vector<double>& a, const std::vector<double>& b,
             const std::vector<double>& d, std::vector<double>& out) {
    check_sizes(a.size(), b.size());
    check_sizes(a.size(), d.size());
    out.resize(a.size());
    if (c.identity()) {
        // The order of the plain products: (a b) d.
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i] * d[i];
        return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = c(a[i]) * c(b[i]) * c(d[i]);
}

double centred_coeff(const Centre& c, double plain_at_x, double plain_at_1, double x) {
    if (c.identity()) return plain_at_x;
    // Subtracting the mean leaves a variance alone, scaling multiplies it by scale squared: scale
    // 2, x 0.5 and plain_at_1 0.25 give 4 x 0.5 x 0.25 = 0.5.
    return c.scale * c.scale * x * plain_at_1;
}

}  // namespace InterCode
