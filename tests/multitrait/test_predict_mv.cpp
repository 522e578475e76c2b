// Genotype predictions of a trait set on a hand-made population: the parental
// and superior lines of every trait worked out from the effects by hand, the
// set's shared superior-line codes, and the individual values with their
// ordering, duplicates and the parents that head the blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "doubles/predict_engines.h"
#include "models/multitrait/MCIM_MV.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using testutil::lines_of;
using testutil::words;

// Intervals 3 ("1-3"), 11 ("2-5") and 5 ("1-5") of the fake population.
class SetPopu : public FakePopu {
public:
    explicit SetPopu(const std::string& traits) : FakePopu(traits) {}
};

// One set of two traits with QTL at the given intervals (position 0):
// effects and p-values per trait; a QTL is shown for a trait when its
// p-value is below 0.05.
struct SetProbe : MCIM_MV {
    SetProbe(data* d, const LVec& itvl, const std::vector<Vec>& a, const std::vector<Vec>& p, long obs) {
        _data = d;
        _trait_num = 1;
        _env_num = 1;
        _set_trait_num = {static_cast<long>(a.size())};
        _obs_MV = {Mat(a.size(), Vec(static_cast<std::size_t>(obs), 0.0))};
        _obs_num = {obs};
        _QTL_num = {static_cast<long>(itvl.size())};
        _QTL_itvl = {itvl};
        _QTL_pos = {Vec(itvl.size(), 0.0)};
        _A_eff = {a};
        _A_P = {p};
        _QTL_sig.assign(1, {});
        _Miu_MV = {Vec(a.size(), 10.0)};
        for (const Vec& pj : p) {
            LVec sig;
            for (double v : pj) sig.push_back(v < 0.05 ? 1 : 0);
            _QTL_sig[0].push_back(sig);
        }
    }
};

class SetPredict : public predict::PredictTest {};

// The rows of the "_superior_genotype" table: QTL name, GSL(+), GSL(-).
std::vector<std::vector<std::string>> genotype_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    for (const std::string& line : lines_of(text)) {
        if (line == "_superior_genotype") {
            in = true;
            continue;
        }
        if (in && !words(line).empty() && words(line)[0] != "QTL") rows.push_back(words(line));
    }
    return rows;
}

// The entry rows (label, value) of the block under the given heading, up to
// the next empty line.
std::vector<std::pair<std::string, double>> block(const std::string& text, const std::string& heading,
                                                  std::string* parent = nullptr) {
    std::vector<std::pair<std::string, double>> rows;
    const std::vector<std::string> L = lines_of(text);
    std::size_t i = 0;
    while (i < L.size() && L[i] != heading) ++i;
    for (i += 2; i < L.size() && !L[i].empty(); ++i) {
        const std::vector<std::string> w = words(L[i]);
        if (w[0] == "P1" || w[0] == "P2") {
            if (parent) *parent = w[0];
            continue;
        }
        rows.emplace_back(w[0], std::stod(w[1]));
    }
    return rows;
}

}  // namespace

