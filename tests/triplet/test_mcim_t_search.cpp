// The triplet engine's search among mapped loci, the moves of triplet loci
// onto coinciding loci, the removal of repeated triplets and the final
// selection, on the genotypes of a doubled-haploid population whose trait is
// made here with a planted three-locus effect.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/population_files.h"
#include "models/triplet/MCIM_T.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_I.h"
#include "test_util.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long>;
using Mat = std::vector<Vec>;
using Triplets = std::vector<std::array<long, 3>>;

// DH, 120 lines, 3 chromosomes of 10 markers (intervals 1-9, 11-19, 21-29).
std::unique_ptr<data> dh_epi() {
    return testdoubles::load_fixture("selection/dh_epi");
}

struct Locus {
    long itvl;
    double pos, left, right;
};

// An engine that notes the three intervals of every triplet column group it
// makes, each told by its additive column among the loci it knows.
class Recording : public MCIM_T {
public:
    Recording(data* d, mk_slct* s) : MCIM(d, s), MCIM_T(d, s) {}
    void constr_tri_mat(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j, const Vec& xA_k,
                        const Vec& xD_k, Mat& M) const override {
        std::array<long, 3> got{};
        const Vec* cols[3] = {&xA_i, &xA_j, &xA_k};
        for (int l = 0; l < 3; ++l) {
            Vec x;
            for (const Locus& k : known) {
                xA(x, t, k.itvl, k.pos);
                if (x == *cols[l]) got[l] = k.itvl;
            }
        }
        made.push_back(got);
        MCIM_T::constr_tri_mat(t, xA_i, xD_i, xA_j, xD_j, xA_k, xD_k, M);
    }
    std::vector<Locus> known;
    mutable Triplets made;
};

class SearchTest : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        DefaultSettings::SetUp();
        d = dh_epi();
        e.reset(new Recording(d.get(), new mk_slct_I(d.get())));
        e->init(0);
    }
    // The trait: 2 x xA_i xA_j xA_k of the given loci plus noise of SD about
    // 0.3 (a fixed sum of uniforms).
    void plant(const std::vector<std::array<Locus, 3>>& triplets) {
        Vec& y = e->_Y[0];
        unsigned long s = 12345;
        for (double& v : y) {
            double u = 0;
            for (int k = 0; k < 12; ++k) {
                s = (s * 1103515245UL + 12345UL) % 2147483648UL;
                u += static_cast<double>(s) / 2147483648.0;
            }
            v = 0.3 * (u - 6.0);
        }
        Vec a, b, c;
        for (const auto& tr : triplets) {
            e->xA(a, 0, tr[0].itvl, tr[0].pos);
            e->xA(b, 0, tr[1].itvl, tr[1].pos);
            e->xA(c, 0, tr[2].itvl, tr[2].pos);
            for (std::size_t o = 0; o < y.size(); ++o) y[o] += 2.0 * a[o] * b[o] * c[o];
        }
    }
    void set_QTL(const std::vector<Locus>& qtl) {
        e->_QTL_itvl = {LVec()};
        e->_QTL_pos = {Vec()};
        e->_QTL_range = {std::vector<Vec>(2)};
        e->_X_QTL = {std::vector<Mat>()};
        for (const Locus& q : qtl) {
            e->_QTL_itvl[0].push_back(q.itvl);
            e->_QTL_pos[0].push_back(q.pos);
            e->_QTL_range[0][0].push_back(q.left);
            e->_QTL_range[0][1].push_back(q.right);
            e->_X_QTL[0].emplace_back();
            e->constr_QTL_mat(0, q.itvl, q.pos, e->_X_QTL[0].back());
            e->known.push_back(q);
        }
    }
    void set_pairs(const std::vector<std::pair<Locus, Locus>>& pairs) {
        e->_epi_itvl = {{LVec(), LVec()}};
        e->_epi_pos = {{Vec(), Vec()}};
        e->_epi_range = {std::vector<Vec>(4)};
        e->_X_epi = {std::vector<Mat>()};
        for (const auto& pr : pairs) {
            const Locus* l[2] = {&pr.first, &pr.second};
            for (int k = 0; k < 2; ++k) {
                e->_epi_itvl[0][k].push_back(l[k]->itvl);
                e->_epi_pos[0][k].push_back(l[k]->pos);
                e->_epi_range[0][2 * k].push_back(l[k]->left);
                e->_epi_range[0][2 * k + 1].push_back(l[k]->right);
                e->known.push_back(*l[k]);
            }
            Vec a, b;
            e->xA(a, 0, pr.first.itvl, pr.first.pos);
            e->xA(b, 0, pr.second.itvl, pr.second.pos);
            e->_X_epi[0].push_back(Mat(1, Vec(a.size())));
            for (std::size_t o = 0; o < a.size(); ++o) e->_X_epi[0].back()[0][o] = a[o] * b[o];
        }
    }
    void set_triplets(const std::vector<std::array<Locus, 3>>& triplets) {
        e->_tri_itvl = {std::vector<LVec>(3)};
        e->_tri_pos = {std::vector<Vec>(3)};
        e->_tri_range = {std::vector<Vec>(6)};
        for (const auto& tr : triplets)
            for (int l = 0; l < 3; ++l) {
                e->_tri_itvl[0][l].push_back(tr[l].itvl);
                e->_tri_pos[0][l].push_back(tr[l].pos);
                e->_tri_range[0][2 * l].push_back(tr[l].left);
                e->_tri_range[0][2 * l + 1].push_back(tr[l].right);
            }
    }
    Triplets triplets() const {
        Triplets out;
        for (std::size_t k = 0; k < e->_tri_itvl[0][0].size(); ++k)
            out.push_back({e->_tri_itvl[0][0][k], e->_tri_itvl[0][1][k], e->_tri_itvl[0][2][k]});
        return out;
    }
    std::unique_ptr<data> d;
    std::unique_ptr<Recording> e;
};

