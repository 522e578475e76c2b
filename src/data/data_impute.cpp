// Imputation of missing marker genotypes by draws from each marker's observed
// code frequencies, and trait means per genotype class of one, two or three
// markers.
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/CommFunc.h"
#include "common/StrFunc.h"
#include "data/data.h"

namespace {

// Slack for comparing a draw with summed frequencies: if rounding leaves the last sum just below
// 1, a draw of 1 still falls in the last class.
constexpr double TOL = 1e-8;

// Every call draws the same sequence, so a table always receives the same
// codes whatever ran before.
constexpr unsigned IMPUTE_SEED = 853235650u;

// Each call advances the shared std::rand sequence, so the order in which cells are drawn decides
// which number a cell gets.
double draw() { return static_cast<double>(std::rand()) / 2147483647.0; }

// Observations of trait t that have a value, with their genotype line, in
// order.
template <class F>
void for_each_observed(const data& d, long t, F f) {
    // The missed list must be in ascending order, because m moves on only at a match. The line
    // list has one entry per observed value, not per observation, so k moves on only when f is
    // called. With four observations and missed {1}, f gets (0, lines[0]), (2, lines[1]) and (3,
    // lines[2]).
    const std::vector<long>& missed = d._missed_obs[t];
    const std::vector<long>& lines = d._geno_idx[t];
    std::size_t m = 0, k = 0;
    for (long o = 0; o < d._obs_num; ++o) {
        if (m < missed.size() && missed[m] == o) {
            ++m;
            continue;
        }
        f(o, lines[k++]);
    }
}

// Sums and counts per class, overall (row 0) and per environment (row 1 + e,
// only with two or more environments); the means replace the sums.
class ClassMeans {
public:
    // _n is copied from _sum while that is still all zeros, which relies on _sum being declared
    // first. With one environment the table has a row 1 too, but add() leaves it at 0.
    ClassMeans(const data& d, std::size_t classes)
        : _d(d),
          _E(d._env_num),
          _sum(static_cast<std::size_t>(_E >= 1 ? _E + 1 : 1), std::vector<double>(classes, 0.0)),
          _n(_sum) {
        for (std::size_t e = 0; e < d._env_class.size(); ++e) _env_pos.emplace(d._env_class[e], static_cast<long>(e));
    }

    // The value must not be missing, since atof would read "." as 0; for_each_observed skips the
    // observations listed as missed.
    void add(long t, long o, std::size_t cls) {
        const double v = std::atof(_d._obs[t][o].c_str());
        _sum[0][cls] += v;
        _n[0][cls] += 1.0;
        if (_E >= 2) {
            const auto it = _env_pos.find(_d._env_data[o]);
            // An observation whose environment is not in _env_class still counts in the overall
            // row, which was updated above.
            if (it == _env_pos.end()) return;
            const std::size_t r = static_cast<std::size_t>(it->second) + 1;
            _sum[r][cls] += v;
            _n[r][cls] += 1.0;
        }
    }

    // Call it once, after the last add(): the means overwrite the sums, so a second call would
    // divide again. A class without observations gives 0, which looks the same as a true mean of
    // 0.
    std::vector<std::vector<double>> means() {
        for (std::size_t r = 0; r < _sum.size(); ++r) {
            for (std::size_t c = 0; c < _sum[r].size(); ++c) {
                _sum[r][c] = CommFunc::FloatEqual(_n[r][c], 0.0) ? 0.0 : _sum[r][c] / _n[r][c];
            }
        }
        return _sum;
    }

private:
    const data& _d;
    long _E;
    std::vector<std::vector<double>> _sum, _n;
    std::unordered_map<std::string, long> _env_pos;
};

// Class of a code in the one- and two-marker forms: P1 0, F1 1, P2 2; -1 for
// any other code.
int class_12(const data& d, char code) {
    // FindGenoIndx follows the codon order P1, P2, F1. Swapping the last two puts F1 between the
    // parents, so the class equals the number of P2 alleles.
    switch (d.FindGenoIndx(code)) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        default:
            return -1;
    }
}

}  // namespace

// Draws among all declared codes, F1P1 and F1P2 included. Each row must hold one marker across the
// lines, because frequencies are taken per row. Rows change in place, so a throw leaves earlier
// rows already filled.
void data::missing_pheno_imput_(std::vector<std::vector<char>>& table) const {
    // This restarts std::rand for the whole program, not just for this table.
    std::srand(IMPUTE_SEED);
    const std::size_t K = _mk_codon.size();
    std::vector<long> count(K);
    std::vector<double> cum(K + 1);
    std::vector<std::size_t> missing;
    for (std::vector<char>& row : table) {
        std::fill(count.begin(), count.end(), 0L);
        missing.clear();
        long sum = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::size_t k = static_cast<std::size_t>(StrFunc::first_find(_mk_codon, row[i]));
            if (k < K && row[i] != '\0') {
                ++count[k];
                ++sum;
            } else if (row[i] == '.') {
                missing.push_back(i);
            } else {
                throw "Invalid genotype type of marker";
            }
        }
        // No declared code observed: the frequencies are undefined, so the
        // missing codes stay.
        if (sum == 0) continue;
        cum[0] = 0.0;
        for (std::size_t k = 0; k < K; ++k) {
            cum[k + 1] = cum[k] + static_cast<double>(count[k]) / static_cast<double>(sum);
        }
        for (std::size_t i : missing) {
            const double u = draw();
            for (std::size_t k = 0; k < K; ++k) {
                // With counts 3 and 1 for the first two codes, cum is 0, 0.75, 1, and a draw of
                // 0.8 picks the second. A code never observed has an empty interval and cannot be
                // drawn.
                if (u - cum[k] >= TOL && u - cum[k + 1] < TOL) {
                    row[i] = _mk_codon[k];
                    break;
                }
            }
        }
    }
}

