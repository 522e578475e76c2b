// Individual genotype prediction of the SNP engines: the genotypic value of
// every observation row (rows without a trait value included) with the share
// of each QTL, pair and triplet, the ranked individuals, and the
// "_individual_genotype_value" block.
#include <iomanip>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S.h"

void MCIM_S::InitGenIndx(long, long env, LVec& rows, long& n) const {
    rows.clear();
    if (env < 0) {
        for (long r = 0; r < _indi_num; ++r) rows.push_back(r);
    } else {
        const std::vector<std::string> envs = _data->env_data();
        const std::vector<std::string> classes = _data->env_class();
        for (long r = 0; r < _indi_num && r < static_cast<long>(envs.size()); ++r)
            if (envs[r] == classes[env]) rows.push_back(r);
    }
    n = static_cast<long>(rows.size());
}

void MCIM_S::InitIndiGen() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t N = static_cast<std::size_t>(_indi_num);
    _indi_names.assign(T, _data->indi_data());
    _pre_indi_name = _data->indi_data_prediction();
    _indi_idx.assign(T, LMat(2));
    _indi_idx_pre.assign(T, LMat(2));
    _indi_cnt.assign(T, 0);
    _indi_cnt_pre.assign(T, 0);
    _indi_val.assign(T, Vec(N, 0.0));
    _indi_P1_val.assign(T, Vec());
    _indi_P2_val.assign(T, Vec());
    _indi_QTL_val.assign(T, Mat());
    _indi_epi_val.assign(T, Mat());
    _indi_tri_val.assign(T, Mat());
    const std::size_t E = static_cast<std::size_t>(_env_num);
    if (_env_num >= 2) {
        _indi_idx_env.assign(E, std::vector<LMat>(T, LMat(2)));
        _indi_idx_pre_env.assign(E, std::vector<LMat>(T, LMat(2)));
        _indi_cnt_env.assign(E, LVec(T, 0));
        _indi_cnt_pre_env.assign(E, LVec(T, 0));
        _indi_P1_val_env.assign(E, std::vector<Vec>(T));
        _indi_P2_val_env.assign(E, std::vector<Vec>(T));
    }
    _indi_val_env.assign(T, Vec());
    _indi_QTL_val_env.assign(T, Mat());
    _indi_epi_val_env.assign(T, Mat());
    _indi_tri_val_env.assign(T, Mat());
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t q = static_cast<std::size_t>(_QTL_num[t]);
        const std::size_t p = static_cast<std::size_t>(EpiNum(t));
        const std::size_t r3 = static_cast<std::size_t>(TriNum(t));
        InitGenIndx(t, -1, _indi_idx[t][0], _indi_cnt[t]);
        InitGenIndx(t, -1, _indi_idx_pre[t][0], _indi_cnt_pre[t]);
        _indi_P1_val[t].assign(1 + q + p + r3, 0.0);
        _indi_P2_val[t].assign(1 + q + p + r3, 0.0);
        _indi_QTL_val[t].assign(q, Vec(N, 0.0));
        _indi_epi_val[t].assign(p, Vec(N, 0.0));
        _indi_tri_val[t].assign(r3, Vec(N, 0.0));
        for (long e = 0; _env_num >= 2 && e < _env_num; ++e) {
            InitGenIndx(t, e, _indi_idx_env[e][t][0], _indi_cnt_env[e][t]);
            InitGenIndx(t, e, _indi_idx_pre_env[e][t][0], _indi_cnt_pre_env[e][t]);
            _indi_P1_val_env[e][t].assign(1 + q + p + r3, 0.0);
            _indi_P2_val_env[e][t].assign(1 + q + p + r3, 0.0);
        }
        const std::size_t n = static_cast<std::size_t>(_indi_cnt[t]);
        _indi_val_env[t].assign(n, 0.0);
        _indi_QTL_val_env[t].assign(q, Vec(n, 0.0));
        _indi_epi_val_env[t].assign(p, Vec(n, 0.0));
        _indi_tri_val_env[t].assign(r3, Vec(n, 0.0));
    }
}

