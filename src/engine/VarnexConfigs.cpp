/*
 * Ties the program's global variables to the settings library by their addresses, and uses that
 * tie to read, write and prompt for them. The registry inside cfg is shared state:
 * decodeVarnexConfigs fills it anew on each call, while promptVarnexConfigs fills it only when it
 * is empty. The values live in the globals themselves, so a decoded file or a console answer is
 * what the later path derivation and printing see. Decoding runs in a fixed order: settings file
 * path, reading, writing back, and the report path last.
 */
#include "engine/VarnexConfigs.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "common/CommandLineUtilities.h"
#include "common/ConfigurationUtilities.h"
#include "common/ErrorText.h"
#include "common/GlobVarb.h"

namespace {

// Mask of the library file's reading (missing value, coder errors fatal),
// its writing (help comments; missing value and coder errors fatal) and the
// prompts.
constexpr unsigned READ_FLAGS = 28;
constexpr unsigned WRITE_FLAGS = 0x8000C;
constexpr unsigned PROMPT_FLAGS = 4220;

}  // namespace

void checkProcessors() {}

// Each registration pairs the address of a global with its name, its long and short keys and its
// help text. The address also identifies the setting later, when promptVarnexConfigs passes it to
// cfg::prompt, so a variable that is prompted for must be registered here first.
void setupVarnexConfigs() {
    // Start from an empty registry: a second set-up must not register (and
    // write) every setting twice.
    cfg::clear();
    cfg::reset();
    cfg::addConfig(cfgPath, "cfgPath", true, "cfg_path", "c", "Path to a file that contains algorithm configurations",
                   "Select algorithm configuration file (*.cfg):");
    cfg::addConfig(finWait, "finWait", true, "wait_on_finish", "wf",
                   "Wait for user intervention on algorithm completion\ninstead of auto-terminating the process.",
                   "Wait on finish? (Y/N)");
    cfg::addConfig(srcForm, "srcForm", true, "src_form", "sf",
                   "Source data format:\n0 for Varnex format(default)\n1 for QTL Cartographer OUT format\n2 for "
                   "MapMarker/QTL format.",
                   "Choose source file format (0=VNX*  1=QTL Cart OUT  2=MapMarker/QTL):");
    cfg::addConfig(srcType, "srcType", true, "src_type", "st",
                   "Type of source file(s). \n0 for solo txt file(default)\n"
                   "1 for a pair of genotype and phenotype file",
                   "Choose source file type (0=TXT*  1=GNO+PNO):");
    cfg::addConfig(g_QTLMapping, "g_QTLMapping", true, "alg_type", "at",
                   "Algorithm type 0=Varnex Marker(VNM) 1=Varnex SNP(VNS default).",
                   "Select algorithm type (0=VNM  1=VNS*):");
    cfg::addConfig(mapPath, "mapPath", false, "map_path", "m",
                   "Path to map source file which is essential for VNM but optional for VNS.",
                   "Select chromosome map source file (*.map):");
    cfg::addConfig(txtPath, "txtPath", false, "txt_path", "t",
                   "Path to txt source file which contains genotype & phenotype data needed by all types of algorithm.",
                   "Select geno/pheno type boundle source file(*.txt):");
    cfg::addConfig(gnoPath, "gnoPath", false, "gno_path", "g", "Path to genotype  source file.",
                   "Select genotype source file (*.gno):");
    cfg::addConfig(pnoPath, "pnoPath", false, "pno_path", "p", "Path to phenotype source file.",
                   "Select phenotype source file (*.pno):");
    cfg::addConfig(prePath, "prePath", true, "out_path", "o",
                   "Path to output report, which is by default formed by changing extension of input path to "
                   "\".pre\".",
                   "Set output report file path(*.pre):");
    cfg::addConfig(g_2D_scan, "g_2D_scan", true, "_2D_scan", "2d",
                   "Perform 2-dimensional scan to detect epistatic QTLs with no main effects 1 for yes and 0 for no.",
                   "Perform 2D scan?(Y/N)");
    // The void pointer drops the variable's type, so each row states type and size itself. Both
    // must be changed together with the declaration of the global, because the compiler does not
    // check them against it. The type_info reference stays valid, as such objects live until the
    // program ends.
    struct Row {
        void* var;
        const std::type_info& type;
        std::size_t size;
        const char *name, *key, *shortKey, *help;
    };
    // Rows are filled by position: address, type, size, variable name, key, short key, help. A
    // setting added here is registered by the loop below without further code.
    const Row rows[] = {
        {&g_LG_GroupDistance, typeid(double), sizeof(double), "g_LG_GroupDistance", "_critical_distance", "cd",
         "The critical distance for grouping unit cM."},
        {&g_LG_CrtMkNum, typeid(long), sizeof(long), "g_LG_CrtMkNum", "_critical_marker_number", "cm",
         "If the marker number of a linkage group fall below this the linkage will be removed."},
        {&g_flt_wnd, typeid(double), sizeof(double), "g_flt_wnd", "_filter_window", "fw",
         "Define threshold window for distinguishing two QTLs on adjacent test statistic peaks."},
        {&g_GibbsSmplSize, typeid(long), sizeof(long), "g_GibbsSmplSize", "_Gibbs_sample_size", "gs",
         "Gibbs sampling size of MCMC procedure."},
        {&g_LG_GroupCrit, typeid(long), sizeof(long), "g_LG_GroupCrit", "_grouping_criteria", "gc",
         "Grouping criteria, 0 for p value and 1 for distance."},
        {&g_MapEpi, typeid(bool), sizeof(bool), "g_MapEpi", "_map_epistasis", "me",
         "Map epistasis 1 for yes and 0 for no."},
        {&g_LG_MapFunc, typeid(long), sizeof(long), "g_LG_MapFunc", "_map_function", "mf",
         "Map function used for linkage group construction 0 for haldane and 1 for kosambi."},
        {&g_MapHighOrderEpi, typeid(bool), sizeof(bool), "g_MapHighOrderEpi", "_map_high_order_epistasis", "mh",
         "Map AD DA and DD effects in F2 or IF2 population 1 for yes and 0 for no."},
        {&g_precision, typeid(long), sizeof(long), "g_precision", "_max_decimal", "md",
         "Maximum number of digits to display after decimal point for output values."},
        {&g_outconf, typeid(bool), sizeof(bool), "g_outconf", "_output_configuration", "oc",
         "Output configuration setting 1 for yes and 0 for no."},
        {&g_outresid, typeid(bool), sizeof(bool), "g_outresid", "_output_residuals", "or",
         "Output residuals setting, 1 for yes and 0 for no."},
        {&g_out4R, typeid(bool), sizeof(bool), "g_out4R", "_output_for_R", "oR",
         "Output F plots for R, 1 for yes and 0 for no."},
        {&g_PermuTimes, typeid(long), sizeof(long), "g_PermuTimes", "_Permutation_times", "pt",
         "Time of permutation shuffling, set to 0 to disable permutation."},
        {&g_SL_effect, typeid(double), sizeof(double), "g_SL_effect", "_SL_effect", "sle",
         "Probabilty Threshold for deciding significant QTL effects."},
        {&g_LG_SL_FltMk, typeid(double), sizeof(double), "g_LG_SL_FltMk", "_SL_filter_marker", "slf",
         "Significant level (SL) for filtering markers."},
        {&g_LG_SL_Group, typeid(double), sizeof(double), "g_LG_SL_Group", "_SL_grouping", "slg",
         "Significant level (SL) for grouping."},
        {&g_SL_mk, typeid(double), sizeof(double), "g_SL_mk", "_SL_marker", "slm",
         "Experimetal-wise significant level (SL) in candidate marker (or marker interaction) detection."},
        {&g_SL_QTL, typeid(double), sizeof(double), "g_SL_QTL", "_SL_QTL", "slq",
         "Experimetal-wise significant level (SL) in putative QTL (or epistasis) detection."},
        {&g_ShowF_val, typeid(bool), sizeof(bool), "g_ShowF_val", "_show_F_value", "sf",
         "Show F values when performing genome search 1 for yes and 0 for no."},
        {&g_ShowAllPeaks, typeid(bool), sizeof(bool), "g_ShowAllPeaks", "_show_all_peaks", "sp",
         "Show all peaks when performing genome search 1 for yes and 0 for no."},
        {&g_SupGenPre, typeid(bool), sizeof(bool), "g_SupGenPre", "_superior_genotype_prediction", "sgp",
         "Predict superior genotypes based on QTL effects 1 for yes and 0 for no."},
        {&g_test_wnd, typeid(double), sizeof(double), "g_test_wnd", "_test_window", "tw",
         "Markers falling into adjacent windows(positive and nagtive) of the testing interval\n will not be "
         "selected as cofactor. (Unit=cM)"},
        {&g_wk_spd, typeid(double), sizeof(double), "g_wk_spd", "_walk_speed", "ws",
         "The space between two adjacent test point in genome scan. (Unit cM)."},
    };
    // The null at the end stands where the registrations above pass a prompt text;
    // promptVarnexConfigs asks for none of these settings.
    for (const Row& r : rows) {
        cfg::addConfig(r.var, r.name, r.type, r.size, true, r.key, r.shortKey, r.help, nullptr);
    }
}

