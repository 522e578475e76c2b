// The SNP engine base: model inputs per trait, the analysis run and the
// small per-SNP helpers.
#include "snp/MCIM_S.h"

#include <algorithm>
#include <iostream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "engine/HeritFunc.h"
#include "snp/MCIM_S_env.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

MCIM_S::MCIM_S(data* d) : _data(d) {}

// _data stays null here, so it must be set before init reads from it.
MCIM_S::MCIM_S() = default;

MCIM_S::~MCIM_S() { _data = nullptr; }  // belongs to the caller

// init, Mapping, full_mdl and SupGenPre are virtual, so a derived engine can replace a step while
// their order stays fixed here.
void MCIM_S::implement(long permutations) {
    init(permutations);
    Mapping();
    std::cout << "Now perform genetic effect estimation ......\n\n";
    full_mdl(g_precision);
    if (g_SupGenPre) {
        std::cout << "Predicting superior genotypes by QTL efffects!\n\n";
        SupGenPre();
    }
    // The SNP report never lists individual values; they serve the residuals.
    g_IndiGenPre = false;
    // The residual step reads the single-trait tables a trait-group engine
    // leaves empty.
    if (g_outresid && _Y_grp.empty()) {
        std::cout << "Estimating individual genotypes by QTL effects!\n\n";
        MCIM_S::IndiGenPre();
    }
    std::cout << "Computation complete, have fun!\n\n";
}

// _Y must be filled before init_designs, which takes each trait's observation count from it.
long MCIM_S::init(long permutations) {
    _trait_num = _data->trait_num();
    _rep_num = _data->rep_num();
    _env_num = _data->env_num();
    _cof_num = _data->cof_num();
    _permu_num = permutations;

    _Y.assign(static_cast<std::size_t>(_trait_num), Vec());
    for (long t = 0; t < _trait_num; ++t) _data->obs(t, _Y[t]);
    init_designs();
    return _indi_num;
}

