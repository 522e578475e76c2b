#include <gtest/gtest.h>

#include <omp.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "common/ConsoleLines.h"

namespace {

// Restores a stream's buffer when the test ends, whatever happens.
struct Redirect {
    std::ostream& stream;
    std::streambuf* old;
    Redirect(std::ostream& s, std::streambuf* to) : stream(s), old(s.rdbuf(to)) {}
    ~Redirect() { stream.rdbuf(old); }
};

}  // namespace

// Threads that write their lines in pieces (as the engines' progress lines
// are written) must leave every line whole, on both streams.
TEST(ConsoleLines, LinesWrittenInPiecesStayWholeAcrossThreads) {
    std::stringbuf out, err;
    {
        const Redirect o(std::cout, &out), e(std::cerr, &err);
        {
            const ConsoleLines whole;
            const ConsoleLines nested;  // the inner one leaves the streams alone
#pragma omp parallel for num_threads(8) schedule(dynamic)
            for (int i = 0; i < 400; ++i) {
                std::cout << "The " << i << "th replicate" << std::endl << std::endl;
                std::cerr << "Warning " << i << '\n';
            }
            std::cout << "unfinished";  // written when the outer one ends
        }
        EXPECT_EQ(std::cout.rdbuf(), &out);
        EXPECT_EQ(std::cerr.rdbuf(), &err);
    }
    const auto check = [](const std::string& text, const std::string& head, const std::string& tail) {
        std::istringstream in(text);
        std::set<std::string> seen;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line == "unfinished") continue;
            ASSERT_EQ(line.rfind(head, 0), 0u) << line;
            ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
            seen.insert(line);
        }
        EXPECT_EQ(seen.size(), 400u);
    };
    check(out.str(), "The ", "th replicate");
    check(err.str(), "Warning ", "");
    EXPECT_EQ(out.str().substr(out.str().size() - 10), "unfinished");
}
