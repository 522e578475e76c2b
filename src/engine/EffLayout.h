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
// same order. In a random layout every kind with items is one random
// group instead, whose columns are its items; with environment
// interactions the kind's interaction groups (item by item) come first,
// then the kind's group. Positions are counted as mixed_model reads them:
// a fixed position from the last fixed column (0), a random one from the
// residual (the last group pushed is 1).
class EffLayout {
public:
    using Vec = std::vector<double>;
    using Mat = std::vector<Vec>;
    enum class Effects { fixed, random };
    EffLayout(EffKinds kinds, long qtl, long pairs, long triplets, long cof, bool env,
              Effects effects = Effects::fixed);
    const EffKinds& kinds() const { return _kinds; }
    // Whether every effect column carries its environment interactions.
    bool env() const { return _env; }
    // Whether each kind is one random group rather than fixed columns.
    bool random() const { return _effects == Effects::random; }
    bool has(EffKind k) const;
    // Items of kind k in the model: QTL, pairs or triplets.
    long items(EffKind k) const;
    // mixed_model::b position of the effect of kind k of item i; fixed
    // layouts only.
    long fixed_pos(EffKind k, long i) const;
    // mixed_model::e position of kind k's group; random layouts only, and
    // only a kind with items has one.
    long group_pos(EffKind k) const;
    // mixed_model::e position of the environment interaction of that
    // effect; only with environment interactions.
    long inter_pos(EffKind k, long i) const;
    // mixed_model::e position of the background's environment group, the
    // last group before the interactions.
    long env_group_pos() const;
    // Pushes every effect column in layout order: column(kind, item, x)
    // fills one; with interactions its group with the environment
    // columns env follows at once (in a random layout the kind's group
    // follows its items' interaction groups).
    void push(mixed_model& mm, const std::function<void(EffKind, long, Vec&)>& column, const Mat& env) const;

private:
    // Iterator to kind k in the layout; refuses a kind outside it.
    EffKinds::const_iterator find(EffKind k) const;
    // Fixed columns pushed after every effect of kind k.
    long after(EffKind k) const;
    // Random groups of kind k, and those pushed after every group of k.
    long groups(EffKind k) const;
    long groups_after(EffKind k) const;
    EffKinds _kinds;
    long _qtl, _pairs, _triplets, _cof;
    bool _env;
    Effects _effects;
};

// The per-trait tables of kind k: estimates, p-values and heritabilities
// ([t][item]), their environment forms ([t][item][environment]) and the
// trait totals of its heritabilities (general and environment). An engine
// that keeps standard errors points se and env_se at them; else they stay
// null.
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
    std::vector<Vec>* se;
    std::vector<Mat>* env_se;
};

#endif
