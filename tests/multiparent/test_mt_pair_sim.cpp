// The default run (pairs on) of multi-parent lines simulated here, apart
// from the project's simulators: Haldane meiosis over a funnel of 4 or 8
// founders, then selfing to recombinant-inbred lines, or two such lines
// crossed (IF2RI). Planted QTL only: the default run keeps every QTL of the
// 1D run and adds no pair and no pair variance. A planted pair: found at its
// loci. Null traits: few with anything (label "null_study").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/founder_shares.h"
#include "test_util.h"

namespace {

using Hap = std::vector<int>;  // founder (0-based) at every marker of the genome

struct Genome {
    int chromosomes = 3, markers = 11;
    double spacing = 10.0;  // cM between adjacent markers
    int size() const { return chromosomes * markers; }
};

// One gamete of (a, b): a random strand per chromosome, switched between
// adjacent markers with the Haldane recombination fraction.
Hap gamete(const Genome& g, const Hap& a, const Hap& b, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double r = 0.5 * (1.0 - std::exp(-2.0 * g.spacing / 100.0));
    Hap out(a.size());
    for (int c = 0; c < g.chromosomes; ++c) {
        bool first = u(rng) < 0.5;
        for (int m = 0; m < g.markers; ++m) {
            if (m > 0 && u(rng) < r) first = !first;
            const int k = c * g.markers + m;
            out[k] = first ? a[k] : b[k];
        }
    }
    return out;
}

// A recombinant-inbred line: the funnel crosses founders two by two down to
// one individual, which is selfed for eight generations.
Hap ri_line(const Genome& g, int F, std::mt19937_64& rng) {
    std::vector<std::pair<Hap, Hap>> gen;
    for (int f = 0; f < F; ++f) gen.emplace_back(Hap(g.size(), f), Hap(g.size(), f));
    while (gen.size() > 1) {
        std::vector<std::pair<Hap, Hap>> next;
        for (std::size_t i = 0; i + 1 < gen.size(); i += 2)
            next.emplace_back(gamete(g, gen[i].first, gen[i].second, rng),
                              gamete(g, gen[i + 1].first, gen[i + 1].second, rng));
        gen.swap(next);
    }
    std::pair<Hap, Hap> ind = gen[0];
    for (int s = 0; s < 8; ++s) ind = {gamete(g, ind.first, ind.second, rng), gamete(g, ind.first, ind.second, rng)};
    return ind.first;
}

struct Popu {
    int F = 8;
    bool if2 = false;  // IF2RI: two lines crossed
    std::vector<std::pair<Hap, Hap>> ind;
};

Popu simulate(const Genome& g, int F, bool if2, int n, std::mt19937_64& rng) {
    Popu p;
    p.F = F;
    p.if2 = if2;
    for (int i = 0; i < n; ++i) {
        Hap a = ri_line(g, F, rng);
        Hap b = if2 ? ri_line(g, F, rng) : a;
        p.ind.emplace_back(a, b);
    }
    return p;
}

// A trait: founder effects eff[f] at markers qtl, a pair of markers with
// cell effects cell[k F + l], then noise of SD 1; the genetic part scaled
// to the share h2 of the variance. An individual's value is that of its
// founder content: at a QTL the mean effect of its two alleles, at the pair
// the mean cell over the four combinations of its alleles at the two loci
// (additive by additive: what the products of the two loci's founder
// designs fit). An RI line carries one founder at each locus.
std::vector<double> trait(const Popu& p, const std::vector<int>& qtl, const std::vector<std::vector<double>>& eff,
                          int pi, int pj, const std::vector<double>& cell, double h2, std::mt19937_64& rng) {
    std::vector<double> gv(p.ind.size(), 0.0);
    for (std::size_t i = 0; i < p.ind.size(); ++i) {
        const Hap* hs[2] = {&p.ind[i].first, &p.ind[i].second};
        for (const Hap* h : hs) {
            for (std::size_t q = 0; q < qtl.size(); ++q) gv[i] += 0.5 * eff[q][(*h)[qtl[q]]];
            if (cell.empty()) continue;
            for (const Hap* o : hs) gv[i] += 0.25 * cell[(*h)[pi] * p.F + (*o)[pj]];
        }
    }
    double m = 0, v = 0;
    for (double x : gv) m += x / gv.size();
    for (double x : gv) v += (x - m) * (x - m) / gv.size();
    const double scale = v > 0 && h2 > 0 ? std::sqrt(h2 / (1 - h2) / v) : 0.0;
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y;
    for (double x : gv) y.push_back(20.0 + scale * (x - m) + noise(rng));
    return y;
}

// The trait of trait() in two environments: the same genetic values, the
// second environment's mean 1 higher, fresh noise in each.
std::vector<double> two_env_trait(const Popu& p, const std::vector<int>& qtl,
                                  const std::vector<std::vector<double>>& eff, int pi, int pj,
                                  const std::vector<double>& cell, double h2, std::mt19937_64& rng) {
    std::vector<double> y = trait(p, qtl, eff, pi, pj, cell, h2, rng);
    const std::vector<double> second = trait(p, qtl, eff, pi, pj, cell, h2, rng);
    for (double x : second) y.push_back(x + 1.0);
    return y;
}

std::string map_file(const Genome& g) {
    std::ostringstream os;
    os << "_MapFunction H\n_DistanceUnit cM\n_Chromosomes " << g.chromosomes << "\n_MarkerNumbers";
    for (int c = 0; c < g.chromosomes; ++c) os << ' ' << g.markers;
    os << "\n*MapBegin*\nMarker#";
    for (int c = 0; c < g.chromosomes; ++c) os << " Ch" << c + 1;
    os << '\n';
    for (int m = 0; m < g.markers; ++m) {
        os << m + 1;
        for (int c = 0; c < g.chromosomes; ++c) os << ' ' << (m == 0 ? 0.0 : g.spacing);
        os << '\n';
    }
    os << "*MapEnd*\n";
    return os.str();
}

// RI lines carry biallelic markers (the founders' alleles in rows P1 ..),
// IF2RI founder-coded ones (A .. D, two letters when the alleles differ).
// With envs environments every trait holds envs x lines values, the
// environments outer (two_env_trait).
std::string data_file(const Genome& g, const Popu& p, const std::vector<std::vector<double>>& traits,
                      std::mt19937_64& rng, int envs = 1) {
    const std::size_t n = p.ind.size();
    std::ostringstream os;
    os << "_Population " << (p.if2 ? "IF2RI" : "RI") << "\n_MultiwayCross " << p.F << "\n_Genotypes " << n
       << "\n_Observations " << n * static_cast<std::size_t>(envs) << "\n_TotalMarker " << g.size()
       << "\n_TraitNumber " << traits.size() << '\n';
    if (p.if2) os << "_MarkerCode P1=A P2=B P3=C P4=D Conjunction=/\n";
    os << "_Environments " << (envs > 1 ? "yes" : "no") << "\n_Replications no\n*MarkerBegin*\n#ind";
    for (int c = 0; c < g.chromosomes; ++c)
        for (int m = 0; m < g.markers; ++m) os << " C" << c + 1 << 'M' << m + 1;
    os << ";\n";
    std::vector<std::vector<char>> allele(static_cast<std::size_t>(p.F), std::vector<char>(g.size()));
    std::bernoulli_distribution coin(0.5);
    for (int k = 0; k < g.size(); ++k) {
        bool a = false, b = false;
        while (!(a && b)) {  // every marker polymorphic
            a = b = false;
            for (int f = 0; f < p.F; ++f) {
                allele[f][k] = p.if2 ? static_cast<char>('A' + f) : coin(rng) ? 'A' : 'B';
                (allele[f][k] == 'A' ? a : b) = true;
                if (p.if2) a = b = true;
            }
        }
    }
    for (int f = 0; f < p.F; ++f) {
        os << 'P' << f + 1;
        for (int k = 0; k < g.size(); ++k) os << ' ' << allele[f][k];
        os << ";\n";
    }
    for (std::size_t i = 0; i < n; ++i) {
        os << 'L' << i + 1;
        for (int k = 0; k < g.size(); ++k) {
            const char x = allele[p.ind[i].first[k]][k], y = allele[p.ind[i].second[k]][k];
            os << ' ' << x;
            if (p.if2 && x != y) os << y;
        }
        os << ";\n";
    }
    os << "*MarkerEnd*\n*TraitBegin*\n" << (envs > 1 ? "env " : "") << "ind";
    for (std::size_t t = 0; t < traits.size(); ++t) os << " T" << t + 1;
    os << ";\n";
    for (int e = 0; e < envs; ++e)
        for (std::size_t i = 0; i < n; ++i) {
            if (envs > 1) os << 'E' << e + 1 << ' ';
            os << 'L' << i + 1;
            for (const std::vector<double>& y : traits) os << ' ' << y[e * n + i];
            os << ";\n";
        }
    os << "*TraitEnd*\n";
    return os.str();
}

// What one trait's report block holds: QTL names ("c-i"), pairs (both loci
// as chromosome and position) and h^2(I) (0 when not printed).
struct TraitReport {
    std::vector<std::string> qtl;
    std::vector<std::pair<int, double>> qtl_at;  // chromosome and position of each
    std::vector<std::pair<std::pair<int, double>, std::pair<int, double>>> pairs;
    double h2_I = 0.0;
};

std::vector<TraitReport> parse(const std::string& report) {
    std::vector<TraitReport> out;
    const std::vector<std::string> lines = testutil::lines_of(report);
    std::string section;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (l.rfind("_trait ", 0) == 0) out.emplace_back();
        // The block may hold several rows of headings, each over its values.
        if (l.rfind("_variance_components", 0) == 0 && !out.empty())
            for (std::size_t h = k + 1; h + 1 < lines.size() && !testutil::words(lines[h]).empty() && lines[h][0] != '_';
                 h += 2) {
                const std::vector<std::string> head = testutil::words(lines[h]), val = testutil::words(lines[h + 1]);
                for (std::size_t c = 0; c < head.size() && c < val.size(); ++c)
                    if (head[c] == "h^2(I)") out.back().h2_I = std::atof(val[c].c_str());
            }
        if (!l.empty() && l[0] == '_') {
            section = testutil::words(l).empty() ? l : testutil::words(l)[0];
            continue;
        }
        const std::vector<std::string> w = testutil::words(l);
        if (w.empty() || w[0].rfind("QTL", 0) == 0 || out.empty()) continue;
        if (section == "_1D_effect" && w.size() > 2) {
            out.back().qtl.push_back(w[0]);
            out.back().qtl_at.push_back({std::atoi(w[0].c_str()), std::atof(w[2].c_str())});
        }
        if (section == "_2D_effect" && w.size() > 6)
            out.back().pairs.push_back({{std::atoi(w[0].c_str()), std::atof(w[2].c_str())},
                                        {std::atoi(w[4].c_str()), std::atof(w[6].c_str())}});
    }
    return out;
}

