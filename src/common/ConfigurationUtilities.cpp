/*
 * Binds program variables to named settings, and reads or writes them as text through a decoder or
 * encoder chosen by the variable's type. addConfig enters a variable in the one registry that the
 * functions here share, and has to run before decode, encode or prompt can reach it. The argument
 * and file forms of decode gather pairs of key and value and pass them to the array form, which
 * sets the variables one by one. Failures travel as exceptions with a code; in decode and encode a
 * code whose bit is set in the caller's flags ends the work, and others are printed.
 */
#include "common/ConfigurationUtilities.h"

#include <cxxabi.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/ErrorText.h"
#include "common/SafeOutFile.h"

namespace cfg {

// The text is formatted into the fixed _msg at once, cut if it is too long, so callers may pass
// c_str() of strings that are gone by the time the exception is caught.
exception::exception(int code, const char* format, ...) : _code(code) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(_msg, sizeof _msg, format, args);
    va_end(args);
}

namespace {

// ---- coders ---------------------------------------------------------------

// The whole text as a whole number in the given base; no sign unless signed_ok.
bool whole_number(const char* s, int base, bool signed_ok, long long& v) {
    bool neg = false;
    if (signed_ok && (*s == '-' || *s == '+')) neg = *s++ == '-';
    if (!*s) return false;
    unsigned long long n = 0;
    // The negative range reaches one further than the positive: -9223372036854775808 is read,
    // 9223372036854775808 is refused.
    const unsigned long long limit = neg ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
    for (; *s; ++s) {
        int d;
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
        else return false;
        // The tests above let hexadecimal letters through for each base, so this line is what
        // refuses an 8 in octal or an a in decimal text.
        if (d >= base) return false;
        // Tests n * base + d against the limit without computing it. In base 10, n =
        // 922337203685477580 may still take a 7, but for d = 8 the quotient is one lower than n
        // and the text is refused.
        if (n > (limit - d) / base) return false;  // would overflow
        n = n * base + d;
    }
    // 0 - n wraps in unsigned arithmetic, so a magnitude of 2^63 becomes LLONG_MIN without a
    // signed negation that would overflow.
    v = neg ? static_cast<long long>(0 - n) : static_cast<long long>(n);
    return true;
}

// o17 octal, 010 octal, 0x1F and x1F hexadecimal, anything else decimal.
bool integer_text(const char* s, long long& v) {
    if (!s || !*s) return false;
    const char c = s[0];
    if (c == 'o' || c == 'O') return whole_number(s + 1, 8, false, v);
    if (c == '0') {
        // A digit after the zero settles on octal, so 08 is refused and not read as 8; a lone 0
        // goes on to the decimal case.
        if (s[1] >= '0' && s[1] <= '9') return whole_number(s + 1, 8, false, v);
        if (s[1] == 'x' || s[1] == 'X') return whole_number(s + 2, 16, false, v);
        return whole_number(s, 10, true, v);
    }
    if (c == 'x' || c == 'X') return whole_number(s + 1, 16, false, v);
    return whole_number(s, 10, true, v);
}

// Reads into a long long and narrows only after the range test: 40000 for a short returns -1 and
// leaves the variable as it was.
template <typename T>
int intDecoder(void* var, std::size_t size, const char* text) {
    long long v;
    if (size < sizeof(T) || !integer_text(text, v)) return -1;
    if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max())) {
        return -1;
    }
    *static_cast<T*>(var) = static_cast<T>(v);
    return 0;
}

template <typename T>
int fltDecoder(void* var, std::size_t size, const char* text) {
    // strtod would skip leading white space, so it is refused here; anything left after the number
    // is caught by *end.
    if (size < sizeof(T) || !text || !*text || std::isspace(static_cast<unsigned char>(*text))) return -1;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const double v = std::strtod(text, &end);
    // ERANGE catches 1e400, the comparison with T's maximum catches 1e39 for a float, and isfinite
    // refuses the words inf and nan, which strtod accepts.
    if (*end || errno == ERANGE || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
        return -1;
    }
    *static_cast<T*>(var) = static_cast<T>(v);
    return 0;
}

