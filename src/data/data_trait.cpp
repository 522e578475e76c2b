// Trait data preparation (replication averaging, outliers, missing lists,
// environment shares) and the per-trait accessors of the observations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/MatFunc.h"
#include "data/data.h"

namespace {

inline double text_value(const std::string& s) { return InputText::text_to_double(s); }

// x in units of 10^e, dividing by a whole power of ten where there is one.
double in_units(double x, long e) {
    return e < 0 ? x * std::pow(10.0, static_cast<double>(-e)) : x / std::pow(10.0, static_cast<double>(e));
}

// A mean as a default-formatted output stream writes it: the stream's
// conversion is "%g" in the classic locale, which the program never leaves.
using InputText::default_text;

std::unordered_map<std::string, long> first_positions(const std::vector<std::string>& names) {
    std::unordered_map<std::string, long> pos;
    pos.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) pos.emplace(names[i], static_cast<long>(i));
    return pos;
}

// The rows of one trait (valued by value_of) less their blocks' effects. Per environment the
// effects are the least-squares ones of the model line + block (lines
// absorbed: C b = q with C = sum over lines of diag(n_j) - n_j n_k / n and
// q = sum over lines of the rows' deviations from their line's mean, summed
// per block), shifted so that the environment's adjusted rows keep its
// mean; with every line in every block once, a line's adjusted mean is its
// plain mean. Rows with "." keep no value. `groups` lists each
// environment's groups (one line in one environment), group g holding the
// rows order[first[g] .. first[g + 1] - 1]; block_of numbers each row's
// block (0 .. R - 1). The system of an environment holds only its own
// blocks, so block labels unique to each environment cost no more.
template <class ValueOf>
void block_adjusted(const std::vector<std::string>& col, ValueOf value_of, const std::vector<long>& block_of,
                    std::size_t R, const std::vector<std::vector<std::size_t>>& groups, const std::vector<long>& order,
                    const std::vector<long>& first, std::vector<double>& out) {
    out.assign(col.size(), 0.0);
    for (std::size_t o = 0; o < col.size(); ++o)
        if (col[o] != ".") out[o] = value_of(col[o]);
    std::vector<long> local(R, -1);  // an environment's own numbers of its blocks
    std::vector<long> blocks;        // the blocks of the environment, in local order
    MatFunc::Matrix C;
    std::vector<double> q, count, b;
    std::vector<long> rows;
    for (const std::vector<std::size_t>& env_groups : groups) {
        blocks.clear();
        for (std::size_t g : env_groups)
            for (long i = first[g]; i < first[g + 1]; ++i) {
                const long k = block_of[order[i]];
                if (local[k] < 0) {
                    local[k] = static_cast<long>(blocks.size());
                    blocks.push_back(k);
                }
            }
        const std::size_t r = blocks.size();
        C.assign(r, std::vector<double>(r, 0.0));
        q.assign(r, 0.0);
        count.assign(r, 0.0);
        b.assign(r, 0.0);
        for (std::size_t g : env_groups) {
            rows.clear();
            double sum = 0.0;
            for (long i = first[g]; i < first[g + 1]; ++i) {
                const long o = order[i];
                if (col[o] == ".") continue;
                rows.push_back(o);
                sum += out[o];
            }
            if (rows.empty()) continue;
            const double n = static_cast<double>(rows.size()), mean = sum / n;
            for (long a : rows) {
                const long j = local[block_of[a]];
                C[j][j] += 1.0;
                count[j] += 1.0;
                q[j] += out[a] - mean;
                for (long c : rows) C[j][local[block_of[c]]] -= 1.0 / n;
            }
        }
        if (r > 0) MatFunc::SVDInversion(C, 1e-10);
        double total = 0.0, shift = 0.0;
        for (std::size_t j = 0; j < r; ++j) {
            for (std::size_t k = 0; k < r; ++k) b[j] += C[j][k] * q[k];
            shift += count[j] * b[j];
            total += count[j];
        }
        if (total > 0.0) shift /= total;
        for (std::size_t g : env_groups)
            for (long i = first[g]; i < first[g + 1]; ++i) {
                const long o = order[i];
                if (col[o] != ".") out[o] -= b[local[block_of[o]]] - shift;
            }
        for (long k : blocks) local[k] = -1;
    }
}

}  // namespace

// ------------------------------------------------------------- preparation

