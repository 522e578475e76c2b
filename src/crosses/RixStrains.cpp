/*
 * Turns intercross names into pairs of strain lines, crosses the strains' marker codes into one
 * row per observation, and builds the observation lists and permutation orders. parents resolves
 * names to the line numbers with which combine indexes the strain table, so it comes first;
 * combine also needs a code list that has been through set_cross_codes. observation_lists yields
 * missing lists in ascending order, as father_orders requires. Nothing is kept between calls:
 * results go into the caller's containers.
 */
#include "crosses/RixStrains.h"

#include <algorithm>
#include <unordered_map>

#include "common/MatFuncSort.h"
#include "common/StrFunc.h"

void RixStrains::split(const std::string& name, std::string& first, std::string& second) {
    std::vector<std::string> pieces;
    StrFunc::split_string(name, pieces, "xX-");
    // The thrown value is a std::string, not a std::exception, so a handler must catch that type.
    // "S03xS11" gives S03 and S11, while "S03xS11-2" gives three pieces and throws.
    if (pieces.size() != 2) throw name + " is an invalid name of RIX strain!";
    first = pieces[0];
    second = pieces[1];
}

void RixStrains::parents(const std::vector<std::string>& names, const std::vector<std::string>& strain_name,
                         std::vector<std::string>& first, std::vector<std::string>& second,
                         std::vector<long>& first_line, std::vector<long>& second_line) {
    std::unordered_map<std::string, long> line;
    line.reserve(strain_name.size());
    // emplace leaves an existing key alone, which is why the first of two equal strain names wins.
    for (std::size_t i = 0; i < strain_name.size(); ++i) line.emplace(strain_name[i], static_cast<long>(i));
    auto find = [&](const std::string& strain) {
        const auto it = line.find(strain);
        if (it == line.end()) throw "No pre-defined strain name " + strain + "!";
        return it->second;
    };
    first.clear();
    second.clear();
    first_line.clear();
    second_line.clear();
    std::string a, b;
    // The four lists grow in step, so entry i of each belongs to names[i]. A throw midway leaves
    // them partly filled.
    for (const std::string& name : names) {
        split(name, a, b);
        first_line.push_back(find(a));
        first.push_back(a);
        second_line.push_back(find(b));
        second.push_back(b);
    }
}

void RixStrains::set_cross_codes(std::vector<char>& codon) {
    // Growing leaves entries 0 and 1, the parent codes, as they are when present; whatever stood
    // at 2 to 4 is overwritten.
    if (codon.size() < 5) codon.resize(5, '\0');
    codon[2] = 'H';
    codon[3] = '4';
    codon[4] = '5';
}

char RixStrains::cross_code(char a, char b, const std::vector<char>& codon) {
    // Equality comes first, so two missing codes, or two equal codes outside the list, pass
    // through unchanged.
    if (a == b) return a;
    const char p1 = codon[0], p2 = codon[1], f1 = codon[2];
    // Matching ignores the order of the strains, so reciprocal crosses get the same code. With
    // parent codes A and B, B with A gives H, H with A gives 4, and 4 with H gives missing.
    auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
    if (pair(p1, p2)) return f1;
    if (pair(p1, f1)) return codon[3];
    if (pair(p2, f1)) return codon[4];
    return '.';
}

void RixStrains::combine(const GenoTable& strain_geno, const std::vector<long>& first_line,
                         const std::vector<long>& second_line, const std::vector<char>& codon, GenoTable& out) {
    const std::size_t n = first_line.size();
    // This wipes out before the strains are read, so out must not be the strain table itself.
    out.assign(strain_geno.size(), std::vector<std::vector<char>>(n));
    for (std::size_t chr = 0; chr < strain_geno.size(); ++chr) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::vector<char>& a = strain_geno[chr][first_line[k]];
            const std::vector<char>& b = strain_geno[chr][second_line[k]];
            std::vector<char>& row = out[chr][k];
            // The first strain sets the marker count, so the second needs at least as many markers
            // on this chromosome.
            row.resize(a.size());
            for (std::size_t m = 0; m < a.size(); ++m) row[m] = cross_code(a[m], b[m], codon);
        }
    }
}

