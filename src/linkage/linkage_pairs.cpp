// Pairwise recombination fractions and the linkage test.
#include <cmath>
#include <cstdint>

#include "linkage/Linkage.h"

namespace {

const double LN10 = 2.302585092994046;

}  // namespace

// Picks the probability table for a pair of row classes. The four tests for 2 and 3 together must
// stay first: (2, 3) would otherwise stop at the one-sided test and return 1 instead of 5. Order
// counts between 2 and 3, since (3, 2) gives 6, but not against another class: (0, 2) and (2, 0)
// both give 1.
int Linkage::pair_type(int ci, int cj) {
    if (ci == 2 && cj == 2) return 3;
    if (ci == 3 && cj == 3) return 4;
    if (ci == 2 && cj == 3) return 5;
    if (ci == 3 && cj == 2) return 6;
    if (ci == 2 || cj == 2) return 1;
    if (ci == 3 || cj == 3) return 2;
    return 0;
}

// Class 2 and class 3 rows have two usable codes and other rows three, so a valid index stays
// below 2 or 3. A code outside the row's own set gives -1, which makes the counting loops leave
// that individual out of the pair.
int Linkage::code_index(int cls, char code) const {
    if (code == '.') return -1;
    if (cls == 2) {
        // An undeclared slot holds '\0'; the extra test keeps a '\0' genotype from matching it.
        if (_mk_codon[3] != '\0' && code == _mk_codon[3]) return 0;
        if (_mk_codon[1] != '\0' && code == _mk_codon[1]) return 1;
        return -1;
    }
    if (cls == 3) {
        if (_mk_codon[4] != '\0' && code == _mk_codon[4]) return 0;
        if (_mk_codon[0] != '\0' && code == _mk_codon[0]) return 1;
        return -1;
    }
    if (_mk_codon[0] != '\0' && code == _mk_codon[0]) return 0;
    if (_mk_codon[2] != '\0' && code == _mk_codon[2]) return 1;
    if (_mk_codon[1] != '\0' && code == _mk_codon[1]) return 2;
    return -1;
}

// Cross-tabulates the individuals whose codes are usable in both rows. The classes are exchanged
// together with the rows, because code_index must read each row by its own class.
void Linkage::pair_counts(const std::vector<std::vector<char>>& rows, int i, int j, int type,
                          std::vector<double>& counts) const {
    int ci = row_class(i), cj = row_class(j);
    int a = i, b = j;
    if (swapped(type, ci)) {
        std::swap(a, b);
        std::swap(ci, cj);
    }
    const int width = type == 0 ? 3 : 2;
    counts.assign(static_cast<std::size_t>(PAIR_CLASSES[type]), 0.0);
    const std::vector<char>& ra = rows[static_cast<std::size_t>(a)];
    const std::vector<char>& rb = rows[static_cast<std::size_t>(b)];
    for (std::size_t k = 0; k < ra.size() && k < rb.size(); ++k) {
        const int x = code_index(ci, ra[k]);
        const int y = code_index(cj, rb[k]);
        // Cells are row-major. A three-code row against a two-code row has to come first: x = 2, y
        // = 1 then lands in cell 5, while the reverse order at width 2 would put (0, 2) and (1, 0)
        // both in cell 2.
        if (x >= 0 && y >= 0) counts[static_cast<std::size_t>(x * width + y)] += 1.0;
    }
}

// Tabulates ln p for each pair type, class and candidate r. The entries of probs must point at the
// tables that set refreshes, since they are read again after every call of set.
void Linkage::log_tables(int cols, const std::function<void(double)>& set,
                         const std::vector<const std::vector<std::vector<double>>*>& probs,
                         std::vector<std::vector<double>>& tables, std::size_t offset[8]) const {
    offset[0] = 0;
    // The offsets are running totals, so offset[7] is the size of a whole table. The cols values
    // of one class lie side by side, which lets a caller walk all candidates of a class in one
    // run.
    for (int t = 0; t < 7; ++t) offset[t + 1] = offset[t] + static_cast<std::size_t>(PAIR_CLASSES[t]) * cols;
    tables.assign(probs.size(), std::vector<double>(offset[7], 0.0));
    for (int k = 0; k < cols; ++k) {
        set(k < LEAVES ? (2.0 * k + 1.0) / 2048.0 : 0.5);
        for (std::size_t s = 0; s < probs.size(); ++s) {
            for (int t = 0; t < 7; ++t) {
                const std::vector<double>& p = (*probs[s])[static_cast<std::size_t>(t)];
                for (int c = 0; c < PAIR_CLASSES[t]; ++c) {
                    const double pc = p[static_cast<std::size_t>(c)];
                    // ln 0 is minus infinity, so a class with zero probability keeps the 0.0 it
                    // was assigned and adds nothing to a sum.
                    if (pc > -_eps && pc < _eps) continue;
                    tables[s][offset[t] + static_cast<std::size_t>(c) * cols + static_cast<std::size_t>(k)] =
                        std::log(pc);
                }
            }
        }
    }
}

