// Intercross of two recombinant inbred lines of a cross of F = 2, 4, 8 or 16
// founders (the founder count of the data file).
#ifndef VARNEX_CROSSES_DATA_MWAYIF2_H
#define VARNEX_CROSSES_DATA_MWAYIF2_H

#include "crosses/data_MT_IS.h"

class data_MwayIF2 : public data_MT_IS {
public:
    data_MwayIF2();
    data_MwayIF2(long form, long popu_type, const std::vector<long>& path);
    ~data_MwayIF2() override;

    long design_founders() const override;
    // P (G x G): the founder block of one line's haplotype matrix.
    void CalcuPreH(std::vector<std::vector<double>>& P, double r) const;

protected:
    void design_H(double* H, long n, double r) const override;
};

#endif
