// Checks shared by the single-trait and the joint engines' scans of several
// engines on one team (ScanSetsOfParts).
#ifndef VARNEX_TESTS_STATS_SCAN_PARTS_CHECK_H
#define VARNEX_TESTS_STATS_SCAN_PARTS_CHECK_H

#include <gtest/gtest.h>
#include <omp.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The test sets of the three parts: counts[i] sets of one or two of the
// first 39 columns, every third of one, shifted by part.
inline std::vector<std::vector<std::vector<std::vector<double>>>> PartSets(
    const long (&counts)[3], const std::vector<std::vector<double>>& cols) {
    using Mat = std::vector<std::vector<double>>;
    std::vector<std::vector<Mat>> sets(3);
    for (long i = 0; i < 3; ++i)
        for (long k = 0; k < counts[i]; ++k)
            sets[i].push_back(k % 3 == 0 ? Mat{cols[(k + i) % 39]}
                                         : Mat{cols[(k + i) % 39], cols[(k + 2 * i + 1) % 39]});
    return sets;
}

// Three engines, made by engines[i], scan sets[i] on one team at 1, 3 and 8
// threads: part i's observed F of set k is F[i][k][0], every order's largest
// F is max_ref's, and the last part records df1_ref and df2_ref. The engines
// are prepared before the scan, or on its team (all of them, from the
// first pass, or the last two, while the passes before them run) from
// engines that hold only the observations (given by observe). With the
// design of part 1's set 3 failing, or the preparation of part 1, the
// failure names that part and set (set 0 for a preparation).
template <class Engine>
void ExpectPartsAgree(const std::vector<std::function<void(Engine&)>>& engines,
                      const std::function<void(Engine&)>& observe,
                      const std::vector<std::vector<std::vector<std::vector<double>>>>& sets,
                      const std::vector<std::vector<std::vector<double>>>& F, const std::vector<double>& max_ref,
                      double df1_ref, double df2_ref, long P, long group) {
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        // The first part prepared on the team (3: none), and the set of part
        // 1 whose design fails (-1: none, -2: its preparation fails).
        struct Case {
            long on_team, fails;
        };
        for (const Case& c : {Case{3, -1}, Case{3, 3}, Case{0, -1}, Case{0, 3}, Case{0, -2}, Case{1, -1},
                              Case{1, 3}, Case{1, -2}}) {
            const long on_team = c.on_team, fails = c.fails;
            std::vector<std::unique_ptr<Engine>> h;
            std::vector<Vec> F0(3);
            std::vector<std::function<void(long, Mat&)>> make(3);
            std::vector<std::function<void(long, double)>> observed(3);
            std::vector<std::function<void()>> prepare(3);
            std::vector<typename Engine::ScanPart> parts(3);
            for (long i = 0; i < 3; ++i) {
                h.emplace_back(new Engine(P));
                if (i < on_team)
                    engines[i](*h[i]);
                else
                    observe(*h[i]);
                const long count = static_cast<long>(sets[i].size());
                F0[i].assign(count, -1.0);
                make[i] = [&, i](long k, Mat& set) {
                    if (i == 1 && k == fails) throw "design";
                    set = sets[i][k];
                };
                observed[i] = [&, i](long k, double f) { F0[i][k] = f; };
                prepare[i] = [&, i] {
                    if (i == 1 && fails == -2) throw "background";
                    engines[i](*h[i]);
                };
                parts[i] = {h[i].get(), count, &make[i], nullptr, 1, &observed[i], i == 2};
                if (i >= on_team) parts[i].prepare = &prepare[i];
            }
            Vec mx(P, 0.0);
            long failed = -1;
            std::exception_ptr error;
            const long at = Engine::ScanSetsOfParts(parts, group, mx.data(), failed, error);
            const std::string where =
                std::to_string(threads) + " threads, from part " + std::to_string(on_team) + " on the team";
            if (fails != -1) {
                EXPECT_TRUE(error) << where;
                EXPECT_EQ(failed, 1) << where;
                EXPECT_EQ(at, std::max(fails, 0L)) << where;
                continue;
            }
            EXPECT_FALSE(error) << where;
            EXPECT_EQ(failed, 3) << where;
            for (long i = 0; i < 3; ++i)
                for (std::size_t k = 0; k < sets[i].size(); ++k)
                    EXPECT_EQ(F0[i][k], F[i][k][0]) << where << ", part " << i << ", set " << k;
            for (long q = 0; q < P; ++q) EXPECT_EQ(mx[q], max_ref[q]) << where << ", order " << q + 1;
            double df1 = 0.0, df2 = 0.0;
            h[2]->DF(df1, df2);
            EXPECT_EQ(df1, df1_ref) << where;
            EXPECT_EQ(df2, df2_ref) << where;
        }
    }
    omp_set_num_threads(before);
}

// Two prepared engines that cannot share a team (other observations or
// traits): ScanSetsOfParts refuses them.
template <class Engine>
void ExpectPartsRefused(Engine& a, Engine& b, const std::vector<std::vector<double>>& set, long P, long group) {
    std::function<void(long, std::vector<std::vector<double>>&)> make = [&](long, std::vector<std::vector<double>>& s) {
        s = set;
    };
    std::function<void(long, double)> observed = [](long, double) {};
    std::vector<typename Engine::ScanPart> parts(2);
    parts[0] = {&a, 3, &make, nullptr, 1, &observed, false};
    parts[1] = {&b, 3, &make, nullptr, 1, &observed, false};
    std::vector<double> mx(P, 0.0);
    long failed = 0;
    std::exception_ptr error;
    EXPECT_ANY_THROW(Engine::ScanSetsOfParts(parts, group, mx.data(), failed, error));
}

#endif
