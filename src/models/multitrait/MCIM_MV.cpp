/*
 * Maps QTL for sets of traits: F tests are joint over a set, then each trait of the set gets its
 * own mixed model with fixed additive QTL effects, and a report is written per trait. init loads
 * the observations and may start the correlation models on another thread; full_mdl fits the
 * traits in turn, files their results in [set][trait] tables, collects the correlations and
 * prepares the texts that output_traits prints. The base engine knows only one index, so its
 * tables are lent or overwritten for one trait at a time, which makes the order of steps in the
 * trait loops matter.
 */
#include "models/multitrait/MCIM_MV.h"
#include "models/multitrait/TraitCorr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncDesign.h"
#include "common/OmpThreads.h"
#include "data/InterCode.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "engine/ReportHead.h"
#include "engine/RptFunc.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_MV.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"
#include "stats/mixed_model_MV.h"

#ifdef _OPENMP
#include <omp.h>
#endif

MCIM_MV::MCIM_MV(data* d, mk_slct* partner) : MCIM(d, partner) {}

MCIM_MV::MCIM_MV() = default;

MCIM_MV::~MCIM_MV() = default;

// The number of rows in _obs_MV[t] is passed as the trait count, so the set's observations must be
// loaded before the names are asked for; init keeps that order.
std::vector<std::string> MCIM_MV::trait_names(long t) const {
    return mk_slct_MV::group_trait_names(_data, t, static_cast<long>(_obs_MV[t].size()));
}

// ---------------------------------------------------------------------------
// Sets, designs and test objects
// ---------------------------------------------------------------------------

void MCIM_MV::init(long nperm) {
    // The report of trait groups has no residual section: refused before
    // the mapping, not after it.
    if (g_outresid) throw std::string("Residuals of trait groups are not available in this version!");
    // With the centring of interaction codes (backcross), which pair columns
    // and their heritability coefficients read. _Y stays empty: the sets'
    // observations are _obs_MV.
    init_frame(nperm);

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _obs_MV.assign(T, Mat());
    _obs_origin_MV.assign(T, Mat());
    _set_trait_num.assign(T, 0);
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _obs_MV[t]);
        _data->obs_origin(t, _obs_origin_MV[t]);
        _set_trait_num[t] = static_cast<long>(trait_names(t).size());
        if (_obs_MV[t].empty() || _obs_MV[t][0].empty())
            throw "No observation of trait group \"" + _data->trait_name(t) + "\" in data file!";
        // The first trait's length stands for the whole set, which is why an empty first trait is
        // refused just above.
        _obs_num[t] = static_cast<long>(_obs_MV[t][0].size());
        init_designs(t);
    }
    // The correlation models read only the observations and designs as
    // read: their fits go on beside the mapping, for the first full model.
    _corr_early = false;
    // The flag must be down during this call, or StartCovComp would return at once and start
    // nothing. It goes up afterwards only if a job really exists, so that full_mdl keeps that job;
    // with no job, CovComp fits each set itself.
    StartCovComp();
    _corr_early = _corr_job.valid();
}

Hend3_ST* MCIM_MV::init_Hend3(long t, long nperm) {
    BackgroundModel::Tables b{_Y, _X_mean, _U_C, _X_rep, _X_env, _cof_num, _rep_num, _env_num};
    // The tables are first built with the base's one-trait observations; pointing Y at _obs_MV is
    // what makes the test cover all traits of set t.
    b.Y = &_obs_MV;
    return BackgroundModel::F_test(b, t, nperm);
}

// The caller owns the returned model; the unique_ptr frees it if a step in between throws. The
// mean is pushed before any other fixed column, so the QTL effects a caller adds start at column
// 1, the offset full_mdl hands to fixed_effect_cells.
mixed_model* MCIM_MV::init_MLM(long t, long j) {
    std::unique_ptr<mixed_model> m(new mixed_model());
    m->import_data(_obs_MV[t][j]);
    m->push_back_X(_X_mean[t]);
    if (_data->blocks_in_obs()) m->push_back_U(_X_rep[t]);
    if (_env_num > 1) m->push_back_U(_X_env[t]);
    m->set_method(1, 1, 1);
    // Line levels are given only when there is one label per observation of the model; a set
    // without labels, or with a list of another length, is fitted without them.
    if (_env_num > 1 && static_cast<std::size_t>(t) < _line_of.size() && static_cast<long>(_line_of[t].size()) == m->n())
        m->line_levels(_line_of[t]);
    return m.release();
}

