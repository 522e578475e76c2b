// The SNP triplet engine: candidate triplets, critical values of the 3D
// scan, peaks and support intervals of small grids, the triplets of mapped
// loci, their adjustment and merging, the read-back of the full model and
// the triplet heritabilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "doubles/population_files.h"
#include "engine/MCIM_creator.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_TE.h"
#include "snp_util.h"
#include "stats/mixed_model.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using LMat = std::vector<LVec>;
using snptest::rss;
using snptest::code;
using Grid = std::vector<std::vector<Vec>>;

class SnpTriplet : public testutil::DefaultSettings {};

TEST_F(SnpTriplet, CandidatesAndAxes) {
    g_3D_scan = true;
    MCIM_S_T e(nullptr);
    e._trait_num = 1;
    e._snp_num = 5;
    e.candi_itvl_triplet(e._candi_tri);
    EXPECT_EQ(e._candi_tri[0], (LMat{{0, 0, 0, 0, 0, 0, 1, 1, 1, 2},
                                     {1, 1, 1, 2, 2, 3, 2, 2, 3, 3},
                                     {2, 3, 4, 3, 4, 4, 3, 4, 4, 4}}));
    e._scan_tri.resize(1);
    e._F_3D.resize(1);
    e._p_3D.resize(1);
    e.init_F_3D(0);
    EXPECT_EQ(e._scan_tri[0], (LMat{{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}));
    // (first 2, second 1, third 4) is never tested.
    EXPECT_EQ(e._F_3D[0][2][0][2], 0.0);
    EXPECT_EQ(e._p_3D[0][2][0][2], 1.0);
    // Fewer than three SNPs: no candidates.
    e._snp_num = 2;
    e.candi_itvl_triplet(e._candi_tri);
    EXPECT_TRUE(e._candi_tri[0][0].empty());

    // Without the full scan: the selected pairs' support SNPs with every
    // other SNP.
    g_3D_scan = false;
    MCIM_S_T f(nullptr);
    f._trait_num = 1;
    f._snp_num = 10;
    f._epi_SNP = {{{3}, {7}}};
    f._epi_CI = {{{3}, {3}, {7}, {7}}};
    f.candi_itvl_triplet(f._candi_tri);
    EXPECT_EQ(f._candi_tri[0], (LMat{LVec(8, 3), LVec(8, 7), {0, 1, 2, 4, 5, 6, 8, 9}}));
    // First SNPs 2 and 5: no (5, ., 2), since 2 is a first SNP below 5.
    f._epi_SNP = {{{2, 5}, {8, 9}}};
    f._epi_CI = {{{2, 5}, {2, 5}, {8, 9}, {8, 9}}};
    f.candi_itvl_triplet(f._candi_tri);
    const LMat& c = f._candi_tri[0];
    for (std::size_t k = 0; k < c[0].size(); ++k) EXPECT_FALSE(c[0][k] == 5 && c[2][k] == 2);
    EXPECT_EQ(std::count(c[0].begin(), c[0].end(), 2), 8);  // (2, 8, s): every s but 2 and 8
    EXPECT_EQ(std::count(c[0].begin(), c[0].end(), 5), 6);  // not 2 nor 8 either
}

TEST_F(SnpTriplet, CriticalValues) {
    MCIM_S_T e(nullptr);
    e._trait_num = 1;
    e._candi_tri = {{{0}, {1}, {2}}};
    e._df1_3D = {1};
    e._df2_3D = {100};
    // 1000 permutations: maxima 1 .. 1000 (shuffled); k = 950, the mean of
    // the 950th and 951st smallest.
    e._permu_num = 1000;
    Vec mx(1000);
    std::iota(mx.begin(), mx.end(), 1.0);
    std::reverse(mx.begin(), mx.begin() + 500);
    e._max_F_3D = {mx};
    e.calcu_crt_val_3D();
    EXPECT_DOUBLE_EQ(e._crt_F_3D[0], 950.5);
    EXPECT_DOUBLE_EQ(e._crt_p_3D[0], StatFunc::F_prob(1, 100, 950.5));
    // One permutation: its maximum; a level of 0: the two largest.
    e._permu_num = 1;
    e._max_F_3D = {{7.0}};
    e.calcu_crt_val_3D();
    EXPECT_DOUBLE_EQ(e._crt_F_3D[0], 7.0);
    g_SL_mk = 0.0;
    e._permu_num = 4;
    e._max_F_3D = {{4.0, 1.0, 3.0, 2.0}};
    e.calcu_crt_val_3D();
    EXPECT_DOUBLE_EQ(e._crt_F_3D[0], 3.5);
    g_SL_mk = 0.05;
    // No permutations: Storey's threshold of the p-values and its F.
    e._permu_num = 0;
    e._p_3D_list = {{1e-8, 0.5, 0.9, 0.2, 1e-6, 0.7}};
    e.calcu_crt_val_3D();
    Vec p = e._p_3D_list[0], q;
    double pi0 = 0;
    const double pc = StatFunc::ControlFDR_Storey(p, q, 0.05, pi0);
    EXPECT_DOUBLE_EQ(e._crt_p_3D[0], pc);
    EXPECT_GE(pc, 1e-6);
    EXPECT_DOUBLE_EQ(e._crt_F_3D[0], StatFunc::F_val(1, 100, pc));
    // A trait without candidates keeps 0.
    e._candi_tri = {LMat(3)};
    e.calcu_crt_val_3D();
    EXPECT_EQ(e._crt_F_3D[0], 0.0);
}

// Two chromosomes of four SNPs (0-3, 4-7) and a permutation grid with axes
// {0, 1, 2, 3} x {1, 2, 3, 4} x {2, .., 7}.
struct Small {
    std::unique_ptr<data> d;
    std::unique_ptr<MCIM_S_T> e;
    Small() {
        d = snptest::four_lines("trismall");
        e.reset(new MCIM_S_T(d.get()));
        e->_trait_num = 1;
        e->_snp_num = 8;
        e->_permu_num = 10;
        e->_candi_tri = {{{0}, {1}, {2}}};
        e->_scan_tri = {{{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5, 6, 7}}};
        e->_F_3D = {Grid(4, std::vector<Vec>(4, Vec(6, 0.0)))};
        e->_df1_3D = {1};
        e->_df2_3D = {100};
        e->_crt_F_3D = {0.5};
        e->_crt_p_3D = {0.5};
    }
};

TEST_F(SnpTriplet, PeaksOfASmallGrid) {
    g_3D_scan = true;
    Small s;
    MCIM_S_T& e = *s.e;
    Grid& F = e._F_3D[0];
    F[1][1][3] = 5.0;  // SNPs (1, 2, 5) and (1, 2, 6): equal neighbours, both peaks
    F[1][1][4] = 5.0;
    F[2][2][0] = 9.0;  // SNPs (2, 3, 2): third equal to the first, never a peak
    F[0][3][5] = 0.9;  // above the critical 0.5, but an F below 1
    e.flt_scan_rst_3D(e._peak_3D, e._tri_SNP, true);
    EXPECT_EQ(e._peak_3D[0], (LMat{{1, 1}, {1, 1}, {3, 4}}));
    EXPECT_EQ(e._tri_SNP[0], (LMat{{1, 1}, {2, 2}, {5, 6}}));
    // All peaks: the weak one stands alone in its window (SNP 4 is a run of
    // its own on the second axis); the untested cells are none.
    e.flt_scan_rst_3D(e._all_peak_3D, e._all_peak_tri, false);
    EXPECT_EQ(e._all_peak_tri[0], (LMat{{0, 1, 1}, {4, 2, 2}, {7, 5, 6}}));
    g_ShowAllPeaks = true;
    e.Output3DPeaks(4);
    const std::vector<std::string> lines = testutil::lines_of(e._tri_text[0]);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "_critical_value 0.50");
    EXPECT_EQ(testutil::words(lines[3]), (std::vector<std::string>{"1-1", "S1", "2-1", "S5", "2-4", "S8", "0.90"}));
    // A trait without peaks stores no block.
    e._all_peak_tri = {LMat(3)};
    e.Output3DPeaks(4);
    EXPECT_EQ(e._tri_text[0], "");
}

