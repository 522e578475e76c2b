// Genotype predictions of the SNP engines of trait groups: the parental
// lines and the superior lines of every trait of every group, and the
// genotypic value of every observation with its parts per QTL and pair.
// The traits of a group share its loci and its superior-line codes; each
// trait has its own effects. The per-trait arithmetic (genotypic values, the
// search, the parents' split, the values of the rows, their order and the
// text blocks) is the SNP engine's.
#include <iomanip>
#include <sstream>
#include <utility>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/PredFunc.h"
#include "snp/MCIM_S_MV.h"

namespace {

const MCIM_S::Vec kNone;
const MCIM_S::LMat kNoLoci;
const MCIM_S::LVec kNoFlags;

}  // namespace

// ---------------------------------------------------------------- superior genotypes

void MCIM_S_MV::SupGenPre() {
    // The order matters: InitGen makes the codes and pair positions, InitFixEff gives missing
    // effect kinds their group and trait slots, and AdjFixEff then zeroes estimates in place. The
    // values below read all three.
    InitGen();
    InitFixEff();
    AdjFixEff();
    CalcuParentGenVal(_gen_P1, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx, _GenVal_P1);
    CalcuParentGenVal(_gen_P2, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx, _GenVal_P2);
    // The two searches differ only in the last argument: true looks for the largest value, false
    // for the smallest.
    SupLinePre(_gen_P1, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx, _GenVal_SupLine_plus,
               _SL_plus_gen, true);
    SupLinePre(_gen_P1, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx, _GenVal_SupLine_minus,
               _SL_minus_gen, false);
    // Runs after AdjFixEff, because the environment effects are built on the adjusted fixed
    // effects, and before the output, which shows environment columns only once these tables are
    // filled.
    if (env_model()) SupGenPreEnv();
    OutputSupGen(g_precision, 15);
}

// Gives each effect kind that the model did not fit a slot per group and trait with an empty
// vector, so it can be indexed and adds nothing. Tables already filled are left alone. The A
// tables are not in the list and must come from the model.
void MCIM_S_MV::InitFixEff() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    for (Tab3* tab : {&_D_eff, &_D_p, &_AA_eff, &_AA_p, &_AD_eff, &_AD_p, &_DA_eff, &_DA_p, &_DD_eff, &_DD_p}) {
        if (!tab->empty()) continue;
        tab->resize(T);
        for (long t = 0; t < _trait_num; ++t) (*tab)[t].resize(static_cast<std::size_t>(_grp_trait_num[t]));
    }
    if (_epi_flag.empty()) {
        _epi_flag.resize(T);
        for (long t = 0; t < _trait_num; ++t) _epi_flag[t].resize(static_cast<std::size_t>(_grp_trait_num[t]));
    }
}

// Drops weak estimates by their p-value only, unlike the single-trait engine, which also compares
// the squared effect with V(P). The tables are changed in place, so later readers see the zeros. A
// repeated call changes nothing more, since the p-values stay.
void MCIM_S_MV::AdjFixEff() {
    const std::pair<Tab3*, const Tab3*> kinds[] = {{&_A_eff, &_A_p},   {&_D_eff, &_D_p},   {&_AA_eff, &_AA_p},
                                                   {&_AD_eff, &_AD_p}, {&_DA_eff, &_DA_p}, {&_DD_eff, &_DD_p}};
    for (const auto& k : kinds)
        for (std::size_t t = 0; t < k.first->size() && t < k.second->size(); ++t)
            for (std::size_t j = 0; j < (*k.first)[t].size() && j < (*k.second)[t].size(); ++j) {
                // With a level of 0.05, an effect with p = 0.06 becomes 0 and one with p = 0.05
                // stays. Entries without a p-value are not touched.
                Vec& est = (*k.first)[t][j];
                const Vec& p = (*k.second)[t][j];
                // A p-value equal to the level keeps its effect.
                for (std::size_t i = 0; i < est.size() && i < p.size(); ++i)
                    if (p[i] > g_SL_effect) est[i] = 0.0;
            }
}

// Gives every trait of a group its value for the group's one line: codes[t] and pairs[t] are
// shared, and only the effect vectors change with j.
void MCIM_S_MV::CalcuParentGenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                                  const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out) const {
    out.assign(static_cast<std::size_t>(_trait_num), Vec());
    for (long t = 0; t < _trait_num; ++t) {
        out[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), 0.0);
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            out[t][j] = CalcuGenVal(codes[t], A[t][j], D[t][j], AA[t][j], AD[t][j], DA[t][j], DD[t][j], pairs[t],
                                    kNone, kNone, kNoLoci);
    }
}

