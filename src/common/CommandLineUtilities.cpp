/*
 * Takes paths apart and rebuilds them by searching for the last slash and the last dot. Each text
 * helper copies its path into a string, picks the part and hands it to put, the one place that
 * writes a buffer. The default buffers are static, so callers and threads share them.
 */
#include "common/CommandLineUtilities.h"

#include <cstring>
#include <string>

namespace clu {

namespace {

// The length is tested with its NUL before anything is copied: "abc" needs an out_len of 4.
char* put(const std::string& text, char* out, std::size_t out_len) {
    if (!out || text.size() + 1 > out_len) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Index of the dot that starts the extension, or npos.
std::size_t ext_dot(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = p.rfind('.');
    // In "/x/.profile" the name and the dot are both at 3, so there is no extension; in "a/b.txt"
    // the name is at 2 and the dot at 3.
    if (dot == std::string::npos || dot <= name) return std::string::npos;
    return dot;
}

}  // namespace

char* getName(const char* path, char* out, std::size_t out_len) {
    static char own[PATH_LEN];
    if (!path) return nullptr;
    if (!out) out = own, out_len = sizeof own;
    const std::string p(path);
    const std::size_t slash = p.rfind('/');
    return put(slash == std::string::npos ? p : p.substr(slash + 1), out, out_len);
}

char* getHome(const char* path, char* out, std::size_t out_len) {
    static char own[PATH_LEN];
    if (!path) return nullptr;
    if (!out) out = own, out_len = sizeof own;
    const std::string p(path);
    const std::size_t slash = p.rfind('/');
    return put(slash == std::string::npos ? std::string() : p.substr(0, slash + 1), out, out_len);
}

bool absolute(const char* path) { return path && path[0] == '/'; }

char* getExt(const char* path, char* out, std::size_t out_len) {
    static char own[EXT_LEN];
    if (!path) return nullptr;
    if (!out) out = own, out_len = sizeof own;
    const std::string p(path);
    const std::size_t dot = ext_dot(p);
    return put(dot == std::string::npos ? std::string() : p.substr(dot + 1), out, out_len);
}

char* setExt(const char* path, const char* ext, char* out, std::size_t out_len) {
    static char own[PATH_LEN];
    if (!path) return nullptr;
    if (!out) out = own, out_len = sizeof own;
    std::string p(path);  // a copy: out may be path's buffer
    const std::size_t dot = ext_dot(p);
    // Only the old extension goes: "a/b.txt" with ext "csv" becomes "a/b", then "a/b.csv".
    if (dot != std::string::npos) p.erase(dot);
    if (ext) p += std::string(".") + ext;
    return put(p, out, out_len);
}

}  // namespace clu
