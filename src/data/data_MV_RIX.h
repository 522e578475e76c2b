// Trait groups of a recombinant inbred intercross. Built like data_MV; the
// wrapped intercross object has already given every observation its combined
// genotype row, so the group lists point at those rows. RemoveMissObs can
// redo the conversion on the wrapper's own tables from the strains that the
// wrapped object set aside.
#ifndef VARNEX_DATA_DATA_MV_RIX_H
#define VARNEX_DATA_DATA_MV_RIX_H

#include "data/data_MV.h"

class data_MV_RIX : public data_MV {
public:
    // Strains of every observation's individual (filled by RemoveMissObs).
    std::vector<std::string> _second_strain;
    std::vector<std::string> _first_strain;

    data_MV_RIX();
    data_MV_RIX(data* single, const std::string& map, const std::string& path);
    ~data_MV_RIX() override;

    void RemoveMissObs() override;
};

#endif
