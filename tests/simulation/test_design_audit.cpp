// Every design the simulators can be asked to breed either reads back as
// itself and maps, or is refused before anything is bred or written, with a
// message that names the parameter file. A read-back design is read into the
// class of its breeding (which fixes the map expansion: selfed or sib-mated
// lines, the founders, the generation steps), and the mapping finds the one
// QTL planted at 45 cM of chromosome 1 within 10 cM, and few others.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "crosses/data_BC.h"
#include "crosses/data_BxFy.h"
#include "crosses/data_DH.h"
#include "crosses/data_EwayRI_sib.h"
#include "crosses/data_F2.h"
#include "crosses/data_FwayIF2.h"
#include "crosses/data_FwayRIX.h"
#include "crosses/data_FwayRI_sib.h"
#include "crosses/data_IF2.h"
#include "crosses/data_MwayDH.h"
#include "crosses/data_MwayIF2.h"
#include "crosses/data_MwayIF2_sib.h"
#include "crosses/data_MwayRI.h"
#include "crosses/data_RI.h"
#include "crosses/data_RIX.h"
#include "crosses/data_RI_sib.h"
#include "crosses/data_Silkworm_BC1.h"
#include "crosses/data_Silkworm_F2.h"
#include "doubles/population_files.h"
#include "mt_fixture.h"

using simutest::replace;

namespace {

class DesignAudit : public testutil::DefaultSettings {
protected:
    void SetUp() override {
        testutil::DefaultSettings::SetUp();
        cross_simu_MT::reset_code2_toggle_for_test();
    }
};

std::string times(const std::string& word, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += (k ? " " : "") + word;
    return s;
}

const char* kMap =
    "_Existed_Linkage_Map no\n_Chromosome_Number 2\n_Marker_Number 11 11\n_Interval_Distance 10 10\n"
    "_Distance_Variance 0 0\n";

// One QTL at 45 cM of chromosome 1: founder effects 1 .. -1 for the
// multi-parent simulator, an additive effect of 1 for the two-parent one.
std::string qtl(long F) {
    std::string a;
    for (long k = 0; k < F; ++k) a += " " + std::to_string(1.0 - 2.0 * static_cast<double>(k) / (F - 1));
    return "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 5\n_Distance 5\n_A_Effect" + a + "\n_QTL_End\n";
}

// What a design is read as: the exact class, and for steps of selfing and
// doubled haploids the steps.
struct Read {
    const std::type_info* cls = nullptr;
    bool sib = false;           // an intercross of sib-mated lines (the readers' flag)
    std::vector<long> steps{};  // the reader's generation steps, when given
    bool whole = false;         // chromosomes inherited whole: the QTL has no position
};

struct Case {
    const char* name;
    long founders;        // 0: the two-parent simulator
    std::string organism; // of the two-parent simulator
    std::string path, progeny;
    bool funnels;         // "_Initial_By_Intercross yes"
    Read read;            // cls null: refused
    std::string refusal = "";  // a phrase of the refusal
};

template <class T>
Read as(bool sib = false, std::vector<long> steps = {}, bool whole = false) {
    return Read{&typeid(T), sib, std::move(steps), whole};
}

std::string par_text(const Case& c, const std::string& dir) {
    const long F = c.founders == 0 ? 2 : c.founders;
    std::string cross = "_Cross_Information " + c.path + "\n_Progeny_Number " + c.progeny + "\n";
    if (c.founders == 0) {
        return replace(simutest::files(dir), "_Organism plant", "_Organism " + c.organism) + simutest::design() +
               cross + kMap + "_QTL_Number 1\n_QTL q1\n_In_Chromosome 1\n_Marker_Interval 5\n_Distance 5\n"
               "_A_Effect 1.0\n_QTL_End\n";
    }
    if (c.funnels) cross = "_Initial_By_Intercross yes\n" + cross;
    return mttest::files(dir) + simutest::design() + "_Multiway_Cross " +
           std::to_string(c.founders) + "\n" + cross + kMap + mttest::lines() + qtl(F) + mttest::no_epi();
}

bool sib_flag(const data& d) {
    if (auto* rix = dynamic_cast<const data_FwayRIX*>(&d)) return rix->_sib_lines;
    if (auto* if2 = dynamic_cast<const data_IF2*>(&d)) return if2->_sib_lines;
    return false;
}

}  // namespace

