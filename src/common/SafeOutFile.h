// Output file that is never left half written: the text goes to a temporary
// file in the target's folder, and only commit() -- after every write, the
// flush and the close succeeded -- renames it over the target. Without a
// commit (an error, an exception) the temporary is removed and a file that
// was at the target stays byte-identical.
//
//     SafeOutFile out(path);            // throws when it cannot be created
//     out.stream() << ...;
//     out.commit();                     // throws write_error(path) on failure
//
// A target that exists and is not a regular file (a device such as
// /dev/null, a pipe) is written in place: it cannot be replaced by a rename.
// A target that is a symbolic link replaces the file the link points to, so
// the link stays. A replaced file keeps its permission bits.
//
// A run ended by a signal (an interrupt, a kill other than SIGKILL, a crash)
// removes its temporaries before it ends as the signal would have ended it.
//
// Before opening an output, writers refuse one that is the same file as an
// input with same_file(): a file opened for writing is lost before it is read.
#ifndef VARNEX_COMMON_SAFEOUTFILE_H
#define VARNEX_COMMON_SAFEOUTFILE_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class SafeOutFile {
public:
    // Creates the temporary file for path. Throws a std::string: open_error
    // when given, otherwise open_error_text(path), with the system's reason
    // (with_reason).
    explicit SafeOutFile(const std::string& path, const std::string& open_error = std::string());
    ~SafeOutFile();  // removes the temporary file unless committed
    SafeOutFile(const SafeOutFile&) = delete;
    SafeOutFile& operator=(const SafeOutFile&) = delete;

    std::ostream& stream();
    const std::string& path() const { return _path; }

    // Checks every write, flushes, closes and puts the file in place. Throws
    // write_error(path()) with the system's reason as a std::string when any
    // step failed; the target is then left as it was. Called at most once.
    void commit();

    // "Can not open file "<path>"!" and "Can not write file "<path>"!".
    static std::string open_error_text(const std::string& path);
    static std::string write_error(const std::string& path);
    // The message with the system's reason for error number err after it
    // (before its closing line ends): "... Permission denied.", "... The
    // folder "ro/" does not exist.", "... No space left on device."; the
    // message alone when err is 0. path is the file the step failed on.
    static std::string with_reason(const std::string& message, int err, const std::string& path);

    // Refuses, before any work, an output that could not be created: throws
    // what the constructor throws, and leaves the target as it was. A device
    // or a pipe is not tried.
    static void check_writable(const std::string& path, const std::string& open_error = std::string());

    // True when both paths name one existing file (same device and inode,
    // also through links).
    static bool same_file(const std::string& a, const std::string& b);
    // True when both paths would be written as one file: same_file, or, for
    // a file not yet there, the same name in the same folder however the
    // paths spell it ("z" and "sub/../z", "q.out" and "./q.out").
    static bool same_target(const std::string& a, const std::string& b);
    // Refuses outputs that would destroy an input or one another, before
    // anything is written: throws "The output file "o" is the input file
    // "i"!" or "The output files "a" and "b" are the same file!". Empty
    // inputs are passed over.
    static void check_outputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

    // Commits several files as one: every file is written out, synced and
    // closed first (a failure throws write_error and leaves every target as
    // it was), then all are put in place while their folders are locked,
    // so that runs writing the same files at once never mix their files.
    static void commit_all(const std::vector<SafeOutFile*>& files);

    // While one lives, files this thread commits are not synced to the disk:
    // for intermediates that the run itself reads back and overwrites (the
    // simulated populations of a Monte-Carlo evaluation), where a sync per
    // file only keeps the replicates waiting. They are still put in place
    // whole or not at all.
    class Unsynced {
    public:
        Unsynced();
        ~Unsynced();
        Unsynced(const Unsynced&) = delete;
        Unsynced& operator=(const Unsynced&) = delete;

    private:
        bool _kept;
    };

private:
    // Writes out, syncs and closes; throws write_error(path()) on failure.
    void finish();
    // Puts the finished file in place; throws write_error on failure.
    void put_in_place();

    class FdBuf;
    std::string _path;    // as given: the name in messages
    std::string _target;  // file that is replaced
    std::string _temp;    // temporary file; empty when writing in place
    std::unique_ptr<FdBuf> _buf;
    std::unique_ptr<std::ostream> _out;
    bool _done = false;    // finished: written out and closed
    bool _placed = false;  // put in place (the temporary is the target now)
    int _slot = -1;        // the temporary's place in the list the signal handler removes
};

#endif
