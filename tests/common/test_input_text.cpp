// Numbers and counts taken only when the whole word is one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/InputText.h"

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
