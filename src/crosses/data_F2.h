// F2 intercross of two inbred parents.
#ifndef VARNEX_CROSSES_DATA_F2_H
#define VARNEX_CROSSES_DATA_F2_H

#include "data/data.h"

class data_F2 : public data {
public:
    data_F2();
    data_F2(long form, long popu_type, const std::vector<long>& path);
    ~data_F2() override;

    double AddCoeff() const override;
    double DomiCoeff() const override;
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
    void calcu_H3(Mat3& H, double r, char code) const override;

protected:
    // The full matrix of the design for recombination fraction r.
    virtual Mat3 full_matrix(double r) const;
};

#endif