// snprintf returns the length it wanted to write, so a result of out_len or more means the text
// was cut: four digits need an out_len of 5.
int printed(int n, std::size_t out_len) { return n < 0 || static_cast<std::size_t>(n) >= out_len ? -1 : n; }

int boolEncoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    const bool b = *static_cast<const bool*>(var);
    // Success returns the value itself, 1 or 0, so callers must test for a negative result and not
    // for a nonzero one.
    return printed(std::snprintf(out, out_len, "%s", b ? "1" : "0"), out_len) < 0 ? -1 : (b ? 1 : 0);
}
int int4Encoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%hd", *static_cast<const short*>(var)), out_len);
}
int int5Encoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%d", *static_cast<const int*>(var)), out_len);
}
int int6Encoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%ld", *static_cast<const long*>(var)), out_len);
}
int flt5Encoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%f", static_cast<double>(*static_cast<const float*>(var))), out_len);
}
int flt6Encoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%f", *static_cast<const double*>(var)), out_len);
}
int charEncoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%c", *static_cast<const char*>(var)), out_len);
}
int cstrEncoder(const void* var, std::size_t size, char* out, std::size_t out_len) {
    // For a char* setting var is the character buffer itself, size bytes long, not the address of
    // a pointer.
    const char* s = static_cast<const char*>(var);
    const std::size_t n = strnlen(s, size);
    if (n == size) return -1;  // not terminated inside its buffer
    return printed(std::snprintf(out, out_len, "%s", s), out_len);
}
int sstrEncoder(const void* var, std::size_t, char* out, std::size_t out_len) {
    return printed(std::snprintf(out, out_len, "%s", static_cast<const std::string*>(var)->c_str()), out_len);
}

// ---- registries -------------------------------------------------------------

struct Registry {
    std::set<std::type_index> typeSet;
    std::unordered_map<std::type_index, Decoder> decoderMap;
    std::unordered_map<std::type_index, Encoder> encoderMap;
    std::vector<Config> cfgVec;
    // Each map holds its own copy of the Config and keeps the first one registered under a key;
    // cfgVec takes every registration, in order.
    std::map<std::string, Config> keyCfgMap1, keyCfgMap2;
    std::map<const void*, Config> varCfgMap;
    // A variable starts in missedVarSet and moves to filledVarSet when a decode or a prompt
    // succeeds; reset moves it back.
    std::set<const void*> missedVarSet, filledVarSet;
    // Values that came without a key, in the order given; the array form of decode empties it at
    // its start.
    std::vector<std::string> missedValVec;

    Registry() {
        // The three arrays are matched by position: a further type needs its entry at the same
        // place in each, and a higher loop bound.
        const std::type_index primativeTypes[] = {typeid(bool),  typeid(int),    typeid(short),
                                                  typeid(long),  typeid(float),  typeid(double),
                                                  typeid(char),  typeid(char*),  typeid(std::string)};
        const Decoder primativeDecoders[] = {boolDecoder,  int5Decoder, int4Decoder, int6Decoder, flt5Decoder,
                                             flt6Decoder,  charDecoder, cstrDecoder, sstrDecoder};
        const Encoder primativeEncoders[] = {boolEncoder,  int5Encoder, int4Encoder, int6Encoder, flt5Encoder,
                                             flt6Encoder,  charEncoder, cstrEncoder, sstrEncoder};
        for (int i = 0; i < 9; ++i) {
            typeSet.insert(primativeTypes[i]);
            decoderMap.emplace(primativeTypes[i], primativeDecoders[i]);
            encoderMap.emplace(primativeTypes[i], primativeEncoders[i]);
        }
    }
};

// The registry is built on the first call, so addConfig may run from another file's static
// initialiser, before main.
Registry& reg() {
    static Registry r;
    return r;
}

// Null gives an empty string. At most max_chars characters are looked at, so longer text is cut
// without an error.
std::string bounded(const char* s, std::size_t max_chars) {
    if (!s) return std::string();
    return std::string(s, strnlen(s, max_chars));
}

