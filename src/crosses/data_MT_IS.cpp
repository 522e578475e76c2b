/*
 * Turns a design's one-interval matrix into the transition matrices used by the probability walks
 * and by callers that want nested vectors. step_matrix and init_H start from a zeroed flat buffer,
 * let design_H fill it and merge the rows by the allele groups at the starting marker; step_matrix
 * and calcu_H then merge the columns at the target marker. step_matrix works on walk_classes()
 * classes, init_H and calcu_H on all class_num() of them. Only calcu_qk changes the object, by
 * overwriting _qk.
 */
#include "crosses/data_MT_IS.h"

#include <algorithm>

#include "common/CommFunc.h"

data_MT_IS::data_MT_IS() = default;
data_MT_IS::data_MT_IS(long form, long popu_type, const std::vector<long>& path) : data_MT(form, popu_type, path) {}
data_MT_IS::~data_MT_IS() = default;

// Writes nothing, so the caller's zeroed matrix stays zero unless a design overrides this.
void data_MT_IS::design_H(double*, long, double) const {}

void data_MT_IS::calcu_qk(long chr, long mk) {
    double q[MAX_CLASSES];
    calcu_qk_mk(chr, mk, q);
    _qk.assign(q, q + class_num());
}

// Stride n makes each merge run down one column, which combines whole rows. Dividing by the row
// sum restores a distribution: 0.9, 0.9, 0.1, 0.1 becomes 0.45, 0.45, 0.05, 0.05.
void data_MT_IS::merge_rows(double* T, long n, long chr, long mk) const {
    for (long j = 0; j < n; ++j) merge_vector(T + j, n, n, chr, mk);
    for (long i = 0; i < n; ++i) {
        double* row = T + i * n;
        double s = 0.0;
        for (long j = 0; j < n; ++j) s += row[j];
        // A row without mass stays zero; dividing it would give NaN.
        if (CommFunc::FloatEqual(s, 0.0)) continue;
        for (long j = 0; j < n; ++j) row[j] /= s;
    }
}

void data_MT_IS::step_matrix(double* T, long chr, double r, long from, long to) const {
    const long n = walk_classes();
    std::fill(T, T + n * n, 0.0);
    design_H(T, n, r);
    if (from != -1) merge_rows(T, n, chr, from);
    // Unlike from, to has no -1 case and must be a marker.
    for (long i = 0; i < n; ++i) merge_vector(T + i * n, 1, n, chr, to);
}

void data_MT_IS::init_H(std::vector<std::vector<double>>& H, double r, long chr, long mk) const {
    const long G = class_num();
    std::vector<double> T(static_cast<std::size_t>(G * G), 0.0);
    design_H(T.data(), G, r);
    if (mk != -1) merge_rows(T.data(), G, chr, mk);
    H.assign(static_cast<std::size_t>(G), std::vector<double>(static_cast<std::size_t>(G), 0.0));
    for (long i = 0; i < G; ++i) std::copy(&T[i * G], &T[i * G] + G, H[i].begin());
}

void data_MT_IS::Merge_H_row(std::vector<std::vector<double>>& H, long chr, long mk) const {
    const long G = static_cast<long>(H.size());
    std::vector<double> T(static_cast<std::size_t>(G * G));
    for (long i = 0; i < G; ++i) std::copy(H[i].begin(), H[i].begin() + G, &T[i * G]);
    merge_rows(T.data(), G, chr, mk);
    for (long i = 0; i < G; ++i) std::copy(&T[i * G], &T[i * G] + G, H[i].begin());
}

void data_MT_IS::calcu_H(std::vector<std::vector<double>>& H, long chr, long indi, double r, long from,
                         long to) const {
    std::vector<std::vector<double>> T;
    init_H(T, r, chr, from);
    const long G = class_num();
    for (long a = 0; a < G; ++a) merge_vector(T[a].data(), 1, G, chr, to);
    const long c = geno_class(chr, indi, to);
    // A missing text excludes no class, so every column stays.
    if (c < 0) {
        H = std::move(T);
        return;
    }
    H.assign(static_cast<std::size_t>(G), std::vector<double>(static_cast<std::size_t>(G), 0.0));
    for (long a = 0; a < G; ++a) H[a][c] = T[a][c];
}
