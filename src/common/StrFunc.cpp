/*
 * Splits text into tokens, folds ASCII case and moves a reading position to a keyword. token_chars
 * builds the table of bytes that belong to a token; both splitters and both goto_str overloads use
 * it, so they agree on where a token ends at the standard separators. The keyword searches
 * upper-case the key once and compare it with the first token of a word. A failed search leaves a
 * stream in a failed state, which rewind_if clears before it seeks.
 */
#include "common/StrFunc.h"

#include "common/InputText.h"

#include <algorithm>
#include <array>
#include <limits>

namespace StrFunc {

const char* const STD_DELIMITERS = " ,\t;\n";

namespace {

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper_copy(const std::string& s) {
    std::string u(s);
    for (char& c : u) c = upper(c);
    return u;
}

}  // namespace

namespace {

// Token characters: printable ASCII, tab and newline, minus the delimiters.
std::array<bool, 256> token_chars(const std::string& delimiters) {
    // Bytes start out as separators, so control characters and bytes above 0x7e end a token
    // whatever the delimiters are. The carriage return of a CRLF line therefore never sticks to
    // the last token.
    std::array<bool, 256> is_token{};
    for (int c = 0x20; c <= 0x7e; ++c) is_token[c] = true;
    // Tab and newline separate only when they are listed: with "," as the sole delimiter, a tab
    // stays inside its token.
    is_token[static_cast<unsigned char>('\t')] = true;
    is_token[static_cast<unsigned char>('\n')] = true;
    // Runs last so that a delimiter overrides what was set above. The cast keeps a negative char
    // from indexing before the array.
    for (char d : delimiters) is_token[static_cast<unsigned char>(d)] = false;
    return is_token;
}

}  // namespace

long split_string(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters) {
    // Returns before the clear, so for empty text the vector keeps its old content; go by the
    // returned count, not by tokens.size().
    if (text.empty()) return 0;
    tokens.clear();
    const std::array<bool, 256> is_token = token_chars(delimiters);

    std::string current;
    bool open = false;
    // A run of separators yields no empty tokens: "a,,b" split at "," gives "a" and "b" and
    // returns 2.
    for (char ch : text) {
        if (is_token[static_cast<unsigned char>(ch)]) {
            current.push_back(ch);
            open = true;
        } else if (open) {
            tokens.push_back(current);
            current.clear();
            open = false;
        }
    }
    // A token that reaches the end of the text has no separator after it to push it.
    if (open) tokens.push_back(current);
    return static_cast<long>(tokens.size());
}

// The views point into the caller's characters, so they must not outlive them. Unlike
// split_string, this clears the vector for empty text too.
void split_views(std::string_view text, std::vector<std::string_view>& tokens) {
    tokens.clear();
    static const std::array<bool, 256> is_token = token_chars(STD_DELIMITERS);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && !is_token[static_cast<unsigned char>(text[i])]) ++i;
        if (i == n) break;
        const std::size_t b = i;
        while (i < n && is_token[static_cast<unsigned char>(text[i])]) ++i;
        tokens.emplace_back(text.data() + b, i - b);
    }
}

std::string get_sub_str(const std::string& text, long i) {
    std::vector<std::string> tokens;
    const long n = split_string(text, tokens, STD_DELIMITERS);
    // Throws a string literal, so a handler must catch const char*. Empty text has no tokens,
    // which makes any index invalid.
    if (i < 0 || i >= n) throw "Invalid index! StrFunc::get_sub_str";
    return tokens[static_cast<std::size_t>(i)];
}

void to_upper(std::string& text) {
    for (char& c : text) c = upper(c);
}

void to_lower(std::string& text) {
    for (char& c : text) c = lower(c);
}

bool StrEqual(const std::string& a, const std::string& b, bool ignore_case) {
    if (!ignore_case) return a == b;
    return upper_copy(a) == upper_copy(b);
}

bool StrVecEqual(const std::vector<std::string>& a, const std::vector<std::string>& b, long start) {
    // Compared before start is checked: vectors of different length give false even with a bad
    // start, while two empty ones throw for any start.
    if (a.size() != b.size()) return false;
    if (start < 0 || start >= static_cast<long>(a.size())) throw "Invalid Pos! StrFunc::StrVecEqual";
    for (std::size_t i = static_cast<std::size_t>(start); i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

int first_find(const std::vector<char>& chars, char c) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == c) return static_cast<int>(i);
    }
    // Not found is reported as the size, not as -1.
    return static_cast<int>(chars.size());
}

std::string first_string(const std::string& text, char c) {
    const std::size_t pos = text.find(c);
    // An empty result means either that c is absent or that it is the first character.
    if (pos == std::string::npos) return std::string();
    return text.substr(0, pos);
}

