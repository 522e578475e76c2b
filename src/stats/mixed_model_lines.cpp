// Records of lines observed in several environments: a line's records share
// what the fitted effects leave of its genotypic value, so the errors of the
// general effects count lines, not records.
#include <algorithm>
#include <cmath>

#include "stats/mixed_model.h"

void mixed_model::line_levels(const lvector& level_of) {
    if (!level_of.empty() && static_cast<long>(level_of.size()) != _n)
        throw "The lines do not match the records! mixed_model::line_levels";
    for (long l : level_of)
        if (l < 0) throw "Invalid line of a record! mixed_model::line_levels";
    _line_of = level_of;
    _line_rho = 0.0;
    _line_sums.clear();
    _line_lambda.clear();
}

void mixed_model::jackknife_cuts(long groupSize, std::vector<Spans>& cuts) const {
    cuts.clear();
    if (static_cast<long>(_line_of.size()) != _n) {
        for (long s = 0; s < _n; s += groupSize) cuts.push_back(Spans{{s, std::min(s + groupSize, _n)}});
        return;
    }
    // Each line's records as runs of neighbours, lines in order of their
    // first record.
    const long L = _line_of.empty() ? 0 : *std::max_element(_line_of.begin(), _line_of.end()) + 1;
    std::vector<Spans> by_line(static_cast<std::size_t>(L));
    lvector order;
    for (long q = 0; q < _n; ++q) {
        Spans& s = by_line[static_cast<std::size_t>(_line_of[q])];
        if (s.empty()) order.push_back(_line_of[q]);
        if (!s.empty() && s.back().second == q)
            ++s.back().second;
        else
            s.emplace_back(q, q + 1);
    }
    for (long l : order) cuts.push_back(std::move(by_line[static_cast<std::size_t>(l)]));
}

