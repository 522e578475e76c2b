// Superior genotype prediction of the interval engine: genotypic values of the
// parental lines and the search for the best and worst inbred line that can be
// assembled from the QTL genotypes.
#include <iomanip>
#include <limits>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "engine/MCIM.h"
#include "engine/PredFunc.h"

using PredFunc::GenCoeff;
using PredFunc::OutputQTLGen;
using PredFunc::OutputStringPlusint;

// Turns per-locus genotype codes and effect estimates into genotypic values, then searches locus
// by locus for the inbred line with the highest or lowest value. SupGenPre drives the run: InitGen
// lays out the codes, InitFixEff and AdjFixEff shape and filter the effects, and the parents and
// both superior lines are then valued through CalcuGenVal and printed by OutputSupGen. The _sg_*
// members are the shared state, with the code, interval and position lists of a trait running
// parallel. Pair and triplet effects reach their loci through index matrices, so those indices
// must stay valid for the code lists.
double MCIM::CalcuGenVal(const LVec& codes, const Vec& a, const Vec& d, const Vec& aa, const Vec& ad,
                         const Vec& da, const Vec& dd, const LMat& pairIdx, const Vec& aaa, const Vec& ddd,
                         const LMat& triIdx) {
    double x = 0.0, z = 0.0;
    double value = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        GenCoeff(codes[i], x, z);
        value += a[i] * x;
    }
    for (std::size_t i = 0; i < d.size(); ++i) {
        GenCoeff(codes[i], x, z);
        value += d[i] * z;
    }
    double x0 = 0.0, z0 = 0.0, x1 = 0.0, z1 = 0.0, x2 = 0.0, z2 = 0.0;
    // Reloads the shared coefficients for pair k, whose two loci stand in rows 0 and 1 of pairIdx.
    // The four pair loops use the same column numbering, and an empty effect list skips its loop,
    // so pairIdx is then never read.
    auto pair_coeff = [&](std::size_t k) {
        GenCoeff(codes[pairIdx[0][k]], x0, z0);
        GenCoeff(codes[pairIdx[1][k]], x1, z1);
    };
    for (std::size_t k = 0; k < aa.size(); ++k) {
        pair_coeff(k);
        value += aa[k] * x0 * x1;
    }
    for (std::size_t k = 0; k < ad.size(); ++k) {
        pair_coeff(k);
        // Row order matters here: ad takes x from the first locus and z from the second, while da
        // below takes them the other way round.
        value += ad[k] * x0 * z1;
    }
    for (std::size_t k = 0; k < da.size(); ++k) {
        pair_coeff(k);
        value += da[k] * z0 * x1;
    }
    for (std::size_t k = 0; k < dd.size(); ++k) {
        pair_coeff(k);
        value += dd[k] * z0 * z1;
    }
    auto triplet_coeff = [&](std::size_t k) {
        GenCoeff(codes[triIdx[0][k]], x0, z0);
        GenCoeff(codes[triIdx[1][k]], x1, z1);
        GenCoeff(codes[triIdx[2][k]], x2, z2);
    };
    for (std::size_t k = 0; k < aaa.size(); ++k) {
        triplet_coeff(k);
        value += aaa[k] * x0 * x1 * x2;
    }
    for (std::size_t k = 0; k < ddd.size(); ++k) {
        triplet_coeff(k);
        value += ddd[k] * z0 * z1 * z2;
    }
    return value;
}

MCIM::EffTables MCIM::FixEffTables() const { return {_a, _d, _aa, _ad, _da, _dd, _aaa, _ddd}; }

// Values one line for every trait. codes, pairIdx, triIdx and the tables in f are all indexed by
// trait, so each needs at least _trait_num entries, even if an entry is an empty list.
void MCIM::CalcuParentGenVal(const std::vector<LVec>& codes, const EffTables& f, const std::vector<LMat>& pairIdx,
                             const std::vector<LMat>& triIdx, Vec& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        out[t] = CalcuGenVal(codes[t], f.a[t], f.d[t], f.aa[t], f.ad[t], f.da[t], f.dd[t], pairIdx[t], f.aaa[t],
                             f.ddd[t], triIdx[t]);
    }
}

