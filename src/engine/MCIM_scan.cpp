// The 1D genome scan: each interval's test points, one engine per interval or
// engines that share the orders among groups of intervals with one background.
#include "engine/MCIM.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <type_traits>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "selection/SetsPerPass.h"
#include "selection/mk_slct.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

#ifdef _OPENMP
#include <omp.h>
#endif

// ---------------------------------------------------------------------------
// 1D genome scan
// ---------------------------------------------------------------------------

void MCIM::xA(Vec& x, long t, long itvl, double pos) const {
    const long g = _data->LG(itvl);
    const long m = _data->SN_to_mk(itvl);
    const double L = _data->M_dst(g, m + 1);
    _data->xA(x, t, g, m, GenetFunc::r(pos), GenetFunc::r(L - pos));
}

void MCIM::xA_inter(Vec& x, long t, long itvl, double pos) const {
    xA(x, t, itvl, pos);
    if (!_inter_code.identity()) InterCode::centre(_inter_code, x, x);
}

void MCIM::inter_product(const Vec& a, const Vec& b, const Vec* c, Vec& out) const {
    if (c)
        InterCode::product(_inter_code, a, b, *c, out);
    else
        InterCode::product(_inter_code, a, b, out);
}

void MCIM::xD(Vec&, long, long, double) const {}

void MCIM::constr_QTL_mat(long t, long itvl, double pos, Mat& X) const {
    X.resize(1);
    xA(X[0], t, itvl, pos);
}

bool MCIM::sparse_QTL_set(long, long, double, const Hend3_Permu&, Hend3_Permu::SparseSets&) const { return false; }

bool MCIM::QTL_sets_by_entries(long, long) const { return false; }

void MCIM::init_F_1D(long t) {
    LVec itvls(_candi_itvl);
    std::stable_sort(itvls.begin(), itvls.end());
    itvls.erase(std::unique(itvls.begin(), itvls.end()), itvls.end());
    _itvl_1D[t].clear();
    _pos_1D[t].clear();
    Vec grid;
    for (long itvl : itvls) {
        const long g = _data->LG(itvl);
        ScanFunc::grid_points(_data->M_dst(g, _data->SN_to_mk(itvl) + 1), g_wk_spd, grid);
        for (double p : grid) {
            _itvl_1D[t].push_back(itvl);
            _pos_1D[t].push_back(p);
        }
    }
    _F_1D[t].assign(_itvl_1D[t].size(), 0.0);
}

void MCIM::scan_itvl_item(long t, long itvl, std::vector<LVec>& orders, Hend3_ST*& test, ScanItem& item) {
    std::unique_ptr<Hend3_ST> owned(test);
    test = nullptr;
    const long g = _data->LG(itvl);
    const long m = _data->SN_to_mk(itvl);
    const double L = _data->M_dst(g, m + 1);

    push_cofactors(t, itvl, *owned);
    // Every permutation engine (single or joint) takes the shared table and
    // tests the points of an interval in groups.
    const bool permu = _permu_num >= 1 && owned->PermuNum() >= 1;
    if (permu && _permu_table) {
        owned->PrepareF_Test(table_of_side(_data->locus_side(itvl)));
    } else if (_permu_num >= 1) {
        owned->PrepareF_Test(orders);
    } else {
        owned->PrepareF_Test();
    }

    // First test point of the interval: the list is ascending by interval.
    const LVec& pts = _itvl_1D[t];
    const std::size_t first =
        static_cast<std::size_t>(std::lower_bound(pts.begin(), pts.end(), itvl) - pts.begin());
    Vec& F_prof = _F_1D[t];

    Mat X;
    Vec Fs;
    if (_permu_num >= 1) {
        item.max_F.assign(static_cast<std::size_t>(_permu_num), 0.0);
    } else {
        item.p.reserve(static_cast<std::size_t>(std::upper_bound(pts.begin(), pts.end(), itvl) - pts.begin()) - first);
    }
    if (permu) {
        // The test points go to the engine in groups, each tested in one pass
        // over the permutation orders; the designs and F rows are the
        // thread's, reused from interval to interval.
        const long GROUP = 32;
        thread_local std::vector<Mat> sets;
        thread_local Mat Fk;
        if (sets.size() < static_cast<std::size_t>(GROUP)) sets.resize(GROUP);
        if (Fk.size() < static_cast<std::size_t>(GROUP)) Fk.resize(GROUP);
        std::size_t k = first;
        double pos = 0.0;
        while (pos < L) {
            long count = 0;
            for (; count < GROUP && pos < L; pos += g_wk_spd, ++count) constr_QTL_mat(t, itvl, pos, sets[count]);
            owned->F_TestSets(count, sets, Fk);
            double* mx = item.max_F.data();
            for (long c = 0; c < count; ++c, ++k) {
                const Vec& Fs_c = Fk[c];
                F_prof[k] = Fs_c[0];
                const double* f = Fs_c.data() + 1;
                for (long j = 0; j < _permu_num; ++j) mx[j] = std::max(mx[j], f[j]);
            }
        }
        owned->DF(item.df1, item.df2);
        return;
    }
    std::size_t k = first;
    for (double pos = 0.0; pos < L; pos += g_wk_spd, ++k) {
        constr_QTL_mat(t, itvl, pos, X);
        if (_permu_num < 1) {
            double F = 0.0;
            const double p = owned->F_Test(X, F, true);
            F_prof[k] = F;
            item.p.push_back(p);
        } else {
            owned->F_Test(X, Fs, true);  // the form that keeps no pending copy of X
            F_prof[k] = Fs[0];
            double* mx = item.max_F.data();
            const double* f = Fs.data() + 1;
            for (long j = 0; j < _permu_num; ++j) mx[j] = std::max(mx[j], f[j]);
        }
    }
    owned->DF(item.df1, item.df2);
}

