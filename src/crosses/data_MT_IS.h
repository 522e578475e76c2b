// Transition matrices and class frequencies of a founder-coded multi-way
// cross: the design enters through its one-interval matrix (design_H), and
// rows, columns and frequencies are merged by the allele groups of the
// markers so that each group is represented by its leading founder.
#ifndef VARNEX_CROSSES_DATA_MT_IS_H
#define VARNEX_CROSSES_DATA_MT_IS_H

#include "crosses/data_MT.h"

class data_MT_IS : public data_MT {
public:
    data_MT_IS();
    data_MT_IS(long form, long popu_type, const std::vector<long>& path);
    ~data_MT_IS() override;

    using data::calcu_H;
    using data::calcu_qk;
    // _qk = the class frequencies at marker mk (-1: unmerged).
    void calcu_qk(long chr, long mk) override;
    // H (G x G): from position `from` (a marker, or -1) to marker `to`, r
    // apart, for individual indi: the columns that its text at `to` excludes
    // are 0.
    void calcu_H(std::vector<std::vector<double>>& H, long chr, long indi, double r, long from,
                 long to) const override;
    // The design matrix (G x G), rows merged at marker mk and normalised
    // (-1: as the design gives it).
    virtual void init_H(std::vector<std::vector<double>>& H, double r, long chr, long mk) const;
    // Rows of H merged by the groups of marker mk; every non-zero row
    // normalised.
    void Merge_H_row(std::vector<std::vector<double>>& H, long chr, long mk) const;

protected:
    // The design's entries for classes below n (n x n, zeroed by the caller).
    virtual void design_H(double* H, long n, double r) const;
    void step_matrix(double* T, long chr, double r, long from, long to) const override;
    // Row merge and normalisation of a flat n x n matrix at marker mk.
    void merge_rows(double* T, long n, long chr, long mk) const;
};

#endif
