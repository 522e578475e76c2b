// Output files replaced only by a complete, checked write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/SafeOutFile.h"
#include "test_util.h"

namespace fs = std::filesystem;
using testutil::read_file;
using testutil::write_file;

namespace {

class SafeOut : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::scratch_path("safeout");
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Entries of the folder: a temporary left behind shows here.
    long files_in_dir() const {
        long n = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    std::string dir;
};

TEST_F(SafeOut, CommitReplacesTheTargetKeepingItsPermissions) {
    write_file(at("r.pre"), "old\n");
    fs::permissions(at("r.pre"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        SafeOutFile out(at("r.pre"));
        out.stream() << "new " << 42 << "\n";
        EXPECT_EQ(read_file(at("r.pre")), "old\n");  // untouched until the commit
        out.commit();
    }
    EXPECT_EQ(read_file(at("r.pre")), "new 42\n");
    EXPECT_EQ(fs::status(at("r.pre")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files_in_dir(), 1);

    // A new file is created; a large text passes through the buffer whole.
    const std::string big(300000, 'x');
    {
        SafeOutFile out(at("new.pre"));
        out.stream() << big;
        out.commit();
    }
    EXPECT_EQ(read_file(at("new.pre")), big);
    EXPECT_EQ(files_in_dir(), 2);
}

TEST_F(SafeOut, WithoutCommitTheTargetStaysAndNoTemporaryIsLeft) {
    write_file(at("r.pre"), "old\n");
    try {
        SafeOutFile out(at("r.pre"));
        out.stream() << "half a report";
        throw std::runtime_error("run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(read_file(at("r.pre")), "old\n");
    { SafeOutFile out(at("none.pre")); }
    EXPECT_FALSE(fs::exists(at("none.pre")));
    EXPECT_EQ(files_in_dir(), 1);
}

TEST_F(SafeOut, ALinkedTargetReplacesTheFileItPointsTo) {
    write_file(at("real.pre"), "old\n");
    fs::create_symlink("real.pre", at("link.pre"));  // relative link
    SafeOutFile out(at("link.pre"));
    out.stream() << "new\n";
    out.commit();
    EXPECT_TRUE(fs::is_symlink(at("link.pre")));
    EXPECT_EQ(read_file(at("real.pre")), "new\n");
    EXPECT_EQ(files_in_dir(), 2);
}

// Every failure names the path and gives the system's reason after the
// message; a message with its own line end keeps it last.
TEST_F(SafeOut, FailuresNameThePath) {
    EXPECT_THROW_MSG(SafeOutFile out(at("no/such/dir/r.pre")), "Can not open file \"" + at("no/such/dir/r.pre") +
                                                                   "\"! The folder \"" + at("no/such/dir/") +
                                                                   "\" does not exist.");
    EXPECT_THROW_MSG(SafeOutFile out(dir), "Can not open file \"" + dir + "\"! Is a directory.");
    EXPECT_THROW_MSG(SafeOutFile out(at("x/r.pre"), "own message\n"),
                     "own message The folder \"" + at("x/") + "\" does not exist.\n");
    EXPECT_THROW_MSG(SafeOutFile::check_writable(at("x/r.pre"), "own message"),
                     "own message The folder \"" + at("x/") + "\" does not exist.");
    EXPECT_EQ(SafeOutFile::with_reason("m!", 0, "p"), "m!");
    // A NUL would cut the name short: another file would be written.
    const std::string cut = at("r.pre") + std::string(1, '\0') + "x";
    EXPECT_THROW_MSG(SafeOutFile out(cut), "Can not open file \"" + cut + "\"!");
    EXPECT_FALSE(fs::exists(at("r.pre")));
    if (fs::exists("/dev/full")) {
        // A device is written in place; the full device refuses the text.
        fs::create_symlink("/dev/full", at("full.pre"));
        SafeOutFile out(at("full.pre"));
        out.stream() << "tiny";
        EXPECT_THROW_MSG(out.commit(), "Can not write file \"" + at("full.pre") + "\"! No space left on device.");
    }
    if (fs::exists("/dev/null")) {
        SafeOutFile out("/dev/null");
        out.stream() << "gone";
        EXPECT_NO_THROW(out.commit());
    }
}

TEST_F(SafeOut, SameFileSeesLinksAndOtherNames) {
    write_file(at("a.txt"), "a\n");
    write_file(at("b.txt"), "a\n");
    fs::create_symlink(at("a.txt"), at("sym.txt"));
    fs::create_hard_link(at("a.txt"), at("hard.txt"));
    struct Case {
        std::string x, y;
        bool same;
    } cases[] = {
        {at("a.txt"), at("a.txt"), true},
        {at("a.txt"), dir + "/./a.txt", true},
        {at("a.txt"), at("sym.txt"), true},
        {at("hard.txt"), at("a.txt"), true},
        {at("a.txt"), at("b.txt"), false},  // equal contents are no reason
        {at("missing.txt"), at("missing.txt"), false},
        {at("a.txt"), at("missing.txt"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeOutFile::same_file(c.x, c.y), c.same) << c.x << " " << c.y;
}

// Files not yet there: one name in one folder, however spelled, is one target.
TEST_F(SafeOut, SameTargetSeesNewFilesSpelledTwoWays) {
    fs::create_directories(at("sub/deep"));
    fs::create_directory_symlink(at("sub/deep"), at("link"));
    struct Case {
        std::string x, y;
        bool same;
    } cases[] = {
        {at("z"), at("sub/../z"), true},
        {at("q.out"), dir + "/./q.out", true},
        {at("sub/deep/z"), at("link/z"), true},
        {at("link/../z"), at("z"), false},  // ".." of a link is the parent of its target
        {at("link/../z"), at("sub/z"), true},
        {at("z"), at("y"), false},
        {at("sub/z"), at("z"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeOutFile::same_target(c.x, c.y), c.same) << c.x << " " << c.y;
    EXPECT_THROW_MSG(SafeOutFile::check_outputs({at("m"), at("sub/../m")}, {}),
                     "The output files \"" + at("m") + "\" and \"" + at("sub/../m") + "\" are the same file!");
    write_file(at("in.txt"), "in\n");
    EXPECT_THROW_MSG(SafeOutFile::check_outputs({at("m"), at("./in.txt")}, {"", at("in.txt")}),
                     "The output file \"" + at("./in.txt") + "\" is the input file \"" + at("in.txt") + "\"!");
    EXPECT_NO_THROW(SafeOutFile::check_outputs({at("m"), at("n")}, {"", at("in.txt")}));
}

// A set of files is put in place only when every one was written whole: the
// second failing leaves the first target as it was, and no temporary.
TEST_F(SafeOut, CommitAllReplacesNothingWhenOneFails) {
    write_file(at("a.map"), "old map\n");
    {
        SafeOutFile a(at("a.map")), b(at("b.txt"));
        a.stream() << "new map\n";
        b.stream() << "new data\n";
        SafeOutFile::commit_all({&a, &b});
    }
    EXPECT_EQ(read_file(at("a.map")), "new map\n");
    EXPECT_EQ(read_file(at("b.txt")), "new data\n");
    if (!fs::exists("/dev/full")) return;
    {
        SafeOutFile a(at("a.map")), full("/dev/full");
        a.stream() << "newer map\n";
        full.stream() << std::string(1 << 17, 'x');
        EXPECT_THROW_MSG(SafeOutFile::commit_all({&a, &full}),
                         "Can not write file \"/dev/full\"! No space left on device.");
    }
    EXPECT_EQ(read_file(at("a.map")), "new map\n");
    EXPECT_EQ(files_in_dir(), 2);
}

// A process ended by a signal, sent or from a crash of its own (an abort, as
// an uncaught exception ends it, or a bad memory access), leaves no temporary
// beside the target, and still ends by that signal.
TEST_F(SafeOut, ASignalRemovesTheTemporaries) {
    enum End { KILL, ABORT, FAULT };
#if defined(__SANITIZE_ADDRESS__) || defined(VARNEX_SANITIZED)
    // The sanitizers end a bad access themselves, without a signal.
    const std::vector<End> ends = {KILL, ABORT};
#else
    const std::vector<End> ends = {KILL, ABORT, FAULT};
#endif
    for (const End end : ends) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SafeOutFile a(at("a.pre")), b(at("b.pre"));
            a.stream() << "half" << std::flush;
            if (end == FAULT) {
                volatile int* volatile nowhere = nullptr;
                *nowhere = 1;
            }
            if (end == ABORT) std::abort();
            ::kill(::getpid(), SIGTERM);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const int signal = end == KILL ? SIGTERM : end == ABORT ? SIGABRT : SIGSEGV;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << end;
        EXPECT_EQ(files_in_dir(), 0) << end;
    }
}

}  // namespace
