// Writes a marker data file of the linkage-map builder from a simulated
// population whose map is known: chromosomes of equally spaced markers
// (Haldane's map, no interference), markers named C<chromosome>M<rank>, the
// columns shuffled. Used to check that the builder finds the chromosomes and
// their orders whatever the column order.
//
//   shuffledmarkers <BC1|F2|RIL> <individuals> <chromosomes> <markers> <spacing cM>
//                   <population seed> <shuffle seed> <file>
//
// BC1: F1 x P1 (codes A, H); F2: F1 selfed (A, H, B); RIL: F2 selfed for eight
// more generations by single-seed descent (A, B; a locus still heterozygous
// is written missing). The population depends on the population seed only,
// the column order on the shuffle seed only.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/SafeOutFile.h"

namespace {

using Haplotype = std::vector<int>;  // 0: the P1 allele, 1: the P2 allele, per locus

struct Uniform {
    std::mt19937_64 engine;
    explicit Uniform(std::uint64_t seed) : engine(seed) {}
    double operator()() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
};

// One gamete of a parent with strands a and b: Haldane crossing-over between
// neighbouring markers at recombination fraction r, then either strand.
Haplotype gamete(const Haplotype& a, const Haplotype& b, double r, Uniform& u) {
    Haplotype g(a.size());
    bool on_b = u() < 0.5;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k > 0 && u() < r) on_b = !on_b;
        g[k] = on_b ? b[k] : a[k];
    }
    return g;
}

int usage() {
    std::cerr << "Usage: shuffledmarkers <BC1|F2|RIL> <individuals> <chromosomes> <markers> <spacing cM> "
                 "<population seed> <shuffle seed> <file>\n";
    return 1;
}

}  // namespace

// Largest population written: genotypes in all (one byte each while bred,
// one column each in the file; a few seconds of breeding).
constexpr double MAX_GENOTYPES = 2e7;

int run(int argc, char** argv) {
    if (argc != 9) return usage();
    const std::string design = argv[1];
    if (design != "BC1" && design != "F2" && design != "RIL") return usage();
    long n = 0, chromosomes = 0, markers = 0;
    double spacing = 0.0;
    std::uint64_t popu_seed = 0, shuffle_seed = 0;
    try {
        n = std::stol(argv[2]);
        chromosomes = std::stol(argv[3]);
        markers = std::stol(argv[4]);
        spacing = std::stod(argv[5]);
        popu_seed = std::stoull(argv[6]);
        shuffle_seed = std::stoull(argv[7]);
    } catch (...) {
        return usage();
    }
    if (n < 1 || chromosomes < 1 || markers < 1 || !(spacing > 0.0)) return usage();
    // The counts are checked as a product before anything is reserved.
    if (static_cast<double>(n) * static_cast<double>(chromosomes) * static_cast<double>(markers) > MAX_GENOTYPES) {
        std::cerr << "The population of " << n << " individuals and " << chromosomes << " x " << markers
                  << " markers is too large: at most " << static_cast<long>(MAX_GENOTYPES) << " genotypes!\n";
        return 255;
    }
    const double r = 0.5 * (1.0 - std::exp(-2.0 * spacing / 100.0));

    // codes[c * markers + k][i]: the code of individual i at marker k of chromosome c.
    const std::size_t M = static_cast<std::size_t>(chromosomes * markers);
    std::vector<std::string> codes(M, std::string(static_cast<std::size_t>(n), '.'));
    Uniform u(popu_seed);
    const Haplotype p1(static_cast<std::size_t>(markers), 0), p2(static_cast<std::size_t>(markers), 1);
    for (long i = 0; i < n; ++i) {
        for (long c = 0; c < chromosomes; ++c) {
            Haplotype a = gamete(p1, p2, r, u);
            Haplotype b = design == "BC1" ? p1 : gamete(p1, p2, r, u);
            if (design == "RIL") {
                for (int g = 0; g < 8; ++g) {
                    Haplotype a2 = gamete(a, b, r, u);
                    b = gamete(a, b, r, u);
                    a = std::move(a2);
                }
            }
            for (long k = 0; k < markers; ++k) {
                const int alleles = a[k] + b[k];
                char code = alleles == 0 ? 'A' : alleles == 2 ? 'B' : 'H';
                if (design == "RIL" && code == 'H') code = '.';
                codes[static_cast<std::size_t>(c * markers + k)][static_cast<std::size_t>(i)] = code;
            }
        }
    }

    std::vector<std::size_t> cols(M);
    for (std::size_t k = 0; k < M; ++k) cols[k] = k;
    Uniform s(shuffle_seed);
    for (std::size_t k = M; k > 1; --k) std::swap(cols[k - 1], cols[static_cast<std::size_t>(s() * k)]);

    // Written whole or not at all: a failed write (a full disk) leaves an
    // earlier file at the path as it was.
    SafeOutFile file(argv[8]);
    std::ostream& out = file.stream();
    out << "_Population\t" << design << "\n_Genotypes\t" << n << "\n_TotalMarker\t" << M << "\n_MarkerCode\tP1=A\tP2=B"
        << (design == "RIL" ? "" : "\tF1=H") << "\n*MarkerBegin*\nind\tsex";
    for (std::size_t k : cols) out << "\tC" << k / markers + 1 << "M" << k % markers + 1;
    out << ";\n";
    for (long i = 0; i < n; ++i) {
        out << "I" << i + 1 << "\t0";
        for (std::size_t k : cols) out << "\t" << codes[k][static_cast<std::size_t>(i)];
        out << ";\n";
    }
    out << "*MarkerEnd*\n";
    file.commit();
    return 0;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "Out of memory: the population asks for more memory than this machine has!\n";
    } catch (const std::string& message) {
        // The output file could not be created or written.
        std::cerr << message << "\n";
    }
    return 255;
}