void MCIM::scan_itvl(long t, long itvl, std::vector<LVec>& orders, Hend3_ST*& test) {
    ScanItem item;
    scan_itvl_item(t, itvl, orders, test, item);
}

void MCIM::scan_1D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_1D.assign(T, Vec());
    _itvl_1D.assign(T, LVec());
    _pos_1D.assign(T, Vec());
    _df1_1D.assign(T, 0.0);
    _df2_1D.assign(T, 0.0);
    if (_permu_num >= 1) {
        _max_F_1D.assign(T, Vec(static_cast<std::size_t>(_permu_num), 0.0));
    } else {
        _p_1D.assign(T, Vec());
    }
    // Two locus sides: every class of test keeps its maxima (the pair
    // scans fill theirs later).
    _max_F_class.assign(T, std::vector<Vec>());
    _crt_F_class.assign(T, Vec());
    if (_permu_num >= 1 && _mk_slct && _mk_slct->two_sides())
        for (std::vector<Vec>& by : _max_F_class)
            by.assign(static_cast<std::size_t>(mk_slct::TEST_CLASSES), Vec(static_cast<std::size_t>(_permu_num), 0.0));

    const long N = static_cast<long>(_candi_itvl.size());
    for (long t = 0; t < _trait_num; ++t) {
        ScanTests scan;
        prepare_scan(t, N, scan, std::min(N, 1L));
        init_F_1D(t);

        announce_threads();

        if (_permu_num >= 1 && _permu_table && scan.tests[0]->PermuNum() >= 1) {
            std::unique_ptr<Hend3_ST> probe(scan.tests[0]);
            scan.tests[0] = nullptr;
            scan_1D_shared(t, std::move(probe));
            continue;
        }
        // One engine per interval.
        {
            OmpGuard guard;
#pragma omp parallel for schedule(static) if (N > 2)
            for (long i = 1; i < N; ++i) guard.run(i, [&] { scan.tests[i] = init_Hend3(t, _permu_num); });
            guard.rethrow();
        }

        if (_permu_num < 1) _p_1D[t].reserve(_F_1D[t].size());
        Vec none;
        // Intervals differ in their test points: handed out one by one, so no
        // thread waits on a share of long ones.
        run_scan_items(
            N, true, [&](long i, ScanItem& item) { scan_itvl_item(t, _candi_itvl[i], scan.orders, scan.tests[i], item); },
            _permu_num >= 1 ? _max_F_1D[t] : none, _permu_num >= 1 ? none : _p_1D[t], _df1_1D[t], _df2_1D[t]);
    }
}