// Searches the line with the largest or smallest value for each trait. codes begins as a copy, so
// the parent's codes in start are not altered by the search.
void MCIM_S_MV::SupLinePre(const LMat& start, const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD,
                           const Tab3& DA, const Tab3& DD, const Pairs& pairs, std::vector<Vec>& out, LMat& codes,
                           bool larger) const {
    out.assign(static_cast<std::size_t>(_trait_num), Vec());
    codes = start;
    for (long t = 0; t < _trait_num; ++t) {
        out[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), 0.0);
        // The traits of a group search on the same codes[t], one after the other, so a later trait
        // starts from the line the one before left. out[t][j] still keeps a value per trait, and
        // the order of the traits matters.
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            out[t][j] = PredFunc::line_search(codes[t], larger, [&](const LVec& g) {
                return CalcuGenVal(g, A[t][j], D[t][j], AA[t][j], AD[t][j], DA[t][j], DD[t][j], pairs[t], kNone,
                                   kNone, kNoLoci);
            });
    }
}

void MCIM_S_MV::OutputSupGen(long precision, long width) {
    _sup_gen_str.assign(static_cast<std::size_t>(_trait_num), {});
    // The environment columns once an engine with environments has filled
    // them.
    const bool env = _env_num > 1 && static_cast<long>(_GEVal_P1.size()) == _env_num &&
                     static_cast<long>(_SL_plus_gen_env.size()) == _env_num;
    // E = 0 turns off the environment columns everywhere below, including the lookups in the row
    // lambda.
    const long E = env ? _env_num : 0;
    // Filled F1 values switch on the three hybrid rows and, in sup_gen_block, the hybrid genotype
    // columns, so the hybrid tables have to be filled together.
    const bool hybrid = !_GenVal_F1.empty();
    for (long t = 0; t < _trait_num; ++t) {
        // A group without loci keeps an empty list, not a list of empty texts, so a reader must
        // check its size before indexing by trait.
        if (QTLNum(t) == 0 && EpiNum(t) == 0) continue;
        _sup_gen_str[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), std::string());
        for (long j = 0; j < _grp_trait_num[t]; ++j) {
            // The parameter env hides the flag of the same name. The loop runs to E, so with no
            // environment columns the environment table, which may be empty, is not read.
            auto row = [&](const char* label, const std::vector<Vec>& v, const std::vector<std::vector<Vec>>& env) {
                SupRow r{label, v[t][j], Vec()};
                for (long e = 0; e < E; ++e) r.env.push_back(env[e][t][j]);
                return r;
            };
            std::vector<SupRow> rows{row("P1", _GenVal_P1, _GEVal_P1), row("P2", _GenVal_P2, _GEVal_P2),
                                     row("SuperiorLine(+)", _GenVal_SupLine_plus, _GEVal_SupLine_plus),
                                     row("SuperiorLine(-)", _GenVal_SupLine_minus, _GEVal_SupLine_minus)};
            if (hybrid) {
                rows.push_back(row("F1", _GenVal_F1, _GEVal_F1));
                rows.push_back(row("SuperiorHybrid(+)", _GenVal_SupHybrid_plus, _GEVal_SupHybrid_plus));
                rows.push_back(row("SuperiorHybrid(-)", _GenVal_SupHybrid_minus, _GEVal_SupHybrid_minus));
            }
            _sup_gen_str[t][j] = sup_gen_block(t, rows, hybrid, E, precision, width);
        }
    }
}

// ---------------------------------------------------------------- individual values

const std::vector<std::string>& MCIM_S_MV::indi_names(long t) const { return _indi_names[t]; }

void MCIM_S_MV::pred_xA(Vec& x, long t, long snp) const { xA(x, t, snp); }

void MCIM_S_MV::pred_xD(Vec& x, long t, long snp) const { xD(x, t, snp); }

void MCIM_S_MV::IndiGenPre() {
    // InitGen comes first for the codes and pair positions, InitIndiGen sizes the result tables
    // the Calcu steps write into, and AdjFixEff must finish before any value is computed.
    InitGen();
    InitIndiGen();
    InitFixEff();
    AdjFixEff();
    // The parents are split into parts per QTL and pair as well, so the listing can set them
    // beside the observations.
    CalcuParentIndiGenVal(_gen_P1, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx,
                          _indi_gen_val_P1);
    CalcuParentIndiGenVal(_gen_P2, _A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _epi_gen_idx,
                          _indi_gen_val_P2);
    CalcuIndiGenVal(_A_eff, _D_eff, _AA_eff, _AD_eff, _DA_eff, _DD_eff, _indi_order, _indi_gen_val, _indi_QTL_val_MV,
                    _indi_epi_val_MV);
    // With a share of 1 every record is listed in observation order.
    if (CommFunc::FloatNotEqual(g_IndiGenScale, 1.0)) SortIndiGenVal(_indi_gen_val, _indi_order, _indi_gen_num);
    // Uses the fixed effects already adjusted above, and fills the environment tables that
    // OutputIndiGenVal reads when there are two or more environments.
    if (env_model()) IndiGenPreEnv();
    OutputIndiGenVal(g_precision, 15);
}

