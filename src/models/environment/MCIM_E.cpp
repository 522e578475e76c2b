/*
 * Extends the base engine with effects that differ between environments, from the scan design to
 * the predictions. init turns the environment columns into lists of their nonzero rows, which lets
 * the scan build sparse columns in place of dense ones where the data allow it. EnvFullModel and
 * EnvSupGenPre hold the loops over traits and environments and take a callback, so that a derived
 * engine can add its own step at the right moment. The predictions first zero the interactions
 * that are not significant, then add those of one environment to the fixed effects and run the
 * same prediction code on the sums.
 */
#include "models/environment/MCIM_E.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/RptFunc.h"
#include "stats/mixed_model.h"

MCIM_E::MCIM_E(data* d, mk_slct* s) : MCIM(d, s) {}

MCIM_E::MCIM_E() {}

MCIM_E::~MCIM_E() {}

// ---------------------------------------------------------------------------
// Model inputs
// ---------------------------------------------------------------------------

void MCIM_E::init(long perm) {
    MCIM::init(perm);
    // _X_env has to be in its final form before the lists below are taken from it; a later change
    // to its columns would leave _env_rows and _env_values stale.
    env_columns_by_class();
    _env_rows.assign(_X_env.size(), {});
    _env_values.assign(_X_env.size(), {});
    for (std::size_t t = 0; t < _X_env.size(); ++t)
        for (const Vec& col : _X_env[t]) {
            // Each column gets its own list, even when it has no nonzero entry, so that list c
            // always belongs to column c of _X_env[t].
            _env_rows[t].emplace_back();
            _env_values[t].emplace_back();
            for (std::size_t i = 0; i < col.size(); ++i)
                if (col[i] != 0.0) {
                    // Rows are stored in ascending order, which the binary search in
                    // QTL_sets_by_entries needs. A column 0, 1, 0, 1 gives the rows 1, 3 and the
                    // values 1, 1.
                    _env_rows[t].back().push_back(static_cast<long>(i));
                    _env_values[t].back().push_back(col[i]);
                }
        }
}

// ---------------------------------------------------------------------------
// Design of a putative QTL
// ---------------------------------------------------------------------------

void MCIM_E::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    // Called for every test point of the parallel scan: each thread keeps its
    // own coefficient buffer.
    thread_local Vec x;
    xA(x, t, itvl, pos);
    MatFunc::inter_coeff(x, _X_env[t], X);
}

// Sparse counterpart of constr_QTL_mat for the same additive column; a result of false means that
// no sparse set was made.
bool MCIM_E::sparse_QTL_set(long t, long itvl, double pos, const Hend3_Permu& permu,
                            Hend3_Permu::SparseSets& sets) const {
    thread_local Vec x;
    xA(x, t, itvl, pos);
    return env_sparse_set(t, x, permu, sets);
}

