// The maps of the tree stay current: the README's Layout names every folder
// of src/ that holds code, every engine class of src/models/ and src/snp/,
// every entry point of apps/ and every class of src/crosses/, and the
// folder map at the top of tests/CMakeLists.txt names every folder of
// tests/. A folder or class added without its line fails here, named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = VARNEX_SOURCE_DIR;

// The README's Layout section.
std::string readme_layout() {
    const std::string text = testutil::read_file((ROOT / "README.md").string());
    const auto from = text.find("## Layout\n");
    if (from == std::string::npos) return "";
    const auto to = text.find("\n## ", from + 1);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Folders below src/ (any depth) that hold a source file, as "src/a/b".
std::vector<std::string> src_code_folders() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(ROOT / "src")) {
        if (!e.is_directory()) continue;
        const bool code = std::any_of(fs::directory_iterator(e.path()), fs::directory_iterator(), [](const auto& f) {
            const std::string ext = f.path().extension().string();
            return f.is_regular_file() && (ext == ".cpp" || ext == ".h");
        });
        if (code) out.push_back(fs::relative(e.path(), ROOT).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LayoutMaps, ReadmeNamesEverySourceFolder) {
    const std::string layout = readme_layout();
    ASSERT_FALSE(layout.empty()) << "README.md has no \"## Layout\" section";
    const std::vector<std::string> folders = src_code_folders();
    EXPECT_GE(folders.size(), 10u);
    for (const std::string& f : folders)
        EXPECT_NE(layout.find("`" + f + "/`"), std::string::npos) << "README.md Layout does not name `" << f << "/`";
}

// The engine classes defined in the headers below src/<folder> (any depth):
// every "class MCIM_... :" or "class MCIM_... {" at the start of a line.
std::vector<std::string> engine_classes(const std::string& folder) {
    static const std::regex def(R"(^class (MCIM_\w+)\s*[:{])");
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(ROOT / "src" / folder)) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        std::istringstream in(testutil::read_file(e.path().string()));
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, def)) out.push_back(m[1]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LayoutMaps, ReadmeNamesEveryEngineClass) {
    const std::string layout = readme_layout();
    ASSERT_FALSE(layout.empty()) << "README.md has no \"## Layout\" section";
    long count = 0;
    for (const char* folder : {"models", "snp"}) {
        for (const std::string& c : engine_classes(folder)) {
            ++count;
            EXPECT_NE(layout.find("`" + c + "`"), std::string::npos)
                << "README.md Layout does not name `" << c << "` (src/" << folder << "/)";
        }
    }
    EXPECT_GE(count, 40);
}

// Every entry point of apps/ and every population class of src/crosses/
// (the readers of each design) is named in the Layout.
TEST(LayoutMaps, ReadmeNamesEveryEntryPointAndCrossClass) {
    const std::string layout = readme_layout();
    ASSERT_FALSE(layout.empty()) << "README.md has no \"## Layout\" section";
    long apps = 0;
    for (const auto& e : fs::directory_iterator(ROOT / "apps")) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        ++apps;
        const std::string name = "`apps/" + e.path().filename().string() + "`";
        EXPECT_NE(layout.find(name), std::string::npos) << "README.md Layout does not name " << name;
    }
    EXPECT_GE(apps, 10);
    static const std::regex def(R"(^class (data_\w+)\s*[:{])");
    long classes = 0;
    for (const auto& e : fs::directory_iterator(ROOT / "src" / "crosses")) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        std::istringstream in(testutil::read_file(e.path().string()));
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, def)) {
                ++classes;
                EXPECT_NE(layout.find("`" + m[1].str() + "`"), std::string::npos)
                    << "README.md Layout does not name `" << m[1] << "` (src/crosses/)";
            }
    }
    EXPECT_GE(classes, 30);
}

TEST(LayoutMaps, TestsMapNamesEveryTestFolder) {
    const std::string cmake = testutil::read_file((ROOT / "tests" / "CMakeLists.txt").string());
    long count = 0;
    for (const auto& e : fs::directory_iterator(ROOT / "tests")) {
        if (!e.is_directory()) continue;
        ++count;
        const std::string name = e.path().filename().string();
        EXPECT_NE(cmake.find("\n#   " + name + "/ "), std::string::npos)
            << "the folder map of tests/CMakeLists.txt has no line \"#   " << name << "/\"";
    }
    EXPECT_GE(count, 10);
}

}  // namespace