TEST_F(SnpTriplet, SupportIntervalsWalkToTheDropOffOrTheRunEnd) {
    g_3D_scan = true;
    Small s;
    MCIM_S_T& e = *s.e;
    Grid& F = e._F_3D[0];
    F[1][1][3] = 30.0;  // SNPs (1, 2, 5): p about 3e-7
    F[0][1][3] = 29.0;  // within 10 x p, and the start of the axis
    F[2][1][3] = 10.0;  // p about 2e-3: the bound, included
    F[1][0][3] = 29.0;
    F[1][2][3] = 29.0;  // SNP 3 ends chromosome 1
    F[1][1][2] = 29.0;  // SNP 4 starts chromosome 2
    // F[1][1][4] stays 0 (p 1): the bound.
    e.flt_scan_rst_3D(e._peak_3D, e._tri_SNP, true);
    ASSERT_EQ(e._tri_SNP[0], (LMat{{1}, {2}, {5}}));
    e.calcu_tri_CI();
    EXPECT_EQ(e._tri_CI[0], (LMat{{0}, {2}, {1}, {3}, {4}, {6}}));
}

TEST_F(SnpTriplet, SupportIntervalsWherePUnderflows) {
    // The walk above with F(2, 1000) values whose p-values are all 0 in a
    // double: ten times the peak's p (F 3000) reaches down to F 2983.9.
    g_3D_scan = true;
    Small s;
    MCIM_S_T& e = *s.e;
    e._df1_3D = {2};
    e._df2_3D = {1000};
    Grid& F = e._F_3D[0];
    F[1][1][3] = 3000.0;
    F[0][1][3] = 2990.0;  // within, and the start of the axis
    F[2][1][3] = 2983.0;  // the bound, included
    F[1][0][3] = 2990.0;
    F[1][2][3] = 2990.0;  // SNP 3 ends chromosome 1
    F[1][1][2] = 2990.0;  // SNP 4 starts chromosome 2
    F[1][1][4] = 2000.0;  // the bound
    F[1][1][5] = 2990.0;
    e.flt_scan_rst_3D(e._peak_3D, e._tri_SNP, true);
    ASSERT_EQ(e._tri_SNP[0], (LMat{{1}, {2}, {5}}));
    e.calcu_tri_CI();
    EXPECT_EQ(e._tri_CI[0], (LMat{{0}, {2}, {1}, {3}, {4}, {6}}));
}

