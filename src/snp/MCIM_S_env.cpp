/*
 * Builds the columns of effects split by environment and puts the estimates back under the
 * environments of the data. design makes a trait's indicator columns, and the expansion routines
 * multiply source columns by them into a matrix, a float buffer or the random groups of a model.
 * After a fit, slots finds the declared environment of a design column and spread moves the values
 * there. Size mismatches are thrown as string literals, and no state is kept between calls.
 */
#include "snp/MCIM_S_env.h"

#include <string>
#include <utility>
#include <vector>

#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/mixed_model.h"

namespace SnpEnv {

namespace {

// Looks at the first environment column only; the callers compare the length of the others as they
// reach them.
void check(const Mat& env, const Vec& a, const Vec* b) {
    if (env.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    if (a.empty()) throw "Empty vector! MatFunc::comp_product";
    if (b && b->size() != a.size()) throw "Two vector mismatch! MatFunc::comp_product";
    if (env[0].size() != a.size())
        throw "The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction";
}

}  // namespace

void expand_into(const Mat& env, const Vec& a, const Vec* b, Mat& X, std::size_t first) {
    check(env, a, b);
    const std::size_t nE = env.size(), n = a.size();
    if (X.size() < first + nE) throw "matrix dimension error! MatFunc::interact_coeff";
    // Last column first: a source that is X[first] is read before it is
    // overwritten.
    for (std::size_t e = nE; e-- > 0;) {
        const Vec& E = env[e];
        if (E.size() != n) throw "Two vector mismatch! MatFunc::comp_product";
        Vec& out = X[first + e];
        // A column that is itself a source already has n entries and must keep them until they are
        // read; the others are sized here.
        if (&out != &a && (b == nullptr || &out != b)) out.resize(n);
        if (b) {
            const Vec& bb = *b;
            for (std::size_t k = 0; k < n; ++k) out[k] = a[k] * bb[k] * E[k];
        } else {
            for (std::size_t k = 0; k < n; ++k) out[k] = a[k] * E[k];
        }
    }
}

// sources must be a different matrix from X, because X is resized before the sources are read.
void expand(const Mat& env, const Mat& sources, Mat& X) {
    if (sources.empty()) throw "Empty matrix! MatFunc::interact_coeff";
    const std::size_t nE = env.size();
    X.resize(sources.size() * nE);
    for (std::size_t s = 0; s < sources.size(); ++s) expand_into(env, sources[s], nullptr, X, s * nE);
}

void expand_into_(const Mat& env, const Vec& a, const Vec* b, float* buf, int block, long ncol, long first, long n) {
    check(env, a, b);
    const long nE = static_cast<long>(env.size());
    // Guards the columns within one block; the length of buf itself can not be checked here.
    if (static_cast<long>(a.size()) != n || first + nE > ncol) throw "matrix dimension error! MatFunc::interact_coeff";
    for (long e = 0; e < nE; ++e) {
        const Vec& E = env[static_cast<std::size_t>(e)];
        if (static_cast<long>(E.size()) != n) throw "Two vector mismatch! MatFunc::comp_product";
        // With ncol = 6, block 1, first = 3, e = 2 and n = 100 this is column 11, starting at
        // value 1100. Products are formed in double and rounded to float once, on storing.
        float* out = buf + (static_cast<long>(block) * ncol + first + e) * n;
        if (b) {
            const Vec& bb = *b;
            for (long k = 0; k < n; ++k) out[k] = static_cast<float>(a[k] * bb[k] * E[k]);
        } else {
            for (long k = 0; k < n; ++k) out[k] = static_cast<float>(a[k] * E[k]);
        }
    }
}

void push_groups(mixed_model& mm, const Mat& env, const LVec& miss, const Mat& sources, Mat& main) {
    main.assign(sources.size(), Vec());
    Mat inter(env.size()), kept;
    for (std::size_t c = 0; c < sources.size(); ++c) {
        MatFunc::DelVecElements(sources[c], miss, main[c]);
        // Expansion needs full-length rows to match env, so the missing rows are deleted
        // afterwards, from the products.
        expand_into(env, sources[c], nullptr, inter, 0);
        MatFunc::DelMatElements(inter, miss, kept);
        mm.push_back_U(kept);
    }
}

void snp_columns(const MCIM_S& e, long t, long snp, Mat& X) {
    const Mat& env = e._X_env[static_cast<std::size_t>(t)];
    X.resize(env.size());
    // The first column serves as scratch for the additive codes, which the expansion then
    // overwrites last.
    e.xA(X[0], t, snp);
    expand_into(env, X[0], nullptr, X, 0);
}

void dom_snp_columns(const MCIM_S& e, long t, long snp, Mat& X) {
    const Mat& env = e._X_env[static_cast<std::size_t>(t)];
    const std::size_t nE = env.size();
    // Each code is written into the first column of its block and expanded
    // in place: a reused X allocates nothing.
    X.resize(2 * nE);
    e.xA(X[0], t, snp);
    expand_into(env, X[0], nullptr, X, 0);
    // The additive expansion ended at column nE - 1, so the dominance codes can be written to
    // X[nE] without touching it.
    e.xD(X[nE], t, snp);
    expand_into(env, X[nE], nullptr, X, nE);
}

void design(const data& d, long t, Mat& X) {
    const std::vector<std::string> labels = d.env_data(t);
    if (labels.empty()) throw "Empty vector! MatFunc::coeff_X";
    std::vector<std::string> levels = d.env_class();
    // Labels the declaration does not hold follow, in order of appearance.
    for (const std::string& l : labels) {
        bool known = false;
        for (const std::string& k : levels) known = known || k == l;
        // levels grows during the search, so an undeclared label is added once however often it
        // occurs.
        if (!known) levels.push_back(l);
    }
    X.clear();
    for (const std::string& level : levels) {
        Vec col(labels.size(), 0.0);
        bool any = false;
        for (std::size_t r = 0; r < labels.size(); ++r)
            if (labels[r] == level) {
                col[r] = 1.0;
                any = true;
            }
        // A level without observations gives no column, which avoids an all-zero one. Declared A,
        // B, C with labels C, A, A yields A = 0, 1, 1 and C = 1, 0, 0.
        if (any) X.push_back(std::move(col));
    }
}

LVec slots(const MCIM_S& e, long t) {
    const Mat& X = e._X_env[static_cast<std::size_t>(t)];
    const std::vector<std::string> labels = e._data->env_data(t);
    const std::vector<std::string> classes = e._data->env_class();
    LVec out(X.size(), -1);
    for (std::size_t c = 0; c < X.size(); ++c) {
        // An indicator column is identified by the label of its first nonzero row. If A, B, C are
        // declared and the columns stand for A and C, the result is 0, 2.
        std::size_t r = 0;
        while (r < X[c].size() && X[c][r] == 0.0) ++r;
        if (r >= X[c].size() || r >= labels.size()) continue;
        for (std::size_t k = 0; k < classes.size(); ++k)
            if (classes[k] == labels[r]) out[c] = static_cast<long>(k);
    }
    // A column whose environment the data do not name keeps its own place.
    for (std::size_t c = 0; c < out.size(); ++c)
        if (out[c] < 0) out[c] = static_cast<long>(c);
    return out;
}

namespace {

// Slots 0, 2 with three environments turn 0.4, 0.1 into 0.4, absent, 0.1. When the slots are
// already 0, 1, 2 and so on, v is left untouched; slots outside the range are dropped.
void spread_one(const LVec& slots, long env_num, Vec& v, double absent) {
    if (static_cast<long>(slots.size()) == env_num && v.size() == slots.size()) {
        bool same = true;
        for (std::size_t c = 0; c < slots.size(); ++c) same = same && slots[c] == static_cast<long>(c);
        if (same) return;
    }
    Vec out(static_cast<std::size_t>(env_num), absent);
    for (std::size_t c = 0; c < slots.size() && c < v.size(); ++c)
        if (slots[c] >= 0 && slots[c] < env_num) out[static_cast<std::size_t>(slots[c])] = v[c];
    v.swap(out);
}

}  // namespace

void spread(const LVec& slots, long env_num, Vec& eff, Vec& se, Vec& p) {
    spread_one(slots, env_num, eff, 0.0);
    spread_one(slots, env_num, se, 0.0);
    spread_one(slots, env_num, p, 1.0);
}

void spread(const LVec& slots, long env_num, Vec& eff) { spread_one(slots, env_num, eff, 0.0); }

}  // namespace SnpEnv
