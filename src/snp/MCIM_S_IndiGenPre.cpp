// Individual genotype prediction of the SNP engines: the genotypic value of
// every observation row (rows without a trait value included) with the share
// of each QTL, pair and triplet, the ranked individuals, and the
// "_individual_genotype_value" block.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S.h"

// Adds up effect times genotype code for each observation row, keeping a total and the share of
// each QTL, pair and triplet, then ranks the rows and formats them as one text per trait.
// IndiGenPre drives it: InitIndiGen sizes and zeroes the tables, the parents and rows are valued,
// the rows are sorted, and OutputIndiGenVal fills _indi_pre_text. With two or more environments
// the same steps run again with each environment's effects. The value tables are indexed by
// observation row and only added to, so they must be zeroed before a run; the index lists hold row
// numbers and carry the ranking.
void MCIM_S::obs_rows(long n, long env, const std::vector<std::string>& envs,
                      const std::vector<std::string>& classes, LVec& rows, long& count) {
    rows.clear();
    // A negative env selects all n rows in their natural order, so position k in the list is also
    // row k. SortIndiGenVal gets the general totals uncut because of this.
    if (env < 0) {
        for (long r = 0; r < n; ++r) rows.push_back(r);
    } else {
        // Rows past the end of envs have no environment to compare and are left out. With envs
        // {E1, E2, E1} and class E1 the list becomes {0, 2} and count 2.
        for (long r = 0; r < n && r < static_cast<long>(envs.size()); ++r)
            if (envs[r] == classes[env]) rows.push_back(r);
    }
    count = static_cast<long>(rows.size());
}

// The trait is ignored, so every trait gets the same rows. For env below 0 an empty environment
// list is passed, as obs_rows does not read it then.
void MCIM_S::InitGenIndx(long, long env, LVec& rows, long& n) const {
    obs_rows(_indi_num, env, env < 0 ? std::vector<std::string>() : _data->env_data(), _data->env_class(), rows, n);
}

// Every trait shares the names that InitIndiGen loads, so it has to run before any sorting or
// listing.
const std::vector<std::string>& MCIM_S::indi_names(long) const { return _pre_indi_name; }

void MCIM_S::pred_xA(Vec& x, long t, long snp) const { xA_predict(x, t, snp); }

// The caller empties x first and takes an x that is still empty to mean that there is no dominance
// column for this SNP.
void MCIM_S::pred_xD(Vec& x, long t, long snp) const { xD_predict(x, t, snp); }

void MCIM_S::InitIndiGen() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t N = static_cast<std::size_t>(_indi_num);
    _pre_indi_name = _data->indi_data_prediction();
    // Each trait has two lists: [0] starts as the selected rows in natural order, and [1] is
    // handed to the sort as its second list.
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
    // These have no environment dimension: a row carries one environment label, so the rows of all
    // environments can share one table per trait.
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
        // Slot 0 is the parent's total, followed by the QTLs, the pairs and the triplets. With 2
        // QTLs, 1 pair and 1 triplet there are 5 slots, the pair in slot 3 and the triplet in slot
        // 4. OutputParentIndiGenVal reads by the same offsets.
        _indi_P1_val[t].assign(1 + q + p + r3, 0.0);
        _indi_P2_val[t].assign(1 + q + p + r3, 0.0);
        _indi_QTL_val[t].assign(q, Vec(N, 0.0));
        _indi_epi_val[t].assign(p, Vec(N, 0.0));
        _indi_tri_val[t].assign(r3, Vec(N, 0.0));
        // The per-environment tables were sized only for two or more environments, so the loop
        // condition repeats that test to keep from indexing empty tables.
        for (long e = 0; _env_num >= 2 && e < _env_num; ++e) {
            InitGenIndx(t, e, _indi_idx_env[e][t][0], _indi_cnt_env[e][t]);
            InitGenIndx(t, e, _indi_idx_pre_env[e][t][0], _indi_cnt_pre_env[e][t]);
            _indi_P1_val_env[e][t].assign(1 + q + p + r3, 0.0);
            _indi_P2_val_env[e][t].assign(1 + q + p + r3, 0.0);
        }
        // The count comes from the call with env -1 and so equals the number of all rows. The
        // environment tables can therefore be indexed by row number, not by position within an
        // environment.
        const std::size_t n = static_cast<std::size_t>(_indi_cnt[t]);
        _indi_val_env[t].assign(n, 0.0);
        _indi_QTL_val_env[t].assign(q, Vec(n, 0.0));
        _indi_epi_val_env[t].assign(p, Vec(n, 0.0));
        _indi_tri_val_env[t].assign(r3, Vec(n, 0.0));
    }
}

