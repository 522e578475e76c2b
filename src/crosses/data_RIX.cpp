/*
 * Swaps the strain genotypes for one combined row per observation, so that later steps see each
 * observation as its own genotype line. Permutations are drawn through RixStrains from
 * _second_strain and the missing list of trait t.
 */
#include "crosses/data_RIX.h"

#include <utility>

#include "crosses/RixStrains.h"
#include "stats/PermuKernel.h"

data_RIX::data_RIX() = default;
data_RIX::data_RIX(long form, long popu_type, const std::vector<long>& path) : data_IF2(form, popu_type, path) {}
data_RIX::~data_RIX() = default;

void data_RIX::obs(long t, std::vector<double>& y) const { data::obs(t, y); }

void data_RIX::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    RixStrains::father_orders(_second_strain, _missed_obs[t], _obs_num, out, n);
}

std::shared_ptr<const PermuKernel::Table> data_RIX::PermuTable(long t, long P, long n) const {
    return packed_orders(t, P, n);
}

// Runs once, since it replaces the strain rows it reads. The codes must be set before combine uses
// them, and the strain name and count saved before the observations overwrite them.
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

    RixStrains::observation_lists(_trait_num, _obs, _obs_num, _cof_text, _has_cof ? _cof_num : 0, _obs_origin, _obs_num_origin,
                                  _geno_idx, _geno_idx_all, _missed_obs, _missed_obs_origin);
}