// 160 DH lines, two chromosomes of eight SNPs (0-7, 8-15), no missing
// genotypes; y carries AAA effects of (2, 5, 9) and (3, 7, 12).
std::unique_ptr<data> planted(const std::string& tag) {
    snptest::Pop pop;
    pop.per_chr = {8, 8};
    snptest::Lcg r(20261213);
    for (int i = 0; i < 160; ++i) {
        std::string c;
        Vec x;
        for (int k = 0; k < 16; ++k) {
            const bool a = r.uniform() < 0.5;
            c += a ? 'A' : 'B';
            x.push_back(a ? 1.0 : -1.0);
        }
        pop.codes.push_back(c);
        const double y = 10 + 1.5 * x[2] * x[5] * x[9] + 1.5 * x[3] * x[7] * x[12] + 0.5 * (r.uniform() - 0.5);
        pop.values.push_back(std::to_string(y));
    }
    return snptest::read(pop, tag);
}

// An engine on the planted lines with the given QTL and pairs (and their
// intervals) in place of the first two stages.
std::unique_ptr<MCIM_S_T> mapped(data* d, const LVec& qtl, const LMat& qtl_ci, const LMat& pairs,
                                 const LMat& pair_ci) {
    std::unique_ptr<MCIM_S_T> e(new MCIM_S_T(d));
    e->init(0);
    e->_snp_num = 16;
    e->_QTL_SNP = {qtl};
    e->_QTL_CI = {qtl_ci};
    e->_epi_SNP = {pairs};
    e->_epi_CI = {pair_ci};
    e->ObtainMissIndi_1D();
    e->ObtainMissIndi_2D();
    e->_tri_SNP = {LMat(3)};
    e->_tri_CI = {LMat(6)};
    return e;
}

TEST_F(SnpTriplet, TripletsOfAPairAndAMappedLocus) {
    auto d = planted("trimtm");
    // Pair (2, 9) and QTL 5: the one candidate, stored (2, 5, 9) with the
    // intervals of the pair's first SNP, the QTL and the pair's second SNP.
    auto a = mapped(d.get(), {5}, {{4}, {6}}, {{2}, {9}}, {{1}, {3}, {8}, {10}});
    a->MTM();
    EXPECT_EQ(a->_tri_SNP[0], (LMat{{2}, {5}, {9}}));
    EXPECT_EQ(a->_tri_CI[0], (LMat{{1}, {3}, {4}, {6}, {8}, {10}}));
    // Pair (7, 12) with QTL 3: sorted to (3, 7, 12), the intervals with them.
    auto b = mapped(d.get(), {3}, {{2}, {4}}, {{7}, {12}}, {{6}, {7}, {11}, {13}});
    b->MTM();
    EXPECT_EQ(b->_tri_SNP[0], (LMat{{3}, {7}, {12}}));
    EXPECT_EQ(b->_tri_CI[0], (LMat{{2}, {4}, {6}, {7}, {11}, {13}}));
    // A locus next to a pair SNP is never combined with it; a pair alone
    // has two mapped loci and no candidates.
    auto c = mapped(d.get(), {3}, {{3}, {3}}, {{2}, {9}}, {{2}, {2}, {9}, {9}});
    c->MTM();
    EXPECT_TRUE(c->_tri_SNP[0][0].empty());
    auto n = mapped(d.get(), {}, {{}, {}}, {{2}, {9}}, {{2}, {2}, {9}, {9}});
    n->MTM();
    EXPECT_TRUE(n->_tri_SNP[0][0].empty());

    // The selection keeps the planted triplet among others, and a single
    // triplet stays without a test.
    auto s = mapped(d.get(), {}, {{}, {}}, {{}, {}}, {{}, {}, {}, {}});
    s->_tri_SNP = {{{2, 0}, {5, 4}, {9, 14}}};
    s->_tri_CI = {{{2, 0}, {2, 0}, {5, 4}, {5, 4}, {9, 14}, {9, 14}}};
    s->slct_tri();
    EXPECT_EQ(s->_tri_SNP[0], (LMat{{2}, {5}, {9}}));
    s->_tri_SNP = {{{0}, {4}, {14}}};
    s->_tri_CI = {{{0}, {0}, {4}, {4}, {14}, {14}}};
    s->slct_tri();
    EXPECT_EQ(s->_tri_SNP[0], (LMat{{0}, {4}, {14}}));
}

