// Process-wide settings with compiled defaults. Every subsystem reads them by
// name; they are written only on the main thread before an analysis starts.
#ifndef VARNEX_COMMON_GLOBVARB_H
#define VARNEX_COMMON_GLOBVARB_H

#include <cstddef>
#include <string>

// Every scalar setting on one line: type, name, compiled default, meaning,
// unit, and who writes it besides the settings front end ("-": nobody, the
// default holds in every run of the mapping command). The declarations
// below, the definitions and reset_defaults are generated from this list.
#define VARNEX_SCALAR_SETTINGS(X) \
    /* ---- Analysis settings */ \
    X(long, g_seed, -5251949, "seed of the simulators' random stream; a negative value restarts the generator from its absolute value", "-", "the simulators (parameter file, per population, every draw)") \
    X(long, g_precision, 4, "decimals of effects and standard errors in the report; cells are g_precision + 8 wide", "decimals", "-") \
    X(double, g_SL_effect, 0.05, "an effect whose p-value is not below this is printed as \"---\"", "p-value", "-") \
    X(long, g_GibbsSmplSize, 20000, "Gibbs sample size of the final models; 0 selects jackknife tests", "samples", "-") \
    X(long, g_drop_off, 10, "support interval: extends while the p-value stays at most this times the peak's", "factor", "-") \
    X(double, g_heritability, 0.001, "SNP prediction of individuals uses an effect only if its heritability is at least this", "share of V(P)", "the SNP phenotype reader") \
    X(double, g_prediction, 0.05, "SNP prediction of individuals uses an effect only if its p-value is at most this", "p-value", "the SNP phenotype reader") \
    X(double, g_SL_QTL, 0.05, "experiment-wise level of putative QTL and epistasis detection", "p-value", "-") \
    X(double, g_IndiGenScale, 0.1, "display scale of the predicted genotype values of individuals", "0 to 1", "the data-file readers") \
    X(long, g_PermuTimes, 1000, "permutations of the thresholds; 0 uses false-discovery-rate control", "permutations", "-") \
    X(double, g_wk_spd, 1.0, "scan step: distance between adjacent test points", "cM", "the command line") \
    X(double, g_test_wnd, 10.0, "test window on each side of a tested interval; markers inside are not cofactors", "cM", "the command line") \
    X(double, g_SL_mk, 0.05, "experiment-wise level of candidate interval (and pair) selection", "p-value", "-") \
    X(double, g_flt_wnd, 10.0, "filter window that decides whether two adjacent peaks are two QTL", "cM", "-") \
    /* ---- Switches on by default */ \
    X(bool, g_outconf, true, "end the report with the settings in force", "switch", "-") \
    X(bool, g_2D_scan, true, "run the 2D scan for epistatic pairs; also picks the partner selectors", "switch", "cleared by the command line's 1D-only switch") \
    X(bool, g_MapHighOrderEpi, true, "map the AD, DA and DD epistasis of F2 and IF2 populations", "switch", "-") \
    X(bool, g_MapEpi, true, "map epistasis", "switch", "cleared by the command line's 1D-only switch") \
    /* ---- Settings off or zero by default */ \
    X(bool, g_outresid, false, "write residuals", "switch", "-") \
    X(bool, g_out4R, false, "write the F profiles for plotting", "switch", "-") \
    X(long, g_map_function, 0, "map function of the loaded map: 0 Haldane, 1 Haldane converted, 2 Kosambi", "code", "the map-file readers") \
    X(bool, g_ShowAll_1D, false, "write the F-statistic profile of the 1D scan into the report", "switch", "the command line") \
    X(bool, g_ShowAllPeaks, false, "list all peaks of a genome scan", "switch", "-") \
    X(bool, g_ShowF_val, false, "show the F values of the genome search (plot blocks of the report)", "switch", "-") \
    X(long, g_mdl_slct, 0, "model-selection mode of the SNP epistasis engines: 0, 1 or 2", "code", "the SNP phenotype reader") \
    X(bool, g_IndiGenPre, false, "predict the genotype values of individuals", "switch", "the data-file readers; cleared by the SNP base engine") \
    X(bool, g_SupGenPre, false, "predict superior genotypes from the QTL effects", "switch", "cleared by the multi-parent engines") \
    X(bool, g_indi_pre_all, false, "predict all individuals (SNP algorithm)", "switch", "the SNP phenotype reader") \
    X(bool, g_3D_scan, false, "run the 3D scan of triplet interactions", "switch", "the data-file readers") \
    X(bool, g_Block, false, "treat replications as blocks", "switch", "the data-file readers") \
    X(bool, g_MapTri, false, "map triplet interactions", "switch", "the data-file readers") \
    X(long, g_QTLMapping, 0, "algorithm: 0 marker intervals (VNM), 1 SNP (VNS)", "code", "the command line") \
    X(int, g_Threads, 0, "threads of the parallel loops; 0 leaves the OpenMP default", "threads", "the command line") \
    /* ---- Linkage-map construction */ \
    X(long, g_LG_CrtMkNum, 3, "a linkage group with fewer markers is removed", "markers", "-") \
    X(double, g_LG_GroupDistance, 50.0, "critical distance for grouping", "cM", "-") \
    X(double, g_LG_SL_Group, 0.05, "significance level for grouping", "p-value", "-") \
    X(long, g_LG_MapFunc, 1, "map function of the construction: 0 Haldane, 1 Kosambi", "code", "-") \
    X(double, g_LG_SL_FltMk, 0.05, "significance level for filtering markers", "p-value", "-") \
    X(long, g_LG_GroupCrit, 0, "grouping criterion: 0 by p-value, 1 by distance", "code", "-") \
    /* ---- Internal constants held as settings */ \
    X(int, THREAD_NUM, 10240, "batch multiplier of the permutation F test's working buffers; not a thread count", "tests", "-") \
    X(bool, finWait, true, "wait-on-finish switch of the settings library; only printed", "switch", "-") \
    /* ---- Source switches */ \
    X(int, srcType, 0, "source files: 0 one data file, 1 a genotype and a phenotype file", "code", "the command line (with the SNP algorithm)") \
    X(int, srcForm, 0, "source format: 0 own, 1 QTL Cartographer, 2 MapMaker/QTL", "code", "-")

#define VARNEX_DECLARE_SETTING(type, name, value, meaning, unit, writer) extern type name;
VARNEX_SCALAR_SETTINGS(VARNEX_DECLARE_SETTING)
#undef VARNEX_DECLARE_SETTING

// Paths (written by the command line; the SNP genotype and phenotype paths
// only with the SNP algorithm). Each buffer holds at most PATH_BUF_LEN - 1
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