// One trait's 1D scan on engines that share the orders, step by step (see
// scan_1D_shared).
struct MCIM::Shared1D {
    // Intervals with one background, in scan order.
    struct Group {
        long side = 0;
        bool cofactors = false;
        LVec used;
        LVec items;
    };
    // A test point: its work item, its interval, its position and its place
    // in the profile.
    struct Point {
        long item;
        long itvl;
        double pos;
        std::size_t k;
    };
    MCIM& M;
    const long t, N, n;
    // Two locus sides: each side's maxima apart (classes 0 and 1), the
    // scan's the larger of them.
    const bool sides;
    std::vector<Group> groups;
    std::vector<Point> points;  // of the group scanned
    std::vector<Mat> sets;
    Mat Fk;
    // A failure is the one a scan item by item would meet first: that of
    // the lowest item (within a group of tests, of its first item); items
    // after it are not tested.
    long failed;
    std::exception_ptr failure;

    Shared1D(MCIM& m, long t_, long n_)
        : M(m), t(t_), N(static_cast<long>(m._candi_itvl.size())), n(n_),
          sides(t_ < static_cast<long>(m._max_F_class.size()) && !m._max_F_class[t_].empty()), failed(N) {}
    void fail(long item, std::exception_ptr e) {
        if (item < failed) {
            failed = item;
            failure = e;
        }
    }
    void group_intervals();
    bool together(std::unique_ptr<Hend3_ST>& probe);
    void scan_group(std::size_t g, std::unique_ptr<Hend3_ST>& probe);
    void points_of(const Group& grp);
    bool first_design(long& width, long& group);
    bool scan_on_team(Hend3_ST& H, long group, Vec& fold_to, bool last);
    void scan_by_sets(Hend3_ST& H, long width, long group, Vec& fold_to, bool last);
    bool make_designs(long p0, long count, bool team);
    bool make_each(long p0, long count, bool team, long run, const std::function<void(long, const Point&)>& make);
    void last_df(std::unique_ptr<Hend3_ST>& H, const Group& grp);
    // With many environments: the points' designs by their entries.
    bool by_entries = false;
    void scan_entries(Hend3_Permu& H, Vec& fold_to, bool last);
    // The sets of scan_entries, kept from group to group of the scan and let
    // go with it (the team's threads make them in place).
    std::vector<Hend3_Permu::SparseSets> one_kept = std::vector<Hend3_Permu::SparseSets>(1);
    std::vector<Mat> dense_kept = std::vector<Mat>(1);
    Hend3_Permu::SparseSets all_kept;
};

// The intervals by background, the groups in order of their first interval
// and each group's intervals in scan order.
void MCIM::Shared1D::group_intervals() {
    LVec used;
    for (long i = 0; i < N; ++i) {
        const long itvl = M._candi_itvl[static_cast<std::size_t>(i)];
        const long side = M._data->locus_side(itvl);
        const bool cofactors = M._mk_slct->cofactors_of(t, itvl, used);
        auto same = [&](const Group& g) { return g.side == side && g.cofactors == cofactors && g.used == used; };
        auto it = std::find_if(groups.begin(), groups.end(), same);
        if (it == groups.end()) {
            groups.push_back(Group{side, cofactors, used, {}});
            it = groups.end() - 1;
        }
        it->items.push_back(i);
    }
}

// All groups on one team where every one has test points of one width on a
// scan engine; anything else, or any failure, scans them group by group,
// from the start (that order decides which failure is reported). Their
// engines are alive together then: only while their copies of the
// background columns stay small.
bool MCIM::Shared1D::together(std::unique_ptr<Hend3_ST>& probe) {
    double background_bytes = 0.0;
    for (const Group& grp : groups)
        background_bytes += static_cast<double>(grp.used.size() + 4) * static_cast<double>(n) * 2.0 * sizeof(double);
    constexpr double TOGETHER_BYTES = 64.0 * (1 << 20);
    return !sides && background_bytes <= TOGETHER_BYTES &&
           M.scan_groups_together(t, groups.size(), [&](std::size_t g) -> const LVec& { return groups[g].items; },
                                  [&](std::size_t g) { return groups[g].side; }, probe);
}

