// Individual genotype prediction of the interval engine: the genotypic value
// of every observation from the QTL effects and its expected QTL genotype, its
// split into QTL and pair contributions, the parental rows, the ordering by
// value and the report block of the highest and lowest individuals.
#include <algorithm>
#include <iomanip>
#include <sstream>
#include <unordered_map>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "engine/PredFunc.h"

using PredFunc::GenCoeff;
using PredFunc::OutputStringPlusint;
using PredFunc::SortIndiGenValTrait;

// Predicts a genotypic value for each observation and both parental rows by summing effects times
// genotype coefficients, then writes a text block per trait. The general pass runs first: it sizes
// and zeroes the tables, prepares the effects and fills the values with their QTL, pair and
// triplet parts. With several environments those results are then copied into per-environment
// tables, and the report reads both sets last. Value tables stay indexed by observation
// throughout; ordering lives in separate index lists, built only when the output share differs
// from 1.
void MCIM::IndiGenPre() {
    const bool ordered = GeneralIndiGenVal();
    if (_env_num > 1) GeneralValuesPerEnv(ordered);
    OutputIndiGenVal(g_precision, 15);
}

// Returns whether sorted index lists were built, which the per-environment step needs to know. The
// tables must be allocated before any calculation because the sums are accumulated in place, and
// the effect tables are taken only after the fixed effects have been initialised and adjusted.
bool MCIM::GeneralIndiGenVal() {
    InitGen();
    InitIndiGen();
    InitFixEff();
    AdjFixEff();
    const EffTables fixed = FixEffTables();
    CalcuParentIndiGenVal(_sg_gen_1, fixed, _sg_gen_4, _sg_gen_5, _ig_val_2);
    CalcuParentIndiGenVal(_sg_gen_2, fixed, _sg_gen_4, _sg_gen_5, _ig_val_3);
    CalcuIndiGenVal(fixed, _ig_gen_1, _ig_val_1, _ig_env_1, _ig_env_2, _ig_env_3);
    // The residual members start as copies of the predicted values and their three splits, so
    // later changes to them leave the report tables untouched.
    if (g_outresid) {
        _resid = _ig_val_1;
        _resid_QTL = _ig_env_1;
        _resid_epi = _ig_env_2;
        _resid_tri = _ig_env_3;
    }
    // At a share of 1 all observations are listed in data order, so no sorting is needed and the
    // second index list stays empty.
    const bool ordered = CommFunc::FloatNotEqual(g_IndiGenScale, 1.0);
    if (ordered) SortIndiGenVal(_ig_val_1, _ig_gen_1, _ig_val_0);
    return ordered;
}

// Must follow the general pass, whose values, parts and parental rows it copies. The observation
// tables are held once for all environments; what differs between environments is the index list
// that picks observations from them.
void MCIM::GeneralValuesPerEnv(bool ordered) {
    // A model without interaction effects gives every observation its
    // general value in its own environment too.
    _ig_val_4 = _ig_val_1;
    _ig_env_6 = _ig_env_1;
    _ig_env_7 = _ig_env_2;
    _ig_env_8 = _ig_env_3;
    std::vector<Vec> listed(static_cast<std::size_t>(_trait_num));
    for (long e = 0; e < _env_num; ++e) {
        _ig_env_4[e] = _ig_val_2;
        _ig_env_5[e] = _ig_val_3;
        if (!ordered) continue;
        // The values are gathered in the order of the environment's index list, so position p in
        // the gathered vector belongs to the observation at position p of that list. If an
        // environment holds observations 1 and 4, the vector is value 1 followed by value 4. The
        // general pass needs no gathering because its list is simply 0, 1, 2 and so on.
        for (long t = 0; t < _trait_num; ++t) {
            listed[t].clear();
            for (long i : _ig_gen_2[e][t][0]) listed[t].push_back(_ig_val_1[t][i]);
        }
        SortIndiGenVal(listed, _ig_gen_2[e], _ig_idx[e]);
    }
}

