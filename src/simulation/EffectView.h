// One effect kind (A, AE, AA, ..., DDDE) of a Monte-Carlo evaluator seen
// through its tables, so that the generic steps (locate, size, read, sum up,
// report) walk a list of kinds instead of naming every table. P is the table
// of one value per item: a Vec ([item]) for the one-trait evaluator, a Mat
// ([trait][item]) for the two-trait one, whose tables all carry the trait
// first. An x-environment kind holds one such table per environment.
#ifndef VARNEX_SIMULATION_EFFECTVIEW_H
#define VARNEX_SIMULATION_EFFECTVIEW_H

#include <string>
#include <vector>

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
