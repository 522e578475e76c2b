// Checks that every reader of an input file applies, so that no reader
// silently misreads a file: the text is loaded with bounded lines, a leading
// byte-order mark removed and every line end (LF, CR LF, CR) read as one;
// numbers and counts are taken only when the whole word is one.
#ifndef VARNEX_COMMON_INPUTTEXT_H
#define VARNEX_COMMON_INPUTTEXT_H

#include <cstddef>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace InputText {

// A word upper-cased, as keywords and names are matched.
std::string upper(std::string s);
// The words of a text, split at blanks, commas, tabs and semicolons.
std::vector<std::string> words(const std::string& text);
// The same words of the text [begin, end) into out, whose strings are
// reused (a reader of many chunks allocates nothing per chunk).
void words_into(const char* begin, const char* end, std::vector<std::string>& out);
// The same words as spans of the text, into out: a reader that needs only a
// few of them as strings copies only those.
void word_spans(const char* begin, const char* end, std::vector<std::string_view>& out);
// True for a character of a word as the splitters above take them:
// printable ASCII but blank, comma and semicolon.
constexpr bool word_char(char c) { return c >= 0x21 && c <= 0x7e && c != ',' && c != ';'; }
// The words of the rest of the current line (a fresh list: an empty rest
// gives none), upper-cased first when asked.
std::vector<std::string> rest_of_line(std::istream& in, bool to_upper = false);

// Longest line of an input file, and longest name (of a marker, an
// individual, a trait, a chromosome) in one.
constexpr std::size_t MAX_LINE_LEN = 1 << 20;
constexpr std::size_t MAX_NAME_LEN = 256;

// A word as messages show it: at most 40 characters, then "...".
std::string shown(const std::string& word);

// True when the whole word is a decimal number (sign, digits, point,
// exponent); v receives it, possibly infinite where it overflows.
bool parse_number(const std::string& word, double& v);

// True when every character of word is a digit, a sign, a point or an
// exponent mark.
bool only_number_chars(const std::string& word);

// The value std::strtod reads from text (NUL-terminated at its end): the
// same double, read without the C library's arbitrary-precision path where
// the text is a plain finite decimal number.
double text_to_double(const std::string& text);

// A double as "%g" writes it (six significant digits, general notation).
std::string default_text(double v);

// True when the whole word is a whole number of digits (a leading "+"
// allowed) not above max; v receives it.
bool parse_count(const std::string& word, long& v, long max = 2147483647L);

// Calls scan(begin, end) on the lines of text[from, size) that hold the
// character c, in order, until it returns true (then true). A line runs to
// its LF (the first from from); a loop over blank-separated words never
// carries a word across one, so a word that starts with c lies on such a
// line, and the lines without c are passed over by memchr. When c is a
// letter (a key matched in either case), scan gets the whole rest at once.
template <class Scan>
bool on_lines_holding(std::string_view text, std::size_t from, char c, Scan scan) {
    const std::size_t n = text.size();
    if (from >= n) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return scan(from, n);
    const char* const t = text.data();
    std::size_t i = from;
    while (i < n) {
        const void* hit = std::memchr(t + i, c, n - i);
        if (!hit) return false;
        const std::size_t h = static_cast<std::size_t>(static_cast<const char*>(hit) - t);
        std::size_t b = h;
        while (b > i && t[b - 1] != '\n') --b;
        const void* lf = std::memchr(t + h, '\n', n - h);
        const std::size_t e = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - t) : n;
        if (scan(b, e)) return true;
        i = e + 1;
    }
    return false;
}

// An input file held in memory as a stream, with its name and its lines
// known, so that messages can name the file and the line. The stream reads
// the loaded text in place: the file is held once.
class InputFile : public std::istream {
public:
    // what: the kind of file as messages name it ("map file", "data file").
    InputFile(std::string path, std::string what);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Loads the file; false when it cannot be opened. Throws a std::string
    // naming the file and the line when a line is longer than MAX_LINE_LEN.
    bool load();

    // Moves the stream just past the next word (blank-separated, as >> reads
    // words) that upper-cased equals key (given in upper case); false, with
    // the stream failed at its end, when no word does. The same as reading
    // word after word, without building any of them.
    bool skip_to_word(const std::string& key);
    // StrFunc::goto_str on the loaded text from where the stream stands.
    bool goto_str(const std::string& keyword);
    // What std::getline(*this, s, delim) would read, as the range
    // [begin, end) of the loaded text instead of a copy; the stream moves and
    // its state is set as getline leaves them.
    bool getline_view(char delim, const char*& begin, const char*& end);