// Resets the prediction tables to zero at the sizes of the current model. The zeros matter: the
// calculations add to these cells, so a second run without this reset would add on top of the
// first.
void MCIM::InitIndiGen() {
    const std::size_t traits = static_cast<std::size_t>(_trait_num);
    _ig_names.assign(traits, {});
    _ig_gen_1.assign(traits, {});
    _ig_val_1.assign(traits, {});
    _ig_val_2.assign(traits, {});
    _ig_val_3.assign(traits, {});
    _ig_env_1.assign(traits, {});
    _ig_env_2.assign(traits, {});
    _ig_env_3.assign(traits, {});
    _ig_val_0.assign(traits, 0);
    _ig_val_4.assign(traits, {});
    _ig_env_6.assign(traits, {});
    _ig_env_7.assign(traits, {});
    _ig_env_8.assign(traits, {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t nQ = static_cast<std::size_t>(_QTL_num[t]);
        const std::size_t nE = static_cast<std::size_t>(EpiNum(t));
        const std::size_t nT = static_cast<std::size_t>(TriNum(t));
        _ig_names[t] = _data->indi_data(t);
        // Each trait has two index lists: list 0 holds observations in data order, and list 1 is
        // left empty for the sorted order.
        _ig_gen_1[t].assign(2, LVec());
        long n = 0;
        // A negative environment selects all observations, and minus the number of environments is
        // negative whenever there is at least one.
        InitGenIndx(t, -_env_num, _ig_gen_1[t][0], n);
        const std::size_t obs = static_cast<std::size_t>(n);
        _ig_val_1[t].assign(obs, 0.0);
        // A parental row holds the total in cell 0, then the QTL, the pairs and the triplets. With
        // 3 QTL, 2 pairs and 1 triplet it has 7 cells: QTL in 1 to 3, pairs in 4 and 5, the
        // triplet in 6. The calculation and the printing both rely on this layout.
        _ig_val_2[t].assign(nQ + nE + nT + 1, 0.0);
        _ig_val_3[t].assign(nQ + nE + nT + 1, 0.0);
        _ig_env_1[t].assign(nQ, Vec(obs, 0.0));
        _ig_env_2[t].assign(nE, Vec(obs, 0.0));
        _ig_env_3[t].assign(nT, Vec(obs, 0.0));
        _ig_val_0[t] = n;
    }
    // The same condition guards the filling and the printing of these tables, so with a single
    // environment they are neither sized nor read here.
    if (_env_num > 1) {
        const std::size_t envs = static_cast<std::size_t>(_env_num);
        _ig_gen_2.assign(envs, std::vector<LMat>(traits));
        _ig_idx.assign(envs, LVec(traits, 0));
        _ig_env_4.assign(envs, std::vector<Vec>(traits));
        _ig_env_5.assign(envs, std::vector<Vec>(traits));
        for (long e = 0; e < _env_num; ++e) {
            for (long t = 0; t < _trait_num; ++t) {
                const std::size_t row = static_cast<std::size_t>(_QTL_num[t] + EpiNum(t) + TriNum(t) + 1);
                _ig_gen_2[e][t].assign(2, LVec());
                InitGenIndx(t, e, _ig_gen_2[e][t][0], _ig_idx[e][t]);
                _ig_env_4[e][t].assign(row, 0.0);
                _ig_env_5[e][t].assign(row, 0.0);
            }
        }
        for (long t = 0; t < _trait_num; ++t) {
            const std::size_t obs = static_cast<std::size_t>(_ig_val_0[t]);
            _ig_val_4[t].assign(obs, 0.0);
            _ig_env_6[t].assign(static_cast<std::size_t>(_QTL_num[t]), Vec(obs, 0.0));
            _ig_env_7[t].assign(static_cast<std::size_t>(EpiNum(t)), Vec(obs, 0.0));
            _ig_env_8[t].assign(static_cast<std::size_t>(TriNum(t)), Vec(obs, 0.0));
        }
    }
}

// Collects observation indices in ascending order and reports how many were found. An environment
// no observation matches gives an empty list and a count of 0.
void MCIM::InitGenIndx(long t, long env, LVec& out, long& count) const {
    out.clear();
    const long n = _obs_num[t];
    if (env < 0) {
        out.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i) out.push_back(i);
    } else {
        // Membership is decided by comparing environment names, so the trait's environment data
        // must hold a name for each of its observations.
        const std::string name = _data->env_class()[env];
        const std::vector<std::string> envs = _data->env_data(t);
        for (long i = 0; i < n; ++i) {
            if (envs[i] == name) out.push_back(i);
        }
    }
    count = static_cast<long>(out.size());
}

