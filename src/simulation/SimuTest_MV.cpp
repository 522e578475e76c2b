// Construction, true-effect intake, replicate loop and console driver of the
// two-trait Monte-Carlo evaluator.
#include "simulation/SimuTest_MV.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <numeric>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/SafeOutFile.h"
#include "data/data.h"
#include "simulation/SimuTest.h"
#include "simulation/cross_simu_MV.h"
#include "snp/MCIM_S.h"

SimuTest_MV::SimuTest_MV() : SimuTest_MV(0) {}

SimuTest_MV::SimuTest_MV(long times) : _times(times) {}

SimuTest_MV::~SimuTest_MV() = default;

void SimuTest_MV::Init() {
    const std::size_t T = _trait_num > 0 ? static_cast<std::size_t>(_trait_num) : 0;
    for (LVec* v : {&_par_QTL_num, &_par_epi_num, &_QTL_detected, &_QTL_false, &_epi_detected, &_epi_false})
        v->resize(T, 0);
    for (LMat* m : {&_par_QTL_chs, &_par_QTL_pos}) m->resize(T);
    for (Mat* m : {&_par_A, &_par_D, &_par_AA, &_par_AD, &_par_DA, &_par_DD}) m->resize(T);
    for (Cube* c : {&_par_AE, &_par_DE, &_par_AAE, &_par_ADE, &_par_DAE, &_par_DDE}) c->resize(T);
    _par_epi_chs.resize(T);
    _par_epi_pos.resize(T);
    for (long* c : {&_col_A, &_col_D, &_col_AE, &_col_DE, &_col_AA, &_col_AD, &_col_DA, &_col_DD, &_col_AAE,
                    &_col_ADE, &_col_DAE, &_col_DDE})
        *c = -1;
}

// ---- true effects -----------------------------------------------------------

namespace {

bool nonzero(double v) { return CommFunc::FloatNotEqual(v, 0.0); }

// Entry k of list when it has one.
template <class T>
const T* entry(const std::vector<T>& list, long k) {
    return k >= 0 && k < static_cast<long>(list.size()) ? &list[k] : nullptr;
}

// The stable order of locations by chromosome, then position, without an
// entry on the location of the one kept before it.
std::vector<std::size_t> kept_order(const std::vector<std::vector<long>>& chs,
                                    const std::vector<std::vector<double>>& pos) {
    std::vector<std::size_t> order(chs[0].size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t m = 0; m < chs.size(); ++m) {
            if (chs[m][a] != chs[m][b]) return chs[m][a] < chs[m][b];
            if (!CommFunc::FloatEqual(pos[m][a], pos[m][b])) return pos[m][a] < pos[m][b];
        }
        return false;
    });
    std::vector<std::size_t> kept;
    for (std::size_t i : order) {
        bool same = !kept.empty();
        for (std::size_t m = 0; m < chs.size() && same; ++m)
            same = chs[m][i] == chs[m][kept.back()] && CommFunc::FloatEqual(pos[m][i], pos[m][kept.back()]);
        if (!same) kept.push_back(i);
    }
    return kept;
}

template <class T>
void reorder(std::vector<T>& list, const std::vector<std::size_t>& kept) {
    if (list.empty()) return;
    std::vector<T> out;
    for (std::size_t i : kept) out.push_back(list[i]);
    list.swap(out);
}

}  // namespace

void SimuTest_MV::sort_QTL_pos(LVec& chr, Vec& pos) {
    if (chr.size() < 2) return;
    const std::vector<std::size_t> kept = kept_order({chr}, {pos});
    reorder(chr, kept);
    reorder(pos, kept);
}

void SimuTest_MV::sort_Epi_pos(LVec& chr_i, Vec& pos_i, LVec& chr_j, Vec& pos_j) {
    if (chr_i.size() < 2) return;
    const std::vector<std::size_t> kept = kept_order({chr_i, chr_j}, {pos_i, pos_j});
    reorder(chr_i, kept);
    reorder(pos_i, kept);
    reorder(chr_j, kept);
    reorder(pos_j, kept);
}