// Only argv[0] is read, as the program path; the other arguments are ignored, so a settings file
// of the caller's choice must already be in cfgPath. On success the settings file has been written
// and prePath holds the report path. On -1 some globals may already have changed, since nothing is
// rolled back.
int decodeVarnexConfigs(int argc, char** argv) {
    std::printf("CheckProcessors() in decodeVarnexConfigs(), VarnexCMD has been anotate!\n");
    std::fflush(stdout);
    checkProcessors();
    try {
        GlobVarb::set_path(appPath, argc > 0 && argv[0] ? argv[0] : "", "appPath");
        setupVarnexConfigs();
        // A given cfgPath that names no existing file is not an error: stat fails, reading is
        // skipped, and the write below stores the current values there.
        if (cfgPath[0]) {
            struct stat st;
            // A file that is there but cannot be read or holds a bad value
            // is not overwritten by the defaults below.
            if (stat(cfgPath, &st) == 0 && cfg::decode(cfgPath, READ_FLAGS) < 0) return -1;
        } else {
            // With no path given, the file goes beside the program under its name: "bin/tool.exe"
            // leads to "bin/tool.cfg". This branch does not read a file that is already there, and
            // the write below stores the current values in it.
            const char* p = clu::setExt(appPath, "cfg", cfgPath, sizeof cfgPath);
            if (!p) throw std::string("The path of cfgPath derived from \"") + appPath + "\" is too long!";
        }
        // Writing comes before the report path is derived, so the file keeps prePath as it was
        // given, or empty, and not the path worked out for this run.
        if (cfg::encode(cfgPath, nullptr, WRITE_FLAGS) < 0) return -1;

        // The phenotype file stands for the source when the data come as a pair of files, the
        // single text file otherwise.
        const char* source = srcType ? pnoPath : txtPath;
        std::string report;
        // A relative report path is taken from the folder of the source file, not from the working
        // directory. With source "data/a.txt", the value "r1" becomes "data/r1.pre", while
        // "r1.txt" keeps its extension and becomes "data/r1.txt". The parts are joined as they
        // are, so getHome has to supply the separator.
        if (prePath[0]) {
            report = prePath;
            if (!clu::absolute(prePath)) {
                char home[clu::PATH_LEN];
                report = std::string(clu::getHome(source, home, sizeof home)) + prePath;
            }
            char ext[clu::EXT_LEN];
            const char* e = clu::getExt(report.c_str(), ext, sizeof ext);
            if (e && !*e) report += ".pre";  // null: an extension too long to hold, so one is there
        } else {
            // With no report path given, the source path lends its name: "data/a.txt" leads to
            // "data/a.pre". The result is written straight into prePath, hence the return before
            // the copy below.
            const std::string base(source);
            const char* p = clu::setExt(base.c_str(), "pre", prePath, sizeof prePath);
            if (!p) throw std::string("The path of prePath derived from \"") + base + "\" is too long!";
            return 0;
        }
        // The path was built in a separate string because prePath itself is one of its parts. It
        // can be longer than the value given, and one that does not fit the buffer ends in the -1
        // below.
        GlobVarb::set_path(prePath, report, "prePath");
    } catch (...) {
        // Path errors thrown above end here as one printed line, so the caller sees only the
        // status.
        std::printf("%s\n", error_text(std::current_exception()).c_str());
        return -1;
    }
    return 0;
}

