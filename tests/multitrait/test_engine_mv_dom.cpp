// Trait sets of populations with a heterozygote class: heterosis of every
// QTL and trait worked out by hand, the hybrid search of a set's shared
// codes, the terms and read-back places of every trait's final model, the
// report frame of a set without QTL, and planted QTL found with their A and
// D in F2 and RIX sets while a null population stays clean.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/engine_fixture.h"
#include "doubles/recorded_engine.h"
#include "doubles/predict_engines.h"
#include "engine/PredFunc.h"
#include "models/multitrait/MCIM_MV_D.h"
#include "selection/mk_slct_MV_D.h"
#include "group_run.h"
#include "test_util.h"

using testdoubles::RecordedByPlace;
using testdoubles::RecordingModel;

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using LVec = std::vector<long>;
using testutil::lines_of;
using testutil::words;

class GroupDom : public testutil::DefaultSettings {};

// One set of traits with QTL at the given intervals of the fake population
// (position 0); effects, p-values and kept flags per trait.
struct DomProbe : MCIM_MV_D {
    DomProbe(data* d, const LVec& itvl, const Mat& a, const Mat& dom, const std::vector<LVec>& kept)
        : MCIM(d, nullptr) {
        _env_num = 1;
        grouptest::one_dom_set(*this, itvl, a, dom, kept);
        size_per_trait<Vec>({&_HMP_q, &_HBP_q});
        size_per_trait<double>({&_QTL_HMP_sum, &_general_HMP, &_QTL_HBP_sum, &_general_HBP, &this->MCIM_MV::_VP,
                                &this->MCIM_MV::_Ve_VP, &this->MCIM_MV::_h2_A, &this->MCIM_MV::_h2_D,
                                &this->MCIM_MV::_h2_AE, &this->MCIM_MV::_h2_DE},
                               0.0);
    }
};

struct SetPopu : FakePopu {
    explicit SetPopu(const std::string& traits) : FakePopu(traits) {}
};

}  // namespace

// HMP(q) = d/2 and HBP(q) = d/2 - a with a's sign: a 0.4, d -0.6 give -0.3
// and -0.7; a -0.4 gives HBP 0.1; d 0.6, a -0.2 give 0.3 and 0.5. Trait 1
// keeps these three and not a fourth QTL (a 5, d 5), which adds 0 to its
// totals and has no "_QTL_heterosis" line; trait 2 keeps that one alone.
TEST_F(GroupDom, HeterosisOfEveryQTLAndTrait) {
    SetPopu popu("Y1 Y2");
    DomProbe e(&popu, {3, 11, 5, 9}, {{0.4, -0.4, -0.2, 5.0}, {0.4, -0.4, -0.2, 5.0}},
               {{-0.6, -0.6, 0.6, 5.0}, {-0.6, -0.6, 0.6, 5.0}}, {{1, 1, 1, 0}, {0, 0, 0, 1}});
    e.MCIM_MV::_QTL_rows = {{{"head", "r", "r", "r"}, {"head", "r"}}};
    for (long j = 0; j < 2; ++j) e.CalcuHR(0, j);
    const Vec HMP1 = {-0.3, -0.3, 0.3, 0.0}, HBP1 = {-0.7, 0.1, 0.5, 0.0};
    for (std::size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        EXPECT_NEAR(e._HMP_q[0][0][q], HMP1[q], 1e-12);
        EXPECT_NEAR(e._HBP_q[0][0][q], HBP1[q], 1e-12);
        EXPECT_NEAR(e._HMP_q[0][1][q], q == 3 ? 2.5 : 0.0, 1e-12);
        EXPECT_NEAR(e._HBP_q[0][1][q], q == 3 ? -2.5 : 0.0, 1e-12);
    }
    EXPECT_NEAR(e._QTL_HMP_sum[0][0], -0.3, 1e-12);
    EXPECT_NEAR(e._general_HMP[0][0], -0.3, 1e-12);
    EXPECT_NEAR(e._QTL_HBP_sum[0][0], -0.1, 1e-12);
    EXPECT_NEAR(e._general_HBP[0][0], -0.1, 1e-12);
    EXPECT_NEAR(e._general_HMP[0][1], 2.5, 1e-12);
    EXPECT_NEAR(e._general_HBP[0][1], -2.5, 1e-12);

    e.OutputHR(4, 15);
    e.OutputHeterosis(4, 15);
    const std::vector<std::string> hr = lines_of(e._QTL_heterosis_text[0][0]);
    ASSERT_EQ(hr.size(), 5u);
    EXPECT_EQ(hr[0], "_QTL_heterosis");
    EXPECT_EQ(words(hr[1]), (std::vector<std::string>{"QTL", "HMP(q)", "HBP(q)"}));
    EXPECT_EQ(words(hr[2]), (std::vector<std::string>{"1-3", "-0.3000", "-0.7000"}));
    EXPECT_EQ(words(hr[4]), (std::vector<std::string>{"1-5", "0.3000", "0.5000"}));
    EXPECT_EQ(words(lines_of(e._QTL_heterosis_text[0][1])[2]),
              (std::vector<std::string>{"2-3", "2.5000", "-2.5000"}));
    const std::string het = e._heterosis_text[0][0];
    EXPECT_EQ(het, predict::L("_heterosis", 0) + "\n" + predict::L("Hr", 15) + predict::L("general", 15) + "\n" +
                       predict::L("mid-parent", 15) + predict::L("-0.3000", 15) + "\n" +
                       predict::L("better parent", 15) + predict::L("-0.1000", 15) + "\n");
}

