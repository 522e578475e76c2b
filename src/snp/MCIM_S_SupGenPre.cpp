// Superior-genotype prediction of the SNP engines: the parental lines and the
// best and worst inbred lines that the QTL genotypes can make, overall and
// per environment.
#include <iomanip>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S.h"

using PredFunc::OutputQTLGen;
using PredFunc::OutputStringPlusint;

// Turns a genotype code into its two coefficients. x comes from the common GenCoeff, whose second
// result is thrown away; z is set here and is 1 for code 2 and 0 for any other code.
void MCIM_S::SnpGenCoeff(long code, double& x, double& z) {
    double unused = 0.0;
    PredFunc::GenCoeff(code, x, unused);  // which genotype a tie code stands for
    z = code == 2 ? 1.0 : 0.0;
}

// Builds one locus list per trait: the QTL first, in their order, then the SNPs of pairs and
// triplets that are not in it yet. With QTL 5 and 9 and the pair (9, 12) the list is 5, 9, 12 and
// the pair's positions are 1 and 2. Positions below the QTL count therefore match the QTL effects.
void MCIM_S::InitGen() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _gen_SNP = _QTL_SNP;
    _gen_SNP.resize(T);
    _gen_P1.assign(T, LVec());
    _gen_P2.assign(T, LVec());
    _gen_F1.assign(T, LVec());
    _epi_gen_idx.assign(T, LMat());
    _tri_gen_idx.assign(T, LMat());
    // The position of SNP s among the trait's loci, added when new.
    auto locus = [this](long t, long s) {
        LVec& g = _gen_SNP[t];
        for (std::size_t p = 0; p < g.size(); ++p)
            if (g[p] == s) return static_cast<long>(p);
        // The locus and its P1 code are added together, which keeps one code per locus.
        g.push_back(s);
        _gen_P1[t].push_back(0);
        return static_cast<long>(g.size()) - 1;
    };
    for (long t = 0; t < _trait_num; ++t) {
        // Must come before the first call of locus, which appends to this vector; setting it later
        // would drop the added codes.
        _gen_P1[t].assign(static_cast<std::size_t>(_QTL_num[t]), 0);
        if (EpiNum(t) > 0) {
            _epi_gen_idx[t].assign(2, LVec());
            for (long k = 0; k < EpiNum(t); ++k)
                for (long m = 0; m < 2; ++m) _epi_gen_idx[t][m].push_back(locus(t, _epi_SNP[t][m][k]));
        }
        if (TriNum(t) > 0) {
            _tri_gen_idx[t].assign(3, LVec());
            for (long k = 0; k < TriNum(t); ++k)
                for (long m = 0; m < 3; ++m) _tri_gen_idx[t][m].push_back(locus(t, _tri_SNP[t][m][k]));
        }
        // Sized from P1 only after the pairs and triplets have added their loci, so the three
        // lines have equal length. P1 is 0 at every locus, P2 is 1 and F1 is 2.
        _gen_P2[t].assign(_gen_P1[t].size(), 1);
        _gen_F1[t].assign(_gen_P1[t].size(), 2);
    }
}

// Gives effect kinds that were not fitted one empty vector per trait. They can then be indexed by
// trait and add no term; tables that hold results are not changed.
void MCIM_S::InitFixEff() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (Tab* tab : {&_eff_A, &_p_A, &_eff_D, &_p_D, &_eff_AA, &_p_AA, &_eff_AD, &_p_AD, &_eff_DA, &_p_DA, &_eff_DD,
                     &_p_DD, &_eff_AAA, &_p_AAA, &_eff_DDD, &_p_DDD})
        if (tab->empty()) tab->resize(T);
    if (_epi_out_flag.empty()) _epi_out_flag.resize(T);
    if (_tri_out_flag.empty()) _tri_out_flag.resize(T);
}

// Does the same for the interaction tables, so that AdjRandEff and GetFixPlusRandEff find a
// possibly empty entry for each trait.
void MCIM_S::InitRandEff() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (ETab* tab : {&_eff_AE, &_p_AE, &_eff_DE, &_p_DE, &_eff_AAE, &_p_AAE, &_eff_ADE, &_p_ADE, &_eff_DAE, &_p_DAE,
                      &_eff_DDE, &_p_DDE, &_eff_AAAE, &_p_AAAE, &_eff_DDDE, &_p_DDDE})
        if (tab->empty()) tab->resize(T);
}