// Long keys are searched first, so a text that is one setting's key and another's short key means
// the former. The pointer leads into a map node and holds until clear().
const Config* find_key(const char* key) {
    Registry& r = reg();
    auto it = r.keyCfgMap1.find(key);
    if (it != r.keyCfgMap1.end()) return &it->second;
    it = r.keyCfgMap2.find(key);
    return it != r.keyCfgMap2.end() ? &it->second : nullptr;
}

Decoder decoder_of(std::type_index t) {
    auto it = reg().decoderMap.find(t);
    return it == reg().decoderMap.end() ? nullptr : it->second;
}

Encoder encoder_of(std::type_index t) {
    auto it = reg().encoderMap.find(t);
    return it == reg().encoderMap.end() ? nullptr : it->second;
}

// A value with a null key goes to missedValVec; a keyed one to its setting.
void decode_pair(const char* key, const char* value, unsigned flags) {
    Registry& r = reg();
    if (!key) {
        if (value) r.missedValVec.emplace_back(value);
        return;
    }
    const Config* c = find_key(key);
    if (!c) throw exception(1, "Unrecognized config \"%s\".", key);
    // The mark belongs to the variable, not to the key: the long key followed by the short key of
    // the same setting is a second assignment. Marks outlast a call of decode, until reset() or
    // clear().
    if (r.filledVarSet.count(c->var) && !(flags & ASSIGN_AGAIN)) {
        throw exception(2, "Config \"%s\" has been assigned.", c->key.c_str());
    }
    const std::string type = typeName(c->type);
    // Only an optional setting may come without a value. A bool then becomes true whatever its
    // default was; the other types go back to the value they held at registration.
    if (!value) {
        if (!c->optional) {
            throw exception(4, "Must manually supply config \"%s\" a [%s] value (var: %s).", c->key.c_str(),
                            type.c_str(), c->name.c_str());
        }
        if (c->type == typeid(bool)) {
            *static_cast<bool*>(c->var) = true;
        } else if (c->type == typeid(char*)) {
            std::memcpy(c->var, c->defText.c_str(), c->defText.size() + 1);  // fitted at registration
        } else if (c->type == typeid(std::string)) {
            *static_cast<std::string*>(c->var) = c->defText;
        } else {
            // Must copy the same number of bytes that addConfig saved: the smaller of the
            // variable's size and the size of def.
            std::memcpy(c->var, c->def, std::min<std::uint64_t>(c->size, sizeof c->def));
        }
    } else {
        const Decoder d = decoder_of(c->type);
        if (!d) {
            throw exception(8, "Type [%s] decoder not supplied, cannot decode config \"%s\" (var: %s).",
                            type.c_str(), c->key.c_str(), c->name.c_str());
        }
        if (d(c->var, c->size, value) < 0) {
            throw exception(16, "Fail to decode \"%s\" to type [%s] config \"%s\" (var: %s).", value, type.c_str(),
                            c->key.c_str(), c->name.c_str());
        }
    }
    // Reached only once the variable is set. A refused value changes neither set, so a setting not
    // yet filled can still be given later without ASSIGN_AGAIN.
    r.filledVarSet.insert(c->var);
    r.missedVarSet.erase(c->var);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string typeName(std::type_index type) {
    // Demangling would spell std::string out as its full template, so the built-in types get their
    // short names from this table.
    static const std::pair<std::type_index, const char*> names[] = {
        {typeid(bool), "bool"},   {typeid(int), "int"},       {typeid(short), "short"},
        {typeid(long), "long"},   {typeid(float), "float"},   {typeid(double), "double"},
        {typeid(char), "char"},   {typeid(char*), "char*"},   {typeid(std::string), "std::string"}};
    for (const auto& n : names) {
        if (n.first == type) return n.second;
    }
    const char* raw = type.name();
    if (raw[0] == '*') ++raw;
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free; when it fails, the mangled
    // name is returned as it is.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(raw);
}

int boolDecoder(void* var, std::size_t size, const char* text) {
    if (size < sizeof(bool) || !text) return -1;
    // The longest word below has five letters, so text cut at 15 characters cannot turn into a
    // match.
    std::string t = bounded(text, 15);
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const char* const words[] = {"t", "f", "true", "false", "y", "n", "yes", "no", "1", "0"};
    for (int i = 0; i < 10; ++i) {
        if (t == words[i]) {
            // The words alternate between true and false, so an even index means true: "Yes" is
            // lowered to "yes", index 6, and gives 1. A new word pair must keep this order.
            const bool b = i % 2 == 0;
            *static_cast<bool*>(var) = b;
            return b ? 1 : 0;
        }
    }
    return -1;
}
int int4Decoder(void* var, std::size_t size, const char* text) { return intDecoder<short>(var, size, text); }
int int5Decoder(void* var, std::size_t size, const char* text) { return intDecoder<int>(var, size, text); }
int int6Decoder(void* var, std::size_t size, const char* text) { return intDecoder<long>(var, size, text); }
int flt5Decoder(void* var, std::size_t size, const char* text) { return fltDecoder<float>(var, size, text); }
int flt6Decoder(void* var, std::size_t size, const char* text) { return fltDecoder<double>(var, size, text); }
// Takes the first character and ignores the rest: "abc" gives a.
int charDecoder(void* var, std::size_t size, const char* text) {
    if (size < 1 || !text || !*text) return -1;
    *static_cast<char*>(var) = text[0];
    return 0;
}
int cstrDecoder(void* var, std::size_t size, const char* text) {
    if (!text) return -1;
    const std::size_t n = std::strlen(text);
    if (n + 1 > size) return -1;  // does not fit: the buffer stays as it was
    std::memcpy(var, text, n + 1);
    return 0;
}
int sstrDecoder(void* var, std::size_t, const char* text) {
    if (!text) return -1;
    *static_cast<std::string*>(var) = text;
    return 0;
}

// Keeps the bare address, so the variable must live as long as its registration. For an optional
// setting the value it holds now becomes the default, so it has to be set before this call.
void addConfig(void* var, const char* name, const std::type_info& type, std::uint64_t size, bool optional,
               const char* key, const char* shortKey, const char* help, const char* prompt) {
    if (!var) return;
    Registry& r = reg();
    Config c;
    c.var = var;
    c.name = bounded(name, 63);
    c.type = type;
    c.size = size;
    c.optional = optional;
    if (optional) {
        if (c.type == typeid(char*)) {
            const char* text = static_cast<const char*>(var);
            // Stops at size - 1 characters so that the text and its NUL fit back into the buffer
            // when decode_pair restores the default: a buffer of 8 keeps 7.
            c.defText.assign(text, strnlen(text, size ? size - 1 : 0));
        } else if (c.type == typeid(std::string)) {
            c.defText = *static_cast<const std::string*>(var);
        } else {
            std::memcpy(c.def, var, std::min<std::uint64_t>(size, sizeof c.def));
        }
    }
    c.key = bounded(key, KEY_LEN - 1);
    c.shortKey = bounded(shortKey, 30);
    c.help = bounded(help, HELP_LEN - 1);
    c.prompt = bounded(prompt, 266);
    r.cfgVec.push_back(c);
    r.keyCfgMap1.emplace(c.key, c);
    r.keyCfgMap2.emplace(c.shortKey, c);
    r.varCfgMap.emplace(var, c);
    r.missedVarSet.insert(var);
}

// emplace leaves an existing entry alone, so a built-in decoder is not replaced and the first one
// added for a type stays. No encoder comes with it: encode reports a setting of such a type with
// code 8.
void addDecoder(const std::type_info& type, Decoder decoder) {
    if (decoder) reg().decoderMap.emplace(type, decoder);
}

// Makes every setting assignable again and forgets the keyless values; the variables keep what
// they hold.
int reset() {
    Registry& r = reg();
    r.filledVarSet.clear();
    for (const Config& c : r.cfgVec) r.missedVarSet.insert(c.var);
    r.missedValVec.clear();
    return 0;
}

// Drops the settings but keeps the decoders and encoders, so new settings can be registered
// straight away.
void clear() {
    Registry& r = reg();
    r.cfgVec.clear();
    r.keyCfgMap1.clear();
    r.keyCfgMap2.clear();
    r.varCfgMap.clear();
    r.missedVarSet.clear();
    r.filledVarSet.clear();
    r.missedValVec.clear();
}

// Pairs are applied in order, and a stop at one pair leaves those before it assigned. A null keys
// array makes each value a keyless one. Returns the number of refused pairs, or -1 when stopped.
int decode(int n, const char* const* keys, const char* const* values, unsigned flags) {
    reg().missedValVec.clear();
    int errors = 0;
    for (int i = 0; i < n; ++i) {
        try {
            decode_pair(keys ? keys[i] : nullptr, values ? values[i] : nullptr, flags);
        } catch (const exception& e) {
            // Codes are single bits: flags of 1 | 16 stop at an unknown key or an unreadable
            // value, while a second assignment, code 2, is printed and counted. A failure that
            // stops the work is not printed here.
            if (static_cast<unsigned>(e.code()) & flags) return -1;
            std::printf("%s\n", e.what());
            ++errors;
        }
    }
    return errors;
}

int decode(int argc, const char* const* argv, unsigned flags) {
    std::vector<const char*> keys, values;
    if (argc <= 1) {
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a && a[0] == '-') {
            const char* v = nullptr;
            // The next argument is the value unless it begins with a dash, and ++i then uses it
            // up. "-n 5 in.txt -v" gives n the value 5, in.txt without a key and v without a
            // value.
            if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') v = argv[++i];
            keys.push_back(a + 1);
            values.push_back(v);
        } else {
            keys.push_back(nullptr);
            values.push_back(a);
        }
    }
    if (keys.size() > MAX_ARG_PAIRS) {
        std::fprintf(stderr, "Too many arguments: at most %zu keys and values are read.\n", MAX_ARG_PAIRS);
        return -1;
    }
    try {
        return decode(static_cast<int>(keys.size()), keys.data(), values.data(), flags);
    } catch (const exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
}

int decode(const char* path, unsigned flags) {
    // A null path reaches the caller as an exception; a file that cannot be opened returns -1.
    if (!path) throw exception(0, "Configuration path is null.");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("Can not open config file \"%s\".", path);
        std::fflush(stdout);
        return -1;
    }
    std::vector<std::string> keys, values;
    std::string line;
    int errors = 0;
    bool more = true;
    long line_no = 0;
    long bytes = 0;
    std::istreambuf_iterator<char> it(in), end;
    while (more) {
        // A line ends at a newline, a NUL or the end of the file; carriage
        // returns are dropped. Past MAX_LINE characters the rest of a line is
        // passed over: it is refused below as too long.
        line.clear();
        while (true) {
            if (it == end) {
                // Ends the outer loop only after the line gathered so far is handled, so a last
                // line without a newline still counts.
                more = false;
                break;
            }
            const char c = *it++;
            ++bytes;
            // Stops one byte past the limit, which is enough for the test below to refuse the file
            // without reading the rest of it.
            if (c == '\n' || c == '\0' || bytes > MAX_FILE_BYTES) break;
            if (c != '\r' && line.size() <= MAX_LINE) line += c;
        }
        ++line_no;
        if (line_no > MAX_FILE_LINES || bytes > MAX_FILE_BYTES) {
            std::printf("Configuration file \"%s\" is longer than %ld lines or %ld bytes.\n", path, MAX_FILE_LINES,
                        MAX_FILE_BYTES);
            return -1;
        }
        if (line.empty()) continue;
        const std::size_t cut = line.find_first_of("#;");
        if (cut != std::string::npos) {
            // Either mark starts a comment wherever it stands, even in a value: "name=a;b" is read
            // as "name=a". Fewer than two characters ahead of it cannot hold a setting.
            if (cut < 2) continue;
            std::size_t e = cut;
            while (e > 0 && is_blank(line[e - 1])) --e;
            if (e == 0) continue;
            line.erase(e);
        }
        std::size_t b = 0;
        while (b < line.size() && is_blank(line[b])) ++b;
        // The key ends at the first separator after the leading blanks, and blanks that follow it
        // are skipped: "  size= 5" gives the key size and the value 5.
        const std::size_t sep = line.find_first_of("= \t", b);
        if (sep == std::string::npos) continue;
        std::size_t v = sep + 1;
        while (v < line.size() && is_blank(line[v])) ++v;
        const std::string key = line.substr(b, sep - b);
        // Passed over without a message or an error count, so "size=" leaves its variable alone.
        if (key.empty() || v == line.size()) continue;
        // Tested after the comment is cut off, so a long remark behind a short setting does not
        // make the line too long.
        if (line.size() > MAX_LINE || key.size() > KEY_LEN - 1 || line.size() - v > VALUE_LEN - 1) {
            const exception e(16, "Line %ld of configuration file \"%s\" is longer than the %zu characters of a "
                              "line, the %zu of a key or the %zu of a value.",
                              line_no, path, MAX_LINE, KEY_LEN - 1, VALUE_LEN - 1);
            // Named also when it ends the reading: the refusal says where.
            std::printf("%s\n", e.what());
            if (static_cast<unsigned>(e.code()) & flags) return -1;
            ++errors;
            continue;
        }
        if (keys.size() == MAX_SETTINGS) {
            std::printf("Configuration file \"%s\" holds more than %zu settings.\n", path, MAX_SETTINGS);
            return -1;
        }
        keys.push_back(key);
        values.push_back(line.substr(v));
    }
    // The pointers are taken only now that keys and values have stopped growing; a push_back could
    // move the strings and leave them dangling.
    std::vector<const char*> k, val;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].c_str());
        val.push_back(values[i].c_str());
    }
    const int r = decode(static_cast<int>(k.size()), k.data(), val.data(), flags);
    // No variable is touched before the decode above, so each earlier return leaves them all as
    // they were. A -1 is passed on by itself: adding one refused line to it would give 0, which
    // reads as success.
    return r < 0 ? r : r + errors;
}

