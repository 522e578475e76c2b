/*
 * Checks how the settings file is created, written and read back, judged by the global variables
 * it fills and by the messages thrown. read_config is given a folder and finds varnex.conf in it,
 * while write_config is given the full path of the file. The tests write a text into a fresh
 * folder, read it through that folder and compare the globals or the message, where an empty
 * message means that nothing was thrown. The globals outlast a single read, so a test that reads
 * several texts, or reads back its own values, resets them in between.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "common/config.h"
#include "test_util.h"

namespace {

// Gives a test an empty folder of its own. The settings file is not made here, so a test that
// writes none starts with a missing file.
class SettingsFile : public testutil::DefaultSettings {
protected:
    std::string dir;
    // Must carry the name that read_config looks for in dir, because the tests write to this path
    // but read by giving the folder.
    std::string file;
    void SetUp() override {
        // This override hides the base version, so the base set-up has to be called by hand.
        testutil::DefaultSettings::SetUp();
        dir = testutil::scratch_path("conf_dir");
        // An earlier test can leave a file here, or even a folder in the file's place, and either
        // would change what the next read finds. A missing folder is no error for remove_all.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = dir + "/varnex.conf";
    }
    // Reads text as the settings file; the message thrown, empty when none.
    std::string read(const std::string& text) {
        // The globals are not reset here: what an earlier read stored stays in place unless the
        // caller resets it first.
        testutil::write_file(file, text);
        return testutil::thrown_message([&] { config::read_config(1, dir.c_str()); });
    }
};

// The key lines of a file with the compiled defaults, in the file's order.
const std::vector<std::string> DEFAULT_KEY_LINES = {
    "_SL_filter_marker 0.05", "_map_function 1", "_grouping_criteria 0", "_SL_grouping 0.05",
    "_critical_distance 50", "_critical_marker_number 3", "_map_epistasis 1", "_map_high_order_epistasis 1",
    "_2D_scan 1", "_SL_marker 0.05", "_test_window 10", "_walk_speed 1", "_filter_window 10", "_SL_QTL 0.05",
    "_Permutation_times 1000", "_Gibbs_sample_size 20000", "_superior_genotype_prediction 0", "_SL_effect 0.05",
    "_show_F_value 0", "_show_all_peaks 0", "_max_decimal 4", "_output_configuration 1", "_output_residuals 0",
    "_output_for_R 0"};

}  // namespace

TEST_F(SettingsFile, MissingFileIsCreatedWithTheCurrentValues) {
    EXPECT_EQ(testutil::thrown_message([&] { config::read_config(1, dir.c_str()); }), "");
    const std::string created = testutil::read_file(file);
    const auto lines = testutil::lines_of(created);
    // 3 title lines, 4 section lines, 2 + 5 x 3 construction lines, 4 section
    // lines, 2 + 17 x 3 + 1 mapping lines.
    EXPECT_EQ(lines.size(), 82u);
    // Checked on the raw text, because a list of lines does not tell whether the last one was
    // ended.
    EXPECT_EQ(created.back(), '\n');
    EXPECT_EQ(lines[0], std::string(31, '#'));
    EXPECT_EQ(lines[1], "# Config file of Varnex");
    // The title takes indexes 0 to 2 and the section block 3 to 6, so index 5 is the third line of
    // that block.
    EXPECT_EQ(lines[5], "Configuration for Linkage Group Construction");
    std::vector<std::string> key_lines;
    for (const auto& l : lines) {
        // Lines that open with an underscore are the settings; titles, comments and empty lines
        // drop out. Comparing the whole list then checks names, values and order at once.
        if (l.size() > 1 && l[0] == '_') key_lines.push_back(l);
    }
    EXPECT_EQ(key_lines, DEFAULT_KEY_LINES);
    // The same text as the writer's, and no setting changed by the reading.
    const std::string written = testutil::scratch_path("written.conf");
    config::write_config(0, written.c_str());
    EXPECT_EQ(testutil::read_file(written), created);
    EXPECT_EQ(g_PermuTimes, 1000);

    // Without a folder the reader uses the working directory; with one that
    // lacks its "/" the file is still inside it.
    EXPECT_EQ(testutil::thrown_message([&] { config::read_config(1, (dir + "/").c_str()); }), "");
    // The message gives the file's bare name first and then the folder with its closing slash, so
    // a wrong split of the path would show.
    EXPECT_THROW_MSG(config::write_config(0, (dir + "/none/varnex.conf").c_str()),
                     "Can not create the configuration file \"varnex.conf\"! The folder \"" + dir +
                         "/none/\" does not exist.");
}

TEST_F(SettingsFile, WrittenValuesReadBack) {
    // The values assigned here differ from the defaults, so a setting that is not written or not
    // read shows up as its default after the reset.
    g_LG_SL_FltMk = 0.001234567;  // six significant digits are written
    g_LG_MapFunc = 0;
    g_LG_GroupCrit = 1;
    g_LG_GroupDistance = 120;
    g_LG_CrtMkNum = 5;
    g_MapEpi = false;
    g_2D_scan = false;
    g_SL_mk = 0.2;
    g_test_wnd = 0;
    g_wk_spd = 2.5;
    g_flt_wnd = 50;
    g_PermuTimes = 0;
    g_GibbsSmplSize = 1000;
    g_SupGenPre = true;
    g_precision = 15;
    g_out4R = true;
    config::write_config(0, file.c_str());
    // Without this reset the globals would still hold the values assigned above, and the checks
    // below would say little about the reader.
    GlobVarb::reset_defaults();
    EXPECT_EQ(testutil::thrown_message([&] { config::read_config(1, dir.c_str()); }), "");
    // 0.001234567 cut to six significant digits rounds to 0.00123457, so the exact number is not
    // expected back.
    EXPECT_DOUBLE_EQ(g_LG_SL_FltMk, 0.00123457);
    EXPECT_EQ(g_LG_MapFunc, 0);  // read back, so the whole file round-trips
    EXPECT_EQ(g_LG_GroupCrit, 1);
    EXPECT_DOUBLE_EQ(g_LG_GroupDistance, 120);
    EXPECT_EQ(g_LG_CrtMkNum, 5);
    EXPECT_FALSE(g_MapEpi);
    EXPECT_FALSE(g_2D_scan);
    EXPECT_DOUBLE_EQ(g_SL_mk, 0.2);
    EXPECT_DOUBLE_EQ(g_test_wnd, 0);
    EXPECT_DOUBLE_EQ(g_wk_spd, 2.5);
    EXPECT_DOUBLE_EQ(g_flt_wnd, 50);
    EXPECT_EQ(g_PermuTimes, 0);
    EXPECT_EQ(g_GibbsSmplSize, 1000);
    EXPECT_TRUE(g_SupGenPre);
    EXPECT_EQ(g_precision, 15);
    EXPECT_TRUE(g_out4R);
    // Not assigned above: here the default itself has to survive the round trip.
    EXPECT_TRUE(g_outconf);
}

TEST_F(SettingsFile, RefusedValues) {
    struct Case { const char* text; const char* message; };
    // Several values lie just past a limit, such as 50.0001 where 50 is accepted, or 999 where
    // 1000 is. The messages are compared exactly: they carry the reader's own spelling of the key,
    // so _PERMUTATION_TIMES is reported in small letters, and the two _show_ messages end without
    // an exclamation mark.
    const Case cases[] = {
        {"_PERMUTATION_TIMES 50\n", "Invalid option after \"_permutation_times\" in the config file!"},
        {"_show_F_value 2\n", "Invalid option after \"_show_F_value\" in the config file"},
        {"_show_all_peaks -1\n", "Invalid option after \"_show_all_peaks\" in the config file"},
        {"_walk_speed 0\n", "Invalid option after \"_walk_speed\" in the config file!"},
        {"_test_window 50.0001\n", "Invalid option after \"_test_window\" in the config file!"},
        {"_filter_window 1.99\n", "Invalid option after \"_filter_window\" in the config file!"},
        {"_SL_filter_marker 0.2\n", "Invalid option after \"_SL_filter_marker\" in the config file!"},
        {"_SL_grouping 0\n", "Invalid option after \"_SL_grouping\" in the config file!"},
        {"_critical_distance 151\n", "Invalid option after \"_critical_distance\" in the config file!"},
        {"_critical_marker_number 0\n", "Invalid option after \"_critical_marker_number\" in the config file!"},
        {"_grouping_criteria 2\n", "Invalid option after \"_grouping_criteria\" in the config file!"},
        {"_Gibbs_sample_size 999\n", "Invalid option after \"_Gibbs_sample_size\" in the config file!"},
        {"_max_decimal 20\n", "Invalid option after \"_max_decimal\" in the config file!"},
        {"_map_function 2\n", "Invalid option after \"_map_function\" in the config file!"},
        {"_output_residuals 3\n", "Invalid option after \"_output_residuals\" in the config file!"},
        // Words that are no number of the setting's kind, and a missing value.
        {"_2D_scan yes\n_max_decimal 2\n", "Invalid option after \"_2D_scan\" in the config file!"},
        {"_SL_marker abc\n", "Invalid option after \"_SL_marker\" in the config file!"},
        {"_SL_QTL 0.05x\n", "Invalid option after \"_SL_QTL\" in the config file!"},
        {"_SL_effect\n", "Invalid option after \"_SL_effect\" in the config file!"},
        {"_Permutation_times 1000.5\n", "Invalid option after \"_permutation_times\" in the config file!"},
        {"_map_epistasis 1.0\n", "Invalid option after \"_map_epistasis\" in the config file!"},
    };
    for (const Case& c : cases) {
        // Keeps the rows independent, since a refused number may still sit in its global.
        GlobVarb::reset_defaults();
        EXPECT_EQ(read(c.text), c.message) << c.text;
    }
    // A number out of range has been stored when it is refused; a word that
    // is no number leaves the setting as it was.
    GlobVarb::reset_defaults();
    read("_PERMUTATION_TIMES 50\n");
    EXPECT_EQ(g_PermuTimes, 50);
    GlobVarb::reset_defaults();
    read("_2D_scan yes\n_max_decimal 2\n");
    EXPECT_TRUE(g_2D_scan);
    // The valid _max_decimal 2 on the second line is not reached: reading ends at the first
    // refusal, so the default 4 remains.
    EXPECT_EQ(g_precision, 4);
}

TEST_F(SettingsFile, AcceptedValuesAndComments) {
    // Reading goes by words, not lines: a pair may follow title words or another pair. A # hides
    // the rest of its line, letter case in keys does not matter, and of two values for one key the
    // later one stands.
    EXPECT_EQ(read("# _max_decimal 20\n"
                   "Configuration for QTL Mapping _walk_speed 0.5\n"  // title words are skipped
                   "#_test_window 60\n"
                   "_TEST_WINDOW 50 _test_window 0\r\n"
                   "_Permutation_times 0 _Permutation_times 5000\n"
                   "_Gibbs_sample_size 0\n"
                   "_SL_marker -1 _SL_QTL 7\n"
                   "_output_for_R 1\n"),
              "");
    // The 20 in the commented line would have been refused, so the empty message and the default 4
    // both show that it was skipped.
    EXPECT_EQ(g_precision, 4);
    EXPECT_DOUBLE_EQ(g_wk_spd, 0.5);
    EXPECT_DOUBLE_EQ(g_test_wnd, 0);
    EXPECT_EQ(g_PermuTimes, 5000);
    // 0 is accepted although 999 is refused, so it stands apart from the normal range.
    // _Permutation_times treats 0 and 50 the same way.
    EXPECT_EQ(g_GibbsSmplSize, 0);
    // These two levels are stored as given, even -1 and 7, whereas _SL_filter_marker refuses 0.2.
    EXPECT_DOUBLE_EQ(g_SL_mk, -1);
    EXPECT_DOUBLE_EQ(g_SL_QTL, 7);
    EXPECT_TRUE(g_out4R);
}

TEST_F(SettingsFile, UnreadableFileIsNotReplaced) {
    // A file that exists but cannot be read must raise an error. Taken for a missing one, it would
    // be replaced by a file of current values and the user's settings would be lost.
    if (::geteuid() == 0) {
        // root reads any file: a folder at the file's place stands for it.
        std::filesystem::create_directories(file);
        EXPECT_FALSE(testutil::thrown_message([&] { config::read_config(1, dir.c_str()); }).empty());
        EXPECT_TRUE(std::filesystem::is_directory(file));
        return;
    }
    testutil::write_file(file, "_max_decimal 2\n");
    ::chmod(file.c_str(), 0);
    EXPECT_FALSE(testutil::thrown_message([&] { config::read_config(1, dir.c_str()); }).empty());
    ::chmod(file.c_str(), 0644);
    // The mode is set back before this line because the check has to read the file itself.
    EXPECT_EQ(testutil::read_file(file), "_max_decimal 2\n");
}