void MCIM_S::CalcuParentIndiGenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                                   const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA,
                                   const Tab& DDD, const IdxTab& triIdx, Tab& out) const {
    double x = 0, z = 0, x1 = 0, z1 = 0, x2 = 0, z2 = 0;
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& c = codes[t];
        const long q = _QTL_num[t], p = EpiNum(t);
        Vec& o = out[t];
        double total = 0.0;
        auto add = [&](std::size_t at, double term) {
            o[at] += term;
            total += term;
        };
        for (std::size_t i = 0; i < A[t].size(); ++i) {
            SnpGenCoeff(c[i], x, z);
            add(1 + i, A[t][i] * x);
        }
        for (std::size_t i = 0; i < D[t].size(); ++i) {
            SnpGenCoeff(c[i], x, z);
            add(1 + i, D[t][i] * z);
        }
        auto pair = [&](const Vec& eff, bool d0, bool d1) {
            for (std::size_t k = 0; k < eff.size(); ++k) {
                SnpGenCoeff(c[pairIdx[t][0][k]], x, z);
                SnpGenCoeff(c[pairIdx[t][1][k]], x1, z1);
                add(1 + q + k, eff[k] * (d0 ? z : x) * (d1 ? z1 : x1));
            }
        };
        pair(AA[t], false, false);
        pair(AD[t], false, true);
        pair(DA[t], true, false);
        pair(DD[t], true, true);
        auto triplet = [&](const Vec& eff, bool d) {
            for (std::size_t k = 0; k < eff.size(); ++k) {
                SnpGenCoeff(c[triIdx[t][0][k]], x, z);
                SnpGenCoeff(c[triIdx[t][1][k]], x1, z1);
                SnpGenCoeff(c[triIdx[t][2][k]], x2, z2);
                add(1 + q + p + k, eff[k] * (d ? z * z1 * z2 : x * x1 * x2));
            }
        };
        triplet(AAA[t], false);
        triplet(DDD[t], true);
        o[0] = total;
    }
}

void MCIM_S::CalcuIndiGenVal(const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                             const Tab& DD, const Tab& AAA, const Tab& DDD, const IdxTab& rows, Tab& val, ETab& qtl,
                             ETab& epi, ETab& tri) const {
    Vec xa, xd, xa1, xd1, xa2, xd2;
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& R = rows[t][0];
        for (long i = 0; i < _QTL_num[t]; ++i) {
            const long s = _QTL_SNP[t][i];
            xA_predict(xa, t, s);
            xd.clear();
            xD_predict(xd, t, s);
            const bool dom = !xd.empty() && !D[t].empty();
            for (long r : R) {
                double term = A[t][i] * xa[r];
                if (dom) term += D[t][i] * xd[r];
                val[t][r] += term;
                qtl[t][i][r] += term;
            }
        }
        for (long k = 0; k < EpiNum(t); ++k) {
            xA_predict(xa, t, _epi_SNP[t][0][k]);
            xA_predict(xa1, t, _epi_SNP[t][1][k]);
            // As in the model: pair products of centred codes.
            InterCentre(xa);
            InterCentre(xa1);
            xd.clear();
            xd1.clear();
            xD_predict(xd, t, _epi_SNP[t][0][k]);
            xD_predict(xd1, t, _epi_SNP[t][1][k]);
            DomCentre(xd);
            DomCentre(xd1);
            const bool dom = !xd.empty() && !xd1.empty();
            auto at = [](const Tab& tab, long t, long k) {
                return static_cast<long>(tab[t].size()) > k ? tab[t][k] : 0.0;
            };
            for (long r : R) {
                double term = at(AA, t, k) * xa[r] * xa1[r];
                if (dom)
                    term += at(AD, t, k) * xa[r] * xd1[r] + at(DA, t, k) * xd[r] * xa1[r] +
                            at(DD, t, k) * xd[r] * xd1[r];
                val[t][r] += term;
                epi[t][k][r] += term;
            }
        }
        for (long k = 0; k < TriNum(t); ++k) {
            xA_predict(xa, t, _tri_SNP[t][0][k]);
            xA_predict(xa1, t, _tri_SNP[t][1][k]);
            xA_predict(xa2, t, _tri_SNP[t][2][k]);
            InterCentre(xa);
            InterCentre(xa1);
            InterCentre(xa2);
            xd.clear();
            xd1.clear();
            xd2.clear();
            xD_predict(xd, t, _tri_SNP[t][0][k]);
            xD_predict(xd1, t, _tri_SNP[t][1][k]);
            xD_predict(xd2, t, _tri_SNP[t][2][k]);
            const bool dom = !xd.empty() && !xd1.empty() && !xd2.empty() && !DDD[t].empty();
            for (long r : R) {
                double term = (static_cast<long>(AAA[t].size()) > k ? AAA[t][k] : 0.0) * xa[r] * xa1[r] * xa2[r];
                if (dom) term += DDD[t][k] * xd[r] * xd1[r] * xd2[r];
                val[t][r] += term;
                tri[t][k][r] += term;
            }
        }
    }
}

