// Builds linkage groups from raw marker genotypes:
//   linkagemap <marker file> <map file> <data file>
// reads the marker data file and writes the map file and the marker data file
// of the ordered groups.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "common/OmpThreads.h"
#include "common/ErrorText.h"
#include "common/SafeOutFile.h"
#include "linkage/Linkage.h"
#include "linkage/LinkageCreator.h"
#include "linkage/mk_data.h"

namespace {

namespace fs = std::filesystem;

// True when two paths name one file: the same existing file, or the same
// place once both are made absolute.
bool same_file(const std::string& a, const std::string& b) {
    if (SafeOutFile::same_file(a, b)) return true;
    std::error_code ec;
    const fs::path pa = fs::weakly_canonical(a, ec);
    if (ec) return a == b;
    const fs::path pb = fs::weakly_canonical(b, ec);
    if (ec) return a == b;
    return pa == pb;
}

int build(const std::string& in, const std::string& map, const std::string& out) {
    if (same_file(map, in)) throw "The map file \"" + map + "\" is the marker data file!";
    if (same_file(out, in)) throw "The data file \"" + out + "\" is the marker data file!";
    if (same_file(map, out)) throw "The map file and the data file must be different files: \"" + map + "\"!";
    std::unique_ptr<mk_data> data(new mk_data(in));
    std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(in, data.get()));
    lk->Initialize(data.get(), map, out);
    lk->Run();
    lk->Putoutfile();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    if (argc != 4) {
        std::cout << "Usage: " << argv[0] << " <marker_file> <map_file> <data_file>\n";
        return 1;
    }
    try {
        return build(argv[1], argv[2], argv[3]);
    } catch (...) {
        std::cout << error_text(std::current_exception()) << '\n';
    }
    return -1;
}
