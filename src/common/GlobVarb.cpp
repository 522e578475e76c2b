#include "common/GlobVarb.h"

#include <cstring>

// Every scalar setting once: type, name, compiled default.
#define VARNEX_SCALAR_SETTINGS(X) \
    X(long, g_seed, -5251949) \
    X(long, g_precision, 4) \
    X(double, g_SL_effect, 0.05) \
    X(long, g_GibbsSmplSize, 20000) \
    X(long, g_drop_off, 10) \
    X(double, g_heritability, 0.001) \
    X(double, g_prediction, 0.05) \
    X(double, g_SL_QTL, 0.05) \
    X(double, g_IndiGenScale, 0.1) \
    X(long, g_PermuTimes, 1000) \
    X(double, g_wk_spd, 1.0) \
    X(double, g_test_wnd, 10.0) \
    X(double, g_SL_mk, 0.05) \
    X(double, g_flt_wnd, 10.0) \
    X(bool, g_outconf, true) \
    X(bool, g_2D_scan, true) \
    X(bool, g_MapHighOrderEpi, true) \
    X(bool, g_MapEpi, true) \
    X(bool, g_outresid, false) \
    X(bool, g_out4R, false) \
    X(long, g_map_function, 0) \
    X(bool, g_ShowAll_1D, false) \
    X(bool, g_ShowAllPeaks, false) \
    X(bool, g_ShowF_val, false) \
    X(long, g_mdl_slct, 0) \
    X(bool, g_IndiGenPre, false) \
    X(bool, g_SupGenPre, false) \
    X(bool, g_indi_pre_all, false) \
    X(bool, g_3D_scan, false) \
    X(bool, g_Block, false) \
    X(bool, g_MapTri, false) \
    X(long, g_QTLMapping, 0) \
    X(int, g_Threads, 0) \
    X(long, g_LG_CrtMkNum, 3) \
    X(double, g_LG_GroupDistance, 50.0) \
    X(double, g_LG_SL_Group, 0.05) \
    X(long, g_LG_MapFunc, 1) \
    X(double, g_LG_SL_FltMk, 0.05) \
    X(long, g_LG_GroupCrit, 0) \
    X(int, THREAD_NUM, 10240) \
    X(bool, finWait, true) \
    X(int, srcType, 0) \
    X(int, srcForm, 0)

#define VARNEX_DEFINE_SETTING(type, name, value) type name = value;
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
    if (value.size() + 1 > buf_len || value.find('\0') != std::string::npos) {
        throw std::string("The path of ") + name + " is longer than " + std::to_string(buf_len - 1) +
            " characters or holds a NUL character!";
    }
    std::memcpy(buf, value.c_str(), value.size() + 1);
}

void reset_defaults() {
#define VARNEX_RESET_SETTING(type, name, value) name = value;
    VARNEX_SCALAR_SETTINGS(VARNEX_RESET_SETTING)
#undef VARNEX_RESET_SETTING
    for (char* p : {mapPath, txtPath, gnoPath, pnoPath, prePath, cfgPath, vnkPath}) {
        std::memset(p, 0, PATH_BUF_LEN);
    }
    std::memset(appPath, 0, APP_PATH_BUF_LEN);
}

}  // namespace GlobVarb
