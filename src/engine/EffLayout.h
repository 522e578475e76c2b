// The effect kinds of the final models and where their effects lie in a
// mixed model. Neither depends on what an engine scans (marker intervals or
// SNPs), so every engine family lays out its final models with them.
#ifndef VARNEX_ENGINE_EFFLAYOUT_H
#define VARNEX_ENGINE_EFFLAYOUT_H

#include <functional>
#include <string>
#include <vector>

class mixed_model;

// The genetic effect kinds of the final models: additive and dominance
// effects of a QTL, the four two-locus kinds of an epistatic pair, the
// three-locus additive and dominance kinds of a triplet.
enum class EffKind { a, d, aa, ad, da, dd, aaa, ddd };
using EffKinds = std::vector<EffKind>;
// Loci of one item of a kind: 1 (QTL), 2 (pair) or 3 (triplet).
long loci_of(EffKind k);
// The kind's name in the report: "a", "d", "aa", ... ("A", "D", "AA",
// ... in capitals).
std::string kind_label(EffKind k, bool capitals);

// Where the effects of a final model lie in its mixed model. The effect
// columns are pushed kind by kind in the order of the kinds given (every
// QTL of the first kind, then every QTL of the next, ..., every pair of
// a pair kind, ...), then the cofactor group. With environment
// interactions each effect column is followed at once by its interaction
// group (the column times every environment column), so these groups
// follow the background's random groups (blocks, environments) in the
// same order. Positions are counted as mixed_model reads them: a fixed
// position from the last fixed column (0), a random one from the
// residual (the last group pushed is 1).
class EffLayout {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    EffLayout(EffKinds kinds, long qtl, long pairs, long triplets, long cof, bool env);
    const EffKinds& kinds() const { return _kinds; }
    // Whether every effect column carries its environment interactions.
    bool env() const { return _env; }
    bool has(EffKind k) const;
    // Items of kind k in the model: QTL, pairs or triplets.
    long items(EffKind k) const;
    // mixed_model::b position of the effect of kind k of item i.
    long fixed_pos(EffKind k, long i) const;
    // mixed_model::e position of the environment interaction of that
    // effect; only with environment interactions.
    long inter_pos(EffKind k, long i) const;
    // mixed_model::e position of the background's environment group, the
    // last group before the interactions.
    long env_group_pos() const;
    // Pushes every effect column in layout order: column(kind, item, x)
    // fills one; with interactions its group with the environment
    // columns env follows at once.
    void push(mixed_model& mm, const std::function<void(EffKind, long, Vec&)>& column, const Mat& env) const;

private:
    // Effects pushed after every effect of kind k.
    long after(EffKind k) const;
    EffKinds _kinds;
    long _qtl, _pairs, _triplets, _cof;
    bool _env;
};

// The per-trait tables of kind k: estimates, p-values and heritabilities
// ([t][item]), their environment forms ([t][item][environment]) and the
// trait totals of its heritabilities (general and environment).
struct KindTables {
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    std::vector<Vec>* est;
    std::vector<Vec>* p;
    std::vector<Vec>* h2;
    std::vector<Mat>* env;
    std::vector<Mat>* env_p;
    std::vector<Mat>* env_h2;
    Vec* total;
    Vec* env_total;
};

#endif
