// One effect kind (A, AE, AA, ..., DDDE) of a Monte-Carlo evaluator seen
// through its tables, so that the generic steps (locate, size, read, sum up,
// report) walk a list of kinds instead of naming every table. P is the table
// of one value per item: a Vec ([item]) for the one-trait evaluator, a Mat
// ([trait][item]) for the two-trait one, whose tables all carry the trait
// first. An x-environment kind holds one such table per environment.
#ifndef VARNEX_SIMULATION_EFFECTVIEW_H
#define VARNEX_SIMULATION_EFFECTVIEW_H

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/CommFunc.h"

// The shapes of the evaluators' tables: values, [row][column] tables of
// them, one such table per replicate or trait, and the integer forms.
struct EvaluatorTables {
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    using Cube = std::vector<Mat>;
    using LVec = std::vector<long>;
    using LMat = std::vector<LVec>;
};

// The estimates of the matched detections that enter a summary cell: only
// printed ones. A blanked estimate ("---", its P-value not below the effect
// level) is no estimate of the effect; it is counted apart, and the cell
// states how many entered when fewer did than were matched. Cells are known
// by what they report (the effect, environment, trait and true item), not by
// where their sums lie: a table's storage may be given to another.
struct EstimateTally {
    struct Cell {
        std::string effect;  // as the head line names it without environment ("A", "AE", "A1", "AA12")
        long env = -1;       // from 0; -1 for an effect of no environment
        std::size_t trait = 0;
        std::size_t item = 0;  // the true item
        bool operator<(const Cell& o) const {
            return std::tie(effect, env, trait, item) < std::tie(o.effect, o.env, o.trait, o.item);
        }
    };
    std::map<Cell, std::pair<long, long>> counts;  // printed, matched

    void clear() { counts.clear(); }
    // One matched detection's estimate (NaN: blanked) of true value truth,
    // summed into the cell's mean and sd.
    void add(const Cell& cell, double& mean, double& sd, double est, double truth) {
        std::pair<long, long>& n = counts[cell];
        ++n.second;
        if (std::isnan(est)) return;
        ++n.first;
        mean += est;
        sd += (est - truth) * (est - truth);
    }
    // Mean and root mean square deviation over the printed estimates; not a
    // number when none entered (every matched estimate blanked, or nothing
    // matched at all).
    void finish(const Cell& cell, double& mean, double& sd) const {
        const auto it = counts.find(cell);
        const long n = it == counts.end() ? 0 : it->second.first;
        if (n == 0) {
            mean = sd = std::nan("");
            return;
        }
        mean /= static_cast<double>(n);
        sd = std::sqrt(sd / static_cast<double>(n));
    }
    // "[n]" after a cell of whose matched estimates only n were printed.
    std::string note(const Cell& cell) const {
        const auto it = counts.find(cell);
        if (it == counts.end() || it->second.first == it->second.second) return std::string();
        return "[" + std::to_string(it->second.first) + "]";
    }
};

template <class P>
struct EffectView {
    using Rows = std::vector<P>;  // [replicate] of P, or [environment] of P

    // The kind's record label ("A", "AE", ...); in a head line an
    // x-environment kind stands as its first environment's label ("AE1").
    std::string label;
    bool per_env = false;
    std::size_t trait = 0;  // the trait whose tables these are (of a trait_view)
    long* col = nullptr;    // its cell in the head line, -1 when absent
    // Estimates and P-values per replicate: plain kinds est/p, x-environment
    // kinds est_e/p_e; a table the evaluator does not keep stays null.
    Rows* est = nullptr;
    Rows* p = nullptr;
    std::vector<Rows>* est_e = nullptr;
    std::vector<Rows>* p_e = nullptr;
    // True values and the summaries of the estimates.
    const P* par = nullptr;
    const Rows* par_e = nullptr;
    P* mean = nullptr;
    P* sd = nullptr;
    Rows* mean_e = nullptr;
    Rows* sd_e = nullptr;

    std::string head_label() const { return per_env ? label + "1" : label; }

