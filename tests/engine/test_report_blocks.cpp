// Scan profiles, plotting data and residual tables written straight to the
// report stream.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "doubles/fake_map.h"
#include "engine/MCIM.h"
#include "engine/report_expect.h"
#include "test_util.h"

namespace {

using report_expect::L;
using report_expect::R;

// Chromosome 1: markers A1 A2 A3 at 0, 10, 20 cM (serials 1-3); chromosome 2:
// B1 B2 at 0 and 5 (serials 4-5); chromosome 3: the single marker C1 (serial
// 6); chromosome 4: D1 D2 at 0 and 7 (serials 7-8).
class MapData : public FakeMap {
public:
    MapData() : FakeMap({{0, 10, 10}, {0, 5}, {0}, {0, 7}}, letter_names) {
        add_trait({"Yield", {}, {}, {}, {}, {}, {}});
        add_trait({"Height", {}, {}, {}, {}, {}, {}});
        _indi_data = {"L1", "L2", "L3"};
        _env_data = {"E1", "E1", "E2"};
        _rep_data = {"R1", "R1", "R1"};
    }
    static std::string letter_names(long chr, long mk) {
        return std::string(1, static_cast<char>('A' + chr)) + std::to_string(mk + 1);
    }
    std::vector<long> missed_obs(long) const override { return {1}; }
};

class Profiles : public MCIM {
public:
    explicit Profiles(data* d) : MCIM(d, nullptr) {
        _trait_num = 2;
        _env_num = 1;
        _rep_num = 1;
        _crt_F_1D = {9.87, 12.5};
        // Test points: interval 1 at 0 and 5 cM, interval 4 at 2 cM.
        _itvl_1D = {{1, 1, 4}, {1, 1, 4}};
        _pos_1D = {{0, 5, 2}, {0, 5, 2}};
        _F_1D = {{1.5, 13.3, 0.126}, {2, 3, 4}};
        _QTL_num = {1, 0};
        _Y = {{10.0, 12.5}, {1.0, 2.0}};
        _resid = {{9.0, 12.0}, {0.5, 1.0}};
        _resid_QTL = {{{9.5, 12.25}}, {}};
    }
};

class ReportBlocks : public testutil::DefaultSettings {
protected:
    MapData d;
};

}  // namespace

TEST_F(ReportBlocks, ScanProfileTableForm) {
    // The critical F and the F values in fixed notation with the decimals
    // the report stream holds, whatever its notation: 6 in the standard
    // state of a single-trait report, 2 after its plot blocks, the report's
    // decimals in a group's (fixed, left-adjusted) report.
    struct Case {
        std::streamsize precision;
        bool group_format;
        std::string crit, F[3];
    };
    const Case cases[] = {{6, false, "9.870000", {"1.500000", "13.300000", "0.126000"}},
                          {2, false, "9.87", {"1.50", "13.30", "0.13"}},
                          {4, true, "9.8700", {"1.5000", "13.3000", "0.1260"}}};
    for (const Case& c : cases) {
        Profiles e(&d);
        std::ostringstream report;  // standard state: values at the right edge
        report.precision(c.precision);
        if (c.group_format) report << std::fixed << std::left;
        e.Output_1D_scan(0, report, 2);
        // Marker names of 2 characters: a 9-wide name column (no lower
        // bound); a cell its text fills gets a blank before it.
        auto cell = [&c](const std::string& text, std::size_t w) {
            if (text.size() >= w) return " " + text;
            return c.group_format ? L(text, w) : R(text, w);
        };
        auto row = [&](const std::string& q, const std::string& m, const std::string& pos, const std::string& F) {
            return (c.group_format ? L(q, 10) : R(q, 10)) + cell(m, 9) + cell(pos, 12) + cell(F, 9) + "\n";
        };
        EXPECT_EQ(report.str(), "_plot_QTL\n_critical_value " + c.crit + "\n" + row("1-1", "A1-A2", "0.00", c.F[0]) +
                                    row("1-1", "A1-A2", "5.00", c.F[1]) + row("2-1", "B1-B2", "2.00", c.F[2]) + "\n")
            << c.precision;
    }
}

TEST_F(ReportBlocks, ScanProfileCellsAlwaysApart) {
    Profiles e(&d);
    // F values as wide as their 9-wide cell, and wider: one blank before each.
    e._F_1D[0] = {12.0580218, 1234567.25, 0.126};
    e._pos_1D[0] = {0, 5, 1e9};
    std::ostringstream report;
    e.Output_1D_scan(0, report, 2);
    EXPECT_EQ(report.str(), "_plot_QTL\n_critical_value 9.870000\n" + R("1-1", 10) + R("A1-A2", 9) +
                                R("0.00", 12) + " 12.058022\n" + R("1-1", 10) + R("A1-A2", 9) + R("5.00", 12) +
                                " 1234567.250000\n" + R("2-1", 10) + R("B1-B2", 9) + " 1000000000.00" +
                                R("0.126000", 9) + "\n\n");
}

TEST_F(ReportBlocks, ScanProfileLineFormSetsThePrecision) {
    Profiles e(&d);
    std::ostringstream report;
    e.output_1D_F_val(0, report, 2);
    EXPECT_EQ(report.str(),
              "_plot_QTL\n_critical_value 9.9\n_interval 1 1 4 ;\n_distance 0 5 2 ;\n1.5 13 0.13 ;\n\n");
    EXPECT_EQ(report.precision(), 2);
}

TEST_F(ReportBlocks, PlottingDataLaysChromosomesEndToEnd) {
    Profiles e(&d);
    std::ostringstream report;
    e.OutF_ValForR(report, 3);
    // Drops at serials 4 and 6; the single-marker chromosome 3 merges with
    // chromosome 4: lengths 20, 5, 7 and cumulated positions 0 10 20 20 25 25 25 32.
    EXPECT_EQ(report.str(),
              "_F_plot_for_R\n9.87\t12.5\t\n10 22.5 28.5 \n0 10 20 20 25 25 25 32 \n0 5 22 \nYield Height \n1.5 13.3 0.126 \n"
              "2 3 4 \n");
}

TEST_F(ReportBlocks, ResidualTables) {
    Profiles e(&d);
    e._trait_num = 1;
    e._env_num = 2;
    std::ostringstream report;
    e.output_resid(report, 4);
    const std::string table_head = R("#Env", 10) + R("#PN", 10) + R("Yield", 12) + ";\n";
    // Row 2 (L2) is missing: "." and no fitted value used; L3 takes the second.
    EXPECT_EQ(report.str(), "_residuals_in_computation\n\n_trait_1\tYield\n" + table_head + R("E1", 10) +
                                R("L1", 10) + R("1", 10) + ";\n" + R("E1", 10) + R("L2", 10) + R(".", 12) + ";\n" +
                                R("E2", 10) + R("L3", 10) + R("0.5", 10) + ";\n\n\n" +
                                "_conditioned_on_QTL_1_trait_1\n" + table_head + R("E1", 10) + R("L1", 10) +
                                R("0.5", 10) + ";\n" + R("E1", 10) + R("L2", 10) + R(".", 12) + ";\n" + R("E2", 10) +
                                R("L3", 10) + R("0.25", 10) + ";\n\n\n");
    // A fitted table shorter than the observations is refused, not read past.
    e._resid[0].pop_back();
    std::ostringstream again;
    EXPECT_THROW_MSG(e.output_resid(again, 4),
                     "The fitted values of trait \"Yield\" are fewer than its observations! "
                     "MCIM::output_resid_value");
}