// ---------------------------------------------------------------------------
// Full model
// ---------------------------------------------------------------------------

namespace {

// Lends one set's tables to the base engine's per-trait tables for the
// life of the object: the base steps then read and write trait j of the set
// where they address "trait" j.
class Lend {
public:
    // Swapping exchanges the contents without copying. Until the destructor swaps back, also when
    // an exception passes, the slice holds the base's tables, so the set's own results must not be
    // read through it.
    Lend(std::vector<MCIM::Vec>& base, std::vector<MCIM::Vec>& slice) : _base(base), _slice(slice) {
        _base.swap(_slice);
    }
    ~Lend() { _base.swap(_slice); }
    // A copy would swap a second time on destruction and leave the two tables exchanged.
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    std::vector<MCIM::Vec>& _base;
    std::vector<MCIM::Vec>& _slice;
};

}  // namespace

// Within a set the steps depend on each other: a trait's effects must be filed before CalcuRC
// reads them, and the flags of all its traits must be known before collect_never_sig. The texts
// come last because they print what CovComp and CalcuRC stored.
void MCIM_MV::full_mdl(long precision) {
    StartCovComp();
    const long W = QTL_name_width();
    const long C = precision + 8;
    const EffKinds kinds{EffKind::a};
    size_QTL_tables(kinds, false);

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _set_trait_num.assign(T, 0);
    for (auto* v : {&_A_eff, &_A_P, &_A_h2}) v->assign(T, Mat());
    for (auto* v : {&_Miu_MV, &_VP, &_VG_VP, &_VGE_VP, &_Ve_VP, &_h2_A, &_r_P, &_r_G, &_r_E}) v->assign(T, Vec());
    _QTL_rows.assign(T, {});
    _QTL_sig.assign(T, {});
    _QTL_never_sig.assign(T, LVec());
    _Corr_text.assign(T, std::string());

    static const Mat no_env;
    for (long t = 0; t < _trait_num; ++t) {
        const long nq = ready_QTL_trait(t);
        const long k = static_cast<long>(trait_names(t).size());
        _set_trait_num[t] = k;
        const std::size_t K = static_cast<std::size_t>(k);
        for (auto* v : {&_A_eff, &_A_P, &_A_h2}) (*v)[t].assign(K, Vec(static_cast<std::size_t>(nq), 0.0));
        for (auto* v : {&_Miu_MV, &_VP, &_VG_VP, &_VGE_VP, &_Ve_VP, &_h2_A}) (*v)[t].assign(K, 0.0);
        _QTL_rows[t].assign(K, {});
        _QTL_sig[t].assign(K, LVec());

        const EffLayout layout(kinds, nq, 0, 0, _cof_num, false);
        // One builder serves both the fits ahead and the fits in turn, so both models of a trait
        // get the same columns in the same order: mean, QTL effects, covariates.
        const auto model_of = [&](long j) {
            std::unique_ptr<mixed_model> mm(init_MLM(t, j));
            layout.push(
                *mm, [&](EffKind, long q, Vec& x) { xA(x, t, _QTL_itvl[t][q], _QTL_pos[t][q]); }, no_env);
            push_cof(t, *mm);
            return mm;
        };
        // The later traits' models are fitted beside the first's.
        if (fit_ahead_workers(k - 1) > 0) {
            std::vector<std::unique_ptr<mixed_model>> later;
            for (long j = 1; j < k; ++j) later.push_back(model_of(j));
            fit_ahead(std::move(later));
        }
        for (long j = 0; j < k; ++j) {
            std::unique_ptr<mixed_model> mm = model_of(j);
            fit_fixed(*mm);
            // The trait's centre is added back, so the reported mean is on the scale of the data
            // and not of the centred observations.
            _Miu_MV[t][j] = mm->Miu() + _data->trait_centre(t, j);

            // The base steps write the effect rows of set t; the effects go to
            // trait j's slice of the set's tables.
            MCIM::_QTL_rows[t].clear();
            _QTL_shown[t].clear();
            {
                // While the loan lasts, index j of _a and _a_p means trait j of this set, which is
                // why the callback passes j as the trait. The enclosing braces end the loan before
                // CalcuRC reads _A_eff and _A_P.
                const Lend est(_a, _A_eff[t]), p(_a_p, _A_P[t]);
                QTL_effect_rows(t, precision, W, C, [&](long q, std::ostream& row) {
                    return fixed_effect_cells(*mm, layout, 1, j, q, row, precision, C);
                });
            }
            _QTL_rows[t][j] = MCIM::_QTL_rows[t];
            if (nq > 0) O_QTLHeadLine(t, j, W, C);
            _QTL_sig[t][j] = _QTL_shown[t];

            Vec var_comp;
            mm->var_cmp(var_comp);
            CalcuRC(t, j, var_comp);
        }
        collect_never_sig(t);
        MCIM::_QTL_rows[t].clear();
        _QTL_shown[t].clear();
    }
    fit_ahead({});
    for (long t = 0; t < _trait_num; ++t)
        if (_set_trait_num[t] >= 2) CovComp(t);
    OutputCorrCoeff(g_precision, 15);
    OutputRC(g_precision, 15);
    OutputVarComp(g_precision, 15);
}