std::string run_report(const Genome& g, const std::string& data, const std::string& tag, bool one_d) {
    const std::string map = testutil::scratch_file(tag + ".map", map_file(g));
    const std::string txt = testutil::scratch_file(tag + ".txt", data);
    std::vector<std::string> args{"--map", map, "--txt", txt, "--threads", "4"};
    if (one_d) args.insert(args.end(), {"--only-1D", "1"});
    const testutil::VarnexRun r = testutil::run_varnex(args, tag + (one_d ? "_1d" : "") + ".pre");
    EXPECT_EQ(r.status, 0) << r.console;
    return r.report;
}

std::vector<TraitReport> run(const Genome& g, const std::string& data, const std::string& tag, bool one_d) {
    return parse(run_report(g, data, tag, one_d));
}

// Least squares apart from the program, on the lines' true founders: the
// columns of each block taken off those before it by modified Gram-Schmidt
// (a column with nearly nothing left adds no direction). ss[b] is the sum of
// squares block b adds, rank[b] its directions.
struct SequentialFit {
    std::vector<double> ss;
    std::vector<int> rank;
    double rss = 0.0;
    int rank_total = 0;
};

SequentialFit sequential_fit(const std::vector<double>& y, const std::vector<std::vector<std::vector<double>>>& blocks) {
    const std::size_t n = y.size();
    std::vector<std::vector<double>> basis;
    std::vector<double> r = y;
    SequentialFit f;
    for (const auto& block : blocks) {
        double ss = 0.0;
        int rank = 0;
        for (std::vector<double> v : block) {
            double len0 = 0.0;
            for (double x : v) len0 += x * x;
            for (const std::vector<double>& q : basis) {
                double d = 0.0;
                for (std::size_t i = 0; i < n; ++i) d += q[i] * v[i];
                for (std::size_t i = 0; i < n; ++i) v[i] -= d * q[i];
            }
            double len = 0.0;
            for (double x : v) len += x * x;
            if (!(len > 1e-9 * len0) || len0 == 0.0) continue;
            for (double& x : v) x /= std::sqrt(len);
            double d = 0.0;
            for (std::size_t i = 0; i < n; ++i) d += v[i] * r[i];
            for (std::size_t i = 0; i < n; ++i) r[i] -= d * v[i];
            ss += d * d;
            ++rank;
            basis.push_back(std::move(v));
        }
        f.ss.push_back(ss);
        f.rank.push_back(rank);
        f.rank_total += rank;
    }
    for (double x : r) f.rss += x * x;
    return f;
}

