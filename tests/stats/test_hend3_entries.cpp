// Model columns kept by their entries (a locus's code in each of many
// environments) against the same columns held dense: every sum, F and p the
// same bits, on the permutation engine and the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;
using Orders = std::vector<std::vector<long>>;
using PermuKernel::SparseColumn;

namespace {

// n records in E environments of equal size (each at most an eighth of the
// records), a mean, the environments, a cofactor's code in each environment
// (the background) and a tested locus's code in each environment.
struct EnvProblem {
    long n = 0, E = 0;
    Vec y;
    Mat mean, env, cof_env, test_env;
    Orders orders;
};

EnvProblem MakeProblem(long E, long per, long P, unsigned long seed) {
    unsigned long s = seed;
    auto next = [&] {
        s = s * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    EnvProblem p;
    p.n = E * per;
    p.E = E;
    const long n = p.n;
    Vec cof(n), locus(n);
    for (long i = 0; i < n; ++i) {
        cof[i] = next() < 0.5 ? -1.0 : 1.0;
        locus[i] = next() < 0.5 ? -1.0 : 1.0;
        if (i % 7 == 3) cof[i] = 0.0;  // a zero inside an environment is no entry
    }
    p.y.resize(n);
    for (long i = 0; i < n; ++i) p.y[i] = 1.0 + 0.3 * static_cast<double>(i / per) + 0.8 * cof[i] + next();
    p.mean = {Vec(n, 1.0)};
    for (long e = 0; e < E; ++e) {
        Vec in(n, 0.0), c(n, 0.0), t(n, 0.0);
        for (long i = e * per; i < (e + 1) * per; ++i) {
            in[i] = 1.0;
            c[i] = cof[i];
            t[i] = locus[i] * (e % 2 == 0 ? 1.0 : 0.5);
        }
        p.env.push_back(in);
        p.cof_env.push_back(c);
        p.test_env.push_back(t);
    }
    p.orders.assign(P, std::vector<long>(n));
    for (long r = 0; r < P; ++r) {
        std::vector<long>& o = p.orders[r];
        for (long i = 0; i < n; ++i) o[i] = i;
        for (long i = n - 1; i > 0; --i) std::swap(o[i], o[static_cast<long>(next() * static_cast<double>(i + 1))]);
    }
    return p;
}

std::vector<SparseColumn> Entries(const Mat& cols) {
    std::vector<SparseColumn> out(cols.size());
    for (std::size_t j = 0; j < cols.size(); ++j) {
        const bool kept = PermuKernel::SparseOf(cols[j].data(), static_cast<long>(cols[j].size()), out[j]);
        EXPECT_TRUE(kept) << j;
    }
    return out;
}

// The background pushed dense or, where asked, the groups in `kept` by their
// entries (entries[g] for group g).
void Feed(Hend3_ST& h, const EnvProblem& p, const std::vector<const Mat*>& groups,
          const std::vector<const std::vector<SparseColumn>*>& entries, bool by_entries) {
    h.PushBackY(p.y);
    h.Init();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (by_entries && entries[g])
            h.PushBackX(*entries[g]);
        else
            h.PushBackX(*groups[g]);
    }
}

}  // namespace

TEST(Hend3Entries, PermutationEngineGivesTheDenseBits) {
    const long P = 40;
    // Ten environments (the kernel's sums over entries), and two columns kept
    // by their entries among dense ones (the plain sums, written out).
    for (long E : {10L, 2L}) {
        const EnvProblem p = MakeProblem(E == 2 ? 10 : E, 30, P, 77 + static_cast<unsigned long>(E));
        const Mat few = E == 2 ? Mat{p.cof_env[0], p.cof_env[1]} : p.cof_env;
        const Mat env_few = E == 2 ? Mat{p.env[0], p.env[1]} : p.env;
        const std::vector<SparseColumn> cof_entries = Entries(few);
        const std::vector<SparseColumn> env_entries = Entries(env_few);
        const std::vector<const Mat*> groups = {&p.mean, &env_few, &few};
        const std::vector<const std::vector<SparseColumn>*> entries = {nullptr, E == 2 ? nullptr : &env_entries,
                                                                       &cof_entries};
        std::vector<Mat> F(2);
        std::vector<Vec> single(2), p_single(2);
        std::vector<double> df1(2), df2(2);
        for (int by = 0; by < 2; ++by) {
            Hend3_Permu h(P);
            Feed(h, p, groups, entries, by == 1);
            h.PrepareF_Test(p.orders);
            std::vector<Mat> sets = {p.test_env, {p.test_env[0], p.test_env[1]}};
            F[by].resize(2);
            h.F_TestSets(2, sets, F[by]);
            h.DF(df1[by], df2[by]);
            h.F_Test(p.test_env, single[by], p_single[by]);
            ASSERT_EQ(F[by][0].size(), static_cast<std::size_t>(P + 1));
        }
        const std::string at = std::to_string(E) + " environments";
        EXPECT_EQ(F[1], F[0]) << at;
        EXPECT_EQ(single[1], single[0]) << at;
        EXPECT_EQ(p_single[1], p_single[0]) << at;
        EXPECT_EQ(df1[1], df1[0]) << at;
        EXPECT_EQ(df2[1], df2[0]) << at;
        // The observed F tests something: the locus has no effect, but the
        // sums are not those of an empty test.
        EXPECT_GT(F[0][0][0], 0.0) << at;
        EXPECT_GT(df1[0], 0.0) << at;
    }
}

