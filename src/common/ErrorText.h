// The text of an error as the programs show it. Errors are thrown as a string
// object, a C string or a standard exception; every entry point and the tests
// read them through this one function.
#ifndef VARNEX_COMMON_ERRORTEXT_H
#define VARNEX_COMMON_ERRORTEXT_H

#include <exception>
#include <string>

// The message of the error e: the string itself, or what() of a standard
// exception; "Out of memory!" for std::bad_alloc, "Unknown error!" for
// anything else, and an empty text for a null pointer.
std::string error_text(std::exception_ptr e);

#endif
