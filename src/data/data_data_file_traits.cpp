// Reader of the trait block of the data file in the system's own format
// (shared with the multi-founder and SNP readers) and the preparation of the
// trait data once read.
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/InputText.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "data/data_file_chunks.h"

namespace {

using data_file::next_chunk;
using InputText::upper;

std::string S(long v) { return std::to_string(v); }

// A value word of the trait block other than the missing mark "." must be
// wholly a finite number: a word such as "NA" or "11.93kg" would be read as
// a part of it or as 0, and NaN or an infinity would spread through every
// sum of the analysis.
void check_value(std::istream& in, const std::string& word, const char* what, const std::string& ind) {
    if (word == ".") return;
    double v = 0.0;
    // A NaN or an infinity spelt out needs letters other than e: a word of
    // digits, signs, points and exponents is no such value.
    if (!InputText::only_number_chars(word)) {
        v = std::strtod(word.c_str(), nullptr);
        if (std::isnan(v) || (std::isinf(v) && word.find_first_of("iI") != std::string::npos)) {
            throw std::string("Invalid ") + what + " \"" + word + "\" of ind. " + ind + " in data file!";
        }
    }
    if (!InputText::parse_number(word, v)) {
        throw std::string("Invalid ") + what + " \"" + InputText::shown(word) + "\" of ind. " + ind +
            InputText::where(in, "data file") + ": a value must be a number; only \".\" marks a missing one!";
    }
    if (!std::isfinite(v)) {
        throw std::string("Invalid ") + what + " \"" + word + "\" of ind. " + ind + " in data file!";
    }
}

// The trait block's row of names (W words: the cofactors', environment's,
// replication's and individual's columns, then the traits'): the trait
// names, and room for the declared rows.
void trait_name_row(data& d, std::istream& in, const std::vector<std::string>& w, long W) {
    const long k = static_cast<long>(w.size());
    if (k < W) throw S(W - k) + " trait name(s) absent in the data file!";
    if (k > W) {
        throw "Please check the data file: 1. Whether too many trait names are specified in data file?\n "
              "2. Please omit the environmental column data if your data is collected from one "
              "environment.\n 3. Please omit the replicational column data if your data is collected "
              "without replication.\n 4. Have you terminated each trait data line with a \";\"? ";
    }
    for (const std::string& name : w) InputText::check_name(in, "data file", name);
    d._trait_name.assign(w.end() - d._trait_num, w.end());
    // Sized only now: the header row has shown that the declared
    // columns are really there.
    d._obs.assign(static_cast<std::size_t>(d._trait_num), std::vector<std::string>());
    d._cof_data.assign(static_cast<std::size_t>(d._cof_num), std::vector<double>());
    d._cof_text.assign(static_cast<std::size_t>(d._cof_num), std::vector<std::string>());
    // Room for the declared rows, no more than the text left can hold
    // (a row takes at least two characters a column): the columns
    // are not copied as they grow.
    const std::size_t rows_held = std::min(
        static_cast<std::size_t>(d._obs_num),
        static_cast<std::size_t>(std::max<std::streamsize>(in.rdbuf()->in_avail(), 0)) /
            (2 * static_cast<std::size_t>(W)));
    for (auto& col : d._obs) col.reserve(rows_held);
    d._indi_data.reserve(rows_held);
    if (d._has_env) d._env_data.reserve(rows_held);
    if (d._has_rep) d._rep_data.reserve(rows_held);
}

// Row r (from 1) of the trait block's data, its first word as written in
// first; rows holds the environment and individual of each row so far.
void trait_data_row(data& d, std::istream& in, const std::vector<std::string>& w, const std::string& first, long r,
                    long W, std::unordered_set<std::string>& rows) {
    const long k = static_cast<long>(w.size());
    if (r > d._obs_num) throw "Too many trait data lines specified in data file!";
    if (k < W) throw S(W - k) + " trait data absent in line " + S(r) + " in data file!";
    if (k > W) {
        throw "Please check the data file: 1. Whether too many trait data specified in line " + S(r) +
            " in data file?\n 2. Please omit the environmental column data if your data is collected "
            "from one environment.\n 3. Please omit the replicational column data if your data is "
            "collected without replication.\n 4. Have you terminated each trait data line with a "
            "\";\"? ";
    }
    std::size_t i = 0;
    const std::string& ind = w[static_cast<std::size_t>(W - d._trait_num - 1)];
    for (long j = 0; j < (d._has_cof ? d._cof_num : 0); ++j, ++i) {
        check_value(in, i == 0 ? first : w[i], "cofactor", ind);
        d._cof_text[j].push_back(w[i]);
        d._cof_data[j].push_back(InputText::text_to_double(w[i]));
    }
    if (d._has_env) {
        bool known = false;
        for (const std::string& e : d._env_class) known = known || e == w[i];
        if (!known) d._env_class.push_back(w[i]);
        d._env_data.push_back(w[i++]);
    }
    if (d._has_rep) {
        bool known = false;
        for (const std::string& e : d._rep_class) known = known || e == w[i];
        if (!known) d._rep_class.push_back(w[i]);
        d._rep_data.push_back(w[i++]);
    }
    for (std::size_t j = static_cast<std::size_t>(d._has_cof ? d._cof_num : 0); j <= i; ++j)
        InputText::check_name(in, "data file", w[j]);
    // Without a replication column an individual has one row per
    // environment; a second would be taken for another observation.
    if (!d._has_rep && !d._rows_repeat && !rows.insert((d._has_env ? w[i - 1] : std::string()) + '\n' + upper(w[i])).second) {
        throw "The trait data of ind. " + InputText::shown(w[i]) +
            (d._has_env ? " in environment " + InputText::shown(w[i - 1]) : std::string()) +
            " are given twice" + InputText::where(in, "data file") +
            ", and no replication column is declared (\"_Replications\")!";
    }
    // Upper-cased like the marker block's line names, also when a
    // cofactor or environment column comes first.
    d._indi_data.push_back(upper(w[i++]));
    for (long t = 0; t < d._trait_num; ++t) {
        check_value(in, w[i], "trait value", ind);
        d._obs[t].push_back(w[i++]);
    }
}

// The cofactors' values, refused where the sum of a column's squares
// overflows.
void check_cofactor_range(const data& d) {
    // A cofactor column enters every design as it is: where the sum of its
    // squares overflows, every fit on it comes out as NaN.
    for (std::size_t j = 0; j < d._cof_data.size(); ++j) {
        double sum2 = 0.0;
        for (double v : d._cof_data[j]) sum2 += v * v;
        if (!std::isfinite(sum2)) {
            throw "The values of the " + S(static_cast<long>(j) + 1) +
                "th cofactor are too large to be analysed in data file!";
        }
    }
}

}  // namespace

