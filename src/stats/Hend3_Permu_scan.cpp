// The scans of the permutation tests: sets made or handed over in parts,
// each order's largest F kept; one team for the single-trait and the joint
// engines.
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "common/GlobVarb.h"
#include "common/OmpGuard.h"
#include "common/MatFunc.h"
#include "common/StatFunc.h"
#include "stats/OrderForms.h"
#include "stats/Hend3_Permu_forms.h"
#include "stats/PermuKernel.h"
#include "stats/RatioLanes.h"

using PermuForms::OrderQuadForms;


// The team of a scan: the passes' sets, the threads' lists, the test of a
// pass, the making and projection of runs of sets. Engine-specific are only
// the rows of residuals a pass multiplies (one, or one a trait) and the
// statistic of an order (the partial F, or Rao's F of Wilks' lambda).
struct PermuScan {
    using Vec = Hend3_ST::Vec;
    using Mat = Hend3_ST::Mat;
    // A pass's sets with their inverses and ranks, in two slots: the threads
    // make the sets of one pass while they test the other. The calling
    // thread keeps them for its next scans.
    struct Slot {
        // The sets wider than the block below (made, projected in place), or
        // the projections of the distinct columns of the sets given past it.
        std::vector<Mat> sets;
        // Room for room columns of a pass, taken in the order the threads
        // claim them (column i at block + i * stride): made columns are
        // copied there and projected in place, given ones projected into it.
        // One block of large pages kept for later scans, instead of a vector
        // a column that a pass first touches page by page.
        std::vector<double, PermuKernel::NoInit<double>> block;
        long room = 0, stride = 0;
        double* At(long i) { return block.data() + i * stride; }
        // The first of t columns claimed from the pass's count, else -1
        // when the block is full.
        long Claim(std::atomic<long>& used, long t) const {
            const long at = used.fetch_add(t);
            return at + t <= room ? at : -1;
        }
        // Room for group sets of wide columns of n values, and for as many
        // columns as a pass usually takes.
        void Room(long group, long wide, long n) {
            room = std::max(group * wide, PermuKernel::ColumnsPerCall(n));
            stride = (n + 7) / 8 * 8;  // columns on 64-byte boundaries
            const size_t need = Whole(static_cast<size_t>(room * stride));
            if (block.size() < need) {
                block.clear();  // nothing to keep: no copy into the new block
                block.resize(need);
            }
        }
        std::vector<std::vector<const double*>> raw;  // the columns given
        // The columns tested (projected), per set.
        std::vector<std::vector<const double*>> col;
        std::vector<Vec> inv;
        Vec df;
        // Per set, for each column, the column of the set before it that
        // holds the same values (made by the same thread), else -1: such a
        // column is projected and summed once, as by F_TestSets.
        std::vector<std::vector<long>> same;
        // Per set, each column as it was before its projection when it is
        // mostly zeros (see PermuKernel::SparseOf), and for each column the
        // one it repeats or itself (null when it is not sparse).
        std::vector<std::vector<PermuKernel::SparseColumn>> sparse;
        std::vector<std::vector<const PermuKernel::SparseColumn*>> sp;
        // Room for group sets in every list.
        void Hold(long group) {
            if (static_cast<long>(sparse.size()) < group) sparse.resize(static_cast<size_t>(group));
            if (static_cast<long>(sp.size()) < group) sp.resize(static_cast<size_t>(group));
            if (static_cast<long>(sets.size()) < group) sets.resize(static_cast<size_t>(group));
            if (static_cast<long>(inv.size()) < group) inv.resize(static_cast<size_t>(group));
            if (static_cast<long>(same.size()) < group) same.resize(static_cast<size_t>(group));
            if (static_cast<long>(col.size()) < group) col.resize(static_cast<size_t>(group));
            if (static_cast<long>(raw.size()) < group) raw.resize(static_cast<size_t>(group));
            df.resize(static_cast<size_t>(std::max<long>(group, static_cast<long>(df.size()))));
        }
    };

    // A buffer of a megabyte or more that a pass fills at once, rounded up
    // to whole large blocks (see PermuKernel::AllocLarge): first touched in
    // a few faults instead of one a page.
    static size_t Whole(size_t doubles) {
        constexpr size_t large = PermuKernel::LARGE_BYTES / sizeof(double), big = (size_t(1) << 20) / sizeof(double);
        constexpr size_t page = (size_t(2) << 20) / sizeof(double);
        if (doubles < big) return doubles;
        return std::max(large, (doubles + page - 1) / page * page);
    }

    // The calling thread's slots and cross products (R x rows x columns of a
    // pass), kept for its next scans: no fresh pages per pass or per scan.
    struct Buffers {
        Slot slot[2];
        std::vector<double, PermuKernel::NoInit<double>> b;
        // The widest set made so far: the width of the blocks of later scans.
        std::atomic<long> widest{1};
    };
    static Buffers& Kept() {
        thread_local Buffers kept;
        return kept;
    }

