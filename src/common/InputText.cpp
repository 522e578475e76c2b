#include "common/InputText.h"

#include "common/StrFunc.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace InputText {

std::string shown(const std::string& word) { return word.size() <= 40 ? word : word.substr(0, 40) + "..."; }

bool parse_number(const std::string& word, double& v) {
    // Hexadecimal, "inf", "nan" and words such as "11.93kg" or "NA" are no
    // numbers of an input file.
    if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    if (word.find_first_of("0123456789") == std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size();
}

bool parse_count(const std::string& word, long& v, long max) {
    std::size_t i = !word.empty() && word[0] == '+' ? 1 : 0;
    if (i == word.size()) return false;
    long n = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') return false;
        if (n > (max - (c - '0')) / 10) return false;  // would pass max
        n = n * 10 + (c - '0');
    }
    v = n;
    return true;
}

InputFile::InputFile(std::string path, std::string what) : _path(std::move(path)), _what(std::move(what)) {}

bool InputFile::load() {
    std::ifstream in(_path, std::ios::binary);
    if (!in) return false;
    _text.clear();
    std::size_t line_len = 0;
    long line_no = 1;
    bool after_cr = false;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize k = 0; k < n; ++k) {
            const char c = buf[k];
            if (c == '\n' && after_cr) {  // the LF of a CR LF: already ended
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c == '\n' || c == '\r') {
                _text += '\n';
                line_len = 0;
                ++line_no;
                continue;
            }
            if (++line_len > MAX_LINE_LEN) {
                throw "Line " + std::to_string(line_no) + " of the " + _what + " \"" + _path + "\" is longer than " +
                    std::to_string(MAX_LINE_LEN) + " characters!";
            }
            _text += c;
        }
    }
    if (_text.compare(0, 3, "\xEF\xBB\xBF") == 0) _text.erase(0, 3);
    str(_text);
    return true;
}

long InputFile::line_at(std::streamoff pos) const {
    const std::size_t end = pos < 0 ? _text.size() : std::min(_text.size(), static_cast<std::size_t>(pos));
    return 1 + static_cast<long>(std::count(_text.begin(), _text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

long InputFile::line() {
    const std::ios::iostate state = rdstate();
    clear();
    const std::streamoff pos = tellg();
    setstate(state);
    // Right after a line was read the stream stands at the start of the next.
    long n = line_at(pos);
    if (pos > 0 && static_cast<std::size_t>(pos) <= _text.size() && _text[static_cast<std::size_t>(pos) - 1] == '\n')
        --n;
    return n;
}

std::string where(std::istream& in, const std::string& what) {
    if (auto* f = dynamic_cast<InputFile*>(&in)) {
        return " in line " + std::to_string(f->line()) + " of the " + f->what() + " \"" + f->path() + "\"";
    }
    return " in " + what;
}

void check_name(std::istream& in, const std::string& what, const std::string& name) {
    if (name.size() > MAX_NAME_LEN) {
        throw "The name \"" + shown(name) + "\"" + where(in, what) + " is longer than " +
            std::to_string(MAX_NAME_LEN) + " characters!";
    }
}

long count_value(std::istream& in, const std::string& what, const std::string& keyword, const std::string& word) {
    // A negative whole number is read as one, for the caller's own range check.
    const bool negative = !word.empty() && word[0] == '-';
    long v = 0;
    if (!parse_count(negative ? word.substr(1) : word, v) || (negative && word.size() > 1 && word[1] == '+')) {
        throw "Invalid count \"" + shown(word) + "\" after \"" + keyword + "\"" + where(in, what) +
            ": a count is a whole number not above 2147483647!";
    }
    return negative ? -v : v;
}

void check_once(std::istream& in, const std::string& what, std::string& keys, const std::string& key,
                const std::string& word) {
    const std::string mark = " " + key + " ";
    if (keys.find(mark) != std::string::npos) {
        throw "The key word \"" + word + "\" is given twice" + where(in, what) + "!";
    }
    keys += mark;
}

}  // namespace InputText

std::string InputText::upper(std::string s) {
    StrFunc::to_upper(s);
    return s;
}

std::vector<std::string> InputText::words(const std::string& text) {
    std::vector<std::string> tokens;
    StrFunc::split_string(text, tokens, StrFunc::STD_DELIMITERS);
    return tokens;
}

std::vector<std::string> InputText::rest_of_line(std::istream& in, bool to_upper) {
    std::string rest;
    std::getline(in, rest);
    if (to_upper) StrFunc::to_upper(rest);
    return words(rest);
}
