// Marker-based heterosis tests of one population:
//   heterosis F <map> <data> <report> <permutations>   F tests of A, D, AA and DD
//   heterosis T <map> <data> <report>                   t tests of mid-parent heterosis
// With 0 permutations the F tests use false-discovery thresholds.
// Exit status: 0 done, 1 bad arguments (usage printed; a report that is an
// input file: its message), 255 an error (message printed).
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "common/ErrorText.h"
#include "common/OmpThreads.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "data/data_creator.h"
#include "engine/Varnex.h"
#include "heterosis/HetReportFile.h"
#include "heterosis/MkHetF_Test.h"
#include "heterosis/MkHetT_Test.h"

namespace {

int usage(const char* prog) {
    std::cout << "Usage: " << prog << " F <map_file> <data_file> <report_file> <permutations>\n"
              << "       " << prog << " T <map_file> <data_file> <report_file>\n"
              << "F: F tests of additive and heterotic marker effects and marker-pair interactions\n"
              << "   (permutations 0: false-discovery-rate thresholds).\n"
              << "T: t tests of mid-parent heterosis of markers, marker pairs and triplets.\n";
    return 1;
}

// A whole decimal number >= 0 that fits a long.
bool read_count(const std::string& s, long& out) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Heterosis is measured between the heterozygote and both parents'
// homozygotes: a population that lacks one of the three genotypes at every
// marker (a backcross, doubled haploids, inbred lines) would give effects of
// columns that are not separable, or only empty classes.
void require_three_genotypes(const data& d, const std::string& path) {
    static const char* const NAMES[3] = {"first parent's homozygote (P1)", "second parent's homozygote (P2)",
                                         "heterozygote (F1)"};
    bool seen[3] = {false, false, false};
    for (std::size_t k = 0; k < 3; ++k) {
        const char code = k < d._mk_codon.size() ? d._mk_codon[k] : '\0';
        if (code == '\0') continue;
        for (const auto& chromosome : d._geno) {
            for (const auto& line : chromosome) {
                for (char g : line) seen[k] = seen[k] || g == code;
                if (seen[k]) break;
            }
            if (seen[k]) break;
        }
    }
    for (int k = 0; k < 3; ++k)
        if (!seen[k])
            throw "The data file \"" + path + "\" has no " + NAMES[k] +
                " genotype at any marker: the heterosis tests compare both homozygotes with the heterozygote!";
}

// The tests compare the two parents' homozygotes with their heterozygote,
// one trait at a time: populations of more founders and trait groups (whose
// traits the population object answers jointly) have no such tests.
void require_two_parents_and_single_traits(const data& d, const std::string& path) {
    if (d.multiple_traits_analysis()) {
        throw "The data file \"" + path + "\" groups its traits on the \"_TraitNumber\" line: the heterosis "
            "tests take one trait at a time (remove the groups)!";
    }
    if (d._cross_category != 2) {
        throw "The data file \"" + path + "\" holds a cross of " + std::to_string(d._cross_category) +
            " founders: the heterosis tests compare the homozygotes of two parents with their heterozygote!";
    }
}

}  // namespace

int main(int argc, char** argv) {
    OmpThreads::bound_default(std::cout);
    if (argc < 2) return usage(argv[0]);
    const std::string kind = argv[1];
    long permutations = 0;
    if (kind == "F" || kind == "f") {
        if (argc != 6 || !read_count(argv[5], permutations)) return usage(argv[0]);
    } else if (kind == "T" || kind == "t") {
        if (argc != 5) return usage(argv[0]);
    } else {
        return usage(argv[0]);
    }
    const std::string map = argv[2], txt = argv[3], report = argv[4];
    // The report must never replace one of the inputs.
    for (const std::string& input : {map, txt}) {
        if (SafeOutFile::same_file(report, input)) {
            std::cout << "Error: The output file \"" << report << "\" is the input file \"" << input << "\".\n";
            return 1;
        }
    }
    try {
        // Opened before the work: a report that cannot be written ends the
        // run at once, and an earlier report is replaced only by a whole one.
        SafeOutFile out(report, HetReportFile::open_error(report));
        std::unique_ptr<data> popu(data_creator::malloc_data(0, map, "", txt));
        require_two_parents_and_single_traits(*popu, txt);
        require_three_genotypes(*popu, txt);
        Varnex::check_traits(*popu, txt);
        if (kind == "F" || kind == "f") {
            std::unique_ptr<MkHetF_Test> test(new MkHetF_Test(popu.get()));
            test->FitPermutations(permutations, std::cout);
            test->Implement(permutations);
            out.stream() << test->ReportText();
        } else {
            std::unique_ptr<MkHetT_Test> test(new MkHetT_Test(popu.get()));
            test->Implement();
            out.stream() << test->ReportText();
        }
        out.commit();
    } catch (const std::bad_alloc&) {
        std::cout << OmpThreads::out_of_memory("the heterosis tests of \"" + txt + "\"") << '\n';
        return -1;
    } catch (...) {
        std::cout << report_text(std::current_exception()) << '\n';
        return -1;
    }
    return 0;
}