TEST_F(SnpTriplet, AdjustmentOntoMappedLociAndMerging) {
    auto d = planted("triadj");
    // QTLs 2 [1, 3] and 5 [5, 5] both overlap [3, 5]: the first in QTL
    // order wins, though the second is narrower.
    auto a = mapped(d.get(), {2, 5}, {{1, 5}, {3, 5}}, {{}, {}}, {{}, {}, {}, {}});
    long snp = 4, L = 3, R = 5;
    EXPECT_TRUE(a->AdjTriPosByMQTL(0, snp, L, R));
    EXPECT_EQ((LVec{snp, L, R}), (LVec{2, 1, 3}));
    // A QTL on the other chromosome does not move it.
    snp = 8, L = 7, R = 9;
    EXPECT_FALSE(a->AdjTriPosByMQTL(0, snp, L, R));

    // A pair SNP of equal width leaves it; a narrower one takes it.
    auto b = mapped(d.get(), {}, {{}, {}}, {{2}, {11}}, {{2}, {2}, {10}, {12}});
    snp = 10, L = 9, R = 11;
    EXPECT_FALSE(b->AdjTriPosByEpi(0, snp, L, R));
    EXPECT_EQ((LVec{snp, L, R}), (LVec{10, 9, 11}));
    b->_epi_CI = {{{2}, {2}, {10}, {11}}};
    EXPECT_TRUE(b->AdjTriPosByEpi(0, snp, L, R));
    EXPECT_EQ((LVec{snp, L, R}), (LVec{11, 10, 11}));
    // Among triplet loci it moves through every narrower one in turn: onto
    // 11 [9, 12], then 10 [10, 11]; 1 lies on the other chromosome.
    auto u = mapped(d.get(), {}, {{}, {}}, {{}, {}}, {{}, {}, {}, {}});
    u->_tri_SNP = {{{11}, {1}, {10}}};
    u->_tri_CI = {{{9}, {12}, {1}, {1}, {10}, {11}}};
    snp = 10, L = 8, R = 12;
    u->AdjTriPosByTri(0, snp, L, R);
    EXPECT_EQ((LVec{snp, L, R}), (LVec{10, 10, 11}));

    // (4, 8, 15) and (8, 15, 4) are one triplet: the later stays.
    auto c = mapped(d.get(), {}, {{}, {}}, {{}, {}}, {{}, {}, {}, {}});
    c->_tri_SNP = {{{4, 8}, {8, 15}, {15, 4}}};
    c->_tri_CI = {{{4, 7}, {4, 9}, {7, 15}, {9, 15}, {15, 4}, {15, 4}}};
    c->AdjTriPos();
    EXPECT_EQ(c->_tri_SNP[0], (LMat{{8}, {15}, {4}}));
    EXPECT_EQ(c->_tri_CI[0], (LMat{{7}, {9}, {15}, {15}, {4}, {4}}));
}

// The recording model answering every effect of a random group read back with
// the group's position (as many levels as sizes gives it, P 1e-4), the mean
// with 20; its log counts the random groups pushed.
class PositionModel : public testdoubles::RecordingModel {
public:
    PositionModel(std::map<long, long> sizes, Log& log) : RecordingModel(plan(), log), _sizes(std::move(sizes)) {}
    void e(Vec& eff, Vec& se, Vec& p, long pos) const override {
        const long n = _sizes.count(pos) ? _sizes.at(pos) : 0;
        eff.assign(static_cast<std::size_t>(n), static_cast<double>(pos));
        se.assign(static_cast<std::size_t>(n), 0.1);
        p.assign(static_cast<std::size_t>(n), 1e-4);
    }

private:
    static Plan plan() {
        Plan p;
        p.est = {20.0};
        p.comps = {1.0};
        return p;
    }
    std::map<long, long> _sizes;  // group position -> levels
};

