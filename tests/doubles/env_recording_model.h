// A mixed model that records what an environment engine's full model pushes
// and answers every read-back with a value that names its place, and an
// engine that fits with it and records the section writers it calls.
#ifndef VARNEX_TESTS_DOUBLES_ENV_RECORDING_MODEL_H
#define VARNEX_TESTS_DOUBLES_ENV_RECORDING_MODEL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "stats/mixed_model.h"

// Records what the engine pushed and answers every read-back with a value
// that names its place: fixed column k has estimate 100 + k, level l of
// random group g has prediction 10 g + l.
class RecordingModel : public mixed_model {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;

    Vec fixed_p;                    // p-value per fixed column (default 0.5)
    std::vector<Vec> random_p;      // p-value per random group and level (default 0.5)
    long gibbs_N = -1;
    Mat X_seen;
    std::vector<Mat> U_seen;

    // A model of the trait's values y with the mean column and the p-values
    // given; the engine pushes any random groups after.
    template <class Y, class X>
    static RecordingModel* of(const Y& y, const X& mean, const Vec& fixed_p, const std::vector<Vec>& random_p) {
        auto* m = new RecordingModel();
        m->fixed_p = fixed_p;
        m->random_p = random_p;
        m->import_data(y);
        m->push_back_X(mean);
        return m;
    }
    // Keeps what the model m saw, since m is deleted with its trait.
    void keep_seen(const RecordingModel& m) {
        gibbs_N = m.gibbs_N;
        X_seen = m.X_seen;
        U_seen = m.U_seen;
    }

    void MCMC(bool sampleVariances, long N) override {
        EXPECT_FALSE(sampleVariances);
        gibbs_N = N;
        X_seen = _X;
        long c = 0;
        for (long g = 0; g < _r; ++g) {
            U_seen.emplace_back(_U.begin() + c, _U.begin() + c + _Uu_c[g]);
            c += _Uu_c[g];
        }
        _b.resize(_X_c);
        _b_se.resize(_X_c);
        _b_p.resize(_X_c);
        for (long k = 0; k < _X_c; ++k) {
            _b[k] = 100.0 + k;
            _b_se[k] = 0.5 + k;
            _b_p[k] = k < static_cast<long>(fixed_p.size()) ? fixed_p[k] : 0.5;
        }
        _e.assign(_r, Vec());
        _e_se.assign(_r, Vec());
        _e_p.assign(_r, Vec());
        for (long g = 0; g < _r; ++g)
            for (long l = 0; l < _Uu_c[g]; ++l) {
                _e[g].push_back(10.0 * g + l);
                _e_se[g].push_back(0.1 * (l + 1));
                const bool given = g < static_cast<long>(random_p.size()) && l < static_cast<long>(random_p[g].size());
                _e_p[g].push_back(given ? random_p[g][l] : 0.5);
            }
        _var_comp.assign(_r + 1, 0.0);
        for (long g = 0; g <= _r; ++g) _var_comp[g] = 1.0 + g;
    }
};

// The engine with the recording model and recorders of the section writers
// that other parts of the program supply.
template <class Engine>
class RecordingEngine : public Engine {
public:
    using Vec = std::vector<double>;

    explicit RecordingEngine(data* d) : MCIM(d, nullptr) {}
    RecordingModel* last = nullptr;
    Vec fixed_p;
    std::vector<Vec> random_p;
    std::vector<std::string> calls;
    std::vector<Vec> rc_components;

    mixed_model* init_MLM(long t) override {
        auto* m = RecordingModel::of(this->_Y[t], this->_X_mean[t], fixed_p, random_p);
        if (g_Block && this->_rep_num > 1) m->push_back_U(this->_X_rep[t]);
        if (this->_env_num > 1) m->push_back_U(this->_X_env[t]);
        last = m;
        return m;
    }
    // The model is deleted at the end of the trait: keep a copy of what it saw.
    RecordingModel seen;
    void CalcuRC(long t, Vec& vc) override {
        calls.push_back("CalcuRC " + std::to_string(t));
        rc_components.push_back(vc);
        seen.keep_seen(*last);
        this->MCIM::CalcuRC(t, vc);
    }
    void OutputVarComp(long, long) override { calls.push_back("OutputVarComp"); }
    void OutputCofEff(long, long) override { calls.push_back("OutputCofEff"); }
};

// An engine with the recording model and nothing else replaced; the model is
// deleted with the trait, so what it saw (and the variance components) is
// kept at the heritability step.
template <class Engine>
class Recorded : public Engine {
public:
    using Vec = std::vector<double>;

    explicit Recorded(data* d) : MCIM(d, nullptr) {}
    Vec fixed_p;
    std::vector<Vec> random_p;
    RecordingModel* last = nullptr;
    RecordingModel seen;
    Vec var_comp;

    mixed_model* init_MLM(long t) override {
        auto* m = RecordingModel::of(this->_Y[t], this->_X_mean[t], fixed_p, random_p);
        if (this->_env_num > 1) m->push_back_U(this->_X_env[t]);
        last = m;
        return m;
    }
    void CalcuRC(long t, Vec& vc) override {
        seen.keep_seen(*last);
        var_comp = vc;
        Engine::CalcuRC(t, vc);
    }
};

#endif