    // The sums of the one-value-per-item form (P a Vec): zero for n true
    // items in E environments; detection i of replicate r matched to true
    // item u taken in; item u's sums turned into mean and deviation.
    void reset(std::size_t n, std::size_t E) const {
        if (per_env) {
            mean_e->assign(n, P(E, 0.0));
            sd_e->assign(n, P(E, 0.0));
        } else {
            mean->assign(n, 0.0);
            sd->assign(n, 0.0);
        }
    }
    void add(EstimateTally& tally, std::size_t r, std::size_t i, std::size_t u, std::size_t E) const {
        if (!per_env) {
            tally.add(cell(u), (*mean)[u], (*sd)[u], (*est)[r][i], par && u < par->size() ? (*par)[u] : 0.0);
            return;
        }
        const P& values = (*est_e)[r][i];
        for (std::size_t e = 0; e < E && e < values.size(); ++e) {
            const double truth = par_e && u < par_e->size() && e < (*par_e)[u].size() ? (*par_e)[u][e] : 0.0;
            tally.add(cell(u, e), (*mean_e)[u][e], (*sd_e)[u][e], values[e], truth);
        }
    }
    void finish(EstimateTally& tally, std::size_t u, std::size_t E) const {
        if (!per_env) {
            tally.finish(cell(u), (*mean)[u], (*sd)[u]);
            return;
        }
        for (std::size_t e = 0; e < E; ++e) tally.finish(cell(u, e), (*mean_e)[u][e], (*sd_e)[u][e]);
    }
    // The summary cell of true item u (in environment e of an x-environment
    // kind).
    EstimateTally::Cell cell(std::size_t u) const { return {label, -1, trait, u}; }
    EstimateTally::Cell cell(std::size_t u, std::size_t e) const {
        return {label, static_cast<long>(e), trait, u};
    }

    static EffectView plain(const char* label, long& col, Rows& est, Rows* p, const P& par, P& mean, P& sd) {
        EffectView v;
        v.label = label;
        v.col = &col;
        v.est = &est;
        v.p = p;
        v.par = &par;
        v.mean = &mean;
        v.sd = &sd;
        return v;
    }
    static EffectView env(const char* label, long& col, std::vector<Rows>& est, std::vector<Rows>* p,
                          const Rows& par, Rows& mean, Rows& sd) {
        EffectView v;
        v.label = label;
        v.per_env = true;
        v.col = &col;
        v.est_e = &est;
        v.p_e = p;
        v.par_e = &par;
        v.mean_e = &mean;
        v.sd_e = &sd;
        return v;
    }
};

// Trait t of a view whose tables carry the trait first (P a Mat): the
// one-trait view of its rows. A true or summary table without the trait
// is left out (true values read 0).
template <class M>
EffectView<typename M::value_type> trait_view(const EffectView<M>& v, std::size_t t) {
    EffectView<typename M::value_type> w;
    w.label = v.label;
    w.per_env = v.per_env;
    w.trait = t;
    w.col = v.col;
    auto at = [t](auto* table) { return table && t < table->size() ? &(*table)[t] : nullptr; };
    w.est = at(v.est);
    w.p = at(v.p);
    w.est_e = at(v.est_e);
    w.p_e = at(v.p_e);
    w.par = at(v.par);
    w.par_e = at(v.par_e);
    w.mean = at(v.mean);
    w.sd = at(v.sd);
    w.mean_e = at(v.mean_e);
    w.sd_e = at(v.sd_e);
    return w;
}

// The counters of one kind (QTL, pairs, triplets) that a summary fills:
// detections and false discoveries are added to, power is set.
struct KindCounts {
    long& detected;
    long& false_num;
    std::vector<double>& power;
};

// The summary loop of every evaluator. Replicate r < R holds count(r)
// detections; match(r, i) is the true item (of n) that detection i hits, or
// -1 for a false discovery. Every hit adds one to its item's power and hands
// the detection's values on: its estimates to the effects that take part
// (on[e]) through their add, anything else (positions) to hit(r, i, u).
// After the last replicate every item has its sums finished (finish(u,
// hits), then the effects'; an item never hit has no estimate, so its means
// are not numbers) and its power set to hits / times.
// An effect is any type with reset(n, E), add(tally, r, i, u, E) and
// finish(tally, u, E): the evaluators' own tables, seen through EffectView
// or a view of their own.
template <class Effect, class Count, class Match, class Hit, class Finish>
void summarise_detections(KindCounts c, std::size_t R, std::size_t n, long times, const std::vector<Effect>& effects,
                          const std::vector<bool>& on, EstimateTally& tally, std::size_t E, Count count, Match match,
                          Hit hit, Finish finish) {
    c.power.assign(n, 0.0);
    for (std::size_t e = 0; e < effects.size(); ++e)
        if (on[e]) effects[e].reset(n, E);
    for (std::size_t r = 0; r < R; ++r) {
        const std::size_t detections = count(r);
        c.detected += static_cast<long>(detections);
        for (std::size_t i = 0; i < detections; ++i) {
            const long item = match(r, i);
            if (item < 0) {
                ++c.false_num;
                continue;
            }
            const std::size_t u = static_cast<std::size_t>(item);
            c.power[u] += 1.0;
            hit(r, i, u);
            for (std::size_t e = 0; e < effects.size(); ++e)
                if (on[e]) effects[e].add(tally, r, i, u, E);
        }
    }
    for (std::size_t u = 0; u < n; ++u) {
        const double hits = c.power[u];
        finish(u, hits);
        for (std::size_t e = 0; e < effects.size(); ++e)
            if (on[e]) effects[e].finish(tally, u, E);
        c.power[u] = hits / static_cast<double>(times);
    }
}

#endif
