// Map distances, linkage groups and marker orders.
#include <algorithm>
#include <cmath>

#include "common/GlobVarb.h"
#include "linkage/Linkage.h"

// Converts recombination fractions to centimorgans, by Haldane's function when _map_func is 0 and
// by Kosambi's otherwise: r = 0.1 gives 11.16 or 10.14. Diagonal zeros stay zero.
std::vector<std::vector<double>> Linkage::TransGenDistance(const std::vector<std::vector<double>>& rf) {
    const std::size_t n = rf.size();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n && j < rf[i].size(); ++j) {
            const double r = rf[i][j];
            // Tested first, because 1 - 2r reaches zero at 0.5; such pairs get the fixed distance
            // 120.
            if (r > 0.5 - _r_step) {
                d[i][j] = 120.0;
            } else if (r > -_eps && r < _eps) {
                d[i][j] = 0.0;
            } else if (_map_func == 0) {
                d[i][j] = -50.0 * std::log(1.0 - 2.0 * r);
            } else {
                d[i][j] = 25.0 * std::log((1.0 + 2.0 * r) / (1.0 - 2.0 * r));
            }
        }
    }
    return d;
}

// Splits the rows into groups, each grown from the lowest row still unassigned. A row ends in
// exactly one group, and one without partners forms a group of its own. Expects _distance, or
// _linked when _group_crit is 0, to match the rows of _mk_genotype.
void Linkage::Grouping() {
    const int nm = static_cast<int>(_mk_genotype.size());
    auto linked = [&](int x, int y) {
        if (_group_crit == 0) return _linked[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == 1;
        return _distance[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] < _group_dist;
    };
    std::vector<int> pool(static_cast<std::size_t>(nm));
    for (int i = 0; i < nm; ++i) pool[static_cast<std::size_t>(i)] = i;
    while (!pool.empty()) {
        const int seed = pool[0];
        std::vector<int> group{seed};
        std::vector<int> rest;
        for (std::size_t k = 1; k < pool.size(); ++k) {
            // A direct link to the seed is enough here; _link_ratio applies to the later
            // candidates.
            if (linked(seed, pool[k])) {
                group.push_back(pool[k]);
            } else {
                rest.push_back(pool[k]);
            }
        }
        // Passes until one adds nobody: members that join count for every
        // candidate, also for those passed over before they joined (one pass
        // split chromosomes and left end markers alone).
        std::vector<int> left;
        for (bool grew = true; grew;) {
            grew = false;
            left.clear();
            for (int cand : rest) {
                int hits = 0;
                for (int g : group) hits += linked(cand, g) ? 1 : 0;
                // The group grows during the pass, so the bar rises with it: at a ratio of 0.5,
                // two links suffice for a group of four, but after one has joined the next
                // candidate needs three of five.
                if (static_cast<double>(hits) / static_cast<double>(group.size()) >= _link_ratio) {
                    group.push_back(cand);
                    grew = true;
                } else {
                    left.push_back(cand);
                }
            }
            // Those passed over are tried again if somebody joined; since a repeated pass has
            // fewer candidates, the loop ends.
            rest.swap(left);
        }
        _groups.push_back(group);
        // What is left keeps its order and supplies the next seed.
        pool.swap(rest);
    }
}

namespace {

// Reverses the stretch of an order whose reversal shortens the total length
// (the sum of the distances between neighbours) most, until none does: the
// greedy chain can leave a marker on the wrong side of a close neighbour.
template <class Dist>
void shorten_by_reversals(std::vector<int>& a, const Dist& D) {
    const std::size_t n = a.size();
    if (n < 3) return;
    for (;;) {
        // A round must gain more than this, so rounding errors cannot make two equally long orders
        // alternate forever.
        double gain = 1e-9;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                if (i == 0 && j == n - 1) continue;  // the whole order: same length
                // Distances are symmetric, so a reversal changes just the links at its two
                // borders. For markers at 0, 10, 9 and 20, reversing the middle two replaces 10 +
                // 11 by 9 + 10 and gains 2.
                double before = 0.0, after = 0.0;
                if (i > 0) {
                    before += D(a[i - 1], a[i]);
                    after += D(a[i - 1], a[j]);
                }
                if (j + 1 < n) {
                    before += D(a[j], a[j + 1]);
                    after += D(a[i], a[j + 1]);
                }
                if (before - after > gain) {
                    gain = before - after;
                    bi = i;
                    bj = j;
                }
            }
        }
        // j starts at 1, so zero means that no reversal was found.
        if (bj == 0) return;
        std::reverse(a.begin() + static_cast<long>(bi), a.begin() + static_cast<long>(bj) + 1);
    }
}

}  // namespace

