// The one mixed model of the tests that records instead of fitting: what an
// engine's full model pushes (the fixed columns and the random groups at the
// fit, the observations, the Gibbs sample size, the positions read back),
// kept in a log that outlives the model (an engine deletes the model with its
// trait), and the answers of the fit, either planned by the test or naming
// their place.
#ifndef VARNEX_TESTS_DOUBLES_RECORDING_MODEL_H
#define VARNEX_TESTS_DOUBLES_RECORDING_MODEL_H

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/mixed_model.h"

namespace testdoubles {

class RecordingModel : public mixed_model {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;

    // Planned answers: fixed column k (in push order) gets est[k], se[k] and
    // p[k] (a column past the plan 0, 0 and 1); the variance components are
    // comps, or the residual variance Ve alone when comps is empty.
    struct Plan {
        Vec est, se, p;
        double Ve = 1.0;
        Vec comps = Vec();
    };
    // Answers that name their place: fixed column k has estimate 100 + k and
    // the p-value fixed_p[k] (other_fixed_p when not given); level l of
    // random group g has prediction 10 g + l and the p-value random_p[g][l]
    // (other_random_p); variance component g is 1 + g. Standard errors are
    // 0.5 + k and 0.1 (l + 1), or the flat fixed_se and random_se when set.
    // With fixed_variances a fit that samples the variances is a failure
    // (the full models of the interval engines fit with fixed variances).
    struct Places {
        Vec fixed_p;
        std::vector<Vec> random_p;
        double other_fixed_p = 0.5, other_random_p = 0.5;
        double fixed_se = 0.0, random_se = 0.0;
        bool fixed_variances = true;
    };
    struct Log {
        Mat columns;              // fixed columns at the fit
        std::vector<Mat> groups;  // random groups at the fit, one table each
        std::vector<long> asked;  // fixed positions read back
        long gibbs_n = -1;        // Gibbs sample size of the fit
        long n = -1;              // observations at the fit
        bool sampled = false;     // whether the fit sampled the variances
    };

    // Every answer is given in the units of the observations: the model
    // keeps it on its working scale, as a fit would.
    RecordingModel(const Plan& plan, Log& log) : _planned(true), _log(log), _plan(plan) {}
    RecordingModel(const Places& places, Log& log) : _log(log), _places(places) {}
    RecordingModel(const Vec& fixed_p, const std::vector<Vec>& random_p, Log& log)
        : RecordingModel(Places{fixed_p, random_p}, log) {}

    void MCMC(bool sampleVariances, long N) override {
        _log.gibbs_n = N;
        _log.n = _n;
        _log.sampled = sampleVariances;
        _log.columns = _X;
        _log.groups.clear();
        long c = 0;
        for (long g = 0; g < _r; ++g) {
            _log.groups.emplace_back(_U.begin() + c, _U.begin() + c + _Uu_c[g]);
            c += _Uu_c[g];
        }
        if (_planned) {
            answer_plan();
            return;
        }
        if (_places.fixed_variances) {
            EXPECT_FALSE(sampleVariances);
        }
        _b.resize(_X_c);
        _b_se.resize(_X_c);
        _b_p.resize(_X_c);
        for (long k = 0; k < _X_c; ++k) {
            _b[k] = working(100.0 + k);
            _b_se[k] = working(_places.fixed_se > 0 ? _places.fixed_se : 0.5 + k);
            _b_p[k] = k < static_cast<long>(_places.fixed_p.size()) ? _places.fixed_p[k] : _places.other_fixed_p;
        }
        _e.assign(_r, Vec());
        _e_se.assign(_r, Vec());
        _e_p.assign(_r, Vec());
        for (long g = 0; g < _r; ++g)
            for (long l = 0; l < _Uu_c[g]; ++l) {
                _e[g].push_back(working(10.0 * g + l));
                _e_se[g].push_back(working(_places.random_se > 0 ? _places.random_se : 0.1 * (l + 1)));
                const bool given = g < static_cast<long>(_places.random_p.size()) &&
                                   l < static_cast<long>(_places.random_p[g].size());
                _e_p[g].push_back(given ? _places.random_p[g][l] : _places.other_random_p);
            }
        _var_comp.assign(_r + 1, 0.0);
        for (long g = 0; g <= _r; ++g) _var_comp[g] = working_var(1.0 + g);
    }
    void var_est() override {
        if (!_planned) return mixed_model::var_est();
        answer_comps();
    }
    void fixed_eff_est(bool sampled) override {
        if (!_planned) return mixed_model::fixed_eff_est(sampled);
        _b.assign(_X_c, 0.0);
        for (long k = 0; k < _X_c && k < static_cast<long>(_plan.est.size()); ++k) _b[k] = working(_plan.est[k]);
    }
    void b(double& estimate, double& se, double& p, long pos) const override {
        _log.asked.push_back(pos);
        mixed_model::b(estimate, se, p, pos);
    }

private:
    double working(double v) const { return std::ldexp(v, -y_scale_exp()); }
    double working_var(double v) const { return std::ldexp(v, -2 * y_scale_exp()); }
    void answer_plan() {
        _b.assign(_X_c, 0.0);
        _b_se.assign(_X_c, 0.0);
        _b_p.assign(_X_c, 1.0);
        for (long k = 0; k < _X_c; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            if (i < _plan.est.size()) _b[k] = working(_plan.est[i]);
            if (i < _plan.se.size()) _b_se[k] = working(_plan.se[i]);
            if (i < _plan.p.size()) _b_p[k] = _plan.p[i];
        }
        answer_comps();
    }
    void answer_comps() {
        _var_comp.clear();
        if (_plan.comps.empty()) _var_comp.push_back(working_var(_plan.Ve));
        for (double v : _plan.comps) _var_comp.push_back(working_var(v));
    }

    bool _planned = false;
    Log& _log;

protected:
    Plan _plan;
    Places _places;
};

}  // namespace testdoubles

#endif
