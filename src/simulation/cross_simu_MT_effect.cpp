// The genetic model of a multi-parent simulation made real: allele effects
// shared out over the lines of their class, x-environment variances, the
// genotype-class coefficients of the cross path with the genetic variance
// they give, and the phenotype of every observation.
//
// A digit of an allele code is a parent line; it is turned into a founder
// through the founders' lines (the first founder of that line), so that
// founders that share a line, or lines numbered out of founder order, still
// land in the class that holds their line.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/GlobVarb.h"
#include "common/StatFunc.h"
#include "simulation/cross_simu_MT.h"

namespace {

constexpr double EPS = 2.220446e-16;

// Divides by ten until one digit is left: 372 becomes 37, then 3. A code that is not negative
// gives 0 to 9, which is why the tables by line digit have ten entries.
long leading_digit(long code) {
    while (code >= 10) code /= 10;
    return code;
}

// Zero-sum deviations of the given variance. A list of one value (two
// founders give one founder pair; a class-pair list of one) has only the
// deviation 0, where the generator would refuse the size.
void deviations(long& seed, std::vector<double>& dev, long n, double variance) {
    if (n < 2) {
        dev.assign(static_cast<std::size_t>(std::max(n, 0L)), 0.0);
        return;
    }
    StatFunc::gasdev_seq(seed, dev, n, variance);
}

long QTL_index(const std::vector<std::string>& names, const std::string& id) {
    const auto it = std::find(names.begin(), names.end(), id);
    if (it == names.end()) throw "Unknown QTL \"" + id + "\" in an interaction! cross_simu_MT";
    return static_cast<long>(it - names.begin());
}

}  // namespace

std::vector<long> cross_simu_MT::founders_of_lines(const std::vector<long>& parent_line) {
    std::vector<long> f(10, -1);
    for (std::size_t k = parent_line.size(); k-- > 0;) {
        const long d = parent_line[k];
        if (d >= 0 && d < 10) f[static_cast<std::size_t>(d)] = static_cast<long>(k);
    }
    return f;
}

void cross_simu_MT::gnrt_fix_eff() {
    // One seed, restarted from the same constant at each call, runs through all the lists below: A
    // then D of each QTL in turn, then the epistases. Adding, dropping or moving a draw changes
    // the lists drawn after it.
    long seed = -2551949;
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    _A_value.assign(Q, {});
    _D_value.assign(Q, {});
    init_DomiMktype();
    std::vector<double> dev;
    for (std::size_t q = 0; q < Q; ++q) {
        const long n = _allele_num[q];
        deviations(seed, dev, n, _A_var[q]);
        for (long k = 0; k < n; ++k) {
            // The class effect plus its deviation is split evenly over the lines of the class: an
            // effect of 6 with deviation 0 on a class of two lines stores 3. CalcuCommonQTL must
            // have filled _cat_line_num by now.
            _A_value[q].push_back((_A_eff[q][k] + dev[k]) / static_cast<double>(_cat_line_num[q][k]));
        }
        const long P = n * (n - 1) / 2;
        deviations(seed, dev, P, _D_var[q]);
        // Slot 0 belongs to two alleles of one class, which _D_cat numbers 0, so the pair values
        // start at slot 1. With three classes the list has 1 + 3 entries.
        _D_value[q].push_back(0.0);
        for (long p = 0; p < P; ++p) {
            const double d = _D_eff[q][p] + dev[p];
            if (std::fabs(d) > EPS) _has_D_eff = true;
            _D_value[q].push_back(d);
        }
    }
    if (_epi_num <= 0) return;
    const std::size_t E = static_cast<std::size_t>(_epi_num);
    const std::size_t F = static_cast<std::size_t>(_founder_num);
    _epi_AA_cat.assign(E, {});
    _epi_AA_cnt.assign(E, {});
    _epi_AA_value.assign(E, {});
    for (std::size_t e = 0; e < E; ++e) {
        const long qi = QTL_index(_QTL_name, _epi_QTL_i[e]);
        const long qj = QTL_index(_QTL_name, _epi_QTL_j[e]);
        std::vector<long> value(F * F);
        for (std::size_t f1 = 0; f1 < F; ++f1) {
            // Joins the class at the first QTL and the class at the second into one number, 1 and
            // 2 giving 12. This tells pairs apart as long as class indices stay below 10, which
            // holds because the classes share out single digits.
            for (std::size_t f2 = 0; f2 < F; ++f2) value[f1 * F + f2] = 10 * _founder_cat[qi][f1] + _founder_cat[qj][f2];
        }
        // The position of a joined number among the sorted distinct ones becomes the class-pair
        // index, so the first QTL's class varies slowest: two classes against three give 0, 1, 2,
        // 10, 11, 12, and the pair 1, 0 gets index 3.
        std::vector<long> distinct = value;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const long K = _epi_AA_num[e];
        _epi_AA_cnt[e].assign(static_cast<std::size_t>(K), 0.0);
        _epi_AA_cat[e].assign(F, std::vector<long>(F, 0));
        for (std::size_t f1 = 0; f1 < F; ++f1) {
            for (std::size_t f2 = 0; f2 < F; ++f2) {
                const long k = static_cast<long>(std::lower_bound(distinct.begin(), distinct.end(), value[f1 * F + f2]) -
                                                 distinct.begin());
                _epi_AA_cat[e][f1][f2] = k;
                // Counts the founder pairs that fall in a class pair. Four founders in two classes
                // of two at both QTL put 4 of the 16 pairs in each. The test keeps the index
                // inside the K entries.
                if (k < K) _epi_AA_cnt[e][k] += 1.0;
            }
        }
        deviations(seed, dev, K, _epi_AA_var[e]);
        for (long k = 0; k < K; ++k) {
            // A class pair that no founder pair falls in has count 0; dividing by 1 then keeps the
            // value finite. Otherwise the effect is split over its founder pairs, 8 over 4 pairs
            // giving 2.
            const double c = _epi_AA_cnt[e][k] > 0.0 ? _epi_AA_cnt[e][k] : 1.0;
            _epi_AA_value[e].push_back((_epi_AA[e][k] + dev[k]) / c);
        }
    }
}

