// Path helpers of the settings front end: the file name, the folder part, the
// extension and whether a path is absolute. Each takes a NUL-terminated path
// and an optional output buffer with its size; without one it writes into a
// buffer of its own, which the next call of the same helper overwrites. A
// result that does not fit its buffer is refused: the helper returns null and
// leaves the buffer as it was.
#ifndef VARNEX_COMMON_COMMANDLINEUTILITIES_H
#define VARNEX_COMMON_COMMANDLINEUTILITIES_H

#include <cstddef>

namespace clu {

// Sizes of the helpers' own buffers (with the NUL).
constexpr std::size_t PATH_LEN = 1023;
constexpr std::size_t EXT_LEN = 15;

// The part after the last "/" (the whole path when there is none).
char* getName(const char* path, char* out = nullptr, std::size_t out_len = PATH_LEN);

// The part up to and including the last "/" (empty when there is none).
char* getHome(const char* path, char* out = nullptr, std::size_t out_len = PATH_LEN);

// True when the path is not null and begins with "/".
bool absolute(const char* path);

// The extension of the file name: the part after its last "." (empty when
// there is none). Dots in folder names and the dot that opens a hidden
// file's name (".profile") start no extension.
char* getExt(const char* path, char* out = nullptr, std::size_t out_len = EXT_LEN);

// The path without its extension, then "." and ext when ext is not null.
// out may be the path's own buffer.
char* setExt(const char* path, const char* ext, char* out = nullptr, std::size_t out_len = PATH_LEN);

}  // namespace clu

#endif
