// A small population in several environments for the environment engines:
// the map geometry of a fake map, observations given directly, and an
// additive (and dominance) coefficient that depends on the observation's
// marker genotype and on the recombination fractions to the flanking markers.
#ifndef VARNEX_TESTS_DOUBLES_ENV_POPU_H
#define VARNEX_TESTS_DOUBLES_ENV_POPU_H

#include <string>
#include <vector>

#include "doubles/fake_map.h"

class EnvPopu : public FakeMap {
public:
    // Chromosome 1: markers 1-3 (intervals 1 and 2, 10 cM each);
    // chromosome 2: markers 4-5 (interval 4, 12 cM). One trait, "T1", whose
    // observations, environments, replications (empty: none) and
    // individuals are the test's.
    EnvPopu()
        : FakeMap({{0, 10, 10}, {0, 12}}), y(add_trait({}).y), env(trait().env), rep(trait().rep), indi(trait().indi),
          classes(env_classes) {
        _rep_num = 1;
        _ttl_dst = 32.0;
    }
    EnvPopu(const EnvPopu& o)
        : FakeMap(o), y(trait().y), env(trait().env), rep(trait().rep), indi(trait().indi), classes(env_classes),
          g(o.g), cof(o.cof), plain(o.plain), path(o.path) {}
    EnvPopu& operator=(const EnvPopu&) = delete;

    Vec& y;              // observations
    Names& env;          // environment of every observation
    Names& rep;          // replication of every observation (empty: none)
    Names& indi;         // individual of every observation
    Names& classes;      // environment numbering (empty: order of appearance)
    std::vector<double> g;         // +1 / -1 / 0 genotype code of every observation
    std::vector<std::vector<double>> cof;  // cofactor columns
    bool plain = false;                    // xA = g and xD = +-0.5 exactly
    std::vector<long> path = {-1};  // doubled haploids; {0} is an F2

    long cof_num() const override { return static_cast<long>(cof.size()); }
    std::vector<std::vector<long>> CrossInfo() const override { return {path}; }
    long popu_type() const override { return 0; }
    std::vector<std::string> env_data() const override { return env; }
    std::vector<std::string> rep_data() const override { return rep; }
    std::vector<std::string> indi_data() const override { return indi; }
    using FakeMap::env_data;
    using FakeMap::indi_data;
    using FakeMap::rep_data;
    std::vector<long> missed_obs(long) const override { return {}; }
    std::vector<std::vector<double>> cof_data(long) const override { return cof; }
    double sample_ratio(long, long e) const override {
        const std::string cls = env_class()[e];
        double k = 0;
        for (const std::string& s : env) k += s == cls ? 1 : 0;
        return k / static_cast<double>(env.size());
    }
    // Not a genetic model, only a coefficient that differs between loci,
    // positions and observations.
    void xA(std::vector<double>& x, long, long chr, long mk, double rL, double rR) const override {
        x.resize(y.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            x[i] = plain ? g[i] : g[i] * (1.0 - rL - rR) + 0.01 * static_cast<double>((chr + 1) * (mk + 1) * (i % 3));
    }
    void xD(std::vector<double>& x, long, long chr, long mk, double rL, double rR) const override {
        x.resize(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double z = g[i] == 0 ? 0.5 : -0.5;
            x[i] = plain ? z : z * (1.0 - rL - rR) + 0.02 * static_cast<double>((chr + mk + 1) * (i % 2));
        }
    }
};

// Eight doubled-haploid lines' values, four in each of two environments.
inline EnvPopu dh_two_env() {
    EnvPopu p;
    p.y = {1, 2, 3, 4, 5, 6, 7, 8};
    p.env = {"E1", "E2", "E1", "E2", "E2", "E1", "E1", "E2"};
    p.g = {1, 1, -1, -1, 1, -1, 1, -1};
    p.indi = {"a", "a", "b", "b", "c", "c", "d", "d"};
    return p;
}

#endif
