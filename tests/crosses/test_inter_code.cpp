// Centred additive codes for products of codes: the centre and scale of each
// design, worked by hand from its genotype frequencies.
#include <gtest/gtest.h>

#include <vector>

#include "data/InterCode.h"
#include "engine/HeritFunc.h"

namespace {

using Vec = std::vector<double>;

InterCode::Centre of_path(std::vector<long> path) { return InterCode::of_freq(HeritFunc::cross_freq({path}, {1.0})); }

}  // namespace

// Frequencies {QQ, Qq, qq} and the code mean P(QQ) - P(qq):
// backcross to P1 {1/2, 1/2, 0}: mean 1/2, codes 1, 0 -> range 1, scale 2;
// to P2 {0, 1/2, 1/2}: mean -1/2, scale 2; BC1 then selfing {5/8, 1/4, 1/8}:
// mean 1/2, codes 1, 0, -1 -> scale 1; DH, F2 and a RIL path: mean 0, scale 1.
TEST(InterCode, CentreOfEveryDesign) {
    const struct {
        std::vector<long> path;
        double mean, scale;
        bool identity;
    } cases[] = {
        {{1}, 0.5, 2.0, false},       {{2}, -0.5, 2.0, false},     {{-3}, 0.5, 2.0, false},
        {{1, 0}, 0.5, 1.0, false},    {{1, 1}, 0.75, 2.0, false},  {{-1}, 0.0, 1.0, true},
        {{0}, 0.0, 1.0, true},        {{0, 0, 0, 0, 0, 0}, 0.0, 1.0, true},
    };
    for (const auto& c : cases) {
        const InterCode::Centre k = of_path(c.path);
        EXPECT_NEAR(k.mean, c.mean, 1e-15) << c.path.size();
        EXPECT_DOUBLE_EQ(k.scale, c.scale);
        EXPECT_EQ(k.identity(), c.identity);
    }
}

// A backcross pair: the products of 2 x code - 1, so that P1 type with P1
// type and heterozygote with heterozygote give +1, mixed classes -1; a
// triplet likewise. Missing genotypes (probabilities) keep their expectation:
// code 0.75 -> 0.5.
TEST(InterCode, BackcrossProducts) {
    const InterCode::Centre bc = of_path({1});
    const Vec a = {1, 1, 0, 0, 0.75}, b = {1, 0, 1, 0, 1}, d = {0, 1, 1, 1, 1};
    Vec out;
    InterCode::product(bc, a, b, out);
    EXPECT_EQ(out, (Vec{1, -1, -1, 1, 0.5}));
    InterCode::product(bc, a, b, d, out);
    EXPECT_EQ(out, (Vec{-1, -1, -1, 1, 0.5}));
    // A centred design: the plain products.
    InterCode::product(InterCode::Centre{}, a, b, out);
    EXPECT_EQ(out, (Vec{1, 0, 0, 0, 0.75}));
    EXPECT_THROW(InterCode::product(bc, a, Vec{1.0}, out), const char*);
}

// The variance of a centred code: scale^2 x share x variance of the code. For
// a backcross 4 x 0.25 = 1 (a +1/-1 code); with an environment's share x,
// x. A centred design keeps its own coefficient.
TEST(InterCode, VarianceCoefficient) {
    const Vec freq = HeritFunc::cross_freq({{1}}, {1.0});
    const InterCode::Centre bc = InterCode::of_freq(freq);
    const double v1 = HeritFunc::add_coeff(freq, 1.0);
    EXPECT_DOUBLE_EQ(v1, 0.25);
    EXPECT_DOUBLE_EQ(InterCode::centred_coeff(bc, HeritFunc::add_coeff(freq, 1.0), v1, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(InterCode::centred_coeff(bc, HeritFunc::add_coeff(freq, 0.4), v1, 0.4), 0.4);
    const Vec f2 = HeritFunc::cross_freq({{0}}, {1.0});
    EXPECT_DOUBLE_EQ(InterCode::centred_coeff(InterCode::of_freq(f2), 0.123, 0.5, 0.3), 0.123);
}
