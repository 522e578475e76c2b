// Test access to the heterosis F test: its protected fields, and a final
// model that records what it receives instead of sampling.
#ifndef VARNEX_TESTS_HETEROSIS_HET_PROBE_H
#define VARNEX_TESTS_HETEROSIS_HET_PROBE_H

#include <deque>

#include "doubles/recording_model.h"
#include "heterosis/MkHetF_Test.h"
#include "stats/mixed_model.h"

using testdoubles::RecordingModel;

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

    // With record, the final model records instead of sampling: fixed column
    // c (counted from the first pushed, the mean being column 0) reads back
    // with estimate 100 + c, SE 1 and P 0.01 c. What every model made saw,
    // one log per model in the order made.
    mutable std::deque<RecordingModel::Log> seen;
    bool record = false;

    mixed_model* init_MLM(long t) const override {
        if (!record) return MkHetF_Test::init_MLM(t);
        RecordingModel::Plan plan;
        for (long c = 0; c < 64; ++c) {
            plan.est.push_back(100.0 + static_cast<double>(c));
            plan.se.push_back(1.0);
            plan.p.push_back(0.01 * static_cast<double>(c));
        }
        seen.emplace_back();
        auto* m = new RecordingModel(plan, seen.back());
        m->import_data(_y[t]);
        m->push_back_X(_X_miu[t]);
        if (_env_num > 1) m->push_back_U(_X_env[t]);
        m->set_method(5, 1, 1);
        return m;
    }
};

#endif
