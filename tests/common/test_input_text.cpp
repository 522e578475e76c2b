// Numbers and counts taken only when the whole word is one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/InputText.h"
#include "test_util.h"

namespace {

TEST(InputText, NumbersAreWholeWords) {
    struct Case {
        const char* word;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12.0},       {"-0.5", true, -0.5},    {"+3.25", true, 3.25},  {"1e3", true, 1000.0},
        {"2.5E-2", true, 0.025},  {".5", true, 0.5},       {"7.", true, 7.0},      {"NA", false, 0},
        {"abc", false, 0},        {"11.93kg", false, 0},   {"0x1A", false, 0},     {"nan", false, 0},
        {"inf", false, 0},        {".", false, 0},         {"-", false, 0},        {"", false, 0},
        {"1e", false, 0},         {"1.2.3", false, 0},     {"--1", false, 0},      {"e5", false, 0},
    };
    for (const Case& c : cases) {
        double v = -99.0;
        EXPECT_EQ(InputText::parse_number(c.word, v), c.ok) << c.word;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.word;
        }
    }
    double v = 0;
    ASSERT_TRUE(InputText::parse_number("1e999", v));  // a number, too large: the caller refuses it
    EXPECT_TRUE(std::isinf(v));
}

TEST(InputText, CountsFitThirtyTwoBits) {
    struct Case {
        const char* word;
        bool ok;
        long value;
    } cases[] = {
        {"0", true, 0},          {"+7", true, 7},          {"2147483647", true, 2147483647L},
        {"2147483648", false, 0}, {"4294967302", false, 0}, {"99999999999999999999", false, 0},
        {"-1", false, 0},        {"5.0", false, 0},        {"1e3", false, 0},
        {"12a", false, 0},       {"", false, 0},           {"+", false, 0},
    };
    for (const Case& c : cases) {
        long v = -99;
        EXPECT_EQ(InputText::parse_count(c.word, v), c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.word;
        }
    }
    long v = 0;
    EXPECT_TRUE(InputText::parse_count("50", v, 50));
    EXPECT_FALSE(InputText::parse_count("51", v, 50));
}

}  // namespace

namespace {

// A keyword is found as >> would find it, word by word: whole words only,
// any case, across line ends of every kind, and the stream stands right
// behind it; a missing one leaves the stream failed.
TEST(InputText, SkipToWordFindsWholeWordsInAnyCase) {
    struct Case {
        std::string text, key;
        bool found;
        std::string next;  // the word read after it
    };
    const Case cases[] = {
        {"_Population BC1\n", "_POPULATION", true, "BC1"},
        {"x _populationX y _Population\tF2", "_POPULATION", true, "F2"},
        {"a\r\nb _MultiwayCross\r\n4\r\n", "_MULTIWAYCROSS", true, "4"},
        {"\xEF\xBB\xBF_Organism animal", "_ORGANISM", true, "animal"},
        {"lines _Traitnumber", "_TRAITNUMBER", true, ""},
        {"no keyword here _Organis", "_ORGANISM", false, ""},
        {"", "_ORGANISM", false, ""},
    };
    for (const Case& c : cases) {
        InputText::InputFile in(testutil::scratch_file("skip.txt", c.text), "data file");
        ASSERT_TRUE(in.load());
        EXPECT_EQ(in.skip_to_word(c.key), c.found) << c.text;
        std::string word;
        in >> word;
        EXPECT_EQ(word, c.next) << c.text;
        if (!c.found) {
            EXPECT_TRUE(in.fail()) << c.text;
        }
    }
    // From where the stream stands: a second search finds the next one.
    InputText::InputFile in(testutil::scratch_file("skip.txt", "K 1 k 2"), "data file");
    ASSERT_TRUE(in.load());
    std::string word;
    EXPECT_TRUE(in.skip_to_word("K") && (in >> word) && word == "1");
    EXPECT_TRUE(in.skip_to_word("K") && (in >> word) && word == "2");
    EXPECT_FALSE(in.skip_to_word("K"));
}

// Over-long lines are refused with their number whatever the line ends.
TEST(InputText, LoadRefusesTheFirstOverlongLine) {
    const std::string lng(InputText::MAX_LINE_LEN + 1, 'x'), fits(InputText::MAX_LINE_LEN, 'y');
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const std::string path = testutil::scratch_file("long.txt", "a" + end + fits + end + lng + end + "b");
        InputText::InputFile in(path, "data file");
        try {
            in.load();
            ADD_FAILURE() << "no error";
        } catch (const std::string& e) {
            EXPECT_EQ(e, "Line 3 of the data file \"" + path + "\" is longer than 1048576 characters!");
        }
    }
    InputText::InputFile ok(testutil::scratch_file("long.txt", "a\r\n" + fits + "\rb\n"), "data file");
    ASSERT_TRUE(ok.load());
    std::string a, y, b;
    ok >> a >> y >> b;
    EXPECT_EQ(a + " " + std::to_string(y.size()) + " " + b, "a 1048576 b");
    EXPECT_EQ(ok.line(), 3);
}

}  // namespace
