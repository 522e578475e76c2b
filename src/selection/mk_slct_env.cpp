// The selector's designs and tests when records lie in environments: the
// interval columns by environment blocks, held back or gathered sparse, and
// the interval tests that read them.
#include "selection/mk_slct.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "common/MatFunc.h"
#include "common/OmpGuard.h"
#include "selection/SetsPerPass.h"
#include "stats/BackgroundModel.h"
#include "stats/EnvBlockFit.h"
#include "stats/Hend3_ST.h"
#include "stats/Hend3_Permu.h"
#include "stats/PermuKernel.h"

namespace {
// The environment designs held back by mk_slct::env_design on this thread.
struct EnvHeld {
    bool on = false;
    bool hit = false;
    std::vector<std::vector<double>> X;
};
thread_local EnvHeld env_held_now;
}  // namespace

std::vector<std::vector<double>>* mk_slct::env_held() {
    if (!env_held_now.on) return nullptr;
    env_held_now.hit = true;
    return &env_held_now.X;
}

bool mk_slct::env_held_design(std::vector<std::vector<double>>& M, std::vector<std::vector<double>>& X,
                              const std::function<void(std::vector<std::vector<double>>&)>& make) {
    EnvHeld& held = env_held_now;
    held.on = true;
    held.hit = false;
    std::swap(held.X, X);  // the caller's storage reused
    try {
        make(M);
    } catch (...) {
        held.on = false;
        std::swap(held.X, X);
        throw;
    }
    held.on = false;
    std::swap(held.X, X);
    return held.hit;
}

bool mk_slct::env_design(long t, const Hend3_Permu& H, Hend3_Permu::SparseSets& sets,
                         std::vector<std::vector<double>>& M,
                         const std::function<void(std::vector<std::vector<double>>&)>& make) const {
    thread_local std::vector<std::vector<double>> X;
    if (!env_held_design(M, X, make)) return false;
    if (env_sparse_set(t, X, H, sets)) return true;
    MatFunc::inter_coeff(_env_X[t], X, M);
    return false;
}

bool mk_slct::env_blocks(long t) const {
    const std::size_t T = static_cast<std::size_t>(t);
    if (!single_trait_tests() || _env_num < 2 || T >= _env_X.size() || T >= _env_rows.size() || _env_X[T].size() < 2)
        return false;
    const long n = static_cast<long>(_y[T].size());
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (const std::vector<long>& rows : _env_rows[T]) {
        long in = 0;
        for (long i : rows) {
            if (i < 0 || i >= n) continue;
            if (seen[static_cast<std::size_t>(i)]) return false;
            seen[static_cast<std::size_t>(i)] = 1;
            ++in;
        }
        if (8 * in > n) return false;
    }
    return true;
}

EnvBlockFit mk_slct::env_block_fit(long t) const {
    const std::size_t T = static_cast<std::size_t>(t);
    EnvBlockFit fit(_y[T], _env_rows[T], _env_vals[T]);
    BackgroundModel::groups({_y, _miu_X, _cof_X, _block_X, _env_X, _cof_num, _rep_num, _env_num}, t,
                            [&](const std::vector<std::vector<double>>& g) {
                                for (const std::vector<double>& x : g) fit.AddBackground(x);
                            });
    return fit;
}

double mk_slct::env_block_p(const EnvBlockFit& fit, const std::vector<long>& full, double ssm0, double df0) {
    // The test of the F-test engine (Hend3_ST::FullModelTest) from the fits'
    // sums of squares and ranks.
    double ssm = 0.0, df = 0.0, F = 0.0;
    fit.Fit(full, ssm, df);
    return Hend3_ST::PartialP(std::fabs(ssm - ssm0), std::fabs(df - df0), std::fabs(fit.SSY() - ssm),
                              static_cast<double>(fit.Size()) - df, F);
}

std::vector<long> mk_slct::env_block_stepwise(long t, double level) const {
    const std::size_t T = static_cast<std::size_t>(t);
    EnvBlockFit fit = env_block_fit(t);
    for (const std::vector<std::vector<double>>& X : _itvl_flanks[T]) fit.AddCandidate(X);
    std::vector<long> model, full;
    double ssm0 = 0.0, df0 = 0.0;
    Hend3_ST::StepTests tests;
    tests.prepare = [&](const std::vector<long>& m) {
        model = m;
        fit.Fit(model, ssm0, df0);
    };
    tests.p = [&](long c) {
        full = model;
        full.push_back(c);
        return env_block_p(fit, full, ssm0, df0);
    };
    return Hend3_ST::Stepwise(static_cast<long>(_itvl_flanks[T].size()), tests, level, level, false);
}

bool mk_slct::env_sparse_set(long t, const std::vector<std::vector<double>>& X, const Hend3_Permu& H,
                             Hend3_Permu::SparseSets& sets) const {
    const std::size_t T = static_cast<std::size_t>(t);
    if (T >= _env_X.size() || T >= _env_rows.size() || _env_X[T].empty() || X.empty()) return false;
    const std::vector<std::vector<double>>& env = _env_X[T];
    const long n = H.Get_n();
    const long E = static_cast<long>(env.size());
    // The dense product of a column and an environment is read over its
    // first n values: every value must be finite there (else the product
    // holds a NaN outside the environment and is not kept by its entries).
    for (const std::vector<double>& x : X) {
        if (x.size() != env[0].size() || static_cast<long>(x.size()) < n) return false;
        for (long i = 0; i < n; ++i)
            if (!(x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)] == 0.0)) return false;
    }
    const std::vector<std::vector<long>>& rows = _env_rows[T];
    const std::vector<std::vector<double>>& vals = _env_vals[T];
    return H.AddSparseSet(sets, static_cast<long>(X.size()) * E, [&](long c, PermuKernel::SparseColumn& s) {
        // The entries of X[b] * env[e] that are not zero among the first n,
        // ascending, as PermuKernel::SparseOf keeps the dense product.
        const std::vector<double>& x = X[static_cast<std::size_t>(c / E)];
        const std::vector<long>& r = rows[static_cast<std::size_t>(c % E)];
        const std::vector<double>& g = vals[static_cast<std::size_t>(c % E)];
        return PermuKernel::SparseOfRows(x.data(), r, g.data(), n, s);
    });
}