int printVarnexConfigs() {
    int r = 0;
    r = std::printf("%s=%i\n", "finWait", finWait ? 1 : 0);
    r = std::printf("%s=%i\n", "srcForm", srcForm);
    r = std::printf("%s=%i\n", "srcType", srcType);
    // vnkPath is listed as well, although setupVarnexConfigs does not register it.
    const std::pair<const char*, const char*> paths[] = {{"mapPath", mapPath}, {"txtPath", txtPath},
                                                         {"gnoPath", gnoPath}, {"pnoPath", pnoPath},
                                                         {"prePath", prePath}, {"vnkPath", vnkPath},
                                                         {"cfgPath", cfgPath}};
    // r is overwritten at each line, so the result is the character count of the cfgPath line:
    // "cfgPath=a.cfg" and its newline give 14. An earlier print that failed does not show in it.
    for (const auto& p : paths) r = std::printf("%s=%s\n", p.first, p.second);
    std::fflush(stdout);
    return r;
}

// Stops with -1 at the first question that fails, the source format excepted. Answers taken before
// that stay in the globals.
int promptVarnexConfigs(std::istream& in, std::ostream& out) {
    const std::string stars(74, '*');
    out << stars << "\n                     Varnex-CL-3.0\n" << stars << "\n";
    // A registry that is already filled is kept, because setting up again would clear it.
    if (cfg::cfgVec().empty()) setupVarnexConfigs();
    // The second call runs only when the first one fails, which gives the source format one more
    // try.
    if (cfg::prompt(&srcForm, PROMPT_FLAGS, in, out) < 0 && cfg::prompt(&srcForm, PROMPT_FLAGS, in, out) < 0) {
        return -1;
    }
    // These two must be answered before the list of paths is built, since their values decide
    // which paths are asked for.
    std::vector<void*> vars = {&srcType, &g_QTLMapping};
    for (void* v : vars) {
        if (cfg::prompt(v, PROMPT_FLAGS, in, out) < 0) return -1;
    }
    vars.clear();
    // With g_QTLMapping 1 and srcType 1, for instance, the questions are gnoPath, pnoPath, prePath
    // and cfgPath; with both 0 they are mapPath, txtPath, prePath and cfgPath.
    if (g_QTLMapping == 0) vars.push_back(mapPath);
    if (srcType) {
        vars.push_back(gnoPath);
        vars.push_back(pnoPath);
    } else {
        vars.push_back(txtPath);
    }
    vars.push_back(prePath);
    vars.push_back(cfgPath);
    for (void* v : vars) {
        if (cfg::prompt(v, PROMPT_FLAGS, in, out) < 0) return -1;
    }
    return 0;
}

int promptVarnexConfigs() { return promptVarnexConfigs(std::cin, std::cout); }
