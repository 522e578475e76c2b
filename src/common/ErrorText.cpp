#include "common/ErrorText.h"

#include <new>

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

int run_guarded(const std::function<void()>& body, std::ostream& out, const std::string& out_of_memory) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        out << out_of_memory << '\n';
        return -1;
    } catch (...) {
        out << error_text(std::current_exception()) << '\n';
        return -1;
    }
    return 0;
}
