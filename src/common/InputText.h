// Checks that every reader of an input file applies, so that no reader
// silently misreads a file: the text is loaded with bounded lines, a leading
// byte-order mark removed and every line end (LF, CR LF, CR) read as one;
// numbers and counts are taken only when the whole word is one.
#ifndef VARNEX_COMMON_INPUTTEXT_H
#define VARNEX_COMMON_INPUTTEXT_H

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace InputText {

// A word upper-cased, as keywords and names are matched.
std::string upper(std::string s);
// The words of a text, split at blanks, commas, tabs and semicolons.
std::vector<std::string> words(const std::string& text);
// The same words of the text [begin, end) into out, whose strings are
// reused (a reader of many chunks allocates nothing per chunk).
void words_into(const char* begin, const char* end, std::vector<std::string>& out);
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

// True when the whole word is a whole number of digits (a leading "+"
// allowed) not above max; v receives it.
bool parse_count(const std::string& word, long& v, long max = 2147483647L);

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
    // Reads a string in place and seeks within it (get area only).
    class TextBuf : public std::streambuf {
    public:
        void view(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
        // The text from the read position up to delim or the end; the read
        // position passes the delimiter. False when nothing is left.
        bool take_until(char delim, const char*& begin, const char*& end, bool& found);

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    };

    std::string _path, _what;
    std::string _text;
    TextBuf _buf;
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

// Refuses a name given twice: "The marker name "..." is given twice in the
// data file "path"!" (what: "marker name", "individual").
void check_unique(const InputFile& in, const std::vector<std::string>& names, const std::string& what);

// Refuses a keyword met before in the same file (keys holds those met, in
// upper case): "The key word "..." is given twice in line N of the ...!".
void check_once(std::istream& in, const std::string& what, std::string& keys, const std::string& key,
                const std::string& word);

}  // namespace InputText

#endif
