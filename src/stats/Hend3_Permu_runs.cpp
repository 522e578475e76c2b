// Test columns zero outside one run of positions (a code within one
// environment's records): summed raw over the run, their projection's share
// taken off through the background's own cross products with the orders.
#include "stats/Hend3_Permu.h"

#include <algorithm>
#include <numeric>

#include "common/MatFunc.h"
#include "common/OmpGuard.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include "stats/PermuKernel.h"

// Picks the columns worth summing over their run alone and returns how many, or 0 when the call
// should keep the plain sums. It also lays out r for the later steps: RunProductsPart fills raw,
// RunCoefficientsPart and then RunCoefficients the betas, and RunFinishPart joins the two.
// Positions in which, lo, hi and col follow the sorted runs, while by_run, run_lo and run_hi go by
// the caller's column number.
long Hend3_Permu::FindRuns(const double* const* cols, long mu, const std::vector<char>& is_sparse,
                           RunSums& r) const {
    // Set before the early returns, so a reused RunSums does not keep the count of an earlier
    // call.
    r.m = 0;
    const long k = _background.Size(), n = _n;
    if (!_sum_runs || _error_off_background || k == 0 || mu <= 0 || !_order) return 0;
    r.which.clear();
    r.lo.clear();
    r.hi.clear();
    r.by_run.assign(static_cast<size_t>(mu), 0);
    double saved = 0.0;
    for (long c = 0; c < mu; ++c) {
        if (is_sparse[static_cast<size_t>(c)]) continue;
        const double* x = cols[c];
        long lo = 0, hi = n;
        while (lo < n && x[lo] == 0.0) ++lo;
        // A column of zeros has no run. Skipping it here also lets the next loop stop without a
        // bounds check, as x[lo] is not zero.
        if (lo == n) continue;
        while (x[hi - 1] == 0.0) --hi;
        // Worth it where a quarter of the positions or more lie outside
        // the run, and the run's saving is well above the coefficients'
        // k products a sum.
        const long out = n - (hi - lo);
        // With n = 1000 and a run of 700, out is 300: 4 * 300 reaches 1000, so the column
        // qualifies as long as k is at most 150.
        if (4 * out < n || 2 * k > out) continue;
        // A value that is not finite keeps the plain sums (0 x inf is NaN).
        bool finite = true;
        // x - x is 0 for a finite value and NaN for an infinity or NaN, so one bad value clears
        // the flag.
        for (long i = lo; i < hi; ++i) finite = finite & (x[i] - x[i] == 0.0);
        if (!finite) continue;
        r.which.push_back(c);
        r.lo.push_back(lo);
        r.hi.push_back(hi);
        saved += static_cast<double>(out);
    }
    // The call alone pays for the background's products (made once an
    // engine), so whether a column goes by its run depends on the call only.
    bool finite = saved >= static_cast<double>(k) * static_cast<double>(n);
    // The flag already holds the saving test, so a call that saves too little skips this pass.
    // With k = 10 and n = 1000, twenty columns with 500 positions outside their runs just reach
    // the 10000 needed. One residual that is not finite sends the whole call back to the plain
    // sums.
    for (long i = 0; i < n && finite; ++i) finite = _Y[i] - _Y[i] == 0.0;
    if (!finite) {
        r.which.clear();
        return 0;
    }
    const long m = static_cast<long>(r.which.size());
    // Columns of the same run side by side: one pass of the kernel each run.
    thread_local std::vector<long> idx;
    idx.resize(static_cast<size_t>(m));
    std::iota(idx.begin(), idx.end(), 0L);
    // Sorts positions in which, not column numbers; being stable, it keeps columns of one run in
    // ascending order.
    std::stable_sort(idx.begin(), idx.end(), [&](long a, long b) {
        return r.lo[a] != r.lo[b] ? r.lo[a] < r.lo[b] : r.hi[a] < r.hi[b];
    });
    thread_local std::vector<long> which, lo, hi;
    which.resize(static_cast<size_t>(m));
    lo.resize(static_cast<size_t>(m));
    hi.resize(static_cast<size_t>(m));
    for (long j = 0; j < m; ++j) {
        which[j] = r.which[idx[j]];
        lo[j] = r.lo[idx[j]];
        hi[j] = r.hi[idx[j]];
    }
    r.which.swap(which);
    r.lo.swap(lo);
    r.hi.swap(hi);
    r.col.resize(static_cast<size_t>(m));
    r.group.clear();
    for (long j = 0; j < m; ++j) {
        r.by_run[static_cast<size_t>(r.which[j])] = 1;
        r.col[j] = cols[r.which[j]];
        // Runs (0,50), (0,50), (50,90) give group = 0, 2, 3 once m is appended; that closing entry
        // lets each group end where the next begins.
        if (j == 0 || r.lo[j] != r.lo[j - 1] || r.hi[j] != r.hi[j - 1]) r.group.push_back(j);
    }
    r.group.push_back(m);
    r.run_lo.assign(static_cast<size_t>(mu), 0);
    r.run_hi.assign(static_cast<size_t>(mu), 0);
    for (long j = 0; j < m; ++j) {
        r.run_lo[r.which[j]] = r.lo[j];
        r.run_hi[r.which[j]] = r.hi[j];
    }
    r.chunk.clear();
    // Chunks hold at most four columns and never cross a group, as RunCoefficientsPart passes one
    // lo and hi for all of them. Groups starting at 0 and 6 with m = 7 give chunks 0, 4, 6, 7.
    for (size_t g = 0; g + 1 < r.group.size(); ++g)
        for (long j = r.group[g]; j < r.group[g + 1]; j += 4) r.chunk.push_back(j);
    r.chunk.push_back(m);
    r.gram = m == mu;
    if (r.gram) r.dots.resize(static_cast<size_t>(mu * k));
    r.beta.resize(static_cast<size_t>(mu * k));
    r.raw.resize(static_cast<size_t>((_permu_num + 1) * m));
    r.m = m;
    return m;
}

