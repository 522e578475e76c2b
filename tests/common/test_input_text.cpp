// Numbers and counts taken only when the whole word is one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/InputText.h"
#include "common/StrFunc.h"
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

// The values read and the means written keep the C library's bits: strtod's
// double of every text (those it alone reads included) and "%g"'s text of
// every double.
TEST(InputText, NumbersReadAndWrittenAsTheCLibraryDoes) {
    std::vector<std::string> texts = {
        "20.403",  "-0.5",  "+3.25", " 7",     "1e-320", "4.9e-324", "2.4703282292062327e-324", "1e400",
        "-1e400",  "0x1p3", "inf",   "-nan",   "1.5kg",  "",         "0.1000000000000000055511151231257827",
        "9007199254740993", "1.7976931348623157e308", "2.2250738585072011e-308", "-0", "."};
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    char buf[64];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(buf, sizeof buf, i % 2 ? "%.17g" : "%.3f", u(gen));
        texts.push_back(buf);
    }
    for (const std::string& t : texts) {
        const double want = std::strtod(t.c_str(), nullptr), got = InputText::text_to_double(t);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << t;
        } else {
            EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t;
        }
    }
    std::vector<double> values = {0.0, -0.0, 5e-324, 1e300, -1e-5, 1e-4, 999999.5, 9999995.0, 123456.5,
                                  0.0001234565, 2.5, HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < 20000; ++i) values.push_back(i % 2 ? u(gen) : std::round(u(gen) * 1000.0) / 2000.0);
    for (double v : values) {
        std::snprintf(buf, sizeof buf, "%g", v);
        EXPECT_EQ(InputText::default_text(v), buf) << v;
    }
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

// A loaded file is searched for a keyword in its text: the same answer, and
// the stream left at the same word, as reading it word by word from a plain
// stream; a second search goes on from there, and a failed one fails the
// stream.
TEST(InputText, GotoStrOnTheLoadedTextAsOnAPlainStream) {
    const char* const texts[] = {
        "x _CHROMOSOMES 5",
        "x _Chromosomes,5 7",
        "# _Chromosomes 1\n_Other 2",
        "#comment _Chromosomes 3",
        "x_Chromosomes 4",
        "#,x _Chromosomes 1\n;_chromosomes; 8",
        "_Chromosomes\x01" "x 9",
        "# _Chromosomes 1",  // a comment to the end of the file
        "a\t_chromosomes\v6\f_Chromosomes\r\n7",
        "  _Chromosomes",
        "_Chromosomes 1 _Chromosomes 2 _Chromosomes",
        // Only lines that hold the key's first character are searched: a
        // comment ends with its line, hits inside words and after a comment
        // on the same line are passed over, the lines between are skipped.
        "# _Chromosomes *x\nno key here\n_Chromosomes 1\n",
        "a x_Chromosomes #\n# _Chromosomes\nb,_chromosomes 2 _Chromosomes 3\n\n_Chromosomes 4",
        "*TraitBegin* 1\nx *TraitBegin*y # *TraitBegin* 2\n;*traitbegin*; 3 *TraitBegin* 4",
        "chromosomes 1\n_CHROMOSOMES_ chromosomes 2\n\tChromosomes 3\n",
    };
    for (const char* text : texts) {
        for (const char* key : {"_Chromosomes", "*TraitBegin*", "Chromosomes"}) {
            std::istringstream plain(text);
            InputText::InputFile file(testutil::scratch_file("goto.txt", text), "data file");
            ASSERT_TRUE(file.load());
            for (int round = 0; round < 4; ++round) {
                const bool a = StrFunc::goto_str(plain, key);
                ASSERT_EQ(StrFunc::goto_str(file, key), a) << text << " " << key << " round " << round;
                EXPECT_EQ(file.fail(), plain.fail()) << text;
                if (!a) break;
                std::string wa, wb;
                plain >> wa;
                file >> wb;
                EXPECT_EQ(wb, wa) << text << " " << key << " round " << round;
                plain.clear();
                file.clear();
            }
        }
    }
}