// Fills one row per setting in the order of registration; each array may be null. count is written
// only when the loop runs to its end.
int encode(char (*keys)[KEY_LEN], char (*values)[VALUE_LEN], char (*helps)[HELP_LEN], std::size_t slots,
           int* count, unsigned flags) {
    int n = 0;
    for (const Config& c : reg().cfgVec) {
        try {
            // Running out of rows ends the work whatever the flags say, unlike the coded failures
            // below.
            if (static_cast<std::size_t>(n) >= slots) {
                std::printf("More than %zu settings: \"%s\" and those after it cannot be written.\n", slots,
                            c.key.c_str());
                return -1;
            }
            const Encoder e = encoder_of(c.type);
            if (!e) {
                throw exception(8, "Encoder for type [%s] is not supported, cannot encode switch \"%s\".",
                                typeName(c.type).c_str(), c.key.c_str());
            }
            char value[VALUE_LEN];
            // The encoders refuse a text that does not fit VALUE_LEN, so a long value is reported
            // and not stored cut.
            if (e(c.var, c.size, value, sizeof value) < 0) {
                throw exception(16, "Fail to encode value of type [%s] switch \"%s\".", typeName(c.type).c_str(),
                                c.key.c_str());
            }
            if (keys) std::snprintf(keys[n], KEY_LEN, "%s", c.key.c_str());
            if (values) std::snprintf(values[n], VALUE_LEN, "%s", value);
            if (helps && (flags & WITH_HELP)) std::snprintf(helps[n], HELP_LEN, "%s", c.help.c_str());
            // Advances only on success, so a setting that could not be encoded leaves no gap in
            // the rows.
            ++n;
        } catch (const exception& ex) {
            std::printf("%s\n", ex.what());
            if (static_cast<unsigned>(ex.code()) & flags) return -1;
        }
    }
    if (count) *count = n;
    return n;
}