// Each out[t] must already have its 1 + QTLs + pairs + triplets slots, since parent_parts writes
// to slot 0 without resizing. The split is off, so dominance codes are 0 and 1.
void MCIM_S::CalcuParentIndiGenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                                   const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA,
                                   const Tab& DDD, const IdxTab& triIdx, Tab& out) const {
    for (long t = 0; t < _trait_num; ++t)
        parent_parts(t, codes[t], A[t], D[t], AA[t], AD[t], DA[t], DD[t], pairIdx[t], AAA[t], DDD[t], triIdx[t], false,
                     out[t]);
}

// The value returned by genotype_terms becomes the total in slot 0, and the vector itself is
// passed along for the single terms that are printed beside that total.
void MCIM_S::parent_parts(long t, const LVec& c, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD,
                          const Vec& DA, const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                          const LMat& triIdx, bool split, Vec& o) const {
    // The dominance coefficient of the split: -0.5 for a homozygote, +0.5
    // for the heterozygote; else 0 and 1. Pair dominance codes are these,
    // not centred on the design's share of heterozygotes as in CalcuGenVal:
    // the parents head the rows of the individual block, whose values carry
    // dominance terms only where the engine supplies prediction columns (no
    // single-trait one does), so a homozygous parent has none either and
    // equals any row of its genotype.
    o[0] = genotype_terms(c, A, D, AA, AD, DA, DD, pairIdx, AAA, DDD, triIdx, split ? 0.5 : 0.0, false, _QTL_num[t],
                          EpiNum(t), &o);
}

// Only the rows listed in rows[t][0] change, and their terms are added to what val, qtl, epi and
// tri hold. Calling it twice with the same rows and no reset would double their values.
void MCIM_S::CalcuIndiGenVal(const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                             const Tab& DD, const Tab& AAA, const Tab& DDD, const IdxTab& rows, Tab& val, ETab& qtl,
                             ETab& epi, ETab& tri) const {
    for (long t = 0; t < _trait_num; ++t)
        indi_values(t, A[t], D[t], AA[t], AD[t], DA[t], DD[t], AAA[t], DDD[t], rows[t][0], val[t], qtl[t], epi[t],
                    tri[t]);
}

void MCIM_S::indi_values(long t, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD, const Vec& DA,
                         const Vec& DD, const Vec& AAA, const Vec& DDD, const LVec& R, Vec& val, Mat& qtl, Mat& epi,
                         Mat& tri) const {
    Vec xa, xd, xa1, xd1, xa2, xd2;
    // An effect vector that is empty or too short counts as 0 for that term. A, D and DDD are
    // indexed directly instead, so A needs an entry for each QTL, and D and DDD must be either
    // empty or complete.
    auto at = [](const Vec& eff, long k) { return static_cast<long>(eff.size()) > k ? eff[k] : 0.0; };
    for (long i = 0; i < _QTL_num[t]; ++i) {
        const long s = _QTL_SNP[t][i];
        pred_xA(xa, t, s);
        // Without the clear, a column left over from the previous QTL could pass for this one's if
        // pred_xD supplies nothing.
        xd.clear();
        pred_xD(xd, t, s);
        const bool dom = !xd.empty() && !D.empty();
        for (long r : R) {
            // QTL terms use the codes as predicted, not centred. With A = 2, xa = 1, D = 0.5 and
            // xd = 1 the row gains 2.5, both in its total and in the share of this QTL.
            double term = A[i] * xa[r];
            if (dom) term += D[i] * xd[r];
            val[r] += term;
            qtl[i][r] += term;
        }
    }
    for (long k = 0; k < EpiNum(t); ++k) {
        pred_xA(xa, t, _epi_SNP[t][0][k]);
        pred_xA(xa1, t, _epi_SNP[t][1][k]);
        // As in the model: pair products of centred codes.
        InterCentre(xa);
        // Centring takes the whole column, not just the rows in R, so a row has the same centred
        // code whichever environment is being valued.
        InterCentre(xa1);
        xd.clear();
        xd1.clear();
        pred_xD(xd, t, _epi_SNP[t][0][k]);
        pred_xD(xd1, t, _epi_SNP[t][1][k]);
        DomCentre(xd);
        DomCentre(xd1);
        // Both SNPs need a dominance column, or the pair keeps its AA term alone. The effect
        // vectors need no test here because the lookup gives 0 for absent ones.
        const bool dom = !xd.empty() && !xd1.empty();
        for (long r : R) {
            double term = at(AA, k) * xa[r] * xa1[r];
            // AD joins the additive code of the first SNP with the dominance code of the second,
            // and DA the reverse, so the order of the two SNPs in _epi_SNP matters.
            if (dom) term += at(AD, k) * xa[r] * xd1[r] + at(DA, k) * xd[r] * xa1[r] + at(DD, k) * xd[r] * xd1[r];
            val[r] += term;
            epi[k][r] += term;
        }
    }
    for (long k = 0; k < TriNum(t); ++k) {
        pred_xA(xa, t, _tri_SNP[t][0][k]);
        pred_xA(xa1, t, _tri_SNP[t][1][k]);
        pred_xA(xa2, t, _tri_SNP[t][2][k]);
        InterCentre(xa);
        InterCentre(xa1);
        InterCentre(xa2);
        xd.clear();
        xd1.clear();
        xd2.clear();
        pred_xD(xd, t, _tri_SNP[t][0][k]);
        pred_xD(xd1, t, _tri_SNP[t][1][k]);
        pred_xD(xd2, t, _tri_SNP[t][2][k]);
        // DDD is tested here, unlike the pair effects, because it is indexed directly below.
        // Triplets have only the AAA and DDD terms, no mixed ones.
        const bool dom = !xd.empty() && !xd1.empty() && !xd2.empty() && !DDD.empty();
        for (long r : R) {
            double term = at(AAA, k) * xa[r] * xa1[r] * xa2[r];
            if (dom) term += DDD[k] * xd[r] * xd1[r] * xd2[r];
            val[r] += term;
            tri[k][r] += term;
        }
    }
}