namespace {

// Zeroes an estimate that the prediction must not use: its p-value above
// g_prediction, or else its square below g_heritability of V(P).
void adjust(double& est, double p, double VP) {
    // Both tests are strict, so a value equal to its level is kept. With g_heritability at 0.01
    // and V(P) = 10, an estimate of 0.2 gives 0.04 / 10 = 0.004 and is dropped, while 0.5 gives
    // 0.025 and stays.
    if (p > g_prediction)
        est = 0.0;
    else if (g_heritability > est * est / VP)
        est = 0.0;
}

}  // namespace

// Overwrites the estimates in the tables themselves, so whatever reads them later sees the zeros.
// It needs V(P) of every trait and a p-value for each estimate.
void MCIM_S::AdjFixEff() {
    const std::pair<Tab*, Tab*> kinds[] = {{&_eff_A, &_p_A},     {&_eff_D, &_p_D},    {&_eff_AA, &_p_AA},
                                           {&_eff_AD, &_p_AD},   {&_eff_DA, &_p_DA},  {&_eff_DD, &_p_DD},
                                           {&_eff_AAA, &_p_AAA}, {&_eff_DDD, &_p_DDD}};
    for (long t = 0; t < _trait_num; ++t)
        for (const auto& k : kinds) {
            if (static_cast<long>(k.first->size()) <= t) continue;
            Vec& est = (*k.first)[t];
            for (std::size_t i = 0; i < est.size(); ++i) adjust(est[i], (*k.second)[t][i], _VP[t]);
        }
}

// Judges each environment's interaction effect on its own, so one effect can be kept in one
// environment and be 0 in another.
void MCIM_S::AdjRandEff() {
    const std::pair<ETab*, ETab*> kinds[] = {{&_eff_AE, &_p_AE},     {&_eff_DE, &_p_DE},    {&_eff_AAE, &_p_AAE},
                                             {&_eff_ADE, &_p_ADE},   {&_eff_DAE, &_p_DAE},  {&_eff_DDE, &_p_DDE},
                                             {&_eff_AAAE, &_p_AAAE}, {&_eff_DDDE, &_p_DDDE}};
    for (long t = 0; t < _trait_num; ++t)
        for (const auto& k : kinds) {
            if (static_cast<long>(k.first->size()) <= t) continue;
            Mat& est = (*k.first)[t];
            for (std::size_t i = 0; i < est.size(); ++i)
                for (long e = 0; e < _env_num && e < static_cast<long>(est[i].size()); ++e)
                    adjust(est[i][e], (*k.second)[t][i][e], _VP[t]);
        }
}

// Builds the effects that hold in one environment: a fixed effect of 1.5 with an interaction of
// -0.4 gives 1.1. out is overwritten, so it can be reused from one environment to the next. Where
// no interaction was fitted the fixed effect stands alone, and where the fixed effect was zeroed
// the interaction does.
void MCIM_S::GetFixPlusRandEff(long env, const Tab& fixed, const ETab& inter, Tab& out) const {
    out = fixed;
    for (std::size_t t = 0; t < inter.size() && t < out.size(); ++t)
        for (std::size_t i = 0; i < inter[t].size() && i < out[t].size(); ++i) out[t][i] += inter[t][i][env];
}

void MCIM_S::GetEnvEffects(long env, Tab& A, Tab& D, Tab& AA, Tab& AD, Tab& DA, Tab& DD, Tab& AAA,
                           Tab& DDD) const {
    GetFixPlusRandEff(env, _eff_A, _eff_AE, A);
    GetFixPlusRandEff(env, _eff_D, _eff_DE, D);
    GetFixPlusRandEff(env, _eff_AA, _eff_AAE, AA);
    GetFixPlusRandEff(env, _eff_AD, _eff_ADE, AD);
    GetFixPlusRandEff(env, _eff_DA, _eff_DAE, DA);
    GetFixPlusRandEff(env, _eff_DD, _eff_DDE, DD);
    GetFixPlusRandEff(env, _eff_AAA, _eff_AAAE, AAA);
    GetFixPlusRandEff(env, _eff_DDD, _eff_DDDE, DDD);
}