int encode(const char* path, int* count, unsigned flags) {
    if (!path) throw exception(0, "Configuration file path is null.");
    const exception open_fail(0, "Cannot open/create file \"%s\" to write configuration.", path);
    try {
        SafeOutFile file(path, open_fail.what());
        // The trailing () fills the rows with zeros, so a help row that encode did not write reads
        // as empty.
        std::unique_ptr<char[][KEY_LEN]> keys(new char[MAX_SETTINGS][KEY_LEN]());
        std::unique_ptr<char[][VALUE_LEN]> values(new char[MAX_SETTINGS][VALUE_LEN]());
        std::unique_ptr<char[][HELP_LEN]> helps(new char[MAX_SETTINGS][HELP_LEN]());
        int n = 0;
        if (encode(keys.get(), values.get(), helps.get(), MAX_SETTINGS, &n, flags) < 0) return -1;
        std::ostream& out = file.stream();
        for (int i = 0; i < n; ++i) {
            if (i > 0) out << "\n\n";
            if ((flags & WITH_HELP) && helps[i][0]) {
                out << '#';
                for (const char* h = helps[i]; *h; ++h) {
                    out << *h;
                    // Each further line of a help text needs its own mark, or decode would take it
                    // for a setting; a newline at the very end gets none.
                    if (*h == '\n' && h[1]) out << '#';
                }
            }
            out << '\n' << keys[i] << '=' << values[i];
        }
        // Reached only when every row has been written; a failed encode returns before it.
        file.commit();
        if (count) *count = n;
        // Returns 0 and not the number of settings, which goes to count.
        return 0;
    } catch (...) {
        std::printf("%s\n", error_text(std::current_exception()).c_str());
        return -1;
    }
}

