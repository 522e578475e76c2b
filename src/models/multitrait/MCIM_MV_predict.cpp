// Genotype predictions of the engine of trait groups: the parental lines and
// the superior lines of every trait of every set, and the genotypic value of
// every observation with its parts per QTL and pair. The traits of a set
// share its loci and its superior-line codes; each trait has its own
// effects. The per-locus arithmetic (genotypic values, the search step, the
// ordering of individuals, the report cells) is the base engine's.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/PredFunc.h"
#include "models/multitrait/MCIM_MV.h"


// Upper bound for the loops over j that run across all sets at once; callers must still skip a set
// with j >= _set_trait_num[t]. Without sets it is 0 and those loops do nothing.
long MCIM_MV::most_traits() const {
    long most = 0;
    for (long t = 0; t < _trait_num; ++t) most = std::max(most, _set_trait_num[t]);
    return most;
}

MCIM_MV::EffTablesMV MCIM_MV::FixEffTablesMV() const { return {_A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff}; }

// Turns tables indexed [t][j] into tables indexed [t] for one fixed j, the form the base engine's
// single-trait routines take. With sets of 3 and 1 traits and j = 2, set 0 supplies its third
// trait's rows and set 1 a row of additive zeros.
MCIM::EffTables MCIM_MV::trait_tables(const EffTablesMV& f, long j) const {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    EffTables out;
    // Each table gets one entry per set, so indexing by t is valid even for kinds that are not
    // filled. The aaa and ddd entries stay empty, as trait groups bring no triplets here.
    for (auto* v : {&out.a, &out.d, &out.aa, &out.ad, &out.da, &out.dd, &out.aaa, &out.ddd}) v->assign(T, Vec());
    // An engine may leave a table shorter than the sets or traits, for example without dominance.
    // The bounds check turns such a gap into an empty row instead of reading past the end.
    auto pick = [j](const std::vector<Mat>& table, std::size_t t) {
        return t < table.size() && j < static_cast<long>(table[t].size()) ? table[t][j] : Vec();
    };
    for (std::size_t t = 0; t < T; ++t) {
        if (j >= _set_trait_num[t]) {
            // The set has no trait j: its additive row keeps the length of the QTL list, filled
            // with zeros, and the other kinds stay empty.
            out.a[t].assign(static_cast<std::size_t>(_QTL_num[t]), 0.0);
            continue;
        }
        out.a[t] = pick(f.a, t);
        out.d[t] = pick(f.d, t);
        out.aa[t] = pick(f.aa, t);
        out.ad[t] = pick(f.ad, t);
        out.da[t] = pick(f.da, t);
        out.dd[t] = pick(f.dd, t);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Superior genotypes
// ---------------------------------------------------------------------------

void MCIM_MV::SupGenPre() {
    // The order matters: FixEffTablesMV takes the effect tables as they stand, so initialising and
    // adjusting them comes first, and the text is written last from the values LinePreMV stores.
    InitGen();
    InitFixEff();
    AdjFixEff();
    LinePreMV(FixEffTablesMV(), _P1_val, _P2_val, _SL_plus_val, _GSL_plus, _SL_minus_val, _GSL_minus);
    OutputSupGen(g_precision, 15);
}

// The parents are valued at their given codes. Both line searches start from the first code set,
// so the closing flag alone makes one climb to the plus line and the other descend to the minus
// line.
void MCIM_MV::LinePreMV(const EffTablesMV& f, std::vector<Vec>& P1, std::vector<Vec>& P2, std::vector<Vec>& SL_plus,
                        std::vector<LVec>& GSL_plus, std::vector<Vec>& SL_minus,
                        std::vector<LVec>& GSL_minus) const {
    CalcuParentGenVal(_sg_gen_1, f, _sg_gen_4, P1);
    CalcuParentGenVal(_sg_gen_2, f, _sg_gen_4, P2);
    SupLinePre(_sg_gen_1, f, _sg_gen_4, SL_plus, GSL_plus, true);
    SupLinePre(_sg_gen_1, f, _sg_gen_4, SL_minus, GSL_minus, false);
}

void MCIM_MV::CalcuParentGenVal(const std::vector<LVec>& codes, const EffTablesMV& f, const std::vector<LMat>& pairs,
                                std::vector<Vec>& value) const {
    // Codes and pairs are indexed by the set alone, so the traits of a set differ here just
    // through their effects e.
    each_trait(f, value, [&](long t, long, const EffTables& e, double& v) {
        v = trait_gen_val(codes[t], e, t, pairs[t]);
    });
}

// The trait index is the outer loop, so the tables of trait j are built once and serve all sets.
// Sets of 2 and 1 traits are visited as (0,0), (1,0), (0,1). Within a set j rises, which
// SupLinePre relies on when it carries codes from trait to trait.
void MCIM_MV::each_trait(const EffTablesMV& f, std::vector<Vec>& value,
                         const std::function<void(long, long, const EffTables&, double&)>& visit) const {
    value.assign(static_cast<std::size_t>(_trait_num), Vec());
    for (long j = 0; j < most_traits(); ++j) {
        const EffTables e = trait_tables(f, j);
        for (long t = 0; t < _trait_num; ++t) {
            if (j >= _set_trait_num[t]) continue;
            // This takes effect at the set's first trait; later calls find the size already right
            // and keep the values of earlier traits. A set without traits keeps an empty row.
            value[t].resize(static_cast<std::size_t>(_set_trait_num[t]), 0.0);
            visit(t, j, e, value[t][j]);
        }
    }
}

// Fills the base formula's triplet arguments with empty tables. They are static because the line
// search calls this twice per locus visit, and building them each time would be wasted work.
double MCIM_MV::trait_gen_val(const LVec& codes, const EffTables& e, long t, const LMat& pairs) {
    static const Vec none;
    static const LMat no_triplets;
    return CalcuGenVal(codes, e.a[t], e.d[t], e.aa[t], e.ad[t], e.da[t], e.dd[t], pairs, none, none, no_triplets);
}

// Searches one locus at a time: it values the line with the present code and with the switched
// one, and DetermQTLGenSL picks which code stays. Pair effects make the best code at one locus
// depend on the others, hence repeated sweeps. Four loci cost 10 * 4 * 2 = 80 valuations per
// trait.
void MCIM_MV::SupLinePre(const std::vector<LVec>& start, const EffTablesMV& f, const std::vector<LMat>& pairs,
                         std::vector<Vec>& value, std::vector<LVec>& line, bool plus) const {
    // A fixed number of sweeps: each visit keeps the better homozygote, so a
    // trait's line settles within a few sweeps for any effect pattern.
    constexpr int SWEEPS = 10;
    line = start;  // once: the traits of a set go on from each other's codes
    each_trait(f, value, [&](long t, long, const EffTables& e, double& best) {
        LVec& c = line[t];
        for (int sweep = 0; sweep < SWEEPS; ++sweep)
            for (std::size_t k = 0; k < c.size(); ++k) {
                const long old = c[k];
                // Valued afresh at each visit, because the previous locus may have just changed
                // its code and with it the total.
                const double before = trait_gen_val(c, e, t, pairs[t]);
                // Switches between the homozygote codes: 0 becomes 1 and 1 becomes 0.
                c[k] = (old + 1) % 2;
                best = trait_gen_val(c, e, t, pairs[t]);
                c[k] = DetermQTLGenSL(old, before, best, plus);
            }
    });
}

void MCIM_MV::OutputSupGen(long precision, long width) {
    // The environment columns are those that the engines of environments
    // fill; without them the table has none.
    const bool by_env = _env_num > 1 && static_cast<long>(_P1_env_val.size()) >= _env_num;
    // A filled F1 table marks an engine with hybrids. The flag goes to sup_gen_block, which must
    // not ask for row 4 without it, since that table is then empty.
    const bool hybrid = !_F1_val.empty();
    // One row number serves both this array and env below, so their orders must stay the same: row
    // 2 is the plus line in each.
    const std::vector<Vec>* general[] = {&_P1_val, &_P2_val, &_SL_plus_val, &_SL_minus_val,
                                         &_F1_val, &_SH_plus_val, &_SH_minus_val};
    const std::vector<std::vector<Vec>>* env[] = {&_P1_env_val, &_P2_env_val, &_SL_plus_env_val, &_SL_minus_env_val,
                                                  &_F1_env_val, &_SH_plus_env_val, &_SH_minus_env_val};
    _SupGen_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        // Sized before the test for loci, so a set without QTL and pairs still has an empty text
        // for each trait and later indexing by [t][j] holds.
        _SupGen_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        if (_QTL_num[t] == 0 && EpiNum(t) == 0) continue;
        for (long j = 0; j < _set_trait_num[t]; ++j)
            _SupGen_text[t][j] = sup_gen_block(
                t, hybrid, by_env,
                [&](int row, long e) { return e < 0 ? (*general[row])[t][j] : (*env[row])[e][t][j]; }, precision,
                width);
    }
}

// ---------------------------------------------------------------------------
// Individual genotype values
// ---------------------------------------------------------------------------

void MCIM_MV::IndiGenPre() {
    // The returned flag can be dropped here because OutputIndiGenVal derives the same choice from
    // g_IndiGenScale.
    GeneralIndiGenValMV();
    OutputIndiGenVal(g_precision, 15);
}

// Computes the general values and tells the caller whether the observation lists were ordered.
// InitIndiGen must run before the value steps, since they write into tables it has sized and
// zeroed.
bool MCIM_MV::GeneralIndiGenValMV() {
    InitGen();
    InitIndiGen();
    InitFixEff();
    AdjFixEff();
    const EffTablesMV f = FixEffTablesMV();
    // The parent rows are added to what the tables hold, so a second run without InitIndiGen in
    // between would count the effects twice.
    CalcuParentIndiGenVal(_sg_gen_1, f, _sg_gen_4, _P1_indi_val);
    CalcuParentIndiGenVal(_sg_gen_2, f, _sg_gen_4, _P2_indi_val);
    CalcuIndiGenVal(f, _indi_gen_indx, _indi_val, _indi_QTL_val, _indi_epi_val);
    // Ordering is needed just when a share of the observations is shown. At a scale of 1.0 the
    // report reads list 0 in observation order and never touches list 1.
    const bool ordered = CommFunc::FloatNotEqual(g_IndiGenScale, 1.0);
    if (ordered) SortIndiGenVal(_indi_val, _indi_gen_indx, _indi_num);
    return ordered;
}

void MCIM_MV::InitIndiGen() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _indi_gen_indx.assign(T, {});
    _indi_num.assign(T, LVec());
    _indi_val.assign(T, Mat());
    _P1_indi_val.assign(T, Mat());
    _P2_indi_val.assign(T, Mat());
    _indi_QTL_val.assign(T, {});
    _indi_epi_val.assign(T, {});
    _ig_names.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _ig_names[t] = _data->indi_data(t);
        const std::size_t K = static_cast<std::size_t>(_set_trait_num[t]);
        const std::size_t nQ = static_cast<std::size_t>(_QTL_num[t]);
        const std::size_t nE = static_cast<std::size_t>(EpiNum(t));
        // Two lists per trait: list 0 is filled below with the observations, while list 1 stays
        // empty until SortIndiGenVal runs.
        _indi_gen_indx[t].assign(K, LMat(2));
        _indi_num[t].assign(K, 0);
        _indi_val[t].assign(K, Vec());
        // A parent row holds the total in cell 0 and one cell per QTL and pair: 3 QTL and 2 pairs
        // give 6 cells.
        _P1_indi_val[t].assign(K, Vec(nQ + nE + 1, 0.0));
        _P2_indi_val[t].assign(K, Vec(nQ + nE + 1, 0.0));
        _indi_QTL_val[t].assign(K, Mat());
        _indi_epi_val[t].assign(K, Mat());
        for (std::size_t j = 0; j < K; ++j) {
            long n = 0;
            // With _env_num at 1 or more this argument is negative, which InitGenIndx takes as a
            // request for all observations of the trait.
            InitGenIndx(t, static_cast<long>(j), -_env_num, _indi_gen_indx[t][j][0], n);
            const std::size_t obs = static_cast<std::size_t>(n);
            _indi_val[t][j].assign(obs, 0.0);
            _indi_QTL_val[t][j].assign(nQ, Vec(obs, 0.0));
            _indi_epi_val[t][j].assign(nE, Vec(obs, 0.0));
            _indi_num[t][j] = n;
        }
    }
    // With one environment the tables below are left alone; OutputIndiGenVal checks their sizes
    // before using them.
    if (_env_num < 2) return;
    // Each environment lists its own observations; the values and parts stay
    // per observation of the set, every one written by its environment.
    const std::size_t E = static_cast<std::size_t>(_env_num);
    _indi_gen_indx_env.assign(E, std::vector<std::vector<LMat>>(T));
    _indi_num_env.assign(E, std::vector<LVec>(T));
    _P1_indi_val_env.assign(E, std::vector<Mat>(T));
    _P2_indi_val_env.assign(E, std::vector<Mat>(T));
    _indi_val_env.assign(T, Mat());
    _indi_QTL_val_env.assign(T, {});
    _indi_epi_val_env.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t K = static_cast<std::size_t>(_set_trait_num[t]);
        const std::size_t row = static_cast<std::size_t>(_QTL_num[t] + EpiNum(t) + 1);
        for (std::size_t e = 0; e < E; ++e) {
            _indi_gen_indx_env[e][t].assign(K, LMat(2));
            _indi_num_env[e][t].assign(K, 0);
            _P1_indi_val_env[e][t].assign(K, Vec(row, 0.0));
            _P2_indi_val_env[e][t].assign(K, Vec(row, 0.0));
            for (std::size_t j = 0; j < K; ++j)
                InitGenIndx(t, static_cast<long>(j), static_cast<long>(e), _indi_gen_indx_env[e][t][j][0],
                            _indi_num_env[e][t][j]);
        }
        // These copies rely on the loop above having just zeroed the general tables: they take
        // over the shape with zeros, not computed values. They must therefore be made before
        // CalcuIndiGenVal fills the originals.
        _indi_val_env[t] = _indi_val[t];
        _indi_QTL_val_env[t] = _indi_QTL_val[t];
        _indi_epi_val_env[t] = _indi_epi_val[t];
    }
}

