// Populations in which one sex does not recombine: the tables, the split of
// the sex-linked markers, their estimation from both sexes and the files.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "common/GlobVarb.h"
#include "linkage/LinkageCreator.h"
#include "linkage/mk_data.h"
#include "linkage_fixture.h"

namespace {

using Rows = std::vector<std::vector<char>>;

// Brings the protected tables, lookups and results into reach of the tests. The sex-linked markers
// have their own rows, numbers, groups, order and distances beside the ordinary ones, so a test
// that skips the pipeline has to fill both sides by hand.
struct OpenF2 : Open<NocrossF2> {
    using Nocrosslinkage::_mk_idx;
    using Nocrosslinkage::_sex_distance;
    using Nocrosslinkage::_sex_groups;
    using Nocrosslinkage::_sex_mk_genotype;
    using Nocrosslinkage::_sex_mk_idx;
    using Nocrosslinkage::_sex_order;
    using Nocrosslinkage::_sex_pair_prob_1;
    using Nocrosslinkage::_sex_pair_prob_2;
    using Nocrosslinkage::_sex_rf;

    // Each character of sex is one individual's code and belongs to the same column of the
    // genotype rows. An empty string is enough for tests that work on tables or ready-made counts
    // only.
    explicit OpenF2(const std::string& sex = "") {
        defaults(3);
        _cross_over = false;
        _sl_flt = 0.05;
        _sl_sex = 0.05;
        for (char c : sex) this->_indi_sex.push_back(c);
        setsize();
    }
};

std::vector<char> codes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

double row_sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

TEST(Nocross, TwoLocusTables) {
    OpenF2 f2;
    f2.ProRem(0.5);
    // Cell 3 * i + j pairs genotype i of the first marker with j of the second, in the order A, H,
    // B. Cells 2 and 6 stay 0 even at r = 0.5: the parent without crossing over passes on an
    // unbroken chromosome, so AA at one marker rules out BB at the other. H with H gets (1 - r) /
    // 2 = 1/4.
    const std::vector<double> want = {1 / 8., 1 / 8., 0, 1 / 8., 1 / 4., 1 / 8., 0, 1 / 8., 1 / 8.};
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(f2._pair_prob[0][k], want[k]);
    std::vector<double> sex5, sex6;
    for (double r : {0.0, 0.1, 0.3, 0.5}) {
        f2.ProRem(r);
        f2.SexProRem(r);
        for (int t = 0; t < 7; ++t) {
            EXPECT_NEAR(row_sum(f2._pair_prob[t]), 1.0, 1e-15) << t << " r " << r;
            for (const auto* tab : {&f2._sex_pair_prob_1, &f2._sex_pair_prob_2}) {
                const double s = row_sum((*tab)[t]);
                // A pair type may have no table for one of the sexes, so a sum of exactly 0 is
                // accepted beside 1.
                EXPECT_TRUE(s == 0.0 || std::fabs(s - 1.0) < 1e-15) << t << " r " << r;
            }
        }
        // The copies are taken at r = 0, which must therefore stay first in the list; the later
        // values of r are compared with them to show that these two tables do not depend on r.
        if (r == 0.0) {
            sex5 = f2._sex_pair_prob_1[5];
            sex6 = f2._sex_pair_prob_2[6];
        }
        EXPECT_EQ(f2._sex_pair_prob_1[5], sex5);
        EXPECT_EQ(f2._sex_pair_prob_2[6], sex6);
    }
    Open<NocrossBC1> bc;
    bc.defaults(1);
    bc.ProRem(0.2);
    // With r = 0.2 the two parental cells get (1 - r) / 2 = 0.4 each and the two recombinant cells
    // r / 2 = 0.1 each. B does not occur in this backcross, so its cells are 0.
    EXPECT_EQ(bc._pair_prob[0], (std::vector<double>{0.4, 0.1, 0, 0.1, 0.4, 0, 0, 0, 0}));
    // Only pair type 0 is filled for the backcross; the other six tables must stay zero.
    for (int t = 1; t < 7; ++t) EXPECT_EQ(row_sum(bc._pair_prob[t]), 0.0);
}

TEST(Nocross, SexLinkedEstimates) {
    OpenF2 f2;
    f2._r_step = 0.001;
    std::vector<double> N1(9, 0.0), N2(9, 0.0);
    N1[0] = 40, N1[1] = 10, N1[3] = 10, N1[4] = 40;
    // 20 recombinants out of 100 give r = 0.2. Halving 0 to 0.5 until the width is below 0.001
    // takes nine steps and leaves intervals of 1/1024; the result is the midpoint 409/2048 of the
    // one from 408/2048 to 410/2048, which holds 0.2.
    EXPECT_EQ(f2.nomaxf(0, 0.5, 0, N1, N2), 0.19970703125);
    // Types 5 and 6 carry no information on r: the highest midpoint.
    std::vector<double> M1 = {10, 5, 0, 0}, M2 = {8, 0, 7, 0};
    EXPECT_EQ(f2.nomaxf(0, 0.5, 5, M1, M2), 0.49951171875);
    EXPECT_EQ(f2.nomaxf(0, 0.5, 6, M2, M1), 0.49951171875);
    // Without individuals no term enters the sum, so the value is exactly 0 for this r, and the
    // search below sees nothing but ties, which send it to the right end.
    EXPECT_EQ(f2.nof(0.1, 0, std::vector<double>(9, 0.0), std::vector<double>(9, 0.0)), 0.0);
    EXPECT_EQ(f2.nomaxf(0, 0.5, 0, std::vector<double>(9, 0.0), std::vector<double>(9, 0.0)), 1023.0 / 2048);
    // The EM route is not tied to the grid, so it is held to 0.2 itself and not to 409/2048.
    EXPECT_NEAR(f2.SexEmAlg(N1, N2, 0), 0.2, 1e-6);
}

// A sex-coded F2 of 80 individuals (sexes alternate): five sex-linked
// markers 10 cM apart seen through the recombining parent, with dominant
// recodings and missing codes.
Rows sex_rows(int markers, int n, std::string& sex, bool dominant = true) {
    // A fixed seed makes the population the same on each run. The shift keeps 53 bits, which the
    // division by 2^53 turns into a double from 0 up to but not including 1.
    unsigned long long s = 99;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    // Haldane's function for 10 cM: 0.5 * (1 - exp(-0.2)) is about 0.0906.
    const double r = 0.5 * (1 - std::exp(-0.2));
    Rows rows(static_cast<std::size_t>(markers), std::vector<char>(static_cast<std::size_t>(n)));
    sex.clear();
    for (int i = 0; i < n; ++i) {
        const bool male = i % 2 == 0;
        sex.push_back(male ? '1' : '2');
        // g is the allele from the recombining parent, 1 standing for P1. It flips with
        // probability r from one marker to the next, while the other parent's contribution is
        // fixed by the individual's sex.
        int g = next() < 0.5;
        for (int m = 0; m < markers; ++m) {
            if (m > 0 && next() < r) g = 1 - g;
            // Sex 1: P1 chromosome plus the gamete; sex 2: P2 chromosome plus it.
            const int count = (male ? 1 : 0) + g;
            // Indexed by the number of P1 alleles: sex 1 can only show H or A, sex 2 only B or H.
            char c = "BHA"[count];
            // Sex 1 has at least one P1 allele, so all its known codes at marker 1 become D, and
            // likewise all those of sex 2 at marker 3 become C. Each of these markers is thus
            // informative in one sex only.
            if (dominant && m == 1 && count >= 1) c = 'D';
            if (dominant && m == 3 && count <= 1) c = 'C';
            // This draw is made for each code whatever the recoding, so both settings of dominant
            // use up the same random numbers and describe the same gametes.
            if (next() < 0.05) c = '.';
            rows[static_cast<std::size_t>(m)][static_cast<std::size_t>(i)] = c;
        }
    }
    return rows;
}

TEST(Nocross, TablesGiveTheSameBitsAsEveryEvaluation) {
    std::string sex;
    const Rows rows = sex_rows(6, 80, sex);
    OpenF2 direct(sex);
    direct._mk_genotype = rows;
    direct.DetectMarType();
    // FindSexMarker is not run here, so all six rows are declared sex-linked by hand before the
    // estimation.
    direct._sex_mk_idx = {0, 1, 2, 3, 4, 5};
    direct.SexMLAlgDirect(rows);
    const int saved = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        OpenF2 tab(sex);
        tab._mk_genotype = rows;
        tab.DetectMarType();
        tab._sex_mk_idx = {0, 1, 2, 3, 4, 5};
        tab.SexMLAlg(rows);
        // Exact equality is intended: neither the tables nor the number of threads may change a
        // single bit of the estimates.
        EXPECT_EQ(tab._sex_rf, direct._sex_rf) << threads;
    }
    // The thread count is global to the process and would otherwise carry over into later tests.
    omp_set_num_threads(saved);
    // Markers 0 and 2 are both codominant; Haldane gives 0.5 * (1 - exp(-0.4)), about 0.165, and
    // the wide tolerance allows for sampling in 80 individuals.
    EXPECT_NEAR(direct._sex_rf[0][2], 0.165, 0.08);  // 20 cM
}