// The marker of the genome nearest to a chromosome (1-based) and position.
int nearest_marker(const Genome& g, int chr, double pos) {
    const int m = std::min(g.markers - 1, std::max(0, static_cast<int>(std::lround(pos / g.spacing))));
    return (chr - 1) * g.markers + m;
}

// The share of a trait's variance that the founder-pair cells at markers
// (mi, mj) explain beyond noise given the founders at the markers qtl and at
// mi and mj themselves, by least squares on the true founders: an
// individual's column of a founder (pair) is its share of alleles carrying
// it (an IF2RI individual, two lines crossed, 1/2 per allele, 1/4 per
// combination). Values y of envs environments, the environments outer,
// each with its mean.
double true_pair_share(const Popu& p, const std::vector<int>& qtl, int mi, int mj, const std::vector<double>& y,
                       int envs) {
    const std::size_t n = p.ind.size(), N = y.size();
    const int F = p.F;
    auto founder_cols = [&](int m) {
        std::vector<std::vector<double>> X(static_cast<std::size_t>(F), std::vector<double>(N, 0.0));
        for (std::size_t k = 0; k < N; ++k) {
            const auto& ind = p.ind[k % n];
            X[ind.first[m]][k] += 0.5;
            X[ind.second[m]][k] += 0.5;
        }
        return X;
    };
    std::vector<std::vector<double>> base;
    for (int e = 0; e < envs; ++e) {
        base.emplace_back(N, 0.0);
        for (std::size_t k = e * n; k < (e + 1) * n; ++k) base.back()[k] = 1.0;
    }
    for (int m : qtl)
        for (auto& c : founder_cols(m)) base.push_back(std::move(c));
    for (int m : {mi, mj})
        for (auto& c : founder_cols(m)) base.push_back(std::move(c));
    std::vector<std::vector<double>> cells(static_cast<std::size_t>(F * F), std::vector<double>(N, 0.0));
    for (std::size_t k = 0; k < N; ++k) {
        const auto& ind = p.ind[k % n];
        for (int a : {ind.first[mi], ind.second[mi]})
            for (int b : {ind.first[mj], ind.second[mj]}) cells[a * F + b][k] += 0.25;
    }
    const SequentialFit f = sequential_fit(y, {base, cells});
    const double mse = f.rss / static_cast<double>(static_cast<int>(N) - f.rank_total);
    // The variance within environments.
    double v = 0.0;
    for (int e = 0; e < envs; ++e) {
        double m = 0.0;
        for (std::size_t k = e * n; k < (e + 1) * n; ++k) m += y[k] / static_cast<double>(n);
        for (std::size_t k = e * n; k < (e + 1) * n; ++k) v += (y[k] - m) * (y[k] - m) / static_cast<double>(N);
    }
    return std::max(0.0, f.ss[1] - f.rank[1] * mse) / static_cast<double>(N) / v;
}