TEST(Hend3Entries, PlainEngineAndDumpReadTheColumnsWrittenOut) {
    const EnvProblem p = MakeProblem(10, 25, 1, 5);
    const std::vector<SparseColumn> cof_entries = Entries(p.cof_env);
    const std::vector<const Mat*> groups = {&p.mean, &p.env, &p.cof_env};
    const std::vector<const std::vector<SparseColumn>*> entries = {nullptr, nullptr, &cof_entries};
    double F[2], pv[2], ssx[2], sse[2], ssm[2];
    std::string dump[2];
    for (int by = 0; by < 2; ++by) {
        Hend3_ST h;
        Feed(h, p, groups, entries, by == 1);
        std::ostringstream os;
        h.Output(os);
        dump[by] = os.str();
        h.PrepareF_Test();
        pv[by] = h.F_Test(p.test_env, F[by], true);
        ssx[by] = h.SSX(ssm[by], sse[by]);
    }
    EXPECT_EQ(dump[1], dump[0]);
    EXPECT_EQ(F[1], F[0]);
    EXPECT_EQ(pv[1], pv[0]);
    EXPECT_EQ(ssx[1], ssx[0]);
    EXPECT_EQ(sse[1], sse[0]);
    EXPECT_GT(F[0], 0.0);
    EXPECT_GT(pv[0], 0.0);
    EXPECT_LE(pv[0], 1.0);
}

TEST(Hend3Entries, KernelSumsOverEntriesAreTheDenseOnes) {
    const EnvProblem p = MakeProblem(12, 20, 1, 9);
    const long n = p.n;
    // The mean, then environments and a cofactor in each: the dense form and
    // the form with the sparse columns by their entries.
    Mat all = p.mean;
    all.insert(all.end(), p.env.begin(), p.env.end());
    all.insert(all.end(), p.cof_env.begin(), p.cof_env.end());
    const long k = static_cast<long>(all.size());
    std::vector<SparseColumn> kept(all.size());
    std::vector<const SparseColumn*> at(all.size(), nullptr);
    std::vector<const double*> dense(all.size()), holes(all.size(), nullptr);
    for (long j = 0; j < k; ++j) {
        dense[j] = all[j].data();
        if (j > 0 && PermuKernel::SparseOf(all[j].data(), n, kept[j])) at[j] = &kept[j];
        else holes[j] = all[j].data();
    }
    Vec A0(k * k), b0(k), A1(k * k), b1(k);
    PermuKernel::Gram(dense.data(), k, n, p.y.data(), A0.data(), b0.data());
    PermuKernel::Gram(holes.data(), k, n, p.y.data(), A1.data(), b1.data(), at.data());
    EXPECT_EQ(A1, A0);
    EXPECT_EQ(b1, b0);
    // The Gram matrix against a hand sum: environment e's own count and the
    // cofactor's sum of squares within it.
    EXPECT_EQ(A0[1 * k + 1], 20.0);
    double cc = 0.0;
    for (long i = 0; i < 20; ++i) cc += p.cof_env[0][i] * p.cof_env[0][i];
    EXPECT_EQ(A0[(1 + 12) * k + (1 + 12)], cc);
    Vec G0 = A0, G1 = A1;
    const double r0 = PermuKernel::InvertColumnsGram(dense.data(), k, n, G0.data(), 1e-8);
    const double r1 = PermuKernel::InvertColumnsGram(holes.data(), k, n, G1.data(), 1e-8, at.data());
    EXPECT_EQ(r1, r0);
    EXPECT_EQ(r0, 24.0);  // the mean lies in the environments' span
    EXPECT_EQ(G1, G0);
    PermuKernel::Background bg0, bg1;
    bg0.Set(dense.data(), k, n, G0.data());
    bg1.Set(holes.data(), k, n, G1.data(), at.data());
    Vec out0(n), out1(n);
    const double* x = p.test_env[3].data();
    bg0.Project(&x, 1, out0.data());
    bg1.Project(&x, 1, out1.data());
    EXPECT_EQ(out1, out0);
}

TEST(Hend3Entries, Refusals) {
    const EnvProblem p = MakeProblem(10, 10, 1, 3);
    Hend3_ST h;
    h.PushBackY(Vec(p.y.begin(), p.y.begin() + 50));  // fewer records than the columns reach
    h.Init();
    std::vector<SparseColumn> late = Entries({p.cof_env[9]});
    h.PushBackX(late);
    EXPECT_ANY_THROW(h.PrepareF_Test());
    std::vector<SparseColumn> dense(1);
    dense[0].sparse = false;
    EXPECT_ANY_THROW(h.PushBackX(dense));
    h.PopBackX(1);
    const std::vector<SparseColumn> early = Entries({p.cof_env[0]});  // kept alive: held by pointer
    h.PushBackX(early);
    EXPECT_NO_THROW(h.PrepareF_Test());
}
