#include "stats/GroupCovModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/MatFunc.h"
#include "stats/mixed_model.h"

// Notation. V = I + sum of U_i U_i' over the random factors (MINQUE(1)).
// The lines (and their environment cells, nested in them) make the part
// V_0 = I + U_L U_L' + U_C U_C' block diagonal by line; within line l
//   B_l = V_0,l^-1 = I + N M N',
// N the 0/1 matrix of its records' cells, M = -diag(g d_c) - k d d' with
// d_c = 1 / (1 + g n_c), k = 1 / (1 + sum_c n_c d_c), g 1 with cells and
// 0 without. With W = [S X] (the few-level factors' columns, then the fixed
// ones) and A = B W:
//   Q = B - A Z A',   Z = diag(M_s, 0) + c T^- c',
// M_s = (I + S'BS)^-1, c = [-M_s S'BX; I], T = X'BX - X'BS M_s S'BX, the
// generalised inverse of T that of the fixed-effect fit.
// Every factor nested in lines (lines, cells and the residual, whose design
// is I) has U U' = P, block diagonal by line with blocks of the form
// s I + N Y N'. Such forms multiply within the cell space:
//   (s1 I + N Y1 N')(s2 I + N Y2 N') = s1 s2 I + N (s1 Y2 + s2 Y1 + Y1 D Y2) N',
// D = N'N, and tr(s I + N Y N') = s n_l + tr(Y D). For two nested factors
//   H_fg = tr(Q P_f Q P_g) = tr(B P_f B P_g) - 2 tr(Z A' P_g B P_f A)
//          + tr(Z A'P_f A Z A'P_g A),
// every term a sum over lines of cell-sized matrices (A'(s I + N Y N')A =
// s A_l'A_l + C_l' Y C_l with C_l = N'A_l). A few-level factor's columns u
// are taken one at a time through Q u = B u - A Z A'u.

namespace {

using Vec = GroupCovModel::Vec;
using Mat = GroupCovModel::Mat;

// A block s I + N Y N' of one line with E cells, Y row-major E x E.
struct CellForm {
    double s = 0.0;
    Vec Y;
};

// a * b within a line whose cells hold n[c] records.
void cell_product(const CellForm& a, const CellForm& b, const Vec& n, long E, CellForm& out) {
    out.s = a.s * b.s;
    out.Y.assign(static_cast<std::size_t>(E * E), 0.0);
    for (long i = 0; i < E; ++i)
        for (long j = 0; j < E; ++j) {
            double v = a.s * b.Y[i * E + j] + b.s * a.Y[i * E + j];
            for (long c = 0; c < E; ++c) v += a.Y[i * E + c] * n[c] * b.Y[c * E + j];
            out.Y[i * E + j] = v;
        }
}

double cell_trace(const CellForm& a, const Vec& n, long E, double records) {
    double t = a.s * records;
    for (long c = 0; c < E; ++c) t += a.Y[c * E + c] * n[c];
    return t;
}

double trace_product(const Mat& a, const Mat& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j) s += a[i][j] * b[j][i];
    return s;
}

Mat product(const Mat& a, const Mat& b) {
    const std::size_t r = a.size(), k = b.size(), c = b.empty() ? 0 : b[0].size();
    Mat out(r, Vec(c, 0.0));
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t l = 0; l < k; ++l) {
            const double v = a[i][l];
            if (v == 0.0) continue;
            for (std::size_t j = 0; j < c; ++j) out[i][j] += v * b[l][j];
        }
    return out;
}

// Each trait in its working scale, as the group's dense model holds it;
// expo[a] the power of 2 taken out of trait a.
Mat scaled_traits(const Mat& Y_in, std::vector<int>& expo) {
    Mat Ys = Y_in;
    expo.assign(Ys.size(), 0);
    for (std::size_t a = 0; a < Ys.size(); ++a) {
        expo[a] = mixed_model::scale_exponent(Ys[a]);
        if (expo[a] != 0)
            for (double& v : Ys[a]) v = std::ldexp(v, -expo[a]);
    }
    return Ys;
}

