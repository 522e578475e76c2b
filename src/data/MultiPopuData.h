// Two or more populations genotyped on one linkage map, presented as one
// population: one map, one trait list, and the observations, labels and
// coefficients of all populations one after another (population by
// population, in the order of their data files).
#ifndef VARNEX_DATA_MULTIPOPUDATA_H
#define VARNEX_DATA_MULTIPOPUDATA_H

#include <string>
#include <vector>

#include "data/data.h"

class MultiPopuData : public data {
public:
    long _popu_num = 0;
    std::vector<data*> _popu;       // owned
    std::vector<double> _popu_wt;  // genotype lines of each population / all lines

    MultiPopuData();
    // Reads the map (form: 0 own, 1 QTL Cartographer, 2 MapMaker/QTL) and
    // checks that the populations agree. Takes ownership of the populations
    // only when construction succeeds; on a throw the caller still owns them.
    MultiPopuData(long form, const std::string& map, std::vector<data*>& populations);
    ~MultiPopuData() override;
    MultiPopuData(const MultiPopuData&) = delete;
    MultiPopuData& operator=(const MultiPopuData&) = delete;

    void CheckData() const;
    void IntegrateData();

    using data::mk_name;
    const std::string& mk_name(long k) const override;
    void mk_name(long chr, long mk, std::string& left, std::string& right) const override;
    double AddCoeff() const override;
    double DomiCoeff() const override;
    long popu_type() const override;
    long ttl_mk_num() const override;
    long MaxMkLength() const override;
    long trait_num() const override;
    std::string& trait_name(long t) override;
    void Miu0(long t, std::vector<std::string>& out) const override;
    void Miu(long t, std::vector<std::string>& out) const override;
    void Miu_origin(long t, std::vector<std::string>& out) const override;
    long rep_num() const override;
    bool blocks_in_obs() const override;
    long env_num() const override;
    using data::rep_data;
    std::vector<std::string> rep_data(long t) const override;
    std::vector<std::string> rep_data_origin(long t) const override;
    using data::env_data;
    std::vector<std::string> env_data(long t) const override;
    std::vector<std::string> env_data_origin(long t) const override;
    using data::indi_data;
    std::vector<std::string> indi_data(long t) const override;
    std::vector<std::string> indi_data_origin(long t) const override;
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override;
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override;
    // Drawn through GenertPermuSeq: nothing to start ahead.
    void PermuAhead(long t, long P) const override { (void)t, (void)P; }
    using data::obs;
    using data::obs_origin;
    void obs(long t, std::vector<double>& y) const override;
    void obs_origin(long t, std::vector<double>& y) const override;
    double trait_centre(long t, long k) const override;
    bool MapHetQTL() const override;
    using data::X_mk_A;
    using data::X_mk_D;
    void X_mk_A(long t, std::vector<std::vector<double>>& X) const override;
    void X_mk_D(long t, std::vector<std::vector<double>>& X) const override;
    using data::xA;
    using data::xD;
    void xA(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const override;
    void xD(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const override;

private:
    // Each population's rows of X_mk_A (dominance false) or X_mk_D, side by side.
    void marker_rows(long t, std::vector<std::vector<double>>& X, bool dominance) const;
    // Each population's column of xA or xD, one after another.
    void interval_column(std::vector<double>& x, long t, long chr, long mk, double rL, double rR,
                         bool dominance) const;
};

#endif