// Group g's test points on its own engine (probe's for the first group).
void MCIM::Shared1D::scan_group(std::size_t g, std::unique_ptr<Hend3_ST>& probe) {
    const Group& grp = groups[g];
    if (grp.items.front() >= failed) return;
    // The maxima this group folds into: its side's where sides are apart.
    Vec& fold_to = sides ? M._max_F_class[t][grp.side != 0 ? 1 : 0] : M._max_F_1D[t];
    points_of(grp);
    // The background columns must stay in place while the engine is in use.
    std::unique_ptr<Hend3_ST> H;
    try {
        if (g == 0 && probe) H = std::move(probe);
        M.prepare_background(t, H, M._candi_itvl[static_cast<std::size_t>(grp.items.front())], grp.side);
    } catch (...) {
        fail(grp.items.front(), std::current_exception());
        return;
    }
    // The last item's degrees of freedom are the scan's: those of its last
    // point, the last set of its group.
    const bool last = grp.items.back() == N - 1;
    long width = 1, group = 1;
    if (by_entries && !points.empty()) {
        scan_entries(static_cast<Hend3_Permu&>(*H), fold_to, last);
    } else if (!points.empty() && !first_design(width, group)) {
        return;
    } else if (H->Scans()) {
        if (!points.empty() && !scan_on_team(*H, group, fold_to, last)) return;
    } else {
        scan_by_sets(*H, width, group, fold_to, last);
    }
    if (!last || failed < N) return;
    last_df(H, grp);
}

void MCIM::Shared1D::points_of(const Group& grp) {
    const LVec& pts = M._itvl_1D[t];
    points.clear();
    for (long i : grp.items) {
        const long itvl = M._candi_itvl[static_cast<std::size_t>(i)];
        const double L = M._data->M_dst(M._data->LG(itvl), M._data->SN_to_mk(itvl) + 1);
        std::size_t k = static_cast<std::size_t>(std::lower_bound(pts.begin(), pts.end(), itvl) - pts.begin());
        for (double pos = 0.0; pos < L; pos += g_wk_spd, ++k) points.push_back(Point{i, itvl, pos, k});
    }
}

// The first point's design (sets[0]), which sets the width of a pass and
// the points a pass takes; false when it failed.
bool MCIM::Shared1D::first_design(long& width, long& group) {
    if (sets.empty()) sets.resize(1);
    try {
        M.constr_QTL_mat(t, points[0].itvl, points[0].pos, sets[0]);
    } catch (...) {
        fail(points[0].item, std::current_exception());
        return false;
    }
    width = std::max(1L, static_cast<long>(sets[0].size()));
    group = std::max(1L, PermuKernel::ColumnsPerCall(n) / width);
    return true;
}

// The whole group on one team: the designs are made while the orders are
// read (see Hend3_Permu::ScanSets). False when a point failed.
bool MCIM::Shared1D::scan_on_team(Hend3_ST& H, long group, Vec& fold_to, bool last) {
    Vec& F_prof = M._F_1D[t];
    std::exception_ptr error;
    const long at = H.ScanSets(
        static_cast<long>(points.size()), group,
        [&](long k, Mat& set) {
            const Point& q = points[static_cast<std::size_t>(k)];
            M.constr_QTL_mat(t, q.itvl, q.pos, set);
        },
        [&](long k, double F) { F_prof[points[static_cast<std::size_t>(k)].k] = F; }, fold_to.data(), last, error);
    if (error) {
        fail(points[static_cast<std::size_t>(at)].item, error);
        return false;
    }
    return true;
}

// Other engines: a group of points at a time.
void MCIM::Shared1D::scan_by_sets(Hend3_ST& H, long width, long group, Vec& fold_to, bool last) {
    Vec& F_prof = M._F_1D[t];
    const long P = static_cast<long>(points.size()), permu_num = M._permu_num;
    for (long p0 = 0; p0 < P && points[static_cast<std::size_t>(p0)].item < failed; p0 += group) {
        if (p0 == 0) {
            if (static_cast<long>(sets.size()) < group) sets.resize(static_cast<std::size_t>(group));
            if (static_cast<long>(Fk.size()) < group) Fk.resize(static_cast<std::size_t>(group));
        }
        const long count = std::min(group, P - p0);
        // The steps of a group share the decision of its pass over the orders.
        const bool team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(n, permu_num, count * width));
        if (!make_designs(p0, count, team)) break;
        try {
            H.F_TestSetsInPlace(count, sets, Fk, last && p0 + count == P);
        } catch (...) {
            fail(points[static_cast<std::size_t>(p0)].item, std::current_exception());
            break;
        }
        for (long c = 0; c < count; ++c) F_prof[points[static_cast<std::size_t>(p0 + c)].k] = Fk[c][0];
        // The largest F of every order: the same whatever the grouping.
        const long runs = team ? PermuKernel::TeamSize() : 1;
        ForEachItem(team, runs, 1, [&](long r) {
            const long q0 = permu_num * r / runs, q1 = permu_num * (r + 1) / runs;
            for (long c = 0; c < count; ++c) {
                const double* f = Fk[static_cast<std::size_t>(c)].data() + 1;
                for (long q = q0; q < q1; ++q) fold_to[q] = std::max(fold_to[q], f[q]);
            }
        });
    }
}

