// Genetic variance of the model, phenotypic variance, design and residual
// effects, x-environment effects, genetic values and relative contributions.
#include <algorithm>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"

namespace {

// Gives the position of the first name equal to id, for use as a subscript into the per-QTL
// tables. The comparison is exact, and an absent name throws a std::string instead of returning an
// index.
long QTL_index(const std::vector<std::string>& names, const std::string& id) {
    const auto it = std::find(names.begin(), names.end(), id);
    if (it == names.end()) throw "Unknown QTL \"" + id + "\" in an interaction! cross_simu::gnrt_QTL_rand_eff";
    return static_cast<long>(it - names.begin());
}

}  // namespace

// Follows the frequencies of P1P1, heterozygote and P2P2 at one locus along the cross path,
// starting from the F1 at 0, 1, 0. At the end 1 - f1 is the mean square of the additive code (1,
// 0, -1) and f1 - f1 * f1 the variance of the dominance code (0.5 or -0.5). One "F" gives 0.25,
// 0.5, 0.25, hence _coef_A 0.5 and _coef_D 0.25; a second "F" leaves f1 at 0.25, hence 0.75 and
// 0.1875.
void cross_simu::CalcuCoeff() {
    double f0 = 0.0, f1 = 1.0, f2 = 0.0;
    for (long code : _gen_code) {
        // The new frequencies go to separate variables because each formula needs the old f0, f1
        // and f2 together; they are copied back after the switch.
        double g0 = f0, g1 = f1, g2 = f2;
        switch (code) {
            case 0:
            case 10: g0 = f0 + f1 / 4.0; g1 = f1 / 2.0; g2 = f2 + f1 / 4.0; break;
            case 1: g0 = f0 + f1 / 2.0; g1 = f1 / 2.0 + f2; g2 = 0.0; break;
            case 2: g0 = 0.0; g1 = f1 / 2.0 + f0; g2 = f2 + f1 / 2.0; break;
            case -1: g0 = f0 + f1 / 2.0; g1 = 0.0; g2 = f2 + f1 / 2.0; break;
            // Two lines drawn from the homozygotes are mated: doubled haploids at 0.5 and 0.5 give
            // 0.25, 0.5, 0.25, the same as an F2.
            case 5: g0 = f0 * f0; g1 = 2.0 * f0 * f2; g2 = f2 * f2; break;
            case 3:
            case 4: break;  // frequencies of the generation before are kept
            default: throw "Invalid cross information! cross_simu::CalcuCoeff";
        }
        f0 = g0;
        f1 = g1;
        f2 = g2;
    }
    if (_gen_code.empty()) {
        _coef_A = _coef_D = 0.0;
        return;
    }
    _coef_A = 1.0 - f1;
    _coef_D = f1 - f1 * f1;
}

// Sums squared effects and x-environment variances, weighted by the coefficients of the cross
// path. It refreshes _coef_A and _coef_D first, and CalcuCtrbu later reads them from the members,
// so this has to run before it. In an F2 a QTL with A = 2 and D = 1 and no environment variance
// adds 0.5 * 4 + 0.25 * 1 = 2.25.
double cross_simu::CalcuVg() {
    CalcuCoeff();
    const double cA = _coef_A, cD = _coef_D;
    double Vg = 0.0;
    for (long q = 0; q < _QTL_num; ++q) {
        Vg += cA * (_A[q] * _A[q] + _V_AE[q]) + cD * (_D[q] * _D[q] + _V_DE[q]);
    }
    for (long p = 0; p < _epi_num; ++p) {
        // An interaction is weighted by the product of its single-locus coefficients, which treats
        // the loci as independent. In an F2 the weights are 0.25 for AA, 0.125 for AD and DA, and
        // 0.0625 for DD.
        Vg += cA * cA * (_AA[p] * _AA[p] + _V_AAE[p]) + cA * cD * (_AD[p] * _AD[p] + _V_ADE[p]) +
              cA * cD * (_DA[p] * _DA[p] + _V_DAE[p]) + cD * cD * (_DD[p] * _DD[p] + _V_DDE[p]);
    }
    for (long t = 0; t < _tri_num; ++t) {
        Vg += cA * cA * cA * (_AAA[t] * _AAA[t] + _V_AAAE[t]) + cD * cD * cD * (_DDD[t] * _DDD[t] + _V_DDDE[t]);
    }
    return Vg;
}

