// Exact decimal sums and differences of number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/DecimalText.h"

namespace {

// A text that fails to parse is recorded as a test failure but doesn't stop the test, so d is
// returned all the same.
DecimalText::Decimal D(const std::string& t) {
    DecimalText::Decimal d;
    EXPECT_TRUE(DecimalText::parse(t, d)) << t;
    return d;
}

}  // namespace

// Equal values are written alike: no plus sign, no needless zeros and no minus on zero. Moderate
// exponents are written out, as 1.5e3 becomes 1500, but 1e60 and 123e-60 keep theirs.
TEST(DecimalText, ParsesAndWritesNumbers) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},        {"-0.000", "0"},        {"+12.50", "12.5"},   {"007.25", "7.25"},
        {".5", "0.5"},     {"5.", "5"},            {"-0.0031", "-0.0031"}, {"1.5e3", "1500"},
        {"25E-4", "0.0025"}, {"-1e-2", "-0.01"},  {"1200", "1200"},     {"1e60", "1e60"},
        {"123e-60", "123e-60"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalText::text(D(c.in)), c.out) << c.in;
    DecimalText::Decimal d;
    // A number needs a digit in its mantissa and, after an e, a digit in its exponent. An exponent
    // as large as 999999 is refused too.
    for (const char* bad : {"", ".", "-", "1e", "1e+", "e5", "1.2.3", "12a", "NaN", "inf", "0x10", "1e999999"})
        EXPECT_FALSE(DecimalText::parse(bad, d)) << bad;
}

// The sum of 1e20 and 1 has 21 digits, more than a long long holds and finer than a double
// resolves at that size, so arithmetic in either type would miss it.
TEST(DecimalText, SumsAndDifferencesAreExact) {
    const struct {
        const char *a, *b, *sum, *diff;
    } cases[] = {
        {"1.25", "2.5", "3.75", "-1.25"},
        {"999.99", "0.01", "1000", "999.98"},
        {"-3", "3", "0", "-6"},
        {"0.1", "-0.3", "-0.2", "0.4"},
        {"14000000012.34", "-14000000000", "12.34", "28000000012.34"},
        {"1e20", "1", "100000000000000000001", "99999999999999999999"},
        {"0", "-7.5", "-7.5", "7.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalText::text(DecimalText::sum(D(c.a), D(c.b))), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(DecimalText::text(DecimalText::difference(D(c.a), D(c.b))), c.diff) << c.a << " - " << c.b;
    }
    EXPECT_EQ(DecimalText::text(DecimalText::scaled(-1234, -3)), "-1.234");
    // The magnitude of the smallest long long is 2^63, one more than the largest long long, so
    // negating it in that type would overflow.
    EXPECT_EQ(DecimalText::text(DecimalText::scaled(std::numeric_limits<long long>::min(), 0)),
              "-9223372036854775808");
}

TEST(DecimalText, DifferenceFromALargeConstantIsTheDeviationsDouble) {
    // In binary the value 1.4e10 + 12.34 keeps 12.34 only to about 2e-6; the
    // decimal difference is the double of 12.34 itself.
    const DecimalText::Decimal c = D("14000000000");
    EXPECT_EQ(DecimalText::minus("14000000012.34", c), 12.34);
    EXPECT_NE(std::stod("14000000012.34") - 14000000000.0, 12.34);
    EXPECT_EQ(DecimalText::minus("13999999999.9", c), -0.1);
    // A default-made Decimal acts as zero.
    EXPECT_EQ(DecimalText::minus("3.5", DecimalText::Decimal()), 3.5);
    // A text that is no plain decimal: the difference of the doubles.
    EXPECT_TRUE(std::isinf(DecimalText::minus("1e400", c)));
    EXPECT_EQ(DecimalText::to_double(D("-2.5e-3")), -0.0025);
}

TEST(DecimalText, ShortAndLongDigitStringsGiveTheSameDouble) {
    // Few digits take a whole-number path, long ones and exponents the
    // general one: both are the correctly rounded difference.
    const char* values[] = {"12.345",          "-0.001",          "14000000012.34", "99999999999999999.9",
                            "123456789012345678.5", "1.5e3",      "0.000000000000000000000001", "7"};
    const char* centres[] = {"12", "-3.25", "14000000000", "1e-30", "123456789012345678", "0.1"};
    // Every value meets every centre, so short and long digit strings mix. For example,
    // 123456789012345678.5 minus 123456789012345678 is 0.5, although doubles of that size are 16
    // apart.
    for (const char* v : values)
        for (const char* c : centres)
            EXPECT_EQ(DecimalText::minus(v, D(c)), DecimalText::to_double(DecimalText::difference(D(v), D(c))))
                << v << " - " << c;
}
