#include "engine/VarnexCMD.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "common/ErrorText.h"
#include "common/GlobVarb.h"
#include "common/OmpThreads.h"
#include "common/SafeOutFile.h"

namespace VarnexCMD {

namespace {

void write_usage(std::ostream& out, int argc, char** argv) {
    const char* prog = (argc > 0 && argv[0] != nullptr) ? argv[0] : "varnex";
    out << "Usage: " << prog
        << " --map <map_file> --txt <data_file> --out <output_file> [--threads <num_threads>] [--VNX]\n";
}

// Base-10 integer in the manner of strtol: leading blanks, optional sign,
// stops at the first non-digit, no digit at all gives 0. `ok` is false when the
// value does not fit in 32 bits.
long to_int32(const char* text, bool& ok) {
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    ok = errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
    if (!ok) v = v < 0 ? INT_MIN : INT_MAX;
    return v;
}

double to_real(const char* text) { return std::strtod(text, nullptr); }

struct Option {
    const char* name;
    const char* value;  // last value given; nullptr when absent
};

}  // namespace

int read_command_line(int argc, char** argv, std::ostream& out) {
    if (argc < 7 || argc > 19) {
        write_usage(out, argc, argv);
        return 1;
    }

    enum { MAP, TXT, OUT, THREADS, VNX, WINDOW, STEP, OUT1D, ONLY1D, N_OPT };
    Option opts[N_OPT] = {{"--map", nullptr},         {"--txt", nullptr},       {"--out", nullptr},
                          {"--threads", nullptr},     {"--VNX", nullptr},       {"--test-window", nullptr},
                          {"--scan-step", nullptr},   {"--output-1D", nullptr}, {"--only-1D", nullptr}};

    for (int i = 1; i < argc; i += 2) {
        int k = 0;
        while (k < N_OPT && std::strcmp(argv[i], opts[k].name) != 0) ++k;
        if (k == N_OPT) {
            out << "Unknown option: " << argv[i] << "\n";
            return 1;
        }
        // An option without a value, or a value that would not fit a path
        // setting, makes the line unusable.
        if (i + 1 >= argc || std::strlen(argv[i + 1]) > static_cast<std::size_t>(MAX_VALUE_LEN)) {
            write_usage(out, argc, argv);
            return 1;
        }
        opts[k].value = argv[i + 1];
    }
    for (int k : {MAP, TXT, OUT}) {
        if (opts[k].value == nullptr || opts[k].value[0] == '\0') {
            write_usage(out, argc, argv);
            return 1;
        }
    }

    if (opts[THREADS].value) {
        bool ok = false;
        long n = to_int32(opts[THREADS].value, ok);
        if (!ok || n <= 0) {
            out << "Error: Invalid number of threads.\n";
            return 1;
        }
        // The runtime fails on more threads than it allows, and far fewer
        // already exhaust the machine's stacks.
        if (n > OmpThreads::max_threads()) {
            out << "Error: Invalid number of threads: at most " << OmpThreads::max_threads() << " can be used.\n";
            write_usage(out, argc, argv);
            return 1;
        }
        g_Threads = static_cast<int>(n);
    }
    // The test window, then the scan step: each, when given, must be positive
    // and finite (an infinite window is no window and would reach the report).
    for (const auto& [k, setting] : {std::pair<int, double*>{WINDOW, &g_test_wnd}, {STEP, &g_wk_spd}}) {
        if (!opts[k].value) continue;
        const double v = to_real(opts[k].value);
        if (!(v > 0) || !std::isfinite(v)) {
            out << "Error: Invalid test window.\n";
            return 1;
        }
        *setting = v;
    }
    if (opts[VNX].value) {
        bool ok = false;
        g_QTLMapping = to_int32(opts[VNX].value, ok);
    }
    if (opts[OUT1D].value) g_ShowAll_1D = true;
    if (opts[ONLY1D].value) {
        g_2D_scan = false;
        g_MapEpi = false;
    }

    GlobVarb::set_path(mapPath, opts[MAP].value, "the map file");
    GlobVarb::set_path(txtPath, opts[TXT].value, "the data file");
    GlobVarb::set_path(prePath, opts[OUT].value, "the report file");
    if (g_QTLMapping != 0) {
        GlobVarb::set_path(gnoPath, opts[MAP].value, "the genotype file");
        GlobVarb::set_path(pnoPath, opts[TXT].value, "the phenotype file");
        srcType = 1;
    }
    // The report must never replace one of the inputs.
    for (int k : {MAP, TXT}) {
        if (SafeOutFile::same_file(opts[OUT].value, opts[k].value)) {
            out << "Error: The output file \"" << opts[OUT].value << "\" is the input file \"" << opts[k].value
                << "\".\n";
            return 1;
        }
    }
    return CMD_OK;
}

int main_entry(int argc, char** argv, void (*run)()) {
    try {
        int status = read_command_line(argc, argv, std::cout);
        std::cout.flush();
        if (status != CMD_OK) return status;
        OmpThreads::bound_default(std::cout);
        run();
        return 0;
    } catch (...) {
        std::cout.flush();
        std::puts(report_text(std::current_exception()).c_str());
    }
    return -1;
}

}  // namespace VarnexCMD