// Builds the models of traits 1 to k - 1 and hands them over together; trait 0 is left to the
// caller's own fit.
void MCIM_MV::fit_later_QTL_traits_ahead(long t, const EffKinds& kinds, bool env) {
    const long k = static_cast<long>(trait_names(t).size());
    // Models with crossed background factors take the level jackknife.
    if (fit_ahead_workers(k - 1) == 0 || !_data->background_factors(t).empty()) return;
    // The QTL order is a stable sort: the fits in turn find it as left here.
    const EffLayout layout(kinds, ready_QTL_trait(t), 0, 0, _cof_num, env);
    std::vector<std::unique_ptr<mixed_model>> later;
    for (long j = 1; j < k; ++j) {
        // This overwrites the base's observations of entry t and _member, so after the loop both
        // stand at the set's last trait. The caller has to call use_trait again before it fits the
        // first one.
        use_trait(t, j);
        later.push_back(QTL_model(t, layout));
    }
    fit_ahead(std::move(later));
}

// ---------------------------------------------------------------------------
// Correlations
// ---------------------------------------------------------------------------

void MCIM_MV::StartCovComp() {
    // The job the set-up started serves the first full model.
    if (_corr_early) {
        _corr_early = false;
        return;
    }
    // A job left by a fit that stopped early is waited for and dropped: the
    // results taken are always this fit's.
    if (_corr_job.valid()) _corr_job.wait();
    // From here the future is invalid and the list of fits empty. If one of the returns below is
    // taken, CovComp sees both and fits each set on the spot.
    _corr_job = std::future<std::vector<CorrFit>>();
    _corr_fits.clear();
#ifdef _OPENMP
    if (omp_in_parallel() || omp_get_max_threads() < 4) return;
#else
    return;
#endif
    std::vector<long> sets;
    for (long t = 0; t < _trait_num; ++t)
        if (trait_names(t).size() >= 2) sets.push_back(t);
    if (sets.empty()) return;
    // The job's own copies of the observations; the data are only read.
    std::vector<Mat> Y(static_cast<std::size_t>(_trait_num));
    for (long t : sets) Y[t] = _obs_origin_MV[t];
    data* d = _data;
    const long T = _trait_num, rep = _rep_num, env = _env_num, cof = _cof_num;
    // The job starts apart from the team and the orders' run ahead.
    _corr_job = std::async(std::launch::async, [d, T, rep, env, cof, sets, Y = std::move(Y),
                                                 creator = OmpThreads::current_cpu(),
                                                 team = OmpThreads::team_size()]() {
        OmpThreads::place_helper(creator, team, 1);
        std::vector<CorrFit> fits(static_cast<std::size_t>(T));
        for (long t : sets) {
            CorrFit& f = fits[t];
            // Set before the fit, so that a failed set also counts as handled: CovComp then
            // rethrows the stored error instead of fitting the set again.
            f.fitted = true;
            try {
                f.coeffs = TraitCorr::fit(*d, t, Y[t], rep, env, cof);
            } catch (...) {
                // Set t's CovComp throws it; no later set is reached.
                f.error = std::current_exception();
                break;
            }
        }
        return fits;
    });
}

