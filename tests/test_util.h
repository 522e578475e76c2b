// Helpers shared by the test executables.
#ifndef VARNEX_TESTS_TEST_UTIL_H
#define VARNEX_TESTS_TEST_UTIL_H

#include <exception>
#include <functional>
#include <string>

namespace testutil {

// Runs f and returns the text it threw (a C string, a std::string or a
// std::exception); an empty text when nothing was thrown.
inline std::string thrown_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

inline std::string data_path(const std::string& name) { return std::string(VARNEX_TEST_DATA) + "/" + name; }

}  // namespace testutil

#define EXPECT_THROW_MSG(stmt, msg) EXPECT_EQ(testutil::thrown_message([&] { stmt; }), std::string(msg))

#endif