// The pairs of a trait's report against least squares at the lines' true
// founders: h^2(I), the sum of its shown pair shares, less what the cells of
// its pairs explain beyond noise there (given the report's QTL). The share
// counts a pair's cells as if each line's founders were known: the part
// the founder probabilities leave open rests on the estimates alone, so a
// trait may pass least squares by the spread of that part (kShareTol), the
// traits with pairs on average by little (kShareBias). A false pair whose
// cells ride on noise passes it by its whole share.
const double kShareTol = 0.2, kShareBias = 0.05, kShareShortfall = 0.025;
double pair_share_excess(const Genome& g, const Popu& p, const TraitReport& r, const std::vector<double>& y, int envs) {
    if (r.pairs.empty()) return 0.0;
    std::vector<int> qtl;
    for (const auto& q : r.qtl_at) qtl.push_back(nearest_marker(g, q.first, q.second));
    double ls = 0.0;
    for (const auto& pr : r.pairs)
        ls += true_pair_share(p, qtl, nearest_marker(g, pr.first.first, pr.first.second),
                              nearest_marker(g, pr.second.first, pr.second.second), y, envs);
    return r.h2_I - ls;
}

// Founder effects of two QTL: at chromosome 1 marker 4 (30 cM) and
// chromosome 3 marker 7 (60 cM).
const std::vector<int> kQTL = {3, 2 * 11 + 6};
std::vector<std::vector<double>> qtl_effects(int F) {
    std::vector<std::vector<double>> e(2, std::vector<double>(static_cast<std::size_t>(F), 0.0));
    for (int f = 0; f < F; ++f) {
        e[0][f] = f < F / 2 ? 1.0 : -1.0;
        e[1][f] = (f % 2 == 0) ? 1.0 : -1.0;
    }
    return e;
}

}  // namespace

