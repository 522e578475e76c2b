// Pieces shared by the readers of the outside formats (QTL Cartographer and
// MapMaker/QTL): the file as a list of lines, so that every message can name
// the file and the line, and the checks that the own readers apply to counts
// and trait values.
#ifndef VARNEX_DATA_DATA_FOREIGN_H
#define VARNEX_DATA_DATA_FOREIGN_H

#include <string>
#include <vector>

namespace ForeignText {

// A map or data file loaded with the checks of every reader (bounded lines,
// byte-order mark, any line end).
struct Lines {
    std::string path;
    std::string what;  // "map file" or "data file"
    std::vector<std::string> text;

    // Throws open_message when the file cannot be opened.
    Lines(const std::string& path, const std::string& what, const std::string& open_message);

    long size() const { return static_cast<long>(text.size()); }
    // " in line N of the <what> "path"" for line index i (0-based).
    std::string at(long i) const;
    // " in the <what> "path"".
    std::string in() const;
};

// Line i upper-cased with leading blanks removed, for keyword tests.
std::string key_line(const std::string& line);
// True when the upper-cased line begins with key.
bool begins(const std::string& upper_line, const char* key);

// A count of a keyword (whole number up to 2147483647; a negative one is
// returned for the caller's range check), else a message naming the line.
long count_word(const Lines& f, long i, const std::string& keyword, const std::string& word);

// Refuses a name longer than InputText::MAX_NAME_LEN.
void check_name(const Lines& f, long i, const std::string& name);

// A trait value other than "." must be wholly a finite number, as in the own
// data file.
void check_value(const Lines& f, const std::string& word, const std::string& trait, const std::string& ind);

}  // namespace ForeignText

#endif