// Fills one parental row per trait from the line's genotype codes. Item cells are added to and
// must start at zero, whereas cell 0 is assigned at the end from a separate sum over the same
// effects.
void MCIM::CalcuParentIndiGenVal(const std::vector<LVec>& codes, const EffTables& f,
                                 const std::vector<LMat>& pairIdx, const std::vector<LMat>& triIdx,
                                 std::vector<Vec>& out) const {
    double x = 0.0, z = 0.0, x0 = 0.0, z0 = 0.0, x1 = 0.0, z1 = 0.0, x2 = 0.0, z2 = 0.0;
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& c = codes[t];
        Vec& row = out[t];
        const long nQ = _QTL_num[t];
        // The loop runs over the effect table rather than the QTL count, so an empty table adds
        // nothing. Entry i belongs to cell 1 + i because cell 0 is the total.
        for (std::size_t i = 0; i < f.a[t].size(); ++i) {
            GenCoeff(c[i], x, z);
            row[1 + i] += f.a[t][i] * x;
        }
        for (std::size_t i = 0; i < f.d[t].size(); ++i) {
            GenCoeff(c[i], x, z);
            row[1 + i] += f.d[t][i] * z;
        }
        // A term whose table holds no entry for the item adds nothing.
        auto add = [](double& cell, const Vec& eff, std::size_t k, double coeff) {
            if (k < eff.size()) cell += eff[k] * coeff;
        };
        const long nE = EpiNum(t);
        for (long k = 0; k < nE; ++k) {
            // The index lists give the position of each member locus within the code vector, so a
            // pair reuses the codes of its loci. The order of the two members matters: the ad
            // effect takes x of the first and z of the second, and da the reverse.
            GenCoeff(c[pairIdx[t][0][k]], x0, z0);
            GenCoeff(c[pairIdx[t][1][k]], x1, z1);
            double& cell = row[1 + nQ + k];
            const std::size_t uk = static_cast<std::size_t>(k);
            add(cell, f.aa[t], uk, x0 * x1);
            add(cell, f.ad[t], uk, x0 * z1);
            add(cell, f.da[t], uk, z0 * x1);
            add(cell, f.dd[t], uk, z0 * z1);
        }
        for (long k = 0; k < TriNum(t); ++k) {
            GenCoeff(c[triIdx[t][0][k]], x0, z0);
            GenCoeff(c[triIdx[t][1][k]], x1, z1);
            GenCoeff(c[triIdx[t][2][k]], x2, z2);
            double& cell = row[1 + nQ + nE + k];
            const std::size_t uk = static_cast<std::size_t>(k);
            // Triplets carry only the all-additive and all-dominance products; mixed terms have no
            // table here.
            add(cell, f.aaa[t], uk, x0 * x1 * x2);
            add(cell, f.ddd[t], uk, z0 * z1 * z2);
        }
        // The line's value, summed as for the superior genotypes so that the
        // two predictions agree to the last bit.
        row[0] = CalcuGenVal(c, f.a[t], f.d[t], f.aa[t], f.ad[t], f.da[t], f.dd[t], pairIdx[t], f.aaa[t], f.ddd[t],
                             triIdx[t]);
    }
}