// The records grouped by line and, within a line, by environment cell, and
// V_0^-1 = B applied line by line. The scratch vectors are the fit's own.
struct LineCells {
    long n = 0, L = 0;
    double g = 0.0;  // 1 with cells, 0 without
    std::vector<long> start, order;
    // cell_of[r]: the record's cell within its line; cells of line l are
    // cell_base[l] .. cell_base[l + 1] - 1 of the global cell list.
    std::vector<long> cell_of, cell_base;
    Vec cell_n;
    long maxE = 1;
    Vec dd, sums, corr;

    LineCells(const GroupCovModel::Factor& lines, const GroupCovModel::Factor* env, long records);
    long size(long l) const { return cell_base[l + 1] - cell_base[l]; }
    long cells() const { return cell_base[L]; }
    // M's parts d_c and k of line l: d_c into d, k returned.
    double line_d(long l, Vec& d) const;
    // sums (E values, cell sums of a column of line l) -> the per-cell
    // correction N M sums.
    void correct(long l, const double* in, double* out, Vec& d) const;
    // B v for a vector over the records.
    void apply_B(const Vec& v, Vec& out);
};

LineCells::LineCells(const GroupCovModel::Factor& lines, const GroupCovModel::Factor* env, long records)
    : n(records), L(lines.levels), g(env ? 1.0 : 0.0) {
    start.assign(static_cast<std::size_t>(L + 1), 0);
    order.assign(static_cast<std::size_t>(n), 0);
    for (long r = 0; r < n; ++r) ++start[lines.level[r] + 1];
    for (long l = 0; l < L; ++l) start[l + 1] += start[l];
    {
        std::vector<long> next(start.begin(), start.end() - 1);
        for (long r = 0; r < n; ++r) order[next[lines.level[r]]++] = r;
    }
    cell_of.assign(static_cast<std::size_t>(n), 0);
    cell_base.assign(static_cast<std::size_t>(L + 1), 0);
    std::vector<long> local(env ? static_cast<std::size_t>(env->levels) : 1, -1);
    for (long l = 0; l < L; ++l) {
        long E = 0;
        for (long k = start[l]; k < start[l + 1]; ++k) {
            const long r = order[k];
            const long e = env ? env->level[r] : 0;
            if (local[e] < 0) {
                local[e] = E++;
                cell_n.push_back(0.0);
            }
            cell_of[r] = local[e];
            cell_n[cell_base[l] + local[e]] += 1.0;
        }
        for (long k = start[l]; k < start[l + 1]; ++k) local[env ? env->level[order[k]] : 0] = -1;
        cell_base[l + 1] = cell_base[l] + E;
        maxE = std::max(maxE, E);
    }
    dd.resize(static_cast<std::size_t>(maxE));
    sums.resize(static_cast<std::size_t>(maxE));
    corr.resize(static_cast<std::size_t>(maxE));
}

double LineCells::line_d(long l, Vec& d) const {
    const long E = size(l);
    double tau = 0.0;
    for (long c = 0; c < E; ++c) {
        const double nc = cell_n[cell_base[l] + c];
        d[c] = 1.0 / (1.0 + g * nc);
        tau += nc * d[c];
    }
    return 1.0 / (1.0 + tau);
}

void LineCells::correct(long l, const double* in, double* out, Vec& d) const {
    const long E = size(l);
    const double k = line_d(l, d);
    double dot = 0.0;
    for (long c = 0; c < E; ++c) dot += d[c] * in[c];
    for (long c = 0; c < E; ++c) out[c] = -g * d[c] * in[c] - k * d[c] * dot;
}

void LineCells::apply_B(const Vec& v, Vec& out) {
    out.resize(static_cast<std::size_t>(n));
    for (long l = 0; l < L; ++l) {
        const long E = size(l);
        std::fill(sums.begin(), sums.begin() + E, 0.0);
        for (long k = start[l]; k < start[l + 1]; ++k) sums[cell_of[order[k]]] += v[order[k]];
        correct(l, sums.data(), corr.data(), dd);
        for (long k = start[l]; k < start[l + 1]; ++k) out[order[k]] = v[order[k]] + corr[cell_of[order[k]]];
    }
}

