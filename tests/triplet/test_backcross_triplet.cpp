// A triplet planted in a backcross (the design of dh_triplet: the triplet's
// loci at 1@25, 2@55 and 3@45, a pair of its first two loci and a QTL at its
// third, AAA 0.8 on the centred codes +1 P1 type / -1 heterozygote) is found
// by the default "T 3D" run with an AAA close to the planted one, and its
// heritability is AAA^2 / V(P) (a product of three centred codes has
// variance 1).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "test_util.h"

TEST(BackcrossTriplet, FoundWithTheAAAOfADHPopulation) {
    const std::string base = testutil::data_path("triplet/bc_triplet");
    const testutil::VarnexRun r =
        testutil::run_varnex({"--map", base + ".map", "--txt", base + ".txt", "--threads", "2"}, "bc_triplet.pre");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string& rep = r.report;
    const std::size_t head = rep.find("_3D_effect\nQTL_i");
    ASSERT_NE(head, std::string::npos) << rep;
    const std::size_t row = rep.find('\n', head + 11) + 1;
    std::istringstream cells(rep.substr(row, rep.find('\n', row) - row));
    const double planted[3] = {25.0, 55.0, 45.0};
    for (int l = 0; l < 3; ++l) {
        std::string q, itvl, range;
        double pos = 0;
        cells >> q >> itvl >> pos >> range;
        EXPECT_EQ(q.substr(0, 2), std::to_string(l + 1) + "-") << l;
        EXPECT_LE(std::fabs(pos - planted[l]), 10.0) << l;
    }
    double aaa = 0;
    cells >> aaa;
    EXPECT_NEAR(aaa, 0.8, 0.3);
    const std::string vp_key = "phenotypic variance: ";
    const double vp = std::stod(rep.substr(rep.find(vp_key) + vp_key.size()));
    const std::size_t h = rep.find("_3D_heritability");
    const std::size_t hrow = rep.find('\n', rep.find('\n', h) + 1) + 1;
    std::istringstream hcells(rep.substr(hrow, rep.find('\n', hrow) - hrow));
    std::string a, b, c;
    double h2 = 0;
    hcells >> a >> b >> c >> h2;
    EXPECT_NEAR(h2, aaa * aaa / vp, 2e-4);
}