// Packs the values of the listed rows so that out[t][k] belongs to rows[t][0][k]. Totals {5, 7, 9,
// 4} with rows {1, 3} give {7, 4}. It has to run before the sort reorders those rows.
void MCIM_S::SplitIndiGenVal(const Tab& val, const IdxTab& rows, Tab& out) const {
    // The caller reuses one table for all environments, so the values of the previous one are
    // dropped first.
    out.assign(static_cast<std::size_t>(_trait_num), Vec());
    for (long t = 0; t < _trait_num; ++t)
        for (long r : rows[t][0]) out[t].push_back(val[t][r]);
}

// Entry k of val[t] must belong to entry k of rows[t][0]. val is taken by value, so the caller's
// table stays indexed by row, which the listings need when they look up val[order[k]].
void MCIM_S::SortIndiGenVal(Tab val, IdxTab& rows, LVec& cnt) const {
    for (long t = 0; t < _trait_num; ++t) {
        rows[t].resize(2);
        PredFunc::SortIndiGenValTrait(val[t], rows[t][0], rows[t][1], cnt[t], indi_names(t));
    }
}

// The order matters: tables are sized before anything is added, unsorted copies are taken before
// the sort, and the text is written last, when both the general and the environment results are
// ready.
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
    // Copied before the sort, so that the prediction list in OutputIndiGenVal prints the rows in
    // their natural order.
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
        // Each pass values only the rows of environment e, with that environment's effects, and
        // adds them to tables shared by all passes.
        for (long e = 0; e < _env_num; ++e) {
            GetEnvEffects(e, A, D, AA, AD, DA, DD, AAA, DDD);
            CalcuParentIndiGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx,
                                  _indi_P1_val_env[e]);
            CalcuParentIndiGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx,
                                  _indi_P2_val_env[e]);
            CalcuIndiGenVal(A, D, AA, AD, DA, DD, AAA, DDD, _indi_idx_env[e], _indi_val_env, _indi_QTL_val_env,
                            _indi_epi_val_env, _indi_tri_val_env);
            // Each pass overwrites these copies with the shared tables as filled so far, so after
            // the last pass they hold the rows of all environments.
            if (g_outresid) {
                _resid_gen_env = _indi_val_env;
                _resid_QTL_env = _indi_QTL_val_env;
                _resid_epi_env = _indi_epi_val_env;
                _resid_tri_env = _indi_tri_val_env;
            }
            // Like the general list, this is kept before SortIndiGenVal reorders the environment's
            // rows.
            _indi_idx_env_all[e] = _indi_idx_env[e];
            for (long t = 0; t < _trait_num; ++t)
                for (long r : _indi_idx_env[e][t][0]) _indi_val_env_all[t][r] = _indi_val_env[t][r];
            // The environment's rows are not 0, 1, 2 and so on, so their values are packed to line
            // up with the index list before sorting.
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
    // The total covers all terms, also those whose flags are off, so the printed columns need not
    // add up to it.
    os << std::setw(12) << ("P" + std::to_string(parent + 1)) << std::setw(W) << values[0];
    // Flag lists may run on past their entries (a second writer's flags).
    const long r3 = TriNum(t);
    // A flag that is off skips the column but not the slot: flags {1, 0, 1} print values[1] and
    // values[3].
    for (long i = 0; i < q && i < static_cast<long>(qtlFlag.size()); ++i)
        if (qtlFlag[i]) os << std::setw(W) << values[1 + i];
    for (long k = 0; k < p && k < static_cast<long>(epiFlag.size()); ++k)
        if (epiFlag[k]) os << std::setw(W) << values[1 + q + k];
    for (long k = 0; k < r3 && k < static_cast<long>(triFlag.size()); ++k)
        if (triFlag[k]) os << std::setw(W) << values[1 + q + p + k];
    os << "\n";
}

