#include "crosses/data_RIX.h"

#include <utility>

#include "crosses/RixStrains.h"

data_RIX::data_RIX() = default;
data_RIX::data_RIX(long form, long popu_type, const std::vector<long>& path) : data_IF2(form, popu_type, path) {}
data_RIX::~data_RIX() = default;

void data_RIX::obs(long t, std::vector<double>& y) const { data::obs(t, y); }

void data_RIX::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    RixStrains::father_orders(_second_strain, _missed_obs[t], _obs_num, out, n);
}

void data_RIX::RemoveMissObs() {
    std::vector<long> first_line, second_line;
    RixStrains::parents(_indi_data, _geno_name, _first_strain, _second_strain, first_line, second_line);
    RixStrains::set_cross_codes(_mk_codon);
    RixStrains::GenoTable combined;
    RixStrains::combine(_geno, first_line, second_line, _mk_codon, combined);

    // The strains are set aside; genotype line k is observation k from now on.
    _strain_geno = std::move(_geno);
    _strain_name = _geno_name;
    _strain_num = _geno_num;
    _geno = std::move(combined);
    _geno_name = _indi_data;
    _geno_num = _obs_num;

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _geno_idx.assign(T, std::vector<long>());
    _geno_idx_all.assign(T, std::vector<long>());
    _missed_obs.assign(T, std::vector<long>());
    _missed_obs_origin.assign(T, std::vector<long>());
    for (long o = 0; o < _obs_num; ++o) {
        // A missing cofactor would enter the fit as 0: the observation is dropped.
        bool cof_missing = false;
        for (long j = 0; _has_cof && j < _cof_num && !cof_missing; ++j) cof_missing = _cof_text[j][o] == ".";
        for (std::size_t t = 0; t < T; ++t) {
            if (cof_missing || _obs[t][o] == ".") {
                _missed_obs[t].push_back(o);
            } else {
                _geno_idx[t].push_back(o);
            }
            _geno_idx_all[t].push_back(o);
        }
    }
    for (long o = 0; o < _obs_num_origin; ++o) {
        for (std::size_t t = 0; t < T; ++t) {
            if (_obs_origin[t][o] == ".") _missed_obs_origin[t].push_back(o);
        }
    }
}
