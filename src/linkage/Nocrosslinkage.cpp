/*
 * Builds the map of a population with sex-linked markers. Run moves the markers that fit a 1:1
 * split out of the ordinary genotype rows, estimates recombination for both sets, turns it into
 * distances, orders the groups and leaves the result for Putoutfile, which puts the sex-linked
 * group last. Row numbers differ from marker numbers: _mk_idx and _sex_mk_idx lead from a row of
 * either set to its entry in _mk_class and _mk_name. SexProRem overwrites member tables, so nof,
 * nomaxf and SexEmAlg must not run in parallel on one object.
 */
#include "linkage/Nocrosslinkage.h"

#include <cmath>
#include <cstdint>
#include <iostream>

// With this empty default the sex tables keep the zeros from setsize, so nof skips the classes and
// returns 0 for any r.
void Nocrosslinkage::SexProRem(double) {}

int Nocrosslinkage::row_class(int row) const {
    return _mk_class[static_cast<std::size_t>(_mk_idx[static_cast<std::size_t>(row)])];
}

// Until FindSexMarker has filled _mk_idx a row has no entry there, and the base class supplies the
// name.
std::string Nocrosslinkage::row_name(int row) const {
    const std::size_t m = static_cast<std::size_t>(row);
    if (m >= _mk_idx.size() || static_cast<std::size_t>(_mk_idx[m]) >= _mk_name.size()) return Linkage::row_name(row);
    return _mk_name[static_cast<std::size_t>(_mk_idx[m])];
}

int Nocrosslinkage::sex_class(int i) const {
    return _mk_class[static_cast<std::size_t>(_sex_mk_idx[static_cast<std::size_t>(i)])];
}

// Removes the class, name and index of an ordinary row, but not its genotypes. With _mk_idx {0, 2,
// 3} and _sex_mk_idx {1}, erasing row 1 removes marker 2 and leaves {0, 2} and {1}.
void Nocrosslinkage::erase_row(int row) {
    // Read before the erasures below, which shift _mk_idx.
    const int o = _mk_idx[static_cast<std::size_t>(row)];
    _mk_class.erase(_mk_class.begin() + o);
    _mk_name.erase(_mk_name.begin() + o);
    _mk_idx.erase(_mk_idx.begin() + row);
    // Both lists keep pointing at the right entries of the shortened lists.
    for (int& v : _mk_idx) v -= v > o ? 1 : 0;
    for (int& v : _sex_mk_idx) v -= v > o ? 1 : 0;
}

void Nocrosslinkage::Run() {
    DetectMarType();
    // The outer tables need their seven rows before NocrossF2::SexProRem assigns to them by index.
    setsize();
    // Fills _mk_idx, through which row_class and erase_row work, so it precedes the steps on
    // ordinary rows.
    FindSexMarker();
    Selectmarker();
    MLAlgrithm(_mk_genotype);
    SexMLAlg(_sex_mk_genotype);
    _distance = TransGenDistance(_rf);
    _sex_distance = TransGenDistance(_sex_rf);
    // Reads _distance, so it follows the conversion; the sex-linked group already exists from
    // FindSexMarker.
    Grouping();
    if (_order_method == 0) {
        _order = Ordering(_groups, _distance);
        _sex_order = Ordering(_sex_groups, _sex_distance);
    } else {
        _order = Order(_groups, _distance);
        _sex_order = Order(_sex_groups, _sex_distance);
    }
    // Works on _order alone: a small sex-linked group is kept.
    Grouperase();
}

void Nocrosslinkage::setsize() {
    for (auto* table : {&_sex_pair_prob_1, &_sex_pair_prob_2, &_sex_pair_rec_1, &_sex_pair_rec_2}) {
        table->resize(7);
        for (int t = 0; t < 7; ++t) (*table)[static_cast<std::size_t>(t)].resize(static_cast<std::size_t>(PAIR_CLASSES[t]), 0.0);
    }
}

