// Small text helpers of the simulators' parameter-file readers.
#ifndef VARNEX_SIMULATION_SIMU_TEXT_H
#define VARNEX_SIMULATION_SIMU_TEXT_H

#include <istream>
#include <string>
#include <vector>

namespace simu_text {

std::string upper(std::string s);
// The leading whole number of a piece (sign and digits), held in 32 bits;
// a piece without leading digits reads as 0, a value beyond 32 bits as the
// nearest 32-bit bound.
long whole(const std::string& piece);
// A decimal real; a piece without a number reads as 0. NaN and infinities are
// refused, since they would pass every range check unnoticed.
double real(const std::string& piece);
// The rest of the current line split at blanks, commas, tabs and semicolons.
std::vector<std::string> value_line(std::istream& in);
// The rest of the current line as it stands.
std::string rest_of_line(std::istream& in);
// The text between the first and the last double quote; false without two.
bool quoted(const std::string& text, std::string& name);
std::string S(long v);

}  // namespace simu_text

#endif