    // A thread's lists of a scan, kept for its next scans.
    struct Thread {
        std::vector<long> first, at;
        std::vector<const double*> cols, own, rows;
        std::vector<const PermuKernel::SparseColumn*> sp;  // of the distinct columns
        bool any_sparse = false;
        std::vector<double*> dst;
        Vec ssm, gathered, ssp;
        Mat made[4];  // a run's sets as made, before they go to the slot
    };
    static Thread& Own() {
        thread_local Thread tl;
        return tl;
    }

    // The F of set k in order r: the observed one handed over, a permuted
    // one folded into its order's largest (std::max, in order of the sets).
    static void Fold(const std::function<void(long, double)>& observed, long k, long r, double f, double* max_F) {
        if (r == 0)
            observed(k, f);
        else
            max_F[r - 1] = std::max(max_F[r - 1], f);
    }

    // Whether the engine sums sparse columns over their entries (the joint
    // engine sums every column whole).
    static bool Sparse(const Hend3_Permu&) { return true; }
    static bool Sparse(const Hend3_Permu_MV&) { return false; }
    static long Rows(const Hend3_Permu&) { return 1; }
    static long Rows(const Hend3_Permu_MV& E) { return E._trait_num; }

    template <class Engine>
    static long One(Engine& E, long total, long group, long width, const std::function<void(long, Mat&)>* make,
                    const std::function<long(long, const double**)>* given,
                    const std::function<void(long, double)>& observed, double* max_F, bool record,
                    std::exception_ptr& error) {
        E.RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSets");
        error = nullptr;
        if (total <= 0) return total;
        PermuScanPart<Engine> part{&E, total, make, given, width, &observed, record};
        long failed = 0;
        return Parts(&part, 1, group, max_F, failed, error);
    }

    template <class Part>
    static long Parts(const Part* parts, long nparts, long group, double* max_F, long& failed,
                      std::exception_ptr& error);
    // The checked parts of one team (see Hend3_Permu::ScanSetsOfParts).
    template <class Part>
    static long OfParts(const std::vector<Part>& parts, long group, double* max_F, long& failed,
                        std::exception_ptr& error, const char* differ) {
        error = nullptr;
        failed = static_cast<long>(parts.size());
        if (parts.empty()) return 0;
        const auto& lead = *parts[0].engine;
        for (const Part& pt : parts) {
            // A part prepared on the team is checked when it is prepared.
            if (!pt.prepare) pt.engine->RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSets");
            if (pt.engine->_n != lead._n || pt.engine->_permu_num != lead._permu_num ||
                Rows(*pt.engine) != Rows(lead) || pt.total < 0 || (!pt.make && !pt.given) || !pt.observed)
                throw differ;
        }
        return Parts(parts.data(), static_cast<long>(parts.size()), group, max_F, failed, error);
    }
    static long Distinct(const Slot& sl, long count, size_t bytes, Thread& tl);
    static void TestPass(const Slot& sl, const PermuScanPart<Hend3_Permu>& part, long k0, long count, long m, long r0,
                         long r1, long q, long Q, double* b_store, double* max_F, Thread& tl);
    static void TestPass(const Slot& sl, const PermuScanPart<Hend3_Permu_MV>& part, long k0, long count, long m,
                         long r0, long r1, long q, long Q, double* b_store, double* max_F, Thread& tl);
    static void Record(Hend3_Permu& E, double df_full);
    static void Record(Hend3_Permu_MV& E, double df_full);
    template <class Part>
    struct Passes;
    struct Step;
    static long MostDistinct(const Slot& made, long count);
    template <class Part, class Fail>
    static bool MakeRun(Slot& sl, const Part& part, long k0, long c0, long c1, long group, long pass,
                        const Fail& fail, std::atomic<bool>& bad, Thread& tl, std::atomic<long>& widest,
                        std::atomic<long>& used);
    template <class Engine>
    static void ProjectRun(Slot& sl, const Engine& E, bool given, long c0, long c1, long n, Thread& tl,
                           std::atomic<long>& used);
};

long Hend3_Permu::ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                           const std::function<void(long, double)>& observed, double* max_F, bool record,
                           std::exception_ptr& error) {
    return PermuScan::One(*this, total, group, 0, &make, nullptr, observed, max_F, record, error);
}

long Hend3_Permu::ScanSetsLowestP(long total, long group, const std::function<void(long, Mat&)>& make,
                                  const std::function<void(long, double, double)>& observed, double* min_p,
                                  bool record, std::exception_ptr& error) {
    RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSetsLowestP");
    error = nullptr;
    if (total <= 0) return total;
    const std::function<void(long, double)> none;
    PermuScanPart<Hend3_Permu> part{this, total, &make, nullptr, 0, &none, record, &observed};
    long failed = 0;
    return PermuScan::Parts(&part, 1, group, min_p, failed, error);
}