// The total value of a line without its split. Passing q and p as 0 is harmless, because they only
// choose slots in parts, which is null here.
double MCIM_S::CalcuGenVal(const LVec& c, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD, const Vec& DA,
                           const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                           const LMat& triIdx) const {
    // Pair effects stand on products of centred dominance codes, as in the
    // model (see InterCode).
    return genotype_terms(c, A, D, AA, AD, DA, DD, pairIdx, AAA, DDD, triIdx, 0.0, true, 0, 0, nullptr);
}

// Sums the terms of one genotype; the population mean is not part of the sum. If parts is given,
// terms are added to it, so the caller must size it to 1 + q + p + the triplet count and zero it.
// Slot 0 is not written. The loops follow the effect lengths, so an empty vector leaves its kind
// out.
double MCIM_S::genotype_terms(const LVec& c, const Vec& A, const Vec& D, const Vec& AA, const Vec& AD,
                              const Vec& DA, const Vec& DD, const LMat& pairIdx, const Vec& AAA, const Vec& DDD,
                              const LMat& triIdx, double shift, bool centred_pairs, long q, long p,
                              Vec* parts) const {
    double total = 0.0, x = 0.0, z = 0.0, x1 = 0.0, z1 = 0.0, x2 = 0.0, z2 = 0.0;
    auto add = [&](std::size_t part, double term) {
        if (parts) (*parts)[part] += term;
        total += term;
    };
    for (std::size_t i = 0; i < A.size(); ++i) {
        // c[i] fits A[i] only because InitGen puts the QTL at the front of the locus list.
        SnpGenCoeff(c[i], x, z);
        add(1 + i, A[i] * x);
    }
    for (std::size_t i = 0; i < D.size(); ++i) {
        SnpGenCoeff(c[i], x, z);
        // A QTL's dominance term goes to the same slot as its additive term, so the slot holds the
        // whole contribution of that QTL.
        add(1 + i, D[i] * (z - shift));
    }
    // Pair terms take either the model's centred dominance code or the plain one less shift. It
    // has to match the coding the effects were estimated with, or the pair values would be off.
    auto dom = [&](double h) { return centred_pairs ? _dom_code(h) : h - shift; };
    // d0 and d1 say whether the first and the second locus enter with the dominance code instead
    // of the additive one. AD thus multiplies x of the first locus by the dominance code of the
    // second, and DA the reverse.
    auto pair = [&](const Vec& eff, bool d0, bool d1) {
        for (std::size_t k = 0; k < eff.size(); ++k) {
            SnpGenCoeff(c[pairIdx[0][k]], x, z);
            SnpGenCoeff(c[pairIdx[1][k]], x1, z1);
            add(1 + static_cast<std::size_t>(q) + k, eff[k] * (d0 ? dom(z) : x) * (d1 ? dom(z1) : x1));
        }
    };
    pair(AA, false, false);
    pair(AD, false, true);
    pair(DA, true, false);
    pair(DD, true, true);
    // Triplets use the plain codes, neither centred nor shifted. A DDD term is therefore non-zero
    // only if all three loci have code 2.
    auto triplet = [&](const Vec& eff, bool d) {
        for (std::size_t k = 0; k < eff.size(); ++k) {
            SnpGenCoeff(c[triIdx[0][k]], x, z);
            SnpGenCoeff(c[triIdx[1][k]], x1, z1);
            SnpGenCoeff(c[triIdx[2][k]], x2, z2);
            add(1 + static_cast<std::size_t>(q + p) + k, eff[k] * (d ? z * z1 * z2 : x * x1 * x2));
        }
    };
    triplet(AAA, false);
    triplet(DDD, true);
    return total;
}

void MCIM_S::CalcuParentGenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD,
                               const Tab& DA, const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD,
                               const IdxTab& triIdx, Vec& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), 0.0);
    for (long t = 0; t < _trait_num; ++t)
        out[t] = CalcuGenVal(codes[t], A[t], D[t], AA[t], AD[t], DA[t], DD[t], pairIdx[t], AAA[t], DDD[t], triIdx[t]);
}