// Collects the rows of trait j that belong to one environment. A negative env asks for the overall
// list and passes no environment labels; InitIndiGen uses -_env_num for that.
void MCIM_S_MV::InitGenIndx(long t, long j, long env, LVec& rows, long& count) const {
    obs_rows(static_cast<long>(_Y_grp[t][j].size()), env,
             env < 0 ? std::vector<std::string>() : _data->env_data(t), _data->env_class(), rows, count);
}

void MCIM_S_MV::InitIndiGen() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    // A single environment counts as none here, so the tables per environment stay empty and the
    // loops over E do nothing.
    const std::size_t E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 0);
    _indi_names.assign(T, {});
    for (Order3* v : {&_indi_order}) v->assign(T, {});
    _indi_gen_num.assign(T, LVec());
    for (Tab3* v : {&_indi_gen_val, &_indi_gen_val_P1, &_indi_gen_val_P2, &_indi_gen_val_env}) v->assign(T, {});
    for (Tab4* v : {&_indi_QTL_val_MV, &_indi_epi_val_MV, &_indi_QTL_val_env_MV, &_indi_epi_val_env_MV})
        v->assign(T, {});
    _indi_order_env.assign(E, Order3(T));
    _indi_gen_num_env.assign(E, LMat(T));
    _indi_gen_val_P1_env.assign(E, Tab3(T));
    _indi_gen_val_P2_env.assign(E, Tab3(T));
    for (long t = 0; t < _trait_num; ++t) {
        _indi_names[t] = _data->indi_data(t);
        const std::size_t K = static_cast<std::size_t>(_grp_trait_num[t]);
        const std::size_t q = static_cast<std::size_t>(QTLNum(t)), p = static_cast<std::size_t>(EpiNum(t));
        // Two lists per trait: InitGenIndx fills list 0 in observation order, and SortIndiGenVal
        // later hands both lists to the sort.
        _indi_order[t].assign(K, LMat(2));
        _indi_gen_num[t].assign(K, 0);
        for (Tab3* v : {&_indi_gen_val, &_indi_gen_val_P1, &_indi_gen_val_P2, &_indi_gen_val_env}) (*v)[t].resize(K);
        for (Tab4* v : {&_indi_QTL_val_MV, &_indi_epi_val_MV, &_indi_QTL_val_env_MV, &_indi_epi_val_env_MV})
            (*v)[t].resize(K);
        for (std::size_t e = 0; e < E; ++e) {
            _indi_order_env[e][t].assign(K, LMat(2));
            _indi_gen_num_env[e][t].assign(K, 0);
            // The slots are one leading entry, then the QTL, then the pairs, as in genotype_terms.
            // With q = 3 and p = 2 there are 6 slots, and the second pair is at 1 + 3 + 1 = 5.
            _indi_gen_val_P1_env[e][t].assign(K, Vec(1 + q + p, 0.0));
            _indi_gen_val_P2_env[e][t].assign(K, Vec(1 + q + p, 0.0));
        }
        for (std::size_t j = 0; j < K; ++j) {
            // Has to run before n is read, because it sets the row count that sizes the value
            // tables below.
            InitGenIndx(t, static_cast<long>(j), -_env_num, _indi_order[t][j][0], _indi_gen_num[t][j]);
            const std::size_t n = static_cast<std::size_t>(_indi_gen_num[t][j]);
            _indi_gen_val[t][j].assign(n, 0.0);
            _indi_gen_val_P1[t][j].assign(1 + q + p, 0.0);
            _indi_gen_val_P2[t][j].assign(1 + q + p, 0.0);
            _indi_QTL_val_MV[t][j].assign(q, Vec(n, 0.0));
            _indi_epi_val_MV[t][j].assign(p, Vec(n, 0.0));
            if (E == 0) continue;
            for (std::size_t e = 0; e < E; ++e)
                InitGenIndx(t, static_cast<long>(j), static_cast<long>(e), _indi_order_env[e][t][j][0],
                            _indi_gen_num_env[e][t][j]);
            // One table of n rows serves all environments, because IndiGenPreEnv fills it
            // environment by environment through the row lists, and a row takes the value of its
            // own environment.
            _indi_gen_val_env[t][j].assign(n, 0.0);
            _indi_QTL_val_env_MV[t][j].assign(q, Vec(n, 0.0));
            _indi_epi_val_env_MV[t][j].assign(p, Vec(n, 0.0));
        }
    }
}

