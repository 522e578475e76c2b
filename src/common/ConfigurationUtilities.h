// Settings library: program variables bound to named settings. A variable is
// registered once with its type, a long key, a short key, a help text and a
// prompt text; it can then be given a value from an argument list, from the
// key=value lines of a file or from the user's answer, and the current values
// of all settings can be written back to such a file with the help texts as
// comments. Values travel as text, turned into the variable by the decoder of
// its type and back by its encoder.
//
// Error codes (cfg::exception::code) and the flag mask: an error whose code
// shares a bit with the mask ends the operation with -1; any other error is
// printed as one line on standard output and the operation goes on.
//   1 key not registered, 2 setting given twice, 4 value missing for a setting
//   that is not optional, 8 no coder for the type, 16 coder failed (also a
//   value too long for its variable, which is then unchanged), 64 no prompt
//   text; ASSIGN_AGAIN lets decode give a setting a second value, WITH_HELP
//   makes encode write the help texts.
//
// Single-threaded: the registries are unguarded process-wide state.
#ifndef VARNEX_COMMON_CONFIGURATIONUTILITIES_H
#define VARNEX_COMMON_CONFIGURATIONUTILITIES_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace cfg {

constexpr unsigned ASSIGN_AGAIN = 0x8000;
constexpr unsigned WITH_HELP = 0x80000;

// Capacities of the file format, with the NUL: lines, keys, values, help.
constexpr std::size_t MAX_LINE = 1023;
constexpr std::size_t MAX_SETTINGS = 127;
constexpr std::size_t KEY_LEN = 63;
constexpr std::size_t VALUE_LEN = 255;
constexpr std::size_t HELP_LEN = 1023;
constexpr std::size_t MAX_ARG_PAIRS = 128;
// Most lines and bytes a configuration file is read to: a device or a file
// without end (/dev/zero) is refused instead of read for ever.
constexpr long MAX_FILE_LINES = 100000;
constexpr long MAX_FILE_BYTES = 1L << 24;

// A decoder turns text into the variable of size bytes at var: 0 on success
// (a bool decoder returns 1 for true), negative on failure with the variable
// unchanged. An encoder writes the variable as text into out (out_len bytes
// with the NUL): non-negative on success, negative when it cannot.
using Decoder = int (*)(void* var, std::size_t size, const char* text);
using Encoder = int (*)(const void* var, std::size_t size, char* out, std::size_t out_len);

class exception : public std::exception {
public:
    exception(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const char* what() const noexcept override { return _msg; }
    int code() const { return _code; }

private:
    char _msg[1024];
    int _code;
};

// One registered setting.
struct Config {
    void* var = nullptr;
    std::string name;  // at most 63 characters
    std::type_index type = typeid(void);
    std::uint64_t size = 0;
    bool optional = false;
    unsigned char def[255] = {0};  // optional settings: the value at registration
    std::string defText;           // the same for character buffers and strings
    std::string key;               // at most 62 characters
    std::string shortKey;          // at most 30 characters
    std::string help;              // at most 1022 characters
    std::string prompt;            // at most 266 characters
};

// The readable name of a type: "bool", "int", "short", "long", "float",
// "double", "char", "char*", "std::string", else the run-time name.
std::string typeName(std::type_index type);

// Registers a variable. A type without a decoder is recorded as it is, and
// using the setting is then code 8.
void addConfig(void* var, const char* name, const std::type_info& type, std::uint64_t size, bool optional,
               const char* key, const char* shortKey, const char* help, const char* prompt);

// Registers a variable with its own type and size; a character array is a
// character buffer of its length.
template <typename T>
void addConfig(T& var, const char* name, bool optional, const char* key, const char* shortKey, const char* help,
               const char* prompt) {
    if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
        addConfig(static_cast<void*>(var), name, typeid(char*), sizeof(T), optional, key, shortKey, help, prompt);
    } else {
        addConfig(static_cast<void*>(&var), name, typeid(T), sizeof(T), optional, key, shortKey, help, prompt);
    }
}

void addDecoder(const std::type_info& type, Decoder decoder);

// Forgets which settings were given values (every registered one is missed
// again) and the values received without a key. Returns 0.
int reset();
// Forgets every registration as well.
void clear();

// n pairs of key and value (either may be null). Returns the number of
// reported errors, or -1 for a fatal one.
int decode(int n, const char* const* keys, const char* const* values, unsigned flags);
// An argument list: "-key value", "-key" (no value) and values without a key.
int decode(int argc, const char* const* argv, unsigned flags);
// A file of key=value lines. Throws cfg::exception (code 0) for a null path;
// -1 when the file cannot be opened.
int decode(const char* path, unsigned flags);

// Encodes every setting into the slots (each array may be null; slots is the
// number of entries of each). Returns the number encoded, or -1.
int encode(char (*keys)[KEY_LEN], char (*values)[VALUE_LEN], char (*helps)[HELP_LEN], std::size_t slots,
           int* count, unsigned flags);
// Writes the file. Throws cfg::exception (code 0) for a null path; 0, or -1
// when it cannot be written or for a fatal error.
int encode(const char* path, int* count, unsigned flags);

// Shows the setting's prompt text on out, reads one line from in and decodes
// it; an empty answer keeps the value. 0 on success, -1 (the message printed)
// on any error.
int prompt(void* var, unsigned flags, std::istream& in, std::ostream& out);
int prompt(void* var, unsigned flags);

const std::vector<Config>& cfgVec();
const std::set<const void*>& filledVarSet();
const std::set<const void*>& missedVarSet();
const std::vector<std::string>& missedValVec();

// The coders, exposed for their own checks.
int boolDecoder(void* var, std::size_t size, const char* text);
int int4Decoder(void* var, std::size_t size, const char* text);
int int5Decoder(void* var, std::size_t size, const char* text);
int int6Decoder(void* var, std::size_t size, const char* text);
int flt5Decoder(void* var, std::size_t size, const char* text);
int flt6Decoder(void* var, std::size_t size, const char* text);
int charDecoder(void* var, std::size_t size, const char* text);
int cstrDecoder(void* var, std::size_t size, const char* text);
int sstrDecoder(void* var, std::size_t size, const char* text);

}  // namespace cfg

#endif