void data::AverageRepData() {
    // The columns as read are the origin ones (finish_trait_data moved them
    // there); the averaged ones are built from them.
    const std::vector<std::string>& indi_read = _indi_data_origin;
    const long n_read = _obs_num_origin;
    std::vector<std::string> L;  // the lines, when they are not the genotype lines
    std::unordered_map<std::string, long> indi_pos;
    const bool by_geno_name = _popu_type != 9 && !_geno_name.empty();
    if (_popu_type == 9) {
        L = indi_read;
        std::sort(L.begin(), L.end());
        L.erase(std::unique(L.begin(), L.end()), L.end());
        indi_pos = first_positions(L);
    } else if (!by_geno_name) {
        // The SNP phenotype file is read before the genotypes: its lines in
        // order of first appearance.
        for (const std::string& name : indi_read)
            if (indi_pos.emplace(name, static_cast<long>(L.size())).second) L.push_back(name);
    } else {
        indi_pos = first_positions(_geno_name);
    }
    const std::vector<std::string>& lines = by_geno_name ? _geno_name : L;
    const std::unordered_map<std::string, long> env_pos = first_positions(_env_class);

    // Group key: (individual, environment); ordered by individual, then by
    // environment index, the rows of a group in file order.
    std::vector<long> line_of(static_cast<std::size_t>(n_read)), env_of(static_cast<std::size_t>(n_read));
    for (long o = 0; o < n_read; ++o) {
        const auto it = indi_pos.find(indi_read[o]);
        if (it == indi_pos.end()) throw "No predefined ind. " + indi_read[o] + " in data file!";
        long e = 0;
        if (_has_env) {
            const auto ie = env_pos.find(_env_data_origin[o]);
            e = ie == env_pos.end() ? 0 : ie->second;
        }
        line_of[o] = it->second;
        env_of[o] = e;
    }
    // The rows in group order (order), group g holding order[first[g] ..
    // first[g + 1] - 1]: a counting pass over the keys, which keeps file
    // order within a group, or a sort of (individual, environment, row)
    // where the keys are too many for it.
    const std::size_t E = std::max<std::size_t>(_env_class.size(), 1);
    const std::size_t K = lines.size() * E;
    std::vector<long> order(static_cast<std::size_t>(n_read)), first;
    if (lines.size() <= (4 * static_cast<std::size_t>(n_read) + 1024) / E) {
        std::vector<long> at(K + 1, 0);
        for (long o = 0; o < n_read; ++o) ++at[static_cast<std::size_t>(line_of[o]) * E + env_of[o] + 1];
        for (std::size_t k = 0; k < K; ++k) {
            if (at[k + 1] > 0) first.push_back(at[k]);
            at[k + 1] += at[k];
        }
        for (long o = 0; o < n_read; ++o) order[at[static_cast<std::size_t>(line_of[o]) * E + env_of[o]]++] = o;
    } else {
        std::vector<std::array<long, 3>> keyed(static_cast<std::size_t>(n_read));
        for (long o = 0; o < n_read; ++o) keyed[o] = {line_of[o], env_of[o], o};
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            order[i] = keyed[i][2];
            if (i == 0 || keyed[i][0] != keyed[i - 1][0] || keyed[i][1] != keyed[i - 1][1])
                first.push_back(static_cast<long>(i));
        }
    }
    const std::size_t G = first.size();
    first.push_back(n_read);

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t C = _has_cof ? static_cast<std::size_t>(_cof_num) : 0;
    _obs.assign(T, std::vector<std::string>(G));
    _indi_data.resize(G);
    _env_data = _has_env ? std::vector<std::string>(G) : _env_data_origin;
    _rep_data.assign(_rep_data_origin.empty() ? 0 : G, std::string());
    if (_has_cof) {
        _cof_data.assign(C, std::vector<double>(G));
        _cof_text.assign(C, std::vector<std::string>(G));
    } else {
        _cof_text = _cof_text_origin;
    }
    // The lines of the averaged observations, for the matching that follows.
    _obs_line.assign(by_geno_name ? G : 0, 0);

    // Replications kept as blocks: a line's value is its mean adjusted for
    // the blocks (blocks within environments), so that the tests and
    // permutations that follow count lines while the blocks stay fixed
    // effects.
    std::vector<std::vector<double>> adjusted;
    if (g_Block && _has_rep && _rep_data_origin.size() == static_cast<std::size_t>(n_read)) {
        std::unordered_map<std::string, long> block_pos;
        std::vector<long> block_of(static_cast<std::size_t>(n_read));
        for (long o = 0; o < n_read; ++o)
            block_of[o] = block_pos.emplace(_rep_data_origin[o], static_cast<long>(block_pos.size())).first->second;
        std::vector<std::vector<std::size_t>> groups(E);
        for (std::size_t g = 0; g < G; ++g) groups[env_of[order[first[g]]]].push_back(g);
        adjusted.resize(T);
        for (std::size_t t = 0; t < T; ++t)
            block_adjusted(
                _obs_origin[t], [this, t](const std::string& v) { return centred(static_cast<long>(t), v); },
                block_of, block_pos.size(), groups, order, first, adjusted[t]);
    }

    // Mean of the non-missing texts of the rows of group g (of their
    // adjusted values when given), "." when none.
    const auto mean_text = [&order, &first](const std::vector<std::string>& col, std::size_t g, double& value,
                                            const std::vector<double>* adjusted_col = nullptr) {
        double sum = 0.0;
        long n = 0;
        for (long i = first[g]; i < first[g + 1]; ++i) {
            const std::string& v = col[order[i]];
            if (v == ".") continue;
            sum += adjusted_col ? (*adjusted_col)[order[i]] : text_value(v);
            ++n;
        }
        if (n == 0) {
            value = 0.0;
            return std::string(".");
        }
        value = sum / static_cast<double>(n);
        return default_text(value);
    };

    // A trait's mean of group g, "." when none: the mean of the deviations
    // from the trait's constant, kept to a millionth of the decade of its
    // spread and written with the constant added back exactly, so that a
    // mean a million times its spread keeps the digits that vary.
    double value = 0.0;
    const auto trait_mean_text = [&](std::size_t t, std::size_t g) {
        const std::vector<std::string>& col = _obs_origin[t];
        const std::vector<double>* adjusted_col = adjusted.empty() ? nullptr : &adjusted[t];
        if (t >= _trait_centre.size()) return mean_text(col, g, value, adjusted_col);
        double sum = 0.0;
        long n = 0;
        for (long i = first[g]; i < first[g + 1]; ++i) {
            const std::string& v = col[order[i]];
            if (v == ".") continue;
            sum += adjusted_col ? (*adjusted_col)[order[i]] : centred(static_cast<long>(t), v);
            ++n;
        }
        if (n == 0) return std::string(".");
        const long unit = _trait_decade[t] - 6;
        const double k = std::nearbyint(in_units(sum / static_cast<double>(n), unit));
        if (!(std::fabs(k) < 9e18))
            return default_text(sum / static_cast<double>(n) + DecimalText::to_double(_trait_centre[t]));
        const DecimalText::Decimal mean = DecimalText::scaled(static_cast<long long>(k), unit);
        return DecimalText::text(DecimalText::sum(_trait_centre[t], mean));
    };

    for (std::size_t g = 0; g < G; ++g) {
        const long o0 = order[first[g]];
        const long line = line_of[o0];
        for (std::size_t t = 0; t < T; ++t) _obs[t][g] = trait_mean_text(t, g);
        _indi_data[g] = lines[line];
        if (by_geno_name) _obs_line[g] = line;
        if (_has_env) _env_data[g] = _env_class[env_of[o0]];
        if (!_rep_data.empty()) _rep_data[g] = _rep_data_origin[o0];
        // Every averaged observation pairs with the mean of its rows'
        // cofactors, so cofactor columns stay aligned.
        for (std::size_t j = 0; j < C; ++j) {
            _cof_text[j][g] = mean_text(_cof_text_origin[j], g, value);
            _cof_data[j][g] = value;
        }
    }
    _obs_num = static_cast<long>(G);
    _reps_averaged = true;
}

