#include "common/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "common/InputText.h"

namespace DecimalText {

namespace {

// Exponents beyond this are no trait values: they leave the exact path.
constexpr long MAX_EXP = 100000;

void normalise(Decimal& d) {
    const std::size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d = Decimal();
        return;
    }
    d.digits.erase(0, lead);
    const std::size_t last = d.digits.find_last_not_of('0');
    d.exp += static_cast<long>(d.digits.size() - 1 - last);
    d.digits.erase(last + 1);
}

// The digits of d written down to the exponent e (e <= d.exp).
std::string aligned(const Decimal& d, long e) {
    std::string s = d.digits;
    s.append(static_cast<std::size_t>(d.exp - e), '0');
    return s;
}

// -1, 0 or 1 as |a| is below, equal to or above |b| (same length strings
// are compared as text; a longer one is larger, neither has leading zeros).
int compare_magnitude(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string add_digits(const std::string& a, const std::string& b) {
    std::string out(std::max(a.size(), b.size()) + 1, '0');
    int carry = 0;
    std::size_t i = a.size(), j = b.size(), k = out.size();
    while (k > 0) {
        int s = carry;
        if (i > 0) s += a[--i] - '0';
        if (j > 0) s += b[--j] - '0';
        out[--k] = static_cast<char>('0' + s % 10);
        carry = s / 10;
    }
    return out;
}

// a - b for |a| >= |b|.
std::string subtract_digits(const std::string& a, const std::string& b) {
    std::string out(a.size(), '0');
    int borrow = 0;
    std::size_t i = a.size(), j = b.size();
    while (i > 0) {
        int s = (a[--i] - '0') - borrow - (j > 0 ? b[--j] - '0' : 0);
        borrow = s < 0 ? 1 : 0;
        if (s < 0) s += 10;
        out[i] = static_cast<char>('0' + s);
    }
    return out;
}

}  // namespace

bool parse(std::string_view t, Decimal& d) {
    d = Decimal();
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.neg = t[i++] == '-';
    bool any = false, point = false;
    long frac = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!d.digits.empty() || c != '0') d.digits.push_back(c);
            if (point) ++frac;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    long e = 0;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return false;
        ++i;
        bool eneg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
        if (i == t.size()) return false;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            e = e * 10 + (t[i] - '0');
            if (e > MAX_EXP) return false;
        }
        if (eneg) e = -e;
    }
    d.exp = e - frac;
    normalise(d);
    return true;
}

Decimal scaled(long long k, long exp) {
    Decimal d;
    d.neg = k < 0;
    // The magnitude as unsigned: the most negative k has no positive twin.
    unsigned long long m = k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    d.digits = std::to_string(m);
    d.exp = exp;
    normalise(d);
    return d;
}

Decimal sum(const Decimal& a, const Decimal& b) {
    if (a.zero()) return b;
    if (b.zero()) return a;
    const long e = std::min(a.exp, b.exp);
    const std::string x = aligned(a, e), y = aligned(b, e);
    Decimal r;
    r.exp = e;
    if (a.neg == b.neg) {
        r.neg = a.neg;
        r.digits = add_digits(x, y);
    } else {
        const int c = compare_magnitude(x, y);
        if (c == 0) return Decimal();
        r.neg = c > 0 ? a.neg : b.neg;
        r.digits = c > 0 ? subtract_digits(x, y) : subtract_digits(y, x);
    }
    normalise(r);
    return r;
}

Decimal difference(const Decimal& a, const Decimal& b) {
    Decimal nb = b;
    if (!nb.zero()) nb.neg = !nb.neg;
    return sum(a, nb);
}

double to_double(const Decimal& d) {
    if (d.zero()) return 0.0;
    std::string s;
    s.reserve(d.digits.size() + 24);
    if (d.neg) s.push_back('-');
    s += d.digits;
    s.push_back('e');
    s += std::to_string(d.exp);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Beyond the range of doubles: the infinity or zero strtod gives.
    if (r.ec != std::errc()) v = std::strtod(s.c_str(), nullptr);
    return v;
}

std::string text(const Decimal& d) {
    if (d.zero()) return "0";
    const long n = static_cast<long>(d.digits.size());
    std::string s = d.neg ? "-" : "";
    if (d.exp > 40 || d.exp < -(n + 40)) {
        s += d.digits + "e" + std::to_string(d.exp);
    } else if (d.exp >= 0) {
        s += d.digits;
        s.append(static_cast<std::size_t>(d.exp), '0');
    } else if (-d.exp < n) {
        s += d.digits.substr(0, static_cast<std::size_t>(n + d.exp)) + "." +
            d.digits.substr(static_cast<std::size_t>(n + d.exp));
    } else {
        s += "0.";
        s.append(static_cast<std::size_t>(-d.exp - n), '0');
        s += d.digits;
    }
    return s;
}

namespace {

// The text as m x 10^e with |m| below 10^18, without allocating; false for
// longer digit strings and anything parse would refuse or take apart.
bool small_parse(const std::string& t, long long& m, long& e) {
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    bool any = false, point = false;
    int digits = 0;
    long frac = 0;
    m = 0;
    for (; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch >= '0' && ch <= '9') {
            any = true;
            if (m != 0 || ch != '0') {
                if (++digits > 18) return false;
                m = m * 10 + (ch - '0');
            }
            if (point) ++frac;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            return false;  // exponents and the rest: the general path
        }
    }
    if (!any) return false;
    e = -frac;
    if (neg) m = -m;
    return true;
}

// 10^k exactly as a double, 0 <= k <= 22.
double exact_power(long k) {
    double p = 1.0;
    for (long i = 0; i < k; ++i) p *= 10.0;
    return p;
}

}  // namespace

double minus(const std::string& t, const Decimal& c) {
    if (c.zero()) return InputText::text_to_double(t);
    // Most values and constants have few digits: their difference is then a
    // whole number of units below 2^53, whose double is exactly rounded by
    // one multiplication or division by an exact power of ten.
    long long m = 0;
    long e = 0;
    if (c.digits.size() <= 18 && small_parse(t, m, e)) {
        long long cm = std::stoll(c.digits);
        if (c.neg) cm = -cm;
        const long lo = std::min(e, c.exp);
        const long up = std::max(e - lo, c.exp - lo);
        if (up <= 18) {
            __int128 a = m, b = cm;
            for (long k = lo; k < e; ++k) a *= 10;
            for (long k = lo; k < c.exp; ++k) b *= 10;
            const __int128 d = a - b;
            const __int128 limit = static_cast<__int128>(1) << 53;
            if (d < limit && d > -limit && lo >= -22 && lo <= 22) {
                const double dv = static_cast<double>(static_cast<long long>(d));
                return lo < 0 ? dv / exact_power(-lo) : dv * exact_power(lo);
            }
        }
    }
    Decimal v;
    if (!parse(t, v)) return InputText::text_to_double(t) - to_double(c);
    return to_double(difference(v, c));
}

}  // namespace DecimalText
