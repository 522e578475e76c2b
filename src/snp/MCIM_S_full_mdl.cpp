// The SNP engines' full model: one mixed model per trait with the selected
// SNPs' additive columns fixed, the individuals missing at any of them left
// out; then the variance shares and heritabilities.
#include <iostream>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "snp/MCIM_S.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"

// Fits one mixed model per trait and turns the fitted effects into variance shares. full_mdl
// resets the per-trait tables, fits the selected SNPs as fixed columns and hands the variance
// components to CalcuRC. There the order matters: ObtainRC_1D stores raw contributions in the _h2
// tables and adds their sum to _VP, the residual is added next, and CalcuRC_1D then divides the
// stored values by the finished _VP. _VP[t] therefore has to be zero when CalcuRC starts. VarComp
// is a separate route that fills the same variance tables from HeritFunc::phen_var_comp instead of
// from fitted effects.
void MCIM_S::full_mdl(long) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _QTL_num.assign(T, 0);
    _QTL_out_num.assign(T, 0);
    for (Vec* v : {&_miu, &_VP, &_VG, &_var_spare1, &_VGE, &_var_spare2, &_Ve_VP, &_h2_A_ttl}) v->assign(T, 0.0);
    for (std::vector<Vec>* v : {&_eff_A, &_se_A, &_h2_A, &_p_A}) v->assign(T, Vec());
    _QTL_eff_text.assign(T, std::string());
    _QTL_out_flag.assign(T, LVec());
    // Grown but not cleared, since the lists already in it decide which rows are left out below.
    if (_miss_QTL.size() < T) _miss_QTL.resize(T);

    for (long t = 0; t < _trait_num; ++t) {
        const long q = static_cast<long>(_QTL_SNP[t].size());
        _QTL_num[t] = q;
        if (static_cast<long>(_miss_QTL[t].size()) >= _obs_num[t]) {
            throw "No observation of trait \"" + _data->trait_name(t) +
                "\" has a genotype at every selected SNP: its effects can not be estimated!";
        }
        std::unique_ptr<mixed_model> mm(init_MLM(t, _miss_QTL[t]));
        if (q >= 1) {
            Mat X(static_cast<std::size_t>(q));
            Vec x;
            for (long i = 0; i < q; ++i) {
                // The column is built for the trait's full set of rows and then cut by the same
                // list that init_MLM received, so that its rows line up with the model's.
                xA(x, t, _QTL_SNP[t][i]);
                BackgroundModel::keep_rows(x, _miss_QTL[t], X[i]);
            }
            mm->push_back_X(X);
        }
        if (g_GibbsSmplSize != 0)
            mm->MCMC(false, g_GibbsSmplSize);
        else
            mm->jknf_test(false, true, false, _env_num);
        _miu[t] = mm->Miu();
        // A p-value of 1 means not significant until the fit fills it in. The read-back runs in
        // reverse: with q = 3, SNP 0 is at position 2 and SNP 2 at position 0.
        _eff_A[t].assign(static_cast<std::size_t>(q), 0.0);
        _se_A[t].assign(static_cast<std::size_t>(q), 0.0);
        _p_A[t].assign(static_cast<std::size_t>(q), 1.0);
        // Fixed effects are read back from the last column pushed.
        for (long i = 0; i < q; ++i) mm->b(_eff_A[t][i], _se_A[t][i], _p_A[t][i], q - 1 - i);
        Vec components;
        mm->var_cmp(components);
        CalcuRC(t, components);
    }
    OutputQTL(g_precision, 15);
}

void MCIM_S::CalcuRC(long t, Vec& components) {
    ObtainRC_1D(t);
    // The residual variance is the last component; an empty list counts as zero.
    const double Ve = components.empty() ? 0.0 : components.back();
    _VP[t] += Ve;
    // Written as a negated comparison so that a V(P) that is not a number is reported too.
    if (!(_VP[t] > 0)) {
        // A negative residual estimate can outweigh the QTL contributions; no
        // share of such a variance is meaningful.
        std::cout << "Warning: the phenotypic variance of trait \"" << _data->trait_name(t)
                  << "\" is not positive (V(P) = " << _VP[t] << "), so its heritabilities are not shown." << std::endl;
    }
    _Ve_VP[t] = HeritFunc::share(Ve, _VP[t]);
    CalcuRC_1D(t);
}

