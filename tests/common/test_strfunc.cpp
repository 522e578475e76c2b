/*
 * Checks the text helpers of StrFunc with small literal inputs whose results can be worked out by
 * eye. Splitting comes first, and split_views is held to the tokens of split_string. Bounds,
 * letter case, searches and quoted text follow, then the keyword search in a stream. Output
 * variables are often reused between calls on purpose, so what an earlier call left in them is
 * part of the next expectation and the order of lines matters.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/StrFunc.h"
#include "test_util.h"

using StrFunc::STD_DELIMITERS;

TEST(StrFunc, SplitString) {
    std::vector<std::string> t;
    EXPECT_EQ(StrFunc::split_string("a,,b;\tc", t, STD_DELIMITERS), 3);
    EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(StrFunc::split_string("", t, STD_DELIMITERS), 0);
    EXPECT_EQ(t.size(), 3u);  // untouched by an empty text
    // The newline is not among these delimiters, so it stays in the token.
    EXPECT_EQ(StrFunc::split_string("ab\n", t, " ,"), 1);
    EXPECT_EQ(t[0], "ab\n");
    std::vector<std::string> crlf, lf;
    StrFunc::split_string("x y\r\n", crlf, STD_DELIMITERS);
    StrFunc::split_string("x y\n", lf, STD_DELIMITERS);
    EXPECT_EQ(crlf, lf);
    EXPECT_EQ(StrFunc::split_string("a b", t, ","), 1);
    EXPECT_EQ(t[0], "a b");
    EXPECT_EQ(StrFunc::split_string("x\xC3\xA9y", t, STD_DELIMITERS), 2);  // bytes above 127 separate
    // Delimiters alone clear t, whereas the empty text above left its old tokens in place.
    EXPECT_EQ(StrFunc::split_string(" ;; ", t, STD_DELIMITERS), 0);
    EXPECT_TRUE(t.empty());
}

TEST(StrFunc, SplitViewsAreTheTokensOfSplitString) {
    std::vector<std::string_view> v;
    for (const std::string text : {"a,,b;\tc", "ab\n", "x y\r\n", "x\xC3\xA9y", " ;; ", "L1 A\tB . H;", "z"}) {
        std::vector<std::string> t;
        StrFunc::split_string(text, t, STD_DELIMITERS);
        // The views refer to the characters of text, so they are compared before this iteration's
        // string goes away.
        StrFunc::split_views(text, v);
        EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), t) << text;
    }
    // v still holds the token of "z" here, so this also shows that old views are dropped.
    StrFunc::split_views("", v);
    EXPECT_TRUE(v.empty());  // an empty text has no tokens
}

TEST(StrFunc, SubStrAndBounds) {
    EXPECT_EQ(StrFunc::get_sub_str("one two;three", 2), "three");
    // Indexes count from 0: two tokens allow 0 and 1, and 2 is already out of range.
    EXPECT_THROW_MSG(StrFunc::get_sub_str("one two", 2), "Invalid index! StrFunc::get_sub_str");
    EXPECT_THROW_MSG(StrFunc::get_sub_str("one two", -1), "Invalid index! StrFunc::get_sub_str");
    EXPECT_THROW_MSG(StrFunc::get_sub_str("", 0), "Invalid index! StrFunc::get_sub_str");
}

TEST(StrFunc, CaseAndComparison) {
    std::string s = "aZ\xE9_1";
    StrFunc::to_upper(s);
    EXPECT_EQ(s, "AZ\xE9_1");
    StrFunc::to_lower(s);
    EXPECT_EQ(s, "az\xE9_1");
    EXPECT_TRUE(StrFunc::StrEqual("Abc", "aBC", true));
    EXPECT_FALSE(StrFunc::StrEqual("Abc", "aBC", false));
    EXPECT_TRUE(StrFunc::StrEqual("", "", true));
    EXPECT_FALSE(StrFunc::StrEqual("ab", "abc", true));

    const std::vector<std::string> a{"x", "y", "z"}, b{"q", "y", "z"};
    // The vectors differ only at index 0, so position 1 gives equality and position 0 does not.
    EXPECT_TRUE(StrFunc::StrVecEqual(a, b, 1));
    EXPECT_FALSE(StrFunc::StrVecEqual(a, b, 0));
    EXPECT_FALSE(StrFunc::StrVecEqual(a, {"x"}, 0));
    EXPECT_THROW_MSG(StrFunc::StrVecEqual(a, b, 3), "Invalid Pos! StrFunc::StrVecEqual");
    EXPECT_THROW_MSG(StrFunc::StrVecEqual(a, b, -1), "Invalid Pos! StrFunc::StrVecEqual");
}

TEST(StrFunc, FindsAndPieces) {
    EXPECT_EQ(StrFunc::first_find({'a', 'b', 'b'}, 'b'), 1);
    // A miss returns the size of the list, here 1, and 0 for an empty one.
    EXPECT_EQ(StrFunc::first_find({'a'}, 'z'), 1);
    EXPECT_EQ(StrFunc::first_find({}, 'z'), 0);
    EXPECT_EQ(StrFunc::first_string("key=value=x", '='), "key");
    // The cut is at the last separator, so "value" is in neither piece.
    EXPECT_EQ(StrFunc::last_string("key=value=x", '='), "x");
    EXPECT_EQ(StrFunc::first_string("novalue", '='), "");
    EXPECT_EQ(StrFunc::last_string("novalue", '='), "");

    std::string r = "keep";
    // A single quote mark is no pair, and r must keep its old content.
    EXPECT_FALSE(StrFunc::str_within_quto("one \" quote", r));
    EXPECT_EQ(r, "keep");
    EXPECT_TRUE(StrFunc::str_within_quto("x \"\" y", r));
    EXPECT_EQ(r, "");
    // The span runs from the first quote mark to the last, so the inner one stays in the result.
    EXPECT_TRUE(StrFunc::str_within_quto("a \"b \"c\" d", r));
    EXPECT_EQ(r, "b \"c");

    const std::vector<std::string> list{"P1", "f1", "P2"};
    EXPECT_EQ(StrFunc::find(list, "F1") - list.begin(), 1);
    EXPECT_TRUE(StrFunc::find(list, "F2") == list.end());
    const std::string text = "xAyZ";
    EXPECT_EQ(StrFunc::find(text, 'a') - text.begin(), 1);
    EXPECT_EQ(StrFunc::find(text, 'z') - text.begin(), 3);
    EXPECT_TRUE(StrFunc::find(text, 'q') == text.end());
}

TEST(StrFunc, GotoStr) {
    struct Case { const char* text; bool found; const char* next; };
    // After a hit the stream stands past the whole blank-separated word: in "_Chromosomes,5 7" the
    // 5 goes with the key and 7 is read next.
    const Case cases[] = {
        {"x _CHROMOSOMES 5", true, "5"},
        {"x _chromosomes 5", true, "5"},
        {"x _Chromosomes,5 7", true, "7"},
        {"# _Chromosomes 1\n_Other 2", false, ""},
        {"#comment _Chromosomes 3", true, "3"},  // a word that only begins with # is no comment
        {"a b c", false, ""},
        {"x_Chromosomes 4", false, ""},
        {"#,x _Chromosomes 1\n;_chromosomes; 8", true, "8"},  // "#" as the first token; delimiters around the key
        {"_Chromosomes\x01" "x 9", true, "9"},  // a control character ends the first token
        {"\x01 _Chromosome _ChromosomesX 2", false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        ASSERT_EQ(StrFunc::goto_str(in, "_Chromosomes"), c.found) << c.text;
        if (c.found) {
            std::string w;
            in >> w;
            EXPECT_EQ(w, c.next) << c.text;
        }
    }
    // Not found when it lies before the current position; found again after a rewind.
    std::istringstream in("_Chromosomes 3 _Markers 4");
    ASSERT_TRUE(StrFunc::goto_str(in, "_Markers"));
    EXPECT_FALSE(StrFunc::goto_str(in, "_Chromosomes"));
    // The failed search has run through the rest of the text, so the rewind must leave the stream
    // readable as well as back at its start.
    StrFunc::rewind_if(in);
    EXPECT_TRUE(StrFunc::goto_str(in, "_Chromosomes"));
}