TEST(FounderPairSimulation, PlantedQTLOnlyGiveTheQTLOfThe1DRunAndNoPair) {
    const Genome g;
    struct Design {
        int F;
        bool if2;
        const char* tag;
    };
    for (const Design& d : {Design{8, false, "sim_ri8"}, Design{4, false, "sim_ri4"}, Design{4, true, "sim_if2ri4"}}) {
        SCOPED_TRACE(d.tag);
        std::mt19937_64 rng(1000 + d.F + (d.if2 ? 7 : 0));
        const Popu p = simulate(g, d.F, d.if2, 300, rng);
        std::vector<std::vector<double>> traits;
        for (int t = 0; t < 2; ++t) traits.push_back(trait(p, kQTL, qtl_effects(d.F), 0, 0, {}, 0.4, rng));
        const std::string data = data_file(g, p, traits, rng);
        const std::vector<TraitReport> full = run(g, data, d.tag, false), one = run(g, data, d.tag, true);
        ASSERT_EQ(full.size(), traits.size());
        ASSERT_EQ(one.size(), traits.size());
        for (std::size_t t = 0; t < traits.size(); ++t) {
            EXPECT_FALSE(one[t].qtl.empty()) << t;
            for (const std::string& q : one[t].qtl)
                EXPECT_NE(std::find(full[t].qtl.begin(), full[t].qtl.end(), q), full[t].qtl.end()) << q;
            EXPECT_TRUE(full[t].pairs.empty()) << t;
            EXPECT_EQ(full[t].h2_I, 0.0) << t;
        }
    }
}