// A set without QTL: zero totals, no "_QTL_heterosis" text; in the report
// the trait's "_trait" line, an empty line, the (here empty) plot section,
// then three line ends: no variance block and no "_heterosis".
TEST_F(GroupDom, SetWithoutQTLWritesOnlyItsFrame) {
    SetPopu popu("Y1 Y2");
    g_outconf = false;
    DomProbe e(&popu, {}, {{}, {}}, {{}, {}}, {{}, {}});
    e.MCIM_MV::_QTL_rows = {{{}, {}}};
    e._QTL_never_sig = {{}};
    for (long j = 0; j < 2; ++j) e.CalcuHR(0, j);
    EXPECT_EQ(e._general_HMP[0], (Vec{0.0, 0.0}));
    EXPECT_EQ(e._general_HBP[0], (Vec{0.0, 0.0}));
    e.OutputRC(4, 15);
    e.OutputVarComp(4, 15);
    e.OutputHR(4, 15);
    e.OutputHeterosis(4, 15);
    e._Corr_text = {std::string()};
    EXPECT_EQ(e._QTL_heterosis_text[0], (std::vector<std::string>{"", ""}));
    EXPECT_EQ(e._RC_text[0], (std::vector<std::string>{"", ""}));
    std::ostringstream os;
    e.output(os, 4, 15, false, false);
    EXPECT_EQ(os.str(), "// Result file of Varnex\n\n\n_trait 1 Y1\n\n\n\n\n_trait 2 Y2\n\n\n\n\n");
}

// The hybrid search at one locus: a line code turns heterozygous on a
// strictly better value, takes its tie code on an equal one, is kept
// otherwise; every other code is kept. On a kept code v_new becomes v_old.
TEST_F(GroupDom, HybridSearchRule) {
    struct Case {
        long code;
        double v_old, v_new;
        bool up;
        long want;
        double v_after;
    };
    const Case cases[] = {
        {0, 1.0, 1.0, true, 5, 1.0},  {1, 1.0, 1.0, false, 4, 1.0}, {3, 0.0, 0.0, true, 6, 0.0},
        {0, 1.0, 2.0, true, 2, 2.0},  {0, 1.0, 2.0, false, 0, 1.0}, {1, 2.0, 1.0, false, 2, 1.0},
        {1, 2.0, 1.0, true, 1, 2.0},  {3, 1.0, 3.0, true, 2, 3.0},  {3, 3.0, 1.0, true, 3, 3.0},
        {2, 1.0, 1.0, true, 2, 1.0},  {4, 1.0, 5.0, true, 4, 1.0},  {5, 1.0, 0.0, false, 5, 1.0},
        {6, 1.0, 1.0, false, 6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.up ? " up" : " down") + " " + std::to_string(c.v_new));
        double v = c.v_new;
        EXPECT_EQ(MCIM_MV_D::DetermQTLGenSH(c.code, c.v_old, v, c.up), c.want);
        EXPECT_DOUBLE_EQ(v, c.v_after);
    }
}