// Decodes each genotype once, so the pair loop compares small integers instead of codes. Row m
// starts at m * N, and a row shorter than N is filled up with -1, the same as a missing genotype.
std::vector<std::int8_t> Linkage::code_indices(const std::vector<std::vector<char>>& rows,
                                               const std::vector<int>& cls, std::size_t N) const {
    std::vector<std::int8_t> idx(rows.size() * N);
    for (std::size_t m = 0; m < rows.size(); ++m) {
        const std::vector<char>& row = rows[m];
        for (std::size_t k = 0; k < N; ++k) {
            idx[m * N + k] = static_cast<std::int8_t>(k < row.size() ? code_index(cls[m], row[k]) : -1);
        }
    }
    return idx;
}

// Gives the two rows in the order their count table expects, as pair_counts does. The result
// points into idx, so idx must outlive it and must not be resized meanwhile.
Linkage::PairRows Linkage::pair_rows(const std::vector<int>& cls, const std::vector<std::int8_t>& idx,
                                     std::size_t N, int i, int j) {
    const int ci = cls[static_cast<std::size_t>(i)], cj = cls[static_cast<std::size_t>(j)];
    const int t = pair_type(ci, cj);
    const bool swap = swapped(t, ci);
    return {&idx[static_cast<std::size_t>(swap ? j : i) * N], &idx[static_cast<std::size_t>(swap ? i : j) * N], t,
            t == 0 ? 3 : 2, PAIR_CLASSES[t]};
}

// Knockout search for the best candidate, making the comparisons of maxf from the leaves upward.
// LEAVES must be a power of two, or a candidate would drop out unpaired. Overwriting win in place
// works because slot k is written only after slots 2k and 2k + 1 are read.
int Linkage::halving_best(const double* L, int* win, double eps) {
    for (int k = 0; k < LEAVES; ++k) win[k] = k;
    for (int w = LEAVES; w > 1; w /= 2) {
        for (int k = 0; k < w / 2; ++k) {
            const int r1 = win[2 * k], r2 = win[2 * k + 1];
            // A tie within eps goes to the right, the larger r. With no counted individuals every
            // L is 0, so candidate 511 wins and r is 1023/2048, about 0.4995.
            win[k] = L[r1] <= L[r2] + eps ? r2 : r1;
        }
    }
    return win[0];
}

// Log-likelihood of the counts at r. ProRem(r) has to run first because the sum reads _pair_prob,
// which is shared state and stays set for this r afterwards.
double Linkage::f(double r, int type, std::vector<double> counts) {
    ProRem(r);
    const std::vector<double>& p = _pair_prob[static_cast<std::size_t>(type)];
    double sum = 0.0;
    for (std::size_t k = 0; k < p.size() && k < counts.size(); ++k) {
        if (p[k] > -_eps && p[k] < _eps) continue;
        sum += counts[k] * std::log(p[k]);
    }
    return sum;
}

// Searches both halves down to intervals no wider than _r_step and keeps the better midpoint, so a
// likelihood with several peaks is still covered. _r_step must be positive for the recursion to
// end. Searching 0 to 0.5 down to a width of 1/1024 gives the midpoints (2k + 1)/2048.
double Linkage::maxf(double a, double b, int type, std::vector<double> counts) {
    const double m = (a + b) / 2;
    if (b - a <= _r_step) return m;
    const double r1 = maxf(a, m, type, counts);
    const double r2 = maxf(m, b, type, counts);
    const double L1 = f(r1, type, counts);
    const double L2 = f(r2, type, counts);
    return L1 <= L2 + _eps ? r2 : r1;
}

