#include "engine/OutputPreFile.h"

#include <fstream>
#include <vector>

#include "common/InputText.h"
#include "common/SafeOutFile.h"
#include "common/StrFunc.h"

namespace {

// Blocks that end with the next line that holds no word.
bool ends_at_empty_line(const std::string& word) {
    return word == "_plot_interval" || word == "_plot_interval_interaction" || word == "_plot_QTL" ||
           word == "_plot_epistasis" || word == "_F_plot_for_R" || word == "_plot_interval_triplet_interaction";
}

std::string open_error(const std::string& path) { return SafeOutFile::open_error_text(path); }

}  // namespace

std::string PreFileName(const std::string& path) {
    const std::size_t n = path.size();
    if (n == 0) throw open_error(path);
    if (path.back() == '.') return path + "pre";
    // The stem ends at the last "." of the file name; a "." in a directory
    // name or at the start of the file name (a hidden file) starts no
    // extension.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t first = (slash == std::string::npos) ? 1 : slash + 2;
    for (std::size_t i = n - 1; i-- > first;) {
        if (path[i] == '.') return path.substr(0, i + 1) + "pre";
    }
    return path + ".pre";
}

void StripPlotBlocks(std::istream& in, std::ostream& out) {
    enum class Mode { copy, block, triplet };
    Mode mode = Mode::copy;
    int empty_run = 0;  // consecutive lines without a word inside a triplet block
    std::string line;
    std::vector<std::string> words;
    while (std::getline(in, line)) {
        // split_string leaves the list untouched for an empty text: rely on
        // the count only.
        const long n = StrFunc::split_string(line, words, StrFunc::STD_DELIMITERS);
        switch (mode) {
            case Mode::copy:
                if (n == 0) {
                    out << '\n';
                } else if (ends_at_empty_line(words[0])) {
                    mode = Mode::block;
                } else if (words[0] == "_plot_triplet") {
                    mode = Mode::triplet;
                    empty_run = 0;
                } else {
                    out << line << '\n';
                }
                break;
            case Mode::block:
                if (n == 0) mode = Mode::copy;
                break;
            case Mode::triplet:
                if (n != 0) {
                    empty_run = 0;
                } else if (++empty_run == 2) {
                    mode = Mode::copy;
                }
                break;
        }
    }
}

void OutputPreFile(const char* path) {
    const std::string in_path = path ? path : "";
    const std::string out_path = PreFileName(in_path);
    // The output is replaced when it is opened: an input that is the output
    // itself (by name or as the same file) would be destroyed before it is read.
    if (out_path == in_path) throw "Can not open file \"" + out_path + "\" for output: it is the input file!";
    InputText::InputFile in(in_path, "report file");
    if (!in.load()) throw open_error(in_path);
    if (SafeOutFile::same_file(in_path, out_path)) {
        throw "Can not open file \"" + out_path + "\" for output: it is the input file!";
    }
    // A copy that fails half way leaves an earlier copy as it was.
    SafeOutFile out(out_path);
    StripPlotBlocks(in, out.stream());
    out.commit();
}
