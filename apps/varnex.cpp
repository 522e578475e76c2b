// Entry point of the mapping command. The analysis itself is not wired in yet:
// this prints the usage text.
#include <iostream>

int main(int argc, char** argv) {
    (void)argc;
    std::cout << "Usage: " << argv[0]
              << " --map <map_file> --txt <data_file> --out <output_file> [--threads <num_threads>] [--VNX]\n";
    return 1;
}