void cross_simu_MT::gnrt_rand_var() {
    // Draws per item only under the two separate flags; without them the lists read from the file
    // are used as they stand. Has to run before draw_QTL_env_eff and draw_epi_env_eff, which take
    // the per-item variances from these lists.
    long seed = -2551949;
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    auto absolute = [](std::vector<double>& v) {
        // The deviations sum to zero, so unless all are 0 some are negative; their sizes serve as
        // variances, which cannot be negative.
        for (double& x : v) x = std::fabs(x);
    };
    if (_AE_separate) {
        _QTL_AE_var.assign(Q, {});
        for (std::size_t q = 0; q < Q; ++q) {
            // Entry 0 exists for each QTL because read_QTL_info puts a single 0 where the file
            // gives no variance. A QTL with one class gets the variance 0 from deviations,
            // whatever the file asks.
            deviations(seed, _QTL_AE_var[q], _allele_num[q], _QTL_AE_var_sep[q][0]);
            absolute(_QTL_AE_var[q]);
        }
        if (_epi_num > 0) {
            _epi_AAE_var.assign(static_cast<std::size_t>(_epi_num), {});
            for (long e = 0; e < _epi_num; ++e) {
                deviations(seed, _epi_AAE_var[e], _epi_AA_num[e], _epi_AAE_var_sep[e][0]);
                absolute(_epi_AAE_var[e]);
            }
        }
    }
    if (_DE_separate) {
        _QTL_DE_var.assign(Q, {});
        for (std::size_t q = 0; q < Q; ++q) {
            const long n = _allele_num[q];
            deviations(seed, _QTL_DE_var[q], n * (n - 1) / 2, _QTL_DE_var_sep[q][0]);
            absolute(_QTL_DE_var[q]);
        }
    }
}