void MCIM_MV::CovComp(long t) {
    // get() waits for the job and leaves the future invalid, so the first set to arrive moves the
    // fits of all sets into _corr_fits and later sets read them there.
    if (_corr_job.valid()) _corr_fits = _corr_job.get();
    TraitCorr::Coeffs c;
    if (t < static_cast<long>(_corr_fits.size()) && _corr_fits[t].fitted) {
        CorrFit fit = std::move(_corr_fits[t]);
        _corr_fits[t] = CorrFit();  // taken once
        if (fit.error) std::rethrow_exception(fit.error);
        c = std::move(fit.coeffs);
    } else {
        c = TraitCorr::fit(*_data, t, _obs_origin_MV[t], _rep_num, _env_num, _cof_num);
    }
    _r_G[t] = c.G;
    // Without replications a line has a single observation per environment, and its interaction
    // with the environment cannot be told from the residual.
    if (_rep_num >= 2 && _env_num > 1) {
        grow(_r_GE, _trait_num);
        _r_GE[t] = c.GE;
    }
    _r_E[t] = c.E;
    _r_P[t] = c.P;
}

void MCIM_MV::CalcuCorrCoeff(long t, const Vec& c, Vec& r, const std::vector<bool>& usable) const {
    r = TraitCorr::coeff(_set_trait_num[t], c, usable);
}

void MCIM_MV::OutputCorrCoeff(long precision, long width) {
    _Corr_text.assign(static_cast<std::size_t>(_trait_num), std::string());
    // The same condition as in CovComp, which fills _r_GE only then; without it the read below
    // could go past the end of that table.
    const bool GE = _rep_num >= 2 && _env_num > 1;
    for (long t = 0; t < _trait_num; ++t) {
        // The text of a one-trait set stays empty, and output_traits takes an empty text as
        // nothing to print.
        if (_set_trait_num[t] < 2) continue;
        std::string text, block;
        OutputSpecificCorrCoeff(block, t, precision, width, "_Phenomenon", "Phen", _r_P[t]);
        text += block;
        OutputSpecificCorrCoeff(block, t, precision, width, "_Genetic_effects", "Gene", _r_G[t]);
        text += block;
        if (GE) {
            OutputSpecificCorrCoeff(block, t, precision, width, "_Gene_by_Environment_effects", "GE", _r_GE[t]);
            text += block;
        }
        _Corr_text[t] = text;
    }
}

void MCIM_MV::OutputSpecificCorrCoeff(std::string& text, long t, long precision, long width, const std::string& label,
                                      const std::string& short_label, const Vec& r) const {
    text = TraitCorr::block(trait_names(t), precision, width, label, short_label, r);
}

// V(P) is the sum of the significant QTL variances and the residual; the other components of
// var_comp are not used, but the list must not be empty. For example, with cA = 1, a significant
// effect of 2, an insignificant one of 0.5 and Ve = 6, V(P) is 4 + 0 + 6 = 10, the heritabilities
// are 0.4 and 0, and the residual share is 0.6.
void MCIM_MV::CalcuRC(long t, long j, Vec& var_comp) {
    CalcuCoeff();
    const double cA = AddCoeff(1.0);
    const long nq = _QTL_num[t];
    Vec& h2 = _A_h2[t][j];
    h2.assign(static_cast<std::size_t>(nq), 0.0);
    double VP = 0.0;
    for (long q = 0; q < nq; ++q) {
        // Only significant effects take a share of the phenotypic variance.
        if (_A_P[t][j][q] < g_SL_effect) h2[q] = _A_eff[t][j][q] * _A_eff[t][j][q] * cA;
        VP += h2[q];
    }
    const double Ve = var_comp.back();
    VP += Ve;
    // Written as a negation so that a NaN variance is reported too; a plain VP <= 0 would let it
    // pass.
    if (!(VP > 0)) {
        std::cout << "Warning: the phenotypic variance of trait \"" << trait_names(t)[j] << "\" is not positive (V(P) = "
                  << VP << "), so its heritabilities are not shown." << std::endl;
    }
    _VP[t][j] = VP;
    _Ve_VP[t][j] = HeritFunc::share(Ve, VP);
    for (long q = 0; q < nq; ++q) {
        h2[q] = HeritFunc::share(h2[q], VP);
        // Adds to what is there, so the entry must be zero on entry; full_mdl resets it for each
        // fit.
        _h2_A[t][j] += h2[q];
    }
}

