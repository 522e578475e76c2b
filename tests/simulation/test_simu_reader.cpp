// The parameter-setting file: every section's keywords, checks and messages.
#include <cmath>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "simu_fixture.h"

using simutest::read_par;
using simutest::replace;
using testutil::DefaultSettings;

namespace {

struct BadCase {
    const char* from;
    const char* to;
    const char* message;
};

class SimuReader : public DefaultSettings {};

TEST_F(SimuReader, RefusesEachFaultWithItsMessage) {
    const BadCase cases[] = {
        {"_Seed 12345", "_Seed 0", "Invalid value of \"_seed\"!"},
        {"_Seed 12345", "_Seed 2147483647", "Invalid value of \"_seed\"!"},
        {"_Map_File \"", "_Map_File no_quotes ", "No filename after the key word \"_map_file\"!"},
        {"_V(Er)/Vp 0.5", "_V(Er)/Vp -0.1", "Invalid value of \"_V(Er)/Vp\"!"},
        {"_V(Er)/Vp 0.5", "_V(Er)/Vp inf", "Invalid number \"inf\" in the parameter setting file!"},
        {"_Cross_Information F\n_Progeny_Number 60", "_Cross_Information F F\n_Progeny_Number 400 300",
         "Too large population size in the 2th generation!"},
        {"_Cross_Information F\n_Progeny_Number 60", "_Cross_Information F F\n_Progeny_Number 100 0",
         "The 2th number after the keyword \"_progeny_number\" is invalid!"},
        // A lower-case code is no code, so two progeny numbers are one too many.
        {"_Cross_Information F\n_Progeny_Number 60", "_Cross_Information F f\n_Progeny_Number 10 10",
         "\"_cross_information\" and \"_progeny_number\" could not have different generation number!"},
        {"_Existed_Linkage_Map no", "_Existed_Linkage_Map some.map",
         "Invalid filename after the key word \"_existed_linkage_group\"!"},
        {"_Marker_Number 6 6", "_Marker_Number 6 6 6", "Too many marker numbers specified after \"_marker_number\"!"},
        {"_Marker_Number 6 6", "_Marker_Number 6", "1 number(s) absent after \"_marker_number\"!"},
        {"_Marker_Number 6 6", "_Marker_Number 6 0", "Invalid value of \"_marker_number\"!"},
        {"_Distance_Variance 0 0", "_Distance_Variance 0 -4", "Invalid value of \"_distance_variance\"!"},
        {"_Distance 4", "_Distance 10", "The distance between QTL Q1 and its left marker exceed the distance of the "
                                         "marker interval!"},
        {"_Marker_Interval 2", "_Marker_Interval 6", "Invalid number of \"_mark_interval\" for QTL Q1!"},
        {"_In_Chromosome 1", "_In_Chromosome 3", "Invalid number of \"_in_chromosome\" for QTL Q1!"},
        {"_QTL_Number 2", "_QTL_Number 0", "Invalid value of \"_QTL_num\"!"},
        {"_QTL q2", "_QTL Q1", "Invalid serial number of the QTL 2!"},
        {"_QTL q2", "_QTL", "No identifier found after the key word \"_QTL\" of the 2th QTL!"},
        {"_QTL_Number 2", "_QTL_Number 3", "1 QTL information absent!"},
        // Counts far beyond the blocks or any memory: refused before the tables are made.
        {"_QTL_Number 2", "_QTL_Number 100000000", "99999998 QTL information absent!"},
        {"_Marker_Number 6 6", "_Marker_Number 2147483647 6", "Too many markers (at most 1000000)!"},
        {"_Chromosome_Number 2", "_Chromosome_Number 2000000000", "Too many chromosomes (at most 1000)!"},
        {"_Environment_Number 1", "_Environment_Number 100000", "Too many environments (at most 1000)!"},
        {"_A_Effect -0.8\n_QTL_End", "_A_Effect -0.8\n", "Can not find the key word \"_QTL_end\" of QTL Q2!"},
        {"_In_Chromosome 2\n_Marker_Interval 3", "_Marker_Interval 3\n_In_Chromosome 2",
         "The key word \"_marker_interval\" must stand after \"_in_chromosome\" and before \"_distance\" in QTL Q2!"},
        {"_Marker_Interval 3\n_Distance 2", "_Distance 2\n_Marker_Interval 3",
         "The key words \"_in_chromosome\" and \"_marker_interval\" must stand before \"_distance\" in QTL Q2!"},
        {"_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2", "_In_Chromosome 1\n_Marker_Interval 1\n_Distance 2",
         "QTL Q2 is out of map order: the QTL blocks must follow the map by chromosome, marker interval and "
         "distance!"},
    };
    for (const BadCase& c : cases) {
        cross_simu s;
        const std::string text = replace(simutest::par_text(), c.from, c.to);
        EXPECT_THROW_MSG(read_par(s, text), c.message) << c.to;
    }
}

TEST_F(SimuReader, SectionsAreReadInOrderAndNeverRewound) {
    const std::string dir = simutest::scratch_dir();
    // The QTL section before the design: the design reader reads past it.
    const std::string early = simutest::files(dir) + simutest::qtl_two() + simutest::design() + simutest::cross_F2() +
                              simutest::map_2x6();
    cross_simu s;
    EXPECT_THROW_MSG(read_par(s, early), "Can not find the key word \"_QTL_number\" in parameter file!");

    cross_simu t;
    EXPECT_THROW_MSG(t.read_para_file(dir + "absent.par", true),
                     "Can not open the parameter setting file \"" + dir + "absent.par\"!");
    EXPECT_EQ(t._chr_num, 0);
}

TEST_F(SimuReader, SeedIsTakenOnTheFirstRunOnly) {
    const std::string text = replace(simutest::par_text(), "_Seed 12345", "_Seed 0");
    cross_simu s;
    read_par(s, text, false);
    EXPECT_EQ(g_seed, -5251949);
    cross_simu t;
    read_par(t, simutest::par_text(), true);
    EXPECT_EQ(g_seed, -12345);
}

TEST_F(SimuReader, DesignKeywordsAndTheirOrderRules) {
    // Sex before the environment number forces two environments; shares of a
    // design without environments or replications are 0; comments hide keys.
    std::string text = simutest::par_text();
    text = replace(text, "_Environment_Number 1", "_Environment_Is_Sex yes\n_Environment_Number 5");
    text = replace(text, "_V(En)/Vp 0", "_V(En)/Vp 0.2");
    text = replace(text, "_V(Rp)/Vp 0", "_V(Rp)/Vp 0.3");
    text = replace(text, "_Organism plant", "_Organism DroSophila # _Organism silkworm");
    cross_simu s;
    read_par(s, text);
    EXPECT_EQ(s._env_num, 2);
    EXPECT_DOUBLE_EQ(s._VEn_Vp, 0.2);
    EXPECT_EQ(s._VRp_Vp, 0.0);
    EXPECT_EQ(s._organism, 1);
    EXPECT_TRUE(s._no_co_1);
    EXPECT_FALSE(s._no_co_2);

    // The other order keeps the number; the three shares may sum to 0.99999999.
    text = replace(simutest::par_text(), "_Environment_Number 1", "_Environment_Number 5\n_Environment_Is_Sex yes");
    text = replace(text, "_V(En)/Vp 0", "_V(En)/Vp 0.49999999");
    cross_simu t;
    read_par(t, text);
    EXPECT_EQ(t._env_num, 5);

    // Shares of a model with genetic variance are bounded once the effects
    // are known (a null model's are variances): when the phenotypes are drawn.
    text = replace(text, "_V(Er)/Vp 0.5", "_V(Er)/Vp 0.6");
    cross_simu u;
    read_par(u, text);
    EXPECT_THROW_MSG(u.gnrt_data(true), "Eror! _V(En)/Vp+_V(Rp)/Vp+_V(Er)/Vp must be less than 1.0!");
    cross_simu v;
    read_par(v, replace(simutest::par_text(), "_V(Er)/Vp 0.5", "_V(Er)/Vp 1.0"));
    EXPECT_THROW_MSG(v.gnrt_data(true), "Invalid value of \"_V(Er)/Vp\"!");
}

TEST_F(SimuReader, GivenMapPositionsAndItsMapFunction) {
    // Intervals 10, 12 and 8 cM (Kosambi): QTL in interval 3 at 4 cM lies at
    // 26 cM; without a distance it sits on the left marker, at 22 cM.
    const std::string map = testutil::scratch_file(
        "given.map",
        "_MapFunction K\n_DistanceUnit cM\n_Chromosomes 2\n_MarkerNumbers 4 3\n*MapBegin*\nMarker# Ch1 Ch2\n"
        "1 0 0\n2 10 5\n3 12 7.5\n4 8\n*MapEnd*\n");
    std::string text = replace(simutest::par_text(), simutest::map_2x6(), "_Existed_Linkage_Map \"" + map + "\"\n");
    text = replace(text, "_Marker_Interval 2\n_Distance 4", "_Marker_Interval 3\n_Distance 4");
    text = replace(text, "_Marker_Interval 3\n_Distance 2", "_Marker_Interval 2");
    cross_simu s;
    read_par(s, text);
    ASSERT_EQ(s._chr_num, 2);
    EXPECT_EQ(s._mk_num, (std::vector<long>{4, 3}));
    EXPECT_EQ(s._ttl_mk_num, 7);
    EXPECT_EQ(s._mk_name.back(), "MK7");
    EXPECT_EQ(s._itvl_dst[1], (std::vector<double>{5.0, 7.5}));
    EXPECT_DOUBLE_EQ(s._QTL_pos[0], 26.0);
    EXPECT_DOUBLE_EQ(s._QTL_dst[1], 0.0);
    EXPECT_DOUBLE_EQ(s._QTL_pos[1], 5.0);
    EXPECT_EQ(g_map_function, 2);

    // A distance 1e-8 short of the whole interval is still inside it.
    cross_simu t;
    read_par(t, replace(text, "_Distance 4", "_Distance 7.99999999"));
    EXPECT_DOUBLE_EQ(t._QTL_dst[0], 7.99999999);
}

TEST_F(SimuReader, SimulatedMapDependsOnItsSettingsOnly) {
    // Means are whole numbers (10.7 is 10); variance 0 gives the mean itself;
    // a mean below 0.1 is replaced by a length in [1, 10).
    // (q2 sits 0.5 cM into its interval, inside any drawn length.)
    std::string text = replace(simutest::par_text(), "_Interval_Distance 10 10", "_Interval_Distance 10.7 0");
    text = replace(text, "_Marker_Interval 3\n_Distance 2", "_Marker_Interval 3\n_Distance 0.5");
    cross_simu s;
    read_par(s, text);
    EXPECT_EQ(s._itvl_dst[0], std::vector<double>(5, 10.0));
    for (double d : s._itvl_dst[1]) {
        EXPECT_GE(d, 1.0);
        EXPECT_LT(d, 10.0);
    }

    // With a variance the lengths vary, but not with the seed.
    text = replace(simutest::par_text(), "_Distance_Variance 0 0", "_Distance_Variance 4 9");
    cross_simu a, b;
    read_par(a, text);
    read_par(b, replace(text, "_Seed 12345", "_Seed 777"));
    EXPECT_EQ(a._itvl_dst, b._itvl_dst);
    EXPECT_NE(a._itvl_dst[0][0], a._itvl_dst[0][1]);

    // A chromosome of one marker has no interval.
    cross_simu c;
    text = replace(simutest::par_text(), "_Marker_Number 6 6", "_Marker_Number 6 1");
    text = replace(text, "_In_Chromosome 2\n_Marker_Interval 3\n_Distance 2", "_In_Chromosome 1\n_Marker_Interval 5");
    read_par(c, text);
    EXPECT_TRUE(c._itvl_dst[1].empty());
}

TEST_F(SimuReader, EnvironmentVariancesAndInteractions) {
    // "_AE_VARIANCE" counts only with two or more environments.
    const std::string neg = replace(simutest::par_text(), "_D_Effect 0.5", "_D_Effect 0.5\n_AE_Variance -1");
    cross_simu s;
    read_par(s, neg);
    EXPECT_EQ(s._V_AE[0], 0.0);
    cross_simu t;
    EXPECT_THROW_MSG(read_par(t, replace(neg, "_Environment_Number 1", "_Environment_Number 2")),
                     "Invalid AE variance of QTL Q1!");

    // Pairs and triplets name QTL in any case; without an epistasis count
    // there are no triplets either.
    const std::string pair =
        "_Epistasis_Number 1\n_Epistasis e1\n_QTL_i q1\n_QTL_j Q2\n_AA_Effect 0.6\n_AAE_Variance 2\n_Epistasis_End\n";
    const std::string tri = "_Triplet_Number 1\n_Triplet t1\n_QTL_i Q1\n_QTL_j q2\n_QTL_k q2\n_AAA_Effect 0.3\n"
                            "_AAAE_Variance 5\n_Triplet_End\n";
    cross_simu u;
    read_par(u, simutest::par_text() + pair + tri);
    ASSERT_EQ(u._epi_num, 1);
    EXPECT_EQ(u._epi_QTL_i[0], "Q1");
    EXPECT_EQ(u._AA[0], 0.6);
    EXPECT_EQ(u._V_AAE[0], 0.0);
    ASSERT_EQ(u._tri_num, 1);
    EXPECT_EQ(u._tri_QTL_j[0], "Q2");
    EXPECT_EQ(u._V_AAAE[0], 0.0);  // one environment: no x-environment effect
    cross_simu v;
    read_par(v, simutest::par_text() + tri);
    EXPECT_EQ(v._tri_num, 0);

    cross_simu w;
    EXPECT_THROW_MSG(read_par(w, simutest::par_text() + replace(pair, "_QTL_j Q2", "_QTL_j Q3")),
                     "Invalid serial number QTL_j for epistasis E1!");
    cross_simu x;
    EXPECT_THROW_MSG(read_par(x, simutest::par_text() + replace(pair, "_QTL_i q1\n", "")),
                     "Can not find the key word \"_QTL_i\" of epistasis E1!");
}

}  // namespace