// Unlike CalcuParentGenVal it does not size out: InitIndiGen must already have made a slot vector
// for each trait. One entry of out takes the whole split of a parent, not a single value.
void MCIM_S_MV::CalcuParentIndiGenVal(const LMat& codes, const Tab3& A, const Tab3& D, const Tab3& AA,
                                      const Tab3& AD, const Tab3& DA, const Tab3& DD, const Pairs& pairs,
                                      Tab3& out) const {
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            parent_parts(t, codes[t], A[t][j], D[t][j], AA[t][j], AD[t][j], DA[t][j], DD[t][j], pairs[t], kNone, kNone,
                         kNoLoci, true, out[t][j]);
}

// Works on the rows in list 0 of order, so the same value tables can be filled in several calls
// with different row lists. The lists must be in place, and the tables sized, before the call.
void MCIM_S_MV::CalcuIndiGenVal(const Tab3& A, const Tab3& D, const Tab3& AA, const Tab3& AD, const Tab3& DA,
                                const Tab3& DD, const Order3& order, Tab3& val, Tab4& qtl, Tab4& epi) const {
    // The shared routine also wants a table for triplet values. There are none here, so this one
    // is a dummy and is dropped.
    Mat no_triplets;
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j)
            indi_values(t, A[t][j], D[t][j], AA[t][j], AD[t][j], DA[t][j], DD[t][j], kNone, kNone, order[t][j][0],
                        val[t][j], qtl[t][j], epi[t][j], no_triplets);
}

// values is taken by copy on purpose of its use: the sort works on that copy, and the caller's
// table keeps its observation order for the listing.
void MCIM_S_MV::SortIndiGenVal(Tab3 values, Order3& order, LMat& counts) const {
    for (long t = 0; t < _trait_num; ++t)
        for (long j = 0; j < _grp_trait_num[t]; ++j) {
            LMat& lists = order[t][j];
            // Makes sure the second list exists before it is passed on.
            lists.resize(2);
            PredFunc::SortIndiGenValTrait(values[t][j], lists[0], lists[1], counts[t][j], indi_names(t));
        }
}

void MCIM_S_MV::OutputIndiGenVal(long precision, long width) {
    _indi_gen_str.assign(static_cast<std::size_t>(_trait_num), {});
    const Mat no_triplets;
    for (long t = 0; t < _trait_num; ++t) {
        // Set before the check for loci, so a group without loci still has one empty text per
        // trait, unlike in OutputSupGen.
        _indi_gen_str[t].assign(static_cast<std::size_t>(_grp_trait_num[t]), std::string());
        if (QTLNum(t) == 0 && EpiNum(t) == 0) continue;
        for (long j = 0; j < _grp_trait_num[t]; ++j) {
            // The full model's flags lead each list.
            const Flags flags{_QTL_flag[t][j], t < static_cast<long>(_epi_flag.size()) ? _epi_flag[t][j] : kNoFlags,
                              kNoFlags};
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            // The listed share m is cut down to a whole number: 25 rows at a share of 0.1 give 2.5
            // and so 2.
            const long n = _indi_gen_num[t][j];
            // The share of the overall count serves every environment too.
            const long m = static_cast<long>(static_cast<double>(n) * g_IndiGenScale);
            os << "_individual_genotype_value" << std::setw(20) << "\n_general" << "Mean: " << _Miu[t][j];
            indi_listing(os, t, 0, {_indi_gen_val_P1[t][j], _indi_gen_val_P2[t][j]}, _indi_gen_val[t][j],
                         _indi_QTL_val_MV[t][j], _indi_epi_val_MV[t][j], no_triplets, _indi_order[t][j], n, m, flags,
                         false, precision, width);
            // e counts from 1 for the headings and k from 0 for the tables. With a single
            // environment the loop does not run.
            for (long e = 1; _env_num > 1 && e <= _env_num; ++e) {
                const std::size_t k = static_cast<std::size_t>(e - 1);
                // An environment effect that was not estimated counts as 0, so the printed mean
                // falls back to the overall one. The three checks go from the outside in, so no
                // missing level is indexed.
                const bool known = t < static_cast<long>(_EnvEff.size()) && j < static_cast<long>(_EnvEff[t].size()) &&
                                   k < _EnvEff[t][j].size();
                const double eff = known ? _EnvEff[t][j][k] : 0.0;
                // The mean of an environment is the overall mean plus its effect: 10 and -1.5 give
                // 8.5.
                os << "\n\n" << std::setw(20) << ("_environment_" + std::to_string(e)) << "Mean: " << _Miu[t][j] + eff;
                indi_listing(os, t, e, {_indi_gen_val_P1_env[k][t][j], _indi_gen_val_P2_env[k][t][j]},
                             _indi_gen_val_env[t][j], _indi_QTL_val_env_MV[t][j], _indi_epi_val_env_MV[t][j],
                             no_triplets, _indi_order_env[k][t][j], _indi_gen_num_env[k][t][j], m, flags, false,
                             precision, width);
            }
            _indi_gen_str[t][j] = os.str();
        }
    }
}
