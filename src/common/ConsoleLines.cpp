/*
 * Swaps the buffers of std::cout and std::cerr for two that share one mutex, and puts the old ones
 * back on destruction. Text arrives through xsputn or overflow, gathers in the calling thread's
 * pending string and moves on up to its last newline.
 */
#include "common/ConsoleLines.h"

#include <atomic>
#include <iostream>

namespace {
std::atomic<int> g_depth{0};
}

ConsoleLines::ConsoleLines() {
    // A nested instance leaves _cout null, by which its destructor knows to restore nothing.
    if (g_depth.fetch_add(1) != 0) return;
    std::cout.flush();
    std::cerr.flush();
    _cout.reset(new LineBuffer(std::cout.rdbuf(), _mutex));
    _cerr.reset(new LineBuffer(std::cerr.rdbuf(), _mutex));
    std::cout.rdbuf(_cout.get());
    std::cerr.rdbuf(_cerr.get());
}

ConsoleLines::~ConsoleLines() {
    if (_cout) {
        // The streams must stop pointing at the LineBuffers before these are destroyed.
        std::cout.rdbuf(_cout->out());
        std::cerr.rdbuf(_cerr->out());
        _cout.reset();  // writes what is pending
        _cerr.reset();
    }
    g_depth.fetch_sub(1);
}

ConsoleLines::LineBuffer::~LineBuffer() {
    const std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& p : _pending)
        if (!p.second.empty()) _out->sputn(p.second.data(), static_cast<std::streamsize>(p.second.size()));
    _out->pubsync();
}

std::streamsize ConsoleLines::LineBuffer::xsputn(const char* s, std::streamsize n) {
    const std::lock_guard<std::mutex> lock(_mutex);
    std::string& line = _pending[std::this_thread::get_id()];
    line.append(s, static_cast<std::size_t>(n));
    // With "ab\ncd" pending, "ab\n" goes out and "cd" stays.
    const std::size_t end = line.rfind('\n');
    if (end != std::string::npos) {
        _out->sputn(line.data(), static_cast<std::streamsize>(end + 1));
        line.erase(0, end + 1);
    }
    return n;
}

ConsoleLines::LineBuffer::int_type ConsoleLines::LineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    // No lock may be held here: xsputn takes the non-recursive _mutex itself.
    xsputn(&ch, 1);
    return c;
}

int ConsoleLines::LineBuffer::sync() {
    // Whole lines are already out: a flush passes on, the unfinished line waits.
    const std::lock_guard<std::mutex> lock(_mutex);
    return _out->pubsync();
}