// The genome of the planted pairs: three chromosomes of 41 markers 2.5 cM
// apart. Biallelic markers 10 cM apart tell too little of a line's founder
// for a pair: at the planted loci of such a map even least squares on the
// products of the founder probabilities gives p 0.04 (49 df, n 400), where
// the true founders give 1e-15.
const Genome kPairGenome{3, 41, 2.5};
// The planted loci: chromosome 1 at 70 cM, chromosome 2 at 20 cM.
const int kPairI = 28, kPairJ = 41 + 8;
// The designs of the planted pairs.
struct PairDesign {
    int F;
    bool if2;
    int n;
    const char* tag;
};
const PairDesign kPairDesigns[] = {{8, false, 400, "ri8_pair"}, {4, false, 300, "ri4_pair"}};
const PairDesign kIF2RIPair = {4, true, 300, "if2ri4_pair"};
// The planted cells: (k, l) +1 when k and l fall in the same half of the F
// founders, else -1.
static std::vector<double> halves_pair(int F) {
    std::vector<double> cell(static_cast<std::size_t>(F * F));
    for (int k = 0; k < F; ++k)
        for (int l = 0; l < F; ++l) cell[k * F + l] = ((k < F / 2) == (l < F / 2)) ? 1.0 : -1.0;
    return cell;
}

// A planted pair of h^2 0.3 and no main effects, cell (k, l) +1 when k and
// l fall in the same half of the founders, else -1 (an IF2RI individual
// takes the mean over its four combinations of founders): found at its
// loci, with about its share, and no other pair.
static void planted_pair_case(const PairDesign& d) {
    SCOPED_TRACE(d.tag);
    const Genome& g = kPairGenome;
    std::mt19937_64 rng(77);
    const Popu p = simulate(g, d.F, d.if2, d.n, rng);
    const std::vector<std::vector<double>> traits = {trait(p, {}, {}, kPairI, kPairJ, halves_pair(d.F), 0.3, rng)};
    const std::vector<TraitReport> r = run(g, data_file(g, p, traits, rng), std::string("sim_") + d.tag, false);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].pairs.size(), 1u);
    const auto& pr = r[0].pairs[0];
    EXPECT_EQ(pr.first.first, 1);
    EXPECT_NEAR(pr.first.second, 70.0, 10.0);
    EXPECT_EQ(pr.second.first, 2);
    EXPECT_NEAR(pr.second.second, 20.0, 10.0);
    EXPECT_GT(r[0].h2_I, 0.15);
    EXPECT_LE(r[0].h2_I, 0.45);
}

TEST(FounderPairSimulation, PlantedPairIsFoundAtItsLoci) {
    for (const PairDesign& d : kPairDesigns) planted_pair_case(d);
}

// IF2RI: 23 peaks pass the candidate stage, on 38 intervals of founder and
// dominance columns (342, for 300 individuals); each is judged beside its
// own loci and the pairs in the model, so the planted one is kept.
TEST(FounderPairSimulation, PlantedPairIsFoundAtItsLociInIF2RI) { planted_pair_case(kIF2RIPair); }

// 100 null traits of 8-founder RI lines: at most 6 with any QTL or pair.
// Some minutes: run by the "null_study" test (VARNEX_NULL_STUDY set).
TEST(FounderPairSimulationNull, NullTraitsStayClean) {
    if (!std::getenv("VARNEX_NULL_STUDY")) GTEST_SKIP() << "the null study runs under the null_study label";
    const Genome g;
    std::mt19937_64 rng(4242);
    const Popu p = simulate(g, 8, false, 300, rng);
    std::vector<std::vector<double>> traits;
    for (int t = 0; t < 100; ++t) traits.push_back(trait(p, {}, {}, 0, 0, {}, 0.0, rng));
    const std::vector<TraitReport> r = run(g, data_file(g, p, traits, rng), "sim_ri8_null", false);
    ASSERT_EQ(r.size(), traits.size());
    int dirty = 0, pairs = 0;
    for (const TraitReport& t : r) {
        dirty += (!t.qtl.empty() || !t.pairs.empty()) ? 1 : 0;
        pairs += t.pairs.empty() ? 0 : 1;
    }
    std::cout << "null traits with a QTL or pair: " << dirty << " of 100, with a pair: " << pairs << "\n";
    EXPECT_LE(dirty, 6);
}