// The columns of W: the few-level factors' levels, then the fixed columns.
struct Columns {
    const std::vector<GroupCovModel::Factor>& small;
    std::vector<long> offset;
    Mat X;
    long s = 0, p = 0, m = 0;

    Columns(const std::vector<GroupCovModel::Factor>& factors, const Mat& X_in, long n) : small(factors), X(X_in) {
        offset.assign(small.size() + 1, 0);
        for (std::size_t k = 0; k < small.size(); ++k) offset[k + 1] = offset[k] + small[k].levels;
        s = offset.back();
        // One column or none: the mean is fitted either way.
        if (X.size() < 2) X.assign(1, Vec(static_cast<std::size_t>(n), 1.0));
        p = static_cast<long>(X.size());
        m = s + p;
    }
    double W(long r, long j) const {
        if (j >= s) return X[j - s][r];
        const std::size_t k = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), j) - offset.begin() - 1);
        return small[k].level[r] == j - offset[k] ? 1.0 : 0.0;
    }
};

// A = B W (record-major, n x m) and C_l = N'A_l of every line (cell-major,
// cells x m).
void weighted_columns(const LineCells& lc, const Columns& w, Vec& A, Vec& Cm) {
    const long m = w.m, maxE = lc.maxE;
    A.assign(static_cast<std::size_t>(lc.n * m), 0.0);
    Cm.assign(static_cast<std::size_t>(lc.cells() * m), 0.0);
    Vec Ws(static_cast<std::size_t>(maxE * m)), col(static_cast<std::size_t>(maxE)), out(static_cast<std::size_t>(maxE));
    Vec dd(static_cast<std::size_t>(maxE));
    for (long l = 0; l < lc.L; ++l) {
        const long E = lc.size(l);
        std::fill(Ws.begin(), Ws.begin() + E * m, 0.0);
        for (long k = lc.start[l]; k < lc.start[l + 1]; ++k) {
            const long r = lc.order[k];
            for (long j = 0; j < m; ++j) {
                const double v = w.W(r, j);
                A[r * m + j] = v;
                Ws[lc.cell_of[r] * m + j] += v;
            }
        }
        for (long j = 0; j < m; ++j) {
            for (long c = 0; c < E; ++c) col[c] = Ws[c * m + j];
            lc.correct(l, col.data(), out.data(), dd);
            for (long c = 0; c < E; ++c) {
                Cm[(lc.cell_base[l] + c) * m + j] = col[c] + lc.cell_n[lc.cell_base[l] + c] * out[c];
                Ws[c * m + j] = out[c];
            }
        }
        for (long k = lc.start[l]; k < lc.start[l + 1]; ++k) {
            const long r = lc.order[k];
            for (long j = 0; j < m; ++j) A[r * m + j] += Ws[lc.cell_of[r] * m + j];
        }
    }
}

// G = W'A and A'A.
void cross_products(const Columns& w, const Vec& A, long n, Mat& G, Mat& AtA) {
    const long m = w.m;
    G.assign(static_cast<std::size_t>(m), Vec(static_cast<std::size_t>(m), 0.0));
    AtA = G;
    for (long r = 0; r < n; ++r) {
        const double* a = &A[r * m];
        for (long i = 0; i < m; ++i) {
            const double v = w.W(r, i);
            for (long j = 0; j < m; ++j) {
                G[i][j] += v * a[j];
                AtA[i][j] += a[i] * a[j];
            }
        }
    }
}