long Hend3_Permu::ScanColumnSets(long total, long group, long width,
                                 const std::function<long(long, const double**)>& cols,
                                 const std::function<void(long, double)>& observed, double* max_F, bool record,
                                 std::exception_ptr& error) {
    return PermuScan::One(*this, total, group, std::max(width, 1L), nullptr, &cols, observed, max_F, record, error);
}

long Hend3_Permu_MV::ScanSets(long total, long group, const std::function<void(long, Mat&)>& make,
                              const std::function<void(long, double)>& observed, double* max_F, bool record,
                              std::exception_ptr& error) {
    return PermuScan::One(*this, total, group, 0, &make, nullptr, observed, max_F, record, error);
}

long Hend3_Permu_MV::ScanColumnSets(long total, long group, long width,
                                    const std::function<long(long, const double**)>& cols,
                                    const std::function<void(long, double)>& observed, double* max_F, bool record,
                                    std::exception_ptr& error) {
    return PermuScan::One(*this, total, group, std::max(width, 1L), nullptr, &cols, observed, max_F, record, error);
}

long Hend3_Permu::ScanSetsOfParts(const std::vector<ScanPart>& parts, long group, double* max_F, long& failed,
                                  std::exception_ptr& error) {
    return PermuScan::OfParts(parts, group, max_F, failed, error,
                              "The scans of one team differ in their observations or orders! Hend3_Permu::ScanSetsOfParts");
}

long Hend3_Permu_MV::ScanSetsOfParts(const std::vector<ScanPart>& parts, long group, double* max_F, long& failed,
                                     std::exception_ptr& error) {
    return PermuScan::OfParts(
        parts, group, max_F, failed, error,
        "The scans of one team differ in their observations or orders! Hend3_Permu_MV::ScanSetsOfParts");
}

namespace {

constexpr long RUN = 4;  // sets a thread makes and projects together (see Thread::made)
// Pieces of the blocks of orders of a pass, per thread: enough that the
// threads finish a pass together, also where some processors run slower
// than others (shared cores, virtual processors): a slow thread then takes
// fewer pieces rather than holding the pass for a share of its own. Few
// enough that each piece keeps the kernel's panels of blocks whole (every
// piece reads all the pass's columns); at 8 the scans of 2,000 and 10,000
// lines on eight threads took 5 to 9% less time than at 2, at 16 more.
constexpr long PIECES_PER_THREAD = 8;

}  // namespace

// The distinct columns of a made pass (count sets) into tl.cols, and the
// distinct column of every set's columns (set k's from tl.at[tl.first[k]]);
// returns their number.
long PermuScan::Distinct(const Slot& sl, long count, size_t bytes, Thread& tl) {
    std::vector<long>& first = tl.first;
    std::vector<long>& at = tl.at;
    std::vector<const double*>& cols = tl.cols;
    first.resize(static_cast<size_t>(count + 1));
    at.clear();
    cols.clear();
    tl.sp.clear();
    tl.any_sparse = false;
    for (long k = 0; k < count; ++k) {
        first[k] = static_cast<long>(at.size());
        const long t = static_cast<long>(sl.col[k].size());
        for (long j = 0; j < t; ++j) {
            long e = sl.same[k][j];
            if (e < 0 && k % RUN == 0 && k > 0) {
                // The first set of a run against the last of
                // the one before, made by another thread:
                // compared here, projected.
                const long tp = first[k] - first[k - 1];
                for (long i = 0; i < tp && e < 0; ++i)
                    if (std::memcmp(sl.col[k][j], cols[at[first[k - 1] + i]], bytes) == 0) e = i;
            }
            if (e >= 0) {
                at.push_back(at[first[k - 1] + e]);
            } else {
                at.push_back(static_cast<long>(cols.size()));
                cols.push_back(sl.col[k][j]);
                tl.sp.push_back(sl.sp[k][j]);
                tl.any_sparse = tl.any_sparse || sl.sp[k][j];
            }
        }
    }
    first[count] = static_cast<long>(at.size());
    return static_cast<long>(cols.size());
}

