// The text of an error as the programs show it. Errors are thrown as a string
// object, a C string or a standard exception; every entry point and the tests
// read them through this one function.
#ifndef VARNEX_COMMON_ERRORTEXT_H
#define VARNEX_COMMON_ERRORTEXT_H

#include <exception>
#include <functional>
#include <ostream>
#include <string>

// The message of the error e: the string itself, or what() of a standard
// exception; "Out of memory!" for std::bad_alloc, "Unknown error!" for
// anything else, and an empty text for a null pointer.
std::string error_text(std::exception_ptr e);

// Runs the body of a console tool: an error it throws is printed on out
// (an exhausted memory as out_of_memory) and the result is -1, which the
// shell sees as status 255; otherwise 0.
int run_guarded(const std::function<void()>& body, std::ostream& out, const std::string& out_of_memory);

#endif
