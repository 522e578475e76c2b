// The one fake population of the tests: a map given directly (chromosomes of
// one marker included, which map files do not allow), answered by the base
// class from its own fields, and trait data set by the test. Test populations
// derive from it and answer the coefficients they need.
#ifndef VARNEX_TESTS_DOUBLES_FAKE_MAP_H
#define VARNEX_TESTS_DOUBLES_FAKE_MAP_H

#include <string>
#include <utility>
#include <vector>

#include "data/data.h"

class FakeMap : public data {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    using Names = std::vector<std::string>;
    // The name of marker mk (from 0) of chromosome chr (from 0).
    using Namer = std::string (*)(long chr, long mk);

    static std::string lower_names(long chr, long mk) {
        return "c" + std::to_string(chr + 1) + "m" + std::to_string(mk + 1);
    }
    static std::string upper_names(long chr, long mk) {
        return "C" + std::to_string(chr + 1) + "M" + std::to_string(mk + 1);
    }
    // The distances from marker to marker (no leading 0) as the distances
    // from the previous marker (dst[c][0] = 0); an empty list is a
    // chromosome of one marker.
    static std::vector<Vec> from_gaps(const std::vector<Vec>& gaps) {
        std::vector<Vec> dst;
        for (const Vec& g : gaps) {
            dst.push_back({0.0});
            dst.back().insert(dst.back().end(), g.begin(), g.end());
        }
        return dst;
    }

    // Chromosome c has the markers whose distances from the previous marker
    // are dst[c] (dst[c][0] = 0). Markers are numbered 1, 2, ... over the
    // whole map.
    explicit FakeMap(std::vector<Vec> dst, Namer namer = lower_names) : _namer(namer) {
        _LG_num = static_cast<long>(dst.size());
        for (long c = 0; c < _LG_num; ++c) {
            const long n = static_cast<long>(dst[c].size());
            _mk_num_per_LG.push_back(n);
            _ttl_mk_num += n;
            Names names;
            for (long k = 0; k < n; ++k) names.push_back(namer(c, k));
            _mk_name.push_back(names);
        }
        _M_dst = std::move(dst);
    }

    // Names past a chromosome's end follow the same rule, for the tests
    // that name a right marker beyond the map.
    void mk_name(long chr, long mk, std::string& left, std::string& right) const override {
        left = _namer(chr, mk);
        right = _namer(chr, mk + 1);
    }
    using data::mk_name;

    // One trait's data: observations, the additive and dominance codes of
    // every marker (row m - 1 = marker m; no D: the A codes), and the
    // environment, replication and individual of every observation (empty:
    // one environment, one replication, no names).
    struct Trait {
        std::string name = "T1";
        Vec y;
        Mat A, D;
        Names env, rep, indi;
    };
    // With no trait set the base class answers (from its own fields).
    std::vector<Trait> traits;
    std::string mean_label = "popu";  // the level of the mean of every observation
    // The environments in the order of their numbers; empty: trait 0's in
    // the order of appearance (with none, the base class answers).
    Names env_classes;

    // A trait of that name and no data yet.
    static Trait named(std::string name) {
        Trait t;
        t.name = std::move(name);
        return t;
    }
    // Adds a trait and keeps the base class's counts in step with it.
    Trait& add_trait(Trait t) {
        traits.push_back(std::move(t));
        _trait_num = static_cast<long>(traits.size());
        _trait_name.push_back(traits.back().name);
        _obs_num = static_cast<long>(traits.back().y.size());
        _missed_obs.assign(traits.size(), std::vector<long>());
        return traits.back();
    }
    // Trait t, made (with the default name) when missing.
    Trait& trait(std::size_t t = 0) {
        if (traits.size() <= t) traits.resize(t + 1);
        return traits[t];
    }

    static Names distinct(const Names& v) {
        Names out;
        for (const std::string& s : v) {
            bool seen = false;
            for (const std::string& o : out) seen = seen || o == s;
            if (!seen) out.push_back(s);
        }
        return out;
    }

    long trait_num() const override { return traits.empty() ? data::trait_num() : static_cast<long>(traits.size()); }
    std::string& trait_name(long t) override { return traits.empty() ? data::trait_name(t) : traits[t].name; }
    long env_num() const override {
        if (traits.empty() || traits[0].env.empty()) return data::env_num();
        return static_cast<long>(distinct(traits[0].env).size());
    }
    long rep_num() const override {
        if (traits.empty() || traits[0].rep.empty()) return data::rep_num();
        return static_cast<long>(distinct(traits[0].rep).size());
    }
    std::vector<std::string> env_class() const override {
        if (!env_classes.empty()) return env_classes;
        if (traits.empty() || traits[0].env.empty()) return data::env_class();
        return distinct(traits[0].env);
    }
    void obs(long t, Vec& y) const override { y = traits[t].y; }
    void Miu(long t, Names& out) const override { out.assign(traits[t].y.size(), mean_label); }
    std::vector<std::string> env_data(long t) const override { return traits[t].env; }
    std::vector<std::string> rep_data(long t) const override {
        return traits[t].rep.empty() ? Names(traits[t].y.size(), "1") : traits[t].rep;
    }
    std::vector<std::string> indi_data(long t) const override { return traits[t].indi; }
    using data::env_data;
    using data::indi_data;
    using data::obs;
    using data::rep_data;
    void X_mk_A(long t, Mat& X) const override { X = traits[t].A; }
    void X_mk_D(long t, Mat& X) const override { X = traits[t].D.empty() ? traits[t].A : traits[t].D; }
    using data::X_mk_A;
    using data::X_mk_D;

private:
    Namer _namer;
};

#endif
