// Builds linkage groups from raw marker genotypes:
//   linkagemap <marker file> <map file> <data file>
// reads the marker data file and writes the map file and the marker data file
// of the ordered groups.
#include <iostream>
#include <memory>
#include <string>

#include "common/OmpThreads.h"
#include "common/ErrorText.h"
#include "common/SafeOutFile.h"
#include "linkage/Linkage.h"
#include "linkage/LinkageCreator.h"
#include "linkage/mk_data.h"

namespace {

int build(const std::string& in, const std::string& map, const std::string& out) {
    if (SafeOutFile::same_target(map, in)) throw "The map file \"" + map + "\" is the marker data file!";
    if (SafeOutFile::same_target(out, in)) throw "The data file \"" + out + "\" is the marker data file!";
    if (SafeOutFile::same_target(map, out)) throw "The map file and the data file must be different files: \"" + map + "\"!";
    // Outputs that can not be written end the run before the work.
    SafeOutFile::check_writable(out, Linkage::output_open_error(out));
    SafeOutFile::check_writable(map, Linkage::output_open_error(map));
    std::unique_ptr<mk_data> data(new mk_data(in));
    std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(in, data.get()));
    lk->Initialize(data.get(), map, out);
    lk->Run();
    // Nothing is dropped without a word: every marker left out is named.
    lk->report_dropped(std::cout);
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
        std::cout << report_text(std::current_exception()) << '\n';
    }
    return -1;
}