bool Nocrosslinkage::test(double c1, double c2, double level) {
    const double e = (c1 + c2) / 2.0;
    // Two zero counts would divide by zero below. This throws a string literal, while
    // FindSexMarker throws a std::string, so a handler must cover both types.
    if (e > -_eps && e < _eps) throw "wrong data(sex) Nocrosslinkage::test!";
    const double x2 = (c1 - e) * (c1 - e) / e + (c2 - e) * (c2 - e) / e;
    // The critical value of level 0.005, used for a level that matches none of the three below.
    double crit = 7.879;
    if (level > 0.05 - _eps && level < 0.05 + _eps) {
        crit = 3.841;
    } else if (level > 0.025 - _eps && level < 0.025 + _eps) {
        crit = 5.024;
    } else if (level > 0.01 - _eps && level < 0.01 + _eps) {
        crit = 6.635;
    }
    return x2 <= crit;
}

// Splits the markers by a 1:1 test on genotypes whose shares differ when the marker is not
// sex-linked. For class 1, 100 individuals of an ordinary F2 marker give about 25 and 50, so x2 =
// 8.33 and the marker stays ordinary even at the mildest level. The lists are appended to, so they
// must be empty on entry.
void Nocrosslinkage::FindSexMarker() {
    const char P1 = _mk_codon[0], P2 = _mk_codon[1], F1 = _mk_codon[2], D1 = _mk_codon[3], D2 = _mk_codon[4];
    // An undeclared code is '\0' and must match no genotype.
    auto is = [](char g, char code) { return code != '\0' && g == code; };
    std::vector<int> group;
    for (std::size_t m = 0; m < _mk_genotype.size(); ++m) {
        const int cls = _mk_class[m];
        const std::vector<char>& row = _mk_genotype[m];
        double c1 = 0.0, c2 = 0.0;
        if (cls >= 1 && cls <= 3) {
            for (std::size_t i = 0; i < _indi_indx.size() && i < row.size(); ++i) {
                const char s = i < _indi_sex.size() ? _indi_sex[i] : '0';
                if (s != '1' && s != '2') throw "Wrong sex type of " + std::to_string(i + 1) + "th individual!\n";
                const char g = row[i];
                if (cls == 1) {
                    // The homozygote counted depends on the sex; the opposite one is left out of
                    // both counts.
                    if (is(g, s == '1' ? P1 : P2)) c1 += 1.0;
                    if (is(g, F1)) c2 += 1.0;
                } else if (cls == 2 && s == '2') {
                    if (is(g, D1)) c1 += 1.0;
                    if (is(g, P2)) c2 += 1.0;
                } else if (cls == 3 && s == '1') {
                    if (is(g, D2)) c1 += 1.0;
                    if (is(g, P1)) c2 += 1.0;
                }
            }
        }
        if (test(c1, c2, _sl_sex)) {
            _sex_mk_genotype.push_back(row);
            _sex_mk_idx.push_back(static_cast<int>(m));
            // The group holds row positions in _sex_mk_genotype, not marker numbers, because
            // _sex_distance is indexed that way.
            group.push_back(static_cast<int>(group.size()));
        } else {
            _mk_idx.push_back(static_cast<int>(m));
        }
    }
    // Without a sex-linked marker there is no sex-linked group at all.
    if (!group.empty()) _sex_groups.push_back(group);
    // The indices ascend and each erasure moves later rows up by one, hence the minus t: {2, 5}
    // erases row 2, then row 4. Afterwards row m of _mk_genotype belongs to _mk_idx[m].
    for (std::size_t t = 0; t < _sex_mk_idx.size(); ++t) {
        _mk_genotype.erase(_mk_genotype.begin() + (_sex_mk_idx[t] - static_cast<int>(t)));
    }
}