// Sums the raw products of one part of the orders, group by group. Parts write separate rows of
// r.raw, so they can run at the same time.
void Hend3_Permu::RunProductsPart(RunSums& r, long part, long parts) const {
    const long R = _permu_num + 1, m = r.m;
    // This is R / ROWS rounded up. If ROWS were 8, 1000 permutations would make 1001 rows and 126
    // blocks; four parts would then start at rows 0, 248, 504 and 752, and the last would be cut
    // at 1001.
    const long blocks = (_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
    const long r0 = std::min(R, blocks * part / parts * PermuKernel::ROWS);
    const long r1 = std::min(R, blocks * (part + 1) / parts * PermuKernel::ROWS);
    thread_local std::vector<double, PermuKernel::NoInit<double>> tmp;
    for (size_t g = 0; g + 1 < r.group.size(); ++g) {
        const long a = r.group[g], mg = r.group[g + 1] - a;
        if (tmp.size() < static_cast<size_t>(R * mg)) tmp.resize(static_cast<size_t>(R * mg));
        PermuKernel::CrossProductsRangePart(_Y.data(), *_order, r.col.data() + a, mg, r.lo[a], r.hi[a], tmp.data(),
                                            part, parts);
        // tmp is indexed by the full row number but is only mg wide; each row moves to its group's
        // place, starting at column a of raw's m columns.
        for (long row = r0; row < r1; ++row)
            std::copy(tmp.data() + row * mg, tmp.data() + row * mg + mg, r.raw.data() + row * m + a);
    }
}

namespace {

// out[j] = raw[j] - (b[0 * m + j] w[0] + b[1 * m + j] w[1] + ...), each sum
// from +0 ascending in l, separate multiplies and adds, for j in j0 .. j1 - 1.
void TakeOffPortable(const double* raw, const double* b, const double* w, long k, long m, long j0, long j1,
                     double* out) {
    for (long j = j0; j < j1; ++j) {
        double s = 0.0;
        for (long l = 0; l < k; ++l) s += b[l * m + j] * w[l];
        out[j] = raw[j] - s;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, eight columns a register: the same bits. Returns where it stopped.
__attribute__((target("avx512f"))) long TakeOffAvx512(const double* raw, const double* b, const double* w, long k,
                                                      long m, double* out) {
    long j = 0;
    // For m = 27 this loop takes 16 columns and the next one 8; the return value 24 leaves the
    // last three to TakeOffPortable.
    for (; j + 16 <= m; j += 16) {
        __m512d s0 = _mm512_setzero_pd(), s1 = s0;
        for (long l = 0; l < k; ++l) {
            const __m512d x = _mm512_set1_pd(w[l]);
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_loadu_pd(b + l * m + j), x));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_loadu_pd(b + l * m + j + 8), x));
        }
        _mm512_storeu_pd(out + j, _mm512_sub_pd(_mm512_loadu_pd(raw + j), s0));
        _mm512_storeu_pd(out + j + 8, _mm512_sub_pd(_mm512_loadu_pd(raw + j + 8), s1));
    }
    for (; j + 8 <= m; j += 8) {
        __m512d s0 = _mm512_setzero_pd();
        for (long l = 0; l < k; ++l)
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_loadu_pd(b + l * m + j), _mm512_set1_pd(w[l])));
        _mm512_storeu_pd(out + j, _mm512_sub_pd(_mm512_loadu_pd(raw + j), s0));
    }
    return j;
}
#endif

}  // namespace

