// The multi-parent parameter file: the cross, the map with its founder lines,
// the multi-allelic QTL and their epistasis, with every refusal's message.
#include <functional>

#include "mt_fixture.h"

using mttest::par_text;
using mttest::read_par;
using simutest::replace;
using testutil::DefaultSettings;

namespace {

// Adds nothing to DefaultSettings; deriving gives the cases below a suite name of their own and
// keeps that base's set-up.
class MultiParentReader : public DefaultSettings {};

// One fault: from is cut out of the base parameter text and to put in its place, and message is
// what the reader must then throw. Since from is matched as written, line breaks included, a
// change to the wording or line order of par_text() has to be carried over to the rows that quote
// it.
struct Bad {
    const char* from;
    const char* to;
    const char* message;
};

// Starts each time from the accepted text of par_text() and changes one spot, so the message that
// comes back can be put down to that one edit. The valid text itself is read without a throw in
// the first case of ReadsTheCrossTheMapAndTheModel.
TEST_F(MultiParentReader, RefusesEachFaultWithItsMessage) {
    const Bad cases[] = {
        {"_Progeny_Number 50", "_Progeny_Number 400 300", "\"_cross_information\" and \"_progeny_number\" could "
                                                          "not have different generation number!"},
        {"_Cross_Information F\n_Progeny_Number 50", "_Cross_Information F F\n_Progeny_Number 400 300",
         "Too large population size in the 2th generation!"},
        // B1 is no code of this cross, so two progeny numbers are one too many.
        {"_Cross_Information F\n_Progeny_Number 50", "_Cross_Information B1 F\n_Progeny_Number 10 10",
         "\"_cross_information\" and \"_progeny_number\" could not have different generation number!"},
        {"_Cross_Information F\n_Progeny_Number 50", "_Cross_Information F S\n_Progeny_Number 10 1",
         "The sib mating \"S\" must begin \"_cross_information\" or follow another \"S\"!"},
        {"_Multiway_Cross 4", "_Multiway_Cross 2\n_Initial_By_Intercross yes",
         "The intercross start \"_initial_by_intercross\" needs four or eight founders!"},
        // Eight founders start from 2520 families: 100 each is 252,000 genomes.
        {"_Multiway_Cross 4\n_Cross_Information F\n_Progeny_Number 50",
         "_Multiway_Cross 8\n_Initial_By_Intercross 1\n_Cross_Information F\n_Progeny_Number 100",
         "Too large population size in the 1th generation!"},
        {"_Multiway_Cross 4\n_Cross_Information F\n_Progeny_Number 50",
         "_Multiway_Cross 4\n_Initial_By_Intercross YES\n_Cross_Information F F\n_Progeny_Number 10000 2",
         "Too large population size in the 2th generation!"},
        {"_Marker_Number 6 6", "_Marker_Number 6 0", "Invalid value of \"_marker_number\"!"},
        {"_Marker_Number 6 6", "_Marker_Number 6", "1 number(s) absent after \"_marker_number\"!"},
        {"_Interval_Distance 10 10\n_Distance_Variance 0 0", "_Distance_Variance 0 0\n_Interval_Distance 10 10",
         "The key words \"_marker_number\" and \"_interval_distance\" must stand before \"_distance_variance\"!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 2 3\n_Marker_Informative 1",
         "1 value(s) absent after \"_parent_lines\"!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 2 3 4 1\n_Marker_Informative 1",
         "Too many parent lines specified after \"_parent_lines\"!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 2 3 5\n_Marker_Informative 1",
         "Invalid parent line \"5\" after \"_parent_lines\": the lines are numbered 1 to 4!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 2 12 3\n_Marker_Informative 1",
         "Invalid parent line \"12\" after \"_parent_lines\": the lines are numbered 1 to 4!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 2 3 4\n_Parent_Lines 1 2 3 4\n_Marker_Informative 1",
         "The key word \"_parent_lines\" is given twice!"},
        {"_Marker_Informative 1", "_Marker_Informative 0", "Invalid value of \"_marker_informative\"!"},
        {"_Marker_Informative 1", "_Marker_Informative 6", "Invalid value of \"_marker_informative\"!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 1 2 2\n_Marker_Informative 3",
         "The value 3 of \"_marker_informative\" needs at least three different parent lines!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 1 1 1\n_Marker_Informative 4",
         "The value 4 of \"_marker_informative\" needs at least two different parent lines!"},
        {"_Marker_Informative 1", "_Parent_Lines 1 1 1 1\n_Marker_Informative 2",
         "The value 2 of \"_marker_informative\" needs at least two different parent lines!"},
        {"_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2", "_In_Chromosome 1\n_Marker_Interval 1\n_Distance 2",
         "QTL Q2 is out of map order: the QTL blocks must follow the map by chromosome, marker interval and "
         "distance!"},
        {"_A_Effect_Category 12 3 4\n_A_Effect 1 0 -1", "_A_Effect_Category 12 3\n_A_Effect 1 0",
         "The allele classes of QTL Q2 must hold every parent line exactly once!"},
        {"_A_Effect_Category 12 3 4", "_A_Effect_Category 12 23 4",
         "The allele classes of QTL Q2 must hold every parent line exactly once!"},
        {"_A_Effect_Category 12 3 4", "_A_Effect_Category 12 35 4",
         "The allele classes of QTL Q2 must hold every parent line exactly once!"},
        {"_A_Effect_Category 12 3 4", "_A_Effect_Amount 4\n_A_Effect_Category 12 3 4",
         "The _A_effect_amount of QTL Q2 is different from the amount of _A_effect_index!"},
        {"_A_Effect_Category 12 3 4", "_A_Effect_Amount 5\n_A_Effect_Category 12 3 4",
         "The value after the key word  \"_A_effect_amount\" of QTL Q2is invalid!"},
        {"_A_Effect 1 0 -1", "_A_Effect 1 0", "The number _A_effect of QTL Q2 is different from the amount of "
                                              "_A_effect_amount!"},
        {"_A_Effect 1 0 -1", "_A_Effect 1 0 -1\n_D_Effect 1 2", "The number _D_effect of QTL Q2 is different!"},
        {"_A_Effect 1 0 -1", "_A_Effect 1 0 -1\n_D_Effect_Variance 1",
         "Can not find the key word \"_D_effect_average\" of QTL Q2!"},
        {"_Distance 4", "_Distance 10", "The distance between QTL Q1 and its left marker exceed the distance of the "
                                        "marker interval!"},
        {"_QTL q2", "_QTL Q1", "Invalid serial number of the QTL 2!"},
        {"_QTL_Number 2", "_QTL_Number 3", "1 QTL information absent!"},
        {"_AA_Effect 1 2 3 4 5 6 7 8 9 10 11 12", "_AA_Effect 1 2 3 4 5 6 7 8 9 10 11",
         "The number _AA_effect of epistatic QTL E1 is incorrect!"},
        {"_QTL_j q2", "_QTL_j q3", "Invalid serial number QTL_j for epistasis E1!"},
        {"_Epistasis_Number 1", "_Epistasis_Number 2", "1 epistasis information absent!"},
    };
    // A fresh simulator per row keeps what a refused read has already stored out of the next one.
    // The replacement text is streamed after the check, so a failure shows which row it came from.
    for (const Bad& c : cases) {
        cross_simu_MT s;
        const std::string text = replace(par_text(), c.from, c.to);
        EXPECT_THROW_MSG(read_par(s, text), c.message) << c.to;
    }
    // A founder count no design has names the parameter file.
    for (const char* n : {"6", "16"}) {
        cross_simu_MT s;
        // The file is written here and not through read_par because the expected message quotes
        // its path. 6 lies between the allowed 4 and 8, and 16 is a power of two beyond them, so
        // neither a plain range check nor a power-of-two test would refuse both.
        const std::string par = testutil::scratch_file("mt.par", replace(par_text(), "_Multiway_Cross 4", std::string("_Multiway_Cross ") + n));
        EXPECT_THROW_MSG(s.read_para_file(par, true), "Invalid multiway cross information! (parameter setting file \"" +
                                                          par + "\": 2, 4 or 8 founders)\n");
    }
}

// Lines 1 1 2 3 leave no line 4 for Q2's classes.
const char* const q2_of_three = "_A_Effect_Category 12 3 4\n_A_Effect 1 0 -1";
// Stands in for q2_of_three when the parent lines are 1 1 2 3. Classes and effects shrink
// together, from three to two, because the reader refuses a QTL whose number of effects differs
// from its number of classes.
const char* const q2_of_lines_123 = "_A_Effect_Category 12 3\n_A_Effect 1 0";

// One accepted variant. The edits are applied in order, each to the result of the one before, and
// check then looks at the simulator that read the final text. An empty list of edits reads the
// base text as it stands.
struct Good {
    std::vector<std::pair<std::string, std::string>> edits;
    std::function<void(const cross_simu_MT&)> check;
};

// Checks the stored members directly after reading, so defaults, truncation and the coding of the
// crosses are pinned down before anything is simulated from them.
TEST_F(MultiParentReader, ReadsTheCrossTheMapAndTheModel) {
    const Good cases[] = {
        {{},
         [](const cross_simu_MT& s) {
             EXPECT_EQ(s._founder_num, 4);
             // The base text has no _Parent_Lines, and the default is one line of its own for each
             // founder, numbered from 1.
             EXPECT_EQ(s._parent_line, (std::vector<long>{1, 2, 3, 4}));
             EXPECT_EQ(s._line_num, 4);
             // Two chromosomes of 6 markers each; the names run on across the chromosomes and do
             // not start again at the second.
             EXPECT_EQ(s._mk_num, 12);
             EXPECT_EQ(s._mk_name.front(), "MK1");
             EXPECT_EQ(s._mk_name.back(), "MK12");
             // Q1 takes one class per line, Q2 its three written ones.
             EXPECT_EQ(s._QTL_name, (std::vector<std::string>{"Q1", "Q2"}));
             EXPECT_EQ(s._allele_cat[0], (std::vector<long>{1, 2, 3, 4}));
             EXPECT_EQ(s._allele_num, (std::vector<long>{4, 3}));
             EXPECT_EQ(s._A_eff[0], std::vector<double>(4, 0.0));
             // Dominance takes one effect per pair of different allele classes, n(n - 1)/2 of
             // them: four classes give 6 and three give 3.
             EXPECT_EQ(s._D_eff[0].size(), 6u);
             EXPECT_EQ(s._D_eff[1].size(), 3u);
             EXPECT_EQ(s._cat_line_num[1], (std::vector<long>{2, 1, 1}));
             // Q2 lies 2 cM into the third interval of its chromosome, and the intervals are 10 cM
             // long: 2 x 10 + 2 = 22. The position counts from the start of chromosome 2, not from
             // the start of the map.
             EXPECT_DOUBLE_EQ(s._QTL_pos[1], 22.0);
             EXPECT_EQ(s._QTL_AE_var[0], std::vector<double>{0.0});
             // The AA effects of a pair cover every combination of classes: 4 of Q1 times 3 of Q2
             // is 12, the number written in the base text.
             EXPECT_EQ(s._epi_AA_num, std::vector<long>{12});
             EXPECT_EQ(s._epi_QTL_i, std::vector<std::string>{"Q1"});
             EXPECT_EQ(s._epi_AA[0].back(), 12.0);
         }},
        {{{"_Cross_Information F\n_Progeny_Number 50", "_Cross_Information F F I\n_Progeny_Number 1 1 200"}},
         [](const cross_simu_MT& s) {
             // Crosses are stored as number codes, here 0 for F and 5 for I; the next case shows
             // 10 for S and -1 for D.
             EXPECT_EQ(s._cross_info, (std::vector<long>{0, 0, 5}));
             EXPECT_EQ(s._progeny_num, (std::vector<long>{1, 1, 200}));
         }},
        {{{"_Cross_Information F\n_Progeny_Number 50", "_Cross_Information S S D F\n_Progeny_Number 20 1 2 1"}},
         [](const cross_simu_MT& s) { EXPECT_EQ(s._cross_info, (std::vector<long>{10, 10, -1, 0})); }},
        // Whole centimorgans only.
        {{{"_Interval_Distance 10 10", "_Interval_Distance 10.7 20"}},
         [](const cross_simu_MT& s) {
             // 10.7 is cut to 10, not rounded to 11. The single distance given for a chromosome
             // fills all its intervals, five between 6 markers.
             EXPECT_EQ(s._itvl_dst[0], std::vector<double>(5, 10.0));
             EXPECT_EQ(s._itvl_dst[1], std::vector<double>(5, 20.0));
         }},
        // Lines 1 and 2 are one line: three alleles by default.
        {{{"_Marker_Informative 1", "_Parent_Lines 1 1 2 3\n_Marker_Informative 1"}, {q2_of_three, q2_of_lines_123}},
         [](const cross_simu_MT& s) {
             // Counts different lines, not founders: 1 1 2 3 are four founders from three lines.
             // Q1, which writes no classes, therefore gets three, with 3 additive and 3 x 2 / 2 =
             // 3 dominance effects.
             EXPECT_EQ(s._line_num, 3);
             EXPECT_EQ(s._allele_cat[0], (std::vector<long>{1, 2, 3}));
             EXPECT_EQ(s._A_eff[0].size(), 3u);
             EXPECT_EQ(s._D_eff[0].size(), 3u);
         }},
        // Among the map keys the founder keys are skipped: the later line holds.
        {{{"_Interval_Distance", "_Marker_Informative 2\n_Interval_Distance"}},
         [](const cross_simu_MT& s) { EXPECT_EQ(s._mk_informative, 1); }},
        // Written in the order 34, 12: sorted by their smallest line, the
        // effects staying where they were written.
        {{{q2_of_three, "_A_Effect_Category 34 12\n_A_Effect 1 -1"}},
         [](const cross_simu_MT& s) {
             EXPECT_EQ(s._allele_cat[1], (std::vector<long>{12, 34}));
             EXPECT_EQ(s._A_eff[1], (std::vector<double>{1.0, -1.0}));
         }},
    };
    for (const Good& c : cases) {
        cross_simu_MT s;
        std::string text = par_text();
        for (const auto& e : c.edits) text = replace(text, e.first, e.second);
        // The pair's 12 AA effects fit Q2 of three classes only.
        if (text.find("_A_Effect_Category 12 3\n") != std::string::npos ||
            text.find("_A_Effect_Category 34 12") != std::string::npos) {
            // Both edits leave Q2 two classes, so the pair would need 3 x 2 = 6 or 4 x 2 = 8 AA
            // effects and the 12 written would be refused. The line is dropped, and the pair is
            // accepted without it. The line break that ends the first search text keeps the base
            // line "12 3 4" from matching.
            text = replace(text, "_AA_Effect 1 2 3 4 5 6 7 8 9 10 11 12\n", "");
        }
        // The streamed part runs on failure alone and reads the text a second time to show the
        // message. ASSERT leaves the test at that point, so check does not see a half-read
        // simulator, and the cases after it are not run.
        ASSERT_NO_THROW(read_par(s, text)) << testutil::thrown_message([&] { read_par(s, text); });
        c.check(s);
    }
}

// An amount of classes smaller than the number of different lines does not tell which lines belong
// together, so the class list has to follow it. Both halves give Q1 two classes for three lines,
// first without the list and then with it.
TEST_F(MultiParentReader, AlleleAmountNeedsItsClassesWhenLinesShare) {
    const std::string lines = replace(par_text(), "_Marker_Informative 1", "_Parent_Lines 1 1 2 3\n_Marker_Informative 1");
    const std::string base = replace(replace(lines, q2_of_three, q2_of_lines_123), "_AA_Effect 1 2 3 4 5 6 7 8 9 10 11 12\n", "");
    {
        cross_simu_MT s;
        // "_Distance 4" belongs to Q1, so the inserted line becomes part of Q1's block.
        EXPECT_THROW_MSG(read_par(s, replace(base, "_Distance 4\n", "_Distance 4\n_A_Effect_Amount 2\n")),
                         "Can not find the key word \"_A_effect_amount\" of QTL Q1!");
    }
    {
        // 2.9 is taken as 2.
        cross_simu_MT s;
        read_par(s, replace(base, "_Distance 4\n", "_Distance 4\n_A_Effect_Amount 2.9\n_A_Effect_Category 12 3\n"));
        EXPECT_EQ(s._allele_num[0], 2);
        EXPECT_EQ(s._allele_cat[0], (std::vector<long>{12, 3}));
        EXPECT_EQ(s._A_eff[0].size(), 2u);
        // Two classes form a single pair, hence one dominance effect: 2 x 1 / 2 = 1.
        EXPECT_EQ(s._D_eff[0].size(), 1u);
        // The pair with Q2 (two classes) has 2 x 2 AA effects.
        EXPECT_EQ(s._epi_AA_num[0], 4);
    }
}

// With an existing map the marker numbers and distances come from the map file. The spelling "Mk"
// tells its markers from the "MK" of a simulated map.
TEST_F(MultiParentReader, GivenMapNamesItsMarkersMk) {
    // The columns hold the distance to the marker before, not a position, so each starts with 0.0.
    // Chromosome 1 has run out of markers in row 4, and the one value left there, 11.0, goes to
    // chromosome 2.
    const std::string map = testutil::scratch_file(
        "mt_given.map",
        "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t2\n_MarkerNumbers\t3\t4\n*MapBegin*\nMarker#\tCh1\tCh2\n"
        "1\t0.0\t0.0\n2\t8.5\t12.0\n3\t9.0\t7.5\n4\t11.0\n*MapEnd*\n");
    cross_simu_MT s;
    read_par(s, par_text("_Existed_Linkage_Map yes \"" + map + "\"\n"));
    EXPECT_EQ(s._chr_num, 2);
    EXPECT_EQ(s._mk_num_per_chr, (std::vector<long>{3, 4}));
    EXPECT_EQ(s._mk_num, 7);
    EXPECT_EQ(s._mk_name.front(), "Mk1");
    EXPECT_EQ(s._mk_name.back(), "Mk7");
    // The leading 0.0 is left out, so 3 markers give 2 distances and 4 give 3. Fractions are kept
    // here, unlike those written after _Interval_Distance.
    EXPECT_EQ(s._itvl_dst[0], (std::vector<double>{8.5, 9.0}));
    EXPECT_EQ(s._itvl_dst[1], (std::vector<double>{12.0, 7.5, 11.0}));
}

}  // namespace
