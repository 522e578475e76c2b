// Backcross of the F1 to parent 1 (type 2) or to parent 2 (type 3).
#ifndef VARNEX_CROSSES_DATA_BC_H
#define VARNEX_CROSSES_DATA_BC_H

#include "data/data.h"

class data_BC : public data {
public:
    data_BC();
    data_BC(long form, long popu_type, const std::vector<long>& path);
    ~data_BC() override;

    double AddCoeff() const override;
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    void calcu_qk() override;
    void calcu_H3(Mat3& H, double r, char code) const override;

protected:
    // The backcross matrix with recombinant share x: toward parent 1 the
    // P1 code selects the homozygote column and het_code the heterozygote
    // one; toward parent 2 the same with the P2 homozygote.
    void fill_backcross(Mat3& H, double x, bool to_parent1, char code, char het_code) const;
    // Parent of the backcross from the population type: 1, 2, or 0 for none.
    virtual int recurrent_parent() const;
};

#endif