int prompt(void* var, unsigned flags, std::istream& in, std::ostream& out) {
    try {
        if (!var) throw exception(0, "Cannot prompt for null variable.");
        // Found by address, so var must be the pointer that was given to addConfig.
        auto it = reg().varCfgMap.find(var);
        if (it == reg().varCfgMap.end()) throw exception(0, "The variable to prompt for is not binded with a config.");
        const Config& c = it->second;
        const std::string type = typeName(c.type);
        std::string text = c.prompt;
        if (text.empty()) {
            // Bit 64 is the one flag tested here: with it a setting without a prompt text is a
            // failure, otherwise a text is made from its key. The other failures end the prompt
            // whatever the flags.
            if (flags & 64) {
                throw exception(64, "No prompt message available for config \"%s\"(var: [%s]%s.", c.key.c_str(),
                                type.c_str(), c.name.c_str());
            }
            text = "Set " + c.key + "=";
        }
        const Decoder d = decoder_of(c.type);
        if (!d) {
            throw exception(8, "Cannot decode config \"%s\", decoder is missing (var: [%s]%s).", c.key.c_str(),
                            type.c_str(), c.name.c_str());
        }
        out << text << ' ' << std::flush;
        std::string answer;
        if (!std::getline(in, answer)) {
            throw exception(16, "No answer given for config \"%s\" (var: %s).", c.key.c_str(), c.name.c_str());
        }
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        // An empty answer keeps the current value and still marks the setting as filled, whereas
        // the end of the input is a failure and does not.
        if (!answer.empty() && d(c.var, c.size, answer.c_str()) < 0) {
            throw exception(16, "Fail to decode \"%s\" to type [%s] config \"%s\" (var: %s).", answer.c_str(),
                            type.c_str(), c.key.c_str(), c.name.c_str());
        }
        reg().filledVarSet.insert(c.var);
        reg().missedVarSet.erase(c.var);
        return 0;
    } catch (const exception& e) {
        out << e.what() << std::endl;
        return -1;
    }
}

int prompt(void* var, unsigned flags) { return prompt(var, flags, std::cin, std::cout); }

// These four return references into the registry, so what they show changes with later calls; copy
// it to keep it.
const std::vector<Config>& cfgVec() { return reg().cfgVec; }
const std::set<const void*>& filledVarSet() { return reg().filledVarSet; }
const std::set<const void*>& missedVarSet() { return reg().missedVarSet; }
const std::vector<std::string>& missedValVec() { return reg().missedValVec; }

}  // namespace cfg