// Finds the background coefficients of chunk q, up to four columns sharing one run.
void Hend3_Permu::RunCoefficientsPart(RunSums& r, long q) const {
    const long k = _background.Size();
    const long j0 = r.chunk[q], t = std::min(4L, r.chunk[q + 1] - j0);
    const double* x[4] = {};
    for (long c = 0; c < t; ++c) x[c] = r.col[j0 + c];
    thread_local Vec dots, betas;
    dots.resize(static_cast<size_t>(4 * k));
    betas.resize(static_cast<size_t>(4 * k));
    _background.RunCoefficients(x, t, r.lo[j0], r.hi[j0], dots.data(), betas.data());
    for (long c = 0; c < t; ++c) {
        const long at = r.which[j0 + c];
        std::copy(dots.data() + c * k, dots.data() + c * k + k, r.dots.data() + at * k);
        // Stored under the caller's column number, because RunGramInverse looks betas up by that
        // number and RunCoefficients through which.
        std::copy(betas.data() + c * k, betas.data() + c * k + k, r.beta.data() + at * k);
    }
}

// Builds in A the t x t cross products of the projected columns u, as x_a'x_b less (W'x_a)'beta_b,
// without forming the projections, then hands A to the SVD inversion. The dots, betas and run
// bounds of every column in u must be in place first.
double Hend3_Permu::RunGramInverse(const RunSums& r, const double* const* cols, const long* u, long t,
                                   double* A) const {
    const long k = _background.Size();
    thread_local std::vector<const double*> ys;
    thread_local std::vector<long> to;
    thread_local Vec d;
    if (d.size() < static_cast<size_t>(t)) d.resize(static_cast<size_t>(t));
    for (long a = 0; a < t; ++a) {
        const long ca = u[a];
        // The background's share: (W'x_a)'beta_b for every b >= a.
        ys.clear();
        for (long b = a; b < t; ++b) ys.push_back(r.beta.data() + u[b] * k);
        PermuKernel::Dots(r.dots.data() + ca * k, ys.data(), t - a, k, d.data());
        // A starts as minus the background's share, and the overlap sums are added later. A pair
        // whose runs do not meet keeps just this term.
        for (long b = a; b < t; ++b) A[a * t + b] = -d[b - a];
        // x_a'x_b over the overlap of the runs, those of one overlap together.
        for (long b = a; b < t;) {
            const long cb = u[b];
            // Runs (0,50) and (30,90) overlap on 30 to 49; (0,50) and (50,90) give lo = hi = 50,
            // which counts as empty.
            const long lo = std::max(r.run_lo[ca], r.run_lo[cb]), hi = std::min(r.run_hi[ca], r.run_hi[cb]);
            ys.clear();
            to.clear();
            long e = b;
            for (; e < t; ++e) {
                const long ce = u[e];
                // Column b itself matches, so e moves on by at least one and the outer loop ends.
                if (std::max(r.run_lo[ca], r.run_lo[ce]) != lo || std::min(r.run_hi[ca], r.run_hi[ce]) != hi) break;
                if (lo < hi) {
                    ys.push_back(cols[ce] + lo);
                    to.push_back(e);
                }
            }
            if (!ys.empty()) {
                PermuKernel::Dots(cols[ca] + lo, ys.data(), static_cast<long>(ys.size()), hi - lo, d.data());
                for (size_t q = 0; q < to.size(); ++q) A[a * t + to[q]] += d[q];
            }
            b = e;
        }
        // Only b >= a was computed; the mirror image fills the lower triangle the inversion also
        // gets.
        for (long b = a + 1; b < t; ++b) A[b * t + a] = A[a * t + b];
    }
    return MatFunc::SVDInversion_(A, t, SVD_TOL);
}

