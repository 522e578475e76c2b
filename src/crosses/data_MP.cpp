/*
 * Reads the founders' and the progeny's marker codes and turns them into founder probabilities per
 * locus, then into F - 1 contrast columns for the scans. The reader needs the header first, then
 * the founders' codes, because a progeny code is checked against them. Afterwards carriers()
 * reduces a code to a bit mask of founders, side_likelihood() folds those masks towards the locus
 * from one side, founder_probs() multiplies both sides with a prior and normalises, and
 * contrasts() projects the result. The founder count, the frequencies and the contrast rows set by
 * init_founders() must be in place before any probability is asked for.
 */
#include "crosses/data_MP.h"

#include <omp.h>

#include <iostream>
#include <sstream>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/MatFuncSort.h"
#include "common/OmpGuard.h"
#include "common/StrFunc.h"

namespace {

// Size of the stack arrays below, so a founder count may not exceed it.
constexpr long FMAX = FounderMatrix::MAX_FOUNDERS;

using InputText::rest_of_line;

// Founder distances of every pair, looked up in the inner loops.
struct DistanceTable {
    // An index into FounderMatrix::Entries, not a map distance: e[d[i][j]] is the transition entry
    // from founder i to founder j.
    int d[FMAX][FMAX];
    constexpr DistanceTable() : d() {
        for (long i = 0; i < FMAX; ++i) {
            for (long j = 0; j < FMAX; ++j) d[i][j] = FounderMatrix::distance(i, j);
        }
    }
};
// Built at compile time and constant, so the threads of a scan share it without locks.
constexpr DistanceTable kDistance;

// Contrasts c_j = sum_k row_j[k] p[k] for the F - 1 rows.
inline void contrasts(const std::vector<double>& rows, long F, const double* p, double* c) {
    // The rows lie flat, row j starting at j * F, and c must have room for F - 1 values. With p =
    // (1, 0, 0, 0) the result is the first value of each row.
    for (long j = 0; j + 1 < F; ++j) {
        const double* row = &rows[static_cast<std::size_t>(j * F)];
        double s = 0.0;
        for (long k = 0; k < F; ++k) s += row[k] * p[k];
        c[j] = s;
    }
}

}  // namespace

// The codes a founder row may hold besides '.'; founder_codes() and founder_probs() test against
// this list.
data_MP::data_MP() { _mk_codon = {'A', 'B', 'H'}; }

// data is a virtual base, so the most derived class initialises it. This class is abstract, hence
// the arguments reach data only if the design class names data(...) in its own constructor.
data_MP::data_MP(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}

data_MP::~data_MP() = default;

void data_MP::init_founders() {
    // A virtual call: in the body of a design's constructor that design's override is already in
    // force, while in the constructor of this class the function would still be pure.
    const long F = design_founders();
    _cross_category = F;
    // Reads _cross_category, so it must follow the assignment above.
    calcu_qk();
    const std::vector<std::vector<long>> had = MatFunc::generateHadamard(F);
    // Cleared because the header reader calls this function again; without it a second set of rows
    // would be appended.
    _contrast.clear();
    // The probabilities sum to 1, so F - 1 contrasts are enough and row 0 is left out. For F = 4
    // this stores 3 x 4 = 12 values.
    for (long j = 1; j < F; ++j) {
        for (long k = 0; k < F; ++k) _contrast.push_back(static_cast<double>(had[j][k]));
    }
}

void data_MP::calcu_qk() {
    const long F = _cross_category;
    // Equal shares, 0.25 each for four founders. A count of 0 or less gives an empty vector
    // instead of a division by zero.
    _qk.assign(static_cast<std::size_t>(F > 0 ? F : 0), F > 0 ? 1.0 / static_cast<double>(F) : 0.0);
}

// ------------------------------------------------------------------ reading

