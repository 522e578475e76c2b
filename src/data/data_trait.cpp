// Trait data preparation (replication averaging, outliers, missing lists,
// environment shares) and the per-trait accessors of the observations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "common/InputText.h"
#include "data/data.h"

namespace {

inline double text_value(const std::string& s) { return InputText::text_to_double(s); }

// A mean as a default-formatted output stream writes it: the stream's
// conversion is "%g" in the classic locale, which the program never leaves.
using InputText::default_text;

std::unordered_map<std::string, long> first_positions(const std::vector<std::string>& names) {
    std::unordered_map<std::string, long> pos;
    pos.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) pos.emplace(names[i], static_cast<long>(i));
    return pos;
}

}  // namespace

// ------------------------------------------------------------- preparation

void data::AverageRepData() {
    // The columns as read stay available to the origin accessors, whichever
    // reader filled them.
    if (_rep_data_origin.empty()) _rep_data_origin = _rep_data;
    if (_cof_text_origin.empty()) _cof_text_origin = _cof_text;
    std::vector<std::string> L;
    if (_popu_type == 9) {
        L = _indi_data;
        std::sort(L.begin(), L.end());
        L.erase(std::unique(L.begin(), L.end()), L.end());
    } else if (_geno_name.empty()) {
        // The SNP phenotype file is read before the genotypes: its lines in
        // order of first appearance.
        std::unordered_map<std::string, long> seen;
        for (const std::string& name : _indi_data)
            if (seen.emplace(name, static_cast<long>(L.size())).second) L.push_back(name);
    } else {
        L = _geno_name;
    }
    const std::unordered_map<std::string, long> indi_pos = first_positions(L);
    const std::unordered_map<std::string, long> env_pos = first_positions(_env_class);

    // Group key: (individual, environment); ordered by individual, then by
    // environment index, the rows of a group in file order. One sort of
    // (individual, environment, row) keys instead of a tree of lists.
    std::vector<std::array<long, 3>> keyed(static_cast<std::size_t>(_obs_num));
    for (long o = 0; o < _obs_num; ++o) {
        const auto it = indi_pos.find(_indi_data[o]);
        if (it == indi_pos.end()) throw "No predefined ind. " + _indi_data[o] + " in data file!";
        long e = 0;
        if (_has_env) {
            const auto ie = env_pos.find(_env_data[o]);
            e = ie == env_pos.end() ? 0 : ie->second;
        }
        keyed[o] = {it->second, e, o};
    }
    std::sort(keyed.begin(), keyed.end());
    // Group g holds keyed[first[g] .. first[g + 1] - 1].
    std::vector<long> first;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i][0] != keyed[i - 1][0] || keyed[i][1] != keyed[i - 1][1])
            first.push_back(static_cast<long>(i));
    const std::size_t G = first.size();
    first.push_back(static_cast<long>(keyed.size()));
    std::vector<std::vector<std::string>> obs(static_cast<std::size_t>(_trait_num));
    for (auto& row : obs) row.reserve(G);
    std::vector<std::string> indi, env, rep;
    std::vector<std::vector<double>> cof_data(static_cast<std::size_t>(_cof_num));
    std::vector<std::vector<std::string>> cof_text(static_cast<std::size_t>(_cof_num));
    indi.reserve(G);

    // Mean of the non-missing texts of the given rows, "." when none.
    auto mean_text = [](const std::vector<std::string>& col, const std::vector<long>& rows, double& value) {
        double sum = 0.0;
        long n = 0;
        for (long o : rows) {
            if (col[o] == ".") continue;
            sum += text_value(col[o]);
            ++n;
        }
        if (n == 0) {
            value = 0.0;
            return std::string(".");
        }
        value = sum / static_cast<double>(n);
        return default_text(value);
    };

    double value = 0.0;
    std::vector<long> rows;
    for (std::size_t g = 0; g < G; ++g) {
        rows.clear();
        for (long i = first[g]; i < first[g + 1]; ++i) rows.push_back(keyed[i][2]);
        const std::array<long, 3>& key = keyed[first[g]];
        for (long t = 0; t < _trait_num; ++t) obs[t].push_back(mean_text(_obs[t], rows, value));
        indi.push_back(L[key[0]]);
        if (_has_env) env.push_back(_env_class[key[1]]);
        if (!_rep_data.empty()) rep.push_back(_rep_data[rows.front()]);
        if (_has_cof) {
            // The current table pairs every averaged observation with the
            // mean of its rows' cofactors, so cofactor columns stay aligned.
            for (long j = 0; j < _cof_num; ++j) {
                cof_text[j].push_back(mean_text(_cof_text[j], rows, value));
                cof_data[j].push_back(value);
            }
        }
    }

    _obs.swap(obs);
    _indi_data.swap(indi);
    if (_has_env) _env_data.swap(env);
    if (!_rep_data.empty()) _rep_data.swap(rep);
    if (_has_cof) {
        _cof_data.swap(cof_data);
        _cof_text.swap(cof_text);
    }
    _obs_num = static_cast<long>(G);
}

void data::do_outlier() {
    std::vector<double> value(static_cast<std::size_t>(_obs_num));  // each text read once
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<std::string>& col = _obs[t];
        double sum = 0.0, sum2 = 0.0;
        long n = 0;
        for (long o = 0; o < _obs_num; ++o) {
            if (col[o] == ".") continue;
            const double v = value[o] = text_value(col[o]);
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

    const std::unordered_map<std::string, long> line_pos = first_positions(_geno_name);
    for (long o = 0; o < _obs_num; ++o) {
        const auto it = line_pos.find(_indi_data[o]);
        if (it == line_pos.end()) throw "No predefined ind. " + _indi_data[o] + " in data file!";
        const long g = it->second;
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
    for_each_kept(_missed_obs[t], _obs_num, [&](long o) { y.push_back(text_value(col[o])); });
}

void data::obs_origin(long t, std::vector<double>& y) const {
    y.clear();
    const std::vector<std::string>& col = _obs_origin[t];
    for_each_kept(_missed_obs_origin[t], _obs_num_origin, [&](long o) { y.push_back(text_value(col[o])); });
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
