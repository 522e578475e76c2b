// Process-wide settings with compiled defaults. Every subsystem reads them by
// name; they are written only on the main thread before an analysis starts.
#ifndef VARNEX_COMMON_GLOBVARB_H
#define VARNEX_COMMON_GLOBVARB_H

#include <cstddef>
#include <string>

// Analysis settings with non-zero defaults.
extern long g_seed;
extern long g_precision;
extern double g_SL_effect;
extern long g_GibbsSmplSize;
extern long g_drop_off;
extern double g_heritability;
extern double g_prediction;
extern double g_SL_QTL;
extern double g_IndiGenScale;
extern long g_PermuTimes;
extern double g_wk_spd;
extern double g_test_wnd;
extern double g_SL_mk;
extern double g_flt_wnd;

// Switches on by default.
extern bool g_outconf;
extern bool g_2D_scan;
extern bool g_MapHighOrderEpi;
extern bool g_MapEpi;

// Settings off or zero by default.
extern bool g_outresid;
extern bool g_out4R;
extern long g_map_function;
extern bool g_ShowAll_1D;
extern bool g_ShowAllPeaks;
extern bool g_ShowF_val;
extern long g_mdl_slct;
extern bool g_IndiGenPre;
extern bool g_SupGenPre;
extern bool g_indi_pre_all;
extern bool g_3D_scan;
extern bool g_Block;
extern bool g_MapTri;
extern long g_QTLMapping;
extern int g_Threads;

// Linkage-map construction.
extern long g_LG_CrtMkNum;
extern double g_LG_GroupDistance;
extern double g_LG_SL_Group;
extern long g_LG_MapFunc;
extern double g_LG_SL_FltMk;
extern long g_LG_GroupCrit;

// Internal constants held as settings.
extern int THREAD_NUM;
extern bool finWait;

// Paths and source switches. Each buffer holds at most PATH_BUF_LEN - 1
// characters and the terminating NUL (appPath: APP_PATH_BUF_LEN - 1).
constexpr std::size_t PATH_BUF_LEN = 1023;
constexpr std::size_t APP_PATH_BUF_LEN = 1279;
extern char mapPath[PATH_BUF_LEN];
extern char txtPath[PATH_BUF_LEN];
extern char gnoPath[PATH_BUF_LEN];
extern char pnoPath[PATH_BUF_LEN];
extern char prePath[PATH_BUF_LEN];
extern char cfgPath[PATH_BUF_LEN];
extern char vnkPath[PATH_BUF_LEN];
extern char appPath[APP_PATH_BUF_LEN];
extern int srcType;
extern int srcForm;

namespace GlobVarb {

// Copies a path into one of the fixed buffers. A value that does not fit is
// refused with a message naming the setting; the buffer is then unchanged.
void set_path(char* buf, std::size_t buf_len, const std::string& value, const char* name);

template <std::size_t N>
inline void set_path(char (&buf)[N], const std::string& value, const char* name) {
    set_path(buf, N, value, name);
}

// Restores every setting to its compiled default (tests and repeated runs).
void reset_defaults();

}  // namespace GlobVarb

#endif
