// A mixed model that records what an engine's full model pushes and reads
// back: its "fit" gives every fixed column, in push order, the planned
// estimate, standard error and p-value, and the planned residual variance.
#ifndef VARNEX_TESTS_DOMINANCE_RECORDING_MODEL_H
#define VARNEX_TESTS_DOMINANCE_RECORDING_MODEL_H

#include <vector>

#include "stats/mixed_model.h"

class RecordingModel : public mixed_model {
public:
    struct Plan {
        std::vector<double> est, se, p;
        double Ve = 1.0;
    };
    struct Log {
        std::vector<std::vector<double>> columns;  // fixed columns at the fit
        std::vector<long> asked;                   // positions read back
        long gibbs_n = -1;
    };
    RecordingModel(const Plan& plan, Log& log) : _plan(plan), _log(log) {}

    void MCMC(bool, long N) override {
        _log.gibbs_n = N;
        _log.columns = _X;
        const std::size_t n = static_cast<std::size_t>(_X_c);
        _b.assign(_plan.est.begin(), _plan.est.begin() + n);
        _b_se.assign(_plan.se.begin(), _plan.se.begin() + n);
        _b_p.assign(_plan.p.begin(), _plan.p.begin() + n);
        _var_comp = {_plan.Ve};
    }
    void b(double& estimate, double& se, double& p, long pos) const override {
        _log.asked.push_back(pos);
        mixed_model::b(estimate, se, p, pos);
    }

private:
    Plan _plan;
    Log& _log;
};

#endif