namespace {

// The rows of a superior-genotype text: the value block (label, value) and
// the genotype table (QTL, GSL(+), GSL(-), GSH(+), GSH(-)).
std::vector<std::vector<std::string>> sup_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(text)) {
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0] == "Entry" || w[0] == "QTL" || w[0][0] == '_') continue;
        rows.push_back(w);
    }
    return rows;
}

}  // namespace

// One QTL with a 1, d 2 (genotypes QQ 0, qq -2, Qq 1): P1 0, P2 -2, F1 1,
// the + line QQ (0) and its hybrid Qq (1), the - line qq (-2), which stays
// (Qq is higher). All effects zeroed (p above the level): the lines
// "QQ/qq", the hybrids "ALL", every value 0.
TEST_F(GroupDom, HybridsOfOneQTL) {
    SetPopu popu("Y");
    g_SupGenPre = true;
    struct Case {
        double p;
        std::vector<std::vector<std::string>> want;
    };
    const Case cases[] = {
        {0.001,
         {{"P1", "0.0000"}, {"P2", "-2.0000"}, {"SuperiorLine(+)", "0.0000"}, {"SuperiorLine(-)", "-2.0000"},
          {"F1", "1.0000"}, {"SuperiorHybrid(+)", "1.0000"}, {"SuperiorHybrid(-)", "-2.0000"},
          {"1-3", "QQ", "qq", "Qq", "qq"}}},
        {0.5,
         {{"P1", "0.0000"}, {"P2", "0.0000"}, {"SuperiorLine(+)", "0.0000"}, {"SuperiorLine(-)", "0.0000"},
          {"F1", "0.0000"}, {"SuperiorHybrid(+)", "0.0000"}, {"SuperiorHybrid(-)", "0.0000"},
          {"1-3", "QQ/qq", "QQ/qq", "ALL", "ALL"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        DomProbe e(&popu, {3}, {{1.0}}, {{2.0}}, {{1}});
        e._A_P = e._D_P = {{{c.p}}};
        e.SupGenPre();
        EXPECT_EQ(sup_rows(e._SupGen_text[0][0]), c.want) << e._SupGen_text[0][0];
    }
}

// The traits of a set share the hybrid codes: trait 1 (a 1, d 2) turns the
// QTL heterozygous, and trait 2 (a 1, d -2: QQ 2, Qq -1), whose own search
// from QQ would keep QQ, goes on from Qq and keeps it (value -1); both
// traits' tables show the set's last codes.
TEST_F(GroupDom, HybridSearchOfATraitGoesOnFromThePrevious) {
    SetPopu popu("Y1 Y2");
    g_SupGenPre = true;
    DomProbe e(&popu, {3}, {{1.0}, {1.0}}, {{2.0}, {-2.0}}, {{1}, {1}});
    e.SupGenPre();
    EXPECT_DOUBLE_EQ(e._SH_plus_val[0][0], 1.0);
    EXPECT_DOUBLE_EQ(e._SH_plus_val[0][1], -1.0);
    EXPECT_DOUBLE_EQ(e._F1_val[0][1], -1.0);
    EXPECT_EQ(e._GSH_plus[0], (LVec{PredFunc::HET}));
    DomProbe alone(&popu, {3}, {{1.0}}, {{-2.0}}, {{1}});
    alone.SupGenPre();
    EXPECT_DOUBLE_EQ(alone._SH_plus_val[0][0], 2.0);
    EXPECT_EQ(alone._GSH_plus[0], (LVec{0}));
}

// The final model of every trait of a set, on the recording model: with two
// QTL and one covariate the fixed columns are mean, A(q0), A(q1), D(q0),
// D(q1), the covariate; a is read 4 and 3 back from the last column, d 2
// and 1. A QTL kept on its D alone shows "---" in its A cells.
TEST_F(GroupDom, TraitModelsReadTheirEffectsBack) {
    auto d = enginefix::read_population("multitrait/f2_dom");
    RecordedByPlace<MCIM_MV_D> e(d.get());
    e.init(0);
    grouptest::two_QTL_one_covariate(e, 14);
    e.fixed_p = {0.0, 0.5, 0.5, 0.001, 0.5};
    e.full_mdl(4);

    ASSERT_EQ(e.seen.columns.size(), 6u);
    Vec x;
    e.xA(x, 0, 3, 4.0);
    EXPECT_EQ(e.seen.columns[1], x);
    e.xA(x, 0, 14, 2.0);
    EXPECT_EQ(e.seen.columns[2], x);
    e.xD(x, 0, 3, 4.0);
    EXPECT_EQ(e.seen.columns[3], x);
    e.xD(x, 0, 14, 2.0);
    EXPECT_EQ(e.seen.columns[4], x);
    EXPECT_EQ(e.seen.columns[5], e._U_C[0][0]);
    // The covariate first (not reported), then every QTL's a and d.
    ASSERT_GE(e.seen.asked.size(), 5u);
    EXPECT_EQ(LVec(e.seen.asked.begin(), e.seen.asked.begin() + 5), (LVec{0, 4, 2, 3, 1}));
    for (long j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(e._A_eff[0][j], (Vec{101.0, 102.0}));
        EXPECT_EQ(e._D_eff[0][j], (Vec{103.0, 104.0}));
        EXPECT_EQ(e._QTL_sig[0][j], (LVec{1, 0}));
        const std::vector<std::string>& rows = e.MCIM_MV::_QTL_rows[0][j];
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(words(rows[0]), (std::vector<std::string>{"QTL", "interval", "position", "range", "A", "SE",
                                                            "P-Value", "D", "SE", "P-Value"}));
        const std::vector<std::string> w = words(rows[1]);
        ASSERT_EQ(w.size(), 10u);
        EXPECT_EQ((std::vector<std::string>(w.begin() + 4, w.begin() + 7)), (std::vector<std::string>(3, "---")));
        EXPECT_EQ(w[7], "103.0000");
        // Heterosis of the kept QTL from its estimates: 103 / 2 and that
        // minus 101.
        EXPECT_DOUBLE_EQ(e._general_HMP[0][j], 51.5);
        EXPECT_DOUBLE_EQ(e._general_HBP[0][j], 51.5 - 101.0);
    }
    EXPECT_EQ(e._QTL_never_sig[0], (LVec{1}));
}

namespace {

// The "_heterosis" values of every trait (one environment): mid-parent and
// better parent.
std::vector<std::pair<double, double>> heterosis_of(const std::string& report) {
    std::vector<std::pair<double, double>> out;
    for (const std::string& line : lines_of(report)) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "_trait") out.emplace_back(NAN, NAN);
        if (w.size() == 2 && w[0] == "mid-parent") out.back().first = std::stod(w[1]);
        if (w.size() == 3 && w[0] == "better") out.back().second = std::stod(w[2]);
    }
    return out;
}

}  // namespace

// F2 (one set of two traits: 2:42 with a 1 / 0.6 and d 1 / -0.6, 1:30 with
// a 0.8 on trait 1 only), the same lines as IF2, and RIX (2:40, a 1 and d
// 0.5 on trait 1, half of them on trait 2): the QTL within 10 cM for both
// traits, A and D within 3 SE of the planted values; the heterosis of a
// trait whose rows all show D is half the sum of its D, and the
// better-parent value that minus the sum of its A; the hybrids are
// predicted. The F2 report is the same at 1 and 3 threads. A null F2 shows
// no effect table.
TEST_F(GroupDom, PlantedQTLInF2IF2AndRIX) {
    enginefix::only_1D();
    struct Planted {
        long chr;
        double pos, A[2], D[2];
    };
    struct Case {
        const char* map;
        const char* txt;
        std::vector<Planted> qtl;
    };
    const Case cases[] = {
        {"multitrait/f2_dom.map", "multitrait/f2_dom.txt",
         {{2, 42, {1.0, 0.6}, {1.0, -0.6}}, {1, 30, {0.8, 0.0}, {0.0, 0.0}}}},
        {"multitrait/if2_dom.map", "multitrait/if2_dom.txt",
         {{2, 42, {1.0, 0.6}, {1.0, -0.6}}, {1, 30, {0.8, 0.0}, {0.0, 0.0}}}},
        {"crosses/rix_qtl.map", "crosses/rix_groups.txt", {{2, 40, {1.0, 0.5}, {0.5, 0.25}}}},
    };
    auto population = [](const Case& c) {
        return testdoubles::load_population(testutil::data_path(c.map), testutil::data_path(c.txt));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.txt);
        g_SupGenPre = true;
        grouptest::GroupRun r;
        grouptest::map(r, population(c), 1, 200);
        EXPECT_NE(r.report.find("SuperiorHybrid(+)"), std::string::npos);
        EXPECT_TRUE(typeid(*r.e) == typeid(MCIM_MV_D));
        EXPECT_TRUE(typeid(*r.e->_mk_slct) == typeid(mk_slct_MV_D));
        const std::vector<std::vector<grouptest::EffRow>> ts = grouptest::effect_rows(r.report);
        const std::vector<std::pair<double, double>> het = heterosis_of(r.report);
        ASSERT_EQ(ts.size(), 2u);
        ASSERT_EQ(het.size(), 2u);
        for (long j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            // Cells A and D of every row.
            bool all_D = true;
            double sum_A = 0, sum_D = 0;
            for (const grouptest::EffRow& row : ts[j]) {
                ASSERT_EQ(row.est.size(), 2u);
                all_D = all_D && !std::isnan(row.est[1]);
                sum_A += std::isnan(row.est[0]) ? 0.0 : row.est[0];
                sum_D += row.est[1];
            }
            if (all_D && !ts[j].empty()) {
                EXPECT_NEAR(het[j].first, sum_D / 2, 2e-4);
                EXPECT_NEAR(het[j].second, sum_D / 2 - sum_A, 3e-4);
            }
            for (const Planted& p : c.qtl) {
                const grouptest::EffRow* hit = nullptr;
                for (const grouptest::EffRow& row : ts[j])
                    if (row.chr == p.chr && std::fabs(row.pos - p.pos) <= 10) hit = &row;
                if (p.A[j] == 0 && p.D[j] == 0) {
                    EXPECT_EQ(hit, nullptr);
                    continue;
                }
                ASSERT_NE(hit, nullptr);
                EXPECT_LE(std::fabs(hit->est[0] - p.A[j]), 3 * hit->se[0]);
                // A small D may be shown as not significant.
                if (!std::isnan(hit->est[1])) {
                    EXPECT_LE(std::fabs(hit->est[1] - p.D[j]), 3 * hit->se[1]);
                } else {
                    EXPECT_LT(std::fabs(p.D[j]), 0.5);
                }
            }
        }
        if (&c == &cases[0]) {
            grouptest::GroupRun r3;
            grouptest::map(r3, population(c), 3, 200);
            EXPECT_EQ(r3.report, r.report);
        }
    }
    grouptest::GroupRun null;
    grouptest::map(null, "multitrait/f2_dom_null", 2, 200);
    EXPECT_EQ(null.report.find("_1D_effect"), std::string::npos);
}