// Loci of chromosome 1 (intervals 1-9), 2 (11-19) and 3 (21-29); ranges in
// cM from the chromosome start.
const Locus L3{3, 4.0, 20, 26}, L5{5, 3.0, 40, 45}, L6{6, 2.0, 46, 50}, L5b{5, 6.0, 41, 46}, L8{8, 4.0, 66, 74},
    L15{15, 3.0, 42, 46}, L25{25, 3.0, 50, 55};

TEST_F(SearchTest, CandidatesAmongMappedLoci) {
    struct Case {
        const char* what;
        std::vector<Locus> qtl;
        std::vector<std::pair<Locus, Locus>> pairs;
        std::vector<std::array<Locus, 3>> planted;
        Triplets candidates, kept;
    } cases[] = {
        {"QTL at both pair loci and a third: one candidate, kept", {L5, L25, L15}, {{L5, L25}}, {{L5, L15, L25}},
         {{5, 25, 15}}, {{5, 15, 25}}},
        {"ordered by coordinate, not by role", {L3}, {{L8, L25}}, {{L3, L8, L25}}, {{8, 25, 3}}, {{3, 8, 25}}},
        {"a QTL in a pair locus's interval or next to it is no third locus", {L5b, L6, L25}, {{L5, L25}}, {}, {}, {}},
        {"two distinct coordinates only", {}, {{L5, L25}}, {{L5, L15, L25}}, {}, {}},
        {"no pair: nothing, whatever the QTL", {L5, L15, L25}, {}, {{L5, L15, L25}}, {}, {}},
    };
    for (const Case& c : cases) {
        e->known.clear();
        e->made.clear();
        plant(c.planted);
        set_QTL(c.qtl);
        set_pairs(c.pairs);
        e->MTM();
        EXPECT_EQ(e->made, c.candidates) << c.what;
        EXPECT_EQ(triplets(), c.kept) << c.what;
        if (!c.kept.empty()) {
            // Positions and ranges travel with their loci.
            EXPECT_EQ(e->_tri_pos[0][0][0], c.planted[0][0].pos) << c.what;
            EXPECT_EQ(e->_tri_range[0][1][0], c.planted[0][0].right) << c.what;
            EXPECT_EQ(e->_tri_range[0][4][0], c.planted[0][2].left) << c.what;
        }
    }
    // With the 3D scan the search appends to the triplets already there.
    g_3D_scan = true;
    e->known.clear();
    plant({{L5, L15, L25}});
    set_QTL({L5, L25, L15});
    set_pairs({{L5, L25}});
    set_triplets({{L3, L15, L25}});
    e->MTM();
    EXPECT_EQ(triplets(), (Triplets{{3, 15, 25}, {5, 15, 25}}));
}