void data_MP::read_data_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "data file");
    if (!in.load()) throw "Can not open the data file \"" + path + "\" !";
    read_founder_header(in, path);

    // Marker block: the F founder lines come before the N progeny lines.
    const long F = design_founders();
    std::vector<std::string> names, lines, codes;
    bool marker_major = false;
    read_marker_block(in, F, names, lines, codes, marker_major);
    // The first F line names are the founders', the rest the progeny's; the marker codes of the
    // block follow the same line order.
    founder_name.assign(lines.begin(), lines.begin() + F);
    _geno_name.assign(lines.begin() + F, lines.end());
    lines.clear();
    // Keeps a reference to codes, not a copy, so codes may be cleared only after both calls below.
    const MarkerCodes table{codes, marker_major};
    std::string warnings;
    founder_codes(names, table, warnings);
    progeny_codes(names, table, warnings);
    codes.clear();
    codes.shrink_to_fit();
    // Warnings do not stop the reading, whereas an invalid founder code throws from
    // founder_codes().
    if (!warnings.empty()) {
        std::cout << "Warning: \n"
                  << warnings << "\n"
                  << "Set the maker(s) above as missing and do imputation using HMM.\n";
    }

    read_trait_block(in);
    finish_trait_data();
} catch (...) {
    // Takes what any step above throws. Members filled before the failure keep their new values,
    // so the object is then partly read.
    InputText::rethrow_naming(path, "data file");
}

void data_MP::read_founder_header(std::istream& in, const std::string& path) {
    // The common keywords, and the founder count, which must be the design's
    // (the transition matrix is sized and filled by it). The marker codes
    // are always A, B and H: a _MarkerCode line is skipped.
    HeaderSeen seen;
    bool has_cross = false;
    read_header(in, seen, [&](const std::string& key, std::istream& s) {
        if (key != "_MULTIWAYCROSS") return false;
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No population name found after \"_MultiwayCross\" in data file!";
        long n = 0;
        if (!InputText::parse_count(v[0], n)) {
            throw "Invalid number after the key word \"_MultiwayCross\" in the data file!";
        }
        if (n != design_founders()) {
            throw "The number " + v[0] + " after the key word \"_MultiwayCross\" does not fit this population of " +
                std::to_string(design_founders()) + " founders in data file!";
        }
        // Repeating the set-up is harmless: each member is assigned or cleared before it is
        // filled.
        init_founders();
        has_cross = true;
        return true;
    });

    // Checks.
    if (!has_cross) throw "Can not find the key word \"_MultiwayCross\" in data file!";
    check_header(seen, false);
    // Founder effects only: no heterozygote classes to test heterosis on.
    if (_het_QTL) {
        throw "\"_HeterosisQTL YES\" can not be analysed in a multi-parent population in data file \"" + path +
            "\"!";
    }
}

void data_MP::founder_codes(const std::vector<std::string>& names, const MarkerCodes& codes, std::string& warnings) {
    // A code of the list or missing; markers that do not tell the founders
    // apart are noted.
    const long F = design_founders();
    _mk_name.assign(static_cast<std::size_t>(_LG_num), std::vector<std::string>());
    founder_geno.assign(static_cast<std::size_t>(_LG_num),
                        std::vector<std::vector<char>>(static_cast<std::size_t>(F)));
    // m counts markers through the whole file and j within the chromosome. With chromosomes of 3
    // and 2 markers, j = 0 of the second one is m = 3.
    long m = 0;
    for (long chr = 0; chr < _LG_num; ++chr) {
        for (long j = 0; j < _mk_num_per_LG[chr]; ++j, ++m) {
            _mk_name[chr].push_back(names[m]);
            std::string seen_codes;
            for (long k = 0; k < F; ++k) {
                const char c = codes.at(m, k);
                // The comparison is exact, so a lower-case code passes only if the list holds it.
                bool valid = c == '.';
                for (char d : _mk_codon) valid = valid || c == d;
                if (!valid) {
                    // The warnings gathered so far go in front of the message, since they would
                    // otherwise be lost with the throw.
                    throw warnings + "Invalid founder genotype type of marker \"" + names[m] + "\" from ind. " +
                        founder_name[k] + " in data file!";
                }
                founder_geno[chr][k].push_back(c);
                if (seen_codes.find(c) == std::string::npos) seen_codes += c;
            }
            // seen_codes holds the distinct codes: A A A A leaves one and is noted, A B A A leaves
            // two and is not.
            if (seen_codes.size() < 2) warnings += "Marker \"" + names[m] + "\" isn't polymorphic in parents!\n";
        }
    }
}