// Builds a marker order per group: the closest pair starts a chain, the chain grows at its ends,
// and reversals then shorten it. The results keep the sequence of the groups, and the members are
// row numbers that index dist.
std::vector<std::vector<int>> Linkage::Ordering(const std::vector<std::vector<int>>& groups,
                                                const std::vector<std::vector<double>>& dist) {
    std::vector<std::vector<int>> result;
    for (const std::vector<int>& g : groups) {
        if (g.size() < 2) {
            result.push_back(g);
            continue;
        }
        auto D = [&](int a, int b) { return dist[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]; };
        // A starting bound above the expected distances; if no pair lies below it, the first two
        // members start the chain.
        double best = 1300.0;
        std::size_t bi = 0, bj = 1;
        for (std::size_t i = 0; i < g.size(); ++i) {
            for (std::size_t j = i + 1; j < g.size(); ++j) {
                // The strict comparison keeps the first of equally close pairs, so the result is
                // reproducible.
                if (D(g[i], g[j]) < best) {
                    best = D(g[i], g[j]);
                    bi = i;
                    bj = j;
                }
            }
        }
        std::vector<int> order{g[bi], g[bj]};
        int L = g[bi], R = g[bj];
        std::vector<int> cand;
        for (std::size_t k = 0; k < g.size(); ++k) {
            if (k != bi && k != bj) cand.push_back(g[k]);
        }
        // Each step extends the end that has the nearest remaining marker
        // (first candidate, then the left end, on ties). Alternating between
        // the ends instead placed markers by long, noisy distances once one
        // end had reached the chromosome's end.
        while (!cand.empty()) {
            std::size_t pick = 0;
            bool at_left = true;
            double near = D(cand[0], L);
            for (std::size_t k = 0; k < cand.size(); ++k) {
                if (D(cand[k], L) < near) {
                    near = D(cand[k], L);
                    pick = k;
                    at_left = true;
                }
                if (D(cand[k], R) < near) {
                    near = D(cand[k], R);
                    pick = k;
                    at_left = false;
                }
            }
            const int c = cand[pick];
            if (at_left) {
                order.insert(order.begin(), c);
                L = c;
            } else {
                order.push_back(c);
                R = c;
            }
            // Erasing keeps the sequence of the others, on which the rule for ties rests.
            cand.erase(cand.begin() + static_cast<long>(pick));
        }
        shorten_by_reversals(order, D);
        result.push_back(order);
    }
    return result;
}

// Compares marker orders by total length, the sum of the distances between neighbours. The work
// can grow with the factorial of the group size: ten markers have 3,628,800 permutations.
std::vector<std::vector<int>> Linkage::Order(const std::vector<std::vector<int>>& groups,
                                             const std::vector<std::vector<double>>& dist) {
    std::vector<std::vector<int>> result;
    for (const std::vector<int>& g : groups) {
        auto length = [&](const std::vector<int>& a) {
            double s = 0.0;
            for (std::size_t k = 1; k < a.size(); ++k) {
                s += dist[static_cast<std::size_t>(a[k - 1])][static_cast<std::size_t>(a[k])];
            }
            return s;
        };
        std::vector<int> a = g, best = g;
        double best_len = length(a);
        while (std::next_permutation(a.begin(), a.end())) {
            const double len = length(a);
            // Among equally long orders the first one met stays.
            if (len < best_len) {
                best_len = len;
                best = a;
            }
        }
        result.push_back(best);
    }
    return result;
}

// Takes groups with fewer than g_LG_CrtMkNum markers out of _order and records their markers in
// _dropped. With a limit of 3, sizes 5, 2 and 4 become 5 and 4, and _mk_num falls by 2. The
// genotype rows and _groups stay, so row numbers remain valid.
void Linkage::Grouperase() {
    for (std::size_t k = 0; k < _order.size();) {
        if (static_cast<long>(_order[k].size()) < g_LG_CrtMkNum) {
            for (int row : _order[k]) {
                DroppedMarker d;
                // Must be resolved while the row number is at hand; row_name is virtual, because a
                // derived class may number its rows differently from its markers.
                d.name = row_name(row);
                d.group_size = static_cast<long>(_order[k].size());
                _dropped.push_back(d);
            }
            _mk_num -= static_cast<int>(_order[k].size());
            // The next group moves into slot k, so k advances only when a group is kept.
            _order.erase(_order.begin() + static_cast<long>(k));
        } else {
            ++k;
        }
    }
}
