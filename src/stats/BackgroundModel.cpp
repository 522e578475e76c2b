#include "stats/BackgroundModel.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "stats/Hend3_Permu.h"
#include "stats/Hend3_Permu_MV.h"
#include "stats/Hend3_ST.h"
#include "stats/mixed_model.h"

namespace BackgroundModel {

namespace {

// v less its mean, into out (storage reused).
void centre(const Vec& v, Vec& out) {
    out.resize(v.size());
    double sum = 0.0;
    for (double x : v) sum += x;
    const double mean = v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] - mean;
}

// The observations h is given, centred when the tables say so.
void push_observations(Hend3_ST& h, const Tables& b, const Vec& y, const Mat* Y) {
    if (!b.centred) {
        if (Y)
            h.PushBackY(*Y);
        else
            h.PushBackY(y);
        return;
    }
    thread_local Vec c;
    thread_local Mat C;
    if (Y) {
        C.resize(Y->size());
        for (std::size_t r = 0; r < Y->size(); ++r) centre((*Y)[r], C[r]);
        h.PushBackY(C);
    } else {
        centre(y, c);
        h.PushBackY(c);
    }
}

// A new F-test engine of the observations: a joint one of a trait group's
// rows Y when given, else one of y; Init done.
std::unique_ptr<Hend3_ST> engine(const Tables& b, const Vec& y, const Mat* Y, long perm) {
    std::unique_ptr<Hend3_ST> h;
    if (Y) {
        if (perm >= 1)
            h.reset(new Hend3_Permu_MV(perm));
        else
            h.reset(new Hend3_ST_MV());
    } else {
        h.reset(perm >= 1 ? new Hend3_Permu(perm) : new Hend3_ST());
    }
    push_observations(*h, b, y, Y);
    h->Init();
    return h;
}

// The block columns of trait t, when the caller built them (a population
// whose records carry their blocks).
bool has_blocks(const Tables& b, long t) {
    return static_cast<std::size_t>(t) < b.block.size() && !b.block[t].empty();
}

// The lines of trait t's observations without the rows left out, for a model
// of those observations.
void set_lines(mixed_model& m, const Tables& b, long t, const std::vector<long>* left_out) {
    if (b.env_num < 2 || !b.line || static_cast<std::size_t>(t) >= b.line->size()) return;
    const std::vector<long>& all = (*b.line)[static_cast<std::size_t>(t)];
    if (all.empty()) return;
    if (!left_out || left_out->empty()) {
        if (static_cast<long>(all.size()) == m.n()) m.line_levels(all);
        return;
    }
    // The rows kept exactly as keep_rows keeps those of every column.
    Vec levels(all.begin(), all.end()), kept_levels;
    keep_rows(levels, *left_out, kept_levels);
    const std::vector<long> kept(kept_levels.begin(), kept_levels.end());
    if (static_cast<long>(kept.size()) == m.n()) m.line_levels(kept);
}

}  // namespace

void groups(const Tables& b, long t, const std::function<void(const Mat&)>& take) {
    take(b.mean[t]);
    if (b.cof_num > 0) take(b.cof[t]);
    if (has_blocks(b, t)) take(b.block[t]);
    if (b.env_num >= 2) take(b.env[t]);
}

Hend3_ST* F_test(const Tables& b, long t, long perm) {
    std::unique_ptr<Hend3_ST> h = b.Y ? engine(b, Vec(), &(*b.Y)[t], perm) : engine(b, b.y[t], nullptr, perm);
    groups(b, t, [&](const Mat& g) { h->PushBackX(g); });
    return h.release();
}

mixed_model* mixed(const Tables& b, long t) {
    std::unique_ptr<mixed_model> m(new mixed_model());
    m->import_data(b.y[t]);
    m->push_back_X(b.mean[t]);
    if (has_blocks(b, t)) m->push_back_U(b.block[t]);
    if (b.env_num > 1) m->push_back_U(b.env[t]);
    m->set_method(5, 1, 1);
    set_lines(*m, b, t, nullptr);
    return m.release();
}