// The test of a made pass (count sets from set k0 of part, their m distinct
// columns in tl as Distinct left them) on the orders r0 .. r1 - 1 of piece q
// of Q of the blocks of orders, its cross products in b_store.
void PermuScan::TestPass(const Slot& sl, const PermuScanPart<Hend3_Permu>& part, long k0, long count, long m,
                         long r0, long r1, long q, long Q, double* b_store, double* max_F, Thread& tl) {
    const Hend3_Permu& E = *part.engine;
    if (!E._ssy_order.empty()) throw "Error sums of squares per order are read by the test sets only! Hend3_Permu::ScanSets";
    const double df_reduced = E._df_reduced, ssy = E._SSY, ssm_reduced = E._SSM_reduced;
    const std::vector<long>& first = tl.first;
    const std::vector<long>& at = tl.at;
    Vec& ssm = tl.ssm;
    const double* y = E._Y.data();
    double* b = b_store;
    if (r1 > r0 && tl.any_sparse)
        E.ProductsPart(tl.cols.data(), tl.sp.data(), m, b, q, Q);
    else if (r1 > r0)
        PermuKernel::CrossProductsRowsPart(&y, 1, *E._order, tl.cols.data(), m, b, q, Q);
    ssm.resize(static_cast<size_t>(std::max(r1 - r0, 1L)));
    for (long k = 0; k < count && r1 > r0; ++k) {
        const long t = first[k + 1] - first[k];
        const double df_full = sl.df[k];
        const double df1 = std::fabs(df_full - df_reduced), df2 = E.ErrorDF(df_full);
        const bool guard = Hend3_Permu::DFGuard(df1, df2);
        if (part.observed_p) {
            // The p form: each order's F and p as Hend3_Permu::FillResults
            // gives them (F 0 and p 1 where a guard holds), the lowest p of
            // every permuted order kept.
            if (!guard) OrderQuadForms(b + r0 * m, m, at.data() + first[k], t, r1 - r0, sl.inv[k].data(), ssm.data());
            for (long r = r0; r < r1; ++r) {
                double f = 0.0, pv = 1.0;
                if (!guard) {
                    double sse = std::fabs(ssy - ssm[r - r0]);
                    double ss = std::fabs(ssm[r - r0] - ssm_reduced);
                    if (Hend3_Permu::FRatio(ss, df1, sse, df2, f) == Hend3_Permu::F_PASSED)
                        pv = StatFunc::F_prob(df1, df2, f);
                }
                if (r == 0)
                    (*part.observed_p)(k0 + k, f, pv);
                else
                    max_F[r - 1] = std::min(max_F[r - 1], pv);
            }
            continue;
        }
        if (!guard) {
            OrderQuadForms(b + r0 * m, m, at.data() + first[k], t, r1 - r0, sl.inv[k].data(), ssm.data());
            // The F of these orders, in place of their sums of squares.
            Hend3_Permu::FRatios(ssm.data(), r1 - r0, ssy, ssm_reduced, df1, df2, ssm.data());
        }
        for (long r = r0; r < r1; ++r) Fold(*part.observed, k0 + k, r, guard ? 0.0 : ssm[r - r0], max_F);
    }
}

// The joint test of a pass: every trait's residuals through the orders, then
// per order the hypothesis products of a set's columns, gathered from the
// pass's distinct columns, and Rao's F as Hend3_Permu_MV::F_TestSets forms it.
void PermuScan::TestPass(const Slot& sl, const PermuScanPart<Hend3_Permu_MV>& part, long k0, long count, long m,
                         long r0, long r1, long q, long Q, double* b_store, double* max_F, Thread& tl) {
    if (part.observed_p) throw "The joint test has no p-value scan! Hend3_Permu_MV::ScanSetsLowestP";
    const Hend3_Permu_MV& E = *part.engine;
    const long T = E._trait_num, n = E._n;
    const std::vector<long>& first = tl.first;
    const std::vector<long>& at = tl.at;
    tl.rows.resize(static_cast<size_t>(T));
    for (long a = 0; a < T; ++a) tl.rows[a] = E._Y.data() + a * n;
    double* b = b_store;
    if (r1 > r0) PermuKernel::CrossProductsRowsPart(tl.rows.data(), T, *E._order, tl.cols.data(), m, b, q, Q);
    tl.ssp.resize(static_cast<size_t>(T * T));
    double* H = tl.ssp.data();
    for (long k = 0; k < count && r1 > r0; ++k) {
        const long w = first[k + 1] - first[k];
        const long* idx = at.data() + first[k];
        const double r_full = sl.df[k];
        const double dfE = static_cast<double>(n) - r_full - E._df_absorbed;
        const double df1 = std::fabs(r_full - E._df_reduced);
        const Hend3_ST_MV::Rao rao = Hend3_ST_MV::RaoDF(dfE, df1, T);
        const bool guard = Hend3_ST_MV::RaoGuard(rao);
        tl.gathered.resize(static_cast<size_t>(T * w));
        double* g = tl.gathered.data();
        for (long r = r0; r < r1; ++r) {
            double f = 0.0;
            if (!guard) {
                const double* Br = b + r * T * m;
                for (long a = 0; a < T; ++a)
                    for (long j = 0; j < w; ++j) g[a * w + j] = Br[a * m + idx[j]];
                Hend3_ST_MV::Hypothesis(g, T, w, 0, w, sl.inv[k].data(), H);
                for (long c = 0; c < T * T; ++c) H[c] = E._SSP_Y[c] - H[c];
                f = Hend3_ST_MV::RaoF(Hend3_ST_MV::AbsDet(H, T), E._det_R, rao, T, df1);
            }
            Fold(*part.observed, k0 + k, r, f, max_F);
        }
    }
}

