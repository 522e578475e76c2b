// Keeps console lines whole while several threads print. Replicates mapped at
// the same time each print their engine's progress lines; a line written in
// pieces (text, then std::endl) can otherwise be cut by another thread's line.
// While a ConsoleLines lives, std::cout and std::cerr collect each thread's
// text until its newline and write the whole line at once; a thread's
// unfinished line is written when the ConsoleLines ends. Nesting is allowed:
// only the outermost one takes over the streams.
#ifndef VARNEX_COMMON_CONSOLELINES_H
#define VARNEX_COMMON_CONSOLELINES_H

#include <map>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

class ConsoleLines {
public:
    ConsoleLines();
    ~ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    // A stream buffer that writes to `out` only whole lines, one thread's at a
    // time; a thread's text before its newline waits in its own pending line.
    class LineBuffer : public std::streambuf {
    public:
        LineBuffer(std::streambuf* out, std::mutex& mutex) : _out(out), _mutex(mutex) {}
        ~LineBuffer() override;
        std::streambuf* out() const { return _out; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        std::streambuf* _out;
        std::mutex& _mutex;  // shared by both streams: a line is never cut by the other's
        std::map<std::thread::id, std::string> _pending;  // under _mutex
    };

private:
    std::mutex _mutex;
    std::unique_ptr<LineBuffer> _cout, _cerr;
};

#endif
