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

// Notes that the message being handled (in a catch block; a string or a C
// string) was thrown while the file path (a "data file", a "parameter
// setting file") was read. The first note of an exception is kept: the
// innermost reader's.
void note_reader_file(const std::string& path, const std::string& what);

// The message of e as a program prints it: error_text(e), followed by the
// file noted for e (" (the data file "path")", before the message's own line
// end) unless the message names that file already.
std::string report_text(std::exception_ptr e);

// Runs the body of a console tool: an error it throws is printed on out
// (report_text; an exhausted memory as out_of_memory) and the result is -1,
// which the shell sees as status 255; otherwise 0.
int run_guarded(const std::function<void()>& body, std::ostream& out, const std::string& out_of_memory);

#endif