// Unlike missing_pheno_imput_, this resolves the partly known codes too. For the population types
// in three, F1P1 and F1P2 are drawn from the two genotypes each allows; for the others only the
// first two codes are counted, and any other declared code is redrawn like a missing one.
void data::missing_pheno_imput(std::vector<std::vector<char>>& table) const {
    std::srand(IMPUTE_SEED);
    const std::size_t K = _mk_codon.size();
    const bool three = _popu_type == 5 || _popu_type == 6 || _popu_type == 9 || _popu_type == 11;
    std::vector<std::size_t> f1p1, f1p2, missing;
    for (std::vector<char>& row : table) {
        f1p1.clear();
        f1p2.clear();
        missing.clear();
        long count[3] = {0, 0, 0};
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::size_t k = static_cast<std::size_t>(StrFunc::first_find(_mk_codon, row[i]));
            const bool declared = k < K && row[i] != '\0';
            if (three) {
                if (declared && k <= 2) {
                    ++count[k];
                } else if (declared && k == 3) {
                    f1p1.push_back(i);
                } else if (declared && k == 4) {
                    f1p2.push_back(i);
                } else if (row[i] == '.') {
                    missing.push_back(i);
                } else {
                    throw "Invalid genotype type of marker";
                }
            } else if (declared && k <= 1) {
                ++count[k];
            } else if (declared || row[i] == '.') {
                missing.push_back(i);
            } else {
                throw "Invalid genotype type of marker";
            }
        }
        // Partly known cells are left out of the sum, so the frequencies rest on fully known codes
        // alone.
        const long sum = count[0] + count[1] + count[2];
        // No usable code observed: the frequencies are undefined, so the
        // marker keeps its codes.
        if (sum == 0) continue;
        const double f0 = static_cast<double>(count[0]) / static_cast<double>(sum);
        const double f1 = static_cast<double>(count[1]) / static_cast<double>(sum);
        const double f2 = static_cast<double>(count[2]) / static_cast<double>(sum);
        if (three) {
            // With counts 2, 3 and 5, f0 / (f0 + f2) is 0.2 / 0.7, about 0.286: a draw of 0.25
            // gives P1, one of 0.4 gives F1. The three loops share one random sequence, so
            // reordering them changes the imputed codes.
            for (std::size_t i : f1p1) row[i] = draw() - f0 / (f0 + f2) < TOL ? _mk_codon[0] : _mk_codon[2];
            for (std::size_t i : f1p2) row[i] = draw() - f1 / (f1 + f2) < TOL ? _mk_codon[1] : _mk_codon[2];
            for (std::size_t i : missing) {
                const double u = draw();
                // With the same counts the limits are 0.2 and 0.5, so a draw of 0.45 gives the
                // second code and 0.6 the third.
                row[i] = u - f0 < TOL ? _mk_codon[0] : (u - (f0 + f1) < TOL ? _mk_codon[1] : _mk_codon[2]);
            }
        } else {
            for (std::size_t i : missing) row[i] = draw() - f0 < TOL ? _mk_codon[0] : _mk_codon[1];
        }
    }
}

// Columns are P1, F1, P2; observations whose marker has another code are left out.
std::vector<std::vector<double>> data::AveragePerGeno1D(long t, long chr, long mk) const {
    ClassMeans acc(*this, 3);
    for_each_observed(*this, t, [&](long o, long g) {
        const int c = class_12(*this, _geno[chr][g][mk]);
        if (c >= 0) acc.add(t, o, static_cast<std::size_t>(c));
    });
    return acc.means();
}

std::vector<std::vector<double>> data::AveragePerGeno2D(long t, long c1, long m1, long c2, long m2) const {
    ClassMeans acc(*this, 9);
    for_each_observed(*this, t, [&](long o, long g) {
        const int a = class_12(*this, _geno[c1][g][m1]);
        const int b = class_12(*this, _geno[c2][g][m2]);
        // The first marker is the leading base-3 digit: F1 at the first and P2 at the second give
        // 3 * 1 + 2 = 5.
        if (a >= 0 && b >= 0) acc.add(t, o, static_cast<std::size_t>(3 * a + b));
    });
    return acc.means();
}

std::vector<std::vector<double>> data::AveragePerGeno3D(long t, long c1, long m1, long c2, long m2, long c3,
                                                        long m3) const {
    ClassMeans acc(*this, 9);
    for_each_observed(*this, t, [&](long o, long g) {
        const int a = FindGenoIndx(_geno[c1][g][m1]);
        const int b = FindGenoIndx(_geno[c2][g][m2]);
        const int c = FindGenoIndx(_geno[c3][g][m3]);
        if (a < 0 || b < 0 || c < 0) return;
        // Here the raw codon indices are used, P1 0 and P2 1, so three homozygotes form a binary
        // number: P2, P1, P2 give 4 + 0 + 1 = 5. Class 8 is F1 at all three markers; with F1 at
        // just one or two, the observation is dropped.
        const int het = (a == 2) + (b == 2) + (c == 2);
        if (het == 0) {
            acc.add(t, o, static_cast<std::size_t>(4 * a + 2 * b + c));
        } else if (het == 3) {
            acc.add(t, o, 8);
        }
    });
    return acc.means();
}
