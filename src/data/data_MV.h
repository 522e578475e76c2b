// Several traits analysed jointly: wraps the single-trait population object
// of the design, and every trait of the data interface becomes a trait group
// from the data file's "_TraitNumber" line (e.g. "_TraitNumber 3 1,2 3").
// An observation takes part in a group only when every trait of the group
// has a value there. Map geometry and the design are answered by the wrapped
// object; the tables the group operations need are copied once, at
// construction. Fields that are not copied stay empty: read a wrapper only
// through the virtual operations.
#ifndef VARNEX_DATA_DATA_MV_H
#define VARNEX_DATA_DATA_MV_H

#include <string>
#include <vector>

#include "data/data.h"

class data_MV : public virtual data {
public:
    data* _single = nullptr;                     // owned
    std::vector<std::string> _group_name;        // display name of each group
    std::vector<std::vector<long>> _trait_group;  // 0-based trait numbers per group, as written

    data_MV();
    // Takes ownership of single only when construction succeeds; the map
    // path is not used.
    data_MV(data* single, const std::string& map, const std::string& path);
    ~data_MV() override;

    void check_data_file_VNK(const std::string& path);
    void GroupTraitName();
    void InitParamter();

    long trait_num() const override;
    std::string& trait_name(long t) override;
    using data::obs;
    using data::obs_origin;
    void obs(long t, std::vector<std::vector<double>>& y) const override;
    void obs_origin(long t, std::vector<std::vector<double>>& y) const override;
    double trait_centre(long t, long k) const override;
    void Miu(long t, std::vector<std::string>& out) const override;
    void Miu_origin(long t, std::vector<std::string>& out) const override;
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override;
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override;
    void PermuAhead(long t, long P) const override;
    using data::X_mk_A;
    using data::X_mk_D;
    void X_mk_A(long t, std::vector<std::vector<double>>& X) const override;
    void X_mk_D(long t, std::vector<std::vector<double>>& X) const override;
    using data::xA;
    using data::xD;
    void xA(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const override;
    void xD(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const override;
    bool multiple_traits_analysis() const override;
    long cross_category() const override;
    bool MapHetQTL() const override;
    long popu_type() const override;
    double sample_ratio(long g, long e) const override;
    long rep_num() const override;
    bool blocks_in_obs() const override;
    long env_num() const override;
    long cof_num() const override;
    std::vector<std::vector<long>> CrossInfo() const override;
    using data::rep_data;
    std::vector<std::string> rep_data(long t) const override;
    std::vector<std::string> rep_data_origin(long t) const override;
    std::vector<std::string> env_class() const override;
    using data::env_data;
    std::vector<std::string> env_data(long t) const override;
    using data::cof_data;
    std::vector<std::vector<double>> cof_data(long t) const override;
    std::vector<std::string> env_data_origin(long t) const override;
    using data::indi_data;
    std::vector<std::string> indi_data(long t) const override;
    std::vector<std::string> indi_data_origin(long t) const override;
    long ttl_mk_num() const override;
    bool left_LG_edge(long k) const override;
    bool right_LG_edge(long k) const override;
    double M_dst(long chr, long mk) const override;
    long SN_to_mk(long k) const override;
    long LG(long k) const override;
    long MaxMkLength() const override;
    double M0_M_dst(long k) const override;
    double M0_M_dst(long chr, long mk) const override;
    using data::M_M_dst;
    double M_M_dst(long chr, long mk1, long mk2) const override;
    using data::mk_name;
    void mk_name(long chr, long mk, std::string& left, std::string& right) const override;
    double geno_rate(long k) const override;
    double ttl_dst() const override;
    double ave_dst() const override;
    void RemoveMissObs() override;

protected:
    // The group lists of kept and dropped observations; line[k] is the
    // genotype line of current observation k.
    void group_lists(const std::vector<long>& line);
    // Each group's environment shares over its kept observations.
    void group_sample_ratio();
};

#endif
