#include "common/InputText.h"

#include "common/ErrorText.h"
#include "common/StrFunc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InputText {

std::string shown(const std::string& word) { return word.size() <= 40 ? word : word.substr(0, 40) + "..."; }

namespace {

// The correctly rounded double of a whole finite decimal text; false for any
// other text (a leading "+", blanks, overflow, infinities and NaN included),
// which std::strtod then reads.
bool plain_decimal(const char* b, const char* e, double& v) {
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

}  // namespace

bool only_number_chars(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    });
}

double text_to_double(const std::string& text) {
    double v = 0.0;
    if (plain_decimal(text.data(), text.data() + text.size(), v)) return v;
    return std::strtod(text.c_str(), nullptr);
}

std::string default_text(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

bool parse_number(const std::string& word, double& v) {
    // Hexadecimal, "inf", "nan" and words such as "11.93kg" or "NA" are no
    // numbers of an input file.
    if (word.empty() || !only_number_chars(word)) return false;
    if (std::none_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (plain_decimal(word.data(), word.data() + word.size(), v)) return true;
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

InputFile::InputFile(std::string path, std::string what)
    : std::istream(nullptr), _path(std::move(path)), _what(std::move(what)) {
    _buf.view(_text.view());
    rdbuf(&_buf);
}

std::streambuf::pos_type InputFile::TextBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
    const off_type fail = -1;
    if (!(which & std::ios_base::in)) return pos_type(fail);
    const off_type size = egptr() - eback();
    off_type base = 0;
    if (dir == std::ios_base::cur)
        base = gptr() - eback();
    else if (dir == std::ios_base::end)
        base = size;
    const off_type to = base + off;
    if (to < 0 || to > size) return pos_type(fail);
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
}

std::streambuf::pos_type InputFile::TextBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

bool InputFile::Text::map(const std::string& path) {
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    void* p = regular ? ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0)
                      : MAP_FAILED;
    ::close(fd);
    if (p == MAP_FAILED) return false;
    const char* const t = static_cast<const char*>(p);
    const std::size_t n = static_cast<std::size_t>(st.st_size);
    // Read as it is only without a byte-order mark, a CR or an overlong
    // line; any of them is left to the reading that mends or refuses it.
    bool as_is = !(n >= 3 && std::memcmp(t, "\xEF\xBB\xBF", 3) == 0) && !std::memchr(t, '\r', n);
    for (std::size_t b = 0; as_is;) {
        const void* lf = std::memchr(t + b, '\n', n - b);
        const std::size_t e = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - t) : n;
        as_is = e - b <= MAX_LINE_LEN;
        if (!lf) break;
        b = e + 1;
    }
    if (!as_is) {
        ::munmap(p, n);
        return false;
    }
    _map = t;
    _len = n;
    return true;
}

void InputFile::Text::release() {
    if (_map) ::munmap(const_cast<char*>(_map), _len);
    _map = nullptr;
    _len = 0;
    copy.clear();
}

void InputFile::Text::swap(Text& other) noexcept {
    copy.swap(other.copy);
    std::swap(_map, other._map);
    std::swap(_len, other._len);
}

namespace {
thread_local LoadedOnce* t_loaded = nullptr;
}  // namespace

LoadedOnce::LoadedOnce(InputFile& file) : _path(file._path), _outer(t_loaded) {
    _text.swap(file._text);
    file._buf.view(file._text.view());
    t_loaded = this;
}

LoadedOnce::LoadedOnce(std::string path, std::string text) : _path(std::move(path)), _outer(t_loaded) {
    _text.copy = std::move(text);
    t_loaded = this;
}

LoadedOnce::~LoadedOnce() { t_loaded = _outer; }