// Decides which of the codes 0 and 1 a locus keeps after a trial. Searching for the larger value
// with best = 3.0, code 1 with 2.5 is turned into (1 + 1) % 2 = 0, while code 1 with 3.5 stays and
// best becomes 3.5.
long MCIM_S::DetermQTLGenSL(long code, double val, double& best, bool larger) {
    // Equal values are settled first, so a tie keeps the code under trial and leaves best as it
    // was.
    if (CommFunc::FloatEqual(val, best)) return code;
    if (larger ? best > val : val > best) return (code + 1) % 2;
    best = val;
    return code;
}

// Searches a line for each trait on that trait's own codes. gen starts as a copy of start, so the
// same parent can serve both the larger and the smaller search.
void MCIM_S::SupLinePre(const LMat& start, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                        const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD, const IdxTab& triIdx,
                        Vec& val, LMat& gen, bool larger) const {
    val.assign(static_cast<std::size_t>(_trait_num), 0.0);
    gen = start;
    for (long t = 0; t < _trait_num; ++t)
        val[t] = PredFunc::line_search(gen[t], larger, [&](const LVec& g) {
            return CalcuGenVal(g, A[t], D[t], AA[t], AD[t], DA[t], DD[t], pairIdx[t], AAA[t], DDD[t], triIdx[t]);
        });
}

void MCIM_S::SupGenPre() {
    // These three steps prepare what all calls below share: codes and positions, an entry for each
    // effect kind, and the adjusted estimates.
    InitGen();
    InitFixEff();
    AdjFixEff();
    CalcuParentGenVal(_gen_P1, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA, _eff_DDD,
                      _tri_gen_idx, _P1_val);
    CalcuParentGenVal(_gen_P2, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA, _eff_DDD,
                      _tri_gen_idx, _P2_val);
    SupLinePre(_gen_P1, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA, _eff_DDD,
               _tri_gen_idx, _SL_plus_val, _SL_plus_gen, true);
    SupLinePre(_gen_P1, _eff_A, _eff_D, _eff_AA, _eff_AD, _eff_DA, _eff_DD, _epi_gen_idx, _eff_AAA, _eff_DDD,
               _tri_gen_idx, _SL_minus_val, _SL_minus_gen, false);
    // OutputSupGen reads the environment tables under the same condition, so the two have to
    // change together.
    if (_env_num > 1) {
        const std::size_t E = static_cast<std::size_t>(_env_num);
        _P1_val_env.resize(E);
        _P2_val_env.resize(E);
        _SL_plus_val_env.resize(E);
        _SL_minus_val_env.resize(E);
        _SL_plus_gen_env.resize(E);
        _SL_minus_gen_env.resize(E);
        // Only the interactions are adjusted here; the fixed effects they are added to were
        // adjusted above.
        InitRandEff();
        AdjRandEff();
        Tab A, D, AA, AD, DA, DD, AAA, DDD;
        for (long e = 0; e < _env_num; ++e) {
            // The eight local tables are rebuilt from the fixed effects in each round, so nothing
            // carries over from the environment before.
            GetEnvEffects(e, A, D, AA, AD, DA, DD, AAA, DDD);
            CalcuParentGenVal(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, _P1_val_env[e]);
            CalcuParentGenVal(_gen_P2, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, _P2_val_env[e]);
            SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, _SL_plus_val_env[e],
                       _SL_plus_gen_env[e], true);
            SupLinePre(_gen_P1, A, D, AA, AD, DA, DD, _epi_gen_idx, AAA, DDD, _tri_gen_idx, _SL_minus_val_env[e],
                       _SL_minus_gen_env[e], false);
        }
    }
    OutputSupGen(g_precision, 15);
}