    const std::string& path() const { return _path; }
    const std::string& what() const { return _what; }
    // 1-based number of the line that holds the character at pos.
    long line_at(std::streamoff pos) const;
    // The line the stream has reached (the last line at its end).
    long line();

private:
    friend class LoadedOnce;
    // Reads a string in place and seeks within it (get area only).
    class TextBuf : public std::streambuf {
    public:
        // The get area is only read: a mapped text is read-only.
        void view(std::string_view text) {
            char* b = const_cast<char*>(text.data());
            setg(b, b, b + text.size());
        }
        // The text from the read position up to delim or the end; the read
        // position passes the delimiter. False when nothing is left.
        bool take_until(char delim, const char*& begin, const char*& end, bool& found);

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    };

    // The loaded text: the file mapped read-only where it is read as it is
    // (no CR, no byte-order mark, no overlong line), else a copy made so.
    // A mapping costs no fresh memory: its pages are the file's own.
    class Text {
    public:
        Text() = default;
        ~Text() { release(); }
        Text(const Text&) = delete;
        Text& operator=(const Text&) = delete;
        std::string_view view() const { return _map ? std::string_view(_map, _len) : std::string_view(copy); }
        // Maps the file at path; false (nothing kept) where it can not be
        // mapped or is not read as it is.
        bool map(const std::string& path);
        void release();
        void swap(Text& other) noexcept;
        std::string copy;

    private:
        const char* _map = nullptr;
        std::size_t _len = 0;
    };

    std::string _path, _what;
    Text _text;
    TextBuf _buf;
};

// A file read once for two readers: while a LoadedOnce made of a loaded
// file lives, the first InputFile of the same path on this thread that
// loads takes that text over instead of reading the file again (the data
// factory looks into a data file, then the population's reader reads it).
class LoadedOnce {
public:
    // Takes the loaded text of file, which is left empty.
    explicit LoadedOnce(InputFile& file);
    // A text that path is to hold once the run has succeeded, read as that
    // file (it must be as load() leaves a text: LF line ends, no overlong line).
    LoadedOnce(std::string path, std::string text);
    ~LoadedOnce();
    LoadedOnce(const LoadedOnce&) = delete;
    LoadedOnce& operator=(const LoadedOnce&) = delete;

private:
    friend class InputFile;
    std::string _path;
    InputFile::Text _text;
    bool _taken = false;
    LoadedOnce* _outer;
};

// " in line N of the data file "path"" for an InputFile at its current
// line, " in <what>" for any other stream.
std::string where(std::istream& in, const std::string& what);

// Refuses a name longer than MAX_NAME_LEN: "The name "..." in line N of the
// data file "path" is longer than 256 characters!".
void check_name(std::istream& in, const std::string& what, const std::string& name);

// The count written as word after keyword; throws "Invalid count "..." after
// "_Genotypes" in line N of the data file "path": a count is a whole number
// not above 2147483647!" when the word is anything else. A negative whole
// number is returned as it is, for the caller's range check.
long count_value(std::istream& in, const std::string& what, const std::string& keyword, const std::string& word);

// The message with " (the <what> "path")" after it, before its closing line
// ends, unless it names the file already: a refusal names its file however
// deep in a reader it was thrown.
std::string naming(const std::string& message, const std::string& path, const std::string& what);

// In a handler of a reader of the file path: notes the file for the
// exception being handled (note_reader_file: the programs print it with the
// message, report_text) and rethrows the exception as it is.
[[noreturn]] void rethrow_naming(const std::string& path, const std::string& what);

// Index of the first name of the list that an earlier one equals (the first
// a walk through the list meets again); names.size() when all differ.
std::size_t first_repeat(const std::vector<std::string>& names);

// Refuses a name given twice: "The marker name "..." is given twice in the
// data file "path"!" (what: "marker name", "individual").
void check_unique(const InputFile& in, const std::vector<std::string>& names, const std::string& what);

// Refuses a keyword met before in the same file (keys holds those met, in
// upper case): "The key word "..." is given twice in line N of the ...!".
void check_once(std::istream& in, const std::string& what, std::string& keys, const std::string& key,
                const std::string& word);

}  // namespace InputText

#endif
