#include "selection/mk_slct_I.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <typeinfo>
#include <utility>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "common/CommFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "selection/mk_slct_DI_A.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_T.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/PermuKernel.h"

using Mat = std::vector<std::vector<double>>;

// ---------------------------------------------------------------------------
// The pair tests: every interval pair's F (and p) against the orders
// ---------------------------------------------------------------------------

namespace {

// Item w of the pairs taken diagonal by diagonal: diagonal d = b - a holds
// the n - d items (0, d) .. (n - 1 - d, n - 1). Neighbours on a diagonal
// share a column (the right-hand product of one is the left-hand product of
// the next when both intervals go on along their chromosomes), which a
// grouped test sums once.
void diagonal_item(long w, long n, long& a, long& b) {
    long d = 1;
    while (w >= n - d) {
        w -= n - d;
        ++d;
    }
    a = w;
    b = w + d;
}

// Columns of a pair's test set above which it counts as wide.
constexpr long WIDE_SET = 64;
// Bytes of residuals read through the orders that the pair tests keep (40 MB
// at 5,000 lines and 1,000 orders).
constexpr double KEPT_BYTES = 128.0 * (1 << 20);
// Bytes a group of wide sets may hold (each set's inverse Gram matrix and
// its cross products with every order): at 1,000 environments a pair's set
// of 2,000 columns holds 48 MB, and 13 of them a thread were 0.6 GB.
constexpr double WIDE_GROUP_BYTES = 128.0 * (1 << 20);
}  // namespace

long mk_slct_I::pair_permu_times() const { return _permu_times; }

double mk_slct_I::pair_F_test(Hend3_ST& test, const Mat& X, double& F) const { return test.F_Test(X, F, true); }

// One call of pair_tests: its inputs, how its items are grouped, and the
// steps that test them.
struct mk_slct_I::PairRun {
    mk_slct_I& s;
    const long t;
    Hend3_ST& test;
    Mat& F2;
    Mat* P2;
    std::vector<double>& ext;
    std::vector<double>& p_item;
    Hend3_ST* const test1;
    Hend3_ST* const* const across;
    std::vector<std::vector<double>>* const class_ext;
    const long P;
    const bool permu;
    const long n;
    const long N;
    const bool lowest;
    // The engine that tests a group of items in one pass over the orders.
    Hend3_ST* const grouped;
    long G = 1;  // items a group
    bool wide = false;
    bool by_entries = false;  // the pairs' designs held by their entries
    long n_obs = 0;  // values of a pair's column
    long width = 1;  // columns of a pair
    long NG = 0;     // groups
    // The pairs diagonal by diagonal, as the groups take them (see
    // diagonal_item).
    std::vector<long> ia, ib;

    PairRun(mk_slct_I& sel, long trait, Hend3_ST& h, Mat& f2, Mat* p2, std::vector<double>& e,
            std::vector<double>& pi, Hend3_ST* h1, Hend3_ST* const* acr, std::vector<std::vector<double>>* ce)
        : s(sel),
          t(trait),
          test(h),
          F2(f2),
          P2(p2),
          ext(e),
          p_item(pi),
          test1(h1),
          across(acr),
          class_ext(ce),
          P(sel.pair_permu_times()),
          permu(P >= 1),
          n(sel._itvl_num),
          N(n * (n - 1) / 2),
          lowest(p2 != nullptr),
          grouped(permu && h.PermuNum() >= 1 ? &h : nullptr) {}

    void PlanGroups();
    void DiagonalPairs();
    void Joint(Hend3_Permu_MV& joint);
    void Sweep(Hend3_Permu& sweep, bool full);
    struct Thread;
    void Groups();
    void LastDegrees();
    void DegreesOf(long a, long b);
};

