// The prediction helpers that the interval and the SNP engines share.
#include "engine/PredFunc.h"

#include <iomanip>
#include <unordered_map>

#include "common/CommFunc.h"
#include "common/MatFuncSort.h"

namespace PredFunc {

void GenCoeff(long code, double& x, double& z) {
    switch (code) {
        case 1:
        case 4:
            x = -1.0;
            z = -0.5;
            break;
        case 2:
            x = 0.0;
            z = 0.5;
            break;
        default:  // 0, and the ties 3, 5 and ALL, which arose from QQ
            x = 1.0;
            z = -0.5;
            break;
    }
}

void OutputQTLGen(long code, std::ostream& os, long width) {
    static const char* const labels[] = {"QQ", "qq", "Qq", "QQ/qq", "Qq/qq", "QQ/Qq"};
    os << std::setw(static_cast<int>(width)) << ((code >= 0 && code <= 5) ? labels[code] : "ALL");
}

void OutputStringPlusint(const std::string& label, long n, std::ostream& os, long width) {
    os << std::setw(static_cast<int>(width)) << (label + std::to_string(n));
}

void SortIndiGenValTrait(Vec& val, LVec& order, LVec& ordered, long& count,
                               const std::vector<std::string>& names) {
    MatFunc::MergeSort(val, order);  // stable: equal values keep their data order
    const long n = static_cast<long>(order.size());

    // Individuals as small integers, so that a group finds repeated names in
    // one pass: seen[id] holds the group in which the name was last met.
    std::unordered_map<std::string, long> ids;
    ids.reserve(static_cast<std::size_t>(n));
    LVec id(static_cast<std::size_t>(n));
    for (long p = 0; p < n; ++p) {
        id[p] = ids.emplace(names[order[p]], static_cast<long>(ids.size())).first->second;
    }
    LVec seen(ids.size(), -1);
    std::vector<char> keep(static_cast<std::size_t>(n), 1);

    // Groups of values equal to their top value, from the top down; each is
    // stored ascending and the whole list reversed at the end, which puts the
    // groups in ascending order, each with its later data position first.
    LVec walk;
    walk.reserve(static_cast<std::size_t>(n));
    long hi = n - 1;
    while (hi >= 0) {
        long lo = hi - 1;
        while (lo >= 0 && CommFunc::FloatEqual(val[lo], val[hi])) --lo;
        for (long p = lo + 1; p <= hi; ++p) {
            if (seen[id[p]] == hi) {  // the name occurred lower in the same group
                keep[p] = 0;
                --count;
            } else {
                seen[id[p]] = hi;
                walk.push_back(order[p]);
            }
        }
        hi = lo;
    }
    ordered.assign(walk.rbegin(), walk.rend());
    long w = 0;
    for (long p = 0; p < n; ++p) {
        if (keep[p]) order[w++] = order[p];
    }
    order.resize(static_cast<std::size_t>(w));
}

long DetermQTLGenSH(long code, double v_old, double& v_new, bool up) {
    if (code == 0 || code == 1 || code == 3) {
        if (CommFunc::FloatEqual(v_old, v_new)) return code == 0 ? 5 : code == 1 ? 4 : 6;
        if (up ? v_new > v_old : v_old > v_new) return HET;
    }
    v_new = v_old;
    return code;
}

}  // namespace PredFunc