// Improves one locus at a time while the others keep their current codes. Pair and triplet terms
// make the better code at one locus depend on the rest, hence the repeated sweeps. With larger
// set, a locus at code 0 with u = 3 and w = 5 moves to 1 and val becomes 5; the next sweep tries 0
// again, gets 3, and restores 1 and 5. A trait without loci keeps the value 0.
void MCIM::SupLinePre(const std::vector<LVec>& start, const EffTables& f, const std::vector<LMat>& pairIdx,
                      const std::vector<LMat>& triIdx, Vec& val, std::vector<LVec>& gen, bool larger) const {
    // A fixed number of sweeps: each visit keeps the better homozygote, so
    // the line settles within a few sweeps for any effect pattern.
    constexpr int SWEEPS = 10;
    val.assign(static_cast<std::size_t>(_trait_num), 0.0);
    gen = start;
    for (long t = 0; t < _trait_num; ++t) {
        // A reference, so each trial code written below is seen by value() at once and the final
        // codes are left in gen.
        LVec& c = gen[t];
        const std::size_t loci = _sg_gen_1[t].size();
        auto value = [&]() {
            return CalcuGenVal(c, f.a[t], f.d[t], f.aa[t], f.ad[t], f.da[t], f.dd[t], pairIdx[t], f.aaa[t],
                               f.ddd[t], triIdx[t]);
        };
        for (int sweep = 0; sweep < SWEEPS; ++sweep) {
            for (std::size_t i = 0; i < loci; ++i) {
                const long g = c[i];
                const double u = value();
                // Flips 0 to 1 and 1 to 0; a locus marked 3 by an earlier visit is tried as 0.
                c[i] = (g + 1) % 2;
                const double w = value();
                val[t] = w;
                // The tie is tested before the direction, so a locus whose two trials differ only
                // by rounding is marked 3 instead of being given a preferred parent.
                if (CommFunc::FloatEqual(u, w)) {
                    c[i] = 3;
                } else if (larger ? !(w > u) : !(u > w)) {
                    // The trial lost, so both the code and the value recorded just above must go
                    // back; otherwise val would describe a line that gen does not hold.
                    c[i] = g;
                    val[t] = u;
                }
            }
        }
    }
}

// Compares the value of a code with the best so far and returns the code to keep. A tie gives 3
// and a worse value gives the opposite homozygote, both leaving best unchanged; only a better
// value is stored. With larger set, code 1, val 2 and best 3.5, the result is 0 and best stays
// 3.5.
long MCIM::DetermQTLGenSL(long code, double val, double& best, bool larger) {
    if (CommFunc::FloatEqual(val, best)) return 3;
    if (larger ? best > val : val > best) return (code + 1) % 2;
    best = val;
    return code;
}

// Rebuilds the prediction loci from the QTL lists, with the first parent coded 0 throughout. The
// interval and position lists are copied because PredLocus may append to them, which must not
// alter the QTL lists themselves.
void MCIM::InitGen() {
    const std::size_t traits = static_cast<std::size_t>(_trait_num);
    _sg_QTL_itvl = _QTL_itvl;
    _sg_QTL_pos = _QTL_pos;
    _sg_QTL_itvl.resize(traits);
    _sg_QTL_pos.resize(traits);
    _sg_gen_1.assign(traits, LVec());
    for (std::size_t t = 0; t < traits; ++t) {
        const std::size_t n = static_cast<std::size_t>(_QTL_num[t]);
        _sg_gen_1[t].assign(n, 0);
        _sg_QTL_itvl[t].resize(n);
        // A QTL without a position is never taken for a pair or triplet locus.
        _sg_QTL_pos[t].resize(n, std::numeric_limits<double>::quiet_NaN());
    }
    ParentGenCodes();
}

// Returns the index of the locus at this interval and position, appending it if absent: with three
// loci present, a new one gets index 3. InitGen must have run first. Appending does not extend
// _sg_gen_2 and _sg_gen_3, so ParentGenCodes has to be called again before those are used with the
// new index.
long MCIM::PredLocus(long t, long itvl, double pos) {
    LVec& codes = _sg_gen_1[t];
    LVec& itvls = _sg_QTL_itvl[t];
    Vec& places = _sg_QTL_pos[t];
    for (std::size_t u = 0; u < codes.size(); ++u) {
        if (itvls[u] == itvl && CommFunc::FloatEqual(places[u], pos)) return static_cast<long>(u);
    }
    // The three lists grow together, since one index is used to read all of them.
    codes.push_back(0);
    itvls.push_back(itvl);
    places.push_back(pos);
    return static_cast<long>(codes.size()) - 1;
}