bool InputFile::load() {
    // Nothing to read until the new text is in place (a failed load leaves
    // the stream empty, never reading freed text).
    _text.release();
    _buf.view(_text.view());
    for (LoadedOnce* kept = t_loaded; kept; kept = kept->_outer) {
        if (kept->_taken || kept->_path != _path) continue;
        kept->_taken = true;
        _text.swap(kept->_text);
        _buf.view(_text.view());
        return true;
    }
    // A folder opens as a file that holds nothing: it cannot be read.
    struct stat st;
    if (::stat(_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    if (_text.map(_path)) {
        _buf.view(_text.view());
        return true;
    }
    std::ifstream in(_path, std::ios::binary);
    if (!in) return false;
    std::string text;
    // One allocation of the file's size where it has one (not a pipe); a
    // device or a file that never ends grows only until a line is too long.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    if (size > 0 && static_cast<std::size_t>(size) < (std::size_t(1) << 32))
        text.reserve(static_cast<std::size_t>(size));
    const auto too_long = [&](long line_no) {
        return "Line " + std::to_string(line_no) + " of the " + _what + " \"" + _path + "\" is longer than " +
            std::to_string(MAX_LINE_LEN) + " characters!";
    };
    // Lines are checked while the file is read, chunk by chunk, so that an
    // endless input stops at its first overlong line; every line end (LF,
    // CR LF, CR) becomes one LF.
    std::size_t line_len = 0;
    long line_no = 1;
    bool after_cr = false;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const char* p = buf;
        const char* const end = buf + in.gcount();
        // The next CR at or after p (end when there is none): the runs
        // between line ends are found with memchr.
        const auto next_cr = [end](const char* from) {
            const void* r = std::memchr(from, '\r', static_cast<std::size_t>(end - from));
            return r ? static_cast<const char*>(r) : end;
        };
        const char* cr = next_cr(p);
        while (p < end) {
            if (after_cr && *p == '\n') {  // the LF of a CR LF: already ended
                after_cr = false;
                ++p;
                continue;
            }
            after_cr = false;
            if (cr < p) cr = next_cr(p);
            // The run up to the next line end is copied as it is.
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(cr - p));
            const char* stop = lf ? static_cast<const char*>(lf) : cr;
            line_len += static_cast<std::size_t>(stop - p);
            if (line_len > MAX_LINE_LEN) throw too_long(line_no);
            text.append(p, static_cast<std::size_t>(stop - p));
            if (stop == end) break;
            after_cr = *stop == '\r';
            text += '\n';
            line_len = 0;
            ++line_no;
            p = stop + 1;
        }
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    _text.copy.swap(text);
    _buf.view(_text.view());
    return true;
}

bool InputFile::TextBuf::take_until(char delim, const char*& begin, const char*& end, bool& found) {
    if (gptr() == egptr()) return false;
    begin = gptr();
    const void* d = std::memchr(begin, delim, static_cast<std::size_t>(egptr() - gptr()));
    found = d != nullptr;
    end = found ? static_cast<const char*>(d) : egptr();
    setg(eback(), const_cast<char*>(end) + (found ? 1 : 0), egptr());
    return true;
}

bool InputFile::getline_view(char delim, const char*& begin, const char*& end) {
    // As getline: a stream not good fails; nothing left fails at the end;
    // text without the delimiter is read to the end, which sets eof.
    if (!good()) {
        setstate(std::ios_base::failbit);
        return false;
    }
    bool found = false;
    if (!_buf.take_until(delim, begin, end, found)) {
        setstate(std::ios_base::failbit | std::ios_base::eofbit);
        return false;
    }
    if (!found) setstate(std::ios_base::eofbit);
    return true;
}

bool InputFile::skip_to_word(const std::string& key) {
    if (!*this) return false;
    const std::streamoff pos = tellg();
    const std::string_view t = _text.view();
    const std::size_t from = pos < 0 ? t.size() : static_cast<std::size_t>(pos);
    // The blanks of the classic locale, which separate the words that >> reads.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    std::size_t found = 0;
    const auto scan = [&](std::size_t i, std::size_t n) {
        while (i < n) {
            while (i < n && blank(t[i])) ++i;
            const std::size_t begin = i;
            while (i < n && !blank(t[i])) ++i;
            if (i - begin != key.size()) continue;
            std::size_t k = 0;
            while (k < key.size() && up(t[begin + k]) == key[k]) ++k;
            if (k == key.size()) {
                found = i;
                return true;
            }
        }
        return false;
    };
    if (!key.empty() && on_lines_holding(t, from, key[0], scan)) {
        seekg(static_cast<std::streamoff>(found));
        return true;
    }
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
}

bool InputFile::goto_str(const std::string& keyword) {
    if (!*this) return false;
    const std::streamoff at = tellg();
    const std::string_view t = _text.view();
    std::size_t pos = at < 0 ? t.size() : static_cast<std::size_t>(at);
    if (StrFunc::goto_str(t, pos, keyword)) {
        seekg(static_cast<std::streamoff>(pos));
        return true;
    }
    setstate(std::ios::eofbit | std::ios::failbit);
    return false;
}

long InputFile::line_at(std::streamoff pos) const {
    const std::string_view t = _text.view();
    const std::size_t end = pos < 0 ? t.size() : std::min(t.size(), static_cast<std::size_t>(pos));
    return 1 + static_cast<long>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

long InputFile::line() {
    const std::ios::iostate state = rdstate();
    clear();
    const std::streamoff pos = tellg();
    setstate(state);
    // Right after a line was read the stream stands at the start of the next.
    long n = line_at(pos);
    const std::string_view t = _text.view();
    if (pos > 0 && static_cast<std::size_t>(pos) <= t.size() && t[static_cast<std::size_t>(pos) - 1] == '\n')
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

std::size_t first_repeat(const std::vector<std::string>& names) {
    // The positions sorted by name, then by position: the second of each run
    // of equal names is where a walk meets that name again. One list of
    // positions, no copy of a name.
    const std::size_t n = names.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&names](std::size_t a, std::size_t b) {
        const int c = names[a].compare(names[b]);
        return c < 0 || (c == 0 && a < b);
    });
    std::size_t first = n;
    for (std::size_t k = 1; k < n; ++k) {
        if (order[k] < first && names[order[k]] == names[order[k - 1]]) first = order[k];
    }
    return first;
}

void check_unique(const InputFile& in, const std::vector<std::string>& names, const std::string& what) {
    const std::size_t i = first_repeat(names);
    if (i < names.size()) {
        throw "The " + what + " \"" + shown(names[i]) + "\" is given twice in the " + in.what() + " \"" + in.path() +
            "\"!";
    }
}

std::string naming(const std::string& message, const std::string& path, const std::string& what) {
    if (message.find("\"" + path + "\"") != std::string::npos) return message;
    const std::size_t end = message.find_last_not_of('\n') + 1;
    return message.substr(0, end) + " (the " + what + " \"" + path + "\")" + message.substr(end);
}

void rethrow_naming(const std::string& path, const std::string& what) {
    note_reader_file(path, what);
    throw;
}

}  // namespace InputText