// The group size. With permutations the items go to the engine in groups of
// consecutive items, each group tested in one pass over the orders: large
// groups keep the kernel's arithmetic busy, but every thread needs a few of
// them.
void mk_slct_I::PairRun::PlanGroups() {
#ifdef _OPENMP
    const long threads = omp_get_max_threads();
#else
    const long threads = 1;
#endif
    if (grouped && N > 0) {
        // Sized from the columns the environments would multiply, where the
        // design is made so: never the pair's dense columns in every
        // environment.
        Mat M, X;
        if (s.env_held_design(M, X, [&](Mat& C) { s.ItvlPairCoeffMat(t, s._itvl[0], s._itvl[1], C); })) {
            by_entries = true;
            width = std::max(1L, static_cast<long>(X.size() * s._env_X[t].size()));
            n_obs = X.empty() ? 0 : static_cast<long>(X[0].size());
        } else {
            width = std::max(1L, static_cast<long>(M.size()));
            n_obs = M.empty() ? 0 : static_cast<long>(M[0].size());
        }
        // Wide sets (founder designs: tens to hundreds of columns a pair)
        // fill a kernel call a few at a time, and their own inversion and
        // quadratic forms weigh as much as the call: small groups, handed to
        // the threads as they free up, keep every thread busy to the end.
        wide = width > WIDE_SET;
        G = wide ? std::clamp(N / (4 * threads), 2L, 16L)
                 : std::clamp(std::min(PermuKernel::ColumnsPerCall(n_obs) / width, N / (4 * threads)), 32L, 128L);
        // Each set's F is its own whatever the sets beside it: a smaller
        // group changes no bit.
        const double set_bytes = 8.0 * static_cast<double>(width) * static_cast<double>(width + P + 1);
        if (wide) G = std::max(1L, std::min(G, static_cast<long>(WIDE_GROUP_BYTES / set_bytes)));
    }
    NG = (N + G - 1) / G;
}

void mk_slct_I::PairRun::DiagonalPairs() {
    for (long d = 1; d < n; ++d)
        for (long a = 0; a + d < n; ++a) {
            ia.push_back(a);
            ib.push_back(a + d);
        }
}

// The joint engines scan the pairs on one team that shares every pass over
// the orders (see Hend3_Permu_MV::ScanSets): passes of a thread each would
// read the orders once a small group and leave threads idle at the end.
void mk_slct_I::PairRun::Joint(Hend3_Permu_MV& joint) {
    std::vector<double> mx(static_cast<size_t>(P), 0.0);
    const std::function<void(long, Mat&)> make = [&](long w, Mat& set) {
        s.ItvlPairCoeffMat(t, s._itvl[ia[w]], s._itvl[ib[w]], set);
    };
    const std::function<void(long, double)> observed = [&](long w, double f) { F2[ia[w]][ib[w]] = f; };
    std::exception_ptr error;
    joint.ScanSets(N, std::max(1L, PermuKernel::ColumnsPerCall(n_obs) / width), make, observed, mx.data(), false,
                   error);
    if (error) std::rethrow_exception(error);
    for (long q = 0; q < P; ++q) ext[q] = std::max(ext[q], mx[q]);
}

// Every pair's columns are products of marker columns: the pairs are tested
// in one sweep over the markers (see Hend3_Permu::F_TestMarkerPairs).
void mk_slct_I::PairRun::Sweep(Hend3_Permu& sweep, bool full) {
    std::vector<long> I, J;
    for (long w = 0; w < N; ++w) {
        I.push_back(s._itvl[ia[w]]);
        J.push_back(s._itvl[ib[w]]);
    }
    std::vector<double> observed(static_cast<size_t>(N)), mx(static_cast<size_t>(P), 0.0);
    const Mat& A = s.inter_A(t);
    std::vector<Hend3_Permu::MarkerKind> kinds{{&A, &A}};
    if (full) {
        const Mat& D = s._X_mk_D[t];
        kinds = {{&A, &A}, {&A, &D}, {&D, &A}, {&D, &D}};  // the columns of pair_full_coeff
    }
    sweep.F_TestMarkerPairs(kinds, N, I.data(), J.data(), observed.data(), mx.data());
    for (long w = 0; w < N; ++w) F2[ia[w]][ib[w]] = observed[w];
    for (long q = 0; q < P; ++q) ext[q] = std::max(ext[q], mx[q]);
}

// A thread of the grouped tests: its buffers, reused by every group it
// takes, and its maxima (or minima) of the permuted values.
struct mk_slct_I::PairRun::Thread {
    PairRun& r;
    std::vector<Mat> sets;
    Mat Fk, pk;
    std::vector<double> Fs, ps;
    std::vector<long> ca, cb;  // the pairs of the group
    std::vector<double> mx;
    std::vector<Mat> sub;  // a side's sets (two sides)
    std::vector<long> idx;
    std::vector<char> side;
    // The thread's maxima of each pair class (side code 1, 2, 3).
    Mat mxc;
    long last = -2, a = 0, b = 0;  // the thread's last item and its pair
    // Single-trait pairs of one side whose F alone are asked: gathered by
    // their entries where their columns are mostly zeros.
    Hend3_Permu* const sparse_permu;
    Hend3_Permu::SparseSets sparse;
    Mat Fs_sparse;
    std::vector<long> sa, sb;  // the pairs of the sparse sets

