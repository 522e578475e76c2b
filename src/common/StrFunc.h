// Text helpers used by every file reader: tokenising, case folding (ASCII
// only), case-free search and moving a stream forward to a keyword.
#ifndef VARNEX_COMMON_STRFUNC_H
#define VARNEX_COMMON_STRFUNC_H

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace StrFunc {

// The standard separators: blank, comma, tab, semicolon, newline.
extern const char* const STD_DELIMITERS;

long split_string(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);
// The tokens of split_string at the standard separators, as views into text.
void split_views(std::string_view text, std::vector<std::string_view>& tokens);
std::string get_sub_str(const std::string& text, long i);
void to_upper(std::string& text);
void to_lower(std::string& text);
bool StrEqual(const std::string& a, const std::string& b, bool ignore_case);
bool StrVecEqual(const std::vector<std::string>& a, const std::vector<std::string>& b, long start);
int first_find(const std::vector<char>& chars, char c);
std::string first_string(const std::string& text, char c);
std::string last_string(const std::string& text, char c);
bool str_within_quto(const std::string& text, std::string& result);
std::vector<std::string>::const_iterator find(const std::vector<std::string>& list, const std::string& text);
std::string::const_iterator find(const std::string& text, char c);
// Moves in just past the next word whose first token (split at the standard
// separators) equals keyword in any case; a word whose first token is "#"
// skips the rest of its line. False, with in failed at its end, when none
// does. A loaded input file is searched in its text, without reading words.
bool goto_str(std::istream& in, const std::string& keyword);
// The same on text from position pos: pos is left just past the word found
// (true) or at the end of the text (false).
bool goto_str(std::string_view text, std::size_t& pos, const std::string& keyword);
void rewind_if(std::istream& in);

}  // namespace StrFunc

#endif