class PositionEngine : public MCIM_S_T {
public:
    // The most derived class builds the shared base.
    explicit PositionEngine(data* d) : MCIM_S(d), MCIM_S_I(), MCIM_S_T() {}
    std::map<long, long> sizes;
    testdoubles::RecordingModel::Log log;
    mixed_model* init_MLM(long t, LVec) override {
        auto* m = new PositionModel(sizes, log);
        m->import_data(_Y[t]);
        Mat mean(1, Vec(_Y[t].size(), 1.0));
        m->push_back_X(mean);
        return m;
    }
};

// The QTL SNPs (each its own support interval) and triplets of trait 0 as
// the full model's background, no pair; the missing rows found for them.
template <class E>
void background(E& e, const LVec& qtl, const LMat& tri) {
    e._QTL_SNP = {qtl};
    e._QTL_CI = {LMat{qtl, qtl}};
    e._epi_SNP = {LMat(2)};
    e._tri_SNP = {tri};
    e._tri_CI = {LMat(6, LVec(tri[0].size(), 0))};
    e.ObtainMissIndi_3D();
}

TEST_F(SnpTriplet, FullModelReadsTheRandomGroupsBack) {
    auto d = planted("trifull");
    // Triplets only: the AAA group is the last one.
    PositionEngine e(d.get());
    e.init(0);
    e._snp_num = 16;
    background(e, {}, {{2, 3}, {5, 7}, {9, 12}});
    e.sizes = {{1, 2}};
    e.full_mdl(4);
    EXPECT_EQ(e.log.groups.size(), 1u);
    EXPECT_EQ(e._eff_AAA[0], (Vec{1.0, 1.0}));
    EXPECT_TRUE(e._eff_A[0].empty());
    EXPECT_EQ(e._tri_out_num[0], 2);
    EXPECT_NE(e._tri_eff_text[0].find("_3D_heritability"), std::string::npos);
    // A QTL and triplets, no pair: A two back, AAA last.
    PositionEngine f(d.get());
    f.init(0);
    f._snp_num = 16;
    background(f, {13}, {{2}, {5}, {9}});
    f.sizes = {{1, 1}, {2, 1}};
    f.full_mdl(4);
    EXPECT_EQ(f.log.groups.size(), 2u);
    EXPECT_EQ(f._eff_A[0], (Vec{2.0}));
    EXPECT_EQ(f._eff_AAA[0], (Vec{1.0}));
    EXPECT_TRUE(f._eff_AA[0].empty());
    // Variance block: the labels of the shown parts, no pair.
    const std::vector<std::string> lines = testutil::lines_of(f._var_comp_text[0]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(testutil::words(lines[1]), (std::vector<std::string>{"h^2(A)", "h^2(I+T)", "V(e)"}));
    EXPECT_EQ(testutil::words(lines[3]), (std::vector<std::string>{"h^2(A)", "h^2(T)", "h^2(A+AA+AAA)"}));
}

TEST_F(SnpTriplet, TripletHeritabilities) {
    MCIM_S_T e(nullptr);
    e._trait_num = 1;
    e._env_num = 3;
    e._tri_num = {2};
    // Triplet 0: AAA p at the level (not significant); AAAE p 0.2, 0.01, 0.3.
    e._eff_AAA = {{2.0, 1.0}};
    e._p_AAA = {{0.05, 0.01}};
    e._eff_AAAE = {{{1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}}};
    e._p_AAAE = {{{0.2, 0.01, 0.3}, {1.0, 1.0, 1.0}}};
    e._VP = {4.0};
    for (Vec* v : {&e._h2_A_AA, &e._h2_AE_AAE, &e._h2_T, &e._h2_TE, &e._h2_A_AA_AAA, &e._h2_AE_AAE_AAAE})
        *v = {0.0};
    e._h2_A_AA = {0.1};
    e.ObtainRC_3D(0);
    // 4 / 3 from the AAAE of triplet 0 and 1 from the AAA of triplet 1.
    EXPECT_DOUBLE_EQ(e._VP[0], 4.0 + 4.0 / 3.0 + 1.0);
    e.CalcuRC_3D(0);
    const double VP = e._VP[0];
    EXPECT_DOUBLE_EQ(e._h2_AAAE[0][0][0], 4.0 / (3.0 * VP));
    EXPECT_DOUBLE_EQ(e._h2_AAAE[0][0][2], 4.0 / VP);
    EXPECT_EQ(e._h2_AAAE[0][0][1], 0.0);
    EXPECT_EQ(e._h2_AAA[0][0], 0.0);
    EXPECT_DOUBLE_EQ(e._h2_T[0], 1.0 / VP);
    EXPECT_DOUBLE_EQ(e._h2_A_AA_AAA[0], 0.1 + 1.0 / VP);
    EXPECT_DOUBLE_EQ(e._h2_TE[0], 4.0 / (3.0 * VP));
}

}  // namespace

