#include "common/SafeOutFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <streambuf>
#include <vector>

namespace {
// False while a SafeOutFile::Unsynced lives on this thread.
thread_local bool t_sync = true;
}  // namespace

SafeOutFile::Unsynced::Unsynced() : _kept(t_sync) { t_sync = false; }
SafeOutFile::Unsynced::~Unsynced() { t_sync = _kept; }

// Stream buffer over a file descriptor: the system's write() reports every
// failure (a full disk, a device without room), and the descriptor can be
// synced and closed with its result checked.
class SafeOutFile::FdBuf : public std::streambuf {
public:
    // The buffer is left unwritten: a short report touches only the pages it fills.
    explicit FdBuf(int fd) : _fd(fd), _buf(new char[BUF_SIZE]) { setp(_buf.get(), _buf.get() + BUF_SIZE); }
    ~FdBuf() override {
        if (_fd >= 0) ::close(_fd);
    }

    // Writes what is buffered, syncs and closes; false when any step failed
    // (error() tells why).
    bool finish() {
        bool ok = flush_all();
        // Devices and pipes cannot be synced; that is no write error.
        if (ok && t_sync && ::fsync(_fd) != 0 && errno != EINVAL && errno != EROFS) {
            ok = false;
            _errno = errno;
        }
        if (::close(_fd) != 0 && ok) {
            ok = false;
            _errno = errno;
        }
        _fd = -1;
        return ok;
    }

    // The system's error number of the first failed step; 0 when none.
    int error() const { return _errno; }

protected:
    int_type overflow(int_type c) override {
        if (!flush_all()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return flush_all() ? 0 : -1; }

private:
    bool flush_all() {
        if (_failed) return false;
        const char* p = pbase();
        while (p < pptr()) {
            const ssize_t n = ::write(_fd, p, static_cast<std::size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                _failed = true;
                _errno = n < 0 ? errno : ENOSPC;
                return false;
            }
            p += n;
        }
        setp(_buf.get(), _buf.get() + BUF_SIZE);
        return true;
    }

    static constexpr std::size_t BUF_SIZE = 1 << 16;
    int _fd;
    std::unique_ptr<char[]> _buf;
    bool _failed = false;
    int _errno = 0;
};

namespace {

namespace fs = std::filesystem;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// The folder of path as a name that can be opened ("." for a bare name).
std::string folder_or_dot(const std::string& path) {
    const std::string folder = folder_of(path);
    return folder.empty() ? std::string(".") : folder;
}

// The file a write to path lands in: a symbolic link is followed to the end.
std::string resolve_links(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return p;
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        p = link[0] == '/' ? link : folder_of(p) + link;
    }
    return p;
}

// The temporaries of a process, known to a handler of the signals that end
// it (an interrupt, a kill, a crash), which removes them before the process
// ends as the signal would have ended it: no temporary is left beside a
// target. Fixed slots, since a handler may only read memory and call
// unlink; a path too long for a slot is simply not cleaned. Every member has
// an initialiser, so the table is zero at load time instead of being written
// page by page when the program starts.
constexpr int TEMP_SLOTS = 64;
constexpr std::size_t TEMP_PATH_LEN = 4096;
enum SlotState { FREE, FILLING, HELD };
struct TempSlot {
    std::atomic<int> state{FREE};
    char path[TEMP_PATH_LEN] = {};
};
TempSlot g_temp_slots[TEMP_SLOTS];

constexpr int CLEANED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ,
                                   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof CLEANED_SIGNALS / sizeof CLEANED_SIGNALS[0]];

void remove_temps_on_signal(int sig, siginfo_t* info, void*) {
    for (TempSlot& slot : g_temp_slots)
        if (slot.state.load(std::memory_order_acquire) == HELD) ::unlink(slot.path);
    for (std::size_t k = 0; k < sizeof CLEANED_SIGNALS / sizeof CLEANED_SIGNALS[0]; ++k)
        if (CLEANED_SIGNALS[k] == sig) ::sigaction(sig, &g_old_actions[k], nullptr);
    // A fault of the program itself comes again when the handler returns,
    // now to the earlier handler (the default, or a sanitizer's report); a
    // signal that was sent is sent again.
    const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info &&
                       info->si_code > 0;
    if (!fault) ::raise(sig);
}

// A run ended by exit() (a numerical routine that gives up) skips the
// destructors that would remove its temporaries.
void remove_temps_at_exit() {
    for (TempSlot& slot : g_temp_slots)
        if (slot.state.load(std::memory_order_acquire) == HELD) ::unlink(slot.path);
}

void install_signal_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(remove_temps_at_exit);
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = remove_temps_on_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (std::size_t k = 0; k < sizeof CLEANED_SIGNALS / sizeof CLEANED_SIGNALS[0]; ++k) {
            struct sigaction old;
            if (::sigaction(CLEANED_SIGNALS[k], nullptr, &old) != 0) continue;
            // A signal the process ignores stays ignored.
            if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
            g_old_actions[k] = old;
            ::sigaction(CLEANED_SIGNALS[k], &sa, nullptr);
        }
    });
}

// The slot that now holds path, or -1 when none is free or it is too long.
int register_temp(const std::string& path) {
    if (path.size() >= TEMP_PATH_LEN) return -1;
    install_signal_cleanup();
    for (int k = 0; k < TEMP_SLOTS; ++k) {
        // Claimed first, then filled and only then shown to the handler.
        int expected = FREE;
        if (!g_temp_slots[k].state.compare_exchange_strong(expected, FILLING)) continue;
        std::memcpy(g_temp_slots[k].path, path.c_str(), path.size() + 1);
        g_temp_slots[k].state.store(HELD, std::memory_order_release);
        return k;
    }
    return -1;
}