    explicit Thread(PairRun& run)
        : r(run),
          sets(static_cast<std::size_t>(run.G)),
          Fk(static_cast<std::size_t>(run.G)),
          pk(run.lowest ? static_cast<std::size_t>(run.G) : 0),
          ca(static_cast<std::size_t>(run.G)),
          cb(static_cast<std::size_t>(run.G)),
          mx(run.permu ? static_cast<std::size_t>(run.P) : 0, run.lowest ? 1.0 : 0.0),
          side(run.test1 ? static_cast<std::size_t>(run.G) : 0),
          mxc(run.class_ext && run.test1 && run.permu ? 3 : 0,
              std::vector<double>(static_cast<std::size_t>(run.P), 0.0)),
          sparse_permu(run.grouped && !run.test1 && !run.lowest ? dynamic_cast<Hend3_Permu*>(run.grouped)
                                                                 : nullptr) {}

    void Items(long w0, long count);
    void Test(long w0, long count);
    void Fold(long k, const double* f, const double* pv);
    void SideSets(long count);
    void SparseSets(long count);
    void Merge();
};

// The pairs of the group of count items from w0 into ca, cb, stepping on from
// the thread's last pair when the group follows it. Grouped tests take the
// pairs diagonal by diagonal, the others row by row (the order of p_item).
void mk_slct_I::PairRun::Thread::Items(long w0, long count) {
    const long n = r.n;
    if (w0 != last + 1) {
        if (r.grouped) {
            diagonal_item(w0, n, a, b);
            --a;
            --b;
        } else {
            pair_of_item(w0, n, a, b);
            --b;
        }  // undone by the first step below
    }
    for (long k = 0; k < count; ++k) {
        if (r.grouped) {
            ++a;
            if (++b == n) {
                b = b - a + 1;
                a = 0;
            }
        } else if (++b == n) {
            ++a;
            b = a + 1;
        }
        ca[k] = a;
        cb[k] = b;
    }
    last = w0 + count - 1;
}

// One observed and P permuted values of item k: F or p.
void mk_slct_I::PairRun::Thread::Fold(long k, const double* f, const double* pv) {
    const long P = r.P;
    r.F2[ca[k]][cb[k]] = f[0];
    if (r.lowest) {
        (*r.P2)[ca[k]][cb[k]] = pv[0];
        for (long q = 0; q < P; ++q) mx[q] = std::min(mx[q], pv[q + 1]);
    } else {
        for (long q = 0; q < P; ++q) mx[q] = std::max(mx[q], f[q + 1]);
        if (!mxc.empty()) {
            std::vector<double>& m = mxc[static_cast<std::size_t>(side[k] - 1)];
            for (long q = 0; q < P; ++q) m[q] = std::max(m[q], f[q + 1]);
        }
    }
}

void mk_slct_I::PairRun::Thread::SideSets(long count) {
    const mk_slct_I& s = r.s;
    // Bit 1: a side-0 interval, bit 2: a side-1 interval.
    for (long k = 0; k < count; ++k)
        side[k] = static_cast<char>((s._data->locus_side(s._itvl[ca[k]]) != 0 ? 2 : 1) |
                                    (s._data->locus_side(s._itvl[cb[k]]) != 0 ? 2 : 1));
    side_sets(r.test, *r.test1, count, sets, side, sub, idx, Fk, r.lowest ? &pk : nullptr,
              [this](long k, const double* f, const double* pv) { Fold(k, f, pv); }, r.across);
}