// The designs of points p0 .. p0 + count - 1 into sets (the first point's
// made by first_design); false, the lowest failure handed on, when one failed.
bool MCIM::Shared1D::make_designs(long p0, long count, bool team) {
    return make_each(p0, count, team, 4, [&](long c, const Point& q) {
        M.constr_QTL_mat(t, q.itvl, q.pos, sets[static_cast<std::size_t>(c)]);
    });
}

// make(c, point) for the points p0 .. p0 + count - 1 but the scan's first
// (made before); false, the lowest failure handed on, when one failed.
bool MCIM::Shared1D::make_each(long p0, long count, bool team, long run,
                               const std::function<void(long, const Point&)>& make) {
    std::mutex mutex;
    long bad = count;
    std::exception_ptr bad_error;
    ForEachItem(team, count, run, [&](long c) {
        if (p0 + c == 0) return;  // made above
        try {
            make(c, points[static_cast<std::size_t>(p0 + c)]);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (c < bad) {
                bad = c;
                bad_error = std::current_exception();
            }
        }
    });
    if (bad < count) {
        fail(points[static_cast<std::size_t>(p0 + bad)].item, bad_error);
        return false;
    }
    return true;
}

// The group's points with designs mostly of zeros (a locus's code in each of
// many environments): each kept by its entries, the inverse of its Gram
// matrix and its rank, never as record x E dense columns, and many tested in
// one pass over the orders. A point whose columns are not all kept so is
// tested dense. Every F is the one of F_TestSets, whatever the path: the
// values of the scan of dense designs, bit for bit.
void MCIM::Shared1D::scan_entries(Hend3_Permu& H, Vec& fold_to, bool last) {
    const long P = static_cast<long>(points.size()), R = M._permu_num;
    Vec& F_prof = M._F_1D[t];
    // The threads' sets are made side by side. Passes of more than
    // KEPT_BYTES of sets leave nothing of theirs kept for the next group.
    constexpr double KEPT_BYTES = 16.0 * (1 << 20);
    std::vector<Hend3_Permu::SparseSets>& one = one_kept;
    std::vector<Mat>& dense = dense_kept;
    Hend3_Permu::SparseSets& all = all_kept;
    std::vector<char> kept;
    std::vector<const Vec*> row;
    all.Clear();
    // The first point's set, made alone, sizes the passes.
    char first_kept = 0;
    try {
        one[0].Clear();
        first_kept = M.sparse_QTL_set(t, points[0].itvl, points[0].pos, H, one[0]) ? 1 : 0;
        if (!first_kept) M.constr_QTL_mat(t, points[0].itvl, points[0].pos, dense[0]);
    } catch (...) {
        fail(points[0].item, std::current_exception());
        return;
    }
    const double bytes = std::max(first_kept ? one[0].bytes : static_cast<double>(n) * 8.0, 1.0);
    const long group = SetsPerPass(bytes, P, n, R);
    struct Release {
        bool big;
        std::vector<Hend3_Permu::SparseSets>& one;
        std::vector<Mat>& dense;
        Hend3_Permu::SparseSets& all;
        ~Release() {
            if (!big) return;
            one = std::vector<Hend3_Permu::SparseSets>(1);
            dense = std::vector<Mat>(1);
            all = Hend3_Permu::SparseSets();
        }
    } release{static_cast<double>(group) * bytes > KEPT_BYTES, one, dense, all};
    for (long p0 = 0; p0 < P; p0 += group) {
        const long count = std::min(group, P - p0);
        if (static_cast<long>(one.size()) < count) {
            one.resize(static_cast<std::size_t>(count));
            dense.resize(static_cast<std::size_t>(count));
        }
        kept.assign(static_cast<std::size_t>(count), 0);
        if (p0 == 0) kept[0] = first_kept;
        const double work = static_cast<double>(count) * static_cast<double>(n) * 64.0;
        const bool made = make_each(p0, count, count > 1 && PermuKernel::OwnTeam(work), 1, [&](long c, const Point& q) {
            Hend3_Permu::SparseSets& s = one[static_cast<std::size_t>(c)];
            s.Clear();
            kept[static_cast<std::size_t>(c)] = M.sparse_QTL_set(t, q.itvl, q.pos, H, s) ? 1 : 0;
            if (!kept[static_cast<std::size_t>(c)]) M.constr_QTL_mat(t, q.itvl, q.pos, dense[static_cast<std::size_t>(c)]);
        });
        if (!made) return;
        // The degrees of freedom are those of the group's last point.
        try {
            H.F_TestKeptSets(count, kept, one, dense, all, last && p0 + count == P, row);
        } catch (...) {
            all.Clear();
            fail(points[static_cast<std::size_t>(p0)].item, std::current_exception());
            return;
        }
        // Folded in order of the points, as the scan folds them.
        for (long c = 0; c < count; ++c) {
            const double* f = row[static_cast<std::size_t>(c)]->data();
            F_prof[points[static_cast<std::size_t>(p0 + c)].k] = f[0];
            for (long q = 0; q < R; ++q) fold_to[q] = std::max(fold_to[q], f[q + 1]);
        }
    }
}

