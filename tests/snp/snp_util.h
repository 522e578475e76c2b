// Small SNP populations written on the fly for the SNP engine tests, and a
// mixed model that answers the full model's read-backs with chosen values.
#ifndef VARNEX_TESTS_SNP_SNP_UTIL_H
#define VARNEX_TESTS_SNP_SNP_UTIL_H

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "doubles/recording_model.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_I.h"
#include "stats/BackgroundModel.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace snptest {

// A DH-like population: SNPs per chromosome, one code string per individual
// (one character per SNP, "." missing) and one trait value per individual
// ("." missing); another population word (BC1: codes A and H) on request.
struct Pop {
    std::string population = "DH";
    std::vector<long> per_chr;
    std::vector<std::string> codes;
    std::vector<std::string> values;
    std::vector<std::string> labels;  // chromosome labels; default Chr1, Chr2, ...

    std::string phen() const {
        const std::size_t n = codes.size();
        long total = 0;
        std::string chrom, counts;
        for (std::size_t c = 0; c < per_chr.size(); ++c) {
            total += per_chr[c];
            chrom += " " + (c < labels.size() ? labels[c] : "Chr" + std::to_string(c + 1));
            counts += " " + std::to_string(per_chr[c]);
        }
        std::string t = "_Population " + population + "\n_Genotypes " + std::to_string(n) + "\n_Observations " +
                        std::to_string(n) + "\n_Chromosomes " + std::to_string(per_chr.size()) + chrom +
                        "\n_TotalMarker " + std::to_string(total) + counts +
                        "\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
                        "*TraitBegin*\nind y;\n";
        for (std::size_t i = 0; i < n; ++i) t += "G" + std::to_string(i + 1) + " " + values[i] + ";\n";
        return t + "*TraitEnd*\n";
    }

    std::string geno() const {
        std::string t = "ind";
        long k = 0;
        for (std::size_t c = 0; c < per_chr.size(); ++c)
            for (long m = 0; m < per_chr[c]; ++m) t += " S" + std::to_string(++k);
        t += "\n";
        for (std::size_t i = 0; i < codes.size(); ++i) {
            t += "G" + std::to_string(i + 1);
            for (char c : codes[i]) t += std::string(" ") + c;
            t += "\n";
        }
        return t;
    }
};

inline std::unique_ptr<data> read(const Pop& p, const std::string& tag) {
    g_QTLMapping = 1;
    const std::string ph = testutil::scratch_file("snp_" + tag + ".pheno", p.phen());
    const std::string ge = testutil::scratch_file("snp_" + tag + ".geno", p.geno());
    // Other designs are built by the data factory from their population word.
    if (p.population != "DH") return testdoubles::load_snp_population(ge, ph);
    std::unique_ptr<data> d(new data(0, 10, std::vector<long>{-1}));
    d->init("", ge, ph);
    return d;
}

// The additive code of a DH genotype.
inline double code(char c) { return c == 'A' ? 1.0 : c == 'B' ? -1.0 : 0.0; }

// Whether f throws with a message naming word.
inline bool refused(const std::function<void()>& f, const std::string& word) {
    const std::string m = testutil::thrown_message(f);
    return !m.empty() && m.find(word) != std::string::npos;
}

// The report without its "Time used" line.
inline std::string timeless(const std::string& report) {
    std::string out;
    for (const std::string& l : testutil::lines_of(report))
        if (l.rfind("Time used", 0) != 0) out += l + "\n";
    return out;
}

// Least squares done here, apart from the engines: an orthonormal basis of
// the columns (modified Gram-Schmidt, rank-deficient columns dropped).
inline std::vector<std::vector<double>> basis(std::vector<std::vector<double>> X) {
    std::vector<std::vector<double>> Q;
    for (std::vector<double>& x : X) {
        for (const std::vector<double>& q : Q) {
            double d = 0;
            for (std::size_t i = 0; i < x.size(); ++i) d += q[i] * x[i];
            for (std::size_t i = 0; i < x.size(); ++i) x[i] -= d * q[i];
        }
        double nrm = 0;
        for (double v : x) nrm += v * v;
        if (nrm < 1e-9) continue;
        for (double& v : x) v /= std::sqrt(nrm);
        Q.push_back(x);
    }
    return Q;
}