void data::choose_centres() {
    const std::vector<std::vector<std::string>>& rows = _obs_origin.empty() ? _obs : _obs_origin;
    _trait_centre.assign(rows.size(), DecimalText::Decimal());
    _trait_decade.assign(rows.size(), 0);
    std::vector<double> d;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        // Deviations from the first value, exact in decimal: their mean and
        // spread do not depend on the level of the trait.
        const auto f = std::find_if(rows[t].begin(), rows[t].end(), [](const std::string& v) { return v != "."; });
        DecimalText::Decimal first;
        if (f == rows[t].end() || !DecimalText::parse(*f, first)) continue;
        d.clear();
        for (const std::string& v : rows[t])
            if (v != ".") d.push_back(DecimalText::minus(v, first));
        double mean = 0.0, ss = 0.0;
        for (double v : d) mean += v;
        mean /= static_cast<double>(d.size());
        for (double v : d) ss += (v - mean) * (v - mean);
        const double sd = std::sqrt(ss / static_cast<double>(d.size()));
        _trait_centre[t] = first;
        if (!(sd > 0.0) || !std::isfinite(sd) || !std::isfinite(mean)) continue;
        long decade = static_cast<long>(std::floor(std::log10(sd)));
        while (std::pow(10.0, static_cast<double>(decade + 1)) <= sd) ++decade;
        while (std::pow(10.0, static_cast<double>(decade)) > sd) --decade;
        _trait_decade[t] = decade;
        // The first value moved to the mean, to a thousandth of the spread's
        // decade.
        const double k = std::nearbyint(in_units(mean, decade - 3));
        if (std::fabs(k) < 9e18)
            _trait_centre[t] = DecimalText::sum(first, DecimalText::scaled(static_cast<long long>(k), decade - 3));
    }
}