// Lists zero-based positions in the set's observations, the same numbering the value vectors use,
// so a list from one environment can index them directly. An environment without observations in
// the set gives an empty list and a count of 0.
void MCIM_MV::InitGenIndx(long t, long j, long env, LVec& indx, long& count) const {
    indx.clear();
    if (env < 0) {
        const long n = static_cast<long>(_obs_MV[t][j].size());
        for (long i = 0; i < n; ++i) indx.push_back(i);
    } else {
        // Observations carry the environment's name, not its number, so the match is on text. For
        // names x, y, x the environment called x lists positions 0 and 2.
        const std::string name = _data->env_class()[env];
        const std::vector<std::string> envs = _data->env_data(t);
        for (long i = 0; i < static_cast<long>(envs.size()); ++i)
            if (envs[i] == name) indx.push_back(i);
    }
    count = static_cast<long>(indx.size());
}

// Runs the base step once per trait index for all sets together, then adds each row to the trait's
// own. Adding instead of assigning lets a caller put further effects on top of earlier ones; value
// must already be sized by set and trait.
void MCIM_MV::CalcuParentIndiGenVal(const std::vector<LVec>& codes, const EffTablesMV& f,
                                    const std::vector<LMat>& pairs, std::vector<Mat>& value) const {
    std::vector<Vec> rows(static_cast<std::size_t>(_trait_num));
    const std::vector<LMat> triplets(static_cast<std::size_t>(_trait_num));
    for (long j = 0; j < most_traits(); ++j) {
        // Cleared for each j so that nothing of the previous trait remains in the rows handed to
        // the base step.
        for (long t = 0; t < _trait_num; ++t)
            rows[t].assign(static_cast<std::size_t>(_QTL_num[t] + EpiNum(t) + 1), 0.0);
        MCIM::CalcuParentIndiGenVal(codes, trait_tables(f, j), pairs, triplets, rows);
        for (long t = 0; t < _trait_num; ++t) {
            // A set with fewer traits took part with zero effects; its row is dropped, as value[t]
            // has no entry j.
            if (j >= _set_trait_num[t]) continue;
            Vec& row = value[t][j];
            row.resize(rows[t].size(), 0.0);
            for (std::size_t k = 0; k < row.size(); ++k) row[k] += rows[t][k];
        }
    }
}