namespace {

// 30 lines, 6 SNPs on two chromosomes, some genotypes of SNPs 1 and 2
// missing.
snptest::Pop scan_pop() {
    snptest::Pop pop;
    pop.per_chr = {3, 3};
    snptest::Lcg r(7);
    for (int i = 0; i < 30; ++i) {
        std::string c;
        Vec x;
        for (int k = 0; k < 6; ++k) {
            const double u = r.uniform();
            c += u < 0.06 && (k == 1 || k == 2) ? '.' : (u < 0.53 ? 'A' : 'B');
            x.push_back(code(c.back()));
        }
        pop.codes.push_back(c);
        pop.values.push_back(std::to_string(5 + x[0] + 2 * x[1] * x[3] * x[5] + r.uniform()));
    }
    return pop;
}

TEST_F(SnpTriplet, ScanMatchesLeastSquaresWithoutTheMissingRows) {
    g_3D_scan = true;
    const snptest::Pop pop = scan_pop();
    auto d = snptest::read(pop, "triscan");
    MCIM_S_T e(d.get());
    e.init(0);
    e._snp_num = 6;
    e._QTL_SNP = {{0}};
    e._epi_SNP = {LMat(2)};
    e.ObtainMissIndi_1D();
    e.ObtainMissIndi_2D();
    e.candi_itvl_triplet(e._candi_tri);
    e.scan_3D();
    const LMat& C = e._candi_tri[0];
    ASSERT_EQ(C[0].size(), 20u);
    ASSERT_EQ(e._p_3D_list[0].size(), 20u);
    for (std::size_t k = 0; k < C[0].size(); ++k) {
        const long i = C[0][k], j = C[1][k], l = C[2][k];
        Vec yy, one, q, x;
        for (std::size_t r = 0; r < pop.codes.size(); ++r) {
            const std::string& c = pop.codes[r];
            if (c[0] == '.' || c[i] == '.' || c[j] == '.' || c[l] == '.') continue;
            yy.push_back(std::stod(pop.values[r]));
            one.push_back(1.0);
            q.push_back(code(c[0]));
            x.push_back(code(c[i]) * code(c[j]) * code(c[l]));
        }
        long r0 = 0, r1 = 0;
        const double s0 = rss(yy, {one, q}, r0);
        const double s1 = rss(yy, {one, q, x}, r1);
        const double F = (s0 - s1) / (r1 - r0) / (s1 / (yy.size() - r1));
        const double cell = e._F_3D[0][i][j - 1][l - 2];  // axes {0..3} x {1..4} x {2..5}
        EXPECT_NEAR(cell, F, 1e-7 * (1 + F)) << i << j << l;
        EXPECT_NEAR(e._p_3D_list[0][k], StatFunc::F_prob(1, yy.size() - 3.0, F), 1e-7) << i << j << l;
    }
    // The degrees of freedom of the last triplet (3, 4, 5).
    EXPECT_EQ(e._df1_3D[0], 1.0);
    // The planted triplet is the first peak of the grid (SNP 3 starts a run
    // of the first axis of its own).
    e.calcu_crt_val_3D();
    e.flt_scan_rst_3D(e._peak_3D, e._tri_SNP, true);
    ASSERT_FALSE(e._tri_SNP[0][0].empty());
    EXPECT_EQ((LVec{e._tri_SNP[0][0][0], e._tri_SNP[0][1][0], e._tri_SNP[0][2][0]}), (LVec{1, 3, 5}));
    // The single-triplet form writes the same cell.
    const double F135 = e._F_3D[0][1][2][3];
    e._F_3D[0][1][2][3] = -1;
    e.scan_itvl_triplet_S(0, 1, 3, 5, {});
    EXPECT_EQ(e._F_3D[0][1][2][3], F135);
}

TEST_F(SnpTriplet, PermutationScanIsTheSameOnAnyThreads) {
    g_3D_scan = true;
    const snptest::Pop pop = scan_pop();
    auto d = snptest::read(pop, "trithreads");
    auto run = [&](long threads, std::vector<Grid>& F, Vec& mx, double& df2) {
        g_Threads = threads;
        MCIM_S_T e(d.get());
        e.init(50);
        e._snp_num = 6;
        e._QTL_SNP = {{0}};
        e._epi_SNP = {LMat(2)};
        e.ObtainMissIndi_1D();
        e.ObtainMissIndi_2D();
        e.candi_itvl_triplet(e._candi_tri);
        e.scan_3D();
        F = e._F_3D;
        mx = e._max_F_3D[0];
        df2 = e._df2_3D[0];
        // The single test, with orders of its own, gives every cell bit for
        // bit (the scan tests triplets without missing rows in batches).
        MCIM_S::Orders orders;
        d->GenertPermuSeq(0, orders, 50);
        const MCIM_S::LMat C = e._candi_tri[0];
        long whole = 0;
        for (std::size_t k = 0; k < C[0].size(); ++k) {
            const long i = C[0][k], j = C[1][k], l = C[2][k];
            e.scan_itvl_triplet_S(0, i, j, l, orders);
            EXPECT_EQ(e._F_3D[0][i][j - 1][l - 2], F[0][i][j - 1][l - 2]) << i << j << l;
            bool typed = true;
            for (const std::string& c : pop.codes) typed = typed && c[0] != '.' && c[i] != '.' && c[j] != '.' && c[l] != '.';
            whole += typed;
        }
        EXPECT_GT(whole, 0);
    };
    std::vector<Grid> F1, F3;
    Vec m1, m3;
    double d1 = 0, d3 = 0;
    run(1, F1, m1, d1);
    run(3, F3, m3, d3);
    EXPECT_EQ(F1, F3);
    EXPECT_EQ(m1, m3);
    EXPECT_EQ(d1, d3);
    EXPECT_GT(*std::max_element(m1.begin(), m1.end()), 0.0);
}

}  // namespace

