// Input the mapping command reads as text whatever its byte-order mark and
// line ends, and input it refuses at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "test_util.h"

namespace {

using testutil::read_file;
using testutil::run_varnex;
using testutil::VarnexRun;
using testutil::write_file;

const std::string MAP = testutil::data_path("engine/bc_qtl.map");
const std::string TXT = testutil::data_path("engine/bc_qtl.txt");

// Cuts from the last "Time used: " to the end, since the running time differs from run to run; a
// report without that text comes back whole.
std::string without_time_used(const std::string& report) {
    const std::size_t at = report.rfind("Time used: ");
    return at == std::string::npos ? report : report.substr(0, at);
}

// Expects bare line feeds: "a\nb" becomes "a\r\nb", while a carriage return already there would be
// doubled.
std::string crlf(const std::string& text) {
    std::string t;
    for (char c : text) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return t;
}

TEST(InputE2E, ByteOrderMarkAndCrLfGiveTheSameReport) {
    const std::string map = testutil::scratch_path("e2e_in.map");
    const std::string txt = testutil::scratch_path("e2e_in.txt");
    // Both runs read the same two paths, so file names cannot make the reports differ.
    write_file(map, read_file(MAP));
    write_file(txt, read_file(TXT));
    const VarnexRun plain = run_varnex({"--map", map, "--txt", txt, "--only-1D", "1"}, "e2e_plain.pre");
    ASSERT_EQ(plain.status, 0) << plain.console;
    // The three bytes are the UTF-8 byte-order mark; the first run has ended, so its input can be
    // overwritten.
    write_file(map, "\xEF\xBB\xBF" + crlf(read_file(MAP)));
    write_file(txt, "\xEF\xBB\xBF" + crlf(read_file(TXT)));
    const VarnexRun bom = run_varnex({"--map", map, "--txt", txt, "--only-1D", "1"}, "e2e_bom.pre");
    ASSERT_EQ(bom.status, 0) << bom.console;
    EXPECT_EQ(without_time_used(bom.report), without_time_used(plain.report));
}

TEST(InputE2E, HundredGenerationPathRefusedAtOnce) {
    std::string text = read_file(TXT);
    std::string word;
    for (int i = 0; i < 100; ++i) word += "F";
    // Only the first "BC1" is replaced; without one, find gives npos and replace throws
    // std::out_of_range.
    text.replace(text.find("BC1"), 3, word);
    const std::string txt = testutil::scratch_file("e2e_path.txt", text);
    const auto start = std::chrono::steady_clock::now();
    const VarnexRun r = run_varnex({"--map", MAP, "--txt", txt, "--only-1D", "1"}, "e2e_path.pre");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 255);
    // The whole console text is compared, so further output fails too; 40 of the 100 letters are
    // quoted.
    EXPECT_EQ(r.console, "The population type \"" + word.substr(0, 40) +
                             "...\" describes more than 50 generations; at most that many are read, for the genotype "
                             "frequencies have long converged by then!\n");
    EXPECT_LT(seconds, 10.0);
}

}  // namespace
