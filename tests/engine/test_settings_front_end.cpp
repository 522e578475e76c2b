/*
 * Checks how the program's settings are obtained and kept: read from a settings file, filled from
 * defaults or asked for at a prompt, then written back with help text. Input and results both
 * travel through global variables such as txtPath, prePath, cfgPath and srcType, so a test sets
 * these, makes the call and inspects the same variables and the files in a scratch directory.
 * Between two decodes the defaults must be restored, or the paths of one run become input of the
 * next. The last test runs a separate tool as a process and checks its exit status and output.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConfigurationUtilities.h"
#include "common/GlobVarb.h"
#include "engine/VarnexConfigs.h"
#include "test_util.h"

namespace {

// The tests share one directory name, so SetUp empties it first; a tool.cfg left by an earlier
// test would otherwise upset the checks on which files exist.
class SettingsFrontEnd : public testutil::DefaultSettings {
protected:
    std::string dir;
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        dir = testutil::scratch_path("front_end");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        cfg::clear();
        testutil::DefaultSettings::TearDown();
    }
    // decodeVarnexConfigs for the program path prog; its result and what it printed.
    int decode(const std::string& prog, std::string* printed = nullptr) {
        // argv needs writable, null-terminated characters, hence the copy into a vector; the
        // closing nullptr follows the convention for argv[argc].
        std::vector<char> arg(prog.begin(), prog.end());
        arg.push_back('\0');
        char* argv[] = {arg.data(), nullptr};
        testing::internal::CaptureStdout();
        const int r = decodeVarnexConfigs(1, argv);
        // Ends the capture even when the caller does not want the text, because GoogleTest permits
        // only one stdout capture at a time.
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return r;
    }
};

// Compared character by character with the program's output, so its spelling has to stay exactly
// as the program prints it.
const char* const NOTE = "CheckProcessors() in decodeVarnexConfigs(), VarnexCMD has been anotate!\n";

}  // namespace

// With prePath and cfgPath left at their defaults, both are derived: data/run.txt gives
// data/run.pre, and the program path gives the settings file by gaining .cfg.
TEST_F(SettingsFrontEnd, WritesTheSettingsFileAndDerivesTheReportPath) {
    GlobVarb::set_path(txtPath, "data/run.txt", "txtPath");
    std::string printed;
    ASSERT_EQ(decode(dir + "/tool", &printed), 0);
    EXPECT_EQ(printed, NOTE);
    EXPECT_STREQ(cfgPath, (dir + "/tool.cfg").c_str());
    EXPECT_STREQ(prePath, "data/run.pre");

    const std::string text = testutil::read_file(dir + "/tool.cfg");
    ASSERT_FALSE(text.empty());
    // The empty line separates settings and does not follow the last one, which is why the line
    // count below has 33 gaps for 34 settings.
    EXPECT_NE(text.back(), '\n');
    // The order is part of the check: found is compared as a sequence, and expected_values below
    // pairs with these keys by position.
    const std::vector<std::string> keys = {
        "cfg_path", "wait_on_finish", "src_form", "src_type", "alg_type", "map_path", "txt_path", "gno_path",
        "pno_path", "out_path", "_2D_scan", "_critical_distance", "_critical_marker_number", "_filter_window",
        "_Gibbs_sample_size", "_grouping_criteria", "_map_epistasis", "_map_function",
        "_map_high_order_epistasis", "_max_decimal", "_output_configuration", "_output_residuals",
        "_output_for_R", "_Permutation_times", "_SL_effect", "_SL_filter_marker", "_SL_grouping", "_SL_marker",
        "_SL_QTL", "_show_F_value", "_show_all_peaks", "_superior_genotype_prediction", "_test_window",
        "_walk_speed"};
    // Settings are "#" help lines and then key=value, an empty line between.
    std::vector<std::string> found, values;
    const auto lines = testutil::lines_of(text);
    // True from a help line until the setting it belongs to. An empty line in that state would
    // mean help text cut off from its setting, and a setting outside it would have no help.
    bool in_help = false;
    for (const auto& l : lines) {
        if (l.empty()) {
            EXPECT_FALSE(in_help);
            continue;
        }
        if (l[0] == '#') {
            in_help = true;
            continue;
        }
        EXPECT_TRUE(in_help) << l;  // every setting has its help text
        in_help = false;
        const std::size_t eq = l.find('=');
        // Must stop the test here: with npos, eq + 1 would wrap to 0 and the whole line would be
        // stored as the value.
        ASSERT_NE(eq, std::string::npos) << l;
        found.push_back(l.substr(0, eq));
        values.push_back(l.substr(eq + 1));
    }
    EXPECT_EQ(found, keys);
    // 68 + 33 + 7 = 108 lines; adding a setting or a line of help changes this sum.
    EXPECT_EQ(lines.size(), 34u * 2 + 33 + 7);  // key and help line each, 33 gaps, 7 more help lines
    // Real numbers are written with six decimals. The tenth value, out_path, is empty although
    // prePath has become data/run.pre: the file keeps what the user gave, not the derived name.
    const std::vector<std::string> expected_values = {
        dir + "/tool.cfg", "1", "0", "0", "0", "", "data/run.txt", "", "", "", "1", "50.000000", "3", "10.000000",
        "20000",
        "0", "1", "1", "1", "4", "1", "0", "0", "1000", "0.050000", "0.050000", "0.050000", "0.050000",
        "0.050000", "0", "0", "0", "10.000000", "1.000000"};
    EXPECT_EQ(values, expected_values);
    EXPECT_NE(text.find("#Wait for user intervention on algorithm completion\n#instead of auto-terminating the "
                        "process.\nwait_on_finish=1\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("of the testing interval\n# will not be selected as cofactor. (Unit=cM)\n_test_window="),
              std::string::npos);
}

TEST_F(SettingsFrontEnd, ReportAndSettingsPaths) {
    // The report name gains the data file's directory if relative and without extension, and then
    // .pre: "out" beside data/run.txt becomes data/out.pre. A name with an extension is kept as
    // given. Only a dot in the last path component counts as an extension, so my.dir/run becomes
    // my.dir/run.pre, while tool.exe becomes tool.cfg.
    struct Case { const char* prog; const char* txt; const char* pre; const char* want_pre; const char* want_cfg; };
    const Case cases[] = {
        {"tool", "data/run.txt", "out", "data/out.pre", "tool.cfg"},
        {"./tool", "data/run.txt", "/data/r.txt", "/data/r.txt", "./tool.cfg"},
        {"bin.d/tool", "my.dir/run", "", "my.dir/run.pre", "bin.d/tool.cfg"},
        {"tool.exe", "run.txt", "sub/out.txt", "sub/out.txt", "tool.cfg"},
        {"tool", "data/run.txt", "x.dir/out", "data/x.dir/out.pre", "tool.cfg"},
    };
    // Relative program paths are written in the working directory.
    const auto cwd = std::filesystem::current_path();
    // The case bin.d/tool writes its settings file into this directory, so it has to exist
    // beforehand.
    std::filesystem::create_directories(dir + "/bin.d");
    // Up to the restore of cwd the checks are EXPECT, not ASSERT, so a failed one cannot return
    // early and leave later tests in the wrong directory.
    std::filesystem::current_path(dir);
    for (const Case& c : cases) {
        // Without this, the cfgPath derived for the previous case would count as a settings file
        // given by the user.
        GlobVarb::reset_defaults();
        GlobVarb::set_path(txtPath, c.txt, "txtPath");
        GlobVarb::set_path(prePath, c.pre, "prePath");
        EXPECT_EQ(decode(c.prog), 0) << c.prog;
        EXPECT_STREQ(prePath, c.want_pre) << c.prog;
        EXPECT_STREQ(cfgPath, c.want_cfg) << c.prog;
        EXPECT_TRUE(std::filesystem::exists(c.want_cfg)) << c.prog;
    }
    // With a pair of source files the report follows the phenotype file.
    GlobVarb::reset_defaults();
    srcType = 1;
    GlobVarb::set_path(pnoPath, "snp/run.pno", "pnoPath");
    EXPECT_EQ(decode("tool"), 0);
    EXPECT_STREQ(prePath, "snp/run.pre");
    std::filesystem::current_path(cwd);

    // A report path that does not fit its buffer is refused; prePath is kept.
    GlobVarb::reset_defaults();
    // Joined, the path would have 1001 + 100 + 4 = 1105 characters: the directory with its slash,
    // the name and .pre.
    GlobVarb::set_path(txtPath, std::string(1000, 'd') + "/run.txt", "txtPath");
    GlobVarb::set_path(prePath, std::string(100, 'o'), "prePath");
    std::string printed;
    EXPECT_EQ(decode(dir + "/tool", &printed), -1);
    EXPECT_STREQ(prePath, std::string(100, 'o').c_str());
    EXPECT_NE(printed.find("prePath"), std::string::npos) << printed;
    GlobVarb::reset_defaults();
    GlobVarb::set_path(txtPath, std::string(1019, 'd') + ".t", "txtPath");  // 1021 characters, 1023 as .pre
    // The data path itself is accepted by set_path; it is the two characters gained by turning .t
    // into .pre that make the derived path too long.
    EXPECT_EQ(decode(dir + "/tool"), -1);
    EXPECT_STREQ(prePath, "");
}

TEST_F(SettingsFrontEnd, GivenSettingsFileIsReadThenWrittenBack) {
    const std::string file = dir + "/given.cfg";
    // Mixes the accepted spellings: full keys and the short forms o and sf, "=" or a space as
    // separator, and yes for a switch.
    testutil::write_file(file, "#my settings\n_SL_marker=0.01\no=out\nsf 2\n_show_F_value=yes\n");
    GlobVarb::set_path(cfgPath, file, "cfgPath");
    GlobVarb::set_path(txtPath, "data/run.txt", "txtPath");
    ASSERT_EQ(decode(dir + "/tool"), 0);
    EXPECT_DOUBLE_EQ(g_SL_mk, 0.01);
    EXPECT_EQ(srcForm, 2);  // "sf" is the source format, not the F-value switch
    EXPECT_TRUE(g_ShowF_val);
    EXPECT_STREQ(prePath, "data/out.pre");
    EXPECT_STREQ(cfgPath, file.c_str());
    const std::string text = testutil::read_file(file);
    // The rewritten file uses full keys and six decimals, so 0.01 comes back as 0.010000 and the
    // short o as out_path, still holding "out" rather than data/out.pre.
    EXPECT_NE(text.find("\n_SL_marker=0.010000\n"), std::string::npos);
    EXPECT_NE(text.find("\nout_path=out\n"), std::string::npos);
    // A given settings file takes the place of the one named after the program, so no second file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(dir + "/tool.cfg"));

    // A bad value ends the reading; the file keeps the user's text.
    GlobVarb::reset_defaults();
    // The faulty line comes first. Decoding must fail before the write-back, which would replace
    // this text, and g_precision must stay at its default of 4.
    const std::string bad = "_max_decimal=four\nsrc_form=1\n";
    testutil::write_file(file, bad);
    GlobVarb::set_path(cfgPath, file, "cfgPath");
    EXPECT_EQ(decode(dir + "/tool"), -1);
    EXPECT_EQ(testutil::read_file(file), bad);
    EXPECT_EQ(g_precision, 4);
}

TEST_F(SettingsFrontEnd, PrintAndPrompt) {
    srcType = 1;
    GlobVarb::set_path(pnoPath, "a.pno", "pnoPath");
    testing::internal::CaptureStdout();
    const int r = printVarnexConfigs();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "finWait=1\nsrcForm=0\nsrcType=1\nmapPath=\ntxtPath=\ngnoPath=\npnoPath=a.pno\nprePath=\nvnkPath=\n"
              "cfgPath=\n");
    // "cfgPath=" is 8 characters and the newline makes 9.
    EXPECT_EQ(r, 9);  // the last line's characters

    GlobVarb::reset_defaults();
    setupVarnexConfigs();
    const std::string stars(74, '*');
    const std::string title = stars + "\n                     Varnex-CL-3.0\n" + stars + "\n";
    {
        // VNM on one data file: the map and data files, report, settings file.
        std::istringstream in("nine\n1\n0\n0\nm.map\nd.txt\n\n\n");
        std::ostringstream out;
        EXPECT_EQ(promptVarnexConfigs(in, out), 0);
        EXPECT_EQ(srcForm, 1);  // the second attempt after "nine" was refused
        EXPECT_STREQ(mapPath, "m.map");
        EXPECT_STREQ(txtPath, "d.txt");
        EXPECT_EQ(out.str().substr(0, title.size()), title);
        EXPECT_NE(out.str().find("Select chromosome map source file (*.map): "), std::string::npos);
        EXPECT_EQ(out.str().find("Select genotype source file"), std::string::npos);
    }
    {
        // Two refused source formats end the prompting.
        std::istringstream in("x\ny\n");
        std::ostringstream out;
        EXPECT_EQ(promptVarnexConfigs(in, out), -1);
    }
    {
        // VNS on a genotype and a phenotype file: no map file asked for.
        GlobVarb::reset_defaults();
        // No line is supplied for a map, so an unwanted map prompt would consume g.gno and shift
        // all later answers.
        std::istringstream in("0\n1\n1\ng.gno\np.pno\nr.pre\nc.cfg\n");
        std::ostringstream out;
        EXPECT_EQ(promptVarnexConfigs(in, out), 0);
        EXPECT_EQ(out.str().find("(*.map)"), std::string::npos);
        EXPECT_STREQ(gnoPath, "g.gno");
        EXPECT_STREQ(pnoPath, "p.pno");
        EXPECT_STREQ(prePath, "r.pre");
        EXPECT_STREQ(cfgPath, "c.cfg");
        EXPECT_EQ(g_QTLMapping, 1);
    }
}

TEST_F(SettingsFrontEnd, SettingsInfoTool) {
    const std::string tool = std::string(VARNEX_BIN_DIR) + "/tools/settingsinfo";
    const std::string out = dir + "/out.txt";
    // Both output streams go to one file that each run overwrites, and stdin is /dev/null so that
    // a tool waiting for input cannot hang the test.
    auto run = [&](const std::string& args) {
        const int w = std::system((testutil::shell_quote(tool) + " " + args + " > " + testutil::shell_quote(out) +
                                   " 2>&1 < /dev/null").c_str());
        return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    };
    EXPECT_EQ(run("--conf " + testutil::shell_quote(dir)), 0);
    const auto lines = testutil::lines_of(testutil::read_file(out));
    // Stops here on a wrong count, since front() and back() need a non-empty vector.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front(), "_SL_filter_marker 0.05");
    EXPECT_EQ(lines.back(), "_output_for_R 0");
    EXPECT_TRUE(std::filesystem::exists(dir + "/varnex.conf"));

    // Replaces the file the first run created. The value is a well-formed number, so the refusal
    // concerns its size and not its syntax.
    testutil::write_file(dir + "/varnex.conf", "_max_decimal 20\n");
    EXPECT_EQ(run("--conf " + testutil::shell_quote(dir)), 255);
    EXPECT_EQ(testutil::read_file(out), "Invalid option after \"_max_decimal\" in the config file!\n");
    EXPECT_EQ(run("--other"), 255);
}