namespace {

// Positions of a listing: descending from `from` down to above `to` (never
// below 0), ascending from `from` up to below `to` (never past the end).
template <class F>
void positions(long from, long to, long size, bool descending, F row) {
    if (descending) {
        // From 9 down to above 6 visits 9, 8 and 7. The test against 0 matters when more rows are
        // asked for than exist, as `to` then falls below -1.
        for (long k = from; k > to && k >= 0; --k)
            if (k < size) row(k);
    } else {
        for (long k = from < 0 ? 0 : from; k < to && k < size; ++k) row(k);
    }
}

}  // namespace

void MCIM_S::OutputOrderIndiGenVal(long t, const Vec& val, const Mat& qtl, const Mat& epi, const Mat& tri,
                                   const LVec& order, const LVec& qtlFlag, const LVec& epiFlag, const LVec& triFlag,
                                   long from, long to, std::ostream& os, long, long width, bool descending) const {
    const int W = static_cast<int>(width);
    const std::vector<std::string>& names = indi_names(t);
    positions(from, to, static_cast<long>(order.size()), descending, [&](long k) {
        // The position gives a row number, and names, totals and shares are all looked up by that
        // row, for environment listings too.
        const long r = order[k];
        os << names[r] << "\t" << std::setw(W) << val[r];
        // The columns follow the same flags in the same order as the labels in indi_listing; a
        // change to one must be made in the other or headings and values drift apart.
        for (std::size_t i = 0; i < qtlFlag.size() && i < qtl.size(); ++i)
            if (qtlFlag[i]) os << std::setw(W) << qtl[i][r];
        for (std::size_t i = 0; i < epiFlag.size() && i < epi.size(); ++i)
            if (epiFlag[i]) os << std::setw(W) << epi[i][r];
        for (std::size_t i = 0; i < triFlag.size() && i < tri.size(); ++i)
            if (triFlag[i]) os << std::setw(W) << tri[i][r];
        os << "\n";
    });
}

// Prints just the name and the total. The trait and the flags are not used.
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
    const LVec none;
    for (long t = 0; t < _trait_num; ++t) {
        const long q = _QTL_num[t], p = EpiNum(t), r3 = TriNum(t);
        // A trait without any QTL, pair or triplet keeps the empty text assigned above.
        if (q == 0 && p == 0 && r3 == 0) continue;
        // A trait beyond the end of the flag lists gets an empty one, so its totals are printed
        // without columns for single terms.
        const LVec& qf = t < static_cast<long>(_QTL_out_flag.size()) ? _QTL_out_flag[t] : none;
        const LVec& ef = t < static_cast<long>(_epi_out_flag.size()) ? _epi_out_flag[t] : none;
        const LVec& tf = t < static_cast<long>(_tri_out_flag.size()) ? _tri_out_flag[t] : none;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
        const long n = _indi_cnt[t];
        // The cast cuts the fraction: 25 rows at a scale of 0.1 give 2. The number comes from all
        // rows of the trait and is used for the environment listings as well.
        const long m = static_cast<long>(static_cast<double>(n) * g_IndiGenScale);
        os << "_individual_genotype_value" << std::setw(20) << "\n_general" << "Mean: " << _miu[t];
        indi_listing(os, t, 0, {_indi_P1_val[t], _indi_P2_val[t]}, _indi_val[t], _indi_QTL_val[t], _indi_epi_val[t],
                     _indi_tri_val[t], _indi_idx[t], n, m, {qf, ef, tf}, true, precision, width);
        // e counts from 1 because 0 marks the general listing in indi_listing, so the environment
        // tables are read at e - 1.
        for (long e = 1; _env_num > 1 && e <= _env_num; ++e) {
            // An environment without a stored effect counts as 0, which leaves the general mean in
            // its heading.
            const double eff = t < static_cast<long>(_env_eff.size()) && e - 1 < static_cast<long>(_env_eff[t].size())
                                   ? _env_eff[t][e - 1]
                                   : 0.0;
            os << "\n\n" << std::setw(20) << ("_environment_" + std::to_string(e)) << "Mean: " << _miu[t] + eff;
            indi_listing(os, t, e, {_indi_P1_val_env[e - 1][t], _indi_P2_val_env[e - 1][t]}, _indi_val_env[t],
                         _indi_QTL_val_env[t], _indi_epi_val_env[t], _indi_tri_val_env[t], _indi_idx_env[e - 1][t],
                         _indi_cnt_env[e - 1][t], m, {qf, ef, tf}, false, precision, width);
        }
        if (g_indi_pre_all) {
            os << "\n\n\n_prediction_genotype_values:\n";
            if (_env_num <= 1) {
                OutputOrderIndiGenValPre(t, _indi_val_all[t], _indi_idx_all[t][0], qf, ef, tf, 0, _indi_cnt_pre[t],
                                         os, precision, width, false);
            } else {
                // The rows come out grouped by environment, and in natural order within each
                // group.
                for (long e = 0; e < _env_num; ++e)
                    OutputOrderIndiGenValPre(t, _indi_val_env_all[t], _indi_idx_env_all[e][t][0], qf, ef, tf, 0,
                                             _indi_cnt_pre_env[e][t], os, precision, width, false);
            }
        }
        _indi_pre_text[t] = os.str();
    }
}