// Tells whether the environment columns are thin enough for the sparse form: each may have nonzero
// entries in at most one eighth of the first n rows.
bool MCIM_E::QTL_sets_by_entries(long t, long n) const {
    const std::size_t T = static_cast<std::size_t>(t);
    if (T >= _env_rows.size() || _env_rows[T].empty() || n <= 0) return false;
    for (const std::vector<long>& rows : _env_rows[T]) {
        // Only entries in rows below n count. With n = 200 a column with 25 entries passes, since
        // 8 * 25 = 200, and one with 26 fails; the product avoids the rounding of an integer
        // division.
        const long in = static_cast<long>(std::lower_bound(rows.begin(), rows.end(), n) - rows.begin());
        if (8 * in > n) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Full model
// ---------------------------------------------------------------------------

void MCIM_E::EnvFullModel(long prec, const EffKinds& kinds, const std::function<void(long)>& after_trait) {
    // The trait loop writes into these tables, and the text blocks after it read them for all
    // traits, so the three stages must keep this order.
    size_QTL_tables(kinds, true);
    for (long t = 0; t < _trait_num; ++t) env_trait_mdl(t, prec, kinds, after_trait);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
    if (_cof_num > 0) OutputCofEff(g_precision, 15);
}

void MCIM_E::env_trait_mdl(long t, long prec, const EffKinds& kinds, const std::function<void(long)>& after_trait) {
    std::unique_ptr<mixed_model> mm(fixed_QTL_rows(t, kinds, prec, QTL_name_width(), prec + 8, true));
    Vec vc;
    mm->var_cmp(vc);
    CalcuRC(t, vc);
    // The hook comes last so that it finds the effect tables and variance shares of trait t filled
    // in. An empty hook is allowed, and full_mdl passes one.
    if (after_trait) after_trait(t);
}

void MCIM_E::full_mdl(long prec) { EnvFullModel(prec, {EffKind::a}, nullptr); }

// ---------------------------------------------------------------------------
// Cells, head line and heritability block
// ---------------------------------------------------------------------------

bool MCIM_E::OutputRandEff(const Vec& eff, const Vec& se, const Vec& p, std::ostream& os, long precision,
                           long width) const {
    // Longer se or p vectors are accepted; only a missing entry is an error. What is thrown is a
    // const char*, which a handler for std::exception does not catch.
    if (se.size() < eff.size() || p.size() < eff.size())
        throw "The sizes of the effects, standard errors and p-values mismatch! MCIM_E::OutputRandEff";
    return RptFunc::rand_eff(os, eff, se, p, precision, width);
}

void MCIM_E::EnvHeadCells(std::ostream& os, const char* label, long width) const {
    RptFunc::env_head_cells(os, label, _env_num, width);
}

void MCIM_E::O_QTLHeadLine(long t, long loc_w, long width) {
    MCIM::O_QTLHeadLine(t, loc_w, width);
    AppendEnvHeadCells(t, width, {EffKind::a});
}

void MCIM_E::AppendEnvHeadCells(long t, long width, const EffKinds& kinds) {
    if (kinds.empty()) return;
    // The first kind alone selects the table, so all kinds of one call must involve the same
    // number of loci. The heading must already be the front row.
    const long loci = loci_of(kinds.front());
    std::string& head = (loci == 1 ? _QTL_rows : loci == 2 ? _epi_rows : _tri_rows)[t].front();
    std::ostringstream os;
    os << std::left << head;
    for (EffKind k : kinds) EnvHeadCells(os, (kind_label(k, true) + "E").c_str(), width);
    head = os.str();
}

// Does for a product of loci what constr_QTL_mat does for a single one: the product column c is
// multiplied by each environment column.
void MCIM_E::env_product_columns(long t, const Vec& x, const Vec& y, const Vec* z, Mat& M) const {
    // Called for every grid point of the parallel scans: each thread keeps
    // its own product column.
    thread_local Vec c;
    inter_product(x, y, z, c);
    MatFunc::inter_coeff(c, _X_env[t], M);
}

bool MCIM_E::env_sparse_set(long t, const Vec& x, const Hend3_Permu& permu, Hend3_Permu::SparseSets& sets) const {
    const std::size_t T = static_cast<std::size_t>(t);
    // Each early false leaves sets untouched, so the caller can still build the dense columns for
    // the same point.
    if (T >= _X_env.size() || T >= _env_rows.size() || _X_env[T].empty()) return false;
    const Mat& env = _X_env[T];
    const long n = permu.Get_n();
    // The dense columns are read over their first n values: x must be
    // those, each environment column as long, and every value finite (else
    // every column holds a NaN where x does and is not kept by its entries).
    if (static_cast<long>(x.size()) != n) return false;
    for (const Vec& col : env)
        if (col.size() != x.size()) return false;
    for (double v : x)
        if (!(v - v == 0.0)) return false;
    const std::vector<std::vector<long>>& rows = _env_rows[T];
    const Mat& values = _env_values[T];
    return permu.AddSparseSet(sets, static_cast<long>(env.size()), [&](long c, PermuKernel::SparseColumn& s) {
        // The entries of x * env[c] that are not zero, ascending, as
        // PermuKernel::SparseOf keeps the dense product.
        const std::vector<long>& r = rows[static_cast<std::size_t>(c)];
        const Vec& g = values[static_cast<std::size_t>(c)];
        return PermuKernel::SparseOfRows(x.data(), r, g.data(), n, s);
    });
}

void MCIM_E::EnvEpiRC(long precision, long width, const EffKinds& kinds) {
    heritability_items(precision, width, kinds, true);
}

void MCIM_E::EnvRCHeader(std::ostream& os, const char* label, long width) const {
    RptFunc::env_rc_head(os, label, _env_num, width);
}

void MCIM_E::OutputEnvRC(const Vec& p, const Vec& h2, std::ostream& os, long width) const {
    // The second level divides the first by the number of tests: 0.05 with 100 tests gives 0.0005.
    RptFunc::env_rc(os, p, h2, width, g_SL_effect, g_SL_effect / static_cast<double>(_test_num));
}

void MCIM_E::OutputRC(long precision, long width) { heritability_1D(precision, width, {EffKind::a}, true); }

// ---------------------------------------------------------------------------
// Interaction effects in the predictions
// ---------------------------------------------------------------------------

void MCIM_E::InitRandEff() {
    // Only empty tables are sized, so estimates from the full model survive. An empty Mat makes
    // fix_plus_rand leave the fixed effects of that kind as they are.
    for (std::vector<Mat>* table : {&_de, &_aae, &_ade, &_dae, &_dde, &_aaae, &_ddde})
        if (table->empty()) table->assign(static_cast<std::size_t>(_trait_num), Mat());
}

void MCIM_E::AdjRandEff() {
    const std::pair<std::vector<Mat>*, const std::vector<Mat>*> tables[] = {
        {&_ae, &_ae_p},   {&_de, &_de_p},   {&_aae, &_aae_p},   {&_ade, &_ade_p},
        {&_dae, &_dae_p}, {&_dde, &_dde_p}, {&_aaae, &_aaae_p}, {&_ddde, &_ddde_p}};
    // The estimates are overwritten in place, so whatever needs the raw values has to read them
    // earlier. The p-values stay, so a second call changes nothing.
    for (const auto& tp : tables) adj_rand(*tp.first, *tp.second, _env_num);
}

void MCIM_E::adj_rand(std::vector<Mat>& est, const std::vector<Mat>& p, long env_num) {
    for (std::size_t t = 0; t < est.size() && t < p.size(); ++t) {
        for (std::size_t j = 0; j < est[t].size() && j < p[t].size(); ++j) {
            Vec& e = est[t][j];
            const Vec& pj = p[t][j];
            // Entries past the shortest of the three lengths keep their value. With a level of
            // 0.05, effects 1.1 and 0.4 with p-values 0.03 and 0.20 become 1.1 and 0.
            const std::size_t m = std::min({e.size(), pj.size(), static_cast<std::size_t>(env_num)});
            // A NaN p-value counts as not significant, as in the report.
            for (std::size_t k = 0; k < m; ++k)
                if (!(pj[k] <= g_SL_effect)) e[k] = 0.0;
        }
    }
}

void MCIM_E::GetFixPlusRandEff(long env, std::vector<Vec>& fixed, std::vector<Mat>& inter, std::vector<Vec>& out) {
    fix_plus_rand(env, fixed, inter, out);
}

void MCIM_E::fix_plus_rand(long env, const std::vector<Vec>& fixed, const std::vector<Mat>& inter,
                           std::vector<Vec>& out) {
    // Starting from a fresh copy keeps one environment from leaking into the next. A fixed effect
    // of 1.2 with an interaction of -0.3 gives 0.9; each interaction vector present must reach
    // index env, which is not checked.
    out = fixed;
    for (std::size_t t = 0; t < inter.size() && t < out.size(); ++t)
        for (std::size_t j = 0; j < inter[t].size() && j < out[t].size(); ++j) out[t][j] += inter[t][j][env];
}

void MCIM_E::SplitIndiGenVal(std::vector<Vec>& val, std::vector<std::vector<LVec>>& lists, std::vector<Vec>& out) {
    split_values(val, lists, out);
}

void MCIM_E::split_values(const std::vector<Vec>& val, const std::vector<std::vector<LVec>>& lists,
                          std::vector<Vec>& out) {
    out.clear();
    out.resize(std::min(val.size(), lists.size()));
    for (std::size_t t = 0; t < out.size(); ++t) {
        // Only the first list of each trait is used, and it must exist. Values 5, 7, 9 with the
        // list 2, 0 come out as 9, 5.
        const LVec& idx = lists[t][0];
        out[t].resize(idx.size());
        for (std::size_t p = 0; p < idx.size(); ++p) out[t][p] = val[t][idx[p]];
    }
}

void MCIM_E::EnvEffTables(long env, EffTables& out) {
    GetFixPlusRandEff(env, _a, _ae, out.a);
    GetFixPlusRandEff(env, _d, _de, out.d);
    GetFixPlusRandEff(env, _aa, _aae, out.aa);
    GetFixPlusRandEff(env, _ad, _ade, out.ad);
    GetFixPlusRandEff(env, _da, _dae, out.da);
    GetFixPlusRandEff(env, _dd, _dde, out.dd);
    GetFixPlusRandEff(env, _aaa, _aaae, out.aaa);
    GetFixPlusRandEff(env, _ddd, _ddde, out.ddd);
}

void MCIM_E::LinePre(const EffTables& f, Vec& P1, Vec& P2, Vec& SL_plus, std::vector<LVec>& GSL_plus, Vec& SL_minus,
                     std::vector<LVec>& GSL_minus) const {
    CalcuParentGenVal(_sg_gen_1, f, _sg_gen_4, _sg_gen_5, P1);
    CalcuParentGenVal(_sg_gen_2, f, _sg_gen_4, _sg_gen_5, P2);
    // Both searches start from the codes in _sg_gen_1 and differ only in the last argument, which
    // asks for the larger or the smaller value.
    SupLinePre(_sg_gen_1, f, _sg_gen_4, _sg_gen_5, SL_plus, GSL_plus, true);
    SupLinePre(_sg_gen_1, f, _sg_gen_4, _sg_gen_5, SL_minus, GSL_minus, false);
}

void MCIM_E::SupGenPre() { EnvSupGenPre(nullptr); }

void MCIM_E::EnvSupGenPre(const std::function<void(const EffTables&, long)>& more) {
    InitGen();
    InitFixEff();
    // EnvEffTables later reads the fixed tables as this step leaves them, so it has to precede the
    // environment loop as well as FixEffTables.
    AdjFixEff();
    const EffTables fixed = FixEffTables();
    LinePre(fixed, _P1_val, _P2_val, _SL_plus, _GSL_plus, _SL_minus, _GSL_minus);
    // The hook follows LinePre because hybrids grow out of the lines just stored; the loop below
    // keeps the same order for each environment.
    if (more) more(fixed, -1);

    const std::size_t E = static_cast<std::size_t>(_env_num);
    for (auto* v : {&_P1_val_env, &_P2_val_env, &_SL_plus_env, &_SL_minus_env}) v->resize(E);
    for (auto* v : {&_GSL_plus_env, &_GSL_minus_env}) v->resize(E);
    InitRandEff();
    AdjRandEff();
    EffTables env;
    for (long e = 0; e < _env_num; ++e) {
        EnvEffTables(e, env);
        LinePre(env, _P1_val_env[e], _P2_val_env[e], _SL_plus_env[e], _GSL_plus_env[e], _SL_minus_env[e],
                _GSL_minus_env[e]);
        if (more) more(env, e);
    }
    OutputSupGen(g_precision, 15);
}

void MCIM_E::IndiGenPre() {
    const bool ordered = GeneralIndiGenVal();

    InitRandEff();
    AdjRandEff();
    EffTables f;
    std::vector<Vec> listed;
    // With a single environment the loop is skipped altogether, and just the general predictions
    // are made.
    for (long e = 0; e < _env_num && _env_num > 1; ++e) {
        EnvEffTables(e, f);
        CalcuParentIndiGenVal(_sg_gen_1, f, _sg_gen_4, _sg_gen_5, _ig_env_4[e]);
        CalcuParentIndiGenVal(_sg_gen_2, f, _sg_gen_4, _sg_gen_5, _ig_env_5[e]);
        // Each observation lies in one environment, so every entry of the
        // environment tables is written once over the loop.
        CalcuIndiGenVal(f, _ig_gen_2[e], _ig_val_4, _ig_env_6, _ig_env_7, _ig_env_8);
        if (ordered) {
            // The values are first put in the order of the lists, so that value p belongs to entry
            // p when the two are sorted together.
            SplitIndiGenVal(_ig_val_4, _ig_gen_2[e], listed);
            SortIndiGenVal(listed, _ig_gen_2[e], _ig_idx[e]);
        }
    }
    // The copies are taken after the loop because each pass fills only the observations of its own
    // environment. output_resid reads these copies, so g_outresid must be set before this method
    // runs.
    if (g_outresid) {
        _resid_E = _ig_val_4;
        _resid_QTL_E = _ig_env_6;
        _resid_epi_E = _ig_env_7;
        _resid_tri_E = _ig_env_8;
    }
    OutputIndiGenVal(g_precision, 15);
}

void MCIM_E::output_resid(std::ostream& report, long precision) const {
    output_resid_tables(report, precision, _resid_E, _resid_QTL_E, _resid_epi_E, _resid_tri_E);
}