void PermuScan::Record(Hend3_Permu& E, double df_full) {
    std::lock_guard<std::mutex> lock(E._result_mutex);
    E._df_test = std::fabs(df_full - E._df_reduced);
    E._df_err = E.ErrorDF(df_full);
}

void PermuScan::Record(Hend3_Permu_MV& E, double df_full) {
    const double dfE = static_cast<double>(E._n) - df_full - E._df_absorbed;
    const Hend3_ST_MV::Rao rao = Hend3_ST_MV::RaoDF(dfE, std::fabs(df_full - E._df_reduced), E._trait_num);
    E.RecordTest(0.0, rao.df1_cut, 0.0, rao.df2_cut);
}

// Makes (or takes) the sets c0 .. c1 - 1 of a pass (set k0 of part first);
// false, with bad set and the failure handed to fail, when one failed.
template <class Part, class Fail>
bool PermuScan::MakeRun(Slot& sl, const Part& part, long k0, long c0, long c1, long group, long pass,
                        const Fail& fail, std::atomic<bool>& bad, Thread& tl, std::atomic<long>& widest,
                        std::atomic<long>& used) {
    static_assert(sizeof(tl.made) / sizeof(tl.made[0]) == RUN, "a run's sets");
    const auto& E = *part.engine;
    const std::function<void(long, Mat&)>* make = part.make;
    const std::function<long(long, const double**)>* given = part.given;
    const long width = part.width;
    bool ok = true;
    for (long c = c0; c < c1; ++c) {
        std::vector<const double*>& raw = sl.raw[c];
        if (given) {
            try {
                raw.resize(static_cast<size_t>(width));
                const long t = (*given)(k0 + c, raw.data());
                if (t < 0 || t > width) throw "Illegal test sets! Hend3_Permu::ScanColumnSets";
                raw.resize(static_cast<size_t>(t));
            } catch (...) {
                fail(pass, c, std::current_exception());
                bad = true;
                ok = false;
            }
            continue;
        }
        Mat& set = tl.made[c - c0];
        try {
            (*make)(k0 + c, set);
        } catch (...) {
            fail(pass, c, std::current_exception());
            bad = true;
            ok = false;
            continue;
        }
        try {
            E.CheckColumns(set, "The test column is shorter than the observations! Hend3_Permu::F_TestSets");
        } catch (...) {
            fail(pass, group + c, std::current_exception());
            bad = true;
            ok = false;
            continue;
        }
        const long t = static_cast<long>(set.size());
        raw.resize(static_cast<size_t>(t));
        const long at = sl.Claim(used, t);
        if (at >= 0) {
            // Into the slot's block; the thread's vectors are reused by its
            // next run.
            const size_t bytes = static_cast<size_t>(E._n) * sizeof(double);
            for (long j = 0; j < t; ++j) {
                double* to = sl.At(at + j);
                if (bytes) std::memcpy(to, set[static_cast<size_t>(j)].data(), bytes);
                raw[static_cast<size_t>(j)] = to;
            }
            continue;
        }
        // The block is full: the set's own vectors go to the slot, and later
        // scans take blocks for sets this wide.
        std::swap(sl.sets[c], set);
        for (long j = 0; j < t; ++j) raw[static_cast<size_t>(j)] = sl.sets[c][static_cast<size_t>(j)].data();
        for (long w = widest.load(); w < t && !widest.compare_exchange_weak(w, t);) {
        }
    }
    return ok;
}