namespace {

using Mat = MCIM_S::Mat;

// The environment engine on the two-environment lines of the end-to-end
// test, its model answered by group position.
class PositionEngineE : public MCIM_S_TE {
public:
    explicit PositionEngineE(data* d) : MCIM_S(d), MCIM_S_I(), MCIM_S_TE() {}
    std::map<long, long> sizes;
    testdoubles::RecordingModel::Log log;
    mixed_model* init_MLM(long t, LVec missing) override {
        auto kept = [&](const Vec& v) {
            Vec out;
            for (std::size_t r = 0; r < v.size(); ++r)
                if (!std::binary_search(missing.begin(), missing.end(), static_cast<long>(r))) out.push_back(v[r]);
            return out;
        };
        auto* m = new PositionModel(sizes, log);
        const Vec y = kept(_Y[t]);
        m->import_data(y);
        Mat mean(1, Vec(y.size(), 1.0));
        m->push_back_X(mean);
        Mat env;
        for (const Vec& c : _X_env[t]) env.push_back(kept(c));
        m->push_back_U(env);  // the environment group, last of the design
        return m;
    }
};

std::unique_ptr<data> two_envs() {
    g_QTLMapping = 1;
    const std::string stem = testutil::data_path("snp/dh_triplet_env2");
    return testdoubles::load_snp_population(stem + ".geno", stem + ".pheno");
}

TEST_F(SnpTriplet, EnvironmentColumnsAndReadBack) {
    auto d = two_envs();
    // "T" with two environments makes the environment engine.
    ASSERT_TRUE(g_MapTri);
    const std::unique_ptr<MCIM_S> made(MCIM_creator::maclloc_MCIM_S(d.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(typeid(*made), typeid(MCIM_S_TE));
    PositionEngineE e(d.get());
    e.init(0);
    e._snp_num = 30;
    ASSERT_EQ(e._X_env[0].size(), 2u);
    // The AAA column split by environment: the two columns add up to it.
    Vec a, b, c;
    e.xA(a, 0, 5);
    e.xA(b, 0, 22);
    e.xA(c, 0, 27);
    Mat X;
    e.constr_tri_mat(0, 5, 22, 27, a, a, b, b, c, c, X);
    ASSERT_EQ(X.size(), 2u);
    for (std::size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(X[0][r] * X[1][r], 0.0);
        EXPECT_EQ(X[0][r] + X[1][r], a[r] * b[r] * c[r]);
        EXPECT_EQ(X[0][r], a[r] * b[r] * c[r] * e._X_env[0][0][r]);
    }

    // Triplets only: AAA last, AAAE of triplet s at k + 1 - s, the
    // environments at k + 2.
    background(e, {}, {{2, 3}, {5, 7}, {19, 22}});
    e.sizes = {{1, 2}, {2, 2}, {3, 2}, {4, 2}};
    ASSERT_EQ(testutil::thrown_message([&] { e.full_mdl(4); }), "");
    EXPECT_EQ(e.log.groups.size(), 4u);
    // Triplets are shown as fitted.
    EXPECT_EQ(e._eff_AAA[0], (Vec{1.0, 1.0}));
    EXPECT_EQ(e._eff_AAAE[0], (Mat{{3.0, 3.0}, {2.0, 2.0}}));
    EXPECT_EQ(e._env_eff[0], (Vec{4.0, 4.0}));
    EXPECT_TRUE(e._eff_A[0].empty());

    // A QTL and a triplet, no pair: A at k + 2, AE at n + k + 2, the
    // environments at n + k + 3.
    PositionEngineE f(d.get());
    f.init(0);
    f._snp_num = 30;
    background(f, {12}, {{5}, {22}, {27}});
    f.sizes = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 2}};
    ASSERT_EQ(testutil::thrown_message([&] { f.full_mdl(4); }), "");
    EXPECT_EQ(f.log.groups.size(), 5u);
    // The QTL shown centred over the environments (its AE 4 moves into its
    // A 3), the triplet as fitted.
    EXPECT_EQ(f._eff_A[0], (Vec{7.0}));
    EXPECT_EQ(f._eff_AE[0], (Mat{{0.0, 0.0}}));
    EXPECT_EQ(f._eff_AAA[0], (Vec{1.0}));
    EXPECT_EQ(f._eff_AAAE[0], (Mat{{2.0, 2.0}}));
    EXPECT_EQ(f._env_eff[0], (Vec{5.0, 5.0}));
}

}  // namespace

