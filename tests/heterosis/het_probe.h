// Test access to the heterosis F test: its protected fields, and a final
// model that records what it receives instead of sampling.
#ifndef VARNEX_TESTS_HETEROSIS_HET_PROBE_H
#define VARNEX_TESTS_HETEROSIS_HET_PROBE_H

#include <vector>

#include "heterosis/MkHetF_Test.h"
#include "stats/mixed_model.h"

// Answers the read-back of fixed column c (counted from the first pushed,
// the mean being column 0) with estimate 100 + c and P 0.01 c.
class RecordingMixed : public mixed_model {
public:
    mutable std::vector<long> asked;  // positions asked by b()
    long gibbs_N = -1;
    bool sampled_variances = true;
    matrix X_seen;
    std::vector<long> U_cols;

    void MCMC(bool sampleVariances, long N) override {
        sampled_variances = sampleVariances;
        gibbs_N = N;
        X_seen = _X;
        U_cols.assign(_Uu_c.begin(), _Uu_c.end() - 1);
    }
    void b(double& estimate, double& se, double& p, long pos) const override {
        asked.push_back(pos);
        const long c = _X_c - 1 - pos;
        estimate = 100.0 + static_cast<double>(c);
        se = 1.0;
        p = 0.01 * static_cast<double>(c);
    }
};

class FProbe : public MkHetF_Test {
public:
    using MkHetF_Test::MkHetF_Test;
    using MkHetF_Test::_log_p;
    using MkHetF_Test::_log_p_2;
    using MkHetF_Test::_mk_num;
    using MkHetF_Test::_p_sorted;
    using MkHetF_Test::_p_val;
    using MkHetF_Test::_p_val_2;
    using MkHetF_Test::_permu_num;
    using MkHetF_Test::_q_val;
    using MkHetF_Test::_slct_mk;
    using MkHetF_Test::_slct_mk_pre;
    using MkHetF_Test::_slct_pair;
    using MkHetF_Test::_trait_num;
    using MkHetF_Test::_X_A;
    using MkHetF_Test::_X_D;

    // The last models made, one per trait (owned by the test object).
    mutable std::vector<RecordingMixed> seen;
    bool record = false;

    mixed_model* init_MLM(long t) const override {
        if (!record) return MkHetF_Test::init_MLM(t);
        struct Keeper : RecordingMixed {
            std::vector<RecordingMixed>* out = nullptr;
            ~Keeper() override { out->push_back(*this); }
        };
        auto* m = new Keeper();
        m->out = &seen;
        m->import_data(_y[t]);
        m->push_back_X(_X_miu[t]);
        if (_env_num > 1) m->push_back_U(_X_env[t]);
        m->set_method(5, 1, 1);
        return m;
    }
};

#endif