void data::read_trait_block(std::istream& in) {
    StrFunc::rewind_if(in);
    if (!StrFunc::goto_str(in, "*TraitBegin*")) throw "Can not find the key word \"*TraitBegin*\" in data file!";
    const long W = _trait_num + 1 + (_has_cof ? _cof_num : 0) + (_has_env ? 1 : 0) + (_has_rep ? 1 : 0);
    _trait_name.clear();
    _obs.clear();
    _cof_data.clear();
    _cof_text.clear();
    _env_class.clear();
    _env_data.clear();
    _rep_class.clear();
    _rep_data.clear();
    _indi_data.clear();
    long r = 0;
    bool end = false;
    std::vector<std::string> w;
    std::unordered_set<std::string> rows;  // environment and individual of each row
    while (next_chunk(in, w)) {
        const std::string first = w[0];  // as written, for messages
        w[0] = upper(w[0]);
        if (w[0] == "*TRAITEND*") {
            end = true;
            break;
        }
        if (r == 0)
            trait_name_row(*this, in, w, W);
        else
            trait_data_row(*this, in, w, first, r, W, rows);
        ++r;
    }
    if (!end) throw "Can not find the key word \"*TraitEnd*\" in data file!";
    if (r <= _obs_num) throw S(_obs_num + 1 - r) + " trait data line(s) absent in data file!";
    check_cofactor_range(*this);
}

void data::finish_trait_data(bool match_lines, bool prepare) {
    _obs_num_origin = _obs_num;
    _obs_line.clear();
    // Lines are averaged over their replications (adjusted for the blocks
    // when they are kept as blocks: a line's records share its genetic
    // value, so its tests and permutations count lines, not records), and
    // over their repeated rows when those are to be mapped as line means.
    const bool average = prepare && (_has_rep || _rows_averaged);
    if (average) {
        // The columns as read become the origin ones, and the averages are
        // made from them: no copy of them is needed.
        const auto keep = [](auto& read, auto& origin) {
            origin = std::move(read);
            read.clear();
        };
        keep(_obs, _obs_origin);
        keep(_indi_data, _indi_data_origin);
        keep(_env_data, _env_data_origin);
        keep(_rep_data, _rep_data_origin);
        keep(_cof_text, _cof_text_origin);
    } else {
        _obs_origin = _obs;
        _indi_data_origin = _indi_data;
        _env_data_origin = _env_data;
        _rep_data_origin = _rep_data;
        _cof_text_origin = _cof_text;
    }

    choose_centres();
    if (prepare) {
        if (average) AverageRepData();
        do_outlier();
    } else {
        // Every test and fit sums squares of the values: where that sum
        // overflows they would all come out as NaN.
        for (long t = 0; t < _trait_num; ++t) {
            double sum2 = 0.0;
            for (const std::string& v : _obs[t]) {
                if (v != ".") sum2 += centred(t, v) * centred(t, v);
            }
            if (!std::isfinite(sum2)) {
                throw "The values of trait \"" + _trait_name[t] + "\" are too large to be analysed in data file!";
            }
        }
    }
    if (match_lines) RemoveMissObs();
    std::vector<long>().swap(_obs_line);

    _rep_num = _rep_class.empty() ? 1 : static_cast<long>(_rep_class.size());
    _env_num = _env_class.empty() ? 1 : static_cast<long>(_env_class.size());
    if (_has_env && _env_num == 1) {
        throw "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!";
    }
    if (_has_rep && _rep_num == 1) {
        throw "Your data actually have no replication, please set \"_Replications\" to \"no\"!";
    }
}