// Lends each trait's tables to the base step by swapping them into per-set scratch and swapping
// them back afterwards, which avoids copying a vector per locus. Between the two swaps val, qtl
// and pair do not hold trait j's data.
void MCIM_MV::CalcuIndiGenVal(const EffTablesMV& f, const std::vector<std::vector<LMat>>& lists,
                              std::vector<Mat>& val, std::vector<std::vector<Mat>>& qtl,
                              std::vector<std::vector<Mat>>& pair) const {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // Trait j of every set at once through the base's step; a set of fewer
    // traits lists no observation, so it receives nothing.
    std::vector<LMat> listed(T, LMat(1));
    std::vector<Vec> v(T);
    std::vector<Mat> q(T), p(T), tri(T);
    for (long j = 0; j < most_traits(); ++j) {
        for (std::size_t t = 0; t < T; ++t) {
            const bool has = j < _set_trait_num[t];
            // Just list 0 is passed, as the base step needs to know which observations to fill,
            // not their order by value.
            listed[t][0] = has ? lists[t][j][0] : LVec();
            if (has) {
                v[t].swap(val[t][j]);
                q[t].swap(qtl[t][j]);
                p[t].swap(pair[t][j]);
            } else {
                // Gives the base step tables of the full shape although nothing is listed. This
                // scratch never reaches val: j only rises, so a set that has run out of traits is
                // not swapped again.
                v[t].assign(_obs_MV[t].empty() ? 0 : _obs_MV[t][0].size(), 0.0);
                q[t].assign(static_cast<std::size_t>(_QTL_num[t]), v[t]);
                p[t].assign(static_cast<std::size_t>(EpiNum(t)), v[t]);
            }
        }
        MCIM::CalcuIndiGenVal(trait_tables(f, j), listed, v, q, p, tri);
        for (std::size_t t = 0; t < T; ++t) {
            if (j >= _set_trait_num[t]) continue;
            // The same three swaps as before the call; leaving one out would lose that table for
            // trait j.
            v[t].swap(val[t][j]);
            q[t].swap(qtl[t][j]);
            p[t].swap(pair[t][j]);
        }
    }
}