void cross_simu_MT::CalcuCoeff() {
    const std::size_t F = static_cast<std::size_t>(_founder_num);
    const std::size_t h = F / 2;
    const double s = F == 2 ? 1.0 : (F == 4 ? 4.0 : 16.0);
    matrix M(F, std::vector<double>(F, 0.0));
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = h; j < F; ++j) M[i][j] = M[j][i] = 1.0 / s;
    }
    // Each code rewrites M from the state the previous one left, so the order of _cross_info
    // matters. Two founders start with 1 off the diagonal; a first 0 gives 0.25 on the diagonal
    // and 0.5 off it, a second gives 0.375 and 0.25.
    for (long code : _cross_info) {
        switch (code) {
            case -1:
                for (std::size_t i = 0; i < F; ++i) {
                    for (std::size_t j = 0; j < F; ++j) {
                        if (j != i) M[i][i] += 0.5 * M[i][j];
                    }
                }
                break;
            case 0:
            case 10:
                // The diagonal takes its quarter while the other cells still have their old
                // values; halving them first would give it half as much.
                for (std::size_t i = 0; i < F; ++i) {
                    for (std::size_t j = 0; j < F; ++j) {
                        if (j != i) M[i][i] += 0.25 * M[i][j];
                    }
                }
                for (std::size_t i = 0; i < F; ++i) {
                    for (std::size_t j = i + 1; j < F; ++j) M[i][j] = M[j][i] = 0.5 * M[i][j];
                }
                break;
            case 5:
                // The products need the diagonal before it is squared, so they come first: 0.5 and
                // 0.5 give 0.25 off the diagonal and 0.25 on it.
                for (std::size_t i = 0; i < F; ++i) {
                    for (std::size_t j = i + 1; j < F; ++j) M[i][j] = M[j][i] = M[i][i] * M[j][j];
                }
                for (std::size_t i = 0; i < F; ++i) M[i][i] *= M[i][i];
                break;
            default: throw "Invalid cross information! cross_simu_MT::CalcuCoeff";
        }
    }

    // Collapsed onto the classes of every QTL: the block of the founders of
    // class u against those of class v.
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    _hom_coef.assign(Q, {});
    _het_coef.assign(Q, {});
    for (std::size_t q = 0; q < Q; ++q) {
        const std::size_t n = static_cast<std::size_t>(_allele_num[q]);
        auto B = [&](std::size_t u, std::size_t v) {
            double sum = 0.0;
            for (std::size_t x = 0; x < F; ++x) {
                if (static_cast<std::size_t>(_founder_cat[q][x]) != u) continue;
                for (std::size_t y = 0; y < F; ++y) {
                    if (static_cast<std::size_t>(_founder_cat[q][y]) == v) sum += M[x][y];
                }
            }
            return sum;
        };
        for (std::size_t u = 0; u < n; ++u) _hom_coef[q].push_back(B(u, u));
        // Pairs are appended as (0,1), (0,2), (1,2), the order in which init_DomiMktype numbers
        // them, but counted from 0 here. Writing i + 1 < n avoids the unsigned wrap of n - 1 when
        // n is 0.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) _het_coef[q].push_back(B(i, j) + B(j, i));
        }
    }
}

namespace {

// The x-environment variance of item k: its own when drawn per item, else
// the one of the file.
double var_of(const std::vector<double>& v, std::size_t k, bool separate) {
    if (v.empty()) return 0.0;
    return separate && k < v.size() ? v[k] : v[0];
}

}  // namespace

// The genetic variance is the variance of the genetic values the population
// carries (over its observations), so that the residual variance set from it
// gives the heritability the file asks for whatever the classes, their
// centring or the dominance.
double cross_simu_MT::CalcuVg() const {
    // Reads _gen_val only, so gnrt_gen_val has to run first.
    const double n = static_cast<double>(_gen_val.size());
    double sum = 0.0, sum2 = 0.0;
    for (double g : _gen_val) {
        sum += g;
        sum2 += g * g;
    }
    return simu_shared::sample_variance(sum, sum2, n);
}