void data_MP::progeny_codes(const std::vector<std::string>& names, const MarkerCodes& codes, std::string& warnings) {
    // A code that no founder carries becomes missing (the heterozygote codes
    // are kept: a line not yet fixed there).
    const long F = design_founders();
    const long N = _geno_num;
    _geno.assign(static_cast<std::size_t>(_LG_num), std::vector<std::vector<char>>(static_cast<std::size_t>(N)));
    long m = 0;
    for (long chr = 0; chr < _LG_num; ++chr) {
        for (auto& line : _geno[chr]) line.reserve(static_cast<std::size_t>(_mk_num_per_LG[chr]));
        for (long j = 0; j < _mk_num_per_LG[chr]; ++j, ++m) {
            for (long g = 0; g < N; ++g) {
                // Progeny line g stands behind the F founder lines of the block.
                char c = codes.at(m, F + g);
                bool kept = c == '.' || c == 'H' || c == 'h';
                for (long k = 0; k < F && !kept; ++k) kept = founder_geno[chr][k][j] == c;
                // With founders A A B A a progeny code B is kept; with founders A A A A the same B
                // is replaced by '.' and noted.
                if (!kept) {
                    c = '.';
                    warnings += "Invalid genotype type of marker \"" + names[m] + "\" from ind. " + _geno_name[g] +
                        " in data file!\n";
                }
                _geno[chr][g].push_back(c);
            }
        }
    }
}

// ------------------------------------------------------ transition matrices

unsigned data_MP::carriers(long indi, long chr, long mk, bool& informative) const {
    const long F = _cross_category;
    // The F lowest bits, 15 for four founders. With F at most 16 the shift stays within an
    // unsigned of 32 bits.
    const unsigned all = (1u << F) - 1u;
    const char c = _geno[chr][indi][mk];
    informative = false;
    if (c == '.') return all;
    const std::vector<std::vector<char>>& founders = founder_geno[chr];
    unsigned mask = 0;
    // Bit k stands for founder k. Founders A B B A and the code B give bits 1 and 2, mask 6.
    for (long k = 0; k < F; ++k) {
        if (founders[k][mk] == c) mask |= 1u << k;
    }
    // A heterozygote code that no founder carries tells nothing of the
    // founder there: read as missing rather than excluding every founder.
    if (mask == 0 && (c == 'H' || c == 'h')) return all;
    // mask & (mask - 1) drops the lowest set bit, so it is 0 when a single founder is left: 2 & 1
    // = 0 is informative, 6 & 5 = 4 is not.
    informative = (mask & (mask - 1u)) == 0 && mask != 0;
    // The mask is 0 here only for a code other than H or h that no founder carries;
    // progeny_codes() has turned such codes into '.' at reading.
    return mask;
}

void data_MP::calcu_H(std::vector<std::vector<double>>& H, long chr, long indi, double r, long, long mk) const {
    const long F = _cross_category;
    const FounderMatrix::Entries e = founder_entries(r);
    bool informative = false;
    const unsigned mask = carriers(indi, chr, mk, informative);
    H.assign(static_cast<std::size_t>(F), std::vector<double>(static_cast<std::size_t>(F), 0.0));
    // Because the excluded columns are 0, row i sums to the probability of the observed code given
    // founder i at the locus, not to 1.
    for (long i = 0; i < F; ++i) {
        for (long j = 0; j < F; ++j) H[i][j] = (mask >> j & 1u) ? e[kDistance.d[i][j]] : 0.0;
    }
}

// ------------------------------------------------------ founder likelihoods

void data_MP::side_likelihood(double* v, long indi, long chr, long mk, double r, bool rightward) const {
    // The result v[i] is the probability of the codes on one side given founder i at the locus. r
    // spans the locus to marker mk; the steps further out take their distances from the map.
    const long F = _cross_category;
    const long n = static_cast<long>(_geno[chr][indi].size());
    const long step = rightward ? 1 : -1;
    // A start off the chromosome (left of its first marker, right of its
    // last) has nothing to walk, in either direction.
    if (mk < 0 || mk >= n) {
        // Ones are neutral in the product of founder_probs(), so a side without markers adds no
        // evidence.
        for (long i = 0; i < F; ++i) v[i] = 1.0;
        return;
    }
    // Out to the first marker that names the founder (or the chromosome's
    // end): beyond it the codes no longer depend on the founder at the locus.
    long stop = mk;
    // mk itself is tested first, so stop may equal mk and the walk back then has a single step.
    for (;; stop += step) {
        bool informative = false;
        carriers(indi, chr, stop, informative);
        if (informative || (rightward ? stop + 1 >= n : stop - 1 < 0)) break;
    }
    // Folded back to the locus: u = H_k u for k = stop .. mk, each a product
    // over the founders that can give the code at k only.
    const std::vector<double>& dst = _M_dst[chr];
    double u[FMAX], w[FMAX];
    for (long i = 0; i < F; ++i) u[i] = 1.0;
    for (long k = stop;; k -= step) {
        // dst[k] lies between markers k - 1 and k, so the step to the inner neighbour takes dst[k]
        // on the right side and dst[k + 1] on the left. Rightward with mk = 2 and stop = 4 the
        // steps use dst[4], dst[3] and last r.
        const double rk = k == mk ? r : GenetFunc::r(rightward ? dst[k] : dst[k + 1]);
        const FounderMatrix::Entries e = founder_entries(rk);
        bool informative = false;
        const unsigned mask = carriers(indi, chr, k, informative);
        // Listing the carriers once saves the inner loop the zero columns. An empty list makes w
        // zero, which founder_probs() handles as codes that cannot occur.
        long idx[FMAX];
        long cnt = 0;
        for (long j = 0; j < F; ++j) {
            if (mask >> j & 1u) idx[cnt++] = j;
        }
        for (long i = 0; i < F; ++i) {
            const int* d = kDistance.d[i];
            double s = 0.0;
            for (long c = 0; c < cnt; ++c) s += e[d[idx[c]]] * u[idx[c]];
            w[i] = s;
        }
        // Copied only now, because each w[i] needs the whole old u.
        for (long i = 0; i < F; ++i) u[i] = w[i];
        // Tested after the fold, so the codes at mk are always included.
        if (k == mk) break;
    }
    for (long i = 0; i < F; ++i) v[i] = u[i];
}