TEST(Nocross, FindSexMarkerSplitsAndTheFilterKeepsTheLookups) {
    // 80 individuals of sexes 1, 2 alternating. Markers 1 and 3 follow the
    // sex pattern (sex 1: P1/F1 1:1, sex 2: F1/P2 1:1); the others are F2
    // markers, 1:2 in the test.
    std::string sex, ordinary, linked;
    for (int i = 0; i < 80; ++i) {
        sex.push_back(i % 2 ? '2' : '1');
        // Dividing i by 2 gives both members of a sex pair the same code, so each sex shows 10 A,
        // 20 H and 10 B, which does not fit the sex-linked pattern.
        ordinary.push_back("AHHB"[(i / 2) % 4]);
        linked.push_back(i % 2 ? "HB"[(i / 2) % 2] : "AH"[(i / 2) % 2]);
    }
    OpenF2 lk(sex);
    lk._mk_name = {"a", "b", "c", "d", "e"};
    lk._mk_genotype = {codes(ordinary), codes(linked), codes(ordinary), codes(linked), codes(ordinary)};
    lk._mk_num = 5;
    lk._indi_indx.assign(80, "I");
    lk.DetectMarType();
    lk.FindSexMarker();
    EXPECT_EQ(lk._mk_idx, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(lk._sex_mk_idx, (std::vector<int>{1, 3}));
    // Groups hold positions within the sex-linked rows, not marker numbers: 0 and 1 here mean
    // markers 1 and 3.
    EXPECT_EQ(lk._sex_groups, (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(lk._mk_genotype, (Rows{codes(ordinary), codes(ordinary), codes(ordinary)}));
    EXPECT_EQ(lk._sex_mk_genotype, (Rows{codes(linked), codes(linked)}));
    // Filtering marker 2 (ordinary row 1) lowers the numbers above it.
    lk._mk_genotype[1] = codes(std::string(80, 'A'));
    lk.Selectmarker();
    EXPECT_EQ(lk._mk_idx, (std::vector<int>{0, 3}));
    EXPECT_EQ(lk._sex_mk_idx, (std::vector<int>{1, 2}));
    // The one name list serves both lookups, so it has to shrink in step with them: ordinary
    // number 3 now finds "e", and sex-linked 1 and 2 find "b" and "d".
    EXPECT_EQ(lk._mk_name, (std::vector<std::string>{"a", "b", "d", "e"}));
}

TEST(Nocross, SexTestDecisionsAndMessages) {
    OpenF2 lk("2121");
    // The statistic for a 1:1 split is (a - b)^2 / (a + b), and true means that the split fits.
    // 10:10 gives 0; 20:5 gives 225 / 25 = 9, above 3.841.
    EXPECT_TRUE(lk.test(10, 10, 0.05));
    EXPECT_FALSE(lk.test(20, 5, 0.05));  // 9.0
    // 7.879 at 0.005 and any other level; equality counts as sex-linked.
    EXPECT_TRUE(lk.test(62, 38, 0.005));   // 5.76
    EXPECT_FALSE(lk.test(65, 35, 0.005));  // 9.0
    // The usual critical value for 0.001 is about 10.83, which 9.0 would pass; agreeing with the
    // result at 0.005 shows that 7.879 is applied.
    EXPECT_TRUE(lk.test(65, 35, 0.001) == lk.test(65, 35, 0.005));
    EXPECT_TRUE(lk.test(3, 1, 0.05) == (2.0 <= 3.841));
    EXPECT_THROW_MSG(lk.test(0, 0, 0.05), "wrong data(sex) Nocrosslinkage::test!");
    // A class-2 marker is judged on sex 2 alone: sex 1 codes do not count.
    lk._mk_genotype = {codes("DDBB"), codes("....")};
    lk._indi_indx = {"I1", "I2", "I3", "I4"};
    lk.DetectMarType();
    // The all-missing row is made codominant by hand, so that it reaches the test with both counts
    // zero, which is an error and not a decision.
    lk._mk_class[1] = 1;
    EXPECT_THROW_MSG(lk.FindSexMarker(), "wrong data(sex) Nocrosslinkage::test!");
    // The third code is neither 1 nor 2; the message counts individuals from 1.
    OpenF2 bad("210");
    bad._mk_genotype = {codes("AHB")};
    bad._indi_indx = {"I1", "I2", "I3"};
    bad.DetectMarType();
    EXPECT_THROW_MSG(bad.FindSexMarker(), "Wrong sex type of 3th individual!\n");
}

TEST(Nocross, WriterAddsTheSexGroupLast) {
    OpenF2 lk("12");
    lk._mk_name = {"a", "s1", "b", "c", "s2", "d", "e", "s3", "s4"};
    // The orders below hold row positions, and these two lists turn them into original marker
    // numbers. Sex-linked position 3 is marker 8, named "s4", so the order 3, 0, 2, 1 comes out as
    // 8 1 7 4.
    lk._mk_idx = {0, 2, 3, 5, 6};
    lk._sex_mk_idx = {1, 4, 7, 8};
    lk._mk_genotype = {codes("AB"), codes("AH"), codes("BB"), codes("HH"), codes("AA")};
    lk._sex_mk_genotype = {codes("AB"), codes("HB"), codes("AH"), codes(".B")};
    lk._indi_indx = {"I1", "I2"};
    lk._mk_num = 9;
    lk._distance.assign(5, std::vector<double>(5, 5.0));
    lk._sex_distance.assign(4, std::vector<double>(4, 2.5));
    lk._order = {{0, 1, 2}, {3, 4}};
    lk._sex_order = {{3, 0, 2, 1}};
    lk._map_file = testutil::scratch_path("nc.map");
    lk._data_file = testutil::scratch_path("nc.txt");
    testing::internal::CaptureStdout();
    lk.Putoutfile();
    // Putoutfile prints the original numbers of the sex-linked markers in map order, which is why
    // the output is captured.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "8 1 7 4 ");
    EXPECT_EQ(testutil::read_file(lk._map_file),
              "_Distance\tcM\n_Mapfunction\tK\n_Chromosomes\t3\n_Markernumbers\t3\t2\t4\n\n*MapBegin*\n"
              "marker#     chr1        chr2        chr3        \n"
              "1           0           0           0           \n"
              "2           5           5           2.5         \n"
              "3           5                       2.5         \n"
              "4                                   2.5         \n*MapEnd*");
    EXPECT_EQ(testutil::read_file(lk._data_file),
              "_Genotypes\t2\n_TotalMarker\t9\n_MarkerCode\tP1=A\tP2=B\tF1=H\tP2F1=D\tP1F1=C\n\n*markerbegin*\n"
              "ind#\tSex\ta\tb\tc\td\te\ts4\ts1\ts3\ts2;\n"
              "I1\t1\tA\tA\tB\tH\tA\t.\tA\tA\tH;\n"
              "I2\t2\tB\tH\tB\tH\tA\tB\tB\tH\tB;\n*markerend*");
    // No sex-linked marker: no sex chromosome. One sex-linked marker: kept.
    lk._sex_order.clear();
    testing::internal::CaptureStdout();
    lk.Putoutfile();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testutil::read_file(lk._map_file).find("_Chromosomes\t2\n_Markernumbers\t3\t2\n"), std::string::npos);
    lk._sex_order = {{2}};
    testing::internal::CaptureStdout();
    lk.Putoutfile();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "7 ");
    EXPECT_NE(testutil::read_file(lk._map_file).find("_Chromosomes\t3\n_Markernumbers\t3\t2\t1\n"), std::string::npos);
}

TEST(Nocross, SexCodedBackcrossAndF2RunEndToEnd) {
    // A sex-coded DH coded A/H: the backcross tables, crossed pipeline.
    std::vector<std::string> lines;
    std::string sex;
    for (int i = 0; i < 60; ++i) {
        std::string l;
        // Over 12 individuals the four combinations of a and b occur three times each, so the two
        // blocks of three identical markers recombine at exactly 1/2 and must end up as two
        // chromosomes.
        const bool a = (i / 2) % 2 == 0, b = (i / 3) % 2 == 0;
        l += a ? "AAA" : "HHH";
        l += b ? "AAA" : "HHH";
        lines.push_back(l);
        sex.push_back(i % 2 ? '1' : '2');
    }
    const std::string file = marker_file("dh_sex.txt", "DH", lines, "P1=A P2=B F1=H", sex);
    mk_data d(file);
    std::unique_ptr<Linkage> lk(LinkageCreator::MallocLinkage(file, &d));
    lk->Initialize(&d, testutil::scratch_path("dhs.map"), testutil::scratch_path("dhs.txt"));
    lk->Run();
    lk->Putoutfile();
    EXPECT_NE(testutil::read_file(testutil::scratch_path("dhs.map")).find("_Chromosomes\t2"), std::string::npos)
        << testutil::read_file(testutil::scratch_path("dhs.map"));

    // A sex-coded F2: two ordinary chromosomes of six markers and five
    // sex-linked markers, through the whole pipeline.
    std::string sx;
    const Rows sexrows = sex_rows(5, 200, sx, false);
    std::vector<std::string> f2;
    unsigned long long s = 7;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    const double r = 0.5 * (1 - std::exp(-0.2));
    for (int i = 0; i < 200; ++i) {
        std::string l;
        for (int c = 0; c < 2; ++c) {
            // Both alleles are drawn afresh for each chromosome, which leaves the two unlinked.
            // Within one, only a can flip; b comes from the parent without crossing over and stays
            // the same for all six markers.
            int a = next() < 0.5, b = next() < 0.5;
            for (int m = 0; m < 6; ++m) {
                if (m > 0 && next() < r) a = 1 - a;  // the recombining parent
                l.push_back("BHA"[a + b]);
            }
        }
        for (int m = 0; m < 5; ++m) {
            // sexrows is stored by marker and the lines by individual, hence the swapped indices.
            // These markers follow the 12 ordinary ones and so are numbers 12 to 16.
            l.push_back(sexrows[static_cast<std::size_t>(m)][static_cast<std::size_t>(i)]);
        }
        f2.push_back(l);
    }
    const std::string f2file = marker_file("f2_sex.txt", "F2", f2, "P1=A P2=B F1=H", sx);
    mk_data e(f2file);
    std::unique_ptr<Linkage> nf(LinkageCreator::MallocLinkage(f2file, &e));
    const std::string map = testutil::scratch_path("f2s.map"), txt = testutil::scratch_path("f2s.txt");
    nf->Initialize(&e, map, txt);
    nf->Run();
    testing::internal::CaptureStdout();
    nf->Putoutfile();
    const std::string printed = testing::internal::GetCapturedStdout();
    // A marker order and its reverse describe the same map, so either direction is accepted.
    EXPECT_TRUE(printed == "12 13 14 15 16 " || printed == "16 15 14 13 12 ") << printed << testutil::read_file(map);
    const std::string m = testutil::read_file(map);
    EXPECT_NE(m.find("_Chromosomes\t3\n_Markernumbers\t6\t6\t5\n"), std::string::npos) << m;
    EXPECT_NE(testutil::read_file(txt).find("ind#\tSex\t"), std::string::npos);
}

}  // namespace