// Turns the betas from one row a column into one row a background column, in sorted order, so
// neighbouring columns lie side by side for TakeOffAvx512. It must run after all chunks'
// coefficients and before RunFinishPart.
void Hend3_Permu::RunCoefficients(RunSums& r, long k) {
    const long m = r.m;
    r.beta_t.resize(static_cast<size_t>(k * m));
    for (long j = 0; j < m; ++j) {
        const double* beta = r.beta.data() + r.which[j] * k;
        for (long l = 0; l < k; ++l) r.beta_t[l * m + j] = beta[l];
    }
}

// Subtracts the background's share from one part's rows of raw and writes the results to B, which
// has mu columns a row. Columns that do not go by their run are left untouched.
void Hend3_Permu::RunFinishPart(const RunSums& r, double* B, long mu, long part, long parts) const {
    const long R = _permu_num + 1, m = r.m, k = _background.Size();
    const long blocks = (_permu_num + PermuKernel::ROWS) / PermuKernel::ROWS;
    const long r0 = std::min(R, blocks * part / parts * PermuKernel::ROWS);
    const long r1 = std::min(R, blocks * (part + 1) / parts * PermuKernel::ROWS);
    const double* we = BackgroundProducts();
    thread_local Vec out;
    if (out.size() < static_cast<size_t>(m)) out.resize(static_cast<size_t>(m));
#if defined(__x86_64__) && defined(__GNUC__)
    const bool wide = PermuKernel::CurrentPath() == PermuKernel::Path::AVX512;
#endif
    for (long row = r0; row < r1; ++row) {
        const double* raw = r.raw.data() + row * m;
        long j = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        // Without the wide path j stays 0 and the portable loop below does the whole row.
        if (wide) j = TakeOffAvx512(raw, r.beta_t.data(), we + row * k, k, m, out.data());
#endif
        TakeOffPortable(raw, r.beta_t.data(), we + row * k, k, m, j, m, out.data());
        double* b = B + row * mu;
        for (long q = 0; q < m; ++q) b[r.which[q]] = out[q];
    }
}

// Returns the R x k products of the residuals with the background columns, made on first use. The
// mutex makes other callers wait for that one computation instead of repeating it.
const double* Hend3_Permu::BackgroundProducts() const {
    std::lock_guard<std::mutex> lock(_bg_products_mutex);
    if (!_bg_products) {
        const long k = _background.Size(), R = _permu_num + 1;
        auto we = std::make_shared<Vec>(static_cast<size_t>(R * k));
        std::vector<const double*> w(static_cast<size_t>(k));
        for (long j = 0; j < k; ++j) w[j] = _background.Column(j);
        const double* y = _Y.data();
        const bool team = PermuKernel::OwnTeam(PermuKernel::MultiplyAdds(_n, _permu_num, k));
        const long parts = team ? PermuKernel::TeamSize() : 1;
        ForEachItem(team, parts, 1, [&](long q) {
            PermuKernel::CrossProductsRowsPart(&y, 1, *_order, w.data(), k, we->data(), q, parts);
        });
        // Assigned only once filled, so an exception thrown earlier in this function leaves the
        // pointer empty and the next call starts again.
        _bg_products = std::move(we);
    }
    // The caller reads through this pointer after the lock is released, so the stored products
    // must stay in place while rows are being finished.
    return _bg_products->data();
}