void MCIM_S::indi_listing(std::ostream& os, long t, long env, const Parents& parents, const Vec& val, const Mat& qv,
                          const Mat& ev, const Mat& tv, const LMat& idx, long count, long m, const Flags& flags,
                          bool gap, long precision, long width) const {
    const int W = static_cast<int>(width);
    const LVec &qf = flags.qtl, &ef = flags.epi, &tf = flags.tri;
    const Vec &P1 = parents.P1, &P2 = parents.P2;
    const long q = _QTL_num[t], p = EpiNum(t), r3 = TriNum(t);
    // One heading per flagged term, under the same limits as the value columns, so that each
    // heading stands above its own values.
    auto labels = [&] {
        for (long i = 0; i < q && i < static_cast<long>(qf.size()); ++i)
            if (qf[i]) output_QTL_loc(_QTL_SNP[t][i], os, width);
        for (long k = 0; k < p && k < static_cast<long>(ef.size()); ++k)
            if (ef[k]) output_epi_loc(_epi_SNP[t][0][k], _epi_SNP[t][1][k], os, width);
        for (long k = 0; k < r3 && k < static_cast<long>(tf.size()); ++k)
            if (tf[k]) output_tri_loc(_tri_SNP[t][0][k], _tri_SNP[t][1][k], _tri_SNP[t][2][k], os, width);
        os << "\n";
    };
    auto head = [&](const char* entry) {
        os << std::setw(12) << entry;
        if (env == 0)
            os << std::setw(W) << "G";
        else
            PredFunc::OutputStringPlusint("G+GE", env, os, width);
        labels();
    };
    // P1's row (parent 0) or P2's.
    auto parent = [&](bool first) {
        OutputParentIndiGenVal(t, first ? P1 : P2, first ? 0 : 1, qf, ef, tf, os, precision, width);
    };
    // At a scale of 1 the highest and lowest listings would both hold every row, so one listing
    // with both parents is written in the order of idx[0].
    if (CommFunc::FloatEqual(g_IndiGenScale, 1.0)) {
        head("\nEntry");
        parent(true);
        parent(false);
        OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[0], qf, ef, tf, 0, count, os, precision, width, false);
        return;
    }
    const long pct = static_cast<long>(g_IndiGenScale * 100.0);
    // Equal totals show P2 in both listings.
    os << "\n_for_" << pct << "%_highest_value\n";
    head("Entry");
    // Only the parent with the larger total heads the highest listing, and the other heads the
    // lowest. With totals 3.2 for P1 and 1.5 for P2, P1 is shown here and P2 below.
    parent(P1[0] > P2[0]);
    // Reads idx[1] backwards from its last entry: 10 rows with m = 3 print positions 9, 8 and 7.
    OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[1], qf, ef, tf, count - 1, count - 1 - m, os, precision, width,
                          true);
    os << "\n_for_" << pct << "%_lowest_value\n";
    head("Entry");
    parent(P2[0] > P1[0]);
    if (gap) os << "\n";
    // m is a share of all rows and can exceed the rows of one environment. With 100 rows at a
    // scale of 0.5, m is 50, and an environment of 40 rows lists all 40.
    OutputOrderIndiGenVal(t, val, qv, ev, tv, idx[0], qf, ef, tf, 0, std::min(m, count), os, precision, width, false);
}
