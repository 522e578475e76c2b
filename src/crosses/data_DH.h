// Doubled haploids of the F1: homozygotes of either parent, half each.
#ifndef VARNEX_CROSSES_DATA_DH_H
#define VARNEX_CROSSES_DATA_DH_H

#include "data/data.h"

class data_DH : public data {
public:
    data_DH();
    data_DH(long form, long popu_type, const std::vector<long>& path);
    ~data_DH() override;

    double AddCoeff() const override;
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
    void calcu_H3(Mat3& H, double r, char code) const override;

protected:
    // Share of recombinant homozygotes between two loci r apart.
    virtual double recombinant_share(double r) const;
};

#endif