void MCIM_S::SplitIndiGenVal(const Tab& val, const IdxTab& rows, Tab& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), Vec());
    for (long t = 0; t < _trait_num; ++t)
        for (long r : rows[t][0]) out[t].push_back(val[t][r]);
}

void MCIM_S::SortIndiGenVal(Tab val, IdxTab& rows, LVec& cnt) const {
    for (long t = 0; t < _trait_num; ++t) {
        rows[t].resize(2);
        PredFunc::SortIndiGenValTrait(val[t], rows[t][0], rows[t][1], cnt[t], _pre_indi_name);
    }
}

void MCIM_S::IndiGenPre() {
    InitGen();
    InitIndiGen();
    InitFixEff();
    AdjFixEff();
    CalcuParentIndiGenVal(_gen_P1, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA,
                          _eff_DDD, _tri_gen_idx, _indi_P1_val);
    CalcuParentIndiGenVal(_gen_P2, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA,
                          _eff_DDD, _tri_gen_idx, _indi_P2_val);
    CalcuIndiGenVal(_eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _eff_AAA, _eff_DDD, _indi_idx, _indi_val,
                    _indi_QTL_val, _indi_epi_val, _indi_tri_val);
    if (g_outresid) {
        _resid_gen = _indi_val;
        _resid_QTL = _indi_QTL_val;
        _resid_epi = _indi_epi_val;
        _resid_tri = _indi_tri_val;
    }
    _indi_val_all = _indi_val;
    _indi_idx_all = _indi_idx;
    SortIndiGenVal(_indi_val, _indi_idx, _indi_cnt);

    if (_env_num > 1) {
        const std::size_t T = static_cast<std::size_t>(_trait_num);
        // Written row by row below: one entry per row of the trait.
        _indi_val_env_all.assign(T, Vec());
        for (long t = 0; t < _trait_num; ++t) _indi_val_env_all[t].assign(_indi_val_env[t].size(), 0.0);
        _indi_idx_env_all.assign(static_cast<std::size_t>(_env_num), std::vector<LMat>());
        InitRandEff();
        AdjRandEff();
        Tab A, D, AA, AD, DA, DD, AAA, DDD, values;
        for (long e = 0; e < _env_num; ++e) {
            GetEnvEffects(e, A, D, AA, AD, DA, DD, AAA, DDD);
            CalcuParentIndiGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx,
                                  _indi_P1_val_env[e]);
            CalcuParentIndiGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx,
                                  _indi_P2_val_env[e]);
            CalcuIndiGenVal(A, D, AA, AD, DA, DD, AAA, DDD, _indi_idx_env[e], _indi_val_env, _indi_QTL_val_env,
                            _indi_epi_val_env, _indi_tri_val_env);
            if (g_outresid) {
                _resid_gen_env = _indi_val_env;
                _resid_QTL_env = _indi_QTL_val_env;
                _resid_epi_env = _indi_epi_val_env;
                _resid_tri_env = _indi_tri_val_env;
            }
            _indi_idx_env_all[e] = _indi_idx_env[e];
            for (long t = 0; t < _trait_num; ++t)
                for (long r : _indi_idx_env[e][t][0]) _indi_val_env_all[t][r] = _indi_val_env[t][r];
            SplitIndiGenVal(_indi_val_env, _indi_idx_env[e], values);
            SortIndiGenVal(values, _indi_idx_env[e], _indi_cnt_env[e]);
        }
    }
    OutputIndiGenVal(g_precision, 15);
}

