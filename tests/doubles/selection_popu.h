// A population object for selector tests: the map is a real one (the map
// geometry of the base class answers), the trait data are given directly.
#ifndef VARNEX_TESTS_DOUBLES_SELECTION_POPU_H
#define VARNEX_TESTS_DOUBLES_SELECTION_POPU_H

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "data/data.h"
#include "selection/mk_slct.h"

using Mat = std::vector<std::vector<double>>;

class FakePopu : public data {
public:
    // lengths[c] = the interval lengths (cM) of chromosome c, one less than
    // its markers; an empty list is a chromosome of one marker.
    explicit FakePopu(const std::vector<std::vector<double>>& lengths) {
        _LG_num = static_cast<long>(lengths.size());
        for (const auto& len : lengths) {
            _mk_num_per_LG.push_back(static_cast<long>(len.size()) + 1);
            std::vector<double> row{0.0};
            row.insert(row.end(), len.begin(), len.end());
            _M_dst.push_back(row);
            _ttl_mk_num += static_cast<long>(len.size()) + 1;
        }
        _trait_num = 1;
        _rep_num = 1;
        _env_num = 1;
    }

    // One trait: observations, additive and dominance codes per marker
    // (row m - 1 = marker m), environment labels (empty: one environment).
    void set_trait(const std::vector<double>& y, const Mat& A, const Mat& D = Mat(),
                   const std::vector<std::string>& env = {}) {
        ys.push_back(y);
        As.push_back(A);
        Ds.push_back(D.empty() ? A : D);
        envs.push_back(env);
        _trait_num = static_cast<long>(ys.size());
        _obs_num = static_cast<long>(y.size());
        _missed_obs.assign(static_cast<std::size_t>(_trait_num), std::vector<long>());
        if (!env.empty()) {
            _env_class.clear();
            for (const std::string& e : env) {
                bool seen = false;
                for (const std::string& c : _env_class) seen = seen || c == e;
                if (!seen) _env_class.push_back(e);
            }
            _env_num = static_cast<long>(_env_class.size());
            _env_data = env;
        }
    }

    long trait_num() const override { return _trait_num; }
    long rep_num() const override { return _rep_num; }
    long env_num() const override { return _env_num; }
    long cof_num() const override { return 0; }
    void obs(long t, std::vector<double>& y) const override { y = ys[t]; }
    void Miu(long t, std::vector<std::string>& out) const override {
        out.assign(ys[t].size(), "popu");
    }
    std::vector<std::string> env_data(long t) const override { return envs[t]; }
    std::vector<std::string> rep_data(long t) const override {
        return std::vector<std::string>(ys[t].size(), "1");
    }
    void X_mk_A(long t, Mat& X) const override { X = As[t]; }
    void X_mk_D(long t, Mat& X) const override { X = Ds[t]; }
    // The given orders when set, else n shuffles from a fixed seed.
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override {
        ++permu_draws;
        if (!orders.empty()) {
            out.assign(orders.begin(), orders.begin() + n);
            return;
        }
        std::vector<long> id(ys[t].size());
        std::iota(id.begin(), id.end(), 0L);
        std::mt19937 gen(5251949);
        out.assign(static_cast<std::size_t>(n), id);
        for (std::vector<long>& o : out) std::shuffle(o.begin(), o.end(), gen);
    }

    std::vector<std::vector<double>> ys;
    std::vector<Mat> As, Ds;
    std::vector<std::vector<std::string>> envs;
    std::vector<std::vector<long>> orders;
    mutable long permu_draws = 0;  // calls of GenertPermuSeq
};

// Opens the selector's tables to the tests, which drive the steps one by one.
template <class Base>
class Probe : public Base {
public:
    explicit Probe(data* d) : Base(d) { this->_data = d; }
    using Base::_itvl;
    using Base::_itvl_num;
    using Base::_F_1D;
    using Base::_P_1D;
    using Base::_max_F_1D;
    using Base::_df1_1D;
    using Base::_df2_1D;
    using Base::_F_crt_1D;
    using Base::_P_crt_1D;
    using Base::_slct_itvl;
    using Base::_itvl_X;
};

#endif