// y less its projection on the orthonormal columns Q.
inline std::vector<double> project_out(const std::vector<double>& y, const std::vector<std::vector<double>>& Q) {
    std::vector<double> r = y;
    for (const std::vector<double>& q : Q) {
        double d = 0;
        for (std::size_t i = 0; i < r.size(); ++i) d += q[i] * r[i];
        for (std::size_t i = 0; i < r.size(); ++i) r[i] -= d * q[i];
    }
    return r;
}

// y less its projection on the columns.
inline std::vector<double> residual(const std::vector<double>& y, const std::vector<std::vector<double>>& X) {
    return project_out(y, basis(X));
}

inline double ss(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return s;
}

// The residual sum of squares of y on the columns and the rank found.
inline double rss(const std::vector<double>& y, const std::vector<std::vector<double>>& X, long& rank) {
    const std::vector<std::vector<double>> Q = basis(X);
    rank = static_cast<long>(Q.size());
    return ss(project_out(y, Q));
}

// DH, 120 lines, 3 chromosomes of 10 markers, read from a map and a data file.
inline std::unique_ptr<data> dh_map() {
    const std::string base = testutil::data_path("selection/dh_epi");
    return testdoubles::load_population(base + ".map", base + ".txt");
}

// The additive column of trait 0 at pos cM into the interval that starts at
// SNP s, straight from the population's interval coefficients.
inline std::vector<double> x_at(const data& d, long s, double pos) {
    const long g = d.LG(s + 1), k = d.SN_to_mk(s + 1);
    const double len = d.M_dst(g, k + 1);
    std::vector<double> x;
    d.xA(x, 0, g, k, GenetFunc::r(pos), GenetFunc::r(len - pos));
    return x;
}

// Four lines on two chromosomes of four SNPs (0-3, 4-7), alternating codes.
inline std::unique_ptr<data> four_lines(const std::string& tag) {
    Pop pop;
    pop.per_chr = {4, 4};
    pop.codes = {"AAAAAAAA", "BBBBBBBB", "ABABABAB", "BABABABA"};
    pop.values = {"1", "2", "3", "4"};
    return read(pop, tag);
}

// The example population tests/data/snp/<stem>.geno and .pheno.
inline std::unique_ptr<data> example(const std::string& stem) {
    const std::string s = testutil::data_path("snp/" + stem);
    return testdoubles::load_snp_population(s + ".geno", s + ".pheno");
}

// The mapping of trait 0, its screen output swallowed.
inline void quietly(MCIM_S& e) {
    testing::internal::CaptureStdout();
    e.implement(0);
    testing::internal::GetCapturedStdout();
}

// Deterministic pseudo-random numbers of the fixtures (no global state).
struct Lcg {
    unsigned long long s;
    explicit Lcg(unsigned long long seed) : s(seed) {}
    double uniform() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((s >> 11) & ((1ULL << 53) - 1)) / static_cast<double>(1ULL << 53);
    }
};

// The plan of a fit that answers with the values chosen per fixed column and
// the variance components chosen.
inline testdoubles::RecordingModel::Plan chosen_plan(const std::vector<double>& est, const std::vector<double>& se,
                                                     const std::vector<double>& p, const std::vector<double>& comps) {
    testdoubles::RecordingModel::Plan plan;
    plan.est = est;
    plan.se = se;
    plan.p = p;
    plan.comps = comps;
    return plan;
}

// An engine whose full model fits with the recording model answering with
// est, se, p (per fixed column, column 0 the mean) and comps; it records the
// missing rows, the number of observations and the fixed columns the model
// saw.
template <class Engine>
struct Chosen : Engine {
    using Vec = std::vector<double>;
    explicit Chosen(data* d) : MCIM_S(d) {}
    Vec est, se, p, comps;
    MCIM_S::LVec missing_seen;
    testdoubles::RecordingModel::Log log;
    long& n_seen = log.n;
    std::vector<Vec>& X_seen = log.columns;

    mixed_model* init_MLM(long t, MCIM_S::LVec missing) override {
        missing_seen = missing;
        BackgroundModel::Subset s;
        BackgroundModel::subset({this->_Y, this->_X_mean, this->_X_cof, this->_X_block, this->_X_env,
                                 this->_cof_num, this->_rep_num, this->_env_num},
                                t, missing, s);
        auto* m = new testdoubles::RecordingModel(chosen_plan(est, se, p, comps), log);
        m->import_data(s.y);
        m->push_back_X(s.mean);
        m->set_method(5, 1, 1);
        return m;
    }
};