void MCIM_S::ObtainRC_1D(long t) {
    const long q = _QTL_num[t];
    const long E = _env_num;
    const bool dom = t < static_cast<long>(_eff_D.size());
    const std::size_t Q = static_cast<std::size_t>(q);
    if (_h2_A.size() <= static_cast<std::size_t>(t)) _h2_A.resize(static_cast<std::size_t>(t) + 1);
    // Zeroed first because an effect that fails the significance test below is skipped and has to
    // contribute nothing.
    _h2_A[t].assign(Q, 0.0);
    if (dom) {
        if (_h2_D.size() <= static_cast<std::size_t>(t)) _h2_D.resize(static_cast<std::size_t>(t) + 1);
        _h2_D[t].assign(Q, 0.0);
    }
    if (E >= 2) {
        if (_h2_AE.size() <= static_cast<std::size_t>(t)) _h2_AE.resize(static_cast<std::size_t>(t) + 1);
        // Slot 0 holds the mean over the environments and slots 1 to E the single environments.
        _h2_AE[t].assign(Q, Vec(static_cast<std::size_t>(E + 1), 0.0));
        if (dom) {
            if (_h2_DE.size() <= static_cast<std::size_t>(t)) _h2_DE.resize(static_cast<std::size_t>(t) + 1);
            _h2_DE[t].assign(Q, Vec(static_cast<std::size_t>(E + 1), 0.0));
        }
    }
    auto sig = [](double p) { return p < g_SL_effect; };
    // An effect's contribution is effect^2 times its code's variance.
    const double cA = CodeVarA(), cD = CodeVarD();
    double sum = 0.0;
    for (long i = 0; i < q; ++i) {
        if (sig(_p_A[t][i])) _h2_A[t][i] = _eff_A[t][i] * _eff_A[t][i] * cA;
        sum += _h2_A[t][i];
        if (dom) {
            if (sig(_p_D[t][i])) _h2_D[t][i] = _eff_D[t][i] * _eff_D[t][i] * cD;
            sum += _h2_D[t][i];
        }
        if (E >= 2) {
            for (long e = 1; e <= E; ++e) {
                if (sig(_p_AE[t][i][e - 1])) _h2_AE[t][i][e] = _eff_AE[t][i][e - 1] * _eff_AE[t][i][e - 1] * cA;
                // With E = 2 and contributions 4 and 0, slot 0 becomes 4/2 + 0/2 = 2; an
                // environment without a significant effect still counts in the divisor.
                _h2_AE[t][i][0] += _h2_AE[t][i][e] / static_cast<double>(E);
                if (dom) {
                    if (sig(_p_DE[t][i][e - 1])) _h2_DE[t][i][e] = _eff_DE[t][i][e - 1] * _eff_DE[t][i][e - 1] * cD;
                    _h2_DE[t][i][0] += _h2_DE[t][i][e] / static_cast<double>(E);
                }
            }
            sum += _h2_AE[t][i][0];
            if (dom) sum += _h2_DE[t][i][0];
        }
    }
    _VP[t] += sum;
}

void MCIM_S::CalcuRC_1D(long t) {
    const long q = _QTL_num[t];
    if (q == 0) return;
    const double VP = _VP[t];
    const bool dom = t < static_cast<long>(_eff_D.size());
    const bool env = _env_num >= 2;
    auto grow = [t](Vec& v) {
        if (v.size() <= static_cast<std::size_t>(t)) v.resize(static_cast<std::size_t>(t) + 1, 0.0);
    };
    grow(_h2_A_ttl);
    if (dom) grow(_h2_D_ttl);
    if (env) grow(_h2_AE_ttl);
    if (env && dom) grow(_h2_DE_ttl);
    for (long i = 0; i < q; ++i) {
        // Replaces the raw contribution by its share in place, so a second call without
        // ObtainRC_1D in between would divide twice.
        _h2_A[t][i] = HeritFunc::share(_h2_A[t][i], VP);
        _h2_A_ttl[t] += _h2_A[t][i];
        if (dom) {
            _h2_D[t][i] = HeritFunc::share(_h2_D[t][i], VP);
            _h2_D_ttl[t] += _h2_D[t][i];
        }
        if (env) {
            for (double& h : _h2_AE[t][i]) h = HeritFunc::share(h, VP);
            // Slot 0 is already the mean over the environments; adding the other slots as well
            // would count the interaction again.
            _h2_AE_ttl[t] += _h2_AE[t][i][0];
            if (dom) {
                for (double& h : _h2_DE[t][i]) h = HeritFunc::share(h, VP);
                _h2_DE_ttl[t] += _h2_DE[t][i][0];
            }
        }
    }
}

void MCIM_S::VarComp(long t) {
    double VG, VGE, Ve;
    HeritFunc::phen_var_comp(*_data, t, _rep_num, _env_num, VG, VGE, Ve);
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Only grows the tables, so values of other traits survive a call for one trait.
    for (Vec* v : {&_VP, &_VG, &_VGE, &_Ve_VP})
        if (v->size() < T) v->resize(T, 0.0);
    _VP[t] = VG + VGE + Ve;
    _VG[t] = HeritFunc::share(VG, _VP[t]);
    _VGE[t] = HeritFunc::share(VGE, _VP[t]);
    _Ve_VP[t] = HeritFunc::share(Ve, _VP[t]);
}