void MCIM_MV::O_QTLHeadLine(long t, long j, long name_width, long cell_width) {
    std::vector<std::string>& rows = _QTL_rows[t][j];
    // The head line goes in after the effect rows have been copied. A list of two or more rows
    // therefore means at least one effect row, the test that OutputRC and output_traits use before
    // they print a heading.
    rows.insert(rows.begin(), RptFunc::qtl_head_line(name_width, cell_width));
}

void MCIM_MV::OutputRC(long precision, long width) {
    _RC_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        // Sized before the jump for sets without QTL, because output_traits reads an entry for
        // every trait.
        _RC_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        if (_QTL_num[t] == 0) continue;
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            std::ostringstream os;
            os << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
            if (_QTL_rows[t][j].size() >= 2)
                os << "_1D_heritability\n" << std::setw(10) << "QTL" << std::setw(static_cast<int>(width)) << "h^2(a)"
                   << "\n";
            for (long q = 0; q < _QTL_num[t]; ++q) {
                if (_QTL_sig[t][j][q] != 1) continue;
                OutputQTLName(os, 10, _QTL_itvl[t][q]);
                OutputOneRC(_A_P[t][j][q], _A_h2[t][j][q], os, width);
                os << "\n";
            }
            _RC_text[t][j] = os.str();
        }
    }
}

void MCIM_MV::OutputVarComp(long precision, long width) {
    _VarComp_text.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        _VarComp_text[t].assign(static_cast<std::size_t>(_set_trait_num[t]), std::string());
        for (long j = 0; j < _set_trait_num[t]; ++j)
            _VarComp_text[t][j] = RptFunc::var_comp_block(_Miu_MV[t][j], _VP[t][j], _Ve_VP[t][j], _h2_A[t][j], 0.0,
                                                         false, precision, width);
    }
}

// ---------------------------------------------------------------------------
// Predictions
// ---------------------------------------------------------------------------

void MCIM_MV::InitFixEff() {
    MCIM::InitFixEff();  // the base's pair and triplet lists
    // Tables of effects that this engine does not estimate get an empty vector per trait, so that
    // reads by [t][j] find an entry without items. Tables already filled are left alone.
    for (auto* v : {&_D_eff, &_AA_eff, &_AD_eff, &_DA_eff, &_DD_eff}) {
        if (!v->empty()) continue;
        v->resize(static_cast<std::size_t>(_trait_num));
        for (long t = 0; t < _trait_num; ++t) (*v)[t].assign(static_cast<std::size_t>(_set_trait_num[t]), Vec());
    }
    if (_epi_itvl.empty()) _epi_itvl.assign(static_cast<std::size_t>(_trait_num), {});
}

// Sets the estimates of insignificant effects to zero in place, so whatever reads the tables
// afterwards sees only the kept effects. With a level of 0.05, a p-value of 0.05 keeps its effect,
// while 0.2 clears it.
void MCIM_MV::AdjFixEff() {
    const std::pair<std::vector<Mat>*, std::vector<Mat>*> tables[] = {
        {&_A_eff, &_A_P}, {&_D_eff, &_D_P}, {&_AA_eff, &_AA_P}, {&_AD_eff, &_AD_P}, {&_DA_eff, &_DA_P}, {&_DD_eff, &_DD_P}};
    for (const auto& tab : tables) {
        std::vector<Mat>& est = *tab.first;
        const std::vector<Mat>& p = *tab.second;
        // Each loop stops at the shorter of the two tables: estimates that have no p-values, such
        // as the empty entries from InitFixEff, are passed over.
        for (std::size_t t = 0; t < est.size() && t < p.size(); ++t)
            for (std::size_t j = 0; j < est[t].size() && j < p[t].size(); ++j)
                for (std::size_t q = 0; q < est[t][j].size() && q < p[t][j].size(); ++q)
                    // A NaN p-value counts as not significant, as in the
                    // effect tables of the report.
                    if (!(p[t][j][q] <= g_SL_effect)) est[t][j][q] = 0.0;
    }
}