// Chunks of a loaded file split where they lie give the words, the stream
// state and the position of std::getline and InputText::words on a plain
// stream (of a text whose line ends need no change at load): empty
// chunks, no closing delimiter, tabs, commas, line ends,
// control and non-ASCII bytes; the word list is reused from chunk to chunk.
TEST(InputText, ChunksInPlaceAsGetlineAndWords) {
    const char* const texts[] = {
        "a b;c,d\te;;  ;f",
        "#MK 1 2;\nm1 A B ;\n*MarkerEnd*;rest",
        ";",
        "",
        "x\x01y\x7f z\xc3\xa9w;",
        "one;two;",
    };
    for (const char* text : texts) {
        std::istringstream plain(text);
        InputText::InputFile file(testutil::scratch_file("chunks.txt", text), "data file");
        ASSERT_TRUE(file.load());
        std::vector<std::string> reused = {"left", "over", "from", "before", "x", "y", "z"};
        for (int round = 0; round < 8; ++round) {
            std::string chunk;
            const bool a = static_cast<bool>(std::getline(plain, chunk, ';'));
            const char *b = nullptr, *e = nullptr;
            ASSERT_EQ(file.getline_view(';', b, e), a) << text << " round " << round;
            EXPECT_EQ(file.eof(), plain.eof()) << text << " round " << round;
            EXPECT_EQ(file.fail(), plain.fail()) << text << " round " << round;
            if (!a) break;
            EXPECT_EQ(std::string(b, e), chunk) << text;
            InputText::words_into(b, e, reused);
            EXPECT_EQ(reused, InputText::words(chunk)) << text << " round " << round;
            if (!plain.eof()) {
                EXPECT_EQ(file.tellg(), plain.tellg()) << text << " round " << round;
            }
        }
    }
}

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
    // Every hit of a key over several lines, as words read with >> find them:
    // keys inside longer words and lines without the key are passed over.
    const std::string text = "x\n_OrganismX _organism 1\ny z\n\n-Cross 2 _organism\n\n_ORGANISM\t3 a_Organism\n";
    for (const std::string key : {"_ORGANISM", "-CROSS", "Z"}) {
        InputText::InputFile in(testutil::scratch_file("skip.txt", text), "data file");
        ASSERT_TRUE(in.load());
        std::istringstream plain(text);
        for (int round = 0; round < 5; ++round) {
            std::string w;
            bool a = false;
            while (!a && plain >> w) a = InputText::upper(w) == key;
            ASSERT_EQ(in.skip_to_word(key), a) << key << " round " << round;
            if (!a) break;
            EXPECT_EQ(in.tellg(), plain.tellg()) << key << " round " << round;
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

// An input that never ends is stopped at its first overlong line while it is
// read, not read whole first; a CR LF split between two read chunks stays one
// line end.
TEST(InputText, LoadStopsAnEndlessInputAtTheLineLimit) {
    InputText::InputFile zero("/dev/zero", "map file");
    try {
        zero.load();
        ADD_FAILURE() << "no error";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "Line 1 of the map file \"/dev/zero\" is longer than 1048576 characters!");
    }
    const std::string first((1 << 16) - 1, 'a');
    InputText::InputFile split(testutil::scratch_file("split.txt", first + "\r\nb\r\n\rc"), "data file");
    ASSERT_TRUE(split.load());
    std::string a, b, c;
    split >> a >> b >> c;
    EXPECT_EQ(a.size(), first.size());
    EXPECT_EQ(b + c, "bc");
    EXPECT_EQ(split.line(), 4);
}

// Every line end (LF, CR LF, CR) is one LF wherever it falls against the
// chunks the file is read in: texts of a few read chunks with line ends of
// each kind at random places, against a plain replacement.
TEST(InputText, LoadMakesEveryLineEndOneLf) {
    std::mt19937 gen(55);
    const char* const ends[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r"};
    for (int round = 0; round < 6; ++round) {
        std::string text;
        while (text.size() < 200000) {
            text.append(std::uniform_int_distribution<int>(0, round < 3 ? 60 : 3000)(gen), 'a' + round);
            text += ends[std::uniform_int_distribution<int>(0, round == 5 ? 0 : 4)(gen)];  // 5: LF alone
        }
        if (round == 1) text.insert((1 << 16) - 1, "\r\n");  // CR LF split between two chunks
        if (round == 2) text.insert((1 << 16) - 1, "\rq");    // a lone CR at a chunk's end
        std::string want;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            want += text[i] == '\r' ? '\n' : text[i];
        }
        InputText::InputFile in(testutil::scratch_file("ends.txt", text), "data file");
        ASSERT_TRUE(in.load());
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == want) << "round " << round;
    }
}

// The first name of a list that repeats an earlier one, as a walk through
// the list meets it: small cases by hand and random lists against the
// pairwise search.
TEST(InputText, FirstRepeatIsWhereAWalkMeetsANameAgain) {
    using L = std::vector<std::string>;
    EXPECT_EQ(InputText::first_repeat(L{}), 0u);
    EXPECT_EQ(InputText::first_repeat(L{"a"}), 1u);
    EXPECT_EQ(InputText::first_repeat(L{"b", "a", "c", "a", "b"}), 3u);
    EXPECT_EQ(InputText::first_repeat(L{"x", "y", "y", "x"}), 2u);
    EXPECT_EQ(InputText::first_repeat(L{"a", "a", "a"}), 1u);
    EXPECT_EQ(InputText::first_repeat(L{"ab", "a", "A", "b", "ab"}), 4u);
    std::mt19937 gen(7);
    for (int round = 0; round < 200; ++round) {
        L names(std::uniform_int_distribution<int>(0, 40)(gen));
        for (std::string& n : names) n = std::to_string(std::uniform_int_distribution<int>(0, 60)(gen));
        std::size_t want = names.size();
        for (std::size_t i = 0; i < names.size() && want == names.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (names[j] == names[i]) want = i;
            }
        }
        EXPECT_EQ(InputText::first_repeat(names), want) << "round " << round;
    }
}

