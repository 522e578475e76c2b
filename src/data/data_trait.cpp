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

// The rows as read grouped by (line, environment): line_of and env_of of
// every row; group g holds the rows order[first[g] .. first[g + 1] - 1],
// ordered by line, then by environment index, the rows of a group in file
// order.
struct RowGroups {
    std::vector<long> line_of, env_of, order, first;
    std::size_t count() const { return first.size() - 1; }
};

// The lines of the averaged rows, when they are not the genotype lines (L:
// the sorted distinct names of a population of type 9, else the names in
// order of first appearance), and every line name's position. True when the
// lines are the genotype lines.
bool averaged_lines(long popu_type, const std::vector<std::string>& geno_name,
                    const std::vector<std::string>& indi_read, std::vector<std::string>& L,
                    std::unordered_map<std::string, long>& indi_pos) {
    const bool by_geno_name = popu_type != 9 && !geno_name.empty();
    if (popu_type == 9) {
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
        indi_pos = first_positions(geno_name);
    }
    return by_geno_name;
}

// Every row's line and environment (0 without environments or for a name
// not among them).
void key_rows(const std::vector<std::string>& indi_read, const std::unordered_map<std::string, long>& indi_pos,
              const std::vector<std::string>* env_read, const std::unordered_map<std::string, long>& env_pos,
              RowGroups& rg) {
    const std::size_t n = indi_read.size();
    rg.line_of.resize(n);
    rg.env_of.resize(n);
    for (std::size_t o = 0; o < n; ++o) {
        const auto it = indi_pos.find(indi_read[o]);
        if (it == indi_pos.end()) throw "No predefined ind. " + indi_read[o] + " in data file!";
        long e = 0;
        if (env_read) {
            const auto ie = env_pos.find((*env_read)[o]);
            e = ie == env_pos.end() ? 0 : ie->second;
        }
        rg.line_of[o] = it->second;
        rg.env_of[o] = e;
    }
}

// order and first from the keys of lines x E groups: a counting pass over
// the keys, which keeps file order within a group, or a sort of (line,
// environment, row) where the keys are too many for it.
void order_groups(std::size_t lines, std::size_t E, RowGroups& rg) {
    const long n_read = static_cast<long>(rg.line_of.size());
    const std::size_t K = lines * E;
    rg.order.assign(static_cast<std::size_t>(n_read), 0);
    rg.first.clear();
    if (lines <= (4 * static_cast<std::size_t>(n_read) + 1024) / E) {
        std::vector<long> at(K + 1, 0);
        for (long o = 0; o < n_read; ++o) ++at[static_cast<std::size_t>(rg.line_of[o]) * E + rg.env_of[o] + 1];
        for (std::size_t k = 0; k < K; ++k) {
            if (at[k + 1] > 0) rg.first.push_back(at[k]);
            at[k + 1] += at[k];
        }
        for (long o = 0; o < n_read; ++o)
            rg.order[at[static_cast<std::size_t>(rg.line_of[o]) * E + rg.env_of[o]]++] = o;
    } else {
        std::vector<std::array<long, 3>> keyed(static_cast<std::size_t>(n_read));
        for (long o = 0; o < n_read; ++o) keyed[o] = {rg.line_of[o], rg.env_of[o], o};
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            rg.order[i] = keyed[i][2];
            if (i == 0 || keyed[i][0] != keyed[i - 1][0] || keyed[i][1] != keyed[i - 1][1])
                rg.first.push_back(static_cast<long>(i));
        }
    }
    rg.first.push_back(n_read);
}

// Replications kept as blocks: the rows of traits 0 .. T - 1 less their
// blocks' effects, the blocks numbered by their labels in rep_read.
std::vector<std::vector<double>> block_adjusted_traits(const data& d, std::size_t T,
                                                       const std::vector<std::string>& rep_read, const RowGroups& rg,
                                                       std::size_t E) {
    const std::size_t n_read = rep_read.size();
    std::unordered_map<std::string, long> block_pos;
    std::vector<long> block_of(n_read);
    for (std::size_t o = 0; o < n_read; ++o)
        block_of[o] = block_pos.emplace(rep_read[o], static_cast<long>(block_pos.size())).first->second;
    std::vector<std::vector<std::size_t>> groups(E);
    for (std::size_t g = 0; g < rg.count(); ++g) groups[rg.env_of[rg.order[rg.first[g]]]].push_back(g);
    std::vector<std::vector<double>> adjusted(T);
    for (std::size_t t = 0; t < adjusted.size(); ++t)
        block_adjusted(
            d._obs_origin[t], [&d, t](const std::string& v) { return d.centred(static_cast<long>(t), v); }, block_of,
            block_pos.size(), groups, rg.order, rg.first, adjusted[t]);
    return adjusted;
}

