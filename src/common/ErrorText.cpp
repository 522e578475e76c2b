#include "common/ErrorText.h"

#include <mutex>
#include <new>

#include "common/InputText.h"

namespace {

// The file noted for the last exception of a reader: one record for the
// process, since an exception thrown on a worker thread is carried to the
// thread that prints it.
struct ReaderNote {
    std::mutex mutex;
    std::exception_ptr error;
    std::string path, what;
};

ReaderNote& reader_note() {
    static ReaderNote note;
    return note;
}

}  // namespace

std::string error_text(std::exception_ptr e) {
    if (!e) return std::string();
    try {
        std::rethrow_exception(e);
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? s : "";
    } catch (const std::bad_alloc&) {
        // The bare what() of the library says nothing to a user.
        return "Out of memory!";
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown error!";
    }
}

void note_reader_file(const std::string& path, const std::string& what) {
    const std::exception_ptr e = std::current_exception();
    if (!e) return;
    // Only a reader's own messages: an exhausted memory is no fault of the file.
    try {
        throw;
    } catch (const std::string&) {
    } catch (const char*) {
    } catch (...) {
        return;
    }
    ReaderNote& note = reader_note();
    std::lock_guard<std::mutex> lock(note.mutex);
    if (note.error == e) return;
    note.error = e;
    note.path = path;
    note.what = what;
}

std::string report_text(std::exception_ptr e) {
    const std::string text = error_text(e);
    if (!e) return text;
    ReaderNote& note = reader_note();
    std::lock_guard<std::mutex> lock(note.mutex);
    if (note.error != e) return text;
    return InputText::naming(text, note.path, note.what);
}

int run_guarded(const std::function<void()>& body, std::ostream& out, const std::string& out_of_memory) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        out << out_of_memory << '\n';
        return -1;
    } catch (...) {
        out << report_text(std::current_exception()) << '\n';
        return -1;
    }
    return 0;
}
