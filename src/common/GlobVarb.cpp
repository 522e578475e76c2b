/*
 * Defines the process-wide settings and puts back their defaults, expanding one table for both so
 * that the two cannot drift apart.
 */
#include "common/GlobVarb.h"

#include <cstring>

// The settings with their defaults, from the table in GlobVarb.h.
#define VARNEX_DEFINE_SETTING(type, name, value, meaning, unit, writer) type name = value;
VARNEX_SCALAR_SETTINGS(VARNEX_DEFINE_SETTING)
#undef VARNEX_DEFINE_SETTING

char mapPath[PATH_BUF_LEN] = {0};
char txtPath[PATH_BUF_LEN] = {0};
char gnoPath[PATH_BUF_LEN] = {0};
char pnoPath[PATH_BUF_LEN] = {0};
char prePath[PATH_BUF_LEN] = {0};
char cfgPath[PATH_BUF_LEN] = {0};
char vnkPath[PATH_BUF_LEN] = {0};
char appPath[APP_PATH_BUF_LEN] = {0};

namespace GlobVarb {

void set_path(char* buf, std::size_t buf_len, const std::string& value, const char* name) {
    // The 1 is for the closing NUL: a buffer of 1023 takes 1022 characters. An inner NUL would end
    // the path early for C-string readers.
    if (value.size() + 1 > buf_len || value.find('\0') != std::string::npos) {
        throw std::string("The path of ") + name + " is longer than " + std::to_string(buf_len - 1) +
            " characters or holds a NUL character!";
    }
    std::memcpy(buf, value.c_str(), value.size() + 1);
}

void reset_defaults() {
#define VARNEX_RESET_SETTING(type, name, value, meaning, unit, writer) name = value;
    VARNEX_SCALAR_SETTINGS(VARNEX_RESET_SETTING)
#undef VARNEX_RESET_SETTING
    for (char* p : {mapPath, txtPath, gnoPath, pnoPath, prePath, cfgPath, vnkPath}) {
        std::memset(p, 0, PATH_BUF_LEN);
    }
    // Cleared apart because its size differs. Path buffers are not in the table, so a new one must
    // be added here by hand.
    std::memset(appPath, 0, APP_PATH_BUF_LEN);
}

}  // namespace GlobVarb