// Keeps the returned variance in _Vp. It belongs before gnrt_QTL_rand_eff, which adds genetic
// values to the entries of _pheno and does not size or reset them.
void cross_simu::gnrt_exp_rand_eff(double Vg) {
    _Vp = simu_shared::gnrt_exp_rand_eff(Vg, {_VEn_Vp, _VRp_Vp, _VEr_Vp, _trait_mean, _obs_num, _env_num, _rep_num,
                                              _env_indx, _rep_indx, _outlier_pos, _outlier_val, _pheno, _env_eff,
                                              _rep_eff});
}

// Draws the x-environment effects, then adds each observation's genetic value to _pheno. The seed
// is a local copy, so g_seed itself does not advance here; with GE_by_seed false the constant
// makes the draws the same in every run. A second call would add the genetic values twice.
void cross_simu::gnrt_QTL_rand_eff(bool GE_by_seed) {
    long seed = GE_by_seed ? g_seed : -2551949;
    const std::size_t E = static_cast<std::size_t>(_env_num);
    // A variance that is not positive uses no random draw, so setting one to zero shifts the draws
    // of all later effects. The order of the loops below is therefore part of the result.
    auto draw = [&](double v, std::vector<double>& row) {
        if (_env_num > 1 && v > 0.0) {
            StatFunc::gasdev_seq(seed, row, _env_num, v);
        } else if (_env_num > 1) {
            row.assign(E, 0.0);
        } else {
            // One zero keeps subscript e = 0 valid in the sums below when there is a single
            // environment.
            row.assign(1, 0.0);
        }
    };
    _AE.assign(static_cast<std::size_t>(_QTL_num), {});
    _DE.assign(static_cast<std::size_t>(_QTL_num), {});
    for (long q = 0; q < _QTL_num; ++q) {
        draw(_V_AE[q], _AE[q]);
        draw(_V_DE[q], _DE[q]);
    }
    for (auto* t : {&_AAE, &_ADE, &_DAE, &_DDE}) t->assign(static_cast<std::size_t>(_epi_num), {});
    for (long p = 0; p < _epi_num; ++p) {
        draw(_V_AAE[p], _AAE[p]);
        draw(_V_ADE[p], _ADE[p]);
        draw(_V_DAE[p], _DAE[p]);
        draw(_V_DDE[p], _DDE[p]);
    }
    _AAAE.assign(static_cast<std::size_t>(_tri_num), {});
    _DDDE.assign(static_cast<std::size_t>(_tri_num), {});
    for (long t = 0; t < _tri_num; ++t) {
        draw(_V_AAAE[t], _AAAE[t]);
        draw(_V_DDDE[t], _DDDE[t]);
    }

    // Genotype codes of every individual at every QTL, computed once:
    // P1P1 (1, -0.5), P2P2 (-1, -0.5), heterozygote (0, 0.5).
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    const std::size_t N = _popu.size();
    // Both tables hold one row of Q codes per individual, so individual i at QTL q is at i * Q +
    // q.
    std::vector<double> xa(N * Q), xd(N * Q);
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t q = 0; q < Q; ++q) {
            const chromosome& chr = _popu[i][static_cast<std::size_t>(_QTL_chr[q] - 1)];
            const long a0 = chr[0][static_cast<std::size_t>(_QTL_locus[q])];
            const long a1 = chr[1][static_cast<std::size_t>(_QTL_locus[q])];
            xa[i * Q + q] = a0 != a1 ? 0.0 : (a0 == 0 ? 1.0 : -1.0);
            xd[i * Q + q] = a0 != a1 ? 0.5 : -0.5;
        }
    }
    // Names are turned into subscripts once here, so the loop over observations does no string
    // search.
    std::vector<long> pi(static_cast<std::size_t>(_epi_num)), pj(pi.size());
    for (long p = 0; p < _epi_num; ++p) {
        pi[p] = QTL_index(_QTL_name, _epi_QTL_i[p]);
        pj[p] = QTL_index(_QTL_name, _epi_QTL_j[p]);
    }
    std::vector<long> ti(static_cast<std::size_t>(_tri_num)), tj(ti.size()), tk(ti.size());
    for (long t = 0; t < _tri_num; ++t) {
        ti[t] = QTL_index(_QTL_name, _tri_QTL_i[t]);
        tj[t] = QTL_index(_QTL_name, _tri_QTL_j[t]);
        tk[t] = QTL_index(_QTL_name, _tri_QTL_k[t]);
    }
    // Several observations may share an individual, so codes are looked up through _indi_indx.
    // With A = 2, D = 1 and no environment effect, a P1P1 individual gains 2 - 0.5 = 1.5, a
    // heterozygote 0.5 and a P2P2 individual -2.5.
    for (long o = 0; o < _obs_num; ++o) {
        const std::size_t i = static_cast<std::size_t>(_indi_indx[o]);
        const long e = _env_num > 1 ? _env_indx[o] : 0;
        const double* a = &xa[i * Q];
        const double* d = &xd[i * Q];
        double& y = _pheno[o];
        for (long q = 0; q < _QTL_num; ++q) {
            y += (_D[q] + _DE[q][e]) * d[q] + (_A[q] + _AE[q][e]) * a[q];
        }
        for (long p = 0; p < _epi_num; ++p) {
            const long u = pi[p], v = pj[p];
            // The order of the pair matters: AD multiplies the additive code of the first QTL by
            // the dominance code of the second, and DA does the reverse.
            y += (_AA[p] + _AAE[p][e]) * a[u] * a[v] + (_AD[p] + _ADE[p][e]) * a[u] * d[v] +
                 (_DA[p] + _DAE[p][e]) * d[u] * a[v] + (_DD[p] + _DDE[p][e]) * d[u] * d[v];
        }
        for (long t = 0; t < _tri_num; ++t) {
            const long u = ti[t], v = tj[t], w = tk[t];
            y += (_AAA[t] + _AAAE[t][e]) * a[u] * a[v] * a[w] + (_DDD[t] + _DDDE[t][e]) * d[u] * d[v] * d[w];
        }
    }
}

