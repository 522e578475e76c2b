// An engine whose mixed model is the recording one (doubles/recording_model.h),
// for the tests of the engines' full models.
#ifndef VARNEX_TESTS_DOUBLES_RECORDED_ENGINE_H
#define VARNEX_TESTS_DOUBLES_RECORDED_ENGINE_H

#include <string>
#include <vector>

#include "doubles/recording_model.h"
#include "engine/MCIM.h"
#include "stats/mixed_model.h"

namespace testdoubles {

// How the recording model answers: as the test planned (plan), or naming
// their place (fixed_p, random_p; see RecordingModel).
enum class Answers { planned, by_place };

// Planned answers: the model gets the mean and the method of the full
// model. Answers by place: the model is pushed as the engine pushes its own
// (mean, replication blocks, environments). The model is deleted with the
// trait, so what it saw and the variance components are kept at the
// heritability step (CalcuRC). With stub_writers the variance and covariate
// sections are only recorded, not written. setup() gives the engine one
// trait of n observations (1, 2, ..., n) and no QTL; add_qtl() sets QTL by
// hand.
template <class Engine, Answers answers = Answers::planned>
class Recorded : public Engine {
public:
    using Vec = std::vector<double>;

    explicit Recorded(data* d) : MCIM(d, nullptr) {}
    RecordingModel::Plan plan;
    Vec fixed_p;
    std::vector<Vec> random_p;
    bool stub_writers = false;
    RecordingModel::Log log;   // the last fit
    RecordingModel::Log seen;  // the fit of the trait at its heritability step
    Vec var_comp;
    std::vector<std::string> calls;
    std::vector<Vec> rc_components;

    mixed_model* init_MLM(long t) override {
        if constexpr (answers == Answers::planned) {
            auto* m = new RecordingModel(plan, log);
            m->import_data(this->_Y[t]);
            m->push_back_X(this->_X_mean[t]);
            m->set_method(5, 1, 1);
            return m;
        } else {
            auto* m = new RecordingModel(fixed_p, random_p, log);
            m->import_data(this->_Y[t]);
            m->push_back_X(this->_X_mean[t]);
            if (this->_data->blocks_in_obs()) m->push_back_U(this->_X_rep[t]);
            if (this->_env_num > 1) m->push_back_U(this->_X_env[t]);
            return m;
        }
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

    void setup(long n_obs) {
        this->_trait_num = 1;
        this->_rep_num = 1;
        this->_env_num = 1;
        Vec y(static_cast<std::size_t>(n_obs));
        for (long i = 0; i < n_obs; ++i) y[i] = 1.0 + i;
        this->_Y = {y};
        this->_X_mean = {{Vec(y.size(), 1.0)}};
        this->_QTL_itvl.resize(1);
        this->_QTL_pos.resize(1);
        this->_QTL_range.assign(1, std::vector<Vec>(2));
    }
    void add_qtl(long itvl, double pos, double left, double right) {
        this->_QTL_itvl[0].push_back(itvl);
        this->_QTL_pos[0].push_back(pos);
        this->_QTL_range[0][0].push_back(left);
        this->_QTL_range[0][1].push_back(right);
    }
    void add_qtl(long itvl, double pos) { add_qtl(itvl, pos, pos, pos + 1); }
};

template <class Engine>
using RecordedByPlace = Recorded<Engine, Answers::by_place>;

}  // namespace testdoubles

#endif