// Sizes both lists from _sg_gen_1, giving every locus code 1 in the second and code 2 in the
// third, including loci added by PredLocus.
void MCIM::ParentGenCodes() {
    const std::size_t traits = static_cast<std::size_t>(_trait_num);
    _sg_gen_2.assign(traits, LVec());
    _sg_gen_3.assign(traits, LVec());
    for (std::size_t t = 0; t < traits; ++t) {
        _sg_gen_2[t].assign(_sg_gen_1[t].size(), 1);
        _sg_gen_3[t].assign(_sg_gen_1[t].size(), 2);
    }
}

void MCIM::InitFixEff() {
    const std::size_t traits = static_cast<std::size_t>(_trait_num);
    // Every table is walked per trait, so an engine without a kind gets one
    // empty list per trait.
    for (std::vector<Vec>* table : {&_d, &_aa, &_ad, &_da, &_dd, &_aaa, &_ddd}) {
        // Only a wholly empty table is filled, so estimates already present survive. _a is left
        // out because AdjFixEff requires it to match the QTL lists exactly.
        if (table->empty()) table->resize(traits);
    }
    // These are the pair and triplet index matrices handed to CalcuGenVal. An empty entry suffices
    // only for a trait without such effects.
    if (_sg_gen_4.empty()) _sg_gen_4.resize(traits);
    if (_sg_gen_5.empty()) _sg_gen_5.resize(traits);
    if (_epi_shown.empty()) _epi_shown.resize(traits);
    if (_tri_shown.empty()) _tri_shown.resize(traits);
}

// Zeroes the insignificant estimates in the member tables themselves, so it must come before any
// valuation, and later readers of these tables see the zeros too.
void MCIM::AdjFixEff() {
    // The predictions read one additive effect per QTL and a p-value for
    // every estimate; tables of another shape would be read out of bounds.
    const char* const misfit = "Effect tables do not fit the QTL lists! MCIM::AdjFixEff";
    // Both outer sizes are checked first because the loop below indexes both lists by trait.
    if (static_cast<long>(_a.size()) != _trait_num || static_cast<long>(_QTL_num.size()) != _trait_num) throw misfit;
    for (long t = 0; t < _trait_num; ++t) {
        if (static_cast<long>(_a[t].size()) != _QTL_num[t]) throw misfit;
    }
    // An effect that is not significant predicts nothing. A NaN p-value
    // counts as not significant, as in the effect tables of the report.
    const double level = g_SL_effect;
    auto adjust = [level, misfit](std::vector<Vec>& est, const std::vector<Vec>& p) {
        for (std::size_t t = 0; t < est.size(); ++t) {
            // An empty estimate list needs no p-values. The test on p.size() comes first so that
            // p[t] is not read past the end.
            if (!est[t].empty() && (t >= p.size() || p[t].size() != est[t].size())) throw misfit;
            for (std::size_t i = 0; i < est[t].size(); ++i) {
                if (!(p[t][i] <= level)) est[t][i] = 0.0;
            }
        }
    };
    adjust(_a, _a_p);
    adjust(_d, _d_p);
    adjust(_aa, _aa_p);
    adjust(_ad, _ad_p);
    adjust(_da, _da_p);
    adjust(_dd, _dd_p);
    adjust(_aaa, _aaa_p);
    adjust(_ddd, _ddd_p);
}

// The order is binding: InitFixEff gives each table its per-trait lists, AdjFixEff filters them,
// and only then are the tables gathered for valuation. Both searches start from the first parent's
// codes.
void MCIM::SupGenPre() {
    InitGen();
    InitFixEff();
    AdjFixEff();
    const EffTables fixed = FixEffTables();
    CalcuParentGenVal(_sg_gen_1, fixed, _sg_gen_4, _sg_gen_5, _P1_val);
    CalcuParentGenVal(_sg_gen_2, fixed, _sg_gen_4, _sg_gen_5, _P2_val);
    SupLinePre(_sg_gen_1, fixed, _sg_gen_4, _sg_gen_5, _SL_plus, _GSL_plus, true);
    SupLinePre(_sg_gen_1, fixed, _sg_gen_4, _sg_gen_5, _SL_minus, _GSL_minus, false);
    OutputSupGen(g_precision, 15);
}

