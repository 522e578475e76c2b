/*
 * Replaces the strains' genotypes by those of their crosses, so that each observation has its own
 * row of founder or pair codes. RemoveMissObs makes that change and fills the strain names and
 * missing lists that GenertPermuSeq reads, so it must run first.
 */
#include "crosses/data_FwayRIX.h"

#include <unordered_map>
#include <utility>

#include "crosses/MultiwayMatrix.h"
#include "crosses/RixStrains.h"
#include "stats/PermuKernel.h"

data_FwayRIX::data_FwayRIX() = default;

data_FwayRIX::data_FwayRIX(long form, long popu_type, const std::vector<long>& path)
    : data(form, popu_type, path), data_FwayIF2(form, popu_type, path) {}

data_FwayRIX::~data_FwayRIX() = default;

void data_FwayRIX::design_H(double* H, long n, double r) const {
    // Without sib-mated lines the inherited four-founder matrix applies; with them, the classes
    // are numbered by _pair_index.
    if (!_sib_lines) {
        data_FwayIF2::design_H(H, n, r);
        return;
    }
    MultiwayMatrix::sib_intercross(H, n, _cross_category, r, _pair_index);
}

// The qualified call bypasses any override in a class between this one and data.
void data_FwayRIX::obs(long t, std::vector<double>& y) const { data::obs(t, y); }

void data_FwayRIX::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    RixStrains::father_orders(_second_strain, _missed_obs[t], _obs_num, out, n);
}

std::shared_ptr<const PermuKernel::Table> data_FwayRIX::PermuTable(long t, long P, long n) const {
    return packed_orders(t, P, n);
}

void data_FwayRIX::RemoveMissObs() {
    std::vector<long> first_line, second_line;
    RixStrains::parents(_indi_data, _geno_name, _first_strain, _second_strain, first_line, second_line);

    // Two founder codes give the founder's code or their pair's; anything
    // else (a pair code, a missing or unknown text) gives missing.
    const long F = _cross_category;
    std::unordered_map<std::string, long> founder;
    // Only the first F codes enter the map, which is what sends pair codes to missing.
    for (long f = 0; f < F && f < static_cast<long>(_geno_codes.size()); ++f) founder.emplace(_geno_codes[f], f);
    auto cross = [&](const std::string& a, const std::string& b) -> std::string {
        const auto i = founder.find(a), j = founder.find(b);
        if (i == founder.end() || j == founder.end()) return ".";
        if (i->second == j->second) return a;
        const long c = _pair_index[i->second][j->second];
        // The pair's class number doubles as its index in the code list; a list too short to name
        // the pair gives missing.
        return c < static_cast<long>(_geno_codes.size()) ? _geno_codes[c] : std::string(".");
    };
    const std::size_t n = first_line.size();
    TextTable combined(_indi_geno.size(), std::vector<std::vector<std::string>>(n));
    for (std::size_t chr = 0; chr < _indi_geno.size(); ++chr) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::vector<std::string>& a = _indi_geno[chr][first_line[k]];
            const std::vector<std::string>& b = _indi_geno[chr][second_line[k]];
            std::vector<std::string>& row = combined[chr][k];
            row.reserve(a.size());
            for (std::size_t m = 0; m < a.size(); ++m) row.push_back(cross(a[m], b[m]));
        }
    }

    // The strains are set aside; genotype line k is observation k from now on.
    _strain_geno_MT = std::move(_indi_geno);
    // The strain names and count must be saved before the lines below overwrite them. Run this
    // once per data set: afterwards _geno_name holds intercross names, among which parents would
    // find no strain.
    _strain_name = _geno_name;
    _strain_num = _geno_num;
    _indi_geno = std::move(combined);
    _geno_name = _indi_data;
    // The rows were counted from the names in _indi_data, so there must be one name per
    // observation for this count to fit them.
    _geno_num = _obs_num;

    // A multi-way data file has no cofactor columns.
    RixStrains::observation_lists(_trait_num, _obs, _obs_num, _cof_text, 0, _obs_origin, _obs_num_origin,
                                  _geno_idx, _geno_idx_all, _missed_obs, _missed_obs_origin);
}
