// Test aid: reads a map file and a data file of the own formats through the
// data factory and prints what the population object holds. With a position
// it also prints the additive and dominance coefficients of a QTL there (in
// a multi-parent population the founder probabilities and contrasts, in a
// founder-coded multi-way cross the founder-allele and founder-pair columns,
// named by their codes). For trait groups it prints the wrapped population,
// then every group.
//
//   popinfo <map file> <data file> [<chromosome> <interval> <cM from left marker> [<trait>]]
//   popinfo --snp <genotype file> <phenotype file> [<chromosome> <SNP> [<trait>]]
//
// chromosome, interval and trait are 0-based; the interval lies between the
// markers of the same index and the next one. With --snp (the files of the
// SNP algorithm, no map) chromosome and SNP count from 1, as the example
// generator's --qtl CHROM:SNP does, and the trait from 0; the SNP's codes and
// its plain coefficients are printed.
#include <cxxabi.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/ErrorText.h"
#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/CommFunc.h"
#include "crosses/data_FwayRIX.h"
#include "crosses/data_MP.h"
#include "crosses/data_MT.h"
#include "crosses/data_RIX.h"
#include "data/data.h"
#include "data/data_MV.h"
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

template <class Rix>
void print_strains(const Rix& rix) {
    print_list("strains", rix._strain_name);
    std::cout << "strains of each observation:";
    for (std::size_t k = 0; k < rix._first_strain.size(); ++k) {
        std::cout << " " << rix._indi_data[k] << "=" << rix._first_strain[k] << "+" << rix._second_strain[k];
    }
    std::cout << "\n";
}

// Founders and their codes, the genotype codes in class order, the class
// frequencies, and the allele groups of every marker that has one.
void print_multiway(const data_MT& d) {
    std::cout << "founders: " << d.cross_category() << "  classes: " << d.class_num()
              << "  lines: " << (d._homo ? "yes" : "no") << "\n";
    print_list("founder names", d._founder_name);
    print_list("founder codes", d._founder_code);
    std::cout << "conjunction: " << (d._conjunction.empty() ? std::string("-") : d._conjunction) << "\n";
    print_list("genotype codes", d._geno_codes);
    std::vector<double> q(static_cast<std::size_t>(d.class_num()));
    if (d.LG_num() > 0) d.calcu_qk_mk(0, -1, q.data());
    print_list("class frequencies", q);
    long groups = 0;
    for (long c = 0; c < d.LG_num(); ++c) {
        for (long m = 0; m < d.mk_num_per_LG(c); ++m) {
            if (d._allele_group[c][m].empty()) continue;
            std::cout << (groups++ == 0 ? "allele groups:" : "") << " " << d.mk_name(c, m) << "=";
            for (std::size_t g = 0; g < d._allele_group[c][m].size(); ++g) {
                std::cout << (g ? "," : "") << "{";
                for (std::size_t k = 0; k < d._allele_group[c][m][g].size(); ++k) {
                    std::cout << (k ? " " : "") << d._geno_codes[d._allele_group[c][m][g][k]];
                }
                std::cout << "}";
            }
        }
    }
    std::cout << (groups ? "\n" : "allele groups: none\n");
}