// Counts the joint classes of two sex-linked rows separately for sex '1' and '2'; an individual
// with an unusable code in either row, or another sex code, is left out.
void Nocrosslinkage::sex_counts(const std::vector<std::vector<char>>& rows, int i, int j, int type,
                                std::vector<double>& N1, std::vector<double>& N2) const {
    int ci = sex_class(i), cj = sex_class(j);
    int a = i, b = j;
    // A type's table has a fixed marker order, so the rows and their classes are exchanged
    // together when the pair comes the other way round.
    if (swapped(type, ci)) {
        std::swap(a, b);
        std::swap(ci, cj);
    }
    // The number of classes of the second marker. In type 0, x = 1 and y = 2 land in class 1 * 3 +
    // 2 = 5.
    const int width = type == 0 ? 3 : 2;
    N1.assign(static_cast<std::size_t>(PAIR_CLASSES[type]), 0.0);
    N2 = N1;
    const std::vector<char>& ra = rows[static_cast<std::size_t>(a)];
    const std::vector<char>& rb = rows[static_cast<std::size_t>(b)];
    for (std::size_t t = 0; t < ra.size() && t < rb.size() && t < _indi_sex.size(); ++t) {
        const int x = code_index(ci, ra[t]), y = code_index(cj, rb[t]);
        if (x < 0 || y < 0) continue;
        if (_indi_sex[t] == '1') N1[static_cast<std::size_t>(x * width + y)] += 1.0;
        if (_indi_sex[t] == '2') N2[static_cast<std::size_t>(x * width + y)] += 1.0;
    }
}

// Log-likelihood of r, with the sum of each sex weighted by its share of the individuals: 60 and
// 40 counted give 0.6 * L1 + 0.4 * L2. Leaves the sex tables set for this r.
double Nocrosslinkage::nof(double r, int type, std::vector<double> N1, std::vector<double> N2) {
    SexProRem(r);
    double S1 = 0.0, S2 = 0.0;
    for (double v : N1) S1 += v;
    for (double v : N2) S2 += v;
    // No individual counted: no evidence, the same value everywhere.
    if (S1 + S2 == 0.0) return 0.0;
    const std::vector<double>& p1 = _sex_pair_prob_1[static_cast<std::size_t>(type)];
    const std::vector<double>& p2 = _sex_pair_prob_2[static_cast<std::size_t>(type)];
    double L1 = 0.0, L2 = 0.0;
    for (std::size_t c = 0; c < p1.size() && c < N1.size(); ++c) {
        // A zero probability would give the logarithm minus infinity; the class is left out
        // whatever its count.
        if (p1[c] > -_eps && p1[c] < _eps) continue;
        L1 += N1[c] * std::log(p1[c]);
    }
    for (std::size_t c = 0; c < p2.size() && c < N2.size(); ++c) {
        if (p2[c] > -_eps && p2[c] < _eps) continue;
        L2 += N2[c] * std::log(p2[c]);
    }
    return (S1 * L1 + S2 * L2) / (S1 + S2);
}

// Halves the interval until it is no longer than _r_step, takes the midpoints as candidates and
// passes the better one of each two halves upwards. Both halves are searched, so several peaks do
// no harm.
double Nocrosslinkage::nomaxf(double a, double b, int type, std::vector<double> N1, std::vector<double> N2) {
    const double m = (a + b) / 2.0;
    if (_r_step >= b - a) return m;
    const double x1 = nomaxf(a, m, type, N1, N2);
    const double x2 = nomaxf(m, b, type, N1, N2);
    // A tie within _eps goes to the right half, the larger r. Without counted individuals nof is 0
    // everywhere, so the last midpoint wins and the pair looks unlinked.
    return nof(x1, type, N1, N2) <= nof(x2, type, N1, N2) + _eps ? x2 : x1;
}