// Fixed-point iteration: the next r is the mean of the weights in _pair_rec over the counted
// individuals, so weighted counts of 2 among 10 individuals give 0.2. ProRem must follow each new
// r, since the weights depend on it. It stops once a step changes r by no more than _eps.
double Linkage::EmAlgrithm(std::vector<double> counts, int type) {
    double total = 0.0;
    for (double c : counts) total += c;
    // Without counted individuals the update is undefined: no evidence of
    // linkage, so the unlinked value.
    if (!(total > 0.0)) return 0.5 - _eps;
    double r = 0.25;
    ProRem(r);
    for (;;) {
        const std::vector<double>& w = _pair_rec[static_cast<std::size_t>(type)];
        double sum = 0.0;
        for (std::size_t k = 0; k < w.size() && k < counts.size(); ++k) sum += w[k] * counts[k];
        const double next = sum / total;
        ProRem(next);
        if (next - r >= -_eps && next - r <= _eps) return next;
        r = next;
    }
}

// Matches _sl_group to a level within _eps, not exactly; a value that fits none of the three gets
// the last and strictest threshold.
double Linkage::lod_critical() const {
    static const double levels[3] = {0.05, 0.025, 0.01};
    static const double crit[4] = {3.841, 5.024, 6.635, 7.879};
    for (int i = 0; i < 3; ++i) {
        if (_sl_group > levels[i] - _eps && _sl_group < levels[i] + _eps) return crit[i];
    }
    return crit[3];
}

// Compares the base-10 log-likelihood at r with that at 0.5. The lambda reads _pair_prob when it
// is called, so each ProRem must stand directly before its own sum. The tables are left set for
// 0.5 on return.
bool Linkage::MarLink(std::vector<double> counts, int type, double r) {
    auto log10_sum = [&] {
        const std::vector<double>& p = _pair_prob[static_cast<std::size_t>(type)];
        double sum = 0.0;
        for (std::size_t k = 0; k < p.size() && k < counts.size(); ++k) {
            if (p[k] > -_eps && p[k] < _eps) continue;
            sum += counts[k] * (std::log(p[k]) / LN10);
        }
        return sum;
    };
    ProRem(r);
    const double L1 = log10_sum();
    ProRem(0.5);
    const double L0 = log10_sum();
    return L1 - L0 > lod_critical();
}

// Row vector times matrix; M needs at least v.size() rows and columns. With v = (0.5, 0.5) and
// rows (1, 0) and (0.5, 0.5), the result is (0.75, 0.25).
std::vector<double> Linkage::MatrixMultiply(std::vector<double> v, std::vector<std::vector<double>>& M) {
    std::vector<double> w(v.size(), 0.0);
    for (std::size_t j = 0; j < v.size(); ++j) {
        double s = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i) s += v[i] * M[i][j];
        w[j] = s;
    }
    return w;
}

// Estimates each pair by evaluating the likelihood afresh through ProRem, which changes members,
// so the pairs have to run one after another. The matrices are filled symmetrically and the
// diagonal of _rf stays 0.
void Linkage::MLAlgrithmDirect(std::vector<std::vector<char>>& rows) {
    const int nm = static_cast<int>(rows.size());
    _rf.assign(static_cast<std::size_t>(nm), std::vector<double>(static_cast<std::size_t>(nm), 0.0));
    if (_group_crit == 0 && _linked.size() != rows.size()) {
        _linked.assign(rows.size(), std::vector<int>(rows.size(), 0));
    }
    std::vector<double> counts;
    for (int i = 0; i < nm; ++i) {
        for (int j = i + 1; j < nm; ++j) {
            const int t = pair_type(row_class(i), row_class(j));
            pair_counts(rows, i, j, t, counts);
            double r = _r_method == 0 ? maxf(0.0, 0.5, t, counts) : EmAlgrithm(counts, t);
            // Keeps every estimate strictly below 0.5, and the test that follows uses the capped
            // value.
            if (r > 0.5 - _eps) r = 0.5 - _eps;
            _rf[i][j] = _rf[j][i] = r;
            if (_group_crit == 0) _linked[i][j] = _linked[j][i] = MarLink(counts, t, r) ? 1 : 0;
        }
    }
}

