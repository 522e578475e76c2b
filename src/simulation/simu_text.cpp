/*
 * Turns parameter text into values: rest_of_line takes a line from the stream, value_line cuts it
 * into pieces, and whole or real converts one piece to a bounded number.
 */
#include "simulation/simu_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/StrFunc.h"

namespace simu_text {

std::string upper(std::string s) {
    StrFunc::to_upper(s);
    return s;
}

long whole(const std::string& piece) {
    errno = 0;
    // Digits beyond 64 bits make strtoll return its own extreme, so the tests below still catch
    // them: 99999999999999999999 yields 2147483647.
    const long long v = std::strtoll(piece.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<long>(v);
}

double real(const std::string& piece) {
    const double v = std::strtod(piece.c_str(), nullptr);
    // Overflow ends here too: 1e999 becomes infinity and is thrown as a std::string.
    if (!std::isfinite(v)) throw "Invalid number \"" + piece + "\" in the parameter setting file!";
    return v;
}

std::string rest_of_line(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::vector<std::string> value_line(std::istream& in) {
    std::vector<std::string> pieces;
    StrFunc::split_string(rest_of_line(in), pieces, " ,\t;\n\r");
    return pieces;
}

bool quoted(const std::string& text, std::string& name) {
    const std::size_t a = text.find('"');
    const std::size_t b = text.rfind('"');
    // A lone quote gives a == b; name is then left unchanged.
    if (a == std::string::npos || a == b) return false;
    name = text.substr(a + 1, b - a - 1);
    return true;
}

std::string S(long v) { return std::to_string(v); }

}  // namespace simu_text