void SimuTest_MV::GetParInfo(cross_simu* s) {
    GetQTLParInfo(s);
    GetEpiParInfo(s);
}

void SimuTest_MV::GetQTLParInfo(cross_simu* s) {
    // The simulator writes its second trait; that is the trait mapped.
    const long u = 1;
    const long n = u < static_cast<long>(s->_trait_QTL_num.size()) ? s->_trait_QTL_num[u] : 0;
    auto list = [u](const Mat& m) { return entry(m, u); };
    auto table = [u](const std::vector<cross_simu::matrix>& m) { return entry(m, u); };
    const Vec* A = list(s->_trait_QTL_A);
    const Vec* D = list(s->_trait_QTL_D);
    const cross_simu::matrix* AE = table(s->_trait_QTL_AE);
    const cross_simu::matrix* DE = table(s->_trait_QTL_DE);
    const bool with_AE = list(s->_trait_QTL_AE_var) && !list(s->_trait_QTL_AE_var)->empty();
    const bool with_DE = list(s->_trait_QTL_DE_var) && !list(s->_trait_QTL_DE_var)->empty();
    auto value = [](const Vec* v, long k) { return v && k < static_cast<long>(v->size()) ? (*v)[k] : 0.0; };
    auto any_env = [s](const cross_simu::matrix* m, long k) {
        if (!m || k >= static_cast<long>(m->size())) return false;
        for (long e = 0; e < s->_env_num && e < static_cast<long>((*m)[k].size()); ++e)
            if (nonzero((*m)[k][e])) return true;
        return false;
    };
    for (long t = 0; t < _trait_num; ++t) {
        for (long k = 0; k < n; ++k) {
            const bool enters = nonzero(value(A, k)) || (D && !D->empty() && nonzero(value(D, k))) ||
                                any_env(AE, k) || any_env(DE, k);
            if (!enters) continue;
            _par_QTL_chs[t].push_back(s->_trait_QTL_chr[u][k]);
            _par_QTL_pos[t].push_back(static_cast<long>(s->_trait_QTL_pos[u][k]));
            _par_A[t].push_back(value(A, k));
            if (D && !D->empty()) _par_D[t].push_back(value(D, k));
            auto env_list = [k](const cross_simu::matrix* m) {
                return m && k < static_cast<long>(m->size()) ? (*m)[k] : Vec();
            };
            if (with_AE) _par_AE[t].push_back(env_list(AE));
            if (with_DE) _par_DE[t].push_back(env_list(DE));
        }
        Vec pos(_par_QTL_pos[t].begin(), _par_QTL_pos[t].end());
        const std::vector<std::size_t> kept = kept_order({_par_QTL_chs[t]}, {pos});
        reorder(_par_QTL_chs[t], kept);
        reorder(_par_QTL_pos[t], kept);
        reorder(_par_A[t], kept);
        reorder(_par_D[t], kept);
        reorder(_par_AE[t], kept);
        reorder(_par_DE[t], kept);
    }
}