// Adds each term to the observation's total and to the part of the QTL, pair or triplet it comes
// from. The totals hold genetic terms only; the mean is printed separately in the report. The
// output tables must already be zeroed and sized by observation.
void MCIM::CalcuIndiGenVal(const EffTables& f, const std::vector<LMat>& lists, std::vector<Vec>& val,
                           std::vector<Mat>& qtl, std::vector<Mat>& pair, std::vector<Mat>& tri) const {
    // Coefficient vectors are computed once per QTL, pair and triplet for
    // every observation of the trait and read for the listed ones.
    Vec X, Z, Xi, Xj, Zi, Zj, AA, AD, DA, DD, Xl, Zl, AAA, DDD;
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& listed = lists[t][0];
        Vec& v = val[t];
        // The coefficient vector is indexed by observation, not by position in the list, so
        // unlisted observations keep their earlier values. One product goes to both sums, which
        // keeps the total equal to the sum of its parts apart from rounding.
        auto add_term = [&](Vec& part, double eff, const Vec& coeff) {
            for (long i : listed) {
                const double add = eff * coeff[i];
                v[i] += add;
                part[i] += add;
            }
        };
        for (long j = 0; j < _QTL_num[t]; ++j) {
            xA(X, t, _QTL_itvl[t][j], _QTL_pos[t][j]);
            Vec& part = qtl[t][j];
            // Read without a size check, unlike the pair and triplet effects below, so the
            // additive table needs an entry for every QTL of the trait.
            add_term(part, f.a[t][j], X);
            if (!f.d[t].empty()) {
                xD(Z, t, _QTL_itvl[t][j], _QTL_pos[t][j]);
                add_term(part, f.d[t][j], Z);
            }
        }
        // The three dominance-type tables are used together or not at all: one empty table
        // switches off all three terms for the trait's pairs.
        const bool dominance = !f.ad[t].empty() && !f.da[t].empty() && !f.dd[t].empty();
        for (long k = 0; k < EpiNum(t); ++k) {
            xA(Xi, t, _epi_itvl[t][0][k], _epi_pos[t][0][k]);
            xA(Xj, t, _epi_itvl[t][1][k], _epi_pos[t][1][k]);
            // Must come before the centring below, which overwrites Xi and Xj in place; afterwards
            // this product would be built from shifted values. The next pair computes both vectors
            // afresh, so centring does not carry over.
            inter_product(Xi, Xj, nullptr, AA);
            if (dominance) {
                xD(Zi, t, _epi_itvl[t][0][k], _epi_pos[t][0][k]);
                xD(Zj, t, _epi_itvl[t][1][k], _epi_pos[t][1][k]);
                // As in the model: the additive side centred for products.
                if (!_inter_code.identity()) {
                    InterCode::centre(_inter_code, Xi, Xi);
                    InterCode::centre(_inter_code, Xj, Xj);
                }
                MatFunc::com_pdct(Xi, Zj, AD);
                MatFunc::com_pdct(Zi, Xj, DA);
                MatFunc::com_pdct(Zi, Zj, DD);
            }
            Vec& part = pair[t][k];
            // A pair beyond the end of the additive table counts as effect 0, so its part then
            // holds only the dominance-type terms, if there are any.
            add_term(part, k < static_cast<long>(f.aa[t].size()) ? f.aa[t][k] : 0.0, AA);
            if (dominance) {
                add_term(part, f.ad[t][k], AD);
                add_term(part, f.da[t][k], DA);
                add_term(part, f.dd[t][k], DD);
            }
        }
        const bool dominance_3 = !f.ddd[t].empty();
        for (long k = 0; k < TriNum(t); ++k) {
            xA(Xi, t, _tri_itvl[t][0][k], _tri_pos[t][0][k]);
            xA(Xj, t, _tri_itvl[t][1][k], _tri_pos[t][1][k]);
            xA(Xl, t, _tri_itvl[t][2][k], _tri_pos[t][2][k]);
            inter_product(Xi, Xj, &Xl, AAA);
            if (dominance_3) {
                xD(Zi, t, _tri_itvl[t][0][k], _tri_pos[t][0][k]);
                xD(Zj, t, _tri_itvl[t][1][k], _tri_pos[t][1][k]);
                xD(Zl, t, _tri_itvl[t][2][k], _tri_pos[t][2][k]);
                MatFunc::com_pdct(Zi, Zj, DDD);
                // DDD is both an operand and the result here, so the product routine has to work
                // element by element in place.
                MatFunc::com_pdct(DDD, Zl, DDD);
            }
            Vec& part = tri[t][k];
            add_term(part, k < static_cast<long>(f.aaa[t].size()) ? f.aaa[t][k] : 0.0, AAA);
            if (dominance_3) add_term(part, f.ddd[t][k], DDD);
        }
    }
}

// The values are taken by copy, so whatever the sort does to them, the caller's tables stay in
// observation order. The report depends on that, since it looks values up by observation index.
// The index lists and counts are passed on by reference.
void MCIM::SortIndiGenVal(std::vector<Vec> val, std::vector<LMat>& lists, LVec& count) const {
    for (long t = 0; t < _trait_num; ++t) {
        SortIndiGenValTrait(val[t], lists[t][0], lists[t][1], count[t], _ig_names[t]);
    }
}