// Pairs whose columns are mostly zeros (the product in each of many
// environments) are held by their entries, each made in the one buffer; the
// others are kept and tested as the grouped ones. The same bits either way.
void mk_slct_I::PairRun::Thread::SparseSets(long count) {
    const long P = r.P;
    long dense = 0;
    sa.clear();
    sb.clear();
    for (long k = 0; k < count; ++k) {
        const long i = r.s._itvl[ca[k]], j = r.s._itvl[cb[k]];
        if (r.s.env_design(r.t, *sparse_permu, sparse, sets[dense],
                           [&](Mat& M) { r.s.ItvlPairCoeffMat(r.t, i, j, M); }) ||
            sparse_permu->AddSparseSet(sparse, sets[dense])) {
            sa.push_back(ca[k]);
            sb.push_back(cb[k]);
            continue;
        }
        ca[dense] = ca[k];
        cb[dense] = cb[k];
        ++dense;
    }
    if (sparse.count > 0) {
        if (static_cast<long>(Fs_sparse.size()) < sparse.count)
            Fs_sparse.resize(static_cast<std::size_t>(sparse.count));
        sparse_permu->F_TestSparseSets(sparse, Fs_sparse, true);
        for (std::size_t q = 0; q < sa.size(); ++q) {
            r.F2[sa[q]][sb[q]] = Fs_sparse[q][0];
            for (long v = 0; v < P; ++v) mx[v] = std::max(mx[v], Fs_sparse[q][v + 1]);
        }
    }
    if (dense > 0) {
        r.grouped->F_TestSetsInPlace(dense, sets, Fk, true);
        for (long k = 0; k < dense; ++k) Fold(k, Fk[k].data(), nullptr);
    }
}

// The tests of the group of count items from w0 (their pairs in ca, cb).
void mk_slct_I::PairRun::Thread::Test(long w0, long count) {
    mk_slct_I& s = r.s;
    const bool lowest = r.lowest;
    if (!sparse_permu)
        for (long k = 0; k < count; ++k) s.ItvlPairCoeffMat(r.t, s._itvl[ca[k]], s._itvl[cb[k]], sets[k]);
    if (r.test1) {
        SideSets(count);
    } else if (sparse_permu) {
        SparseSets(count);
    } else if (r.grouped) {
        r.grouped->F_TestSetsInPlace(count, sets, Fk, true, lowest ? &pk : nullptr);
        for (long k = 0; k < count; ++k) Fold(k, Fk[k].data(), lowest ? pk[k].data() : nullptr);
    } else if (r.permu) {
        for (long k = 0; k < count; ++k) {
            r.test.F_Test(sets[k], Fs, true);
            if (lowest) r.test.F_Test(sets[k], ps, true, 0);
            Fold(k, Fs.data(), lowest ? ps.data() : nullptr);
        }
    } else {
        for (long k = 0; k < count; ++k) {
            double F = 0.0;
            r.p_item[w0 + k] = s.pair_F_test(r.test, sets[k], F);
            r.F2[ca[k]][cb[k]] = F;
            if (lowest) (*r.P2)[ca[k]][cb[k]] = r.p_item[w0 + k];
        }
    }
}

// The thread's extremes into the run's; they do not depend on the order in
// which threads merge.
void mk_slct_I::PairRun::Thread::Merge() {
    const long P = r.P;
    for (long q = 0; q < P; ++q) r.ext[q] = r.lowest ? std::min(r.ext[q], mx[q]) : std::max(r.ext[q], mx[q]);
    for (std::size_t c = 0; c < mxc.size(); ++c) {
        std::vector<double>& to = (*r.class_ext)[c + 2];
        for (long q = 0; q < P; ++q) to[q] = std::max(to[q], mxc[c][q]);
    }
}

// The items in groups shared among the threads. Every group is a pass over
// all orders: the residuals read through the orders are gathered once for
// all groups, when they fit the budget.
void mk_slct_I::PairRun::Groups() {
    Hend3_Permu* keep = grouped && !test1 && !wide ? dynamic_cast<Hend3_Permu*>(grouped) : nullptr;
    if (keep && (NG < 2 || PermuKernel::PermutedBytes(grouped->Get_n(), P) > KEPT_BYTES)) keep = nullptr;
    if (keep) keep->KeepPermuted(true);
    // Sets held by their entries read the residuals projected off the
    // background over every record; past the engines' shared bound (1.2 GB at
    // 1,000 environments) each group projected them again. One copy for the
    // run instead, while no other is held: the same bits.
    Hend3_Permu* const project = permu && grouped && !test1 && !lowest && by_entries && NG > 1
                                     ? dynamic_cast<Hend3_Permu*>(grouped)
                                     : nullptr;
    struct Held {  // let go on the way out, thrown or not
        Hend3_Permu* h = nullptr;
        long bytes = 0;
        ~Held() {
            if (bytes <= 0) return;
            try {
                h->HoldProjected(nullptr);
            } catch (...) {
            }
            Hend3_Permu::ReleaseProjected(bytes);
        }
    } held;
    if (project) {
        const long bytes = static_cast<long>(PermuKernel::ProjectedBytes(project->Get_n(), P));
        if (bytes > Hend3_Permu::PROJECTED_BYTES && Hend3_Permu::ReserveProjected(bytes, true)) {
            held.h = project;
            held.bytes = bytes;
            project->HoldProjected(project->MakeProjected());
        }
    }
    OmpGuard guard;
#pragma omp parallel
    {
        Thread th(*this);
        // Each item's results are written in its own cells and folded by
        // minimum or maximum, so any assignment of groups to threads gives
        // the same bits.
        // Groups go to the threads as they free up: a thread slowed by other
        // work on the machine does not hold up the rest at the end.
#pragma omp for schedule(dynamic)
        for (long g = 0; g < NG; ++g) {
            const long w0 = g * G;
            const long count = std::min(G, N - w0);
            th.Items(w0, count);
            guard.run(g, [&] { th.Test(w0, count); });
        }
        if (permu) {
#pragma omp critical
            th.Merge();
        }
    }
    if (keep) keep->KeepPermuted(false);
    guard.rethrow();
}

