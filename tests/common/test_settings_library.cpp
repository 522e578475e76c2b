/*
 * Checks a registry that ties keys to program variables, and a few helpers that split file paths.
 * The tests go from the decoders of single values to argument lists, key and value arrays, files,
 * encoding and prompts. cfg::decode looks up a key, converts the text and stores it in the
 * registered variable; it returns 0 when all went well, the number of refused items, or -1 when
 * the call was ended. The mask picks which kinds of fault end the call instead of being printed
 * and counted. The registry is shared by the whole process and remembers what was assigned, so
 * tests clear it and call cfg::reset before decoding again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/CommandLineUtilities.h"
#include "common/ConfigurationUtilities.h"
#include "test_util.h"

namespace {

// A registry of its own per test: a few variables of the supported types.
class SettingsLibrary : public ::testing::Test {
protected:
    bool flag = false;
    int count = 7;
    long big = 1;
    double level = 0.05;
    char path[16] = "a.map";
    std::string label = "start";
    // Eight bytes hold seven characters and the closing NUL, so the value 12345678 used below is
    // one too long.
    char must[8] = "";

    void SetUp() override {
        // Registration takes the value a variable holds at that moment as its default, so the
        // initial values above are what decode falls back on when an optional setting is given
        // without a value.
        cfg::clear();
        cfg::addConfig(flag, "flag", true, "flag", "f", "A switch.", "Switch on? (Y/N)");
        cfg::addConfig(count, "count", true, "count", "n", "How many.", nullptr);
        cfg::addConfig(big, "big", true, "big", "b", nullptr, nullptr);
        cfg::addConfig(level, "level", true, "level", "l", "First line\nsecond line", nullptr);
        // Here the key differs from the variable's name: input uses map_path or m, while path is
        // the name of the variable itself.
        cfg::addConfig(path, "path", true, "map_path", "m", "Map file.", "Map file:");
        cfg::addConfig(label, "label", true, "label", "lb", "A label.", nullptr);
        cfg::addConfig(must, "must", false, "must", "f", "Needs a value.", nullptr);  // short key taken by flag
    }
    // The registry keeps the addresses of this fixture's members, which end with the test, so no
    // entry may outlive it.
    void TearDown() override { cfg::clear(); }
};

// Returns what f prints to standard output. GoogleTest allows one such capture at a time, so f
// must not call captured itself.
std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SettingsCoders, BoolWords) {
    // The result is the decoded value, 1 or 0, and -1 for a refused word. The number decoders
    // differ: there 0 means success.
    struct Case { const char* text; int result; bool value; };
    const Case cases[] = {{"YES", 1, true}, {"No", 0, false}, {"T", 1, true}, {"0", 0, false},
                          {"false", 0, false}, {"y", 1, true}, {"yes ", -1, true}, {"2", -1, true}, {"", -1, true}};
    for (const Case& c : cases) {
        // Starts as true, so a false word has to be stored to pass, and a refused word has to
        // leave the variable alone.
        bool b = true;
        EXPECT_EQ(cfg::boolDecoder(&b, sizeof b, c.text), c.result) << c.text;
        EXPECT_EQ(b, c.value) << c.text;
    }
}

TEST(SettingsCoders, IntegerForms) {
    struct Case { const char* text; bool ok; long value; };
    // A leading 0 or o means octal, and 0x or x hexadecimal: o17 is 8 + 7 = 15 and x1F is 16 + 15
    // = 31. 08 fails because 8 is no octal digit, and the last text is too large even for a 64-bit
    // long.
    const Case cases[] = {{"010", true, 8}, {"0x1F", true, 31}, {"x1F", true, 31}, {"X1f", true, 31},
                          {"o17", true, 15}, {"0", true, 0}, {"-5", true, -5}, {"+12", true, 12},
                          {"08", false, 0}, {"12abc", false, 0}, {"", false, 0}, {" 5", false, 0},
                          {"o-7", false, 0}, {"x", false, 0}, {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        // -99 is not in the table, so a variable left alone can be told from one that was set to
        // 0.
        long l = -99;
        int i = -99;
        short s = -99;
        EXPECT_EQ(cfg::int6Decoder(&l, sizeof l, c.text) == 0, c.ok) << c.text;
        EXPECT_EQ(cfg::int5Decoder(&i, sizeof i, c.text) == 0, c.ok) << c.text;
        EXPECT_EQ(cfg::int4Decoder(&s, sizeof s, c.text) == 0, c.ok) << c.text;
        EXPECT_EQ(l, c.ok ? c.value : -99) << c.text;
        EXPECT_EQ(i, c.ok ? c.value : -99) << c.text;
        EXPECT_EQ(s, c.ok ? c.value : -99) << c.text;
    }
    // Out of the type's range: refused, not wrapped.
    short s = 3;
    int i = 3;
    // 40000 is above 32767, the top of a 16-bit short. x100000000 is 2 to the power of 32, which
    // would become 0 if it were cut to 32 bits.
    EXPECT_LT(cfg::int4Decoder(&s, sizeof s, "40000"), 0);
    EXPECT_LT(cfg::int5Decoder(&i, sizeof i, "x100000000"), 0);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(i, 3);
}

TEST(SettingsCoders, RealsCharsAndBuffers) {
    double d = 1;
    EXPECT_EQ(cfg::flt6Decoder(&d, sizeof d, "2.5e-3"), 0);
    EXPECT_DOUBLE_EQ(d, 0.0025);
    // The C conversion functions accept nan, inf and a leading blank, so the decoder has to refuse
    // these itself, along with the overflowing 1e999.
    for (const char* bad : {"", "1.5x", "nan", "inf", "1e999", " 1"}) {
        EXPECT_LT(cfg::flt6Decoder(&d, sizeof d, bad), 0) << bad;
    }
    EXPECT_DOUBLE_EQ(d, 0.0025);
    float f = 0;
    EXPECT_EQ(cfg::flt5Decoder(&f, sizeof f, "0.25"), 0);
    EXPECT_EQ(f, 0.25f);
    char c = 'z';
    // The first character is taken even when it is a blank, and the rest is ignored; an empty text
    // has none to give.
    EXPECT_EQ(cfg::charDecoder(&c, 1, " x"), 0);
    EXPECT_EQ(c, ' ');
    EXPECT_LT(cfg::charDecoder(&c, 1, ""), 0);
    // A buffer takes a text of size - 1 characters and refuses a longer one whole.
    char buf[6] = "old";
    EXPECT_EQ(cfg::cstrDecoder(buf, sizeof buf, "abcde"), 0);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_LT(cfg::cstrDecoder(buf, sizeof buf, "abcdef"), 0);
    EXPECT_STREQ(buf, "abcde");
}

TEST_F(SettingsLibrary, ArgumentListPairs) {
    const char* argv[] = {"prog", "in.txt", "-map_path", "b.map", "-flag"};
    // The program name is skipped. A word with a dash is a key and the plain word after it its
    // value; in.txt follows no key, so it is kept in missedValVec without counting as a fault.
    EXPECT_EQ(cfg::decode(5, argv, 0), 0);
    EXPECT_EQ(cfg::missedValVec(), std::vector<std::string>{"in.txt"});
    EXPECT_STREQ(path, "b.map");
    EXPECT_TRUE(flag);  // a bool given without a value becomes true
    EXPECT_EQ(cfg::filledVarSet().size(), 2u);
    EXPECT_EQ(cfg::missedVarSet().count(&count), 1u);

    // The short keys; "f" belongs to the first setting that registered it.
    cfg::reset();
    // Set back by hand, so the true expected below has to come from -f. The word after it begins
    // with a dash, so it is read as the next key and not as a value for flag.
    flag = false;
    const char* argv2[] = {"prog", "-m", "c.map", "-f", "-x"};
    const std::string out = captured([&] { EXPECT_EQ(cfg::decode(5, argv2, 0), 1); });
    EXPECT_EQ(out, "Unrecognized config \"x\".\n");
    EXPECT_STREQ(path, "c.map");
    EXPECT_TRUE(flag);
    EXPECT_STREQ(must, "");

    // More than 128 pairs are refused before anything is set.
    std::vector<const char*> many(200, "v");
    // One valid pair comes first, so a decoder that stored values while still counting would leave
    // 3 in count. The 197 words after it have no key but take up a pair each.
    many[0] = "prog";
    many[1] = "-count";
    many[2] = "3";
    cfg::reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cfg::decode(200, many.data(), 0), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 7);
}

TEST_F(SettingsLibrary, MaskDecidesWhatEndsDecoding) {
    const char* keys[] = {"count", "count", "level"};
    const char* values[] = {"3", "4", "0.5"};
    // Given twice: code 2 ends the call when in the mask ...
    EXPECT_EQ(cfg::decode(3, keys, values, 2), -1);
    // Pairs are handled in order: the first count is stored, the repeat ends the call, and level
    // is not reached. A result of -1 therefore does not mean that nothing was changed.
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(level, 0.05);
    // ... and is only reported under the mask 28, the rest still read.
    cfg::reset();
    // 28 is 4 + 8 + 16 and lacks the 2, so the repeat is printed and counted once while the first
    // value stands.
    const std::string out = captured([&] { EXPECT_EQ(cfg::decode(3, keys, values, 28), 1); });
    EXPECT_EQ(out, "Config \"count\" has been assigned.\n");
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(level, 0.5);
    // With 0x8000 the second value is taken.
    cfg::reset();
    EXPECT_EQ(cfg::decode(3, keys, values, cfg::ASSIGN_AGAIN | 28), 0);
    EXPECT_EQ(count, 4);

    // Missing value (4), bad value (16); optional settings get their default back.
    struct Case { const char* key; const char* value; unsigned mask; int result; const char* message; };
    // The faults are tried with their bit off and on: off gives a message and the result 1, on
    // gives -1 and prints nothing. The last two rows are no fault, as those settings are optional.
    const Case cases[] = {
        {"must", nullptr, 0, 1, "Must manually supply config \"must\" a [char*] value (var: must).\n"},
        {"must", nullptr, 4, -1, ""},
        {"count", "lots", 0, 1, "Fail to decode \"lots\" to type [int] config \"count\" (var: count).\n"},
        {"count", "lots", 16, -1, ""},
        {"must", "12345678", 0, 1, "Fail to decode \"12345678\" to type [char*] config \"must\" (var: must).\n"},
        {"count", nullptr, 0, 0, ""},
        {"label", nullptr, 0, 0, ""},
    };
    // Moved away from the defaults, so the last two rows have to bring them back.
    label = "changed";
    count = 99;
    for (const Case& c : cases) {
        // The rows share keys, and a repeated key is a fault of its own, so the record of assigned
        // settings is emptied first.
        cfg::reset();
        // The addresses of the two members serve as arrays of length one.
        const std::string o = captured([&] { EXPECT_EQ(cfg::decode(1, &c.key, &c.value, c.mask), c.result); });
        EXPECT_EQ(o, c.message) << c.key;
    }
    EXPECT_EQ(count, 7);  // the default at registration
    EXPECT_EQ(label, "start");
    EXPECT_STREQ(must, "");  // a value too long for the buffer left it as it was
}

TEST_F(SettingsLibrary, FileLines) {
    const std::string long_value(2000, 'v');
    const std::string text = std::string("# comment line\n") +
                             "map_path=a.map # a comment\n"
                             " ;count=5\n"            // comment in column 2: skipped
                             "count 12   \r\n"        // key, blank, value; trailing blanks kept, CR dropped
                             "level =0.5\n"           // value "=0.5": refused
                             "label   two words;x\n"
                             "flag\n"                 // no separator: skipped
                             "=3\n"                   // empty key: skipped
                             "must=" + long_value + "\n" +
                             std::string("big=\xff") + "\n" +  // a byte 255 is no end of file
                             "big=0x10";
    const std::string file = testutil::scratch_file("settings_lines.cfg", text);
    const std::string out = captured([&] { EXPECT_EQ(cfg::decode(file.c_str(), 0), 4); });
    EXPECT_STREQ(path, "a.map");
    EXPECT_DOUBLE_EQ(level, 0.05);
    EXPECT_EQ(label, "two words");
    EXPECT_STREQ(must, "");
    // The refused byte did not count as an assignment, so the second big line is no repeat and is
    // stored.
    EXPECT_EQ(big, 16);  // read after the byte 255
    const auto lines = testutil::lines_of(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_NE(lines[0].find("Line 9 of configuration file"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Fail to decode \"12   \" to type [int] config \"count\" (var: count).");
    EXPECT_EQ(lines[2], "Fail to decode \"=0.5\" to type [double] config \"level\" (var: level).");
    EXPECT_EQ(lines[3], "Fail to decode \"\xff\" to type [long] config \"big\" (var: big).");
    EXPECT_EQ(count, 7);

    // Keys of 62 characters and values of 254 are the limits.
    std::string limits = std::string(62, 'k') + "=1\n" + std::string(63, 'k') + "=1\nlabel=" + std::string(254, 'w');
    const std::string file2 = testutil::scratch_file("settings_limits.cfg", limits);
    cfg::reset();
    // The key of 62 characters is read whole and is merely unknown, while the one of 63 is refused
    // as a line. That makes two faults, and the longest label still gets in.
    const std::string out2 = captured([&] { EXPECT_EQ(cfg::decode(file2.c_str(), 0), 2); });
    EXPECT_EQ(label, std::string(254, 'w'));
    EXPECT_NE(out2.find("Unrecognized config \"" + std::string(62, 'k') + "\"."), std::string::npos);
    EXPECT_NE(out2.find("Line 2 of configuration file"), std::string::npos);

    // 127 setting lines are the most a file holds.
    std::string many;
    for (int i = 0; i < 128; ++i) many += "count=1\n";
    const std::string file3 = testutil::scratch_file("settings_many.cfg", many);
    cfg::reset();
    // Repeats are allowed by this mask, so the -1 can come only from the number of lines, which is
    // one too many.
    captured([&] { EXPECT_EQ(cfg::decode(file3.c_str(), cfg::ASSIGN_AGAIN), -1); });

    EXPECT_THROW_MSG(cfg::decode(static_cast<const char*>(nullptr), 0), "Configuration path is null.");
    const std::string missing = testutil::scratch_path("settings_none.cfg");
    EXPECT_EQ(captured([&] { EXPECT_EQ(cfg::decode(missing.c_str(), 0), -1); }),
              "Can not open config file \"" + missing + "\".");
}

TEST_F(SettingsLibrary, EncodeFileAndReadBack) {
    flag = true;
    count = -3;
    level = 0.125;
    label = "x y";
    std::strcpy(must, "m");
    const std::string file = testutil::scratch_path("settings_out.cfg");
    int n = 0;
    ASSERT_EQ(cfg::encode(file.c_str(), &n, 0x8000C), 0);
    // The second argument receives the number of settings written; a null pointer is accepted
    // where the number is not wanted, as below.
    EXPECT_EQ(n, 7);
    EXPECT_EQ(testutil::read_file(file),
              "#A switch.\nflag=1\n\n#How many.\ncount=-3\n\n\nbig=1\n\n#First line\n#second line\nlevel=0.125000\n\n"
              "#Map file.\nmap_path=a.map\n\n#A label.\nlabel=x y\n\n#Needs a value.\nmust=m");
    // Without help texts every setting is opened by an empty line.
    ASSERT_EQ(cfg::encode(file.c_str(), nullptr, 0), 0);
    // The first 25 characters end right after "big=", far enough to show that an empty line now
    // stands where each help text was.
    EXPECT_EQ(testutil::read_file(file).substr(0, 25), "\nflag=1\n\n\ncount=-3\n\n\nbig=");

    // Emptied first, so the values checked below must come from the file.
    flag = false;
    count = 0;
    level = 0;
    label.clear();
    must[0] = '\0';
    // Under mask 28 a missing value, a missing decoder or a bad value would end the call with -1,
    // so 0 shows that every line was taken.
    EXPECT_EQ(cfg::decode(file.c_str(), 28), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(count, -3);
    EXPECT_DOUBLE_EQ(level, 0.125);
    EXPECT_EQ(label, "x y");
    EXPECT_STREQ(must, "m");

    // A folder that is not there: nothing written, -1.
    const std::string bad = testutil::scratch_path("no_dir") + "/x.cfg";
    const std::string out = captured([&] { EXPECT_EQ(cfg::encode(bad.c_str(), nullptr, 0), -1); });
    EXPECT_EQ(out, "Cannot open/create file \"" + bad + "\" to write configuration. The folder \"" +
                       testutil::scratch_path("no_dir") + "/\" does not exist.\n");
    EXPECT_THROW_MSG(cfg::encode(static_cast<const char*>(nullptr), nullptr, 0), "Configuration file path is null.");
}

TEST_F(SettingsLibrary, UnsupportedTypesAndTooLongValues) {
    // Only character arrays become text buffers; other types have no coder.
    struct Pair { int a, b; } pair{1, 2};
    unsigned short u = 5;
    cfg::addConfig(pair, "pair", true, "pair", "pr", nullptr, nullptr);
    cfg::addConfig(u, "u", true, "u", "u", nullptr, nullptr);
    const char* keys[] = {"pair", "u"};
    const char* values[] = {"abcdefgh", "7"};
    const std::string out = captured([&] { EXPECT_EQ(cfg::decode(2, keys, values, 0), 2); });
    // The text has eight characters, the size of two 4-byte ints. Treated as a text buffer, the
    // struct would have been overwritten.
    EXPECT_EQ(pair.a, 1);
    EXPECT_EQ(pair.b, 2);
    EXPECT_EQ(u, 5);
    EXPECT_NE(out.find("Type [unsigned short] decoder not supplied, cannot decode config \"u\" (var: u)."),
              std::string::npos)
        << out;
    EXPECT_EQ(cfg::decode(2, keys, values, 8), -1);

    // A value too long to encode (more than 254 characters) is code 16.
    label = std::string(300, 'a');
    char keys_s[10][cfg::KEY_LEN];
    char values_s[10][cfg::VALUE_LEN];
    int encoded = 0;
    const std::string enc = captured([&] { encoded = cfg::encode(keys_s, values_s, nullptr, 10, nullptr, 0); });
    // Seven settings come from the fixture and two from this test; pair and u have no encoder and
    // label is too long, which leaves 6.
    EXPECT_EQ(encoded, 6) << enc;  // 9 settings, 3 refused
    EXPECT_NE(enc.find("Fail to encode value of type [std::string] switch \"label\"."), std::string::npos) << enc;
    EXPECT_NE(enc.find("cannot encode switch \"pair\""), std::string::npos) << enc;
    captured([&] { EXPECT_EQ(cfg::encode(keys_s, values_s, nullptr, 10, nullptr, 16), -1); });
    // Fewer slots than settings: refused, never written past the slots.
    captured([&] { EXPECT_EQ(cfg::encode(keys_s, values_s, nullptr, 3, nullptr, 0), -1); });
}

TEST_F(SettingsLibrary, Prompt) {
    int unbound = 0;
    struct Case { void* var; unsigned mask; const char* answer; int result; const char* shown; };
    // Without a prompt text the question is made from the key, as in "Set count= "; mask bit 64
    // turns that case into an error, and the answer is not read.
    const Case cases[] = {
        {&flag, 0, "y\n", 0, "Switch on? (Y/N) "},
        {&count, 0, "x10\n", 0, "Set count= "},
        {&count, 64, "5\n", -1, "No prompt message available for config \"count\"(var: [int]count.\n"},
        {&count, 0, "five\n", -1, "Set count= Fail to decode \"five\" to type [int] config \"count\" (var: count).\n"},
        {&path, 0, "\n", 0, "Map file: "},  // empty answer keeps the value
        {nullptr, 0, "", -1, "Cannot prompt for null variable.\n"},
        {&unbound, 0, "", -1, "The variable to prompt for is not binded with a config.\n"},
    };
    // There is no reset between the rows: count has its value from the second row and can still be
    // asked for again.
    for (const Case& c : cases) {
        std::istringstream in(c.answer);
        std::ostringstream out;
        EXPECT_EQ(cfg::prompt(c.var, c.mask, in, out), c.result) << c.shown;
        EXPECT_EQ(out.str(), c.shown);
    }
    EXPECT_TRUE(flag);
    // x10 is hexadecimal for 16; the two failed prompts for count after it changed nothing.
    EXPECT_EQ(count, 16);
    EXPECT_STREQ(path, "a.map");
}

TEST(CommandLineUtilities, Paths) {
    struct Case { const char* path; const char* name; const char* home; const char* ext; const char* pre; };
    // Name and home together give the path again, as home keeps its slash. An extension starts at
    // the last dot of the name, so the dot in dir.d does not count, nor does the one that opens
    // .hidden.
    const Case cases[] = {
        {"dir/run.txt", "run.txt", "dir/", "txt", "dir/run.pre"},
        {"dir/run", "run", "dir/", "", "dir/run.pre"},
        {"dir.d/run", "run", "dir.d/", "", "dir.d/run.pre"},
        {"./tool", "tool", "./", "", "./tool.pre"},
        {"/opt/bin/tool", "tool", "/opt/bin/", "", "/opt/bin/tool.pre"},
        {"a.b.c", "a.b.c", "", "c", "a.b.pre"},
        {"dir/.hidden", ".hidden", "dir/", "", "dir/.hidden.pre"},
        {"", "", "", "", ".pre"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(clu::getName(c.path), c.name) << c.path;
        EXPECT_STREQ(clu::getHome(c.path), c.home) << c.path;
        EXPECT_STREQ(clu::getExt(c.path), c.ext) << c.path;
        EXPECT_STREQ(clu::setExt(c.path, "pre"), c.pre) << c.path;
    }
    // A null extension removes the old one together with its dot.
    EXPECT_STREQ(clu::setExt("dir/run.txt", nullptr), "dir/run");
    EXPECT_TRUE(clu::absolute("/data/r.txt"));
    EXPECT_FALSE(clu::absolute("data/r.txt"));
    EXPECT_FALSE(clu::absolute(nullptr));

    // In place, and results that do not fit are refused with the buffer kept.
    char buf[12] = "x/run.txt";
    EXPECT_EQ(clu::setExt(buf, "pre", buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "x/run.pre");
    // x/run.longer has 12 characters and needs 13 bytes with the closing NUL, one more than the
    // buffer holds.
    EXPECT_EQ(clu::setExt(buf, "longer", buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "x/run.pre");
    EXPECT_STREQ(clu::getExt("f.abcdefghijklmn"), "abcdefghijklmn");  // 14 characters fit
    // One character more than fits gives a null pointer, not a shortened extension, so callers
    // have to check the result.
    EXPECT_EQ(clu::getExt("f.abcdefghijklmno"), nullptr);
    const std::string long_path(1023, 'p');
    EXPECT_EQ(clu::getName(long_path.c_str()), nullptr);
}