// Prints one parental row, labelled from the zero-based k, so 0 gives P1. The shown flags hide
// columns only; the total in the first column still counts the hidden items.
void MCIM::OutputParentIndiGenVal(long t, const Vec& row, long k, const LVec& qtlShown, const LVec& pairShown,
                                  const LVec& triShown, std::ostream& os, long /*precision*/, long width) const {
    const int W = static_cast<int>(width);
    const long nQ = _QTL_num[t];
    const long nE = EpiNum(t);
    OutputStringPlusint("P", k + 1, os, 12);
    os << std::setw(W) << row[0];
    for (long j = 1; j <= nQ; ++j) {
        if (qtlShown[j - 1] != 0) os << std::setw(W) << row[j];
    }
    for (long q = 0; q < nE; ++q) {
        if (pairShown[q] != 0) os << std::setw(W) << row[nQ + 1 + q];
    }
    for (long q = 0; q < TriNum(t); ++q) {
        if (triShown[q] != 0) os << std::setw(W) << row[nQ + nE + 1 + q];
    }
    os << '\n';
}

// Prints the observations at a range of positions in an index list. The start is included and the
// end is not, in both directions: ascending from 0 to 2 gives positions 0 and 1, descending from 9
// to 7 gives 9 and 8.
void MCIM::OutputOrderIndiGenVal(long t, const Vec& val, const Mat& qtl, const Mat& pair, const Mat& tri,
                                 const LVec& order, const LVec& qtlShown, const LVec& pairShown,
                                 const LVec& triShown, long from, long to, std::ostream& os, long /*precision*/,
                                 long width, bool descending) const {
    const int W = static_cast<int>(width);
    const long nQ = _QTL_num[t];
    const long nE = EpiNum(t);
    const long nT = TriNum(t);
    const long size = static_cast<long>(order.size());
    auto row = [&](long p) {
        // The list entry is the observation's own index, so name, value and all parts are read
        // with it and stay in step whatever the order.
        const long i = order[p];
        os << _ig_names[t][i] << '\t' << std::setw(W) << val[i];
        for (long j = 0; j < nQ; ++j) {
            if (qtlShown[j] != 0) os << std::setw(W) << qtl[j][i];
        }
        for (long q = 0; q < nE; ++q) {
            if (pairShown[q] != 0) os << std::setw(W) << pair[q][i];
        }
        for (long q = 0; q < nT; ++q) {
            if (triShown[q] != 0) os << std::setw(W) << tri[q][i];
        }
        os << '\n';
    };
    if (descending) {
        // An empty list reaches this with a start of -1 and prints nothing.
        if (from < 0 || from <= to) return;
        // Positions past the end of the list (a count above the list's
        // length) have no row.
        for (long p = std::min(from, size - 1); p > to && p >= 0; --p) row(p);
    } else {
        for (long p = std::max(from, 0L); p < to && p < size; ++p) row(p);
    }
}