TEST_F(DesignAudit, EveryDesignReadsBackAndMapsOrIsRefusedBeforeBreeding) {
    const std::string F10 = times("F", 10), S10 = times("S", 10), mixed = "S S S " + times("F", 7);
    const std::string lines = "150 " + times("1", 9);
    const std::string unread = "no data file can state";
    const std::vector<Case> cases = {
        // Two founders of the multi-parent simulator: the two-parent readers.
        {"2: DH", 2, "", "D", "150", false, as<data_DH>()},
        {"2: F2", 2, "", "F", "150", false, as<data_BxFy>(false, {0})},
        {"2: DH of F2", 2, "", "F D", "75 2", false, as<data_BxFy>(false, {0, -1})},
        {"2: selfed RI", 2, "", F10, lines, false, as<data_RI>()},
        {"2: sib-mated RI", 2, "", S10, lines, false, as<data_RI_sib>()},
        {"2: IF2RI of selfed lines", 2, "", F10 + " I", lines + " 1", false, as<data_IF2>(false)},
        {"2: RIX of sib-mated lines", 2, "", S10 + " I", "40 " + times("1", 9) + " 4", false, as<data_RIX>(true)},
        {"2: selfed after sib-mated", 2, "", mixed, lines, false, {}, "sib-mated (\"S\") on one path"},
        {"2: three sib generations", 2, "", "S S S", "150 1 1", false, {}, unread},
        {"2: intercross between selfings", 2, "", "F F I F", "20 1 1 1", false, {}, unread},
        // Four founders.
        {"4: DH", 4, "", "D", "150", false, as<data_MwayDH>()},
        {"4: F3", 4, "", "F F", "150 1", false, {}, "a data file of 4 founders holds"},
        {"4: selfed RI", 4, "", F10, lines, false, as<data_MwayRI>()},
        {"4: sib-mated RI", 4, "", S10, lines, false, as<data_FwayRI_sib>()},
        {"4: IF2RI of selfed lines", 4, "", F10 + " I", lines + " 1", false, as<data_FwayIF2>()},
        {"4: IF2RI of sib-mated lines", 4, "", S10 + " I", lines + " 1", false, as<data_MwayIF2_sib>()},
        {"4: RIX of selfed lines", 4, "", F10 + " I", "40 " + times("1", 9) + " 4", false, as<data_FwayRIX>(false)},
        {"4: RIX of sib-mated lines", 4, "", S10 + " I", "40 " + times("1", 9) + " 4", false, as<data_FwayRIX>(true)},
        {"4: selfed after sib-mated", 4, "", mixed, lines, false, {}, "sib-mated (\"S\") on one path"},
        {"4: selfed after sib-mated, intercrossed", 4, "", mixed + " I", lines + " 1", false, {},
         "sib-mated (\"S\") on one path"},
        {"4: DH of every funnel", 4, "", "D", "25", true, {}, "can not be written as DH of 4 founders"},
        {"4: selfed RI of every funnel", 4, "", F10, "25 " + times("1", 9), true, as<data_MwayRI>()},
        {"4: IF2RI of sib-mated lines of every funnel", 4, "", S10 + " I", "25 " + times("1", 9) + " 1", true,
         as<data_MwayIF2_sib>()},
        // Eight founders.
        {"8: DH", 8, "", "D", "150", false, as<data_MwayDH>()},
        {"8: selfed RI", 8, "", F10, lines, false, as<data_MwayRI>()},
        {"8: sib-mated RI", 8, "", S10, lines, false, as<data_EwayRI_sib>()},
        {"8: IF2RI of selfed lines", 8, "", F10 + " I", lines + " 1", false, as<data_MwayIF2>()},
        {"8: IF2RI of sib-mated lines", 8, "", S10 + " I", lines + " 1", false, as<data_MwayIF2_sib>()},
        {"8: RIX", 8, "", S10 + " I", "40 " + times("1", 9) + " 4", false, {}, "one offspring a pair of lines"},
        {"8: F2", 8, "", "F", "150", false, {}, "a data file of 8 founders holds"},
        {"8: selfed RI of every funnel", 8, "", F10, "1 " + times("1", 9), true, {},
         "can not be written as RI of 8 founders"},
        {"8: sib-mated RI of every funnel", 8, "", S10, "1 " + times("1", 9), true, as<data_EwayRI_sib>()},
        {"16 founders", 16, "", "D", "150", false, {}, "Invalid multiway cross information!"},
        // The two-parent simulator: "S" breeds by selfing.
        {"F2", 0, "plant", "F", "150", false, as<data_F2>()},
        {"DH", 0, "plant", "D", "150", false, as<data_DH>()},
        {"BC1", 0, "plant", "B1", "150", false, as<data_BC>()},
        {"BC2", 0, "plant", "B2", "150", false, as<data_BC>()},
        {"F3 of F and S", 0, "plant", "F S", "75 2", false, as<data_BxFy>(false, {0, 0})},
        {"selfed RI of S", 0, "plant", S10, lines, false, as<data_RI>()},
        {"IF2RI", 0, "plant", F10 + " I", lines + " 1", false, as<data_IF2>(false)},
        {"RIX", 0, "plant", F10 + " I", "40 " + times("1", 9) + " 4", false, as<data_RIX>(false)},
        {"IF2DH", 0, "plant", "D I", "150 1", false, as<data_F2>()},
        {"intercross between selfings", 0, "plant", "F I F", "20 1 1", false, {}, "intercross"},
        {"B3", 0, "plant", "F B3", "20 1", false, {}, "backcross \"B3\" or \"B4\""},
        {"silkworm F2", 0, "silkworm", "F", "150", false, as<data_Silkworm_F2>()},
        // The F1 of a silkworm backcross does not recombine.
        {"silkworm BC1", 0, "silkworm", "B1", "150", false, as<data_Silkworm_BC1>(false, {}, true)},
        {"silkworm DH", 0, "silkworm", "D", "150", false, {}, "silkworm population is read as"},
        {"drosophila F2", 0, "drosophila", "F", "150", false, {}, "\"_Organism silkworm\""},
        {"drosophila BC1", 0, "drosophila", "B1", "150", false, as<data_BC>()},
    };
    long mapped = 0, other = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string dir = simutest::scratch_dir("audit" + std::to_string(k));
        const std::string par = testutil::scratch_file("audit.par", par_text(c, dir));
        const std::string stem = dir + (c.founders == 0 ? "s" : "m");
        cross_simu_MT::reset_code2_toggle_for_test();
        cross_simu_MT mt;
        cross_simu two;
        const std::string fault = testutil::thrown_message([&] {
            if (c.founders == 0) {
                two.implement(par, false, true);
            } else {
                mt.implement(par, false, true);
            }
        });
        if (!c.read.cls) {
            EXPECT_NE(fault.find(c.refusal), std::string::npos) << fault;
            EXPECT_NE(fault.find(par), std::string::npos) << fault;
            EXPECT_TRUE(mt._popu_geno.empty() && two._popu.empty());
            EXPECT_FALSE(std::filesystem::exists(stem + ".txt"));
            continue;
        }
        ASSERT_EQ(fault, "");
        std::unique_ptr<data> d;
        ASSERT_EQ(testutil::thrown_message([&] { d = testdoubles::load_population(stem + ".map", stem + ".txt"); }),
                  "");
        EXPECT_EQ(typeid(*d).name(), std::string(c.read.cls->name()));
        EXPECT_EQ(d->cross_category(), c.founders == 0 ? 2 : c.founders);
        EXPECT_EQ(sib_flag(*d), c.read.sib);
        if (!c.read.steps.empty()) {
            EXPECT_EQ(d->_cross_path, c.read.steps);
        }

        const testutil::VarnexRun run = testutil::run_varnex(
            {"--map", stem + ".map", "--txt", stem + ".txt", "--only-1D", "1", "--threads", "4"}, "audit.pre");
        ASSERT_EQ(run.status, 0) << run.console;
        std::vector<std::vector<std::string>> rows;
        ASSERT_TRUE(testutil::table_rows(run.report, "_1D_effect", rows)) << run.report;
        long found = 0;
        for (const std::vector<std::string>& w : rows) {
            const bool near = std::atoi(w[0].c_str()) == 1 &&
                              (c.read.whole || std::fabs(std::atof(w[2].c_str()) - 45.0) <= 10.0);
            found += near;
            other += !near;
        }
        EXPECT_EQ(found, 1) << run.report;
        ++mapped;
    }
    // Beside the planted QTL each run finds a false one with a chance of
    // about the mapping's level, 0.05: over some 30 runs more than 5 has a
    // chance below 0.3%.
    EXPECT_LE(other, 5) << "of " << mapped;
    RecordProperty("false_QTL", std::to_string(other) + " of " + std::to_string(mapped));
}