void mixed_model::line_share(const vector& theta) {
    _line_rho = 0.0;
    _line_sums.clear();
    _line_lambda.clear();
    if (static_cast<long>(_line_of.size()) != _n || _n == 0) return;
    const long L = *std::max_element(_line_of.begin(), _line_of.end()) + 1;
    const long m = _X_c + static_cast<long>(_U.size());
    if (static_cast<long>(theta.size()) < m) return;

    // Residuals of the posterior means.
    vector r(_Y);
    for (long k = 0; k < _X_c; ++k) {
        const double t = theta[k];
        if (t == 0.0) continue;
        const vector& x = _X[k];
        for (long q = 0; q < _n; ++q) r[q] -= x[q] * t;
    }
    for (long c = 0; c < static_cast<long>(_U.size()); ++c) {
        const double t = theta[_X_c + c];
        if (t == 0.0) continue;
        for (long e = 0; e < _U_r[c]; ++e) r[_U_p[c][e]] -= _U_v[c][e] * t;
    }

    // A random factor that parts the records (environments, blocks: each
    // record in one level, coded 1) leaves a share of its levels' means in
    // the residuals, the more the further apart they lie; it is constant
    // within a level, so it is taken out here and the lines' analysis does
    // not depend on where the environments' means lie.
    {
        std::vector<long> level(static_cast<std::size_t>(_n));
        vector level_sum, level_count;
        for (long f = 0, first = 0; f < _r; first += _Uu_c[f], ++f) {
            std::fill(level.begin(), level.end(), -1L);
            bool partition = true;
            for (long l = 0; l < _Uu_c[f] && partition; ++l) {
                const long c = first + l;
                for (long e = 0; e < _U_r[c]; ++e) {
                    const long q = _U_p[c][e];
                    if (_U_v[c][e] != 1.0 || level[q] >= 0) {
                        partition = false;
                        break;
                    }
                    level[q] = l;
                }
            }
            for (long q = 0; q < _n && partition; ++q) partition = level[q] >= 0;
            if (!partition) continue;
            level_sum.assign(static_cast<std::size_t>(_Uu_c[f]), 0.0);
            level_count.assign(static_cast<std::size_t>(_Uu_c[f]), 0.0);
            for (long q = 0; q < _n; ++q) {
                level_sum[level[q]] += r[q];
                level_count[level[q]] += 1.0;
            }
            for (long q = 0; q < _n; ++q) r[q] -= level_sum[level[q]] / level_count[level[q]];
        }
    }

    vector count(static_cast<std::size_t>(L), 0.0), sum(static_cast<std::size_t>(L), 0.0);
    double ss = 0.0, total = 0.0;
    for (long q = 0; q < _n; ++q) {
        const std::size_t l = static_cast<std::size_t>(_line_of[q]);
        count[l] += 1.0;
        sum[l] += r[q];
        ss += r[q] * r[q];
        total += r[q];
    }
    long lines = 0;
    double sum_n2 = 0.0, ss_between = 0.0;
    for (long l = 0; l < L; ++l) {
        if (count[l] == 0.0) continue;
        ++lines;
        sum_n2 += count[l] * count[l];
        ss_between += sum[l] * sum[l] / count[l];
    }
    const double n = static_cast<double>(_n);
    const double ss_within = ss - ss_between;
    ss_between -= total * total / n;
    // The fixed columns constant within every line take their degrees of
    // freedom from the lines' (the mean among them).
    long between_fixed = 0;
    {
        vector first(static_cast<std::size_t>(L));
        std::vector<char> seen(static_cast<std::size_t>(L));
        for (long k = 0; k < _X_c; ++k) {
            std::fill(seen.begin(), seen.end(), 0);
            bool constant = true, any = false;
            const vector& x = _X[k];
            for (long q = 0; q < _n && constant; ++q) {
                const std::size_t l = static_cast<std::size_t>(_line_of[q]);
                if (x[q] != 0.0) any = true;
                if (!seen[l]) {
                    seen[l] = 1;
                    first[l] = x[q];
                } else if (x[q] != first[l]) {
                    constant = false;
                }
            }
            if (constant && any) ++between_fixed;
        }
    }
    const double df_within = n - static_cast<double>(lines);
    const double df_between = static_cast<double>(lines - std::max(1L, between_fixed));
    if (lines < 2 || df_within < 1.0 || df_between < 1.0) return;
    const double ms_within = ss_within / df_within;
    const double ms_between = std::max(0.0, ss_between) / df_between;
    const double n0 = (n - sum_n2 / n) / static_cast<double>(lines - 1);
    const double v_line = n0 > 0.0 ? std::max(0.0, (ms_between - ms_within) / n0) : 0.0;
    if (!(v_line > 0.0) || !(ms_within > 0.0)) return;
    _line_rho = v_line / (v_line + ms_within);

    // S^-1 = (I - Z diag(lambda) Z') / (1 - rho), lambda_l = rho / (1 - rho +
    // n_l rho): the residual's correlation inverted line by line.
    _line_lambda.assign(static_cast<std::size_t>(L), 0.0);
    for (long l = 0; l < L; ++l)
        if (count[l] > 0.0) _line_lambda[l] = _line_rho / (1.0 - _line_rho + count[l] * _line_rho);
    _line_sums.assign(static_cast<std::size_t>(L), vector(static_cast<std::size_t>(m), 0.0));
    for (long k = 0; k < _X_c; ++k) {
        const vector& x = _X[k];
        for (long q = 0; q < _n; ++q)
            if (x[q] != 0.0) _line_sums[_line_of[q]][k] += x[q];
    }
    for (long c = 0; c < static_cast<long>(_U.size()); ++c)
        for (long e = 0; e < _U_r[c]; ++e) _line_sums[_line_of[_U_p[c][e]]][_X_c + c] += _U_v[c][e];
}

void mixed_model::line_gram(const lvector& cols, const matrix& WtW, const matrix* C, matrix& B) const {
    const std::size_t g = cols.size();
    B.assign(g, vector(g, 0.0));
    const bool lines = _line_rho > 0.0 && !_line_sums.empty();
    const double scale = lines ? 1.0 / (1.0 - _line_rho) : 1.0;
    const auto constraint = [&](long a, long b) {
        if (!C || a >= _X_c || b >= _X_c || a >= static_cast<long>(C->size()) ||
            b >= static_cast<long>((*C)[a].size()))
            return 0.0;
        return (*C)[a][b];
    };
    for (std::size_t i = 0; i < g; ++i) {
        const long a = cols[i];
        for (std::size_t j = i; j < g; ++j) {
            const long b = cols[j];
            double v = WtW[a][b];
            if (lines) {
                const double c = constraint(a, b);
                double s = 0.0;
                for (std::size_t l = 0; l < _line_sums.size(); ++l)
                    s += _line_lambda[l] * _line_sums[l][a] * _line_sums[l][b];
                v = (v - c - s) * scale + c;
            }
            B[i][j] = v;
            B[j][i] = v;
        }
    }
}