// Z from the few-level factors' (s) and the fixed columns' (p) blocks of G.
Mat low_rank_part(const Mat& G, long s, long p) {
    const long m = s + p;
    Mat Z(static_cast<std::size_t>(m), Vec(static_cast<std::size_t>(m), 0.0));
    Mat Ms(static_cast<std::size_t>(s), Vec(static_cast<std::size_t>(s), 0.0));
    for (long i = 0; i < s; ++i)
        for (long j = 0; j < s; ++j) Ms[i][j] = G[i][j] + (i == j ? 1.0 : 0.0);
    if (s > 0) MatFunc::SVDInversion(Ms, 1e-8);
    Mat c(static_cast<std::size_t>(m), Vec(static_cast<std::size_t>(p), 0.0));
    for (long i = 0; i < s; ++i)
        for (long q = 0; q < p; ++q) {
            double v = 0.0;
            for (long j = 0; j < s; ++j) v -= Ms[i][j] * G[j][s + q];
            c[i][q] = v;
        }
    for (long q = 0; q < p; ++q) c[s + q][q] = 1.0;
    Mat Tm(static_cast<std::size_t>(p), Vec(static_cast<std::size_t>(p), 0.0));
    for (long a = 0; a < p; ++a)
        for (long b = 0; b < p; ++b) {
            double v = G[s + a][s + b];
            for (long i = 0; i < s; ++i) v += G[s + a][i] * c[i][b];
            Tm[a][b] = v;
        }
    if (p == 1)
        Tm[0][0] = 1.0 / Tm[0][0];
    else
        MatFunc::SVDInversion(Tm, 1e-8);
    for (long i = 0; i < s; ++i)
        for (long j = 0; j < s; ++j) Z[i][j] = Ms[i][j];
    const Mat cT = product(c, Tm);
    for (long i = 0; i < m; ++i)
        for (long j = 0; j < m; ++j) {
            double v = 0.0;
            for (long q = 0; q < p; ++q) v += cT[i][q] * c[j][q];
            Z[i][j] += v;
        }
    return Z;
}

// Within line l: B, and P of lines (N 1 1' N'), cells (N N', when present)
// and the residual (I), the last of P.
void line_forms(const LineCells& lc, long l, Vec& dd, CellForm& Bf, std::vector<CellForm>& P) {
    const long E = lc.size(l);
    const std::size_t F = P.size();
    const double k = lc.line_d(l, dd);
    Bf.s = 1.0;
    Bf.Y.assign(static_cast<std::size_t>(E * E), 0.0);
    for (long a = 0; a < E; ++a) {
        for (long b = 0; b < E; ++b) Bf.Y[a * E + b] = -k * dd[a] * dd[b];
        Bf.Y[a * E + a] -= lc.g * dd[a];
    }
    P[0].s = 0.0;
    P[0].Y.assign(static_cast<std::size_t>(E * E), 1.0);
    if (F == 3) {
        P[1].s = 0.0;
        P[1].Y.assign(static_cast<std::size_t>(E * E), 0.0);
        for (long a = 0; a < E; ++a) P[1].Y[a * E + a] = 1.0;
    }
    P[F - 1].s = 1.0;
    P[F - 1].Y.assign(static_cast<std::size_t>(E * E), 0.0);
}

// K = C Z C' of a line's E x m block C.
void line_K(const double* C, const Mat& Z, long E, long m, Vec& CZ, Vec& K) {
    for (long a = 0; a < E; ++a)
        for (long j = 0; j < m; ++j) {
            double v = 0.0;
            for (long i = 0; i < m; ++i) v += C[a * m + i] * Z[i][j];
            CZ[a * m + j] = v;
        }
    K.assign(static_cast<std::size_t>(E * E), 0.0);
    for (long a = 0; a < E; ++a)
        for (long b = 0; b < E; ++b) {
            double v = 0.0;
            for (long j = 0; j < m; ++j) v += CZ[a * m + j] * C[b * m + j];
            K[a * E + b] = v;
        }
}

// acc += C' Y C for a line's cell form Y (E x E) and E x m block C.
void add_cell_cross(const CellForm& P, const double* C, long E, long m, Mat& acc) {
    for (long a = 0; a < E; ++a)
        for (long b = 0; b < E; ++b) {
            const double y = P.Y[a * E + b];
            if (y == 0.0) continue;
            for (long i = 0; i < m; ++i) {
                const double ci = y * C[a * m + i];
                for (long j = 0; j < m; ++j) acc[i][j] += ci * C[b * m + j];
            }
        }
}

