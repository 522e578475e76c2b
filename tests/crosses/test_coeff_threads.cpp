// The interval coefficients are the innermost loop of every scan: no heap
// allocation once the caller's vector has its capacity, and the same values
// from concurrent threads as from one.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "crosses/data_BxFy.h"
#include "crosses/data_F2.h"
#include "crosses/data_SixteenwayRI.h"
#include "founder_reference.h"

#include "../doubles/counting_new.h"

namespace {

// 200 lines over 12 markers 7 cM apart, codes drawn from a fixed pattern with
// missing and dominant codes among them.
template <class T>
std::unique_ptr<data> population(std::vector<long> path) {
    std::unique_ptr<data> d(new T(0, path.size() == 1 && path[0] == 0 ? 5 : 4, path));
    d->_mk_codon = {'A', 'B', 'H', 'C', 'D'};
    d->calcu_qk();
    const char pattern[] = "AHBH.ACDHBAHHB.BAHC";
    const long lines = 200, markers = 12;
    d->_LG_num = 1;
    d->_mk_num_per_LG = {markers};
    d->_ttl_mk_num = markers;
    d->_M_dst = {std::vector<double>(markers, 7.0)};
    d->_geno.assign(1, std::vector<std::vector<char>>(lines));
    d->_geno_idx.assign(1, {});
    for (long g = 0; g < lines; ++g) {
        for (long m = 0; m < markers; ++m) d->_geno[0][g].push_back(pattern[(g * 7 + m * 3) % 19]);
        d->_geno_idx[0].push_back(g);
    }
    return d;
}

}  // namespace

TEST(CoefficientLoop, NoAllocationAndThreadIndependent) {
    GlobVarb::reset_defaults();
    std::vector<std::unique_ptr<data>> designs;
    designs.push_back(population<data_F2>({0}));
    designs.push_back(population<data_BxFy>({1, 0, 0}));
    for (const auto& d : designs) {
        std::vector<double> x;
        d->xA(x, 0, 0, 3, 0.02, 0.04);  // gives x its capacity
        const long before = g_allocs.load();
        for (long mk = 0; mk < 11; ++mk) {
            d->xA(x, 0, 0, mk, GenetFunc::r(2.0), GenetFunc::r(5.0));
            d->xD(x, 0, 0, mk, 0.0, GenetFunc::r(7.0));
        }
        EXPECT_EQ(g_allocs.load(), before);

        // Serial reference, then every interval and position from four threads.
        std::vector<std::vector<double>> serial(11 * 8), parallel(11 * 8);
        for (int k = 0; k < 11 * 8; ++k) d->xA(serial[k], 0, 0, k / 8, GenetFunc::r(k % 8), GenetFunc::r(7 - k % 8));
#pragma omp parallel for num_threads(4) schedule(dynamic)
        for (int k = 0; k < 11 * 8; ++k) d->xA(parallel[k], 0, 0, k / 8, GenetFunc::r(k % 8), GenetFunc::r(7 - k % 8));
        EXPECT_EQ(serial, parallel);
    }
}

TEST(CoefficientLoop, FounderContrastsAllocateNothing) {
    GlobVarb::reset_defaults();
    const auto d = founder_ref::population<data_SixteenwayRI>({12}, 150, 5.0, 3);
    std::vector<std::vector<double>> X;
    d->xA(X, 0, 0, 2, 0.01, 0.03);  // gives X its rows and their capacity
    const long before = g_allocs.load();
    for (long mk = 0; mk < 11; ++mk) d->xA(X, 0, 0, mk, GenetFunc::r(1.0), GenetFunc::r(4.0));
    EXPECT_EQ(g_allocs.load(), before);
    EXPECT_EQ(X.size(), 15u);
    EXPECT_EQ(X[14].size(), 150u);
}