double data::centred(long t, const std::string& text) const {
    if (t < 0 || static_cast<std::size_t>(t) >= _trait_centre.size()) return text_value(text);
    return DecimalText::minus(text, _trait_centre[t]);
}

double data::trait_centre(long t, long) const {
    if (t < 0 || static_cast<std::size_t>(t) >= _trait_centre.size()) return 0.0;
    return DecimalText::to_double(_trait_centre[t]);
}

void data::do_outlier() {
    std::vector<double> value(static_cast<std::size_t>(_obs_num));  // each text read once
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<std::string>& col = _obs[t];
        double sum = 0.0, sum2 = 0.0;
        long n = 0;
        for (long o = 0; o < _obs_num; ++o) {
            if (col[o] == ".") continue;
            const double v = value[o] = centred(t, col[o]);
            sum += v;
            sum2 += v * v;
            ++n;
        }
        if (n == 0) continue;
        // Every test and fit sums squares of the values: where that sum
        // overflows they would all come out as NaN.
        if (!std::isfinite(sum2)) {
            throw "The values of trait \"" + _trait_name[t] + "\" are too large to be analysed in data file!";
        }
        const double mean = sum / static_cast<double>(n);
        const double sd = std::sqrt(sum2 / static_cast<double>(n) - mean * mean);
        if (!(sd > 0.0)) continue;  // no spread (or not a number): nothing is an outlier
        for (long o = 0; o < _obs_num; ++o) {
            if (col[o] == ".") continue;
            const double z = (value[o] - mean) / sd;
            if (z > 4.0 || z < -4.0) col[o] = ".";
        }
    }
}

void data::RemoveMissObs() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _geno_idx.assign(T, std::vector<long>());
    _geno_idx_all.assign(T, std::vector<long>());
    _missed_obs.assign(T, std::vector<long>());
    _missed_obs_origin.assign(T, std::vector<long>());

    _lines_matched = false;
    // The lines the averaging found stand for a look-up of each name where
    // they still name the same lines.
    bool known = static_cast<long>(_obs_line.size()) == _obs_num;
    for (long o = 0; o < _obs_num && known; ++o) {
        const long g = _obs_line[o];
        known = g >= 0 && static_cast<std::size_t>(g) < _geno_name.size() && _geno_name[g] == _indi_data[o];
    }
    std::unordered_map<std::string, long> line_pos;
    if (!known) line_pos = first_positions(_geno_name);
    for (long o = 0; o < _obs_num; ++o) {
        long g = 0;
        if (known) {
            g = _obs_line[o];
        } else {
            const auto it = line_pos.find(_indi_data[o]);
            if (it == line_pos.end()) throw "No predefined ind. " + _indi_data[o] + " in data file!";
            g = it->second;
        }
        bool cof_missing = false;
        if (_has_cof) {
            for (long j = 0; j < _cof_num; ++j) {
                if (_cof_text[j][o] == ".") {
                    cof_missing = true;
                    break;
                }
            }
        }
        for (std::size_t t = 0; t < T; ++t) {
            if (cof_missing || _obs[t][o] == ".") {
                _missed_obs[t].push_back(o);
            } else {
                _geno_idx[t].push_back(g);
            }
            _geno_idx_all[t].push_back(g);
        }
    }
    for (long o = 0; o < _obs_num_origin; ++o) {
        for (std::size_t t = 0; t < T; ++t) {
            if (_obs_origin[t][o] == ".") _missed_obs_origin[t].push_back(o);
        }
    }
    // The averaging found the line of every row as read; without it the
    // rows as read are the current ones, or their names are not known to
    // be lines.
    _lines_matched = known || _indi_data_origin == _indi_data;
    std::vector<long>().swap(_obs_line);
}