// The planted pair of PlantedPairIsFoundAtItsLoci over replicates: per
// design five populations of four traits each (fresh noise): the share of
// the 20 traits whose report holds the pair at its loci (both within 10 cM)
// and the count of other pairs. Some minutes: run by the "null_study" test.
TEST(FounderPairSimulationPower, PlantedPairsFoundOverReplicates) {
    if (!std::getenv("VARNEX_NULL_STUDY")) GTEST_SKIP() << "the study runs under the null_study label";
    const Genome& g = kPairGenome;
    for (const PairDesign& d : {kPairDesigns[0], kPairDesigns[1], kIF2RIPair}) {
        SCOPED_TRACE(d.tag);
        int found = 0, other = 0, total = 0, with_pairs = 0;
        // h^2(I) of the traits whose pair was found, least squares at the
        // true founders there, and the planted pair's realised share.
        double h2 = 0.0, ls = 0.0, realised = 0.0, worst = 0.0, excess_sum = 0.0;
        for (int rep = 0; rep < 5; ++rep) {
            std::mt19937_64 rng(5000 + rep);
            const Popu p = simulate(g, d.F, d.if2, d.n, rng);
            std::vector<std::vector<double>> traits;
            for (int t = 0; t < 4; ++t) traits.push_back(trait(p, {}, {}, kPairI, kPairJ, halves_pair(d.F), 0.3, rng));
            const std::vector<TraitReport> r = run(g, data_file(g, p, traits, rng), std::string("pow_") + d.tag, false);
            ASSERT_EQ(r.size(), traits.size());
            for (std::size_t k = 0; k < r.size(); ++k) {
                const TraitReport& t = r[k];
                const double excess = pair_share_excess(g, p, t, traits[k], 1);
                worst = std::max(worst, excess);
                excess_sum += excess;
                with_pairs += t.pairs.empty() ? 0 : 1;
                EXPECT_LE(excess, kShareTol) << "trait " << k + 1 << " of replicate " << rep;
                ++total;
                bool hit = false;
                for (const auto& pr : t.pairs) {
                    const bool at = pr.first.first == 1 && std::fabs(pr.first.second - 70.0) <= 10.0 &&
                                    pr.second.first == 2 && std::fabs(pr.second.second - 20.0) <= 10.0;
                    hit = hit || at;
                    other += at ? 0 : 1;
                }
                if (hit) {
                    ++found;
                    h2 += t.h2_I;
                    ls += t.h2_I - excess;
                    double m = 0.0, v = 0.0;
                    for (double y : traits[k]) m += y / static_cast<double>(traits[k].size());
                    for (double y : traits[k]) v += (y - m) * (y - m) / static_cast<double>(traits[k].size());
                    // trait() scales the genetic variance to 0.3 / 0.7 of the noise's 1.
                    realised += 0.3 / 0.7 / v;
                }
            }
        }
        std::cout << d.tag << ": planted pair found in " << found << " of " << total << " traits, mean h^2(I) "
                  << (found ? h2 / found : 0.0) << " (least squares at the true founders "
                  << (found ? ls / found : 0.0) << ", realised " << (found ? realised / found : 0.0)
                  << "), other pairs " << other
                  << ", h^2(I) beyond least squares at the true founders: largest " << worst << ", mean "
                  << (with_pairs ? excess_sum / with_pairs : 0.0) << "\n";
        EXPECT_LE(excess_sum, kShareBias * with_pairs);
        // Nor do the bounds take a found pair's share much below least
        // squares: capping the whole share at the columns' fit beyond noise
        // took 0.035-0.046 off it on average.
        EXPECT_GE(h2, ls - kShareShortfall * found);
        EXPECT_GE(found, 16);
        EXPECT_LE(other, 2);
    }
}