TEST_F(SearchTest, LociMoveOntoQTLPairLociAndNarrowerTripletLoci) {
    set_QTL({{2, 1.0, 10, 20}});  // chromosome 1, 10-20 cM
    set_pairs({{{12, 1.0, 5, 30}, {24, 2.0, 40, 44}},    // 25 wide
               {{14, 3.0, 25, 35}, {27, 1.0, 40, 60}}}); // 10 wide
    long itvl = 3;
    double pos = 0.5, left = 20, right = 22;
    // Touching the QTL's range at one end point moves the locus onto the QTL,
    // although the QTL's range is wider.
    EXPECT_TRUE(e->AdjTriPosByMQTL(0, itvl, pos, left, right));
    EXPECT_EQ(itvl, 2);
    EXPECT_EQ(pos, 1.0);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 20);
    // A pair locus: the first one in list order that overlaps and is no
    // wider; 5-30 is wider than 20-40, so 25-35 is taken.
    itvl = 13, pos = 0, left = 20, right = 40;
    EXPECT_TRUE(e->AdjTriPosByEpi(0, itvl, pos, left, right));
    EXPECT_EQ(itvl, 14);
    EXPECT_EQ(left, 25);
    // Wider than every overlapping pair locus: no move.
    itvl = 23, pos = 0, left = 41, right = 43;
    EXPECT_FALSE(e->AdjTriPosByEpi(0, itvl, pos, left, right));
    EXPECT_EQ(itvl, 23);

    // Triplet loci: moves accumulate onto no wider ranges; of equal ones the
    // later.
    set_triplets({{{{2, 1.0, 0, 30}, {13, 1.0, 20, 40}, {22, 1.0, 10, 30}}},
                  {{{4, 2.0, 22, 32}, {15, 2.0, 30, 35}, {25, 1.0, 26, 36}}},
                  {{{7, 2.0, 60, 70}, {17, 2.0, 34, 39}, {28, 1.0, 50, 60}}}});
    itvl = 12, pos = 0, left = 0, right = 50;
    e->AdjTriPosByTri(0, itvl, pos, left, right);
    // 13 (20-40), then 15 (30-35), then 17 (34-39, as wide: the later).
    EXPECT_EQ(itvl, 17);
    EXPECT_EQ(left, 34);
    EXPECT_EQ(right, 39);
}

TEST_F(SearchTest, AdjustmentRemovesRepeatedTripletsKeepingTheLater) {
    set_QTL({});
    set_pairs({});
    set_triplets({{{{3, 1.0, 20, 25}, {15, 2.0, 40, 45}, {25, 3.0, 50, 55}}},
                  {{{6, 1.0, 50, 55}, {16, 2.0, 50, 55}, {26, 3.0, 60, 65}}},
                  {{{25, 4.0, 50, 55}, {3, 0.5, 20, 25}, {15, 1.5, 40, 45}}}});
    e->AdjTriPos();
    EXPECT_EQ(triplets(), (Triplets{{6, 16, 26}, {25, 3, 15}}));
    EXPECT_EQ(e->_tri_pos[0][0], (Vec{1.0, 4.0}));
    EXPECT_EQ(e->_tri_pos[0][1], (Vec{2.0, 0.5}));

    // A single triplet is not compared with itself: locus i would otherwise
    // move onto the narrower locus j of the same chromosome.
    set_triplets({{{{2, 1.0, 10, 30}, {4, 2.0, 25, 28}, {25, 1.0, 50, 55}}}});
    e->AdjTriPos();
    EXPECT_EQ(triplets(), (Triplets{{2, 4, 25}}));
    EXPECT_EQ(e->_tri_range[0][0], Vec{10});
    // With a second triplet it does.
    set_triplets({{{{2, 1.0, 10, 30}, {4, 2.0, 25, 28}, {25, 1.0, 50, 55}}},
                  {{{7, 1.0, 70, 75}, {16, 2.0, 50, 55}, {27, 1.0, 60, 65}}}});
    e->AdjTriPos();
    EXPECT_EQ(e->_tri_itvl[0][0], (LVec{4, 7}));
}

TEST_F(SearchTest, SelectionKeepsTheSignificantTriplets) {
    // 1 - 0.95^(1/2): the level of each of two triplets.
    EXPECT_NEAR(mk_slct::sidak_level(0.05, 2), 0.0253206, 1e-7);
    plant({{L5, L15, L25}});
    set_QTL({});
    set_pairs({});
    const std::array<Locus, 3> planted{L5, L15, L25}, null{L3, {13, 1.0, 10, 12}, {28, 2.0, 80, 84}};
    set_triplets({null, planted});
    e->slct_tri();
    EXPECT_EQ(triplets(), (Triplets{{5, 15, 25}}));
    EXPECT_EQ(e->_tri_range[0][5], Vec{55});
    // A single triplet stays without a test.
    set_triplets({null});
    e->slct_tri();
    EXPECT_EQ(triplets(), (Triplets{{3, 13, 28}}));
}

}  // namespace
