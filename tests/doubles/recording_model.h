// The one mixed model of the engine tests that records instead of fitting:
// what an engine's full model pushes (the fixed columns and the random groups
// at the fit, the Gibbs sample size, the positions read back), kept in a log
// that outlives the model (an engine deletes the model with its trait), and
// the answers of the fit, either planned by the test or naming their place.
#ifndef VARNEX_TESTS_DOUBLES_RECORDING_MODEL_H
#define VARNEX_TESTS_DOUBLES_RECORDING_MODEL_H

#include <gtest/gtest.h>

#include <vector>

#include "stats/mixed_model.h"

namespace testdoubles {

class RecordingModel : public mixed_model {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;

    // Planned answers: fixed column k (in push order) gets est[k], se[k] and
    // p[k]; the residual variance is Ve.
    struct Plan {
        Vec est, se, p;
        double Ve = 1.0;
    };
    struct Log {
        Mat columns;              // fixed columns at the fit
        std::vector<Mat> groups;  // random groups at the fit, one table each
        std::vector<long> asked;  // fixed positions read back
        long gibbs_n = -1;        // Gibbs sample size of the fit
    };

    // The answers of the plan, for Gibbs sampling and for the jackknife
    // estimates.
    RecordingModel(const Plan& plan, Log& log) : _planned(true), _plan(plan), _log(log) {}
    // Answers that name their place: fixed column k has estimate 100 + k,
    // SE 0.5 + k and the p-value fixed_p[k] (0.5 when not given); level l of
    // random group g has prediction 10 g + l, SE 0.1 (l + 1) and the p-value
    // random_p[g][l] (0.5); variance component g is 1 + g. Variances are
    // never sampled (the full models fit with fixed variances).
    RecordingModel(const Vec& fixed_p, const std::vector<Vec>& random_p, Log& log)
        : _fixed_p(fixed_p), _random_p(random_p), _log(log) {}

    void MCMC(bool sampleVariances, long N) override {
        _log.gibbs_n = N;
        _log.columns = _X;
        _log.groups.clear();
        long c = 0;
        for (long g = 0; g < _r; ++g) {
            _log.groups.emplace_back(_U.begin() + c, _U.begin() + c + _Uu_c[g]);
            c += _Uu_c[g];
        }
        if (_planned) {
            const std::size_t n = static_cast<std::size_t>(_X_c);
            _b.assign(_plan.est.begin(), _plan.est.begin() + n);
            _b_se.assign(_plan.se.begin(), _plan.se.begin() + n);
            _b_p.assign(_plan.p.begin(), _plan.p.begin() + n);
            _var_comp = {_plan.Ve};
            return;
        }
        EXPECT_FALSE(sampleVariances);
        _b.resize(_X_c);
        _b_se.resize(_X_c);
        _b_p.resize(_X_c);
        for (long k = 0; k < _X_c; ++k) {
            _b[k] = 100.0 + k;
            _b_se[k] = 0.5 + k;
            _b_p[k] = k < static_cast<long>(_fixed_p.size()) ? _fixed_p[k] : 0.5;
        }
        _e.assign(_r, Vec());
        _e_se.assign(_r, Vec());
        _e_p.assign(_r, Vec());
        for (long g = 0; g < _r; ++g)
            for (long l = 0; l < _Uu_c[g]; ++l) {
                _e[g].push_back(10.0 * g + l);
                _e_se[g].push_back(0.1 * (l + 1));
                const bool given = g < static_cast<long>(_random_p.size()) && l < static_cast<long>(_random_p[g].size());
                _e_p[g].push_back(given ? _random_p[g][l] : 0.5);
            }
        _var_comp.assign(_r + 1, 0.0);
        for (long g = 0; g <= _r; ++g) _var_comp[g] = 1.0 + g;
    }
    void var_est() override {
        if (!_planned) return mixed_model::var_est();
        _var_comp = {_plan.Ve};
    }
    void fixed_eff_est(bool sampled) override {
        if (!_planned) return mixed_model::fixed_eff_est(sampled);
        _b = Vec(_plan.est.begin(), _plan.est.begin() + _X_c);
    }
    void b(double& estimate, double& se, double& p, long pos) const override {
        _log.asked.push_back(pos);
        mixed_model::b(estimate, se, p, pos);
    }

private:
    bool _planned = false;
    Plan _plan;
    Vec _fixed_p;
    std::vector<Vec> _random_p;
    Log& _log;
};

}  // namespace testdoubles

#endif