// Mean of the non-missing texts of the rows of group g (of their adjusted
// values when given), "." when none.
std::string group_mean_text(const std::vector<std::string>& col, const RowGroups& rg, std::size_t g, double& value,
                            const std::vector<double>* adjusted_col = nullptr) {
    double sum = 0.0;
    long n = 0;
    for (long i = rg.first[g]; i < rg.first[g + 1]; ++i) {
        const std::string& v = col[rg.order[i]];
        if (v == ".") continue;
        sum += adjusted_col ? (*adjusted_col)[rg.order[i]] : text_value(v);
        ++n;
    }
    if (n == 0) {
        value = 0.0;
        return std::string(".");
    }
    value = sum / static_cast<double>(n);
    return default_text(value);
}

// Trait t's mean of group g, "." when none: the mean of the deviations from
// the trait's constant, kept to a millionth of the decade of its spread and
// written with the constant added back exactly, so that a mean a million
// times its spread keeps the digits that vary.
std::string trait_mean_text(const data& d, std::size_t t, const RowGroups& rg, std::size_t g,
                            const std::vector<double>* adjusted_col) {
    const std::vector<std::string>& col = d._obs_origin[t];
    if (t >= d._trait_centre.size()) {
        double value = 0.0;
        return group_mean_text(col, rg, g, value, adjusted_col);
    }
    double sum = 0.0;
    long n = 0;
    for (long i = rg.first[g]; i < rg.first[g + 1]; ++i) {
        const std::string& v = col[rg.order[i]];
        if (v == ".") continue;
        sum += adjusted_col ? (*adjusted_col)[rg.order[i]] : d.centred(static_cast<long>(t), v);
        ++n;
    }
    if (n == 0) return std::string(".");
    const long unit = d._trait_decade[t] - 6;
    const double k = std::nearbyint(in_units(sum / static_cast<double>(n), unit));
    if (!(std::fabs(k) < 9e18))
        return default_text(sum / static_cast<double>(n) + DecimalText::to_double(d._trait_centre[t]));
    const DecimalText::Decimal mean = DecimalText::scaled(static_cast<long long>(k), unit);
    return DecimalText::text(DecimalText::sum(d._trait_centre[t], mean));
}

}  // namespace

// ------------------------------------------------------------- preparation

void data::AverageRepData() {
    // The columns as read are the origin ones (finish_trait_data moved them
    // there); the averaged ones are built from them.
    const std::vector<std::string>& indi_read = _indi_data_origin;
    const long n_read = _obs_num_origin;
    std::vector<std::string> L;
    std::unordered_map<std::string, long> indi_pos;
    const bool by_geno_name = averaged_lines(_popu_type, _geno_name, indi_read, L, indi_pos);
    const std::vector<std::string>& lines = by_geno_name ? _geno_name : L;
    RowGroups rg;
    key_rows(indi_read, indi_pos, _has_env ? &_env_data_origin : nullptr, first_positions(_env_class), rg);
    const std::size_t E = std::max<std::size_t>(_env_class.size(), 1);
    order_groups(lines.size(), E, rg);
    const std::size_t G = rg.count();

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
    if (g_Block && _has_rep && _rep_data_origin.size() == static_cast<std::size_t>(n_read))
        adjusted = block_adjusted_traits(*this, T, _rep_data_origin, rg, E);

    double value = 0.0;
    for (std::size_t g = 0; g < G; ++g) {
        const long o0 = rg.order[rg.first[g]];
        const long line = rg.line_of[o0];
        for (std::size_t t = 0; t < T; ++t)
            _obs[t][g] = trait_mean_text(*this, t, rg, g, adjusted.empty() ? nullptr : &adjusted[t]);
        _indi_data[g] = lines[line];
        if (by_geno_name) _obs_line[g] = line;
        if (_has_env) _env_data[g] = _env_class[rg.env_of[o0]];
        if (!_rep_data.empty()) _rep_data[g] = _rep_data_origin[o0];
        // Every averaged observation pairs with the mean of its rows'
        // cofactors, so cofactor columns stay aligned.
        for (std::size_t j = 0; j < C; ++j) {
            _cof_text[j][g] = group_mean_text(_cof_text_origin[j], rg, g, value);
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