void SimuTest_MV::GetEpiParInfo(cross_simu* s) {
    const long u = 1;
    const Vec* AA = entry(s->_trait_epi_AA, u);
    const long n = AA ? static_cast<long>(AA->size()) : 0;
    auto value = [](const Vec* v, long k) { return v && k < static_cast<long>(v->size()) ? (*v)[k] : 0.0; };
    const Vec* plain[4] = {AA, entry(s->_trait_epi_AD, u), entry(s->_trait_epi_DA, u), entry(s->_trait_epi_DD, u)};
    const Vec* vars[4] = {entry(s->_trait_epi_AAE_var, u), entry(s->_trait_epi_ADE_var, u),
                          entry(s->_trait_epi_DAE_var, u), entry(s->_trait_epi_DDE_var, u)};
    const cross_simu::matrix* envs[4] = {entry(s->_trait_epi_AAE, u), entry(s->_trait_epi_ADE, u),
                                         entry(s->_trait_epi_DAE, u), entry(s->_trait_epi_DDE, u)};
    const std::vector<std::string>* names = entry(s->_trait_QTL_name, u);
    auto QTL_of = [&](const std::vector<std::vector<std::string>>& ids, long k) {
        const std::string& id = ids[u][k];
        for (std::size_t q = 0; names && q < names->size(); ++q)
            if ((*names)[q] == id) return static_cast<long>(q);
        throw "The QTL \"" + id + "\" of the epistasis " + std::to_string(k + 1) +
            " of trait 2 is not among the QTL of that trait!";
    };
    for (long t = 0; t < _trait_num; ++t) {
        _par_epi_chs[t].resize(2);
        _par_epi_pos[t].resize(2);
        Mat* par_plain[4] = {&_par_AA, &_par_AD, &_par_DA, &_par_DD};
        Cube* par_env[4] = {&_par_AAE, &_par_ADE, &_par_DAE, &_par_DDE};
        for (long k = 0; k < n; ++k) {
            bool enters = false;
            for (const Vec* v : plain) enters = enters || nonzero(value(v, k));
            for (const Vec* v : vars) enters = enters || nonzero(value(v, k));
            if (!enters) continue;
            const long q[2] = {QTL_of(s->_trait_epi_QTL_i, k), QTL_of(s->_trait_epi_QTL_j, k)};
            for (int m = 0; m < 2; ++m) {
                _par_epi_chs[t][m].push_back(s->_trait_QTL_chr[u][q[m]]);
                _par_epi_pos[t][m].push_back(static_cast<long>(s->_trait_QTL_pos[u][q[m]]));
            }
            for (int g = 0; g < 4; ++g) {
                if (plain[g] && !plain[g]->empty()) (*par_plain[g])[t].push_back(value(plain[g], k));
                if (vars[g] && !vars[g]->empty())
                    (*par_env[g])[t].push_back(envs[g] && k < static_cast<long>(envs[g]->size()) ? (*envs[g])[k]
                                                                                                  : Vec());
            }
        }
    }
}

// ---- correlation tables -----------------------------------------------------

void SimuTest_MV::size_corr() {
    const std::size_t R = _times > 0 ? static_cast<std::size_t>(_times) : 0;
    const std::size_t T = _trait_num > 0 ? static_cast<std::size_t>(_trait_num) : 0;
    // Four trait-by-trait matrices a replicate, in rows of a list's size.
    SimuTest::check_replicate_memory(_times, static_cast<long>(4 * (1 + T + (T * T * sizeof(double) + sizeof(Vec) - 1) / sizeof(Vec))));
    const Mat zero(T, Vec(T, 0.0));
    for (Cube* c : {&_rst_phen_corr, &_rst_gene_corr, &_rst_env_corr, &_rst_rep_corr}) c->assign(R, Mat());
    for (std::size_t r = 0; r < R; ++r) {
        _rst_phen_corr[r] = zero;
        _rst_gene_corr[r] = zero;
        if (_env_num > 1) _rst_env_corr[r] = zero;
        if (_rep_num > 1) _rst_rep_corr[r] = zero;
    }
    _phen_corr_mean = zero;
    _gene_corr_mean = zero;
    if (_env_num > 1) _env_corr_mean = zero;
    if (_rep_num > 1) _rep_corr_mean = zero;
}

void SimuTest_MV::InitCorrInfo(cross_simu*) { size_corr(); }

void SimuTest_MV::GetCorrInfo(long r, cross_simu* s) {
    if (r < 0 || r >= static_cast<long>(_rst_phen_corr.size())) return;
    _rst_phen_corr[r] = s->_phen_corr;
    _rst_gene_corr[r] = s->_gene_corr;
    if (_env_num > 1) _rst_env_corr[r] = s->_env_corr;
    if (_rep_num > 1) _rst_rep_corr[r] = s->_rep_corr;
}