// Every per-trait table is assigned afresh, so a second call keeps nothing of the first. Groups
// the analysis lacks stay empty: no block columns without blocks, no environment columns or line
// levels with a single environment.
void MCIM_S::init_designs() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _multi_popu = _data->MultiplePopu();
    CalcuCoeff();

    _miss_obs.assign(T, LVec());
    _obs_num.assign(T, 0);
    _X_popu.assign(T, Mat());
    _X_mean.assign(T, Mat());
    _X_cof.assign(T, Mat());
    _X_block.assign(T, Mat());
    _X_env.assign(T, Mat());
    _line_of.assign(T, LVec());
    std::vector<std::string> labels;
    for (long t = 0; t < _trait_num; ++t) {
        _miss_obs[t] = _data->missed_obs(t);
        _obs_num[t] = static_cast<long>(_Y[t].size());
        _data->Miu(t, labels);
        MatFunc::coeff_mat(labels, _X_mean[t]);
        if (_data->blocks_in_obs()) MatFunc::coeff_mat(_data->rep_data(t), _X_block[t]);
        if (_env_num > 1) {
            SnpEnv::design(*_data, t, _X_env[t]);
            BackgroundModel::line_levels(_data->indi_data(t), _line_of[t]);
        }
        if (_cof_num > 0) {
            const Mat cof = _data->cof_data(t);
            if (static_cast<long>(cof.size()) < _cof_num) throw "Error cof_num!=_X_cof.size()";
            _X_cof[t].assign(static_cast<std::size_t>(_cof_num), Vec());
            for (long j = 0; j < _cof_num; ++j) {
                // Values past the trait's observation count are cut: with 95 observations, a
                // column of 100 keeps its first 95.
                const std::size_t n = std::min(cof[j].size(), static_cast<std::size_t>(_obs_num[t]));
                _X_cof[t][j].assign(cof[j].begin(), cof[j].begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
    }
    // Observed plus missing rows of the first trait, so 95 observed and 5 missing give 100;
    // without traits it is 0.
    _indi_num = _trait_num > 0 ? static_cast<long>(_miss_obs[0].size()) + _obs_num[0] : 0;
}

// Without covariates only their count drops to 0; _X_cof is still passed. The result points at
// _line_of and, for trait groups, at _Y_grp, so it must not outlive this engine. A null group
// pointer stands for single-trait analysis.
BackgroundModel::Tables MCIM_S::background(bool with_cof) const {
    BackgroundModel::Tables b{_Y,       _X_mean,  _X_cof, _X_block, _X_env, with_cof ? _cof_num : 0,
                              _rep_num, _env_num, _Y_grp.empty() ? nullptr : &_Y_grp, true};
    b.line = &_line_of;
    return b;
}

Hend3_ST* MCIM_S::init_Hend3(long t, long permutations) {
    // The population group is pushed after the mean when several populations
    // are analysed; no engine here fills it, so it is left to those that do.
    return BackgroundModel::F_test(background(true), t, permutations);
}

Hend3_ST* MCIM_S::init_Hend3(long t) {
    // The pair selection tests without covariates.
    return BackgroundModel::F_test(background(false), t, 0);
}

// Uses the same groups as the F test with covariates, changing the centring only in its local
// tables.
mixed_model* MCIM_S::init_MLM(long t, LVec missing) {
    BackgroundModel::Tables b = background(true);
    b.centred = false;  // the model's mean is the trait's own
    return BackgroundModel::mixed(b, t, missing, true);
}

void MCIM_S::Mapping() { MapQTL(); }

// Shifts the 0-based SNP to the 1-based global marker, from which the data object gives linkage
// group and marker: SNP 0 asks for marker 1.
void MCIM_S::xA(Vec& x, long t, long snp) const {
    _data->X_mk_A(x, t, _data->LG(snp + 1), _data->SN_to_mk(snp + 1));
}

void MCIM_S::xA_predict(Vec& x, long t, long snp) const {
    _data->X_mk_A_predict(x, t, _data->LG(snp + 1), _data->SN_to_mk(snp + 1));
}

// The base has no dominance column and leaves x as it was, so a caller reusing the vector still
// sees its old content.
void MCIM_S::xD(Vec&, long, long) const {}

void MCIM_S::xD_predict(Vec&, long, long) const {}

long MCIM_S::QTLNum(long t) const { return _QTL_num[t]; }

// Pairs and triplets count as 0 unless a derived engine overrides these.
long MCIM_S::EpiNum(long) const { return 0; }

long MCIM_S::TriNum(long) const { return 0; }

// Appends without clearing, so out should come in empty; also sets _snp_num.
void MCIM_S::candi_itvl(LVec& out) {
    _snp_num = _data->ttl_mk_num();
    for (long k = 0; k < _snp_num; ++k) out.push_back(k);
}

// The frequencies come first because both centrings are derived from them.
void MCIM_S::CalcuCoeff() {
    _coeff = InterCode::design_freq(*_data);
    _inter_code = InterCode::of_freq(_coeff);
    _dom_code = InterCode::of_dom_freq(_coeff);
}

// With fewer than three genotype frequencies the code variance falls back to a constant instead of
// being computed from them.
double MCIM_S::CodeVarA() const { return _coeff.size() < 3 ? 1.0 : AddCoeff(1.0); }

double MCIM_S::CodeVarD() const { return _coeff.size() < 3 ? 0.25 : DomiCoeff(1.0); }

void MCIM_S::InterCentre(Vec& x) const {
    if (!_inter_code.identity()) InterCode::centre(_inter_code, x, x);
}

// With heterozygote frequency 0.5, codes 0 and 1 become -0.5 and 0.5.
void MCIM_S::DomCentre(Vec& x) const {
    if (!_dom_code.identity()) InterCode::centre(_dom_code, x, x);
}

// Uses the same centring as InterCentre, so the variance fits the columns that enter the products.
double MCIM_S::CodeVarI() const {
    const double v = CodeVarA();
    return InterCode::centred_coeff(_inter_code, v, v, 1.0);
}

double MCIM_S::AddCoeff(double x) const { return HeritFunc::add_coeff(_coeff, x); }

double MCIM_S::DomiCoeff(double x) const { return HeritFunc::domi_coeff(_coeff, x); }