// A file read once for two readers: the first load of the same path takes
// the text over (the file is not read again, so a change on disk is not
// seen), any later load or another path reads the disk, and so does every
// load once the text is no longer kept.
TEST(InputText, LoadedOnceHandsTheTextToTheNextReader) {
    const std::string path = testutil::scratch_file("once.txt", "\xEF\xBB\xBF" "first\r\ntext");
    const std::string other = testutil::scratch_file("once_other.txt", "other");
    const auto all = [](InputText::InputFile& f) {
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    {
        InputText::InputFile probe(path, "data file");
        ASSERT_TRUE(probe.load());
        std::string w;
        probe >> w;
        InputText::LoadedOnce kept(probe);
        // Replaced as editors save a file (a new file renamed over it).
        ASSERT_EQ(std::rename(testutil::scratch_file("once_new.txt", "changed").c_str(), path.c_str()), 0);
        InputText::InputFile elsewhere(other, "map file");
        ASSERT_TRUE(elsewhere.load());
        EXPECT_EQ(all(elsewhere), "other");
        InputText::InputFile reader(path, "data file");
        ASSERT_TRUE(reader.load());
        EXPECT_EQ(all(reader), "first\ntext");
        EXPECT_EQ(reader.line(), 2);
        InputText::InputFile again(path, "data file");
        ASSERT_TRUE(again.load());
        EXPECT_EQ(all(again), "changed");
    }
    InputText::InputFile later(path, "data file");
    ASSERT_TRUE(later.load());
    EXPECT_EQ(all(later), "changed");
}

// The stream reads the loaded text in place: seeks from the start, the
// current position and the end land where a string stream's would, a seek
// outside the text fails, and a load that fails (or a second load) never
// leaves the stream reading the text of before.
TEST(InputText, StreamSeeksWithinTheLoadedText) {
    const std::string text = "ab cd\nef";
    InputText::InputFile in(testutil::scratch_file("seek.txt", text), "data file");
    ASSERT_TRUE(in.load());
    std::istringstream plain(text);
    for (std::istream* s : {static_cast<std::istream*>(&in), static_cast<std::istream*>(&plain)}) {
        std::string w;
        *s >> w;
        EXPECT_EQ(s->tellg(), 2);
        s->seekg(-2, std::ios::end);
        *s >> w;
        EXPECT_EQ(w, "ef");
        s->clear();
        s->seekg(1, std::ios::beg);
        s->seekg(2, std::ios::cur);
        *s >> w;
        EXPECT_EQ(w, "cd");
        s->seekg(static_cast<std::streamoff>(text.size()));
        EXPECT_TRUE(s->good());
        EXPECT_EQ(s->tellg(), static_cast<std::streamoff>(text.size()));
        s->seekg(static_cast<std::streamoff>(text.size()) + 1);
        EXPECT_TRUE(s->fail());
    }
    const std::string lng(InputText::MAX_LINE_LEN + 1, 'x');
    InputText::InputFile again(testutil::scratch_file("seek.txt", "old words"), "data file");
    ASSERT_TRUE(again.load());
    testutil::scratch_file("seek.txt", "a\r\n" + lng + "\r\n");
    EXPECT_THROW(again.load(), std::string);
    std::string w;
    again.clear();
    again.seekg(0);
    EXPECT_FALSE(again >> w);
    testutil::scratch_file("seek.txt", "new");
    ASSERT_TRUE(again.load());
    again.clear();
    again.seekg(0);
    EXPECT_TRUE((again >> w) && w == "new");
}

// A reader's refusal names its file once, before its closing line end; other
// exceptions pass as they are.
TEST(InputText, RefusalsNameTheirFile) {
    using InputText::naming;
    EXPECT_EQ(naming("No data!", "d.txt", "data file"), "No data! (the data file \"d.txt\")");
    EXPECT_EQ(naming("No data!\n", "d.txt", "data file"), "No data! (the data file \"d.txt\")\n");
    EXPECT_EQ(naming("Bad line 3 of the data file \"d.txt\"!", "d.txt", "data file"),
              "Bad line 3 of the data file \"d.txt\"!");
    // A reader rethrows its message as it is; the text a program prints
    // names the file.
    const auto printed = [](auto thrown) {
        std::pair<std::string, std::string> texts;
        try {
            try {
                throw thrown;
            } catch (...) {
                InputText::rethrow_naming("p.par", "parameter setting file");
            }
        } catch (...) {
            texts = {error_text(std::current_exception()), report_text(std::current_exception())};
        }
        return texts;
    };
    using Texts = std::pair<std::string, std::string>;
    EXPECT_EQ(printed("Bad count!"), Texts("Bad count!", "Bad count! (the parameter setting file \"p.par\")"));
    EXPECT_EQ(printed(std::string("Bad count!\n")),
              Texts("Bad count!\n", "Bad count! (the parameter setting file \"p.par\")\n"));
    EXPECT_EQ(printed(std::bad_alloc()), Texts("Out of memory!", "Out of memory!"));
    // Another message, thrown anew, is not the reader's.
    EXPECT_EQ(report_text(std::make_exception_ptr(std::string("Bad count!"))), "Bad count!");
}

}  // namespace