// The recording model answering with values that name their place (fixed
// column k estimates 100 + k, level l of random group g predicts 10 g + l,
// variance component g is 1 + g; standard errors 0.25 and 0.5) and the
// p-values given for every fixed column and every level.
inline testdoubles::RecordingModel::Places snp_places(double p_fixed, double p_random) {
    testdoubles::RecordingModel::Places places;
    places.other_fixed_p = p_fixed;
    places.other_random_p = p_random;
    places.fixed_se = 0.25;
    places.random_se = 0.5;
    places.fixed_variances = false;
    return places;
}
inline testdoubles::RecordingModel* place_model(double p_fixed, double p_random, testdoubles::RecordingModel::Log& log) {
    return new testdoubles::RecordingModel(snp_places(p_fixed, p_random), log);
}

// An engine whose full model fits with the place model; the texts are
// composed as usual.
template <class Engine>
struct Placed : Engine {
    explicit Placed(data* d) : MCIM_S(d) {}
    testdoubles::RecordingModel::Log log;  // what the last model saw
    double p_fixed = 0.5, p_random = 0.5;

    mixed_model* init_MLM(long t, MCIM_S::LVec missing) override {
        BackgroundModel::Subset s;
        BackgroundModel::subset({this->_Y, this->_X_mean, this->_X_cof, this->_X_block, this->_X_env,
                                 this->_cof_num, this->_rep_num, this->_env_num},
                                t, missing, s);
        auto* m = place_model(p_fixed, p_random, log);
        m->import_data(s.y);
        m->push_back_X(s.mean);
        if (this->_env_num > 1) m->push_back_U(s.env);
        m->set_method(5, 1, 1);
        return m;
    }

    // The full model of the given QTL SNPs of trait 0, without a scan before.
    void fit(const MCIM_S::LVec& snps) {
        this->_QTL_SNP = {snps};
        this->ObtainMissIndi_1D();
        this->_p_1D.assign(1, MCIM_S::Vec());
        this->full_mdl(4);
    }
};

// Keeps a copy of what the model saw before the engine deletes it.
template <class Engine>
struct Seen : Placed<Engine> {
    explicit Seen(data* d) : MCIM_S(d), Placed<Engine>(d) {}
    MCIM_S::Mat X;
    std::vector<MCIM_S::Mat> U;
    void CalcuRC(long t, MCIM_S::Vec& c) override {
        X = this->log.columns;
        U = this->log.groups;
        Engine::CalcuRC(t, c);
    }
};

// ---- trait groups ----------------------------------------------------------

// The full model of the QTL given per group (and, in the pair engines, the
// pairs: first SNPs, second SNPs), without a scan before; returns the report.
template <class Engine>
std::string fit_given(Engine& e, const std::vector<MCIM_S::LVec>& snps, const std::vector<MCIM_S::LMat>& pairs) {
    e.init(0);
    e._snp_num = e._data->ttl_mk_num();
    e._QTL_SNP = snps;
    e._QTL_CI.clear();
    for (const MCIM_S::LVec& q : snps) e._QTL_CI.push_back({q, q});
    e._p_1D.assign(snps.size(), MCIM_S::Vec(static_cast<std::size_t>(e._snp_num), 0.25));
    e.ObtainMissIndi_1D();
    if constexpr (std::is_base_of<MCIM_S_I, Engine>::value) {
        e._epi_SNP = pairs;
        e.ObtainMissIndi_2D();
    }
    e.full_mdl(4);
    std::ostringstream os;
    e.output(os, 4, 15, false, false);
    return os.str();
}

// Every trait's model answers with values that name their place (fixed
// column k: 100 + k; level l of random group g: 10 g + l) and p-values as
// set; what the model saw is kept.
template <class Engine>
struct PlacedGroup : Engine {
    explicit PlacedGroup(data* d) : MCIM_S(d), Engine(d) {}
    double p_fixed = 0.001, p_random = 0.001;
    // When set, the answers' p-values per fixed column and random level
    // instead of p_fixed and p_random.
    const testdoubles::RecordingModel::Places* places = nullptr;
    bool own_model = false;  // fit with the engine's own mixed model
    testdoubles::RecordingModel::Log log;  // what the last model saw
    std::vector<MCIM_S::Mat> X_seen;               // per model fitted
    std::vector<std::vector<MCIM_S::Mat>> U_seen;  // per model fitted