std::string last_string(const std::string& text, char c) {
    const std::size_t pos = text.rfind(c);
    // Without c the result is empty, not the whole text; "a.b.c" at '.' gives "c".
    if (pos == std::string::npos) return std::string();
    return text.substr(pos + 1);
}

bool str_within_quto(const std::string& text, std::string& result) {
    const std::size_t first = text.find('"');
    const std::size_t last = text.rfind('"');
    // A single quote mark has first == last and is refused, leaving result untouched. With several
    // pairs the outermost marks count, so inner ones stay in the result.
    if (first == std::string::npos || first == last) return false;
    result = text.substr(first + 1, last - first - 1);
    return true;
}

std::vector<std::string>::const_iterator find(const std::vector<std::string>& list, const std::string& text) {
    const std::string key = upper_copy(text);
    for (auto it = list.begin(); it != list.end(); ++it) {
        // The length test spares the upper-cased copy for entries that cannot match.
        if (it->size() == key.size() && upper_copy(*it) == key) return it;
    }
    return list.end();
}

std::string::const_iterator find(const std::string& text, char c) {
    const char key = upper(c);
    for (auto it = text.begin(); it != text.end(); ++it) {
        if (upper(*it) == key) return it;
    }
    return text.end();
}

bool goto_str(std::istream& in, const std::string& keyword) {
    // The data readers rewind and search past a whole marker block: a loaded
    // file is searched in place, as the words below would be read.
    if (auto* f = dynamic_cast<InputText::InputFile*>(&in)) return f->goto_str(keyword);
    const std::string key = upper_copy(keyword);
    // Word by word, as the readers split words: only the first token of each
    // counts. It is found in place, with no copy of the word or its tokens.
    static const std::array<bool, 256> is_token = token_chars(STD_DELIMITERS);
    const auto token = [](char c) { return is_token[static_cast<unsigned char>(c)]; };
    std::string word;
    while (in >> word) {
        const std::size_t n = word.size();
        std::size_t b = 0;
        while (b < n && !token(word[b])) ++b;
        // The word held separators only, such as ",;".
        if (b == n) continue;
        std::size_t e = b;
        while (e < n && token(word[e])) ++e;
        // Only a lone "#" token starts a comment: "#x" is an ordinary word, while "#,x" skips the
        // line.
        if (e - b == 1 && word[b] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        // For the key "key", the word "key,5" matches by its first token, and the stream then
        // stands past the ",5" as well.
        if (e - b != key.size()) continue;
        std::size_t k = 0;
        while (k < key.size() && upper(word[b + k]) == key[k]) ++k;
        if (k == key.size()) return true;
    }
    return false;
}

bool goto_str(std::string_view text, std::size_t& pos, const std::string& keyword) {
    const std::string key = upper_copy(keyword);
    static const std::array<bool, 256> is_token = token_chars(STD_DELIMITERS);
    const auto token = [](char c) { return is_token[static_cast<unsigned char>(c)]; };
    // The blanks of the classic locale, which end the words that >> reads.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    // Only the lines that hold the key's first character are read: the key
    // is the first token of a word, and a "#" word passes over the rest of
    // its line only.
    const auto scan = [&](std::size_t i, std::size_t n) {
        while (i < n) {
            while (i < n && blank(text[i])) ++i;
            const std::size_t w = i;
            while (i < n && !blank(text[i])) ++i;
            std::size_t b = w;
            while (b < i && !token(text[b])) ++b;
            if (b == i) continue;
            std::size_t e = b;
            while (e < i && token(text[e])) ++e;
            if (e - b == 1 && text[b] == '#') {
                // Searches the whole text, not just up to n; a line end beyond n simply ends the
                // loop.
                const std::size_t nl = text.find('\n', i);
                i = nl == std::string_view::npos ? n : nl + 1;
                continue;
            }
            if (e - b != key.size()) continue;
            std::size_t k = 0;
            while (k < key.size() && upper(text[b + k]) == key[k]) ++k;
            if (k == key.size()) {
                // The end of the whole word, not of its first token, as the stream overload leaves
                // it.
                pos = i;
                return true;
            }
        }
        return false;
    };
    // An empty key can match no token and has no first character to look for. A pos beyond the
    // text is clamped to its end.
    if (!key.empty() && InputText::on_lines_holding(text, std::min(pos, text.size()), key[0], scan)) return true;
    pos = text.size();
    return false;
}

void rewind_if(std::istream& in) {
    // Must come first: seekg does nothing on a stream whose fail bit is set.
    in.clear();
    in.seekg(0, std::ios::beg);
}

}  // namespace StrFunc