void RixStrains::observation_lists(long trait_num, const TextColumns& obs, long obs_num, const TextColumns& cof_text, long cof_num,
                                   const TextColumns& obs_origin, long obs_num_origin,
                                   std::vector<std::vector<long>>& kept, std::vector<std::vector<long>>& all,
                                   std::vector<std::vector<long>>& missed,
                                   std::vector<std::vector<long>>& missed_origin) {
    const std::size_t T = static_cast<std::size_t>(trait_num);
    kept.assign(T, std::vector<long>());
    all.assign(T, std::vector<long>());
    missed.assign(T, std::vector<long>());
    missed_origin.assign(T, std::vector<long>());
    for (long o = 0; o < obs_num; ++o) {
        bool cof_missing = false;
        // With cof_num 0 the loop does not run and cof_text may be empty. A missing cofactor drops
        // the observation for every trait, a missing trait value only for its own trait.
        for (long j = 0; j < cof_num && !cof_missing; ++j) cof_missing = cof_text[j][o] == ".";
        for (std::size_t t = 0; t < T; ++t) {
            if (cof_missing || obs[t][o] == ".") {
                missed[t].push_back(o);
            } else {
                kept[t].push_back(o);
            }
            all[t].push_back(o);
        }
    }
    for (long o = 0; o < obs_num_origin; ++o) {
        for (std::size_t t = 0; t < T; ++t) {
            // Cofactors play no part here, so this list can be shorter than missed even for the
            // same rows.
            if (obs_origin[t][o] == ".") missed_origin[t].push_back(o);
        }
    }
}

void RixStrains::father_orders(const std::vector<std::string>& second, const std::vector<long>& missed,
                               long obs_num, std::vector<std::vector<long>>& out, long n) {
    // The father of every kept observation, in observation order.
    std::vector<std::string> father_of;
    std::size_t next = 0;
    for (long o = 0; o < obs_num; ++o) {
        // next moves through missed in step with o, which works only while missed is ascending; an
        // entry out of order would block the ones behind it.
        if (next < missed.size() && missed[next] == o) {
            ++next;
            continue;
        }
        father_of.push_back(second[o]);
    }
    std::vector<std::string> fathers = father_of;
    std::sort(fathers.begin(), fathers.end());  // equal names are alike: stability is moot
    fathers.erase(std::unique(fathers.begin(), fathers.end()), fathers.end());

    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t f = 0; f < fathers.size(); ++f) index.emplace(fathers[f], f);
    std::vector<std::vector<long>> positions(fathers.size());
    for (std::size_t q = 0; q < father_of.size(); ++q) {
        const auto it = index.find(father_of[q]);
        if (it == index.end()) throw "Can not find Father! data_RIX::GenertPermuSeq";
        // Positions count kept observations: if observation 1 of 0 to 3 is missing, observations
        // 0, 2 and 3 become positions 0, 1 and 2.
        positions[it->second].push_back(static_cast<long>(q));
    }

    std::vector<long> father_numbers(fathers.size());
    for (std::size_t f = 0; f < fathers.size(); ++f) father_numbers[f] = static_cast<long>(f);
    std::vector<std::vector<long>> father_perm;
    MatFunc::ShuffleVec(father_numbers, n, father_perm);
    std::vector<std::vector<std::vector<long>>> offspring_perm(fathers.size());
    for (std::size_t f = 0; f < fathers.size(); ++f) MatFunc::ShuffleVec(positions[f], n, offspring_perm[f]);

    out.assign(static_cast<std::size_t>(n), std::vector<long>());
    for (long k = 0; k < n; ++k) {
        std::vector<long>& list = out[k];
        list.reserve(father_of.size());
        // Order k joins the k-th shuffle of the fathers to the k-th shuffle inside each father.
        // For fathers with positions {0, 2} and {1}, the order 2, 0, 1 is possible but 0, 1, 2 is
        // not, as it would split a family.
        for (long f : father_perm[k]) {
            const std::vector<long>& kids = offspring_perm[f][k];
            list.insert(list.end(), kids.begin(), kids.end());
        }
    }
}
