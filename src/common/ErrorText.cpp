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
