// An environment engine that fits with the recording mixed model (answers
// that name their place) and records the section writers it calls.
#ifndef VARNEX_TESTS_DOUBLES_ENV_RECORDING_MODEL_H
#define VARNEX_TESTS_DOUBLES_ENV_RECORDING_MODEL_H

#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/recording_model.h"
#include "engine/MCIM.h"
#include "stats/mixed_model.h"

using testdoubles::RecordingModel;

// The engine's model is the recording one, pushed as the engine pushes its
// own (mean, replication blocks, environments). The model is deleted with
// the trait, so what it saw and the variance components are kept at the
// heritability step (CalcuRC). With stub_writers the variance and covariate
// sections are only recorded, not written.
template <class Engine>
class Recorded : public Engine {
public:
    using Vec = std::vector<double>;

    explicit Recorded(data* d) : MCIM(d, nullptr) {}
    Vec fixed_p;
    std::vector<Vec> random_p;
    bool stub_writers = false;
    RecordingModel::Log log;   // the last fit
    RecordingModel::Log seen;  // the fit of the trait at its heritability step
    Vec var_comp;
    std::vector<std::string> calls;
    std::vector<Vec> rc_components;

    mixed_model* init_MLM(long t) override {
        auto* m = new RecordingModel(fixed_p, random_p, log);
        m->import_data(this->_Y[t]);
        m->push_back_X(this->_X_mean[t]);
        if (this->_data->blocks_in_obs()) m->push_back_U(this->_X_rep[t]);
        if (this->_env_num > 1) m->push_back_U(this->_X_env[t]);
        return m;
    }
    void CalcuRC(long t, Vec& vc) override {
        calls.push_back("CalcuRC " + std::to_string(t));
        rc_components.push_back(vc);
        seen = log;
        var_comp = vc;
        Engine::CalcuRC(t, vc);
    }
    void OutputVarComp(long precision, long width) override {
        calls.push_back("OutputVarComp");
        if (!stub_writers) Engine::OutputVarComp(precision, width);
    }
    void OutputCofEff(long precision, long width) override {
        calls.push_back("OutputCofEff");
        if (!stub_writers) Engine::OutputCofEff(precision, width);
    }
};

#endif