void cross_simu_MT::CalcuCtrbu(double Vp) {
    // A model without any variance contributes nothing (rather than 0/0).
    auto share = [Vp](double x) { return Vp == 0.0 ? 0.0 : x / Vp; };
    const double n = static_cast<double>(_gen_val.size());
    // Variance of one effect part over the observations, divided by Vp. The sums come from
    // gnrt_gen_val; a part they do not cover counts as 0. Covariance between parts is in none of
    // the shares, so they need not add up to the share of the whole genetic value.
    auto part = [&](std::size_t k) {
        return k < _part_sum.size() ? share(simu_shared::sample_variance(_part_sum[k], _part_sum2[k], n)) : 0.0;
    };
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    for (auto* v : {&_QTL_A_RC, &_QTL_AE_RC, &_QTL_D_RC, &_QTL_DE_RC}) v->assign(Q, 0.0);
    for (std::size_t q = 0; q < Q; ++q) {
        _QTL_A_RC[q] = part(4 * q);
        _QTL_AE_RC[q] = part(4 * q + 1);
        _QTL_D_RC[q] = part(4 * q + 2);
        _QTL_DE_RC[q] = part(4 * q + 3);
    }
    if (_epi_num <= 0) return;
    const std::size_t E = static_cast<std::size_t>(_epi_num);
    _epi_AA_RC.assign(E, 0.0);
    _epi_AAE_RC.assign(E, 0.0);
    for (std::size_t e = 0; e < E; ++e) {
        // The epistasis parts lie behind the four of each QTL: with three QTL the second epistasis
        // has its AA part at 12 + 2 = 14 and its AAE part at 15.
        _epi_AA_RC[e] = part(4 * Q + 2 * e);
        _epi_AAE_RC[e] = part(4 * Q + 2 * e + 1);
    }
}

void cross_simu_MT::gnrt_exp_rand_eff(double Vg) {
    _Vp = simu_shared::gnrt_exp_rand_eff(Vg, {_VEn_ratio, _VRp_ratio, _VEr_ratio, _trait_mean, _obs_num, _env_num,
                                              _rep_num, _env_indx, _rep_indx, _outlier_pos, _outlier_val, _pheno,
                                              _env_eff, _rep_eff});
    for (std::size_t o = 0; o < _pheno.size() && o < _gen_val.size(); ++o) _pheno[o] += _gen_val[o];
}

namespace {

// Every list of one environment is a single 0; otherwise E deviates of
// variance v, or E zeros when v is not above 0.
void env_list(long& seed, double v, long E, std::vector<double>& list) {
    if (v > 0.0) {
        deviations(seed, list, E, v);
    } else {
        list.assign(static_cast<std::size_t>(E), 0.0);
    }
}

}  // namespace

void cross_simu_MT::gnrt_QTL_rand_eff(bool draw_from_seed) {
    // A local copy: the draws below advance it from QTL to epistasis, while g_seed itself is not
    // changed here. The effect lists have to be drawn before gnrt_gen_val, which reads them for
    // each observation.
    long seed = draw_from_seed ? g_seed : -2551949;
    draw_QTL_env_eff(seed);
    draw_epi_env_eff(seed);
    gnrt_gen_val();
}