// The scan's degrees of freedom, from the last group's engine.
void MCIM::Shared1D::last_df(std::unique_ptr<Hend3_ST>& H, const Group& grp) {
    const long itvl = M._candi_itvl[static_cast<std::size_t>(N - 1)];
    try {
        if (points.empty() || points.back().itvl != itvl) {
            // The last interval has no test point: the degrees of freedom
            // of an engine that tested nothing, as its own engine's.
            H.reset();
            M.prepare_background(t, H, itvl, grp.side);
        }
        H->DF(M._df1_1D[t], M._df2_1D[t]);
    } catch (...) {
        fail(N - 1, std::current_exception());
    }
}

void MCIM::scan_1D_shared(long t, std::unique_ptr<Hend3_ST> probe) {
    Shared1D scan(*this, t, probe->Get_n());
    scan.group_intervals();
    scan.by_entries = dynamic_cast<Hend3_Permu*>(probe.get()) && QTL_sets_by_entries(t, scan.n);
    if (!scan.by_entries && scan.together(probe)) return;
    for (std::size_t g = 0; g < scan.groups.size(); ++g) scan.scan_group(g, probe);
    if (scan.failure) std::rethrow_exception(scan.failure);
    Vec& max_F = _max_F_1D[t];
    if (scan.sides)
        for (long c = 0; c < 2; ++c)
            for (long q = 0; q < _permu_num; ++q) max_F[q] = std::max(max_F[q], _max_F_class[t][c][q]);
}

void MCIM::push_cofactors(long t, long itvl, Hend3_ST& H) const {
    // A design kept by its entries (many environments) is read there.
    thread_local std::vector<const Mat*> designs;
    thread_local std::vector<const std::vector<PermuKernel::SparseColumn>*> entries;
    if (!_mk_slct->cofactor_designs(t, itvl, designs, &entries)) return;
    for (std::size_t k = 0; k < designs.size(); ++k) {
        if (entries[k])
            H.PushBackX(*entries[k]);
        else
            H.PushBackX(*designs[k]);
    }
}

void MCIM::prepare_background(long t, std::unique_ptr<Hend3_ST>& H, long itvl, long side) {
    if (!H) H.reset(init_Hend3(t, _permu_num));
    push_cofactors(t, itvl, *H);
    H->PrepareF_Test(table_of_side(side));
}