// The columns of sets c0 .. c1 - 1 projected off the background (made sets
// in place, given ones into the slot), a column equal to one of the set
// before once.
template <class Engine>
void PermuScan::ProjectRun(Slot& sl, const Engine& E, bool given, long c0, long c1, long n, Thread& tl,
                           std::atomic<long>& used) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    std::vector<const double*>& own = tl.own;
    std::vector<double*>& dst = tl.dst;
    own.clear();
    dst.clear();
    const bool project = E._background.Size() > 0;
    for (long c = c0; c < c1; ++c) {
        const std::vector<const double*>& raw = sl.raw[c];
        std::vector<long>& same = sl.same[c];
        std::vector<const double*>& col = sl.col[c];
        std::vector<PermuKernel::SparseColumn>& sparse = sl.sparse[c];
        std::vector<const PermuKernel::SparseColumn*>& sp = sl.sp[c];
        same.assign(raw.size(), -1);
        col.resize(raw.size());
        if (sparse.size() < raw.size()) sparse.resize(raw.size());
        sp.assign(raw.size(), nullptr);
        size_t kept = 0;  // distinct columns of a given set stored past the block
        for (size_t j = 0; j < raw.size(); ++j) {
            const double* x = raw[j];
            const std::vector<const double*>& prev = sl.raw[c > c0 ? c - 1 : c];
            for (size_t e = 0; c > c0 && e < prev.size() && same[j] < 0; ++e)
                if (x == prev[e] || std::memcmp(x, prev[e], bytes) == 0) same[j] = static_cast<long>(e);
            if (same[j] >= 0) {
                col[j] = sl.col[c - 1][static_cast<size_t>(same[j])];
                sp[j] = sl.sp[c - 1][static_cast<size_t>(same[j])];
                continue;
            }
            // Kept by its entries before it is projected (in place).
            if (Sparse(E) && PermuKernel::SparseOf(x, n, sparse[j])) sp[j] = &sparse[j];
            double* out = nullptr;
            if (!given) {
                out = const_cast<double*>(x);  // the slot's own copy, projected in place
            } else if (project) {
                // Storage kept for later scans, as that of sets made.
                const long at = sl.Claim(used, 1);
                if (at >= 0) {
                    out = sl.At(at);
                } else {
                    Mat& store = sl.sets[c];
                    const size_t s = kept++;
                    if (store.size() <= s) store.resize(s + 1);
                    std::vector<double>& v = store[s];
                    if (v.size() < static_cast<size_t>(n)) v.resize(static_cast<size_t>(n));
                    out = v.data();
                }
            }
            col[j] = out ? out : x;
            if (project && sp[j]) {
                // A sparse column's projection is only summed (its Gram
                // entries): formed from its entries, the signs of its zeros
                // free.
                E._background.ProjectSparse(x, *sp[j], out);
            } else if (project) {
                own.push_back(x);
                dst.push_back(out);
            }
        }
    }
    if (!own.empty()) E._background.Project(own.data(), static_cast<long>(own.size()), dst.data());
}

// The passes of one team's parts, what each thread does in a step, and what
// failed: shared by the team of a scan (see Parts).
template <class Part>
struct PermuScan::Passes {
    const Part* parts;
    long nparts, group;
    double* max_F;
    std::exception_ptr& error;
    Buffers& buf;  // the calling thread's, named so in the team
    long n, R, blocks;
    size_t bytes;
    // The passes of the parts one after another: pass p is local pass
    // p - pass0[i] of part i = part_of[p].
    std::vector<long> pass0, part_of;
    long passes = 0, total = 0;
    // The parts prepared on the team, by the first pass of each: prep[s]
    // holds those that start with pass s, prepared in step s - 1 (step -1
    // before pass 0, while the designs of pass 0 are made).
    std::vector<std::vector<long>> prep;
    // The failure a pass by pass scan meets first: the lowest pass, within
    // it a failed preparation before a failed design before a failed test,
    // each the lowest set's (the lowest part's).
    std::mutex mutex;
    long bad_pass = 0, bad_key = 0, bad_part = 0;
    // Whether the preparation of a part that starts with a pass, the making
    // of a pass, or the test of a pass on some thread, failed: each written
    // before the barrier after which it is read.
    std::unique_ptr<std::atomic<bool>[]> prep_bad, made_bad, test_bad;
    // The columns of the slot's block each pass has claimed.
    std::unique_ptr<std::atomic<long>[]> used;
    // The rank of the last set of every part, kept when it is made (its
    // slot is reused by later passes).
    Vec last_df;

    Passes(const Part* parts, long nparts, long group, double* max_F, std::exception_ptr& error);
    void FailOf(long pass, long key, long part, std::exception_ptr e);
    void Fail(long pass, long key, std::exception_ptr e) { FailOf(pass, key, part_of[pass], e); }
    Step StepOf(long pass, long first, long pieces) const;
    void Prepare(long i);
    void TestPiece(long p, long c, long pieces, Thread& tl, long& distinct_of, long& m);
    void MakeSets(const Step& s, long run, Thread& tl);
    void InvertRun(const Step& s, Slot& made, long c0, long c1);
    long Finish(long& failed) const;
};

// What step pass of a scan makes, prepares and tests.
struct PermuScan::Step {
    long mk;       // the pass made
    bool designs;  // its designs made in this step (else in step -1)
    bool sets;     // its sets projected and inverted
    long pi, k0;   // its part, and the part's first set it makes
    long count, runs;
    const std::vector<long>* preps;  // the parts prepared, np of them
    long np, tp;                     // tp pieces of the previous pass tested
};