void line_levels(const std::vector<std::string>& names, std::vector<long>& levels) {
    levels.clear();
    std::unordered_map<std::string, long> level;
    levels.reserve(names.size());
    for (const std::string& n : names) levels.push_back(level.emplace(n, static_cast<long>(level.size())).first->second);
    if (level.size() >= names.size()) levels.clear();
}

void keep_rows(const Vec& v, const std::vector<long>& out, Vec& dst) {
    // The runs between left-out rows copied whole. Rows are left out in the
    // order of out while it ascends inside v: an entry behind the last one
    // left out, or past the end, ends the list (no later row equals it).
    const std::size_t n = v.size();
    dst.resize(n);
    std::size_t from = 0, w = 0;
    for (long o : out) {
        if (o < static_cast<long>(from) || o >= static_cast<long>(n)) break;
        const std::size_t at = static_cast<std::size_t>(o);
        std::copy(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(at),
                  dst.begin() + static_cast<std::ptrdiff_t>(w));
        w += at - from;
        from = at + 1;
    }
    std::copy(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(), dst.begin() + static_cast<std::ptrdiff_t>(w));
    dst.resize(w + (n - from));
}

void keep_rows(Vec& v, const std::vector<long>& out) {
    std::size_t w = 0, cur = 0;
    for (std::size_t j = 0; j < v.size(); ++j) {
        if (cur < out.size() && static_cast<long>(j) == out[cur]) {
            ++cur;
            continue;
        }
        v[w++] = v[j];
    }
    v.resize(w);
}

namespace {

void keep_rows(const Mat& M, const std::vector<long>& out, Mat& dst) {
    dst.resize(M.size());
    for (std::size_t c = 0; c < M.size(); ++c) BackgroundModel::keep_rows(M[c], out, dst[c]);
}

}  // namespace

void subset(const Tables& b, long t, const std::vector<long>& left_out, Subset& s) {
    if (b.Y)
        keep_rows((*b.Y)[t], left_out, s.Y);
    else
        keep_rows(b.y[t], left_out, s.y);
    keep_rows(b.mean[t], left_out, s.mean);
    if (b.cof_num > 0) keep_rows(b.cof[t], left_out, s.cof);
    if (has_blocks(b, t))
        keep_rows(b.block[t], left_out, s.block);
    else
        s.block.clear();
    if (b.env_num >= 2) keep_rows(b.env[t], left_out, s.env);
}

namespace {

void push_groups(Hend3_ST& h, const Tables& b, const Subset& s) {
    h.PushBackX(s.mean);
    if (b.cof_num > 0) h.PushBackX(s.cof);
    if (!s.block.empty()) h.PushBackX(s.block);
    if (b.env_num >= 2) h.PushBackX(s.env);
}

}  // namespace

Hend3_ST* F_test(const Tables& b, const Subset& s, long perm) {
    std::unique_ptr<Hend3_ST> h = engine(b, s.y, b.Y ? &s.Y : nullptr, perm);
    push_groups(*h, b, s);
    return h.release();
}

void refill(Hend3_ST& h, const Tables& b, const Subset& s) {
    h.ClearX();
    push_observations(h, b, s.y, b.Y ? &s.Y : nullptr);
    h.Init();
    push_groups(h, b, s);
}

mixed_model* mixed(const Tables& b, long t, const std::vector<long>& left_out, bool cof_random) {
    Subset s;
    subset(b, t, left_out, s);
    std::unique_ptr<mixed_model> m(new mixed_model());
    m->import_data(s.y);
    m->push_back_X(s.mean);
    if (cof_random && b.cof_num > 0) m->push_back_U(s.cof);
    if (has_blocks(b, t)) m->push_back_U(s.block);
    if (b.env_num > 1) m->push_back_U(s.env);
    m->set_method(5, 1, 1);
    set_lines(*m, b, t, &left_out);
    return m.release();
}

}  // namespace BackgroundModel