// ---- replicate loop ---------------------------------------------------------

namespace {

void say(long r, const char* ending) { std::cout << "The " << r + 1 << ending << std::endl; }

// The algorithm setting of the run, given back when the run ends.
class AlgorithmSetting {
public:
    explicit AlgorithmSetting(long value) : _saved(g_QTLMapping) { g_QTLMapping = value; }
    ~AlgorithmSetting() { g_QTLMapping = _saved; }
    AlgorithmSetting(const AlgorithmSetting&) = delete;
    AlgorithmSetting& operator=(const AlgorithmSetting&) = delete;

private:
    long _saved;
};

void refuse_result_file(const std::string& result_file, const std::string& other, const std::string& what) {
    if (!other.empty() && (other == result_file || SafeOutFile::same_file(result_file, other)))
        throw "The result file \"" + result_file + "\" is the " + what + " \"" + other + "\"!";
}

}  // namespace

void SimuTest_MV::Run(const std::string& par_file, const std::string& geno_file, const std::string& result_file) {
    refuse_result_file(result_file, par_file, "parameter-setting file");
    refuse_result_file(result_file, geno_file, "genotype table");
    // The two-trait evaluation always maps with the SNP engines.
    AlgorithmSetting snp(1);
    // Opened before the first replicate: a result file that cannot be written
    // ends the run at once instead of losing every replicate's work.
    SafeOutFile out(result_file, SimuTest::open_error(result_file));
    const std::time_t start = std::time(nullptr);
    SimuTest::InFlight slot(_times);
    SimuTest::batched(
        _times,
        [&](long r) {
            // Every replicate draws residuals of its own; one run repeats them.
            std::unique_ptr<cross_simu_MV> mv(new cross_simu_MV());
            mv->_run_number = r;
            std::unique_ptr<cross_simu> simu(std::move(mv));
            simu->implement(par_file, geno_file, false, r == 0);
            _trait_num = 1;
            _env_num = simu->_env_num == 1 ? 0 : simu->_env_num;
            _rep_num = simu->_rep_num == 1 ? 0 : simu->_rep_num;
            if (r == 0) {
                refuse_result_file(result_file, simu->_map_file, "genotype file of the simulation");
                refuse_result_file(result_file, simu->_pheno_file, "phenotype file of the simulation");
                Init();
                GetQTLParInfo(simu.get());
                GetEpiParInfo(simu.get());
            }
            say(r, "th data generation complete!");
            SimuTest::Replicate& s = slot(r);
            s.popu = SimuTest::population("", simu->_map_file, {simu->_pheno_file});
            s.snp = SimuTest::SNP_engine(s.popu.get());
        },
        [&](long r) { slot(r).map(); },
        [&](long r) {
            SimuTest::Replicate& s = slot(r);
            MCIM_S* engine = s.snp.get();
            say(r, "th computation complete!");
            if (_rst_QTL_chs.empty()) InitQTLRstInfo(engine);
            if (_rst_epi_chs.empty()) InitEpiRstInfo(engine);
            if (_phen_corr_mean.empty()) size_corr();
            if (!_rst_QTL_chs.empty()) GetQTLResInfo(r, engine);
            if (!_rst_epi_chs.empty()) GetEpiResInfo(r, engine);
            say(r, "th result reading complete!");
            s.release();
            SimuTest::progress(r, _times, start);
        });
    CalcuQTLSummStat();
    CalcuEpiSummStat();
    CalcuCorrSummStat();
    output(out.stream());
    out.commit();
}

// ---- console driver ---------------------------------------------------------

void RunSimuTest_MV(int argc, char** argv) {
    if (argc != 5) throw "More command-line parameters required!";
    std::unique_ptr<SimuTest_MV> test(new SimuTest_MV(SimuTest::replicate_count(argv[argc - 1])));
    test->Run(argv[1], argv[2], argv[3]);
}