// H's block of the factors nested in lines (lines, cells when present, the
// residual last; their rows of H in nested), line by line.
void nested_block(const LineCells& lc, const Vec& Cm, const Mat& Z, const Mat& AtA, long m,
                  const std::vector<long>& nested, Mat& H) {
    const std::size_t F = nested.size();
    Mat t1(F, Vec(F, 0.0)), tz(F, Vec(F, 0.0));
    std::vector<Mat> Ff(F, Mat(static_cast<std::size_t>(m), Vec(static_cast<std::size_t>(m), 0.0)));
    Ff[F - 1] = AtA;
    std::vector<CellForm> P(F);
    CellForm Bf, PB, PBP;
    Vec nl, K, CZ(static_cast<std::size_t>(lc.maxE * m)), dd(static_cast<std::size_t>(lc.maxE));
    for (long l = 0; l < lc.L; ++l) {
        const long E = lc.size(l);
        const double records = static_cast<double>(lc.start[l + 1] - lc.start[l]);
        nl.assign(lc.cell_n.begin() + lc.cell_base[l], lc.cell_n.begin() + lc.cell_base[l + 1]);
        line_forms(lc, l, dd, Bf, P);
        const double* C = &Cm[lc.cell_base[l] * m];
        line_K(C, Z, E, m, CZ, K);
        for (std::size_t f = 0; f < F; ++f) {
            // A'P_f A for lines and cells (the residual's is A'A).
            if (f + 1 < F) add_cell_cross(P[f], C, E, m, Ff[f]);
            for (std::size_t h = f; h < F; ++h) {
                cell_product(P[h], Bf, nl, E, PB);       // P_h B
                cell_product(PB, P[f], nl, E, PBP);      // P_h B P_f
                cell_product(PBP, Bf, nl, E, PB);        // P_h B P_f B
                t1[f][h] += cell_trace(PB, nl, E, records);
                double v = 0.0;
                for (long a = 0; a < E; ++a)
                    for (long b = 0; b < E; ++b) v += PBP.Y[a * E + b] * K[b * E + a];
                tz[f][h] += v;  // the part s A_l'A_l enters once, below
            }
        }
    }
    const double trZAA = trace_product(Z, AtA);
    std::vector<Mat> ZF(F);
    for (std::size_t f = 0; f < F; ++f) ZF[f] = product(Z, Ff[f]);
    for (std::size_t f = 0; f < F; ++f)
        for (std::size_t h = f; h < F; ++h) {
            const double sP = (f + 1 == F && h + 1 == F) ? 1.0 : 0.0;
            const double v = t1[f][h] - 2.0 * (tz[f][h] + sP * trZAA) + trace_product(ZF[f], ZF[h]);
            H[nested[f]][nested[h]] = v;
            H[nested[h]][nested[f]] = v;
        }
}

// y -= A Z w (z = Z w on the way): with y = B u and w = A'u (or W'A's
// column for a column u of W), y becomes Q u.
void remove_low_rank(const Vec& A, const Mat& Z, const Vec& w, long m, Vec& z, Vec& y) {
    for (long i = 0; i < m; ++i) {
        double v = 0.0;
        for (long j = 0; j < m; ++j) v += Z[i][j] * w[j];
        z[i] = v;
    }
    for (std::size_t r = 0; r < y.size(); ++r) {
        double v = 0.0;
        for (long j = 0; j < m; ++j) v += A[r * m + j] * z[j];
        y[r] -= v;
    }
}

