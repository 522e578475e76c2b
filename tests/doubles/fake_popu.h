// The population object of the selector, heterosis and prediction tests:
// FakeMap's map and traits, with what those tests set directly (the
// permutation orders, the coefficients of a QTL position).
#ifndef VARNEX_TESTS_DOUBLES_FAKE_POPU_H
#define VARNEX_TESTS_DOUBLES_FAKE_POPU_H

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "doubles/fake_map.h"

class FakePopu : public FakeMap {
public:
    // gaps[c] = the interval lengths (cM) of chromosome c, one less than its
    // markers; an empty list is a chromosome of one marker. No trait yet:
    // one trait, replication and environment as counted by the base class.
    explicit FakePopu(const std::vector<Vec>& gaps, Namer namer = lower_names) : FakeMap(from_gaps(gaps), namer) {
        _trait_num = 1;
        _rep_num = 1;
        _env_num = 1;
    }

    // Two chromosomes of six markers 10 cM apart: interval 3 is QTL "1-3",
    // interval 11 is QTL "2-5". One trait of the given name (or trait
    // group), whose individuals (names()) and environments (envs()) are the
    // test's, and whose environment numbering is env_classes.
    // (A template, so that a braced map of gaps never reads as a name.)
    template <class Name, class = std::enable_if_t<std::is_convertible_v<const Name&, std::string>>>
    explicit FakePopu(const Name& trait_name) : FakeMap({{0, 10, 10, 10, 10, 10}, {0, 10, 10, 10, 10, 10}}) {
        add_trait(named(trait_name));
    }
    FakePopu() : FakePopu("T1") {}

    Names& names() { return trait().indi; }
    Names& envs() { return trait().env; }

    // One trait: observations, additive and dominance codes per marker
    // (row m - 1 = marker m), environment labels (empty: one environment).
    void set_trait(const Vec& y, const Mat& a, const Mat& d = Mat(), const Names& env = {}) {
        add_trait({"T" + std::to_string(traits.size() + 1), y, a, d, env, {}, {}});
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

    // Coefficients of every observation at the left marker of an interval
    // (the tests put their QTLs at position 0), keyed by the serial interval
    // number; with none set the base class answers.
    std::map<long, Vec> A, D;

    void xA(Vec& x, long t, long chr, long mk, double rL, double rR) const override {
        if (A.empty()) return data::xA(x, t, chr, mk, rL, rR);
        x = A.at(serial(chr, mk));
    }
    void xD(Vec& x, long t, long chr, long mk, double rL, double rR) const override {
        if (D.empty()) return data::xD(x, t, chr, mk, rL, rR);
        x = D.at(serial(chr, mk));
    }
    using data::xA;
    using data::xD;

private:
    // Markers before chromosome chr, plus mk + 1.
    long serial(long chr, long mk) const {
        long s = mk + 1;
        for (long c = 0; c < chr; ++c) s += _mk_num_per_LG[c];
        return s;
    }
};

#endif
