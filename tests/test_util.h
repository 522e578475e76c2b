// Helpers shared by the test executables.
#ifndef VARNEX_TESTS_TEST_UTIL_H
#define VARNEX_TESTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/ErrorText.h"
#include "common/GlobVarb.h"

namespace testutil {

// Runs f and returns the text it threw (a C string, a std::string or a
// std::exception, as the programs show it); an empty text when nothing was
// thrown.
inline std::string thrown_message(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return error_text(std::current_exception());
    }
    return std::string();
}

inline std::string data_path(const std::string& name) { return std::string(VARNEX_TEST_DATA) + "/" + name; }

namespace detail {
// The scratch paths handed out; whatever is left at them (files or whole
// folders) is removed when the test process ends.
struct ScratchPaths {
    std::vector<std::string> paths;
    ~ScratchPaths() {
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove_all(p, ec);
    }
};
inline ScratchPaths& scratch_paths() {
    static ScratchPaths s;
    return s;
}
}  // namespace detail

// A path in the test scratch folder that no other process uses: two runs of
// the suite at once (another checkout, the normal and the sanitizer build)
// must not overwrite each other's files, so the process id is in the name.
inline std::string scratch_path(const std::string& name) {
    const std::string path = ::testing::TempDir() + "varnex_" + std::to_string(::getpid()) + "_" + name;
    detail::scratch_paths().paths.push_back(path);
    return path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes text to a scratch file of that name and returns its path.
inline std::string scratch_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_path(name);
    write_file(path, text);
    return path;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Index of the first line at or after from that starts with prefix; -1 if none.
inline long find_line(const std::vector<std::string>& lines, const std::string& prefix, long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

// The blank-separated words of a line.
inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The word rows of a report table: from two lines below the line that starts
// with heading (its title and column names) to the first blank line. False
// when the report has no such line.
inline bool table_rows(const std::string& report, const std::string& heading,
                       std::vector<std::vector<std::string>>& rows) {
    rows.clear();
    const std::vector<std::string> lines = lines_of(report);
    const long head = find_line(lines, heading);
    if (head < 0) return false;
    for (long i = head + 2; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) rows.push_back(words(lines[i]));
    return true;
}

// s padded with blanks to w characters, as the report's columns are.
inline std::string pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline const std::string& varnex_exe() {
    static const std::string exe = std::string(VARNEX_BIN_DIR) + "/apps/varnex";
    return exe;
}

// One run of the mapping command as a process.
struct VarnexRun {
    bool exited = false;  // ended normally (not by a signal)
    int status = -1;      // its exit status; -1 when it did not end normally
    std::string console;  // standard output and error
    std::string report;   // the report, when the run was given a report name
};

// One run of any of the programs (apps/<program>) as a process: env is put
// before the command (for example "OMP_NUM_THREADS=4"), input is given on
// its standard input. A tool is named "../tools/<tool>".
inline VarnexRun run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& env = "", const std::string& input = "") {
    // A tool is named by its path from apps/ ("../tools/popinfo").
    const std::string tag = program.substr(program.find_last_of('/') + 1);
    const std::string console = scratch_path(tag + "_console.txt");
    const std::string in = scratch_file(tag + "_input.txt", input);
    std::string cmd = env + " " + shell_quote(std::string(VARNEX_BIN_DIR) + "/apps/" + program);
    for (const auto& a : args) cmd += " " + shell_quote(a);
    cmd += " > " + shell_quote(console) + " 2>&1 < " + shell_quote(in);
    const int w = std::system(cmd.c_str());
    VarnexRun r;
    r.exited = WIFEXITED(w);
    r.status = r.exited ? WEXITSTATUS(w) : -1;
    r.console = read_file(console);
    std::remove(console.c_str());
    std::remove(in.c_str());
    return r;
}

// Runs the mapping command with args (no input on standard input). Given a
// report name, "--out" and a scratch path of that name are added and the
// report's text is returned with the run. Scratch files are removed.
inline VarnexRun run_varnex(const std::vector<std::string>& args, const std::string& report_name = "") {
    const std::string report = report_name.empty() ? std::string() : scratch_path(report_name);
    std::vector<std::string> all = args;
    if (!report.empty()) {
        std::remove(report.c_str());
        all.insert(all.end(), {"--out", report});
    }
    VarnexRun r = run_program("varnex", all);
    if (!report.empty()) {
        r.report = read_file(report);
        std::remove(report.c_str());
    }
    return r;
}

// A fixture that starts and leaves every test with the default settings.
class DefaultSettings : public ::testing::Test {
protected:
    void SetUp() override { GlobVarb::reset_defaults(); }
    void TearDown() override { GlobVarb::reset_defaults(); }
};

// Small dense linear algebra for reference values computed apart from the
// program's own routines.
using Vector = std::vector<double>;
using Matrix = std::vector<Vector>;

// Inverse of a small square matrix by Gauss-Jordan with row pivoting.
inline Matrix gauss_jordan_inverse(Matrix A) {
    const long m = static_cast<long>(A.size());
    Matrix I(m, Vector(m, 0.0));
    for (long k = 0; k < m; ++k) I[k][k] = 1.0;
    for (long c = 0; c < m; ++c) {
        long piv = c;
        for (long r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        std::swap(I[c], I[piv]);
        const double d = A[c][c];
        for (long j = 0; j < m; ++j) {
            A[c][j] /= d;
            I[c][j] /= d;
        }
        for (long r = 0; r < m; ++r) {
            if (r == c) continue;
            const double f = A[r][c];
            for (long j = 0; j < m; ++j) {
                A[r][j] -= f * A[c][j];
                I[r][j] -= f * I[c][j];
            }
        }
    }
    return I;
}

// Ordinary least squares of y on the columns X: estimates and SEs with
// sigma^2 = RSS / (n - p).
struct LeastSquares {
    Vector b, se;
};
inline LeastSquares least_squares(const Matrix& X, const Vector& y) {
    const long p = static_cast<long>(X.size()), n = static_cast<long>(y.size());
    Matrix A(p, Vector(p, 0.0));
    Vector Xy(p, 0.0);
    for (long a = 0; a < p; ++a) {
        for (long c = 0; c < p; ++c)
            for (long j = 0; j < n; ++j) A[a][c] += X[a][j] * X[c][j];
        for (long j = 0; j < n; ++j) Xy[a] += X[a][j] * y[j];
    }
    const Matrix Ai = gauss_jordan_inverse(A);
    LeastSquares ls{Vector(p, 0.0), Vector(p, 0.0)};
    for (long a = 0; a < p; ++a)
        for (long c = 0; c < p; ++c) ls.b[a] += Ai[a][c] * Xy[c];
    double rss = 0.0;
    for (long j = 0; j < n; ++j) {
        double f = 0.0;
        for (long a = 0; a < p; ++a) f += X[a][j] * ls.b[a];
        rss += (y[j] - f) * (y[j] - f);
    }
    const double s2 = rss / static_cast<double>(n - p);
    for (long a = 0; a < p; ++a) ls.se[a] = std::sqrt(s2 * Ai[a][a]);
    return ls;
}

}  // namespace testutil

#define EXPECT_THROW_MSG(stmt, msg) EXPECT_EQ(testutil::thrown_message([&] { stmt; }), std::string(msg))

#endif