// EM iteration: the tables for the current r give the expected recombinants, and their share of
// the counted individuals is the next r. In type 0 the weights are 0 or 1, so 10 recombinants
// among 100 give 0.1 in the first round and the second confirms it.
double Nocrosslinkage::SexEmAlg(std::vector<double> N1, std::vector<double> N2, int type) {
    double S = 0.0;
    for (double v : N1) S += v;
    for (double v : N2) S += v;
    // Nobody counted would mean a division by zero; the pair is reported as just below 0.5.
    if (!(S > 0.0)) return 0.5 - _eps;
    SexProRem(0.25);
    double r = 0.25;
    for (;;) {
        const std::vector<double>& w1 = _sex_pair_rec_1[static_cast<std::size_t>(type)];
        const std::vector<double>& w2 = _sex_pair_rec_2[static_cast<std::size_t>(type)];
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t c = 0; c < w1.size() && c < N1.size(); ++c) s1 += w1[c] * N1[c];
        for (std::size_t c = 0; c < w2.size() && c < N2.size(); ++c) s2 += w2[c] * N2[c];
        const double next = (s1 + s2) / S;
        SexProRem(next);
        if (next - r >= -_eps && next - r <= _eps) return next;
        r = next;
    }
}

void Nocrosslinkage::SexMLAlgDirect(std::vector<std::vector<char>> rows) {
    const int k = static_cast<int>(rows.size());
    _sex_rf.assign(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(k), 0.0));
    std::vector<double> N1, N2;
    for (int i = 0; i < k; ++i) {
        for (int j = i + 1; j < k; ++j) {
            const int t = pair_type(sex_class(i), sex_class(j));
            sex_counts(rows, i, j, t, N1, N2);
            double r = _r_method == 0 ? nomaxf(0.0, 0.5, t, N1, N2) : SexEmAlg(N1, N2, t);
            // Keeps r below 0.5, where the logarithms of the map functions have no finite value.
            if (r > 0.5 - _eps) r = 0.5 - _eps;
            _sex_rf[i][j] = _sex_rf[j][i] = r;
        }
    }
}

// Replaces the recursion of nomaxf by a lookup: the classes are counted once per pair, and the
// likelihood of all candidates is a sum of count times tabulated logarithm. The EM method has no
// such tables and goes to the direct version.
void Nocrosslinkage::SexMLAlg(std::vector<std::vector<char>> rows) {
    if (_r_method != 0) {
        SexMLAlgDirect(rows);
        return;
    }
    const int k = static_cast<int>(rows.size());
    _sex_rf.assign(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(k), 0.0));
    // One marker has no pair, and with none rows[0] does not exist.
    if (k < 2) return;
    const std::size_t N = rows[0].size();

    // ln p of every class of every pair type and sex at the 512 candidates.
    std::vector<std::vector<double>> tables;
    std::size_t offset[8];
    // The callback overwrites the member tables, so this must finish before the threads start;
    // they read just the copies.
    log_tables(LEAVES, [this](double r) { SexProRem(r); }, {&_sex_pair_prob_1, &_sex_pair_prob_2}, tables, offset);
    const std::vector<double>& tab1 = tables[0];
    const std::vector<double>& tab2 = tables[1];
    std::vector<int> cls(static_cast<std::size_t>(k));
    for (int m = 0; m < k; ++m) cls[static_cast<std::size_t>(m)] = sex_class(m);
    const std::vector<std::int8_t> idx = code_indices(rows, cls, N);
    // Individuals beyond the end of _indi_sex keep '0' and count for neither sex.
    std::vector<char> sex(N, '0');
    for (std::size_t t = 0; t < N && t < _indi_sex.size(); ++t) sex[t] = _indi_sex[t];
    const double eps = _eps;