void release_temp(int slot) {
    if (slot < 0) return;
    g_temp_slots[slot].state.store(FREE, std::memory_order_release);
}

}  // namespace

std::string SafeOutFile::open_error_text(const std::string& path) { return "Can not open file \"" + path + "\"!"; }

std::string SafeOutFile::with_reason(const std::string& message, int err, const std::string& path) {
    if (err == 0) return message;
    std::string reason;
    if (err == ENOENT || err == ENOTDIR) {
        const std::string folder = folder_of(path);
        reason = folder.empty() ? std::string(std::strerror(err)) + "." : "The folder \"" + folder + "\" does not exist.";
    } else {
        reason = std::string(std::strerror(err)) + ".";
    }
    // The reason goes before the message's own line end.
    const std::size_t end = message.find_last_not_of('\n') + 1;
    return message.substr(0, end) + " " + reason + message.substr(end);
}

void SafeOutFile::check_writable(const std::string& path, const std::string& open_error) {
    struct stat st;
    // A device or a pipe is opened when it is written: a pipe would wait here
    // for its reader.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
    SafeOutFile probe(path, open_error);
}

std::string SafeOutFile::write_error(const std::string& path) { return "Can not write file \"" + path + "\"!"; }

bool SafeOutFile::same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

SafeOutFile::SafeOutFile(const std::string& path, const std::string& open_error)
    : _path(path), _target(resolve_links(path)) {
    const std::string error = open_error.empty() ? open_error_text(path) : open_error;
    // A name with a NUL would be cut short by the system: another file.
    if (path.empty() || path.find('\0') != std::string::npos) throw error;
    struct stat st;
    const bool exists = ::stat(_target.c_str(), &st) == 0;
    int fd = -1;
    int err = 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A directory fails here as it should.
        fd = ::open(_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) err = errno;
    } else {
        // The temporary's name is short enough for any file system whatever the
        // target's name, and unique among processes and objects.
        static std::atomic<unsigned> serial{0};
        const std::string base = folder_of(_target) + ".varnex_tmp_" + std::to_string(::getpid()) + "_";
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            _temp = base + std::to_string(serial++);
            // Known to the signal handler before it exists.
            _slot = register_temp(_temp);
            fd = ::open(_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                err = errno;
                release_temp(_slot);
                _slot = -1;
            }
            if (fd < 0 && err != EEXIST) break;
        }
        if (fd < 0) {
            _temp.clear();
        } else if (exists) {
            (void)::fchmod(fd, st.st_mode & 07777);
        }
    }
    if (fd < 0) throw with_reason(error, err, _target);
    _buf = std::make_unique<FdBuf>(fd);
    _out = std::make_unique<std::ostream>(_buf.get());
}

SafeOutFile::~SafeOutFile() {
    _out.reset();
    _buf.reset();  // closes the descriptor when commit did not
    if (!_placed && !_temp.empty()) std::remove(_temp.c_str());
    release_temp(_slot);
}

std::ostream& SafeOutFile::stream() { return *_out; }

void SafeOutFile::finish() {
    if (_done) throw write_error(_path);
    _done = true;
    _out->flush();
    bool ok = !_out->fail();
    ok = _buf->finish() && ok;
    _out->setstate(std::ios::badbit);  // nothing more reaches the file
    if (!ok) {
        if (!_temp.empty()) std::remove(_temp.c_str());
        throw with_reason(write_error(_path), _buf->error(), _target);
    }
}

void SafeOutFile::put_in_place() {
    if (!_temp.empty() && std::rename(_temp.c_str(), _target.c_str()) != 0) {
        const int err = errno;
        std::remove(_temp.c_str());
        throw with_reason(write_error(_path), err, _target);
    }
    _placed = true;
    // The name is the target's now: a signal must not remove it.
    release_temp(_slot);
    _slot = -1;
}

void SafeOutFile::commit() {
    finish();
    put_in_place();
}

void SafeOutFile::commit_all(const std::vector<SafeOutFile*>& files) {
    for (SafeOutFile* f : files) f->finish();
    // One lock per folder, taken in name order: two runs never wait on each
    // other crosswise. The locks go with the descriptors.
    std::vector<std::string> folders;
    for (SafeOutFile* f : files) {
        std::error_code ec;
        const std::string folder = fs::canonical(fs::absolute(folder_or_dot(f->_target), ec), ec).string();
        if (!ec && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    std::vector<int> locks;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        locks.push_back(fd);
    }
    try {
        for (SafeOutFile* f : files) f->put_in_place();
    } catch (...) {
        for (int fd : locks) ::close(fd);
        throw;
    }
    for (int fd : locks) ::close(fd);
}

bool SafeOutFile::same_target(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    // The folder as the system resolves it (links, "..", "."), then the name.
    const auto place = [](const std::string& p) {
        const std::string target = resolve_links(p);
        const std::size_t slash = target.find_last_of('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::error_code ec;
        const fs::path folder = fs::canonical(folder_or_dot(target), ec);
        return ec ? fs::absolute(target, ec).lexically_normal().string() : (folder / name).string();
    };
    return place(a) == place(b);
}

void SafeOutFile::check_outputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& in : inputs) {
            if (!in.empty() && same_target(outputs[i], in)) {
                throw "The output file \"" + outputs[i] + "\" is the input file \"" + in + "\"!";
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_target(outputs[i], outputs[j])) {
                throw "The output files \"" + outputs[j] + "\" and \"" + outputs[i] + "\" are the same file!";
            }
        }
    }
}