// Turns each variance term of CalcuVg into its share of Vp, using the coefficients that CalcuVg
// stored. With _coef_A 0.5, A = 2 and Vp = 8 the share is 0.5 * 4 / 8 = 0.25. Main effects enter
// squared, while x-environment terms are variances already and enter as they are.
void cross_simu::CalcuCtrbu(double Vp) {
    const double cA = _coef_A, cD = _coef_D;
    // A model without genetic variance contributes nothing (rather than 0/0).
    auto share = [Vp](double coef, double v) { return Vp == 0.0 ? 0.0 : coef * v / Vp; };
    const std::size_t Q = static_cast<std::size_t>(_QTL_num), P = static_cast<std::size_t>(_epi_num),
                      T = static_cast<std::size_t>(_tri_num);
    for (auto* v : {&_RC_A, &_RC_D, &_RC_AE, &_RC_DE}) v->assign(Q, 0.0);
    for (auto* v : {&_RC_AA, &_RC_AD, &_RC_DA, &_RC_DD, &_RC_AAE, &_RC_ADE, &_RC_DAE, &_RC_DDE}) v->assign(P, 0.0);
    for (auto* v : {&_RC_AAA, &_RC_DDD, &_RC_AAAE, &_RC_DDDE}) v->assign(T, 0.0);
    for (std::size_t q = 0; q < Q; ++q) {
        _RC_A[q] = share(cA, _A[q] * _A[q]);
        _RC_D[q] = share(cD, _D[q] * _D[q]);
        _RC_AE[q] = share(cA, _V_AE[q]);
        _RC_DE[q] = share(cD, _V_DE[q]);
    }
    for (std::size_t p = 0; p < P; ++p) {
        _RC_AA[p] = share(cA * cA, _AA[p] * _AA[p]);
        _RC_AD[p] = share(cA * cD, _AD[p] * _AD[p]);
        _RC_DA[p] = share(cD * cA, _DA[p] * _DA[p]);
        _RC_DD[p] = share(cD * cD, _DD[p] * _DD[p]);
        _RC_AAE[p] = share(cA * cA, _V_AAE[p]);
        _RC_ADE[p] = share(cA * cD, _V_ADE[p]);
        _RC_DAE[p] = share(cD * cA, _V_DAE[p]);
        _RC_DDE[p] = share(cD * cD, _V_DDE[p]);
    }
    for (std::size_t t = 0; t < T; ++t) {
        _RC_AAA[t] = share(cA * cA * cA, _AAA[t] * _AAA[t]);
        _RC_DDD[t] = share(cD * cD * cD, _DDD[t] * _DDD[t]);
        _RC_AAAE[t] = share(cA * cA * cA, _V_AAAE[t]);
        _RC_DDDE[t] = share(cD * cD * cD, _V_DDDE[t]);
    }
}