// 100 traits of eight-founder RI lines. One environment, 300 lines: 25
// with the two planted QTL, 25 with the first QTL and a planted pair
// (chromosome 1 at 70 cM, chromosome 2 at 20 cM), 25 null. Two
// environments, 150 lines: 9 with the two QTL, 8 with the QTL and the pair,
// 8 null. In both runs' reports every block is the sum of the shares its
// table shows and the total that of the blocks; the default run keeps every
// QTL of the 1D run; a pair's share is no more than its cells explain beyond
// noise at the true founders; few null traits show anything. Some minutes:
// run by the "null_study" test.
TEST(FounderShareStudy, BlocksAreTheSumsOfTheShownSharesAndThe1DQTLStay) {
    if (!std::getenv("VARNEX_NULL_STUDY")) GTEST_SKIP() << "the study runs under the null_study label";
    const Genome g;
    const std::vector<std::vector<double>> eff = qtl_effects(8);
    struct Part {
        int envs, lines, with_QTL, with_pair, null;
        unsigned seed;
        const char* tag;
    };
    int lost = 0, pairs = 0, null_found = 0, nulls = 0, traits_total = 0;
    double worst = 0.0;
    for (const Part& part : {Part{1, 300, 25, 25, 25, 7171, "share_study"}, Part{2, 150, 9, 8, 8, 7272, "share_env"}}) {
        SCOPED_TRACE(part.tag);
        std::mt19937_64 rng(part.seed);
        const Popu p = simulate(g, 8, false, part.lines, rng);
        auto make = [&](const std::vector<int>& qtl, const std::vector<std::vector<double>>& e, int pi, int pj,
                        const std::vector<double>& cell, double h2) {
            return part.envs > 1 ? two_env_trait(p, qtl, e, pi, pj, cell, h2, rng)
                                 : trait(p, qtl, e, pi, pj, cell, h2, rng);
        };
        std::vector<std::vector<double>> traits;
        for (int t = 0; t < part.with_QTL; ++t) traits.push_back(make(kQTL, eff, 0, 0, {}, 0.4));
        for (int t = 0; t < part.with_pair; ++t)
            traits.push_back(make({kQTL[0]}, {eff[0]}, 7, g.markers + 2, halves_pair(8), 0.5));
        for (int t = 0; t < part.null; ++t) traits.push_back(make({}, {}, 0, 0, {}, 0.0));
        const std::string data = data_file(g, p, traits, rng, part.envs);
        const std::string full = run_report(g, data, part.tag, false);
        const std::string one = run_report(g, data, part.tag, true);
        founder_shares::expect_blocks_are_sums(full, "default run");
        founder_shares::expect_blocks_are_sums(one, "1D run");
        const std::vector<TraitReport> a = parse(one), b = parse(full);
        ASSERT_EQ(a.size(), traits.size());
        ASSERT_EQ(b.size(), traits.size());
        const std::size_t pair_from = static_cast<std::size_t>(part.with_QTL);
        const std::size_t null_from = pair_from + static_cast<std::size_t>(part.with_pair);
        for (std::size_t t = 0; t < traits.size(); ++t) {
            for (const std::string& q : a[t].qtl) {
                const bool kept = std::find(b[t].qtl.begin(), b[t].qtl.end(), q) != b[t].qtl.end();
                lost += kept ? 0 : 1;
                EXPECT_TRUE(kept) << "trait " << t + 1 << " QTL " << q;
            }
            const double excess = pair_share_excess(g, p, b[t], traits[t], part.envs);
            worst = std::max(worst, excess);
            EXPECT_LE(excess, kShareTol) << "trait " << t + 1;
            if (t >= pair_from && t < null_from) pairs += b[t].pairs.empty() ? 0 : 1;
            if (t >= null_from) {
                ++nulls;
                null_found += (b[t].qtl.empty() && b[t].pairs.empty()) ? 0 : 1;
            }
        }
        traits_total += static_cast<int>(traits.size());
    }
    std::cout << "QTL of the 1D run lost by the default run: " << lost << "; pair traits with a pair: " << pairs
              << " of 33; null traits with a finding: " << null_found << " of " << nulls
              << "; largest h^2(I) beyond least squares at the true founders: " << worst << "\n";
    EXPECT_EQ(traits_total, 100);
    // The rate is the null study's (at most 6 of 100 null traits); of these
    // 33 more than 6 is well beyond it (under 1% at a rate of 6%).
    EXPECT_LE(null_found, 6);
}