void data_MP::calcu_pR(std::vector<double>& p, long indi, long chr, long mk, double r, long) const {
    double v[FMAX];
    side_likelihood(v, indi, chr, mk, r, true);
    p.assign(v, v + _cross_category);
}

void data_MP::calcu_pL(std::vector<double>& p, long indi, long chr, long mk, double r, long) const {
    double v[FMAX];
    side_likelihood(v, indi, chr, mk, r, false);
    p.assign(v, v + _cross_category);
}

// ----------------------------------------------------- founder probabilities

void data_MP::founder_probs(double* p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                            long mk0) const {
    // The negated ranges also refuse NaN. mkL is not tested, because -1 stands for no marker on
    // the left; an mkR past the last marker is allowed too.
    if (indi < 0 || chr < 0 || mkR < 0 || !(rL >= 0.0 && rL <= 0.5) || !(rR >= 0.0 && rR <= 0.5)) {
        throw "Illegal inputted parameters! data::calcu_pk";
    }
    const long F = _cross_category;
    double L[FMAX], R[FMAX], prior[FMAX];
    side_likelihood(L, indi, chr, mkL, rL, false);
    side_likelihood(R, indi, chr, mkR, rR, true);
    for (long k = 0; k < F; ++k) prior[k] = _qk[k];
    if (mk0 >= 0) {
        // At a marker of its own the locus takes that marker's code: the
        // founders that carry it share the prior (all, when none does).
        const char c = _geno[chr][indi][mk0];
        // A code outside the list, such as '.', leaves the prior at _qk.
        bool listed = false;
        for (char d : _mk_codon) listed = listed || c == d;
        if (listed) {
            long n = 0;
            // Founders A B A A with the code A give n = 3 and the prior 1/3, 0, 1/3, 1/3.
            for (long k = 0; k < F; ++k) n += founder_geno[chr][k][mk0] == c;
            for (long k = 0; k < F; ++k) {
                prior[k] = n == 0 ? 1.0 / static_cast<double>(F)
                                  : (founder_geno[chr][k][mk0] == c ? 1.0 / static_cast<double>(n) : 0.0);
            }
        }
    }
    // Products of 0.2, 0.05, 0 and 0 sum to 0.25 and become 0.8, 0.2, 0 and 0.
    double s = 0.0;
    for (long k = 0; k < F; ++k) {
        p[k] = prior[k] * L[k] * R[k];
        s += p[k];
    }
    // Codes that no founder can give leave nothing to share out.
    if (!(s > 0.0)) {
        // p then sums to 0 instead of 1, and its contrasts are 0 as well.
        for (long k = 0; k < F; ++k) p[k] = 0.0;
        return;
    }
    for (long k = 0; k < F; ++k) p[k] /= s;
}

void data_MP::calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL, double rR,
                       long mk0) const {
    double v[FMAX];
    founder_probs(v, indi, chr, mkL, mkR, rL, rR, mk0);
    p.assign(v, v + _cross_category);
}

void data_MP::calcu_pk(std::vector<double>& p, long indi, long chr, long mkL, long mkR, double rL,
                       double rR) const {
    double v[FMAX];
    // The -1 says that the locus is not at a marker, so the prior stays _qk.
    founder_probs(v, indi, chr, mkL, mkR, rL, rR, -1);
    p.assign(v, v + _cross_category);
}