// Trait 1 with a = 0.8 and -0.3, trait 2 with -0.5 and 0.6, and a third QTL
// not significant for either (zeroed): each trait's + line is worth the sum
// of its |a| (1.1), its - line -1.1, P1 the sum of its kept a (0.5 and
// 0.1), P2 the negative. The set shares one list of codes, so both traits'
// tables show the last trait's genotypes: qq, QQ where trait 2's a is
// negative, positive; the zeroed QTL QQ/qq.
TEST_F(SetPredict, SuperiorLinesOfATwoTraitSet) {
    SetPopu d("Y1 Y2");
    g_SupGenPre = true;
    SetProbe e(&d, {3, 11, 5}, {{0.8, -0.3, 0.2}, {-0.5, 0.6, 0.1}}, {{0.001, 0.01, 0.5}, {0.001, 0.001, 0.2}}, 4);
    e.SupGenPre();
    ASSERT_EQ(e._P1_val.size(), 1u);
    const double P1[2] = {0.5, 0.1}, SL[2] = {1.1, 1.1};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(e._P1_val[0][j], P1[j], 1e-12);
        EXPECT_NEAR(e._P2_val[0][j], -P1[j], 1e-12);
        EXPECT_NEAR(e._SL_plus_val[0][j], SL[j], 1e-12);
        EXPECT_NEAR(e._SL_minus_val[0][j], -SL[j], 1e-12);
        const std::vector<std::vector<std::string>> want = {
            {"1-3", "qq", "QQ"}, {"2-5", "QQ", "qq"}, {"1-5", "QQ/qq", "QQ/qq"}};
        EXPECT_EQ(genotype_rows(e._SupGen_text[0][j]), want);
        const std::vector<std::string> L = lines_of(e._SupGen_text[0][j]);
        ASSERT_GE(L.size(), 6u);
        EXPECT_EQ(L[0], "_genotype_value");
        EXPECT_EQ(words(L[4]), (std::vector<std::string>{"SuperiorLine(+)", "1.1000"}));
    }
    // Trait 1 alone ends on its own genotypes: QQ where its a is positive.
    SetProbe one(&d, {3, 11, 5}, {{0.8, -0.3, 0.2}}, {{0.001, 0.01, 0.5}}, 4);
    one.SupGenPre();
    EXPECT_EQ(genotype_rows(one._SupGen_text[0][0]),
              (std::vector<std::vector<std::string>>{{"1-3", "QQ", "qq"}, {"2-5", "qq", "QQ"}, {"1-5", "QQ/qq", "QQ/qq"}}));
    EXPECT_NEAR(one._SL_plus_val[0][0], 1.1, 1e-12);
}

// A pair as the pair engines give it (aa = 0.4 between the two QTL, a =
// 0.8 and -0.3): P1 = 0.8 - 0.3 + 0.4 = 0.9, P2 = -0.8 + 0.3 + 0.4 = -0.1;
// of the four lines QQ QQ (0.9) is the highest and qq QQ (-0.8 - 0.3 - 0.4
// = -1.5) the lowest; the parents' rows carry the pair's part.
TEST_F(SetPredict, PairTermsOfTheEpistasisEngines) {
    struct PairProbe : SetProbe {
        using SetProbe::SetProbe;
        long EpiNum(long) const override { return 1; }
    };
    SetPopu d("Y1");
    PairProbe e(&d, {3, 11}, {{0.8, -0.3}}, {{0.001, 0.001}}, 4);
    e._sg_gen_4 = {{{0}, {1}}};
    e._AA_eff = {{{0.4}}};
    e._AA_P = {{{0.001}}};
    e.SupGenPre();
    EXPECT_NEAR(e._P1_val[0][0], 0.9, 1e-12);
    EXPECT_NEAR(e._P2_val[0][0], -0.1, 1e-12);
    EXPECT_NEAR(e._SL_plus_val[0][0], 0.9, 1e-12);
    EXPECT_NEAR(e._SL_minus_val[0][0], -1.5, 1e-12);
    EXPECT_EQ(e._GSL_minus[0], (LVec{1, 0}));
    e.InitIndiGen();
    e.CalcuParentIndiGenVal(e._sg_gen_2, e.FixEffTablesMV(), e._sg_gen_4, e._P2_indi_val);
    EXPECT_EQ(e._P2_indi_val[0][0].size(), 4u);
    EXPECT_NEAR(e._P2_indi_val[0][0][0], -0.1, 1e-12);
    EXPECT_NEAR(e._P2_indi_val[0][0][1], -0.8, 1e-12);
    EXPECT_NEAR(e._P2_indi_val[0][0][2], 0.3, 1e-12);
    EXPECT_NEAR(e._P2_indi_val[0][0][3], 0.4, 1e-12);
}