#pragma omp parallel
    {
        // Declared inside the parallel region, so each thread has its own work arrays.
        double L1[LEAVES], L2[LEAVES];
        int win[LEAVES];
        long n1[9], n2[9];
#pragma omp for schedule(dynamic, 4)
        // Later rows have fewer partners, so the rows are handed out dynamically. A pair is
        // visited once and writes two cells that no other pair touches.
        for (int i = 0; i < k; ++i) {
            for (int j = i + 1; j < k; ++j) {
                const PairRows p = pair_rows(cls, idx, N, i, j);
                const int t = p.type, nc = p.classes;
                for (int c = 0; c < nc; ++c) n1[c] = n2[c] = 0;
                for (std::size_t u = 0; u < N; ++u) {
                    const int x = p.a[u], y = p.b[u];
                    if (x < 0 || y < 0) continue;
                    if (sex[u] == '1') ++n1[x * p.width + y];
                    if (sex[u] == '2') ++n2[x * p.width + y];
                }
                double S1 = 0.0, S2 = 0.0;
                for (int c = 0; c < nc; ++c) {
                    S1 += static_cast<double>(n1[c]);
                    S2 += static_cast<double>(n2[c]);
                }
                // With nobody counted the likelihoods stay equal, as in nof.
                for (int c = 0; c < LEAVES; ++c) L1[c] = L2[c] = 0.0;
                if (S1 + S2 != 0.0) {
                    for (int x = 0; x < nc; ++x) {
                        const double* col1 = &tab1[offset[t] + static_cast<std::size_t>(x) * LEAVES];
                        const double* col2 = &tab2[offset[t] + static_cast<std::size_t>(x) * LEAVES];
                        if (n1[x] != 0) {
                            const double w = static_cast<double>(n1[x]);
#pragma omp simd
                            for (int c = 0; c < LEAVES; ++c) L1[c] += w * col1[c];
                        }
                        if (n2[x] != 0) {
                            const double w = static_cast<double>(n2[x]);
#pragma omp simd
                            for (int c = 0; c < LEAVES; ++c) L2[c] += w * col2[c];
                        }
                    }
                    // The weighted mean of the two sexes, as nof forms it.
                    const double S = S1 + S2;
#pragma omp simd
                    for (int c = 0; c < LEAVES; ++c) L1[c] = (S1 * L1[c] + S2 * L2[c]) / S;
                }
                // Leaf c stands for the interval from c / 1024 to (c + 1) / 1024, with midpoint
                // (2c + 1) / 2048. nomaxf ends on the same 512 intervals if _r_step is at least
                // 1/1024 and below 1/512; a change of either side needs the other.
                double r = (2.0 * halving_best(L1, win, eps) + 1.0) / 2048.0;
                if (r > 0.5 - eps) r = 0.5 - eps;
                _sex_rf[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = r;
                _sex_rf[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = r;
            }
        }
    }
}

// Collects the ordered groups as columns of name, codes and distance to the preceding marker. The
// columns point into the member lists, which must not change until write_output returns.
void Nocrosslinkage::Putoutfile() {
    std::vector<std::vector<OutColumn>> groups;
    for (const std::vector<int>& g : _order) {
        std::vector<OutColumn> cols;
        for (std::size_t k = 0; k < g.size(); ++k) {
            const std::size_t m = static_cast<std::size_t>(g[k]);
            const double d = k == 0 ? 0.0 : _distance[static_cast<std::size_t>(g[k - 1])][m];
            cols.push_back(OutColumn{&_mk_name[static_cast<std::size_t>(_mk_idx[m])], &_mk_genotype[m], d});
        }
        groups.push_back(cols);
    }
    // FindSexMarker makes at most one sex-linked group, so entry 0 is the whole of it.
    if (!_sex_order.empty() && !_sex_order[0].empty()) {
        const std::vector<int>& g = _sex_order[0];
        std::vector<OutColumn> cols;
        for (std::size_t k = 0; k < g.size(); ++k) {
            const std::size_t s = static_cast<std::size_t>(g[k]);
            const double d = k == 0 ? 0.0 : _sex_distance[static_cast<std::size_t>(g[k - 1])][s];
            cols.push_back(OutColumn{&_mk_name[static_cast<std::size_t>(_sex_mk_idx[s])], &_sex_mk_genotype[s], d});
            std::cout << _sex_mk_idx[s] << ' ';
        }
        groups.push_back(cols);
    }
    write_output(groups, &_indi_sex);
}