// ---------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------

void MCIM_MV::collect_never_sig(long t) {
    // The flags are 0 or 1, so a sum of zero means that no trait kept the QTL. The list is only
    // appended to; a second call for a set without clearing it would enter the same QTL twice.
    for (long q = 0; q < _QTL_num[t]; ++q) {
        long kept = 0;
        for (long j = 0; j < _set_trait_num[t]; ++j) kept += _QTL_sig[t][j][q];
        if (kept == 0) _QTL_never_sig[t].push_back(q);
    }
}

// Example with three QTL and two traits: flags 1, 0, 0 for trait 0 and 0, 1, 0 for trait 1. QTL 2
// is on the never-significant list, so trait 0 hides only QTL 1 and trait 1 only QTL 0; the peak
// of QTL 2 stays in both plots.
void MCIM_MV::hidden_QTL(long t, long j, LVec& hidden, LVec& itvl) const {
    hidden.clear();
    itvl.clear();
    const LVec& never = _QTL_never_sig[t];
    for (long q = 0; q < _QTL_num[t]; ++q) {
        if (_QTL_sig[t][j][q] != 0) continue;
        if (std::find(never.begin(), never.end(), q) != never.end()) continue;
        hidden.push_back(q);
        itvl.push_back(_QTL_itvl[t][q]);
    }
}

void MCIM_MV::output_1D_F_val(long t, const LVec& hidden, std::ostream& os, long precision) const {
    MCIM::output_1D_F_val(t, levelled_1D(t, hidden), os, precision);
}

// From each hidden QTL's test point the run of values above the critical F is followed both ways
// and flattened. With crit = 10 and F = 3, 11, 15, 12, 4, a peak at index 2 gives 3, 10, 10, 10,
// 4. The walk reads the untouched F0 and writes to F, so the result does not depend on the order
// of the QTL.
MCIM_MV::Vec MCIM_MV::levelled_1D(long t, const LVec& hidden) const {
    const Vec& F0 = _F_1D[t];
    const LVec& iv = _itvl_1D[t];
    const double crit = _crt_F_1D[t];
    Vec F(F0);
    const long n = static_cast<long>(F0.size());
    for (long q : hidden) {
        // The peak's test point: the QTL sits at one.
        long p = -1;
        for (long k = 0; k < n && p < 0; ++k)
            if (iv[k] == _QTL_itvl[t][q] && CommFunc::FloatEqual(_pos_1D[t][k], _QTL_pos[t][q])) p = k;
        // A QTL without a test point at its position, or with an F already below the critical
        // value, has no peak to cut.
        if (p < 0 || F0[p] < crit) continue;
        long lo = p, hi = p;
        // The edge tests look at the point about to be left, so the walk stops at a border
        // reported by left_LG_edge or right_LG_edge even when the curve stays above the critical
        // value beyond it.
        const ScanFunc::AxisEdges edges{iv};
        while (lo > 0 && F0[lo - 1] > crit && !(edges.left(lo) && _data->left_LG_edge(iv[lo]))) --lo;
        while (hi < n - 1 && F0[hi + 1] > crit && !(edges.right(hi) && _data->right_LG_edge(iv[hi] + 1))) ++hi;
        std::fill(F.begin() + lo, F.begin() + hi + 1, crit);
    }
    return F;
}

double MCIM_MV::mean_level(long t) const { return _data->trait_centre(t, _member); }