// The degrees of freedom of the pair tests: those of the last pair in
// work-list order whose test has any, repeated here since the threads finish
// in any order. Two adjacent intervals with no recombinant between them test
// nothing (df 0); taken as the run's degrees they would leave every pair
// without a threshold.
void mk_slct_I::PairRun::LastDegrees() {
    for (long a = n - 2; a >= 0; --a)
        for (long b = n - 1; b > a; --b) {
            DegreesOf(a, b);
            if (!CommFunc::FloatEqual(s._df1_2D[t], 0.0) && !CommFunc::FloatEqual(s._df2_2D[t], 0.0)) return;
        }
}

void mk_slct_I::PairRun::DegreesOf(long a, long b) {
    Mat M;
    const auto make = [&](Mat& C) { s.ItvlPairCoeffMat(t, s._itvl[a], s._itvl[b], C); };
    // Held by its entries where the grouped tests hold it so: the same
    // degrees of freedom, without the dense columns in every environment.
    Hend3_Permu* const sparse = grouped && !test1 && !lowest ? dynamic_cast<Hend3_Permu*>(grouped) : nullptr;
    if (sparse) {
        Hend3_Permu::SparseSets set;
        if (s.env_design(t, *sparse, set, M, make)) {
            Mat F(1);
            sparse->F_TestSparseSets(set, F, true);
            test.DF(s._df1_2D[t], s._df2_2D[t]);
            return;
        }
    } else {
        make(M);
    }
    if (permu) {
        std::vector<double> Fs;
        test.F_Test(M, Fs, true);
    } else {
        double F = 0.0;
        test.F_Test(M, F, false);
    }
    test.DF(s._df1_2D[t], s._df2_2D[t]);
}

void mk_slct_I::pair_tests(long t, Hend3_ST& test, Mat& F2, Mat* P2, std::vector<double>& ext,
                           std::vector<double>& p_item, Hend3_ST* test1, Hend3_ST* const* across,
                           std::vector<std::vector<double>>* class_ext) {
    PairRun run(*this, t, test, F2, P2, ext, p_item, test1, across, class_ext);
    if (!run.permu) p_item.assign(static_cast<std::size_t>(run.N), 1.0);
    if (test1 && !run.grouped)
        throw "Pair tests of two locus sides need the permutation F-test engine! mk_slct_I::pair_tests";
    run.PlanGroups();
    // The selectors whose pair columns are the products of ItvlPairCoeffMat
    // or pair_full_coeff here: their pairs are swept marker by marker.
    const std::type_info& self = typeid(*this);
    const bool full = self == typeid(mk_slct_DI_B);
    const bool products =
        full || self == typeid(mk_slct_I) || self == typeid(mk_slct_DI_A) || self == typeid(mk_slct_T);
    const bool simple = run.grouped && !test1 && !run.wide && !run.lowest;
    Hend3_Permu* sweep = simple && products ? dynamic_cast<Hend3_Permu*>(run.grouped) : nullptr;
    Hend3_Permu_MV* joint = simple && run.N > 0 ? dynamic_cast<Hend3_Permu_MV*>(run.grouped) : nullptr;
    if (sweep || joint) run.DiagonalPairs();
    if (joint)
        run.Joint(*joint);
    else if (sweep)
        run.Sweep(*sweep, full);
    else
        run.Groups();
    if (run.N > 0) run.LastDegrees();
}
