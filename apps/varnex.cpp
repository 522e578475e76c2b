// Entry point of the mapping command.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "engine/Varnex.h"
#include "engine/VarnexCMD.h"

int main(int argc, char** argv) {
    const int status = VarnexCMD::main_entry(argc, argv, run_MCIM);
#if !defined(__SANITIZE_ADDRESS__)
    // Every file is written and closed by now: the process ends at once,
    // without stopping the threads one by one and running their exit work
    // (the leak check of the sanitizer builds still runs at a normal end).
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
#else
    return status;
#endif
}
