// Test aid: reads a map file and a data file of the own formats through the
// data factory and prints what the population object holds. With a position
// it also prints the additive and dominance coefficients of a QTL there (in
// a multi-parent population the founder probabilities and contrasts).
//
//   popinfo <map file> <data file> [<chromosome> <interval> <cM from left marker> [<trait>]]
//
// chromosome, interval and trait are 0-based; the interval lies between the
// markers of the same index and the next one.
#include <cxxabi.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/ErrorText.h"
#include "common/GenetFunc.h"
#include "crosses/data_MP.h"
#include "data/data.h"
#include "data/data_creator.h"

namespace {

std::string class_name(const data& d) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(d).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(d).name();
    std::free(name);
    return out;
}

template <class T>
void print_list(const std::string& label, const std::vector<T>& v) {
    std::cout << label << ":";
    for (const T& x : v) std::cout << " " << x;
    std::cout << "\n";
}

void print_population(const data& d) {
    std::cout << "class: " << class_name(d) << "\n";
    std::cout << "population: " << d._popu_name << "  type: " << d.popu_type() << "\n";
    print_list("path", d._cross_path);
    const data_MP* mp = dynamic_cast<const data_MP*>(&d);
    if (mp) {
        std::cout << "founders: " << d.cross_category() << "\n";
        print_list("founder names", mp->founder_name);
        print_list("founder frequencies", d._qk);
    } else {
        print_list("frequencies (P1 Het P2)", d._qk);
    }
    std::cout << "AddCoeff: " << d.AddCoeff() << "  DomiCoeff: " << d.DomiCoeff() << "\n";
    std::cout << "map function: " << d._map_func << "  unit: " << d._dst_unit << "  chromosomes: " << d.LG_num()
              << "  markers: " << d.ttl_mk_num() << "  total length (cM): " << d.ttl_dst() << "\n";
    for (long c = 0; c < d.LG_num(); ++c) {
        std::cout << "chromosome " << c << " (" << d._LG_label[c] << ", name " << d.LG_name(c) << "):";
        for (long m = 0; m < d.mk_num_per_LG(c); ++m) std::cout << " " << d.mk_name(c, m) << "@" << d.M0_M_dst(c, m);
        std::cout << "\n";
    }
    std::cout << "marker codes (P1 P2 F1 F1P1 F1P2):";
    for (char c : d._mk_codon) std::cout << " " << (c ? std::string(1, c) : std::string("-"));
    std::cout << "\n";
    print_list("genotype lines", d._geno_name);
    std::cout << "observations: " << d._obs_num << " (as read " << d._obs_num_origin << ")  environments: "
              << d.env_num() << "  replications: " << d.rep_num() << "  cofactors: " << d.cof_num() << "\n";
    for (long t = 0; t < d.trait_num(); ++t) {
        std::cout << "trait " << t << " " << d._trait_name[t] << ":";
        print_list(" missing", d.missed_obs(t));
    }
}

// Per observation with a value: the founder probabilities of a QTL at the
// position, then the founder contrasts.
void print_founder_position(const data_MP& d, long t, long chr, long mk, double pos, double rL, double rR) {
    const long F = d.cross_category();
    std::vector<std::vector<double>> X;
    d.xA(X, t, chr, mk, rL, rR);
    const std::vector<std::string> who = d.indi_data(t);
    std::cout << "founder probabilities (" << F << ") and contrasts (" << F - 1 << ") at " << pos
              << " cM in interval " << mk << " of chromosome " << chr << " (trait " << t << "):\n";
    std::vector<double> p;
    for (std::size_t i = 0; i < who.size(); ++i) {
        d.calcu_pk(p, d._geno_idx[t][i], chr, mk, mk + 1, rL, rR);
        std::cout << std::setw(12) << who[i] << std::fixed << std::setprecision(6);
        for (double v : p) std::cout << std::setw(10) << v;
        std::cout << "  |";
        for (long j = 0; j + 1 < F; ++j) std::cout << std::setw(11) << X[j][i];
        std::cout << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6 && argc != 7) {
        std::cerr << "Usage: " << argv[0]
                  << " <map file> <data file> [<chromosome> <interval> <cM from left marker> [<trait>]]\n";
        return 1;
    }
    try {
        std::unique_ptr<data> d(data_creator::malloc_data(0, argv[1], "", argv[2]));
        print_population(*d);
        if (argc >= 6) {
            const long chr = std::atol(argv[3]);
            const long mk = std::atol(argv[4]);
            const double pos = std::atof(argv[5]);
            const long t = argc == 7 ? std::atol(argv[6]) : 0;
            if (chr < 0 || chr >= d->LG_num() || mk < 0 || mk + 1 >= d->mk_num_per_LG(chr) || t < 0 ||
                t >= d->trait_num() || pos < 0 || pos > d->M_dst(chr, mk + 1)) {
                std::cerr << "The position lies outside the map or the trait does not exist.\n";
                return 1;
            }
            const double rL = GenetFunc::r(pos);
            const double rR = GenetFunc::r(d->M_dst(chr, mk + 1) - pos);
            if (const data_MP* mp = dynamic_cast<const data_MP*>(d.get())) {
                print_founder_position(*mp, t, chr, mk, pos, rL, rR);
                return 0;
            }
            std::vector<double> xa, xd;
            d->xA(xa, t, chr, mk, rL, rR);
            d->xD(xd, t, chr, mk, rL, rR);
            const std::vector<std::string> who = d->indi_data(t);
            std::cout << "coefficients at " << pos << " cM in interval " << mk << " of chromosome " << chr
                      << " (trait " << t << "):\n";
            for (std::size_t j = 0; j < xa.size(); ++j) {
                std::cout << std::setw(12) << who[j] << std::fixed << std::setprecision(6) << std::setw(12) << xa[j]
                          << std::setw(12) << xd[j] << "\n";
            }
        }
    } catch (...) {
        std::cout << error_text(std::current_exception()) << "\n";
        return 255;
    }
    return 0;
}