void cross_simu_MT::draw_QTL_env_eff(long& seed) {
    const long E = _env_num;
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    std::vector<double> dev;
    _QTL_AE.assign(Q, {});
    _QTL_DE.assign(Q, {});
    for (std::size_t q = 0; q < Q; ++q) {
        const long n = _allele_num[q];
        const long P = n * (n - 1) / 2;
        matrix& AE = _QTL_AE[q];
        matrix& DE = _QTL_DE[q];
        AE.assign(static_cast<std::size_t>(n), {});
        DE.assign(static_cast<std::size_t>(P + 1), {});
        // With fewer than two environments each list has just one 0, and gnrt_gen_val reads index
        // 0 whatever _env_indx says. Nothing is drawn.
        if (E < 2) {
            for (auto& l : AE) l.assign(1, 0.0);
            for (auto& l : DE) l.assign(1, 0.0);
            continue;
        }
        if (_AE_separate) {
            for (long k = 0; k < n; ++k)
                env_list(seed, var_of(_QTL_AE_var[q], static_cast<std::size_t>(k), true), E, AE[k]);
        } else if (var_of(_QTL_AE_var[q], 0, false) > 0.0) {
            // One list covers classes and environments together, so the zero sum holds over the
            // whole table rather than within a class. It is laid out environment by environment:
            // with three classes, class 2 in environment 1 is dev[5].
            deviations(seed, dev, n * E, _QTL_AE_var[q][0]);
            for (long e = 0; e < E; ++e) {
                for (long k = 0; k < n; ++k) AE[k].push_back(dev[e * n + k] / static_cast<double>(_cat_line_num[q][k]));
            }
        } else {
            for (auto& l : AE) l.assign(static_cast<std::size_t>(E), 0.0);
        }
        // The slot for equal classes needs its full length too: gnrt_gen_val reads it at the
        // environment's index even where the value is then multiplied by 0.
        DE[0].assign(static_cast<std::size_t>(E), 0.0);
        if (_DE_separate) {
            for (long p = 1; p <= P; ++p)
                env_list(seed, var_of(_QTL_DE_var[q], static_cast<std::size_t>(p - 1), true), E, DE[p]);
        } else if (var_of(_QTL_DE_var[q], 0, false) > 0.0) {
            deviations(seed, dev, P * E, _QTL_DE_var[q][0]);
            for (long e = 0; e < E; ++e) {
                // Pairs count from 1 in DE but from 0 in dev, hence the - 1: with three pairs,
                // pair 1 in environment 2 is dev[6]. One class gives P = 0 and nothing is
                // appended.
                for (long p = 1; p <= P; ++p) DE[p].push_back(dev[e * P + p - 1]);
            }
        } else {
            for (long p = 1; p <= P; ++p) DE[p].assign(static_cast<std::size_t>(E), 0.0);
        }
    }
}

void cross_simu_MT::draw_epi_env_eff(long& seed) {
    if (_epi_num <= 0) return;
    const long E = _env_num;
    std::vector<double> dev;
    _epi_AAE.assign(static_cast<std::size_t>(_epi_num), {});
    for (long e = 0; e < _epi_num; ++e) {
        const long K = _epi_AA_num[e];
        matrix& AAE = _epi_AAE[e];
        AAE.assign(static_cast<std::size_t>(K), {});
        if (E < 2) {
            for (auto& l : AAE) l.assign(1, 0.0);
        } else if (_AE_separate) {
            for (long k = 0; k < K; ++k)
                env_list(seed, var_of(_epi_AAE_var[e], static_cast<std::size_t>(k), true), E, AAE[k]);
        } else if (var_of(_epi_AAE_var[e], 0, false) > 0.0) {
            deviations(seed, dev, K * E, _epi_AAE_var[e][0]);
            for (long x = 0; x < E; ++x) {
                for (long k = 0; k < K; ++k) {
                    // Same divisor as for the AA values, taken from the counts gnrt_fix_eff made,
                    // which therefore has to run before.
                    const double c = _epi_AA_cnt[e][k] > 0.0 ? _epi_AA_cnt[e][k] : 1.0;
                    AAE[k].push_back(dev[x * K + k] / c);
                }
            }
        } else {
            for (auto& l : AAE) l.assign(static_cast<std::size_t>(E), 0.0);
        }
    }
}