// Does the work of the direct version with the logs computed once for all pairs, then counts and
// searches the pairs in parallel.
void Linkage::MLAlgrithm(std::vector<std::vector<char>>& rows) {
    // The EM estimator iterates per pair; only the maximiser is tabulated.
    if (_r_method != 0) {
        MLAlgrithmDirect(rows);
        return;
    }
    const int nm = static_cast<int>(rows.size());
    const std::size_t N = rows.empty() ? 0 : rows[0].size();
    _rf.assign(static_cast<std::size_t>(nm), std::vector<double>(static_cast<std::size_t>(nm), 0.0));
    if (_group_crit == 0 && _linked.size() != rows.size()) {
        _linked.assign(rows.size(), std::vector<int>(rows.size(), 0));
    }

    // ln p and log10 p at the 512 candidates (columns 0..511) and at 0.5
    // (column 512).
    constexpr int COLS = LEAVES + 1;
    std::vector<std::vector<double>> tables;
    std::size_t offset[8];
    // This must finish before the threads start, because ProRem rewrites the shared _pair_prob.
    // Inside the parallel region the tables are only read.
    log_tables(COLS, [this](double r) { ProRem(r); }, {&_pair_prob}, tables, offset);
    const std::vector<double>& ln_tab = tables[0];
    std::vector<double> lg_tab(ln_tab.size());
    for (std::size_t k = 0; k < ln_tab.size(); ++k) lg_tab[k] = ln_tab[k] / LN10;

    // Per row: its class and each individual's code index within the class,
    // in one contiguous block.
    std::vector<int> cls(static_cast<std::size_t>(nm));
    for (int m = 0; m < nm; ++m) cls[static_cast<std::size_t>(m)] = row_class(m);
    const std::vector<std::int8_t> idx = code_indices(rows, cls, N);

    const double crit = lod_critical();
    const double eps = _eps;
    const bool test = _group_crit == 0;
#pragma omp parallel
    {
        // Buffers of the thread, reused by every pair it takes.
        double L[LEAVES];
        int win[LEAVES];
        // Nine cells hold the largest table, the 3 by 3 one of type 0.
        long counts[9];
#pragma omp for schedule(dynamic, 8)
        // Row i has nm - 1 - i pairs, so early rows cost more than late ones; dynamic chunks even
        // out the load. Each pair belongs to one i, so no two threads write the same matrix cell.
        for (int i = 0; i < nm; ++i) {
            for (int j = i + 1; j < nm; ++j) {
                const PairRows p = pair_rows(cls, idx, N, i, j);
                const int t = p.type, nc = p.classes;
                for (int c = 0; c < nc; ++c) counts[c] = 0;
                for (std::size_t k = 0; k < N; ++k) {
                    const int x = p.a[k], y = p.b[k];
                    if (x >= 0 && y >= 0) ++counts[x * p.width + y];
                }

                // The log-likelihood at every candidate, summed in class
                // order as f sums it; classes without individuals add
                // nothing there either.
                for (int k = 0; k < LEAVES; ++k) L[k] = 0.0;
                const double* tab = &ln_tab[offset[t]];
                for (int c = 0; c < nc; ++c) {
                    if (counts[c] == 0) continue;
                    const double n = static_cast<double>(counts[c]);
                    const double* col = tab + static_cast<std::size_t>(c) * COLS;
#pragma omp simd
                    for (int k = 0; k < LEAVES; ++k) L[k] += n * col[k];
                }
                const int best = halving_best(L, win, eps);
                double r = (2.0 * best + 1.0) / 2048.0;
                if (r > 0.5 - eps) r = 0.5 - eps;
                _rf[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = r;
                _rf[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = r;
                if (test) {
                    const double* lg = &lg_tab[offset[t]];
                    double L1 = 0.0, L0 = 0.0;
                    for (int c = 0; c < nc; ++c) {
                        if (counts[c] == 0) continue;
                        const double n = static_cast<double>(counts[c]);
                        // The test reads the column of the winning candidate, and column LEAVES
                        // holds the logs at 0.5, so no call to ProRem is needed here.
                        L1 += n * lg[static_cast<std::size_t>(c) * COLS + static_cast<std::size_t>(best)];
                        L0 += n * lg[static_cast<std::size_t>(c) * COLS + LEAVES];
                    }
                    const int linked = L1 - L0 > crit ? 1 : 0;
                    _linked[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = linked;
                    _linked[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = linked;
                }
            }
        }
    }
}