// Builds one text block per trait with the general part first and then one part per environment.
// Traits without QTL, pairs or triplets are skipped.
void MCIM::OutputIndiGenVal(long precision, long width) {
    _indi_gen_txt.resize(static_cast<std::size_t>(_trait_num));
    const int W = static_cast<int>(width);
    const double share = g_IndiGenScale;
    const long percent = static_cast<long>(share * 100);
    // Has to agree with the flag that decided on sorting: the partial listing reads the sorted
    // list, which is filled only when the share is not 1.
    const bool full = CommFunc::FloatEqual(share, 1.0);
    for (long t = 0; t < _trait_num; ++t) {
        const long nQ = _QTL_num[t];
        const long nE = EpiNum(t);
        const long nT = TriNum(t);
        if (nQ == 0 && nE == 0 && nT == 0) continue;
        const LVec& qtlShown = _QTL_shown[t];
        const LVec& pairShown = _epi_shown[t];
        static const LVec no_triplets;
        // The empty substitute suits only a trait with no triplets, because the flags are indexed
        // up to the triplet count.
        const LVec& triShown = t < static_cast<long>(_tri_shown.size()) ? _tri_shown[t] : no_triplets;
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));

        auto header = [&](const std::string& label) {
            // The leading line break separates the full listing from the mean above it; a partial
            // listing already gets its break from the heading line. Column flags are tested
            // exactly as in the rows, which keeps headings and values aligned.
            os << std::setw(12) << (full ? "\nEntry" : "Entry") << std::setw(W) << label;
            for (long j = 0; j < nQ; ++j) {
                if (qtlShown[j] != 0) output_QTL_loc(_QTL_itvl[t][j], os, width);
            }
            for (long k = 0; k < nE; ++k) {
                if (pairShown[k] != 0) output_epi_loc(_epi_itvl[t][0][k], _epi_itvl[t][1][k], os, width);
            }
            for (long k = 0; k < nT; ++k) {
                if (triShown[k] != 0)
                    output_tri_loc(_tri_itvl[t][0][k], _tri_itvl[t][1][k], _tri_itvl[t][2][k], os, width);
            }
            os << '\n';
        };
        // One part: the parents and the ordered (or all) observations.
        const long m = static_cast<long>(static_cast<double>(_ig_val_0[t]) * share);
        // The number of rows for each end is the trait's total observation count times the share,
        // rounded down: 25 observations at 0.1 give 2. With a share of 1 both parents and all
        // listed observations are printed once instead.
        auto part = [&](const std::string& label, long n, const Vec& p1, const Vec& p2, const Vec& val,
                        const Mat& qtl, const Mat& pair, const Mat& tri, const LMat& lists) {
            if (full) {
                header(label);
                OutputParentIndiGenVal(t, p1, 0, qtlShown, pairShown, triShown, os, precision, width);
                OutputParentIndiGenVal(t, p2, 1, qtlShown, pairShown, triShown, os, precision, width);
                OutputOrderIndiGenVal(t, val, qtl, pair, tri, lists[0], qtlShown, pairShown, triShown, 0, n, os,
                                      precision, width, false);
                return;
            }
            os << "\n_for_" << percent << "%_highest_value\n";
            header(label);
            // The highest block shows only the better parent and the lowest block only the poorer
            // one. On a tie both tests fail and P2 is printed in both blocks.
            if (p1[0] > p2[0]) {
                OutputParentIndiGenVal(t, p1, 0, qtlShown, pairShown, triShown, os, precision, width);
            } else {
                OutputParentIndiGenVal(t, p2, 1, qtlShown, pairShown, triShown, os, precision, width);
            }
            // The sorted list is read from its end for the highest values and from its start for
            // the lowest. With 25 observations and 2 rows, this prints positions 24 and 23, and
            // the lowest block prints 0 and 1.
            OutputOrderIndiGenVal(t, val, qtl, pair, tri, lists[1], qtlShown, pairShown, triShown, n - 1, n - 1 - m,
                                  os, precision, width, true);
            os << "\n_for_" << percent << "%_lowest_value\n";
            header(label);
            if (p1[0] < p2[0]) {
                OutputParentIndiGenVal(t, p1, 0, qtlShown, pairShown, triShown, os, precision, width);
            } else {
                OutputParentIndiGenVal(t, p2, 1, qtlShown, pairShown, triShown, os, precision, width);
            }
            OutputOrderIndiGenVal(t, val, qtl, pair, tri, lists[1], qtlShown, pairShown, triShown, 0, m, os,
                                  precision, width, false);
        };

        os << "_individual_genotype_value" << std::setw(20) << "\n_general"
           << "Mean: " << _miu[t];
        part("G", _ig_val_0[t], _ig_val_2[t], _ig_val_3[t], _ig_val_1[t], _ig_env_1[t], _ig_env_2[t], _ig_env_3[t],
             _ig_gen_1[t]);
        if (_env_num > 1) {
            for (long e = 0; e < _env_num; ++e) {
                os << "\n\n";
                OutputStringPlusint("_environment_", e + 1, os, 20);
                // The environment's mean is its own effect added to the general mean; the rows
                // below it do not include either.
                os << "Mean: " << _env_eff[t][e] + _miu[t];
                // The value tables cover all observations of the trait, while the count and index
                // lists are those of the environment, so only its own observations are printed.
                part("G+GE" + std::to_string(e + 1), _ig_idx[e][t], _ig_env_4[e][t], _ig_env_5[e][t], _ig_val_4[t],
                     _ig_env_6[t], _ig_env_7[t], _ig_env_8[t], _ig_gen_2[e][t]);
            }
        }
        _indi_gen_txt[t] = os.str();
    }
}
