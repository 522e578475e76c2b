/*
 * Gives each observation its own genotype row, combined from the rows of its two strains, and
 * rebuilds the trait-group lists on those rows; construction is left to the base class.
 */
#include "data/data_MV_RIX.h"

#include <utility>

#include "crosses/RixStrains.h"

data_MV_RIX::data_MV_RIX() = default;

data_MV_RIX::data_MV_RIX(data* single, const std::string& map, const std::string& path)
    : data_MV(single, map, path) {}

data_MV_RIX::~data_MV_RIX() = default;

void data_MV_RIX::RemoveMissObs() {
    // The strains as the marker block gave them: set aside by the wrapped
    // intercross object, or still its genotype lines when it kept them.
    const data& s = *_single;
    const bool aside = !s._strain_name.empty();
    const std::vector<std::string>& strain_name = aside ? s._strain_name : s._geno_name;
    const RixStrains::GenoTable& strain_geno = aside ? s._strain_geno : s._geno;

    std::vector<long> first_line, second_line;
    RixStrains::parents(_indi_data, strain_name, _first_strain, _second_strain, first_line, second_line);
    RixStrains::set_cross_codes(_mk_codon);
    RixStrains::GenoTable combined;
    RixStrains::combine(strain_geno, first_line, second_line, _mk_codon, combined);

    _strain_geno = strain_geno;
    _strain_name = strain_name;
    _strain_num = static_cast<long>(strain_name.size());
    // From here a genotype row belongs to an observation, not a strain, so names and count come
    // from the observations: two observations of one individual take two rows.
    _geno = std::move(combined);
    _geno_name = _indi_data;
    _geno_num = _obs_num;

    // Row o was built for observation o, so the map is the identity: three observations give 0, 1,
    // 2.
    std::vector<long> line(static_cast<std::size_t>(_obs_num));
    for (long o = 0; o < _obs_num; ++o) line[o] = o;
    group_lists(line);
}