namespace {

TEST_F(SnpTriplet, EnvironmentScanBatchesEqualSingleTests) {
    // The two-environment lines with every genotype typed: the scan tests
    // every triplet in batches of per-environment columns.
    g_QTLMapping = 1;
    const std::string stem = testutil::data_path("snp/dh_triplet_env2");
    std::string geno = testutil::read_file(stem + ".geno");
    for (std::size_t at = geno.find("\t."); at != std::string::npos; at = geno.find("\t.", at)) geno[at + 1] = 'A';
    const std::string typed = testutil::scratch_file("tri_env_typed.geno", geno);
    std::unique_ptr<data> d = testdoubles::load_snp_population(typed, stem + ".pheno");
    g_3D_scan = true;
    MCIM_S_TE e(d.get());
    e.init(20);
    e._snp_num = 12;  // the first 12 SNPs: 220 triplets
    e._QTL_SNP = {{}};
    e._epi_SNP = {LMat(2)};
    e.ObtainMissIndi_1D();
    e.ObtainMissIndi_2D();
    e.candi_itvl_triplet(e._candi_tri);
    g_Threads = 3;
    e.scan_3D();
    EXPECT_EQ(e._df1_3D[0], 2.0);
    const std::vector<Grid> F = e._F_3D;
    MCIM_S::Orders orders;
    d->GenertPermuSeq(0, orders, 20);
    const LMat C = e._candi_tri[0];
    for (std::size_t k = 0; k < C[0].size(); ++k) {
        const long i = C[0][k], j = C[1][k], l = C[2][k];
        e.scan_itvl_triplet_S(0, i, j, l, orders);
        ASSERT_EQ(e._F_3D[0][i][j - 1][l - 2], F[0][i][j - 1][l - 2]) << i << j << l;
    }
}

// In a backcross (codes 1 and 0) the pair columns of the triplet engine with
// environments are the products of centred codes (+1 for the P1 type, -1 for
// the heterozygote) split by environment, as in the pair engine with
// environments: a plain product would carry both SNPs' main effects.
TEST_F(SnpTriplet, EnvironmentPairColumnsOfABackcrossAreCentredProducts) {
    const std::string stem = testutil::data_path("snp/bc_groups_env2");
    std::unique_ptr<data> d = testdoubles::load_snp_population(stem + ".geno", stem + ".pheno");
    MCIM_S_TE e(d.get());
    e.init(0);
    Vec a, b, none;
    e.xA(a, 0, 0);
    e.xA(b, 0, 20);
    Mat X;
    e.twi_columns(0, a, none, b, none, X);
    const Mat& env = e._X_env[0];
    ASSERT_EQ(env.size(), 2u);
    ASSERT_EQ(X.size(), 2u);
    long het_pairs = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
        const bool typed = (a[r] == 0.0 || a[r] == 1.0) && (b[r] == 0.0 || b[r] == 1.0);
        if (!typed) continue;
        if (a[r] == 0.0 && b[r] == 0.0) ++het_pairs;
        const double centred = (2 * a[r] - 1) * (2 * b[r] - 1);
        for (std::size_t k = 0; k < 2; ++k) ASSERT_EQ(X[k][r], centred * env[k][r]) << r << " " << k;
    }
    EXPECT_GT(het_pairs, 0);  // where the plain product would be 0
}

}  // namespace
