// Recombinant inbred intercross of a four-way cross: each observation is the
// F1 of two RI strains of the cross, named like "S03xS11". The marker block
// holds the strains' founder-coded texts; after reading, every observation
// gets the combined row of its two strains (two founder codes give their
// pair's code), and permutations keep the offspring of a father together.
// Strains of animals are sib-mated, which expands the map further than
// selfing.
#ifndef VARNEX_CROSSES_DATA_FWAYRIX_H
#define VARNEX_CROSSES_DATA_FWAYRIX_H

#include "crosses/data_FwayIF2.h"

class data_FwayRIX : public data_FwayIF2 {
public:
    std::vector<std::string> _second_strain;
    std::vector<std::string> _first_strain;
    bool _sib_lines = false;  // the strains were bred by sib mating

    data_FwayRIX();
    data_FwayRIX(long form, long popu_type, const std::vector<long>& path);
    ~data_FwayRIX() override;

    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override;
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override;
    // Drawn through GenertPermuSeq: nothing to start ahead.
    void PermuAhead(long t, long P) const override { (void)t, (void)P; }
    using data::obs;
    void obs(long t, std::vector<double>& y) const override;
    void RemoveMissObs() override;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
