/*
 * Writes the settings held in global variables as a commented text file and reads such a file back
 * into them. read_config looks each word up in the table from keys, and read_value parses the word
 * after a key, checks it and stores it through the table's pointer. When the file does not exist,
 * write_file creates it and the globals stay as they are. Writer and table name the same keys
 * separately, so a new setting needs an entry in both. Failures are thrown, and settings stored
 * before one keep their new values.
 */
#include "common/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/SafeOutFile.h"
#include "common/StrFunc.h"

namespace config {

namespace {

const char* const CREATE_ERROR = "Can not create the configuration file \"varnex.conf\"!";

void write_lines(std::ostream& o) {
    // The classic locale keeps digit grouping and decimal commas out of the numbers; whole_word
    // would refuse a value written as "5,000".
    o.imbue(std::locale::classic());
    o << "###############################\n# Config file of Varnex\n###############################\n";
    // The heading text has no "#" before it. The reader takes it word by word, finds no key among
    // the words and passes on.
    o << "\n#############################################\nConfiguration for Linkage Group Construction\n"
         "#############################################\n";
    // The key has to start a new line, since the reader drops the rest of a line after a word that
    // begins with "#". Its value must be the very next word.
    o << "# Significant level (SL) for filtering markers\n_SL_filter_marker " << g_LG_SL_FltMk << "\n";
    o << "\n# Map function used for linkage group construction, 0 for haldane and 1 for kosambi\n_map_function "
      << g_LG_MapFunc << "\n";
    o << "\n# Grouping criteria, 0 for p value and 1 for distance\n_grouping_criteria " << g_LG_GroupCrit << "\n";
    o << "\n# The significant level (SL) for grouping\n_SL_grouping " << g_LG_SL_Group << "\n";
    o << "\n# The critical distance for grouping, unit cM\n_critical_distance " << g_LG_GroupDistance << "\n";
    o << "\n# If the marker number of a linkage group less than the following critical number, the linkage will "
         "be removed\n_critical_marker_number "
      << g_LG_CrtMkNum << "\n";
    o << "\n#############################\nConfiguration for QTL Mapping\n#############################\n";
    // A bool prints as 1 or 0 while boolalpha is off; whole_word would refuse "true" or "false".
    o << "# Whether map epistasis, 1 for yes and 0 for no\n_map_epistasis " << g_MapEpi << "\n";
    o << "\n# Whether map AD, DA and DD effects in F2 or IF2 population, 1 for yes and 0 for no\n"
         "_map_high_order_epistasis "
      << g_MapHighOrderEpi << "\n";
    o << "\n# Whether do 2-dimensional scan to detect epistatic QTLs without main effects, 1 for yes and 0 for no\n"
         "_2D_scan "
      << g_2D_scan << "\n";
    o << "\n# Experimetal-wise significant level (SL) in candidate marker (or marker interaction) detection\n"
         "_SL_marker "
      << g_SL_mk << "\n";
    o << "\n# Define a window adjacent to the testing interval (one for each direction)\n"
         "# Within the window, no marker will be selected as cofactor (unit cM)\n_test_window "
      << g_test_wnd << "\n";
    o << "\n# The space between two adjacent test point in genome scan (unit cM)\n_walk_speed " << g_wk_spd << "\n";
    o << "\n# Define a window to distinguish two adjacent test statistic peaks whether they are two QTLs or not\n"
         "_filter_window "
      << g_flt_wnd << "\n";
    o << "\n# Experimetal-wise significant level (SL) in putative QTL (or epistasis) detection\n_SL_QTL " << g_SL_QTL
      << "\n";
    o << "\n# The times of permutation shuffling, 0 indicate not doing permutation\n_Permutation_times "
      << g_PermuTimes << "\n";
    o << "\n# The Gibbs sampling size of MCMC procedure\n_Gibbs_sample_size " << g_GibbsSmplSize << "\n";
    o << "\n# Predict superior genotypes based on QTL effects, 1 for yes and 0 for no\n"
         "_superior_genotype_prediction "
      << g_SupGenPre << "\n";
    o << "\n# The threshold probabilty to present significant QTL effects\n_SL_effect " << g_SL_effect << "\n";
    o << "\n# Show the F values when doing the genome search, 1 for yes and 0 for no\n_show_F_value "
      << g_ShowF_val << "\n";
    o << "\n# Show the all peaks when doing the genome search, 1 for yes and 0 for no\n_show_all_peaks "
      << g_ShowAllPeaks << "\n";
    o << "\n# Specifies the maximum number of decimal places to display value in the output\n_max_decimal "
      << g_precision << "\n";
    o << "\n# Output configuration setting, 1 for yes and 0 for no\n_output_configuration " << g_outconf << "\n";
    o << "\n# Output residuals setting, 1 for yes and 0 for no\n_output_residuals " << g_outresid << "\n";
    o << "\n# Output F plots for R, 1 for yes and 0 for no\n_output_for_R " << g_out4R << "\n";
}

void write_file(const std::string& path) {
    SafeOutFile file(path, CREATE_ERROR);
    write_lines(file.stream());
    // Reached only after write_lines has returned, so an exception while writing skips the commit.
    file.commit();
}

// The kind fixes the C++ type behind Key::var: Real is a double, Whole a long and Switch a bool.
// read_value casts by it.
enum class Kind { Real, Whole, Switch };

struct Key {
    const char* key;  // upper-cased when compared
    Kind kind;
    // Untyped, so the compiler cannot notice a kind that does not fit the variable; a wrong pair
    // would write through the wrong type.
    void* var;
    double lo, hi;  // accepted range, ends included
    double alt;     // one more accepted value ("0, or 100 to 5000") when has_alt
    bool has_alt;
    // Thrown as it stands, so a handler must catch const char*.
    const char* message;
};

// Stands in for "no limit" in the table, yet still refuses infinities, which lie outside -1e308 to
// 1e308.
constexpr double HUGE_LEVEL = 1e308;

const Key* keys(std::size_t& n) {
    // Built once and kept for the whole run, so the returned pointer stays valid. It holds
    // addresses, not values, so the settings may change freely after it is built.
    static const Key table[] = {
        {"_SL_filter_marker", Kind::Real, &g_LG_SL_FltMk, 1e-8, 0.1, 0, false,
         "Invalid option after \"_SL_filter_marker\" in the config file!"},
        {"_map_function", Kind::Whole, &g_LG_MapFunc, 0, 1, 0, false,
         "Invalid option after \"_map_function\" in the config file!"},
        {"_grouping_criteria", Kind::Whole, &g_LG_GroupCrit, 0, 1, 0, false,
         "Invalid option after \"_grouping_criteria\" in the config file!"},
        {"_SL_grouping", Kind::Real, &g_LG_SL_Group, 1e-8, 0.1, 0, false,
         "Invalid option after \"_SL_grouping\" in the config file!"},
        {"_critical_distance", Kind::Real, &g_LG_GroupDistance, 10, 150, 0, false,
         "Invalid option after \"_critical_distance\" in the config file!"},
        {"_critical_marker_number", Kind::Whole, &g_LG_CrtMkNum, 1, 10, 0, false,
         "Invalid option after \"_critical_marker_number\" in the config file!"},
        {"_map_epistasis", Kind::Switch, &g_MapEpi, 0, 1, 0, false,
         "Invalid option after \"_map_epistasis\" in the config file!"},
        {"_map_high_order_epistasis", Kind::Switch, &g_MapHighOrderEpi, 0, 1, 0, false,
         "Invalid option after \"_map_high_order_epistasis\" in the config file!"},
        {"_2D_scan", Kind::Switch, &g_2D_scan, 0, 1, 0, false, "Invalid option after \"_2D_scan\" in the config file!"},
        {"_SL_marker", Kind::Real, &g_SL_mk, -HUGE_LEVEL, HUGE_LEVEL, 0, false,
         "Invalid option after \"_SL_marker\" in the config file!"},
        {"_test_window", Kind::Real, &g_test_wnd, 0, 50, 0, false,
         "Invalid option after \"_test_window\" in the config file!"},
        {"_walk_speed", Kind::Real, &g_wk_spd, 1e-8, HUGE_LEVEL, 0, false,
         "Invalid option after \"_walk_speed\" in the config file!"},
        {"_filter_window", Kind::Real, &g_flt_wnd, 2, 50, 0, false,
         "Invalid option after \"_filter_window\" in the config file!"},
        {"_SL_QTL", Kind::Real, &g_SL_QTL, -HUGE_LEVEL, HUGE_LEVEL, 0, false,
         "Invalid option after \"_SL_QTL\" in the config file!"},
        {"_Permutation_times", Kind::Whole, &g_PermuTimes, 100, 5000, 0, true,
         "Invalid option after \"_permutation_times\" in the config file!"},
        {"_Gibbs_sample_size", Kind::Whole, &g_GibbsSmplSize, 1000, 50000, 0, true,
         "Invalid option after \"_Gibbs_sample_size\" in the config file!"},
        {"_superior_genotype_prediction", Kind::Switch, &g_SupGenPre, 0, 1, 0, false,
         "Invalid option after \"_superior_genotype_prediction\" in the config file!"},
        {"_SL_effect", Kind::Real, &g_SL_effect, -HUGE_LEVEL, HUGE_LEVEL, 0, false,
         "Invalid option after \"_SL_effect\" in the config file!"},
        {"_show_F_value", Kind::Switch, &g_ShowF_val, 0, 1, 0, false,
         "Invalid option after \"_show_F_value\" in the config file"},
        {"_show_all_peaks", Kind::Switch, &g_ShowAllPeaks, 0, 1, 0, false,
         "Invalid option after \"_show_all_peaks\" in the config file"},
        {"_max_decimal", Kind::Whole, &g_precision, 0, 15, 0, false,
         "Invalid option after \"_max_decimal\" in the config file!"},
        {"_output_for_R", Kind::Switch, &g_out4R, 0, 1, 0, false,
         "Invalid option after \"_output_for_R\" in the config file!"},
        {"_output_configuration", Kind::Switch, &g_outconf, 0, 1, 0, false,
         "Invalid option after \"_output_configuration\" in the config file!"},
        {"_output_residuals", Kind::Switch, &g_outresid, 0, 1, 0, false,
         "Invalid option after \"_output_residuals\" in the config file!"},
    };
    n = sizeof table / sizeof table[0];
    return table;
}

// A whole number written as one word: optional sign, then digits only.
bool whole_word(const std::string& w, long& v) {
    // Skips one sign at most: "+5" passes, while "+-5" fails the digit test.
    const std::size_t start = !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    // Refuses an empty word and a lone sign through the first test, and words like "12x" or "1.5"
    // through the second.
    if (start == w.size() || w.find_first_not_of("0123456789", start) != std::string::npos) return false;
    // strtol sets errno on overflow but never resets it, so an old ERANGE would make a good number
    // look too large.
    errno = 0;
    v = std::strtol(w.c_str(), nullptr, 10);
    return errno != ERANGE;
}

// has_alt decides whether alt counts. "_Permutation_times" takes 0 or 100 to 5000, so 0 passes and
// 50 fails; "_critical_distance" also has alt 0 but no has_alt, so 0 fails there. A NaN fails all
// the comparisons and is refused.
bool in_range(const Key& k, double v) { return (v >= k.lo && v <= k.hi) || (k.has_alt && v == k.alt); }

// Reads the word after a key into its setting; throws the key's message when
// the word is missing, is no number of the setting's kind or is out of range.
// A number out of range is stored before it is refused.
void read_value(std::istream& in, const Key& k) {
    std::string word;
    // The value may stand on a later line than its key, because >> skips line ends too.
    if (!(in >> word)) throw k.message;
    if (k.kind == Kind::Real) {
        double v;
        if (!InputText::parse_number(word, v)) throw k.message;
        *static_cast<double*>(k.var) = v;
        if (!in_range(k, v)) throw k.message;
    } else {
        long v;
        if (!whole_word(word, v)) throw k.message;
        if (k.kind == Kind::Switch) {
            // Checked before the store, unlike the ranges of the other kinds, so a refused switch
            // leaves its setting as it was.
            if (v != 0 && v != 1) throw k.message;
            *static_cast<bool*>(k.var) = v == 1;
        } else {
            *static_cast<long*>(k.var) = v;
            // The long is compared as a double; the limits of the whole-number settings are small
            // enough to be exact in both types.
            if (!in_range(k, static_cast<double>(v))) throw k.message;
        }
    }
}

}  // namespace

// The int is ignored, and path is the full file name, not a folder as in read_config.
void write_config(int, const char* path) {
    if (!path) throw CREATE_ERROR;
    write_file(path);
}

void read_config(int flag, const char* dir) {
    std::string path = "varnex.conf";
    // A null or empty dir falls back to the working directory even when flag is set. The test for
    // an empty string also makes path.back() valid below.
    if (flag != 0 && dir && *dir) {
        path = dir;
        // "out" and "out/" both lead to "out/varnex.conf".
        if (path.back() != '/') path += '/';
        path += "varnex.conf";
    }
    // Only a file that is not there is created: an existing one that cannot
    // be read is never replaced.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Any other error, such as a folder that may not be searched, says nothing about whether
        // the file exists, so nothing is written.
        if (errno != ENOENT) throw SafeOutFile::open_error_text(path);
        write_file(path);
        return;
    }
    InputText::InputFile in(path, "settings file");
    // stat succeeds on a folder of that name too, so the type is tested before the load is tried.
    if (S_ISDIR(st.st_mode) || !in.load()) throw SafeOutFile::open_error_text(path);
    std::size_t n = 0;
    const Key* table = keys(n);
    std::string word;
    // Words that match no key are passed over without a message, so a misspelt key leaves its
    // setting unchanged. If a key occurs twice, the later value wins.
    while (in >> word) {
        // >> never yields an empty word here, so word[0] exists. The test looks at the start of a
        // word: in "_walk_speed 1 # note" the value is read first and the note is then dropped.
        if (word[0] == '#') {
            std::string rest;
            std::getline(in, rest);
            continue;
        }
        // Both sides are upper-cased, so keys match in any case although the table spells them in
        // mixed case.
        StrFunc::to_upper(word);
        for (std::size_t i = 0; i < n; ++i) {
            std::string key = table[i].key;
            StrFunc::to_upper(key);
            if (word == key) {
                // Takes the value word off the stream, so the outer loop goes on with the word
                // after it and never looks the value up as a key.
                read_value(in, table[i]);
                break;
            }
        }
    }
}

}  // namespace config