bool MCIM::scan_groups_together(long t, std::size_t ngroups, const std::function<const LVec&(std::size_t)>& items_of,
                                const std::function<long(std::size_t)>& side_of, std::unique_ptr<Hend3_ST>& probe) {
    if (ngroups < 2) return false;
    const long N = static_cast<long>(_candi_itvl.size());
    const LVec& pts = _itvl_1D[t];
    Vec& F_prof = _F_1D[t];
    Vec& max_F = _max_F_1D[t];
    struct Point {
        long itvl;
        double pos;
        std::size_t k;
    };
    struct Part {
        std::unique_ptr<Hend3_ST> H;
        std::vector<Point> points;
        std::function<void(long, Mat&)> make;
        std::function<void(long, double)> observed;
        std::function<void()> prepare;
    };
    std::vector<Part> parts(ngroups);
    const Vec kept_max = max_F;
    long group = 0, last = -1;
    try {
        for (std::size_t g = 0; g < ngroups; ++g) {
            for (long i : items_of(g)) {
                const long itvl = _candi_itvl[static_cast<std::size_t>(i)];
                const double L = _data->M_dst(_data->LG(itvl), _data->SN_to_mk(itvl) + 1);
                std::size_t k =
                    static_cast<std::size_t>(std::lower_bound(pts.begin(), pts.end(), itvl) - pts.begin());
                for (double pos = 0.0; pos < L; pos += g_wk_spd, ++k) parts[g].points.push_back(Point{itvl, pos, k});
            }
            if (parts[g].points.empty()) return false;
        }
        parts[0].H = std::move(probe);
        // The engines are independent of each other: made side by side, and
        // prepared on the scan's team (a group's background while the groups
        // before it are scanned). Each group's first design sets the width
        // of its passes.
        std::vector<long> widths(ngroups, 0);
        OmpGuard guard;
#pragma omp parallel for schedule(dynamic, 1)
        for (std::size_t g = 0; g < ngroups; ++g)
            guard.run(static_cast<long>(g), [&] {
                Part& part = parts[g];
                if (!part.H) part.H.reset(init_Hend3(t, _permu_num));
                Mat first;
                constr_QTL_mat(t, part.points[0].itvl, part.points[0].pos, first);
                widths[g] = std::max(1L, static_cast<long>(first.size()));
            });
        if (guard.failed()) return false;
        for (std::size_t g = 0; g < ngroups; ++g) {
            Part& part = parts[g];
            const long itvl = _candi_itvl[static_cast<std::size_t>(items_of(g).front())];
            const long side = side_of(g);
            part.prepare = [this, t, &part, itvl, side] { prepare_background(t, part.H, itvl, side); };
        }
        // The single-trait and the joint engines run their parts alike.
        auto run_parts = [&](auto* kind) {
            using Engine = std::remove_pointer_t<decltype(kind)>;
            std::vector<typename Engine::ScanPart> scans(ngroups);
            for (std::size_t g = 0; g < ngroups; ++g) {
                Part& part = parts[g];
                Engine* scan = dynamic_cast<Engine*>(part.H.get());
                if (!scan) return false;
                const long own = std::max(1L, PermuKernel::ColumnsPerCall(part.H->Get_n()) / widths[g]);
                if (g > 0 && own != group) return false;
                group = own;
                const std::vector<Point>& points = part.points;
                part.make = [this, t, &points](long k, Mat& set) {
                    const Point& q = points[static_cast<std::size_t>(k)];
                    constr_QTL_mat(t, q.itvl, q.pos, set);
                };
                part.observed = [&F_prof, &points](long k, double F) {
                    F_prof[points[static_cast<std::size_t>(k)].k] = F;
                };
                typename Engine::ScanPart& sp = scans[g];
                sp.engine = scan;
                sp.total = static_cast<long>(points.size());
                sp.make = &part.make;
                sp.observed = &part.observed;
                sp.prepare = &part.prepare;
                // The last item's degrees of freedom are the scan's: those of
                // its last point, the last set of its group.
                sp.record = items_of(g).back() == N - 1;
                if (sp.record) last = static_cast<long>(g);
            }
            long failed = 0;
            std::exception_ptr error;
            Engine::ScanSetsOfParts(scans, group, max_F.data(), failed, error);
            return !error;
        };
        const bool joint = dynamic_cast<Hend3_Permu_MV*>(parts[0].H.get()) != nullptr;
        const bool ran =
            joint ? run_parts(static_cast<Hend3_Permu_MV*>(nullptr)) : run_parts(static_cast<Hend3_Permu*>(nullptr));
        if (!ran) {
            max_F = kept_max;
            return false;
        }
        if (last >= 0) {
            const long itvl = _candi_itvl[static_cast<std::size_t>(N - 1)];
            Part& part = parts[static_cast<std::size_t>(last)];
            if (part.points.back().itvl != itvl) {
                // The last interval has no test point: the degrees of freedom
                // of an engine that tested nothing, as its own engine's.
                part.H.reset();
                prepare_background(t, part.H, itvl, side_of(static_cast<std::size_t>(last)));
            }
            part.H->DF(_df1_1D[t], _df2_1D[t]);
        }
    } catch (...) {
        max_F = kept_max;
        return false;
    }
    return true;
}