// ---------------------------------------------------------------- the block

void MCIM_S::OutputParentIndiGenVal(long t, const Vec& values, long parent, const LVec& qtlFlag,
                                    const LVec& epiFlag, const LVec& triFlag, std::ostream& os, long,
                                    long width) const {
    const int W = static_cast<int>(width);
    const long q = _QTL_num[t], p = EpiNum(t);
    os << std::setw(12) << ("P" + std::to_string(parent + 1)) << std::setw(W) << values[0];
    for (std::size_t i = 0; i < qtlFlag.size(); ++i)
        if (qtlFlag[i]) os << std::setw(W) << values[1 + i];
    for (std::size_t k = 0; k < epiFlag.size(); ++k)
        if (epiFlag[k]) os << std::setw(W) << values[1 + q + k];
    for (std::size_t k = 0; k < triFlag.size(); ++k)
        if (triFlag[k]) os << std::setw(W) << values[1 + q + p + k];
    os << "\n";
}

namespace {

// Positions of a listing: descending from `from` down to above `to` (never
// below 0), ascending from `from` up to below `to` (never past the end).
template <class F>
void positions(long from, long to, long size, bool descending, F row) {
    if (descending) {
        for (long k = from; k > to && k >= 0; --k)
            if (k < size) row(k);
    } else {
        for (long k = from < 0 ? 0 : from; k < to && k < size; ++k) row(k);
    }
}

}  // namespace

void MCIM_S::OutputOrderIndiGenVal(long, const Vec& val, const Mat& qtl, const Mat& epi, const Mat& tri,
                                   const LVec& order, const LVec& qtlFlag, const LVec& epiFlag, const LVec& triFlag,
                                   long from, long to, std::ostream& os, long, long width, bool descending) const {
    const int W = static_cast<int>(width);
    positions(from, to, static_cast<long>(order.size()), descending, [&](long k) {
        const long r = order[k];
        os << _pre_indi_name[r] << "\t" << std::setw(W) << val[r];
        for (std::size_t i = 0; i < qtlFlag.size() && i < qtl.size(); ++i)
            if (qtlFlag[i]) os << std::setw(W) << qtl[i][r];
        for (std::size_t i = 0; i < epiFlag.size() && i < epi.size(); ++i)
            if (epiFlag[i]) os << std::setw(W) << epi[i][r];
        for (std::size_t i = 0; i < triFlag.size() && i < tri.size(); ++i)
            if (triFlag[i]) os << std::setw(W) << tri[i][r];
        os << "\n";
    });
}

void MCIM_S::OutputOrderIndiGenValPre(long, const Vec& val, const LVec& order, const LVec&, const LVec&,
                                      const LVec&, long from, long to, std::ostream& os, long, long width,
                                      bool descending) const {
    positions(from, to, static_cast<long>(order.size()), descending, [&](long k) {
        const long r = order[k];
        os << _pre_indi_name[r] << "\t" << std::setw(static_cast<int>(width)) << val[r] << "\n";
    });
}

