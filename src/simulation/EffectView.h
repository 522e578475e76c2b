// One effect kind (A, AE, AA, ..., DDDE) of a Monte-Carlo evaluator seen
// through its tables, so that the generic steps (locate, size, read, sum up,
// report) walk a list of kinds instead of naming every table. P is the table
// of one value per item: a Vec ([item]) for the one-trait evaluator, a Mat
// ([trait][item]) for the two-trait one, whose tables all carry the trait
// first. An x-environment kind holds one such table per environment.
#ifndef VARNEX_SIMULATION_EFFECTVIEW_H
#define VARNEX_SIMULATION_EFFECTVIEW_H

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The estimates of the matched detections that enter a summary cell: only
// printed ones. A blanked estimate ("---", its P-value not below the effect
// level) is no estimate of the effect; it is counted apart, and the cell
// states how many entered when fewer did than were matched. Cells are known
// by the address of their mean, which the summary tables keep in place.
struct EstimateTally {
    std::map<const double*, std::pair<long, long>> counts;  // printed, matched

    void clear() { counts.clear(); }
    // One matched detection's estimate (NaN: blanked) of true value truth.
    void add(double& mean, double& sd, double est, double truth) {
        std::pair<long, long>& n = counts[&mean];
        ++n.second;
        if (std::isnan(est)) return;
        ++n.first;
        mean += est;
        sd += (est - truth) * (est - truth);
    }
    // Mean and root mean square deviation over the printed estimates; not a
    // number when every matched estimate was blanked.
    void finish(double& mean, double& sd) const {
        const auto it = counts.find(&mean);
        if (it == counts.end()) return;
        const long n = it->second.first;
        if (n == 0) {
            mean = sd = std::nan("");
            return;
        }
        mean /= static_cast<double>(n);
        sd = std::sqrt(sd / static_cast<double>(n));
    }
    // "[n]" after a cell of whose matched estimates only n were printed.
    std::string note(const double* mean) const {
        const auto it = mean ? counts.find(mean) : counts.end();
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
    long* col = nullptr;  // its cell in the head line, -1 when absent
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

#endif
