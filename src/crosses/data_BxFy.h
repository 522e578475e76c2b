// A two-parent population made from the F1 by any sequence of selfing (0),
// backcross to parent 1 or 2 (1, 2) and doubled-haploid (-1) steps. Its
// genotype frequencies and transition matrices follow the path generation by
// generation.
#ifndef VARNEX_CROSSES_DATA_BXFY_H
#define VARNEX_CROSSES_DATA_BXFY_H

#include "data/data.h"

class data_BxFy : public data {
public:
    data_BxFy();
    data_BxFy(long form, long popu_type, const std::vector<long>& path);
    ~data_BxFy() override;

    double AddCoeff() const override;
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
    void calcu_H3(Mat3& H, double r, char code) const override;
};

#endif