void print_population(const data& d) {
    std::cout << "class: " << class_name(d) << "\n";
    std::cout << "population: " << d._popu_name << "  type: " << d.popu_type() << "\n";
    print_list("path", d._cross_path);
    const data_MP* mp = dynamic_cast<const data_MP*>(&d);
    const data_MT* mt = dynamic_cast<const data_MT*>(&d);
    if (mt) {
        print_multiway(*mt);
    } else if (mp) {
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
    if (!mt) {
        std::cout << "marker codes (P1 P2 F1 F1P1 F1P2):";
        for (char c : d._mk_codon) std::cout << " " << (c ? std::string(1, c) : std::string("-"));
        std::cout << "\n";
    }
    print_list("genotype lines", d._geno_name);
    std::cout << "observations: " << d._obs_num << " (as read " << d._obs_num_origin << ")  environments: "
              << d.env_num() << "  replications: " << d.rep_num() << "  cofactors: " << d.cof_num() << "\n";
    if (const data_RIX* rix = dynamic_cast<const data_RIX*>(&d)) {
        print_strains(*rix);
    } else if (const data_FwayRIX* frix = dynamic_cast<const data_FwayRIX*>(&d)) {
        print_strains(*frix);
    }
    for (long t = 0; t < d.trait_num(); ++t) {
        std::cout << "trait " << t << " " << d._trait_name[t] << ":";
        print_list(" missing", d.missed_obs(t));
    }
}

// The wrapped population, then per group its traits, kept and dropped
// observations and environment shares.
// The trait groups, after the wrapped population that print shows.
void print_groups(data_MV& mv, void (*print)(const data&)) {
    std::cout << "class: " << class_name(mv) << "  groups: " << mv.trait_num() << "\n";
    std::cout << "wrapped population:\n";
    print(*mv._single);
    for (long g = 0; g < mv.trait_num(); ++g) {
        std::cout << "group " << g << " \"" << mv.trait_name(g) << "\": traits";
        for (long t : mv._trait_group[g]) std::cout << " " << t + 1;
        std::cout << "\n";
        const std::vector<std::string> kept = mv.indi_data(g);
        std::cout << " kept " << kept.size() << ":";
        for (const std::string& k : kept) std::cout << " " << k;
        std::cout << "\n";
        print_list(" dropped", mv.missed_obs(g));
        if (mv.env_num() >= 2) {
            std::cout << " shares:";
            const std::vector<std::string> envs = mv.env_class();
            for (std::size_t e = 0; e < envs.size(); ++e) {
                const double v = g < static_cast<long>(mv._sample_ratio.size()) ? mv._sample_ratio[g][e] : 0.0;
                std::cout << " " << envs[e] << "=" << v;
            }
            std::cout << "\n";
        }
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

// Per observation with a value: the founder-allele columns (xA) and the
// founder-pair columns (xD) of a QTL at the position, each named by its code;
// founders and pairs whose frequency there is 0 have no column.
void print_multiway_position(const data_MT& d, long t, long chr, long mk, double pos, double rL, double rR) {
    const long F = d.cross_category();
    std::vector<std::vector<double>> A, D;
    d.xA(A, t, chr, mk, rL, rR);
    d.xD(D, t, chr, mk, rL, rR);
    std::vector<double> q(static_cast<std::size_t>(d.class_num()));
    d.calcu_qk_mk(chr, CommFunc::FloatEqual(rL, 0.0) ? mk : -1, q.data());
    std::cout << "founder-allele (" << A.size() << ") and founder-pair (" << D.size() << ") columns at " << pos
              << " cM in interval " << mk << " of chromosome " << chr << " (trait " << t << "):\n";
    std::cout << std::setw(12) << "xA";
    for (long f = 0; f < F; ++f) {
        if (CommFunc::FloatNotEqual(q[f], 0.0)) std::cout << std::setw(10) << d._geno_codes[f];
    }
    if (!D.empty()) std::cout << "  | xD";
    for (long k = F; k < d.class_num() && !D.empty(); ++k) {
        if (CommFunc::FloatNotEqual(q[k], 0.0)) std::cout << std::setw(10) << d._geno_codes[k];
    }
    std::cout << "\n";
    const std::vector<std::string> who = d.indi_data(t);
    for (std::size_t i = 0; i < who.size(); ++i) {
        std::cout << std::setw(12) << who[i] << std::fixed << std::setprecision(6);
        for (const std::vector<double>& col : A) std::cout << std::setw(10) << col[i];
        if (!D.empty()) std::cout << "  |   ";
        for (const std::vector<double>& col : D) std::cout << std::setw(10) << col[i];
        std::cout << "\n";
    }
}

// The population of the SNP files: no distances, and the settings that the
// phenotype file sets.
void print_snp_population(const data& d) {
    std::cout << "class: " << class_name(d) << "\n";
    std::cout << "population: " << d._popu_name << "  type: " << d.popu_type() << "\n";
    std::cout << "chromosomes: " << d.LG_num() << "  markers: " << d.ttl_mk_num() << "\n";
    for (long c = 0; c < d.LG_num(); ++c) {
        std::cout << "chromosome " << c + 1 << " (" << d._LG_label[c] << ", name " << d.LG_name(c)
                  << "): " << d.mk_num_per_LG(c) << " SNPs, " << d.mk_name(c, 0) << " .. "
                  << d.mk_name(c, d.mk_num_per_LG(c) - 1) << "\n";
    }
    std::cout << "marker codes (P1 P2 F1 F1P1 F1P2):";
    for (char c : d._mk_codon) std::cout << " " << (c ? std::string(1, c) : std::string("-"));
    std::cout << "\n";
    std::cout << "individuals: " << d._geno_num << "\n";
    std::cout << "observations: " << d._obs_num << " (as read " << d._obs_num_origin << ")  environments: "
              << d.env_num() << "  replications: " << d.rep_num() << "  cofactors: " << d.cof_num() << "\n";
    std::cout << "settings: g_mdl_slct " << g_mdl_slct << "  g_prediction " << g_prediction << "  g_heritability "
              << g_heritability << "  g_indi_pre_all " << g_indi_pre_all << "  g_Block " << g_Block << "\n";
    for (long t = 0; t < d.trait_num(); ++t) {
        std::cout << "trait " << t << " " << d._trait_name[t] << ":";
        print_list(" missing", d.missed_obs(t));
    }
}

int snp_main(int argc, char** argv) {
    if (argc != 4 && argc != 6 && argc != 7) {
        std::cerr << "Usage: " << argv[0] << " --snp <genotype file> <phenotype file> [<chromosome> <SNP> [<trait>]]\n";
        return 1;
    }
    g_QTLMapping = 1;
    std::unique_ptr<data> owner(data_creator::malloc_data(0, "", argv[2], argv[3]));
    // Grouped traits: the groups answer per group and leave the per-trait
    // fields empty, so the SNPs are read in the population they wrap.
    const data* d = owner.get();
    if (data_MV* mv = dynamic_cast<data_MV*>(owner.get())) {
        print_groups(*mv, print_snp_population);
        d = mv->_single;
    } else {
        print_snp_population(*d);
    }
    if (argc == 4) return 0;
    const long chr = std::atol(argv[4]) - 1;
    const long mk = std::atol(argv[5]) - 1;
    const long t = argc == 7 ? std::atol(argv[6]) : 0;
    if (chr < 0 || chr >= d->LG_num() || mk < 0 || mk >= d->mk_num_per_LG(chr) || t < 0 || t >= d->trait_num()) {
        std::cerr << "The SNP or the trait does not exist.\n";
        return 1;
    }
    long global = mk;
    for (long c = 0; c < chr; ++c) global += d->mk_num_per_LG(c);
    std::vector<double> xa, xd;
    d->X_mk_A(xa, t, chr, mk);
    d->X_mk_D(xd, t, chr, mk);
    std::cout << "SNP " << chr + 1 << ":" << mk + 1 << " " << d->mk_name(chr, mk) << " codes:";
    for (long g = 0; g < d->_geno_num; ++g) std::cout << " " << d->_geno[chr][g][mk];
    std::cout << "\n";
    print_list("miss_mk_indi (trait " + std::to_string(t) + ")", d->miss_mk_indi_one(t, global));
    std::cout << "coefficients (trait " << t << "):\n";
    const std::vector<std::string> who = d->indi_data(t);
    for (std::size_t j = 0; j < xa.size(); ++j) {
        std::cout << std::setw(12) << who[j] << std::fixed << std::setprecision(6) << std::setw(12) << xa[j]
                  << std::setw(12) << xd[j] << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--snp") {
        try {
            return snp_main(argc, argv);
        } catch (...) {
            std::cout << report_text(std::current_exception()) << "\n";
            return 255;
        }
    }
    // --form 1 or 2: the files are QTL Cartographer or MapMaker/QTL files.
    long form = 0;
    if (argc >= 3 && std::string(argv[1]) == "--form") {
        const std::string f = argv[2];
        if (f != "0" && f != "1" && f != "2") {
            std::cerr << "--form takes 0 (own files), 1 (QTL Cartographer) or 2 (MapMaker/QTL)\n";
            return 1;
        }
        form = std::atol(argv[2]);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 && argc != 6 && argc != 7) {
        std::cerr << "Usage: " << argv[0]
                  << " [--form 0|1|2] <map file> <data file> [<chromosome> <interval> <cM from left marker> "
                     "[<trait>]]\n";
        return 1;
    }
    try {
        std::unique_ptr<data> d(data_creator::malloc_data(form, argv[1], "", argv[2]));
        if (data_MV* mv = dynamic_cast<data_MV*>(d.get())) {
            print_groups(*mv, print_population);
        } else {
            print_population(*d);
        }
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
            if (const data_MT* mt = dynamic_cast<const data_MT*>(d.get())) {
                print_multiway_position(*mt, t, chr, mk, pos, rL, rR);
                return 0;
            }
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
        std::cout << report_text(std::current_exception()) << "\n";
        return 255;
    }
    return 0;
}
