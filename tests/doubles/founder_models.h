// The hand-written multi-parent mixed models of the tests: one that opens
// the pieces turning sampled contrasts into founder effects, one whose
// results are set by hand, one whose answers name their random factor, and
// two that record what a full model pushes and reads (one trait, and in
// several environments) and answer with planned effects.
#ifndef VARNEX_TESTS_DOUBLES_FOUNDER_MODELS_H
#define VARNEX_TESTS_DOUBLES_FOUNDER_MODELS_H

#include <cmath>
#include <string>
#include <vector>

#include "stats/mixed_model_MT.h"

namespace testdoubles {

// Opens the pieces that turn sampled contrasts into founder effects.
class OpenMT : public mixed_model_MT {
public:
    using mixed_model_MT::pair_cells;
    using mixed_model_MT::QTL_map;
    const matrix& grp_b() const { return _grp_b; }
    const matrix& grp_se() const { return _grp_se; }
    const matrix& grp_t() const { return _grp_t; }
    const matrix& grp_p() const { return _grp_p; }
    const matrix& e_raw() const { return _e; }
    long b_size() const { return static_cast<long>(_b.size()); }
};

// Results set by hand in place of a fit.
class HandMT : public mixed_model_MT {
public:
    void set_b(const vector& b, const vector& se, const vector& p) {
        _b = b;
        _b_se = se;
        _b_p = p;
        _X_c = static_cast<long>(b.size());
    }
    void set_e(const matrix& e, const matrix& se, const matrix& p) {
        _e = e;
        _e_se = se;
        _e_p = p;
    }
    const groups& homo_A() const { return _homo_A; }
    const groups& homo_D() const { return _homo_D; }
    double y_units(double v) const { return to_y_units(v); }
};

// Answers a fit with effects that name their random factor: level l of a
// group factor f is 10 f + l + 1; a by-environment factor (every second
// factor after the environments) gives 10 f + k + 1 to set k in environment 1
// and its negative in environment 2, so the interactions need no centring.
// Every SE is 0.5 and every p 1e-6; covariate k is 0.25 + k (SE 0.125, p
// 0.001 k + 0.001). Records the random factors' widths.
class NamingMT : public mixed_model_MT {
public:
    explicit NamingMT(lvector& widths) : _widths(widths) {}
    void MCMC(bool, long) override {
        _widths.assign(_Uu_c.begin(), _Uu_c.begin() + _r);
        const double u = std::ldexp(1.0, -_y_exp);
        _b.assign(static_cast<std::size_t>(_X_c), 0.0);
        _b_se = _b;
        _b_p = _b;
        _b[0] = 20.0 * u;
        for (long k = 1; k < _X_c; ++k) {
            _b[k] = (0.25 + static_cast<double>(k - 1)) * u;
            _b_se[k] = 0.125 * u;
            _b_p[k] = 0.001 * static_cast<double>(k);
        }
        _e.assign(static_cast<std::size_t>(_r), vector());
        _e_se = _e;
        _e_p = _e;
        for (long f = 0; f < _r; ++f) {
            const long c = _Uu_c[f];
            const bool by_env = f >= 1 && (f - 1) % 2 == 1;
            for (long l = 0; l < c; ++l) {
                double v = 10.0 * static_cast<double>(f) + static_cast<double>(l) + 1.0;
                if (by_env) v = (l < c / 2 ? 1.0 : -1.0) * (10.0 * static_cast<double>(f) + (l % (c / 2)) + 1.0);
                _e[f].push_back(v * u);
                _e_se[f].push_back(0.5 * u);
                _e_p[f].push_back(1e-6);
            }
        }
    }

private:
    lvector& _widths;
};

// A multi-parent model that records what the final model pushes and asks
// for, and answers with planned effects: every founder effect 1 and p 1e-6,
// every cell 0.5 and p 1e-6, the residual variance 1.
class RecordingMT : public mixed_model_MT {
public:
    struct Log {
        std::string sampler;
        long nQ = -1, nE = -1, fixed_cols = 0, random_factors = 0;
        lvector fixed_asked, random_asked, cof_asked;
    };
    explicit RecordingMT(Log& log) : _log(log) {}
    void MCMC_MP(bool, long, long nQ, long nE) override { fit("fixed", nQ, nE); }
    void MCMC_MP_random(bool, long, long nQ, long nE) override { fit("random", nQ, nE); }
    void FixedEffect(vector& eff, vector& se, vector& p, long q) const override {
        _log.fixed_asked.push_back(q);
        // Fixed pairs come last (positions below nE): their F x F cells.
        const bool pair = _log.sampler == "fixed" && q < _log.nE;
        answer(pair ? _cross * _cross : _cross, pair ? 0.5 : 1.0, eff, se, p);
    }
    void e(vector& eff, vector& se, vector& p, long pos) const override {
        _log.random_asked.push_back(pos);
        answer(_cross * _cross, 0.5, eff, se, p);
    }
    void b(double& est, double& se, double& p, long k) const override {
        _log.cof_asked.push_back(k);
        est = se = 0.1;
        p = 0.5;
    }

private:
    void fit(const char* kind, long nQ, long nE) {
        _log.sampler = kind;
        _log.nQ = nQ;
        _log.nE = nE;
        _log.fixed_cols = _X_c;
        _log.random_factors = _r;
        _b.assign(1, 20.0);
        _var_comp = {1.0};
    }
    static void answer(long n, double v, vector& eff, vector& se, vector& p) {
        eff.assign(static_cast<std::size_t>(n), v);
        se.assign(eff.size(), 0.1);
        p.assign(eff.size(), 1e-6);
    }
    Log& _log;
};

// Records what a full model pushes and reads, and answers with planned
// effects: founder effects 1, pair cells 0.5, interaction effects 0.25, all
// at p 1e-6; random factor f's level l predicted as 10 f + l; residual
// variance 1.
class RecordingEnvMT : public mixed_model_MT {
public:
    struct Log {
        std::string sampler;
        long nQ = -1, nE = -1, fixed_cols = 0;
        lvector factor_cols, fixed_asked, random_asked, cof_asked;
    };
    explicit RecordingEnvMT(Log& log) : _log(log) {}
    void MCMC_MP(bool, long, long nQ, long nE) override { fit("fixed", nQ, nE); }
    void MCMC_MP_random(bool, long, long nQ, long nE) override { fit("random", nQ, nE); }
    void FixedEffect(vector& eff, vector& se, vector& p, long q) const override {
        _log.fixed_asked.push_back(q);
        // With fixed pairs the last nE groups are the pairs.
        const bool pair = _log.sampler == "fixed" && q < _log.nE;
        answer(pair ? _cross * _cross : _cross, pair ? 0.5 : 1.0, eff, se, p);
    }
    void e(vector& eff, vector& se, vector& p, long pos) const override {
        _log.random_asked.push_back(pos);
        // Contrast columns of a factor turned into founder effects (cells).
        const long G = _cross - 1;
        const long c = _Uu_c[_r - pos];
        const long n = c % (G * G) == 0 ? c / (G * G) * _cross * _cross : c % G == 0 ? c / G * _cross : c;
        answer(n, c % (G * G) == 0 && c / (G * G) == 1 ? 0.5 : 0.25, eff, se, p);
    }
    void b(double& est, double& se, double& p, long k) const override {
        _log.cof_asked.push_back(k);
        est = se = 0.1;
        p = 0.5;
    }

private:
    void fit(const char* kind, long nQ, long nE) {
        _log.sampler = kind;
        _log.nQ = nQ;
        _log.nE = nE;
        _log.fixed_cols = _X_c;
        _log.factor_cols.assign(_Uu_c.begin(), _Uu_c.begin() + _r);
        _b.assign(1, 20.0);
        _e.assign(static_cast<std::size_t>(_r), vector());
        for (long f = 0; f < _r; ++f)
            for (long l = 0; l < _Uu_c[f]; ++l) _e[f].push_back(10.0 * f + l);
        _var_comp = {1.0};
    }
    static void answer(long n, double v, vector& eff, vector& se, vector& p) {
        eff.assign(static_cast<std::size_t>(n), v);
        se.assign(eff.size(), 0.1);
        p.assign(eff.size(), 1e-6);
    }
    Log& _log;
};

}  // namespace testdoubles

#endif