bool mk_slct::env_entries(long t, const std::vector<std::vector<double>>& X,
                          std::vector<PermuKernel::SparseColumn>& cols) const {
    cols.clear();
    const std::size_t T = static_cast<std::size_t>(t);
    if (T >= _env_X.size() || T >= _env_rows.size() || T >= _y.size() || _env_X[T].empty() || X.empty()) return false;
    const long n = static_cast<long>(_y[T].size());
    const long E = static_cast<long>(_env_X[T].size());
    // Every value finite (else the dense product holds a NaN outside the
    // environment), as mk_slct::env_sparse_set asks.
    for (const std::vector<double>& x : X) {
        if (x.size() != _env_X[T][0].size() || static_cast<long>(x.size()) < n) return false;
        for (long i = 0; i < n; ++i)
            if (!(x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)] == 0.0)) return false;
    }
    for (const std::vector<double>& g : _env_vals[T])
        for (double v : g)
            if (!(v - v == 0.0)) return false;
    cols.resize(X.size() * static_cast<std::size_t>(E));
    for (std::size_t c = 0; c < cols.size(); ++c) {
        // Column b x E + e: X[b] in environment e.
        const std::vector<double>& x = X[c / static_cast<std::size_t>(E)];
        const std::size_t e = c % static_cast<std::size_t>(E);
        if (!PermuKernel::SparseOfRows(x.data(), _env_rows[T][e], _env_vals[T][e].data(), n, cols[c])) {
            cols.clear();
            return false;
        }
        cols[c].pos.shrink_to_fit();
        cols[c].val.shrink_to_fit();
    }
    return true;
}

void mk_slct::env_flank_coeff(long t, long i, bool dom, std::vector<std::vector<double>>& M) const {
    // Kept per thread: the interval tests call this for every interval.
    // Under env_design the flanking columns are held, kept by their entries.
    thread_local std::vector<std::vector<double>> X;
    std::vector<std::vector<double>>* held = env_held();
    flank_coeff(t, i, dom, held ? *held : X);
    if (held) {
        M.clear();
        return;
    }
    MatFunc::inter_coeff(_env_X[t], X, M);
}

bool mk_slct::env_interval_tests(long t, Hend3_Permu& H, std::vector<double>& F, std::vector<double>& ext) {
    // Each record lies in one environment, so an interval's columns in each
    // of many environments are mostly zeros: they are held by their entries
    // (never E columns of every record), many intervals a pass over the
    // orders. An interval whose columns are not all kept so is tested dense.
    // Every F is the one of F_TestSets, whatever the path, so the values are
    // those of the scan of dense designs, bit for bit.
    const long C = _itvl_num;
    const long R = _permu_times;
    using Mat = std::vector<std::vector<double>>;
    std::vector<Hend3_Permu::SparseSets> one(1);
    std::vector<Mat> dense(1);
    // Where the first interval's columns are not kept so (few environments)
    // the scan of dense designs tests them all.
    if (!env_design(t, H, one[0], dense[0], [&](Mat& M) { ItvlCoeffMat(t, _itvl[0], M); })) return false;
    const double bytes = std::max(one[0].bytes, 1.0);
    const long GROUP = SetsPerPass(bytes, C, H.Get_n(), R);
    one.resize(static_cast<std::size_t>(GROUP));
    dense.resize(static_cast<std::size_t>(GROUP));
    std::vector<char> kept(static_cast<std::size_t>(GROUP), 0);
    kept[0] = 1;
    const double width = static_cast<double>(one[0].width[0]);
    Hend3_Permu::SparseSets all;
    std::vector<double> mx(static_cast<std::size_t>(R), 0.0);
    for (long k0 = 0; k0 < C; k0 += GROUP) {
        const long count = std::min(GROUP, C - k0);
        // A set's cost: its Gram matrix inverted (width^3) and its entries.
        const double work = static_cast<double>(count) * (width * width * width + bytes);
        ForEachItem(PermuKernel::OwnTeam(work), count, 1, [&](long c) {
            if (k0 + c == 0) return;  // made above
            Hend3_Permu::SparseSets& s = one[static_cast<std::size_t>(c)];
            s.Clear();
            kept[static_cast<std::size_t>(c)] =
                env_design(t, H, s, dense[static_cast<std::size_t>(c)],
                           [&](Mat& M) { ItvlCoeffMat(t, _itvl[k0 + c], M); })
                    ? 1
                    : 0;
        });
        // The degrees of freedom are recorded from the last interval.
        std::vector<const std::vector<double>*> row;
        H.F_TestKeptSets(count, kept, one, dense, all, k0 + count == C, row);
        // Folded in order of the intervals, as the scan folds them.
        for (long c = 0; c < count; ++c) {
            const double* f = row[static_cast<std::size_t>(c)]->data();
            F[k0 + c] = f[0];
            for (long q = 0; q < R; ++q) mx[q] = std::max(mx[q], f[q + 1]);
        }
    }
    for (long q = 0; q < R; ++q) ext[q] = std::max(ext[q], mx[q]);
    return true;
}