void MCIM::OutputSupGen(long precision, long width) {
    _sup_gen_txt.resize(static_cast<std::size_t>(_trait_num));
    // Hybrid rows appear only if F1 values have been filled in; SupGenPre here does not fill them.
    const bool hybrid = !_F1_val.empty();
    for (long t = 0; t < _trait_num; ++t) {
        if (_QTL_num[t] == 0 && EpiNum(t) == 0 && TriNum(t) == 0) continue;
        // The order of both arrays must match the row labels in sup_gen_block, as the row number
        // is the only link between them.
        const Vec* general[] = {&_P1_val, &_P2_val, &_SL_plus, &_SL_minus, &_F1_val, &_SH_plus, &_SH_minus};
        const std::vector<Vec>* env[] = {&_P1_val_env, &_P2_val_env, &_SL_plus_env, &_SL_minus_env,
                                         &_F1_val_env, &_SH_plus_env, &_SH_minus_env};
        _sup_gen_txt[t] = sup_gen_block(
            t, hybrid, _env_num > 1,
            [&](int row, long e) { return e < 0 ? (*general[row])[t] : (*env[row])[e][t]; }, precision, width);
    }
}

// Builds the report text for one trait, fetching values through the callback by row and
// environment. Rows 0 to 3 are the parents and superior lines, and 4 to 6 are used only with
// hybrid set.
std::string MCIM::sup_gen_block(long t, bool hybrid, bool by_env, const std::function<double(int, long)>& value,
                                long precision, long width) const {
    const int W = static_cast<int>(width);
    const long E = _env_num;
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));

    os << "_genotype_value\n" << std::setw(20) << "Entry" << std::setw(W) << "G";
    if (by_env) {
        for (long e = 1; e <= E; ++e) OutputStringPlusint("G+GE", e, os, width);
    }
    os << '\n';
    static const char* const labels[] = {"P1", "P2", "SuperiorLine(+)", "SuperiorLine(-)",
                                         "F1", "SuperiorHybrid(+)", "SuperiorHybrid(-)"};
    for (int row = 0; row < (hybrid ? 7 : 4); ++row) {
        os << std::setw(20) << labels[row] << std::setw(W) << value(row, -1);
        if (by_env) {
            for (long e = 0; e < E; ++e) os << std::setw(W) << value(row, e);
        }
        os << '\n';
    }

    os << "\n_superior_genotype\n" << std::setw(10) << "QTL" << std::setw(10) << "GSL(+)" << std::setw(10)
       << "GSL(-)";
    // Environment columns stand in the order of the rows below: all (+)
    // environments, then all (-) environments.
    auto env_heads = [&](const char* plus, const char* minus) {
        if (!by_env) return;
        for (long e = 1; e <= E; ++e) OutputStringPlusint(plus, e, os, 10);
        for (long e = 1; e <= E; ++e) OutputStringPlusint(minus, e, os, 10);
    };
    env_heads("SL(+)", "SL(-)");
    if (hybrid) {
        os << std::setw(10) << "GSH(+)" << std::setw(10) << "GSH(-)";
        env_heads("SH(+)", "SH(-)");
    }
    os << '\n';

    auto locus_codes = [&](const std::vector<LVec>& plus, const std::vector<LVec>& minus,
                           const std::vector<std::vector<LVec>>& plus_env,
                           const std::vector<std::vector<LVec>>& minus_env, std::size_t i) {
        OutputQTLGen(plus[t][i], os, 10);
        OutputQTLGen(minus[t][i], os, 10);
        if (!by_env) return;
        for (long e = 0; e < E; ++e) OutputQTLGen(plus_env[e][t][i], os, 10);
        for (long e = 0; e < E; ++e) OutputQTLGen(minus_env[e][t][i], os, 10);
    };
    // Runs over the prediction loci, not _QTL_num, so loci added for pairs or triplets are listed
    // too. The superior genotype lists need the same length, which SupLinePre ensures by copying
    // its start codes.
    for (std::size_t i = 0; i < _sg_gen_1[t].size(); ++i) {
        OutputQTLName(os, 10, _sg_QTL_itvl[t][i]);
        locus_codes(_GSL_plus, _GSL_minus, _GSL_plus_env, _GSL_minus_env, i);
        if (hybrid) locus_codes(_GSH_plus, _GSH_minus, _GSH_plus_env, _GSH_minus_env, i);
        os << '\n';
    }
    return os.str();
}