// H's rows of the few-level factors (rows 0 .. nsmall - 1; lines iL, cells
// iC (-1 without), the residual iR), one column u of W at a time through
// y = Q u; then the lower triangle of those rows.
void few_level_rows(LineCells& lc, const Columns& w, const Vec& A, const Mat& G, const Mat& Z, long iL, long iC,
                    long iR, Mat& H) {
    const long n = lc.n, m = w.m, nsmall = static_cast<long>(w.small.size());
    Vec u(static_cast<std::size_t>(n)), y, z(static_cast<std::size_t>(m)), Gcol(static_cast<std::size_t>(m)), agg;
    for (long k = 0; k < nsmall; ++k)
        for (long v = 0; v < w.small[k].levels; ++v) {
            const long col = w.offset[k] + v;
            for (long r = 0; r < n; ++r) u[r] = w.small[k].level[r] == v ? 1.0 : 0.0;
            lc.apply_B(u, y);
            for (long j = 0; j < m; ++j) Gcol[j] = G[j][col];
            remove_low_rank(A, Z, Gcol, m, z, y);
            for (long h = k; h < nsmall; ++h) {
                agg.assign(static_cast<std::size_t>(w.small[h].levels), 0.0);
                for (long r = 0; r < n; ++r) agg[w.small[h].level[r]] += y[r];
                for (double a : agg) H[k][h] += a * a;
            }
            double sl = 0.0, sc = 0.0, sr = 0.0;
            for (long l = 0; l < lc.L; ++l) {
                const long E = lc.size(l);
                std::fill(lc.sums.begin(), lc.sums.begin() + E, 0.0);
                for (long q = lc.start[l]; q < lc.start[l + 1]; ++q) lc.sums[lc.cell_of[lc.order[q]]] += y[lc.order[q]];
                double t = 0.0;
                for (long c = 0; c < E; ++c) {
                    t += lc.sums[c];
                    sc += lc.sums[c] * lc.sums[c];
                }
                sl += t * t;
            }
            for (long r = 0; r < n; ++r) sr += y[r] * y[r];
            H[k][iL] += sl;
            if (iC >= 0) H[k][iC] += sc;
            H[k][iR] += sr;
        }
    for (long k = 0; k < nsmall; ++k)
        for (long h = k + 1; h <= iR; ++h) H[h][k] = H[k][h];
}

// U_i'Qy of trait y for every random factor i (rows as in H).
void factor_sums(LineCells& lc, const Columns& w, const Vec& A, const Mat& Z, const Vec& Yt, long iL, long iC,
                 long iR, Mat& out) {
    const long n = lc.n, m = w.m, nsmall = static_cast<long>(w.small.size());
    Vec By, z(static_cast<std::size_t>(m)), Aty(static_cast<std::size_t>(m), 0.0);
    lc.apply_B(Yt, By);
    for (long r = 0; r < n; ++r)
        for (long j = 0; j < m; ++j) Aty[j] += A[r * m + j] * Yt[r];
    remove_low_rank(A, Z, Aty, m, z, By);
    for (long k = 0; k < nsmall; ++k) {
        out[k].assign(static_cast<std::size_t>(w.small[k].levels), 0.0);
        for (long r = 0; r < n; ++r) out[k][w.small[k].level[r]] += By[r];
    }
    out[iL].assign(static_cast<std::size_t>(lc.L), 0.0);
    if (iC >= 0) out[iC].assign(static_cast<std::size_t>(lc.cells()), 0.0);
    for (long l = 0; l < lc.L; ++l)
        for (long q = lc.start[l]; q < lc.start[l + 1]; ++q) {
            const long r = lc.order[q];
            out[iL][l] += By[r];
            if (iC >= 0) out[iC][lc.cell_base[l] + lc.cell_of[r]] += By[r];
        }
    out[iR] = By;
}

// q of every trait (columns 0 .. T - 1) and pair, for every factor:
// the products of the traits' U_i'Qy.
Mat quadratic_forms(const std::vector<Mat>& UtQy, long R) {
    const long T = static_cast<long>(UtQy.size());
    const long Ccols = T + T * (T - 1) / 2;
    Mat qs(static_cast<std::size_t>(Ccols), Vec(static_cast<std::size_t>(R), 0.0));
    auto dot = [](const Vec& u, const Vec& v) {
        double s2 = 0.0;
        for (std::size_t k = 0; k < u.size(); ++k) s2 += u[k] * v[k];
        return s2;
    };
    for (long a = 0; a < T; ++a)
        for (long i = 0; i < R; ++i) qs[a][i] = dot(UtQy[a][i], UtQy[a][i]);
    for (long a = 0, col = T; a < T; ++a)
        for (long b = a + 1; b < T; ++b, ++col)
            for (long i = 0; i < R; ++i) qs[col][i] = dot(UtQy[a][i], UtQy[b][i]);
    return qs;
}

}  // namespace