MCIM::ScanTests::~ScanTests() {
    for (Hend3_ST* h : tests) delete h;
}

void MCIM::prepare_scan(long t, long N, ScanTests& scan) { prepare_scan(t, N, scan, N); }

void MCIM::prepare_scan(long t, long N, ScanTests& scan, long made) {
    scan.tests.assign(static_cast<std::size_t>(N), nullptr);
    // Each engine copies the trait's observations and background columns:
    // made on the threads, each into its own slot (the destructor of scan
    // deletes those made before a failure).
    made = std::min(made, N);
    OmpGuard guard;
#pragma omp parallel for schedule(static) if (made > 1)
    for (long i = 0; i < made; ++i) guard.run(i, [&] { scan.tests[i] = init_Hend3(t, _permu_num); });
    guard.rethrow();
    scan.orders.clear();
    if (_permu_num >= 1) {
        // One checked table of the orders for the engines of every item: the
        // selection's, drawn once per trait.
        _permu_table = N > 0 && _mk_slct ? _mk_slct->permu_table(t, _permu_num, scan.tests[0]->Get_n()) : nullptr;
        // Without it the items take the orders themselves (and refuse bad ones).
        if (!_permu_table && N > 0) _data->GenertPermuSeq(t, scan.orders, _permu_num);
        _side_permu_table = N > 0 && _mk_slct && _mk_slct->two_sides()
                                ? _mk_slct->side_table(t, _permu_num, scan.tests[0]->Get_n())
                                : nullptr;
        _cross_permu_table = _side_permu_table ? _mk_slct->cross_table(t, _permu_num, scan.tests[0]->Get_n()) : nullptr;
        if (N > 0 && _mk_slct && _mk_slct->two_sides() &&
            (!_permu_table || !_side_permu_table || scan.tests[0]->PermuNum() < 1))
            throw "The permutation orders of the pathogen isolates can not be tested! MCIM::prepare_scan";
    }
}

void MCIM::announce_threads() {
    if (g_Threads != 0) {
#ifdef _OPENMP
        omp_set_num_threads(g_Threads);
#endif
        std::cout << "Using " << g_Threads << " threads ......\n\n";
    } else {
        std::cout << "Using the maximum threads ......\n\n";
    }
    std::cout.flush();
}

void MCIM::merge_scan_items(const std::vector<ScanItem>& items, Vec& max_F, Vec& p, double& df1, double& df2,
                            std::vector<Vec>* by_class) const {
    // In work-item order: the result does not depend on the threads.
    if (_permu_num >= 1) {
        for (const ScanItem& it : items) {
            for (long j = 0; j < _permu_num; ++j) max_F[j] = std::max(max_F[j], it.max_F[j]);
            if (!by_class || it.cls < 0 || it.cls >= static_cast<long>(by_class->size())) continue;
            Vec& to = (*by_class)[static_cast<std::size_t>(it.cls)];
            to.resize(static_cast<std::size_t>(_permu_num), 0.0);
            for (long j = 0; j < _permu_num; ++j) to[j] = std::max(to[j], it.max_F[j]);
        }
    } else {
        for (const ScanItem& it : items) p.insert(p.end(), it.p.begin(), it.p.end());
    }
    if (!items.empty()) {
        df1 = items.back().df1;
        df2 = items.back().df2;
    }
}

void MCIM::run_scan_items(long N, bool dynamic, const std::function<void(long, ScanItem&)>& run, Vec& max_F, Vec& p,
                          double& df1, double& df2, std::vector<Vec>* by_class,
                          const std::vector<long>* first) const {
    std::vector<ScanItem> items(static_cast<std::size_t>(N));
    OmpGuard guard;
    if (first && static_cast<long>(first->size()) != N) throw "The order of the scan items is not theirs! MCIM::run_scan_items";
    if (dynamic) {
#pragma omp parallel for schedule(dynamic, 1)
        for (long k = 0; k < N; ++k) {
            const long m = first ? (*first)[static_cast<std::size_t>(k)] : k;
            guard.run(m, [&] { run(m, items[m]); });
        }
    } else {
#pragma omp parallel for schedule(static)
        for (long m = 0; m < N; ++m) guard.run(m, [&] { run(m, items[m]); });
    }
    guard.rethrow();
    merge_scan_items(items, max_F, p, df1, df2, by_class);
}