    mixed_model* init_MLM(long t, MCIM_S::LVec missing, long j) override {
        if (own_model) return Engine::init_MLM(t, missing, j);
        BackgroundModel::Subset s;
        std::vector<MCIM_S::Vec> y(static_cast<std::size_t>(this->_trait_num));
        y[t] = this->_Y_grp[t][j];
        BackgroundModel::subset({y, this->_X_mean, this->_X_cof, this->_X_block, this->_X_env, this->_cof_num,
                                 this->_rep_num, this->_env_num},
                                t, missing, s);
        auto* m = places ? new testdoubles::RecordingModel(*places, log) : place_model(p_fixed, p_random, log);
        m->import_data(s.y);
        m->push_back_X(s.mean);
        m->push_back_U(s.env);
        m->set_method(5, 1, 1);
        return m;
    }
    using Engine::CalcuRC;
    void CalcuRC(long t, long j, MCIM_S::Vec& c) override {
        if (!own_model) {
            X_seen.push_back(log.columns);
            U_seen.push_back(log.groups);
        }
        Engine::CalcuRC(t, j, c);
    }

    // The full model of the QTL (and pairs) given per group, no scan before.
    std::string fit(const std::vector<MCIM_S::LVec>& snps, const std::vector<MCIM_S::LMat>& pairs = {}) {
        if (!own_model) testing::internal::CaptureStdout();
        const std::string report = fit_given(*this, snps, pairs);
        if (!own_model) testing::internal::GetCapturedStdout();
        return report;
    }
};

// ---- whole runs of the sample populations in tests/data/snp ---------------

using Words = std::vector<std::string>;

struct Report {
    std::string text;  // without "Time used"
    std::vector<std::string> lines;
};

// varnex --VNX 1 on tests/data/snp/<stem> (with --only-1D 1 unless pairs).
inline Report run_report(const std::string& stem, bool pairs, const std::string& threads = "2") {
    const std::string s = testutil::data_path("snp/" + stem);
    std::vector<std::string> args = {"--VNX", "1", "--map", s + ".geno", "--txt", s + ".pheno", "--threads", threads};
    if (!pairs) args.insert(args.end(), {"--only-1D", "1"});
    const testutil::VarnexRun r = testutil::run_varnex(args, "snp_" + stem + (pairs ? "_2d" : "_1d") + threads + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    Report out;
    out.text = r.report.substr(0, r.report.find("Time used:"));
    out.lines = testutil::lines_of(r.report);
    return out;
}

// The row of the table under `key` in trait `trait`'s section whose first
// (and third, for pairs) label lies within two SNPs of the planted place.
inline Words row_near(const Report& r, const std::string& trait, const std::string& key, long chr, long snp,
                      long chr_j = 0, long snp_j = 0) {
    const long from = testutil::find_line(r.lines, trait);
    const long h = testutil::find_line(r.lines, key, from);
    if (from < 0 || h < 0) return {};
    auto near = [](const std::string& label, long c, long s) {
        const std::size_t dash = label.find('-');
        return std::stol(label.substr(0, dash)) == c && std::labs(std::stol(label.substr(dash + 1)) - s) <= 2;
    };
    for (long i = h + 2; i < static_cast<long>(r.lines.size()) && !r.lines[i].empty(); ++i) {
        const Words w = testutil::words(r.lines[i]);
        if (near(w[0], chr, snp) && (chr_j == 0 || near(w[2], chr_j, snp_j))) return w;
    }
    return {};
}

// Estimate `at` within three standard errors (the next cell) of want.
inline void near_planted(const Words& w, std::size_t at, double want, const std::string& what) {
    ASSERT_GT(w.size(), at + 1) << what;
    ASSERT_NE(w[at], "---") << what;
    const double est = std::stod(w[at]), se = std::stod(w[at + 1]);
    EXPECT_LT(std::fabs(est - want), 3.0 * se + 1e-9) << what << ": " << est << " +- " << se << ", planted " << want;
}

}  // namespace snptest

#endif