void MCIM_S::OutputSupGen(long precision, long width) {
    _sup_gen_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    const long E = _env_num > 1 ? _env_num : 0;
    // Hybrid rows appear only when F1 values have been filled; the superior-hybrid values and
    // codes must then be there as well.
    const bool hybrid = !_F1_val.empty();
    for (long t = 0; t < _trait_num; ++t) {
        // A trait without any locus keeps an empty text.
        if (_QTL_num[t] == 0 && EpiNum(t) == 0 && TriNum(t) == 0) continue;
        auto row = [&](const char* label, const Vec& v, const std::vector<Vec>& env) {
            SupRow r{label, v[t], Vec()};
            // With one environment E is 0, so the environment tables, which are then not filled
            // here, are not read.
            for (long e = 0; e < E; ++e) r.env.push_back(env[e][t]);
            return r;
        };
        std::vector<SupRow> rows{row("QQ", _P1_val, _P1_val_env), row("qq", _P2_val, _P2_val_env),
                                 row("SuperiorLine(+)", _SL_plus_val, _SL_plus_val_env),
                                 row("SuperiorLine(-)", _SL_minus_val, _SL_minus_val_env)};
        if (hybrid) {
            rows.push_back(row("F1", _F1_val, _F1_val_env));
            rows.push_back(row("SuperiorHybrid(+)", _SH_plus_val, _SH_plus_val_env));
            rows.push_back(row("SuperiorHybrid(-)", _SH_minus_val, _SH_minus_val_env));
        }
        _sup_gen_text[t] = sup_gen_block(t, rows, hybrid, E, precision, width);
    }
}

// Writes the value table from rows, but takes the genotypes from the members for index t. The
// group engine calls it once per trait with the group's index, so its traits get the same genotype
// table beside their own values.
std::string MCIM_S::sup_gen_block(long t, const std::vector<SupRow>& rows, bool hybrid, long E, long precision,
                                  long width) const {
    const int W = static_cast<int>(width);
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    os << "_genotype_value\n";
    os << std::setw(20) << "Entry" << std::setw(W) << "G";
    // E must equal the length of each row's env vector, or heads and values would not line up.
    for (long e = 1; e <= E; ++e) OutputStringPlusint("G+GE", e, os, width);
    os << "\n";
    for (const SupRow& r : rows) {
        os << std::setw(20) << r.label << std::setw(W) << r.value;
        for (double v : r.env) os << std::setw(W) << v;
        os << "\n";
    }
    os << "\n_superior_genotype\n";
    os << std::setw(10) << "QTL" << std::setw(10) << "GSL(+)" << std::setw(10) << "GSL(-)";
    // All the larger-line columns come before all the smaller-line ones, and the loops over the
    // loci below keep that order.
    for (long e = 1; e <= E; ++e) OutputStringPlusint("SL(+)", e, os, 10);
    for (long e = 1; e <= E; ++e) OutputStringPlusint("SL(-)", e, os, 10);
    if (hybrid) {
        os << std::setw(10) << "GSH(+)" << std::setw(10) << "GSH(-)";
        for (long e = 1; e <= E; ++e) OutputStringPlusint("SH(+)", e, os, 10);
        for (long e = 1; e <= E; ++e) OutputStringPlusint("SH(-)", e, os, 10);
    }
    os << "\n";
    // Runs over the whole locus list, so SNPs that occur only in a pair or triplet get a row as
    // well.
    for (std::size_t i = 0; i < _gen_SNP[t].size(); ++i) {
        os << std::setw(10) << QTL_label(_gen_SNP[t][i]);
        OutputQTLGen(_SL_plus_gen[t][i], os, 10);
        OutputQTLGen(_SL_minus_gen[t][i], os, 10);
        for (long e = 0; e < E; ++e) OutputQTLGen(_SL_plus_gen_env[e][t][i], os, 10);
        for (long e = 0; e < E; ++e) OutputQTLGen(_SL_minus_gen_env[e][t][i], os, 10);
        // Reads the hybrid codes by locus, so they must be as long as the locus list whenever
        // hybrid is true.
        if (hybrid) {
            OutputQTLGen(_SH_plus_gen[t][i], os, 10);
            OutputQTLGen(_SH_minus_gen[t][i], os, 10);
            for (long e = 0; e < E; ++e) OutputQTLGen(_SH_plus_gen_env[e][t][i], os, 10);
            for (long e = 0; e < E; ++e) OutputQTLGen(_SH_minus_gen_env[e][t][i], os, 10);
        }
        os << "\n";
    }
    return os.str();
}