// Display scale 1: both parents, then every observation in data order, an
// individual observed twice listed twice; the values are a x per QTL shown.
TEST_F(SetPredict, AllObservationsInDataOrder) {
    SetPopu d("Y1,Y2");
    d.names() = {"a", "b", "a", "c"};
    d.A[3] = {1.0, -1.0, 0.5, 0.0};
    d.A[11] = {0.2, 0.4, -0.6, 1.0};
    g_IndiGenPre = true;
    g_IndiGenScale = 1.0;
    SetProbe e(&d, {3, 11}, {{2.0, 1.0}, {-1.0, 3.0}}, {{0.001, 0.001}, {0.001, 0.5}}, 4);
    e.IndiGenPre();
    const std::vector<std::string> L1 = lines_of(e._IndiGen_text[0][0]);
    ASSERT_EQ(L1.size(), 9u);
    EXPECT_EQ(L1[0], "_individual_genotype_value");
    EXPECT_EQ(words(L1[1]), (std::vector<std::string>{"_general", "Mean:", "10.0000"}));
    EXPECT_EQ(words(L1[2]), (std::vector<std::string>{"Entry", "G", "1-3", "2-5"}));
    EXPECT_EQ(words(L1[3]), (std::vector<std::string>{"P1", "3.0000", "2.0000", "1.0000"}));
    EXPECT_EQ(words(L1[4]), (std::vector<std::string>{"P2", "-3.0000", "-2.0000", "-1.0000"}));
    const std::vector<std::vector<std::string>> rows1 = {{"a", "2.2000", "2.0000", "0.2000"},
                                                         {"b", "-1.6000", "-2.0000", "0.4000"},
                                                         {"a", "0.4000", "1.0000", "-0.6000"},
                                                         {"c", "1.0000", "0.0000", "1.0000"}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words(L1[5 + i]), rows1[i]) << i;
    // Trait 2: the QTL 2-5 is not significant, so it has no column and adds
    // nothing.
    const std::vector<std::string> L2 = lines_of(e._IndiGen_text[0][1]);
    EXPECT_EQ(words(L2[2]), (std::vector<std::string>{"Entry", "G", "1-3"}));
    EXPECT_EQ(words(L2[3]), (std::vector<std::string>{"P1", "-1.0000", "-1.0000"}));
    ASSERT_EQ(L2.size(), 9u);
    EXPECT_EQ(words(L2[6]), (std::vector<std::string>{"b", "1.0000", "1.0000"}));
}

// Display scale 0.1 over 56 observations, one individual observed twice
// with equal values (kept once: 55 entries) and two individuals of equal
// value (both kept): each block lists 5 entries, the highest block
// highest first, the lowest lowest first. Trait 1's parents total 0 each
// (a = 1 and -1), so the second parent heads both blocks; trait 2's first
// parent is the better one.
TEST_F(SetPredict, HighestAndLowestShares) {
    SetPopu d("Y1 Y2");
    const long n = 56;
    d.A[3].assign(n, 0.0);
    d.A[11].assign(n, 0.5);
    for (long i = 0; i < n; ++i) {
        d.names().push_back("L" + std::to_string(i));
        d.A[3][i] = 0.1 * static_cast<double>(i);
    }
    d.A[3][1] = d.A[3][0];  // two individuals of equal value
    d.names()[55] = "L54";    // one individual twice, of equal value
    d.A[3][55] = d.A[3][54];
    g_IndiGenPre = true;
    g_IndiGenScale = 0.1;
    SetProbe e(&d, {3, 11}, {{1.0, -1.0}, {0.5, 0.0}}, {{0.001, 0.001}, {0.001, 0.5}}, n);
    e.IndiGenPre();
    EXPECT_EQ(e._indi_num[0][0], 55);
    const std::string& T1 = e._IndiGen_text[0][0];
    std::string head;
    const auto high = block(T1, "_for_10%_highest_value", &head);
    EXPECT_EQ(head, "P2");
    ASSERT_EQ(high.size(), 5u);
    const char* top[5] = {"L54", "L53", "L52", "L51", "L50"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(high[i].first, top[i]);
        EXPECT_NEAR(high[i].second, 0.1 * (54 - i) - 0.5, 1e-4);
    }
    const auto low = block(T1, "_for_10%_lowest_value", &head);
    EXPECT_EQ(head, "P2");
    ASSERT_EQ(low.size(), 5u);
    EXPECT_EQ(low[0].second, -0.5);
    EXPECT_EQ(low[1].second, -0.5);
    EXPECT_TRUE((low[0].first == "L0" && low[1].first == "L1") || (low[0].first == "L1" && low[1].first == "L0"));
    for (int i = 2; i < 5; ++i) EXPECT_EQ(low[i].first, "L" + std::to_string(i));

    const std::string& T2 = e._IndiGen_text[0][1];
    block(T2, "_for_10%_highest_value", &head);
    EXPECT_EQ(head, "P1");
    const auto low2 = block(T2, "_for_10%_lowest_value", &head);
    EXPECT_EQ(head, "P2");
    ASSERT_EQ(low2.size(), 5u);
    EXPECT_NEAR(low2[4].second, 0.5 * 0.4, 1e-12);
}
