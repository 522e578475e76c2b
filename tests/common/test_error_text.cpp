// Every kind of thrown error reads as one text.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "common/ErrorText.h"

namespace {

// Passing e by value turns a string literal into a const char*, which is the type then thrown. The
// returned pointer keeps the exception object alive after the handler ends, so error_text can read
// it later.
template <class E>
std::exception_ptr thrown(E e) {
    try {
        throw e;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ErrorText, EveryKindOfError) {
    struct Case {
        std::exception_ptr e;
        std::string text;
    } cases[] = {
        {thrown(std::string("a string")), "a string"},
        {thrown("a C string"), "a C string"},
        {thrown(std::runtime_error("an exception")), "an exception"},
        {thrown(std::bad_alloc()), "Out of memory!"},
        {thrown(42), "Unknown error!"},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.e), c.text);
}

}  // namespace