void GroupCovModel::fit(const Mat& Y_in, const Mat& X_in, const std::vector<Factor>& small, const Factor& lines,
                        const Factor* env) {
    const long T = static_cast<long>(Y_in.size());
    if (T == 0 || Y_in[0].empty()) throw "No trait or no record to fit! GroupCovModel::fit";
    const long n = static_cast<long>(Y_in[0].size());
    for (const Vec& row : Y_in)
        if (static_cast<long>(row.size()) != n) throw "Traits of different record counts! GroupCovModel::fit";
    auto check = [n](const Factor& f) {
        if (static_cast<long>(f.level.size()) != n)
            throw "A factor's record count differs from the traits'! GroupCovModel::fit";
        for (long v : f.level)
            if (v < 0 || v >= f.levels) throw "A level outside its factor! GroupCovModel::fit";
    };
    for (const Factor& f : small) check(f);
    check(lines);
    if (env) check(*env);
    if (X_in.size() >= 2)
        for (const Vec& c : X_in)
            if (static_cast<long>(c.size()) != n)
                throw "A fixed column's record count differs from the traits'! GroupCovModel::fit";

    std::vector<int> expo;
    const Mat Ys = scaled_traits(Y_in, expo);
    LineCells lc(lines, env, n);
    const Columns w(small, X_in, n);
    Vec A, Cm;
    weighted_columns(lc, w, A, Cm);
    Mat G, AtA;
    cross_products(w, A, n, G, AtA);
    const Mat Z = low_rank_part(G, w.s, w.p);

    // Random factors: the few-level ones, lines, cells, then the residual.
    const long nsmall = static_cast<long>(small.size());
    const long iL = nsmall, iC = env ? nsmall + 1 : -1, iR = env ? nsmall + 2 : nsmall + 1;
    const long R = iR + 1;
    Mat H(static_cast<std::size_t>(R), Vec(static_cast<std::size_t>(R), 0.0));
    std::vector<long> nested = {iL};
    if (env) nested.push_back(iC);
    nested.push_back(iR);
    nested_block(lc, Cm, Z, AtA, w.m, nested, H);
    few_level_rows(lc, w, A, G, Z, iL, iC, iR, H);

    std::vector<Mat> UtQy(static_cast<std::size_t>(T), Mat(static_cast<std::size_t>(R)));
    for (long a = 0; a < T; ++a) factor_sums(lc, w, A, Z, Ys[a], iL, iC, iR, UtQy[a]);
    const Mat qs = quadratic_forms(UtQy, R);
    const long Ccols = static_cast<long>(qs.size());

    MatFunc::SVDInversion(H, 1e-8);
    _comps.assign(static_cast<std::size_t>(R), Vec(static_cast<std::size_t>(Ccols), 0.0));
    for (long i = 0; i < R; ++i)
        for (long c = 0; c < Ccols; ++c) {
            double v = 0.0;
            for (long j = 0; j < R; ++j) v += H[i][j] * qs[c][j];
            _comps[i][c] = v;
        }
    _floored.assign(static_cast<std::size_t>(R), std::vector<char>(static_cast<std::size_t>(T), 0));
    for (long a = 0; a < T; ++a) {
        const double fw = mixed_model::floor_scale(Ys[a]);
        for (long i = 0; i < R; ++i) _floored[i][a] = mixed_model::floor_component(_comps[i][a], fw);
    }
    for (Vec& row : _comps) {
        for (long a = 0; a < T; ++a) row[a] = std::ldexp(row[a], 2 * expo[a]);
        for (long a = 0, col = T; a < T; ++a)
            for (long b = a + 1; b < T; ++b, ++col) row[col] = std::ldexp(row[col], expo[a] + expo[b]);
    }
}

bool GroupCovModel::floored(long i, long a) const {
    if (i < 0 || i >= static_cast<long>(_floored.size()) || a < 0 || a >= static_cast<long>(_floored[i].size())) return false;
    return _floored[i][a] != 0;
}