void data_MP::marker_founder_probs(double* p, long indi, long chr, long mk) const {
    // At the first marker there is no left side to walk, but founder_probs() still checks the
    // range of rL, so the first map distance must give a valid r.
    const double rL = GenetFunc::r(_M_dst[chr][mk]);
    // Behind the last marker there is no distance to read; 0.0 merely passes the range check.
    const double rR = mk + 1 >= _mk_num_per_LG[chr] ? 0.0 : GenetFunc::r(_M_dst[chr][mk + 1]);
    // The walks start at the neighbours and the marker's own code enters through mk0, so it counts
    // once.
    founder_probs(p, indi, chr, mk - 1, mk + 1, rL, rR, mk);
}

std::vector<double> data_MP::xA_Mk(long indi, long chr, long mk) const {
    double v[FMAX];
    marker_founder_probs(v, indi, chr, mk);
    return std::vector<double>(v, v + _cross_category);
}

// ---------------------------------------------------------- contrast columns

void data_MP::xA(std::vector<std::vector<double>>& X, long t, long chr, long mk, double rL, double rR) const {
    const long F = _cross_category;
    const std::vector<long>& lines = _geno_idx[t];
    // Rows kept (not released) so that a reused X allocates nothing.
    X.resize(static_cast<std::size_t>(F - 1));
    for (std::vector<double>& row : X) {
        row.clear();
        row.reserve(lines.size());
    }
    double p[FMAX], c[FMAX];
    for (long g : lines) {
        // mk = -1 or the last marker of the chromosome is allowed: the side without markers then
        // yields ones.
        founder_probs(p, g, chr, mk, mk + 1, rL, rR, -1);
        contrasts(_contrast, F, p, c);
        // The values follow the order of _geno_idx[t], one per entry.
        for (long j = 0; j + 1 < F; ++j) X[j].push_back(c[j]);
    }
}

void data_MP::X_mk_A(long t, std::vector<std::vector<std::vector<double>>>& X) const {
    const long F = _cross_category;
    const std::vector<long>& lines = _geno_idx[t];
    const std::size_t n = lines.size();
    // Chromosome and marker of each row of X, flattened so that a single parallel loop covers the
    // genome.
    std::vector<long> chr_of, mk_of;
    for (long chr = 0; chr < _LG_num; ++chr) {
        for (long mk = 0; mk < _mk_num_per_LG[chr]; ++mk) {
            chr_of.push_back(chr);
            mk_of.push_back(mk);
        }
    }
    const long M = static_cast<long>(chr_of.size());
    // Sized before the parallel loop, so the threads write to fixed places and no vector grows
    // under them.
    X.assign(static_cast<std::size_t>(M),
             std::vector<std::vector<double>>(static_cast<std::size_t>(F - 1), std::vector<double>(n, 0.0)));

    // 0 leaves the number of threads to OpenMP.
    if (g_Threads != 0) {
        omp_set_num_threads(static_cast<int>(g_Threads));
        std::cout << "Using " << g_Threads << " threads ......" << std::endl << std::endl;
    } else {
        std::cout << "Using the maximum threads ......" << std::endl << std::endl;
    }

    // Contiguous blocks of markers per thread; each writes only its own rows.
    OmpGuard guard;
#pragma omp parallel for schedule(static)
    for (long g = 0; g < M; ++g) {
        // An exception may not leave an OpenMP region, so the guard takes it inside the loop and
        // rethrow() raises it afterwards.
        guard.run(g, [&] {
            // Declared inside the loop body, so each marker works on its own arrays.
            double p[FMAX], c[FMAX];
            std::vector<std::vector<double>>& rows = X[g];
            for (std::size_t i = 0; i < n; ++i) {
                marker_founder_probs(p, lines[i], chr_of[g], mk_of[g]);
                contrasts(_contrast, F, p, c);
                for (long j = 0; j + 1 < F; ++j) rows[j][i] = c[j];
            }
        });
    }
    guard.rethrow();
}

void data_MP::X_mk_D(long, std::vector<std::vector<double>>&) const {
    // Only prints the message; X stays as the caller passed it.
    std::cout << "No longer using additive or dominant effect in multi-parent population!\n";
}

void data_MP::X_mk_D(long, std::vector<std::vector<std::vector<double>>>&) const {
    std::cout << "No longer using additive or dominant effect in multi-parent population!\n";
}