// The values are passed by copy, so whatever the sort does to them leaves the caller's table in
// observation order, which the index lists depend on.
void MCIM_MV::SortIndiGenVal(std::vector<Mat> values, std::vector<std::vector<LMat>>& lists,
                             std::vector<LVec>& count) const {
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _set_trait_num[t]; ++j)
            PredFunc::SortIndiGenValTrait(values[t][j], lists[t][j][0], lists[t][j][1], count[t][j], _ig_names[t]);
}

void MCIM_MV::OutputIndiGenVal(long precision, long width) {
    const int W = static_cast<int>(width);
    const double share = g_IndiGenScale;
    // Cut to a whole number for the block titles: a share of 0.125 prints as 12.
    const long percent = static_cast<long>(share * 100);
    const bool full = CommFunc::FloatEqual(share, 1.0);
    static const Mat no_triplets;
    static const LVec none_shown;
    // The environment parts are those that the engines of environments
    // fill; without them the text has none.
    const bool by_env = _env_num > 1 && static_cast<long>(_indi_gen_indx_env.size()) >= _env_num &&
                        static_cast<long>(_P1_indi_val_env.size()) >= _env_num;
    _IndiGen_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _IndiGen_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        const long nQ = _QTL_num[t];
        const long nE = EpiNum(t);
        if (nQ == 0 && nE == 0) continue;
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            // The set's loci are shared, but each trait shows columns just for those flagged for
            // it; the header and the rows use the same flags so the columns stay aligned.
            const LVec& qtlShown = _QTL_sig[t][j];
            // Engines without pair selections may have no flags for this trait. Zeros of length nE
            // then hide all pairs and keep pairShown[k] in range.
            const LVec pairShown = t < static_cast<long>(_epi_sig.size()) && j < static_cast<long>(_epi_sig[t].size())
                                       ? _epi_sig[t][j]
                                       : LVec(static_cast<std::size_t>(nE), 0);
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            auto header = [&](const std::string& label) {
                // The full listing has no title line, so its header brings its own line break; the
                // share blocks already end their title with one.
                os << std::setw(12) << (full ? "\nEntry" : "Entry") << std::setw(W) << label;
                for (long q = 0; q < nQ; ++q)
                    if (qtlShown[q] != 0) output_QTL_loc(_QTL_itvl[t][q], os, width);
                for (long k = 0; k < nE; ++k)
                    if (pairShown[k] != 0) output_epi_loc(_epi_itvl[t][0][k], _epi_itvl[t][1][k], os, width);
                os << '\n';
            };
            auto parent = [&](const Vec& row, long k) {
                OutputParentIndiGenVal(t, row, k, qtlShown, pairShown, none_shown, os, precision, width);
            };
            // One part: the parents and all (or the highest and lowest)
            // observations of one list.
            auto part = [&](const std::string& label, long n, const Vec& p1, const Vec& p2, const Vec& val,
                            const Mat& qtl, const Mat& pair, const LMat& lists) {
                // The bounds are half open: from is the first position in the order and to is one
                // past the last, in the direction of travel.
                auto rows = [&](const LVec& order, long from, long to, bool descending) {
                    OutputOrderIndiGenVal(t, val, qtl, pair, no_triplets, order, qtlShown, pairShown, none_shown,
                                          from, to, os, precision, width, descending);
                };
                if (full) {
                    header(label);
                    parent(p1, 0);
                    parent(p2, 1);
                    rows(lists[0], 0, n, false);
                    return;
                }
                // Rounded down: 45 observations at 0.1 give 4, and 5 give 0, which leaves the
                // parent row alone in each block.
                const long m = static_cast<long>(static_cast<double>(n) * share);
                os << "\n_for_" << percent << "%_highest_value\n";
                header(label);
                // Equal totals show the second parent, in both blocks.
                if (p1[0] > p2[0]) parent(p1, 0);
                else parent(p2, 1);
                // Walks list 1 backwards from its end: with n = 50 and m = 5 it covers positions
                // 49 down to 45.
                rows(lists[1], n - 1, n - 1 - m, true);
                os << "\n_for_" << percent << "%_lowest_value\n";
                header(label);
                if (p1[0] < p2[0]) parent(p1, 0);
                else parent(p2, 1);
                // The lowest block reads list 0 forwards from its start, positions 0 to m - 1.
                rows(lists[0], 0, m, false);
            };

            os << "_individual_genotype_value" << std::setw(20) << "\n_general"
               << "Mean: " << _Miu_MV[t][j];
            part("G", _indi_num[t][j], _P1_indi_val[t][j], _P2_indi_val[t][j], _indi_val[t][j], _indi_QTL_val[t][j],
                 _indi_epi_val[t][j], _indi_gen_indx[t][j]);
            for (long e = 0; by_env && e < _env_num; ++e) {
                os << "\n\n";
                PredFunc::OutputStringPlusint("_environment_", e + 1, os, 20);
                // The environment effect shifts the mean when it was fitted for this trait, so
                // 10.0 with an effect of -0.5 prints 9.5. Without an entry the general mean
                // stands.
                const bool fitted = t < static_cast<long>(_env_eff_MV.size()) &&
                                    j < static_cast<long>(_env_eff_MV[t].size()) &&
                                    e < static_cast<long>(_env_eff_MV[t][j].size());
                os << "Mean: " << _Miu_MV[t][j] + (fitted ? _env_eff_MV[t][j][e] : 0.0);
                // Counts, parents and lists are taken per environment, but the values are not
                // indexed by e: the lists pick this environment's observations from them. With a
                // share below 1, list 1 of each environment must have been ordered beforehand.
                part("G+GE" + std::to_string(e + 1), _indi_num_env[e][t][j], _P1_indi_val_env[e][t][j],
                     _P2_indi_val_env[e][t][j], _indi_val_env[t][j], _indi_QTL_val_env[t][j], _indi_epi_val_env[t][j],
                     _indi_gen_indx_env[e][t][j]);
            }
            _IndiGen_text[t][j] = os.str();
        }
    }
}
