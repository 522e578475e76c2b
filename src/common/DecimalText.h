// Exact sums and differences of numbers given as decimal texts, so that a
// constant can be taken off trait values without the rounding of binary
// floating point: a value and its constant that agree in their leading
// digits leave the same deviation whatever the constant is.
#ifndef VARNEX_COMMON_DECIMALTEXT_H
#define VARNEX_COMMON_DECIMALTEXT_H

#include <string>
#include <string_view>

namespace DecimalText {

// The value (-1)^neg x digits x 10^exp; digits hold no leading or trailing
// zero, and zero is the empty digit string (never negative).
struct Decimal {
    bool neg = false;
    std::string digits;
    long exp = 0;

    bool zero() const { return digits.empty(); }
};

// True when the whole text is a finite decimal number (an optional sign,
// digits with an optional point, an optional exponent); d receives it.
bool parse(std::string_view text, Decimal& d);

// k x 10^exp.
Decimal scaled(long long k, long exp);

Decimal sum(const Decimal& a, const Decimal& b);
Decimal difference(const Decimal& a, const Decimal& b);

// The correctly rounded double (infinite beyond the range of doubles).
double to_double(const Decimal& d);

// The number written out in plain positional notation ("-12.5", "0.003",
// "1200"), or as digits and an exponent where that would run long.
std::string text(const Decimal& d);

// The double nearest to text - c, exact in decimal; where the text is no
// plain decimal number, the difference of the doubles.
double minus(const std::string& text, const Decimal& c);

}  // namespace DecimalText

#endif