void data::CountSampleFreq() {
    if (_env_num < 2) return;
    const std::unordered_map<std::string, long> env_pos = first_positions(_env_class);
    _sample_ratio.assign(static_cast<std::size_t>(_trait_num), std::vector<double>(_env_class.size(), 0.0));
    std::vector<long> count(_env_class.size());
    for (long t = 0; t < _trait_num; ++t) {
        std::fill(count.begin(), count.end(), 0L);
        long n = 0;
        for_each_kept(_missed_obs[t], _obs_num, [&](long o) {
            ++n;
            const auto it = env_pos.find(_env_data[o]);
            if (it != env_pos.end()) ++count[it->second];
        });
        for (std::size_t e = 0; e < count.size(); ++e) {
            _sample_ratio[t][e] = static_cast<double>(count[e]) / static_cast<double>(n);
        }
    }
}

// ------------------------------------------------------------- accessors

void data::obs(long t, std::vector<double>& y) const {
    y.clear();
    const std::vector<std::string>& col = _obs[t];
    for_each_kept(_missed_obs[t], _obs_num, [&](long o) { y.push_back(centred(t, col[o])); });
}

void data::obs_origin(long t, std::vector<double>& y) const {
    y.clear();
    const std::vector<std::string>& col = _obs_origin[t];
    for_each_kept(_missed_obs_origin[t], _obs_num_origin, [&](long o) { y.push_back(centred(t, col[o])); });
}

void data::Miu0(long, std::vector<std::string>&) const {}

void data::Miu(long t, std::vector<std::string>& out) const {
    out.assign(static_cast<std::size_t>(_obs_num) - _missed_obs[t].size(), _popu_name);
}

void data::Miu_origin(long t, std::vector<std::string>& out) const {
    out.assign(static_cast<std::size_t>(_obs_num_origin) - _missed_obs_origin[t].size(), _popu_name);
}

std::vector<std::vector<double>> data::cof_data(long t) const {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(_cof_num));
    for (long j = 0; j < _cof_num; ++j) {
        const std::vector<double>& col = _cof_data[j];
        for_each_kept(_missed_obs[t], _obs_num, [&](long o) { out[j].push_back(col[o]); });
    }
    return out;
}

std::vector<std::vector<std::string>> data::cof_data_origin(long t) const {
    std::vector<std::vector<std::string>> out(static_cast<std::size_t>(_cof_num));
    for (long j = 0; j < _cof_num; ++j) {
        const std::vector<std::string>& col = _cof_text_origin.empty() ? _cof_text[j] : _cof_text_origin[j];
        for_each_kept(_missed_obs_origin[t], _obs_num_origin, [&](long o) { out[j].push_back(col[o]); });
    }
    return out;
}

namespace {

std::vector<std::string> pick(const std::vector<std::string>& col, const std::vector<long>& missed, long n) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n) - missed.size());
    data::for_each_kept(missed, n, [&](long o) { out.push_back(col[o]); });
    return out;
}

}  // namespace

std::vector<std::string> data::rep_data(long t) const { return pick(_rep_data, _missed_obs[t], _obs_num); }

std::vector<std::string> data::rep_data_origin(long t) const {
    return pick(_rep_data_origin.empty() ? _rep_data : _rep_data_origin, _missed_obs_origin[t], _obs_num_origin);
}

std::vector<std::string> data::env_data(long t) const { return pick(_env_data, _missed_obs[t], _obs_num); }

std::vector<std::string> data::env_data_origin(long t) const {
    return pick(_env_data_origin, _missed_obs_origin[t], _obs_num_origin);
}

std::vector<std::string> data::indi_data(long t) const { return pick(_indi_data, _missed_obs[t], _obs_num); }

std::vector<std::string> data::indi_data_origin(long t) const {
    return pick(_indi_data_origin, _missed_obs_origin[t], _obs_num_origin);
}