void MCIM_S::OutputIndiGenVal(long precision, long width) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _indi_pre_text.assign(T, std::string());
    const int W = static_cast<int>(width);
    const bool all = CommFunc::FloatEqual(g_IndiGenScale, 1.0);
    const long pct = static_cast<long>(g_IndiGenScale * 100.0);
    const LVec none;
    for (long t = 0; t < _trait_num; ++t) {
        const long q = _QTL_num[t], p = EpiNum(t), r3 = TriNum(t);
        if (q == 0 && p == 0 && r3 == 0) continue;
        const LVec& qf = t < static_cast<long>(_QTL_out_flag.size()) ? _QTL_out_flag[t] : none;
        const LVec& ef = t < static_cast<long>(_epi_out_flag.size()) ? _epi_out_flag[t] : none;
        const LVec& tf = t < static_cast<long>(_tri_out_flag.size()) ? _tri_out_flag[t] : none;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        auto labels = [&] {
            for (std::size_t i = 0; i < qf.size(); ++i)
                if (qf[i]) output_QTL_loc(_QTL_SNP[t][i], os, width);
            for (std::size_t k = 0; k < ef.size(); ++k)
                if (ef[k]) output_epi_loc(_epi_SNP[t][0][k], _epi_SNP[t][1][k], os, width);
            for (std::size_t k = 0; k < tf.size(); ++k)
                if (tf[k]) output_tri_loc(_tri_SNP[t][0][k], _tri_SNP[t][1][k], _tri_SNP[t][2][k], os, width);
            os << "\n";
        };
        auto head = [&](long env) {
            os << std::setw(12) << "Entry";
            if (env == 0)
                os << std::setw(W) << "G";
            else
                PredFunc::OutputStringPlusint("G+GE", env, os, width);
            labels();
        };
        const long n = _indi_cnt[t];
        const long m = static_cast<long>(static_cast<double>(n) * g_IndiGenScale);
        // One listing: parents and ranked individuals of the values given.
        auto listing = [&](long env, const Vec& P1, const Vec& P2, const Vec& val, const Mat& qv, const Mat& ev,
                           const Mat& tv, const LMat& idx, long count) {
            if (all) {
                os << std::setw(12) << "\nEntry";
                if (env == 0)
                    os << std::setw(W) << "G";
                else
                    PredFunc::OutputStringPlusint("G+GE", env, os, width);
                labels();
                OutputParentIndiGenVal(t, P1, 0, qf, ef, tf, os, precision, width);
                OutputParentIndiGenVal(t, P2, 1, qf, ef, tf, os, precision, width);
                OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[0], qf, ef, tf, 0, count, os, precision, width, false);
                return;
            }
            os << "\n_for_" << pct << "%_highest_value\n";
            head(env);
            if (P1[0] > P2[0])
                OutputParentIndiGenVal(t, P1, 0, qf, ef, tf, os, precision, width);
            else
                OutputParentIndiGenVal(t, P2, 1, qf, ef, tf, os, precision, width);
            OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[1], qf, ef, tf, count - 1, count - 1 - m, os, precision,
                                  width, true);
            os << "\n_for_" << pct << "%_lowest_value\n";
            head(env);
            if (P2[0] > P1[0])
                OutputParentIndiGenVal(t, P1, 0, qf, ef, tf, os, precision, width);
            else
                OutputParentIndiGenVal(t, P2, 1, qf, ef, tf, os, precision, width);
            if (env == 0) os << "\n";
            OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[0], qf, ef, tf, 0, env == 0 ? m : std::min(m, count), os,
                                  precision, width, false);
        };
        os << "_individual_genotype_value" << std::setw(20) << "\n_general" << "Mean: " << _miu[t];
        listing(0, _indi_P1_val[t], _indi_P2_val[t], _indi_val[t], _indi_QTL_val[t], _indi_epi_val[t],
                _indi_tri_val[t], _indi_idx[t], n);
        for (long e = 1; _env_num > 1 && e <= _env_num; ++e) {
            const double eff = t < static_cast<long>(_env_eff.size()) && e - 1 < static_cast<long>(_env_eff[t].size())
                                   ? _env_eff[t][e - 1]
                                   : 0.0;
            os << "\n\n" << std::setw(20) << ("_environment_" + std::to_string(e)) << "Mean: " << _miu[t] + eff;
            listing(e, _indi_P1_val_env[e - 1][t], _indi_P2_val_env[e - 1][t], _indi_val_env[t],
                    _indi_QTL_val_env[t], _indi_epi_val_env[t], _indi_tri_val_env[t], _indi_idx_env[e - 1][t],
                    _indi_cnt_env[e - 1][t]);
        }
        if (g_indi_pre_all) {
            os << "\n\n\n_prediction_genotype_values:\n";
            if (_env_num <= 1) {
                OutputOrderIndiGenValPre(t, _indi_val_all[t], _indi_idx_all[t][0], qf, ef, tf, 0, _indi_cnt_pre[t],
                                         os, precision, width, false);
            } else {
                for (long e = 0; e < _env_num; ++e)
                    OutputOrderIndiGenValPre(t, _indi_val_env_all[t], _indi_idx_env_all[e][t][0], qf, ef, tf, 0,
                                             _indi_cnt_pre_env[e][t], os, precision, width, false);
            }
        }
        _indi_pre_text[t] = os.str();
    }
}
