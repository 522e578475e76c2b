// The builder for populations in which one sex has no crossing-over: the
// sex-linked markers are found, estimated from both sexes and mapped as one
// extra group beside the ordinary groups.
#ifndef VARNEX_LINKAGE_NOCROSSLINKAGE_H
#define VARNEX_LINKAGE_NOCROSSLINKAGE_H

#include <vector>

#include "linkage/Linkage.h"

class Nocrosslinkage : public Linkage {
public:
    void Run() override;
    void Putoutfile() override;
    virtual void SexProRem(double r);

    void setsize();
    void FindSexMarker();
    bool test(double c1, double c2, double level);

    // Pairwise estimation of the sex-linked markers. SexMLAlg evaluates the
    // likelihood from tables built once and runs the pairs on OpenMP threads;
    // its results equal those of SexMLAlgDirect, which calls nomaxf and nof.
    void SexMLAlg(std::vector<std::vector<char>> rows);
    void SexMLAlgDirect(std::vector<std::vector<char>> rows);
    double nof(double r, int type, std::vector<double> N1, std::vector<double> N2);
    double nomaxf(double a, double b, int type, std::vector<double> N1, std::vector<double> N2);
    double SexEmAlg(std::vector<double> N1, std::vector<double> N2, int type);

protected:
    int row_class(int row) const override;
    void erase_row(int row) override;
    std::string row_name(int row) const override;
    // Class of the i-th sex-linked marker.
    int sex_class(int i) const;
    // The per-sex class counts of one pair of sex-linked rows.
    void sex_counts(const std::vector<std::vector<char>>& rows, int i, int j, int type, std::vector<double>& N1,
                    std::vector<double>& N2) const;

    std::vector<int> _mk_idx;
    std::vector<int> _sex_mk_idx;
    std::vector<std::vector<char>> _sex_mk_genotype;
    std::vector<std::vector<double>> _sex_pair_prob_1;
    std::vector<std::vector<double>> _sex_pair_prob_2;
    std::vector<std::vector<double>> _sex_pair_rec_1;
    std::vector<std::vector<double>> _sex_pair_rec_2;
    std::vector<std::vector<double>> _sex_rf;
    std::vector<std::vector<double>> _sex_distance;
    std::vector<std::vector<int>> _sex_groups;
    std::vector<std::vector<int>> _sex_order;
};

#endif
