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
    static const char* const names[] = {"a", "d", "aa", "ad", "da", "dd", "aaa", "ddd"};
    std::string s = names[static_cast<int>(k)];
    if (capitals)
        for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
    return s;
}

EffLayout::EffLayout(EffKinds kinds, long qtl, long pairs, long triplets, long cof, bool env)
    : _kinds(std::move(kinds)), _qtl(qtl), _pairs(pairs), _triplets(triplets), _cof(cof), _env(env) {}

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

long EffLayout::after(EffKind k) const {
    const auto it = std::find(_kinds.begin(), _kinds.end(), k);
    if (it == _kinds.end()) throw "The effect kind is not part of the model! EffLayout";
    long n = 0;
    for (auto later = it + 1; later != _kinds.end(); ++later) n += items(*later);
    return n;
}

long EffLayout::fixed_pos(EffKind k, long i) const { return _cof + after(k) + items(k) - 1 - i; }

long EffLayout::inter_pos(EffKind k, long i) const {
    if (!_env) throw "The model has no environment interactions! EffLayout";
    return after(k) + items(k) - i;
}

long EffLayout::env_group_pos() const {
    long groups = 0;
    if (_env)
        for (EffKind k : _kinds) groups += items(k);
    return groups + 1;
}

void EffLayout::push(mixed_model& mm, const std::function<void(EffKind, long, Vec&)>& column,
                           const Mat& env) const {
    Vec x;
    Mat U;
    for (EffKind k : _kinds) {
        for (long i = 0; i < items(k); ++i) {
            column(k, i, x);
            mm.push_back_X(x);
            if (_env) {
                MatFunc::inter_coeff(x, env, U);
                mm.push_back_U(U);
            }
        }
    }
}