template <class Part>
PermuScan::Passes<Part>::Passes(const Part* parts_, long nparts_, long group_, double* max_F_,
                                std::exception_ptr& error_)
    : parts(parts_), nparts(nparts_), group(group_), max_F(max_F_), error(error_), buf(Kept()),
      n(parts_[0].engine->_n), R(parts_[0].engine->_permu_num + 1),
      blocks((parts_[0].engine->_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS),
      bytes(static_cast<size_t>(n) * sizeof(double)), pass0(static_cast<size_t>(nparts + 1), 0) {
    for (long i = 0; i < nparts; ++i) {
        const long np = (parts[i].total + group - 1) / group;
        pass0[i + 1] = pass0[i] + np;
        part_of.insert(part_of.end(), static_cast<size_t>(np), i);
        total += parts[i].total;
    }
    passes = pass0[nparts];
    bad_pass = passes;
    bad_part = nparts;
    prep.resize(static_cast<size_t>(passes + 1));
    for (long i = 0; i < nparts; ++i)
        if (parts[i].prepare) prep[static_cast<size_t>(pass0[i])].push_back(i);
    prep_bad.reset(new std::atomic<bool>[passes + 1]);
    made_bad.reset(new std::atomic<bool>[passes + 1]);
    test_bad.reset(new std::atomic<bool>[passes + 1]);
    used.reset(new std::atomic<long>[passes + 1]);
    for (long p = 0; p <= passes; ++p) {
        prep_bad[p] = made_bad[p] = test_bad[p] = false;
        used[p] = 0;
    }
    last_df.assign(static_cast<size_t>(nparts), 0.0);
}

template <class Part>
void PermuScan::Passes<Part>::FailOf(long pass, long key, long part, std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (pass < bad_pass || (pass == bad_pass && key < bad_key)) {
        bad_pass = pass;
        bad_key = key;
        bad_part = part;
        error = e;
    }
}

// Step s tests pass s - 1 and makes pass s (step -1 only makes the designs
// of pass 0, which step 0 projects and inverts), preparing the parts that
// start with pass s + 1.
template <class Part>
PermuScan::Step PermuScan::Passes<Part>::StepOf(long pass, long first, long pieces) const {
    Step s;
    s.mk = std::max(pass, 0L);
    s.designs = !(first < 0 && pass == 0);
    s.sets = pass >= 0;
    s.pi = s.mk < passes ? part_of[s.mk] : 0;
    s.k0 = s.mk < passes ? (s.mk - pass0[s.pi]) * group : 0;
    // Nothing is made for a part whose engine failed (known to all threads
    // only after the step that prepared it).
    s.count = s.mk < passes && (pass < 0 || !prep_bad[s.mk]) ? std::min(group, parts[s.pi].total - s.k0) : 0;
    s.runs = (s.count + RUN - 1) / RUN;
    s.preps = &prep[static_cast<size_t>(std::min(pass + 1, passes))];
    s.np = pass + 1 <= passes ? static_cast<long>(s.preps->size()) : 0;
    s.tp = pass > 0 ? pieces : 0;
    return s;
}

// A later part's engine, prepared while a step runs.
template <class Part>
void PermuScan::Passes<Part>::Prepare(long i) {
    try {
        (*parts[i].prepare)();
        parts[i].engine->RequirePrepared("The permutation orders are not prepared! Hend3_Permu::ScanSets");
    } catch (...) {
        FailOf(pass0[i], i - nparts - 1, i, std::current_exception());
        prep_bad[pass0[i]] = true;
    }
}

// Piece c of the blocks of orders of pass p; the thread's distinct columns
// (of pass distinct_of, m of them) found once a pass.
template <class Part>
void PermuScan::Passes<Part>::TestPiece(long p, long c, long pieces, Thread& tl, long& distinct_of, long& m) {
    const Part& part = parts[part_of[p]];
    const long pk0 = (p - pass0[part_of[p]]) * group, pcount = std::min(group, part.total - pk0);
    const Slot& sl = buf.slot[p % 2];
    const long b0 = blocks * c / pieces, b1 = blocks * (c + 1) / pieces;
    const long r0 = std::min(R, b0 * PermuKernel::ROWS), r1 = std::min(R, b1 * PermuKernel::ROWS);
    try {
        if (distinct_of != p) {
            m = Distinct(sl, pcount, bytes, tl);
            distinct_of = p;
        }
        TestPass(sl, part, pk0, pcount, m, r0, r1, c, pieces, buf.b.data(), max_F, tl);
    } catch (...) {
        Fail(p, 3 * group, std::current_exception());
        test_bad[p] = true;
    }
}

// Make, check, project and invert run number run of the sets of a step's pass.
template <class Part>
void PermuScan::Passes<Part>::MakeSets(const Step& s, long run, Thread& tl) {
    const Part& part = parts[s.pi];
    const auto& E = *part.engine;
    Slot& made = buf.slot[s.mk % 2];
    const long c0 = run * RUN, c1 = std::min(s.count, c0 + RUN);
    auto fail = [this](long pass, long key, std::exception_ptr e) { Fail(pass, key, e); };
    if (s.designs &&
        !MakeRun(made, part, s.k0, c0, c1, group, s.mk, fail, made_bad[s.mk], tl, buf.widest, used[s.mk]))
        return;
    if (!s.sets) return;
    try {
        ProjectRun(made, E, part.given != nullptr, c0, c1, n, tl, used[s.mk]);
    } catch (...) {
        Fail(s.mk, 2 * group + c0, std::current_exception());
        made_bad[s.mk] = true;
        return;
    }
    InvertRun(s, made, c0, c1);
}

// The inverses and ranks of the projected sets c0 .. c1 - 1.
template <class Part>
void PermuScan::Passes<Part>::InvertRun(const Step& s, Slot& made, long c0, long c1) {
    const Part& part = parts[s.pi];
    const auto& E = *part.engine;
    for (long c = c0; c < c1; ++c) {
        try {
            const long t = static_cast<long>(made.col[c].size());
            made.inv[c].resize(static_cast<size_t>(t * t));
            made.df[c] = Sparse(E) ? PermuKernel::InvertGramSparse(made.col[c].data(), made.sp[c].data(), t, n,
                                                                    made.inv[c].data(), Hend3_Permu::SVD_TOL,
                                                                    E._background.Size() > 0 ? &E._background
                                                                                             : nullptr)
                                   : PermuKernel::InvertGram(made.col[c].data(), t, n, made.inv[c].data(),
                                                             Hend3_Permu::SVD_TOL);
            if (s.k0 + c == part.total - 1) last_df[s.pi] = made.df[c];
        } catch (...) {
            Fail(s.mk, 2 * group + c, std::current_exception());
            made_bad[s.mk] = true;
        }
    }
}

// The scan's count, or the set the first failure met (its part in failed);
// the ranks recorded when all went well.
template <class Part>
long PermuScan::Passes<Part>::Finish(long& failed) const {
    if (error) {
        failed = bad_part;
        const long k0 = std::max(bad_pass - pass0[failed], 0L) * group;
        return bad_key >= 0 && bad_key < group ? k0 + bad_key : k0;
    }
    failed = nparts;
    for (long i = 0; i < nparts; ++i) {
        if (!parts[i].record || parts[i].total <= 0) continue;
        Record(*parts[i].engine, last_df[i]);
    }
    return total;
}

// At most this many distinct columns in the first count sets of a slot.
long PermuScan::MostDistinct(const Slot& made, long count) {
    long most = 0;
    for (long c = 0; c < count; ++c)
        for (long e : made.same[c]) most += e < 0;
    return most;
}

template <class Part>
long PermuScan::Parts(const Part* parts, long nparts, long group, double* max_F, long& failed,
                      std::exception_ptr& error) {
    if (group < 1) group = 1;
    Passes<Part> run(parts, nparts, group, max_F, error);
    if (run.passes == 0) return 0;
    const auto& lead = *parts[0].engine;
    const long rows = Rows(lead);
    const long first = run.prep[0].empty() ? 0 : -1;
    Buffers& buf = run.buf;
    long wide = buf.widest.load();
    for (long i = 0; i < nparts; ++i) wide = std::max(wide, parts[i].width);
    for (Slot& sl : buf.slot) {
        sl.Hold(group);
        sl.Room(group, wide, run.n);
    }
    long cap = static_cast<long>(buf.b.size());
    const bool team = PermuKernel::OwnTeam(
        PermuKernel::MultiplyAdds(run.n, lead._permu_num, std::min(group, run.total) * rows));
#pragma omp parallel if (team)
    {
#ifdef _OPENMP
        const long Q = omp_get_num_threads();
#else
        const long Q = 1;
#endif
        // The blocks of orders of a pass go out in pieces, a few a thread,
        // with the step's other work: no thread waits on a share of its own.
        const long pieces = Q > 1 ? std::min(run.blocks, PIECES_PER_THREAD * Q) : 1;
        Thread& tl = Own();
        long distinct_of = -1, m = 0;  // the pass whose distinct columns tl holds, their number
        for (long pass = first; pass <= run.passes; ++pass) {
            const long cap_seen = cap;  // cap changes only after the barrier below
            const Step s = run.StepOf(pass, first, pieces);
#pragma omp for schedule(dynamic, 1)
            for (long u = 0; u < s.np + s.tp + s.runs; ++u) {
                if (u < s.np)
                    run.Prepare((*s.preps)[static_cast<size_t>(u)]);
                else if (u < s.np + s.tp)
                    run.TestPiece(pass - 1, u - s.np, pieces, tl, distinct_of, m);
                else
                    run.MakeSets(s, u - s.np - s.tp, tl);
            }
            // (the barrier of the loop: the pass is made, the previous one tested)
            if (pass == run.passes) break;
            if (run.prep_bad[s.mk] || run.made_bad[s.mk] || (pass > 0 && run.test_bad[pass - 1])) break;
            if (!s.sets) continue;
            // Room for the cross products of the pass, R x rows of all its
            // columns: the same decision on every thread.
            const long most = MostDistinct(buf.slot[s.mk % 2], s.count);  // at most this many distinct columns
            if (run.R * rows * most > cap_seen) {
#pragma omp single
                {
                    buf.b.clear();  // the old products are spent: no copy
                    buf.b.resize(Whole(static_cast<size_t>(run.R * rows * most)));
                    cap = static_cast<long>(buf.b.size());
                }
            }
        }
    }
    return run.Finish(failed);
}
