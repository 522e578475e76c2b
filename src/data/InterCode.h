// Centred additive codes for the products of codes that stand for epistatic
// pairs and triplets.
//
// A locus's additive code is P(QQ) - P(qq): +1, 0 and -1 for the P1
// homozygote, the heterozygote and the P2 homozygote. Where a design's codes
// are not centred (a backcross has only +1 and 0), the product of two codes is
// not an interaction contrast: it carries both loci's main effects and only a
// part of the interaction. Pair and triplet columns are therefore formed from
// (code - mean) x scale, where mean is the design's expected code and scale
// maps the two extreme genotypes present to +1 and -1, so that a backcross
// pair's AA means what it means in a DH or RIL population (P1 type +1, the
// other genotype -1). Designs with centred codes (DH, RIL, F2, IF2, RIX) get
// mean 0 and scale 1: their columns are the plain products.
#ifndef VARNEX_DATA_INTERCODE_H
#define VARNEX_DATA_INTERCODE_H

#include <vector>

class data;

namespace InterCode {

struct Centre {
    double mean = 0.0;
    double scale = 1.0;
    // Mean 0 and scale 1: the codes are used as they are.
    bool identity() const { return mean == 0.0 && scale == 1.0; }
    double operator()(double x) const { return (x - mean) * scale; }
};

// The centre of a design with genotype frequencies {QQ, Qq, qq}.
Centre of_freq(const std::vector<double>& freq);

// Genotype frequencies {QQ, Qq, qq} of a population's design (its cross
// paths and their weights); empty for a design without a bi-parental
// generation path. The SNP reader gives every homozygous design the doubled
// haploid path: there a backcross is told by its population word.
std::vector<double> design_freq(const data& d);

// The centre of the heterozygote indicator (1 for Qq, 0 for a homozygote:
// the SNP engines' dominance code) in a design with genotype frequencies
// {QQ, Qq, qq}: mean P(Qq) and scale 1, so that an AD or DD coefficient keeps
// its meaning while the dominance main effects, which the background holds,
// leave the product. A design without heterozygotes gets mean 0 and scale 1.
Centre of_dom_freq(const std::vector<double>& freq);

// The centre of a population's design (of design_freq; mean 0 and scale 1
// without frequencies).
Centre of_data(const data& d);

// out = centred a (a and out may be the same vector).
void centre(const Centre& c, const std::vector<double>& a, std::vector<double>& out);

// out = centred a x centred b, element by element (out may be a or b).
void product(const Centre& c, const std::vector<double>& a, const std::vector<double>& b,
             std::vector<double>& out);

// out = centred a x centred b x centred d.
void product(const Centre& c, const std::vector<double>& a, const std::vector<double>& b,
             const std::vector<double>& d, std::vector<double>& out);

// The variance coefficient of a centred code in an environment of share x,
// given the design's coefficient of the plain code, add_coeff (the variance
// of the plain code at x = 1): scale^2 x add_coeff(1). For a centred design
// this is the plain coefficient itself.
double centred_coeff(const Centre& c, double plain_at_x, double plain_at_1, double x);

}  // namespace InterCode

#endif