void MCIM_MV::use_trait(long t, long j) {
    // The base holds one trait per set at a time. What was fitted for the previous trait has to be
    // saved, as keep_additive_trait does, before the next fit replaces it.
    MCIM::_Y[t] = _obs_MV[t][j];
    _member = j;
}

void MCIM_MV::keep_additive_trait(long t, long j) {
    _Miu_MV[t][j] = _miu[t];
    _A_eff[t][j] = _a[t];
    _A_P[t][j] = _a_p[t];
    _A_h2[t][j] = _a_h2[t];
    // Both classes have members of these names, and the ones here hide the base's; the qualifiers
    // keep the per-trait table on the left and the base's single value on the right.
    MCIM_MV::_VP[t][j] = MCIM::_VP[t];
    MCIM_MV::_Ve_VP[t][j] = MCIM::_Ve_VP[t];
    MCIM_MV::_h2_A[t][j] = MCIM::_h2_A[t];
}

void MCIM_MV::output_1D_Fvalue(long t, long j, bool show_selector, bool show_plot, std::ostream& os, long) const {
    LVec hidden, itvl;
    hidden_QTL(t, j, hidden, itvl);
    // The selector is given the hidden QTL as interval numbers, the plot as indices into the set's
    // QTL list; the two lists are not interchangeable.
    if (show_selector) _mk_slct->output(t, itvl, os, 2);
    if (show_plot) output_1D_F_val(t, hidden, os, 2);
    // The profile of a trait levels the peaks of QTL that only other traits
    // of its set show, as its plot blocks do.
    if (g_ShowAll_1D) Output_1D_scan(t, levelled_1D(t, hidden), os, 2);
}

void MCIM_MV::output(std::ostream& os, long precision, long, bool show_selector, bool show_plot) {
    TraitParts parts;
    parts.plots = [&](long t, long j, std::ostream& out) {
        output_1D_Fvalue(t, j, show_selector, show_plot, out, 2);
    };
    output_traits(os, precision, parts);
}

void MCIM_MV::output_traits(std::ostream& os, long precision, const TraitParts& parts) const {
    RptFunc::table_format(os, precision);
    RptFunc::report_head(os, _data->rep_num());
    // Traits are numbered through all sets: after a first set of two traits, the first trait of
    // the second set is 2 + 0 + 1 = 3.
    long before = 0;
    for (long t = 0; t < _trait_num; ++t) {
        if (!_Corr_text[t].empty()) os << _Corr_text[t] << std::endl;
        const std::vector<std::string> names = trait_names(t);
        for (long j = 0; j < _set_trait_num[t]; ++j) {
            os << parts.label << before + j + 1 << " " << names[j] << std::endl;
            if (parts.blank_after_trait) os << std::endl;
            // Every caller must supply plots: it is called without a test, and an empty
            // std::function throws. The other hooks are optional and checked first.
            parts.plots(t, j, os);
            const std::vector<std::string>& rows = _QTL_rows[t][j];
            if (parts.var_comp_shown ? parts.var_comp_shown(t, j) : !rows.empty()) {
                os << _VarComp_text[t][j] << std::endl;
                if (parts.after_var_comp) parts.after_var_comp(t, j, os);
            }
            // Peak texts are kept per set, so the same text appears under each trait of the set.
            if (g_ShowAllPeaks && t < static_cast<long>(_all_peaks_txt_1D.size())) os << _all_peaks_txt_1D[t];
            if (rows.size() >= 2) {
                os << "_1D_effect" << std::endl;
                for (const std::string& r : rows) os << r << std::endl;
            }
            os << std::endl << _RC_text[t][j] << std::endl;
            if (parts.after_rc) parts.after_rc(t, j, os);
            // The size tests allow a report without predictions, when these tables have no entry
            // for the set.
            if (g_SupGenPre && t < static_cast<long>(_SupGen_text.size())) os << _SupGen_text[t][j] << std::endl;
            if (g_IndiGenPre && t < static_cast<long>(_IndiGen_text.size())) os << _IndiGen_text[t][j] << std::endl;
        }
        before += _set_trait_num[t];
    }
    if (g_outconf) Out_Config(os, 2);
    if (g_out4R) OutF_ValForR(os, 2);
}