std::string InputText::upper(std::string s) {
    StrFunc::to_upper(s);
    return s;
}

namespace {

// Calls f(p, q) on every word [p, q) of [begin, end) as StrFunc::split_string
// takes them with the standard delimiters: runs of printable ASCII but blank,
// comma and semicolon.
template <class F>
void for_each_word(const char* begin, const char* end, F f) {
    static const std::array<bool, 256> is_word = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = InputText::word_char(static_cast<char>(c));
        return t;
    }();
    const auto word_char = [](char c) { return is_word[static_cast<unsigned char>(c)]; };
    const char* p = begin;
    while (p < end) {
        while (p < end && !word_char(*p)) ++p;
        if (p == end) break;
        const char* q = p;
        while (q < end && word_char(*q)) ++q;
        f(p, q);
        p = q;
    }
}

}  // namespace

void InputText::words_into(const char* begin, const char* end, std::vector<std::string>& out) {
    std::size_t k = 0;
    for_each_word(begin, end, [&](const char* p, const char* q) {
        if (k < out.size())
            out[k].assign(p, q);
        else
            out.emplace_back(p, q);
        ++k;
    });
    out.resize(k);
}

void InputText::word_spans(const char* begin, const char* end, std::vector<std::string_view>& out) {
    out.clear();
    for_each_word(begin, end, [&](const char* p, const char* q) {
        out.emplace_back(p, static_cast<std::size_t>(q - p));
    });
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
