// A population object for selector tests: the map is a real one (the map
// geometry of the base class answers), the trait data are given directly
// (the traits of the fake population).
#ifndef VARNEX_TESTS_DOUBLES_SELECTION_POPU_H
#define VARNEX_TESTS_DOUBLES_SELECTION_POPU_H

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "doubles/fake_map.h"
#include "selection/mk_slct.h"

using Mat = std::vector<std::vector<double>>;

class FakePopu : public FakeMap {
public:
    // lengths[c] = the interval lengths (cM) of chromosome c, one less than
    // its markers; an empty list is a chromosome of one marker.
    explicit FakePopu(const std::vector<std::vector<double>>& lengths) : FakeMap(from_gaps(lengths)) {
        _trait_num = 1;
        _rep_num = 1;
        _env_num = 1;
    }

    // One trait: observations, additive and dominance codes per marker
    // (row m - 1 = marker m), environment labels (empty: one environment).
    void set_trait(const std::vector<double>& y, const Mat& A, const Mat& D = Mat(),
                   const std::vector<std::string>& env = {}) {
        add_trait({"T" + std::to_string(traits.size() + 1), y, A, D, env, {}, {}});
        if (!env.empty()) {
            _env_class = distinct(env);
            _env_num = static_cast<long>(_env_class.size());
            _env_data = env;
        }
    }

    long cof_num() const override { return 0; }
    // The given orders when set, else n shuffles from a fixed seed.
    void GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const override {
        ++permu_draws;
        if (!orders.empty()) {
            out.assign(orders.begin(), orders.begin() + n);
            return;
        }
        std::vector<long> id(traits[t].y.size());
        std::iota(id.begin(), id.end(), 0L);
        std::mt19937 gen(5251949);
        out.assign(static_cast<std::size_t>(n), id);
        for (std::vector<long>& o : out) std::shuffle(o.begin(), o.end(), gen);
    }

    // Its orders are its own, not shuffles of strata: the table packs them.
    std::shared_ptr<const PermuKernel::Table> PermuTable(long t, long P, long n) const override {
        return packed_orders(t, P, n);
    }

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