void cross_simu_MT::gnrt_gen_val() {
    const long E = _env_num;
    const std::size_t Q = static_cast<std::size_t>(_QTL_num);
    // Genetic values, exactly as the true-parameter file states the effects:
    // per QTL the two halves of the classes' A values and the dominance of
    // a heterozygote. Per QTL: where it sits and the class of every line
    // digit. Each part's sum and sum of squares give its share of Vp.
    const std::vector<long> founder_of = founders_of_lines(_parent_line);
    std::vector<std::size_t> chr(Q), locus(Q);
    std::vector<std::array<long, 10>> cls(Q);
    for (std::size_t q = 0; q < Q; ++q) {
        chr[q] = static_cast<std::size_t>(_QTL_chr[q] - 1);
        locus[q] = static_cast<std::size_t>(_QTL_locus[q]);
        for (long d = 0; d < 10; ++d) {
            const long f = founder_of[static_cast<std::size_t>(d)];
            // A digit without a founder gets class 0, so each of the ten entries is a valid index.
            cls[q][static_cast<std::size_t>(d)] = f < 0 ? 0 : _founder_cat[q][f];
        }
    }
    const std::size_t EP = static_cast<std::size_t>(_epi_num > 0 ? _epi_num : 0);
    std::vector<std::size_t> pi(EP), pj(EP);
    for (std::size_t e = 0; e < EP; ++e) {
        pi[e] = static_cast<std::size_t>(QTL_index(_QTL_name, _epi_QTL_i[e]));
        pj[e] = static_cast<std::size_t>(QTL_index(_QTL_name, _epi_QTL_j[e]));
    }
    auto founder = [&founder_of](long code) {
        const long f = founder_of[static_cast<std::size_t>(leading_digit(code))];
        return static_cast<std::size_t>(f < 0 ? 0 : f);
    };
    // Layout that CalcuCtrbu reads back: A, AE, D and DE for each QTL, then AA and AAE for each
    // epistasis. A change of order has to be made in both places.
    const std::size_t parts = 4 * Q + 2 * EP;
    _part_sum.assign(parts, 0.0);
    _part_sum2.assign(parts, 0.0);
    auto add_part = [this](std::size_t k, double x) {
        _part_sum[k] += x;
        _part_sum2[k] += x * x;
    };
    const std::size_t N = std::min(_indi_indx.size(), _pheno.size());
    _gen_val.assign(N, 0.0);
    for (std::size_t o = 0; o < N; ++o) {
        const genome& G = _popu_geno[static_cast<std::size_t>(_indi_indx[o])];
        const std::size_t e = E < 2 ? 0 : static_cast<std::size_t>(_env_indx[o]);
        double y = 0.0;
        for (std::size_t q = 0; q < Q; ++q) {
            const long g1 = leading_digit(G[chr[q]][0][locus[q]]);
            const long g2 = leading_digit(G[chr[q]][1][locus[q]]);
            const std::size_t u = static_cast<std::size_t>(cls[q][static_cast<std::size_t>(g1)]);
            const std::size_t v = static_cast<std::size_t>(cls[q][static_cast<std::size_t>(g2)]);
            const double het = g1 != g2 ? 1.0 : 0.0;
            const std::size_t m = static_cast<std::size_t>(_D_cat[q][u][v]);
            const std::vector<double>& A = _A_value[q];
            const double a = 0.5 * A[u] + 0.5 * A[v];
            const double ae = 0.5 * _QTL_AE[q][u][e] + 0.5 * _QTL_AE[q][v][e];
            const double d = het * _D_value[q][m];
            const double de = het * _QTL_DE[q][m][e];
            add_part(4 * q, a);
            add_part(4 * q + 1, ae);
            add_part(4 * q + 2, d);
            add_part(4 * q + 3, de);
            y += a + ae + d + de;
        }
        for (std::size_t x = 0; x < EP; ++x) {
            const chromosome& ci = G[chr[pi[x]]];
            const chromosome& cj = G[chr[pj[x]]];
            const std::size_t li = locus[pi[x]], lj = locus[pj[x]];
            // Founder indices rather than classes, because _epi_AA_cat is a table over founder
            // pairs; the first founder of a line stands for all founders of that line.
            const std::size_t i1 = founder(ci[0][li]), i2 = founder(ci[1][li]);
            const std::size_t j1 = founder(cj[0][lj]), j2 = founder(cj[1][lj]);
            const lmatrix& C = _epi_AA_cat[x];
            const std::vector<double>& AA = _epi_AA_value[x];
            const matrix& AAE = _epi_AAE[x];
            const std::size_t k11 = static_cast<std::size_t>(C[i1][j1]), k21 = static_cast<std::size_t>(C[i2][j1]);
            const std::size_t k12 = static_cast<std::size_t>(C[i1][j2]), k22 = static_cast<std::size_t>(C[i2][j2]);
            // Mean over the four ways to take one allele at each QTL: pair values 4, 0, 0 and 4
            // give 2.
            const double aa = 0.25 * (AA[k11] + AA[k21] + AA[k12] + AA[k22]);
            const double aae = 0.25 * (AAE[k11][e] + AAE[k21][e] + AAE[k12][e] + AAE[k22][e]);
            add_part(4 * Q + 2 * x, aa);
            add_part(4 * Q + 2 * x + 1, aae);
            y += aa + aae;
        }
        _gen_val[o] = y;
    }
}
