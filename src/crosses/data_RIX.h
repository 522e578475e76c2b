// Recombinant inbred intercross (RIX): F1 offspring of pairs of RI strains.
// The marker block holds the strains; after reading, every observation gets
// the combined genotype row of its two strains, and permutations keep the
// offspring of a father (the second strain) together.
#ifndef VARNEX_CROSSES_DATA_RIX_H
#define VARNEX_CROSSES_DATA_RIX_H

#include "crosses/data_IF2.h"

class data_RIX : public data_IF2 {
public:
    // Strains of every observation's individual, in observation order.
    std::vector<std::string> _second_strain;
    std::vector<std::string> _first_strain;

    data_RIX();
    data_RIX(long form, long popu_type, const std::vector<long>& path);
    ~data_RIX() override;

    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override;
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override;
    // Drawn through GenertPermuSeq: nothing to start ahead.
    void PermuAhead(long t, long P) const override { (void)t, (void)P; }
    using data::obs;
    void obs(long t, std::vector<double>& y) const override;
    void RemoveMissObs() override;
};

#endif
