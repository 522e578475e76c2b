/*
 * Computes where each genetic effect sits in a mixed model and pushes the columns in that same
 * order. Positions count back from the last push, so each is a sum over the kinds that come later
 * in the list. Nothing is recorded while pushing: the position arithmetic and push() agree only
 * because both follow the kind order and the same group rules, so change them together.
 */
#include "engine/EffLayout.h"

#include <algorithm>
#include <utility>

#include "common/MatFunc.h"
#include "stats/mixed_model.h"

long loci_of(EffKind k) {
    switch (k) {
        case EffKind::a:
        case EffKind::d:
            return 1;
        case EffKind::aaa:
        case EffKind::ddd:
            return 3;
        default:
            return 2;
    }
}

std::string kind_label(EffKind k, bool capitals) {
    // Indexed by the enumerator's value, so the order must match EffKind.
    static const char* const names[] = {"a", "d", "aa", "ad", "da", "dd", "aaa", "ddd"};
    std::string s = names[static_cast<int>(k)];
    if (capitals)
        for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
    return s;
}

EffLayout::EffLayout(EffKinds kinds, long qtl, long pairs, long triplets, long cof, bool env, Effects effects)
    : _kinds(std::move(kinds)), _qtl(qtl), _pairs(pairs), _triplets(triplets), _cof(cof), _env(env),
      _effects(effects) {}

bool EffLayout::has(EffKind k) const { return std::find(_kinds.begin(), _kinds.end(), k) != _kinds.end(); }

long EffLayout::items(EffKind k) const {
    switch (loci_of(k)) {
        case 1:
            return _qtl;
        case 2:
            return _pairs;
        default:
            return _triplets;
    }
}

EffKinds::const_iterator EffLayout::find(EffKind k) const {
    const auto it = std::find(_kinds.begin(), _kinds.end(), k);
    if (it == _kinds.end()) throw "The effect kind is not part of the model! EffLayout";
    return it;
}

long EffLayout::after(EffKind k) const {
    long n = 0;
    for (auto later = find(k) + 1; later != _kinds.end(); ++later) n += items(*later);
    return n;
}

long EffLayout::groups(EffKind k) const {
    const long n = items(k);
    // A kind without items adds no group of its own, just as push() skips an empty one.
    return (_env ? n : 0) + (random() && n > 0 ? 1 : 0);
}

long EffLayout::groups_after(EffKind k) const {
    long n = 0;
    for (auto later = find(k) + 1; later != _kinds.end(); ++later) n += groups(*later);
    return n;
}

long EffLayout::fixed_pos(EffKind k, long i) const {
    if (random()) throw "The model has no fixed effects of its kinds! EffLayout";
    // With kinds {a, aa}, 3 QTL, 2 pairs and 1 cofactor column, item 0 of a lies at 1 + 2 + 3 - 1
    // - 0 = 5, the first of six columns.
    return _cof + after(k) + items(k) - 1 - i;
}

long EffLayout::group_pos(EffKind k) const {
    if (!random() || items(k) == 0) throw "The effect kind has no random group! EffLayout";
    return groups_after(k) + 1;
}

long EffLayout::inter_pos(EffKind k, long i) const {
    if (!_env) throw "The model has no environment interactions! EffLayout";
    // A kind's own group, if random, follows its interaction groups.
    return groups_after(k) + (random() ? 1 : 0) + items(k) - i;
}

long EffLayout::env_group_pos() const {
    long n = 0;
    for (EffKind k : _kinds) n += groups(k);
    return n + 1;
}

void EffLayout::push(mixed_model& mm, const std::function<void(EffKind, long, Vec&)>& column,
                           const Mat& env) const {
    Vec x;
    Mat U, group;
    for (EffKind k : _kinds) {
        // Without this the previous kind's columns would be pushed again in this kind's group.
        group.clear();
        for (long i = 0; i < items(k); ++i) {
            column(k, i, x);
            if (random())
                group.push_back(x);
            else
                mm.push_back_X(x);
            if (_env) {
                MatFunc::inter_coeff(x, env, U);
                MatFunc::centre_within_env(U, env);
                mm.push_back_U(U);
            }
        }
        if (!group.empty()) mm.push_back_U(group);
    }
}
