/*
 * Presents groups of traits as if each group were one trait, on top of a wrapped data object that
 * it owns. Construction reads the groups from the data file when the wrapped object's _form is 0,
 * takes the record columns over, then matches observations to lines. The last step fills the
 * per-group lists _geno_idx, _missed_obs and _missed_obs_origin, through which trait values,
 * marker coefficients and permutations are later read, so the three steps must keep their order.
 * Record questions are answered from this object's own columns, while marker, map and cross
 * questions mostly go to the wrapped object.
 */
#include "data/data_MV.h"

#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "common/CommFunc.h"
#include "common/InputText.h"
#include "common/MatFuncSort.h"
#include "common/StrFunc.h"
#include "data/PermuStrata.h"
#include "stats/PermuKernel.h"

data_MV::data_MV() = default;

// Ownership of single passes to this object only when the constructor returns normally; from then
// on the caller must not delete it.
data_MV::data_MV(data* single, const std::string&, const std::string& path) {
    _single = single;
    try {
        // The heterosis engines test one trait at a time.
        if (_single->MapHetQTL()) {
            throw "\"_HeterosisQTL YES\" can not be analysed with trait groups in data file \"" + path +
                "\": remove the groups from the \"_TraitNumber\" line!";
        }
        // The groups have to be known before RemoveMissObs, because group_lists walks _trait_group
        // to decide which observations a group loses.
        if (_single->_form == 0) check_data_file_VNK(path);
        InitParamter();
        data_MV::RemoveMissObs();
    } catch (...) {
        // The caller still owns the single object when construction fails.
        _single = nullptr;
        throw;
    }
}

data_MV::~data_MV() { delete _single; }

// Scans word by word up to *MarkerBegin*, ignoring case. With "_TraitNumber 4 1,2 3+4" the pieces
// are "4", "1,2" and "3+4", which gives _trait_num 4 and the zero-based groups {0,1} and {2,3}.
// The try block spans the whole body, so errors thrown anywhere in it leave through rethrow_naming
// together with the path.
void data_MV::check_data_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "data file");
    if (!in.load()) throw "Can not open the data file \"" + path + "\" !";
    _group_name.clear();
    _trait_group.clear();
    bool found = false;
    std::string word;
    while (in >> word) {
        StrFunc::to_upper(word);
        if (word == "*MARKERBEGIN*") break;
        if (word != "_TRAITNUMBER") continue;
        std::string rest;
        // The number and its groups must stand on the same line as the key word; the scan goes on
        // with the line below.
        std::getline(in, rest);
        std::vector<std::string> pieces;
        StrFunc::split_string(rest, pieces, " \t");
        if (pieces.empty()) throw "Multiple traits analysis:: No number found after \"_TraitNumber\" in data file!";
        // atol yields 0 for text that is no number, so such input is refused by the check for at
        // least 2.
        _trait_num = std::atol(pieces[0].c_str());
        if (_trait_num < 2) throw "Multiple traits analysis:: Invalid trait number in data file!";
        // A repeated key word replaces the groups read before it, so the last such line counts.
        _trait_group.clear();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            std::vector<std::string> parts;
            StrFunc::split_string(pieces[i], parts, " ,\t;\n+");
            // A group must name traits of the file: anything else would
            // index the trait tables out of their bounds.
            if (parts.empty()) {
                throw "The trait group \"" + InputText::shown(pieces[i]) +
                    "\" after \"_TraitNumber\" names no trait in the data file \"" + path + "\"!";
            }
            std::vector<long> group;
            for (const std::string& part : parts) {
                long number = 0;
                // Both bounds matter: the first holds the number to what this line declares, the
                // second to the traits the wrapped object really has, whose names and columns are
                // indexed with it.
                if (!InputText::parse_count(part, number) || number < 1 || number > _trait_num ||
                    number > _single->_trait_num) {
                    throw "The trait group \"" + InputText::shown(pieces[i]) + "\" after \"_TraitNumber\" names \"" +
                        InputText::shown(part) + "\", which is no trait number from 1 to " +
                        std::to_string(_trait_num) + ", in the data file \"" + path + "\"!";
                }
                // The file counts traits from 1, the tables from 0.
                group.push_back(number - 1);
            }
            _trait_group.push_back(group);
        }
        _group_num = static_cast<long>(_trait_group.size());
        found = true;
    }
    if (!found) {
        throw "Multiple traits analysis:: Can not find the key word \"_TraitNumber\" in data file!";
    }
    GroupTraitName();
} catch (...) {
    InputText::rethrow_naming(path, "data file");
}

// Joins the member names in group order, so a group of traits "PH" and "EH" is shown as "PH, EH".
// The names are read from the wrapped object, which keeps them.
void data_MV::GroupTraitName() {
    _group_name.clear();
    for (const std::vector<long>& group : _trait_group) {
        std::string name;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i > 0) name += ", ";
            name += _single->_trait_name[group[i]];
        }
        _group_name.push_back(name);
    }
}

// Must run after the groups are read and before RemoveMissObs, which needs _obs, _env_data and the
// observation counts here. Members taken with std::exchange are empty in the wrapped object
// afterwards, so accessors for them must not be forwarded to it.
void data_MV::InitParamter() {
    data& s = *_single;
    _cof_num = s._cof_num;
    _popu_name = s._popu_name;
    // The columns of the records are the groups' from here on and are taken
    // over, not copied (tens of thousands of strings at some thousand lines,
    // and as much memory again): the wrapped object answers only for the
    // lines, the markers and the map. The names of the records stay with it
    // too, as its matching of lines holds for them (RemoveMissObs).
    _rep_data = std::exchange(s._rep_data, {});
    _env_data = std::exchange(s._env_data, {});
    _cof_data = std::exchange(s._cof_data, {});
    _env_data_origin = std::exchange(s._env_data_origin, {});
    _indi_data = s._indi_data;
    _indi_data_origin = s._indi_data_origin;
    _ttl_mk_num = s._ttl_mk_num;
    _mk_name = s._mk_name;
    _LG_num = s._LG_num;
    _LG_name = s._LG_name;
    _mk_num_per_LG = s._mk_num_per_LG;
    _geno = s._geno;
    _mk_codon = s._mk_codon;
    _obs = std::exchange(s._obs, {});
    _obs_origin = std::exchange(s._obs_origin, {});
    _trait_centre = s._trait_centre;
    _trait_decade = s._trait_decade;
    _obs_num = s._obs_num;
    _obs_num_origin = s._obs_num_origin;
    // The columns as read, so that the origin accessors stay aligned with
    // the origin table after replication averaging.
    _rep_data_origin = std::exchange(s._rep_data_origin, {});
    _cof_text_origin = std::exchange(s._cof_text_origin, {});
}

// Splits the observations of each group into dropped ones (_missed_obs) and the lines of the kept
// ones (_geno_idx); line[o] is the line of observation o. With four observations and a "." at o =
// 2 in one member trait, _missed_obs is {2} and _geno_idx is {line[0], line[1], line[3]}. Both
// lists follow ascending o, so the k-th line belongs to the k-th value that obs() returns.
void data_MV::group_lists(const std::vector<long>& line) {
    const std::size_t G = static_cast<std::size_t>(_group_num);
    _geno_idx.assign(G, std::vector<long>());
    _missed_obs.assign(G, std::vector<long>());
    _missed_obs_origin.assign(G, std::vector<long>());
    const data& s = *_single;
    for (long o = 0; o < _obs_num; ++o) {
        // A missing cofactor would enter the fit as 0: the observation is dropped.
        bool cof_missing = false;
        // The cofactor texts are read from the wrapped object, as InitParamter leaves them there.
        // A missing cofactor drops the observation from all groups at once.
        for (long j = 0; s._has_cof && j < s._cof_num && !cof_missing; ++j) cof_missing = s._cof_text[j][o] == ".";
        for (std::size_t g = 0; g < G; ++g) {
            bool missing = cof_missing;
            // One missing member trait drops the observation for the whole group, which keeps the
            // rows of the group's traits equally long.
            for (long t : _trait_group[g]) missing = missing || _obs[t][o] == ".";
            if (missing) {
                _missed_obs[g].push_back(o);
            } else {
                _geno_idx[g].push_back(line[o]);
            }
        }
    }
    // Here only the trait values decide, not the cofactors, so this list can keep a record whose
    // counterpart above was dropped.
    for (long o = 0; o < _obs_num_origin; ++o) {
        for (std::size_t g = 0; g < G; ++g) {
            bool missing = false;
            for (long t : _trait_group[g]) missing = missing || _obs_origin[t][o] == ".";
            if (missing) _missed_obs_origin[g].push_back(o);
        }
    }
    // Comes last because the shares are counted over the observations that _missed_obs leaves.
    group_sample_ratio();
}

// Computes, per group, the share of kept observations in each environment: 3 in the first and 2 in
// the second give 0.6 and 0.4. With fewer than two environments the table stays empty, and
// sample_ratio() then throws for whatever it is asked.
void data_MV::group_sample_ratio() {
    _sample_ratio.clear();
    const std::vector<std::string>& envs = _single->_env_class;
    if (_single->env_num() < 2) return;
    std::unordered_map<std::string, std::size_t> env_pos;
    for (std::size_t e = 0; e < envs.size(); ++e) env_pos.emplace(envs[e], e);
    _sample_ratio.assign(static_cast<std::size_t>(_group_num), std::vector<double>(envs.size(), 0.0));
    for (long g = 0; g < _group_num; ++g) {
        long n = 0;
        std::vector<double>& share = _sample_ratio[g];
        for_each_kept(_missed_obs[g], _obs_num, [&](long o) {
            // Counted before the lookup, so an observation whose environment is not in the class
            // list still enlarges the divisor.
            ++n;
            const auto it = env_pos.find(_env_data[o]);
            if (it != env_pos.end()) share[it->second] += 1.0;
        });
        // A group without kept observations has no shares (all 0).
        if (n > 0) {
            for (double& v : share) v /= static_cast<double>(n);
        }
    }
}

// Finds the line of each observation and hands the result to group_lists. The matching done by the
// wrapped object is reused when it still fits; otherwise the names are looked up again through a
// hash table, and an unknown name is an error.
void data_MV::RemoveMissObs() {
    const std::vector<std::string>& names = _single->_geno_name;
    // The wrapped object has matched the same observations to its lines
    // already: its lines of the first trait are the lines of every group.
    const data& s = *_single;
    // The reused indices must cover exactly the current observations, and the record names must be
    // the ones they were made for.
    bool matched = s._lines_matched && !s._geno_idx_all.empty() &&
        static_cast<long>(s._geno_idx_all[0].size()) == _obs_num && _indi_data == s._indi_data &&
        _indi_data_origin == s._indi_data_origin;
    for (long o = 0; o < _obs_num && matched; ++o) {
        const long g = s._geno_idx_all[0][o];
        // The range is tested before names[g] is read, and a single disagreement sends the whole
        // matching to the lookup below.
        matched = g >= 0 && static_cast<std::size_t>(g) < names.size() && names[g] == _indi_data[o];
    }
    if (matched) {
        group_lists(s._geno_idx_all[0]);
        return;
    }
    std::unordered_map<std::string, long> line_pos;
    line_pos.reserve(names.size());
    // emplace keeps the first entry, so a line name that occurs twice resolves to its first
    // position.
    for (std::size_t i = 0; i < names.size(); ++i) line_pos.emplace(names[i], static_cast<long>(i));
    std::vector<long> line(static_cast<std::size_t>(_obs_num));
    for (long o = 0; o < _obs_num; ++o) {
        const auto it = line_pos.find(_indi_data[o]);
        if (it == line_pos.end()) {
            throw "No predefined ind. " + _indi_data[o] + " in data file! data_MV::RemoveMissObs";
        }
        line[o] = it->second;
    }
    // The original records are only checked for known names; no line index is kept for them.
    for (long o = 0; o < _obs_num_origin; ++o) {
        if (line_pos.find(_indi_data_origin[o]) == line_pos.end()) {
            throw "No predefined ind. " + _indi_data_origin[o] + " in data file!";
        }
    }
    group_lists(line);
}

// ------------------------------------------------------------- group answers

long data_MV::trait_num() const { return _group_num; }

std::string& data_MV::trait_name(long t) { return _group_name[t]; }

// Fills y with one row per member trait, in group order, and one column per kept observation. With
// 100 observations of which 4 are dropped, the rows have 96 values, in the same order as
// _geno_idx[t].
void data_MV::obs(long t, std::vector<std::vector<double>>& y) const {
    const std::vector<long>& group = _trait_group[t];
    y.assign(group.size(), std::vector<double>());
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::vector<std::string>& col = _obs[group[i]];
        std::vector<double>& row = y[i];
        row.reserve(static_cast<std::size_t>(_obs_num) - _missed_obs[t].size());
        for_each_kept(_missed_obs[t], _obs_num, [&](long o) { row.push_back(centred(group[i], col[o])); });
    }
}

void data_MV::obs_origin(long t, std::vector<std::vector<double>>& y) const {
    const std::vector<long>& group = _trait_group[t];
    y.assign(group.size(), std::vector<double>());
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::vector<std::string>& col = _obs_origin[group[i]];
        std::vector<double>& row = y[i];
        // Uses the lists of the original table, so row lengths can differ from those of obs().
        for_each_kept(_missed_obs_origin[t], _obs_num_origin,
                      [&](long o) { row.push_back(centred(group[i], col[o])); });
    }
}

// Translates member k of group t into its trait column. The explicit data:: is essential:
// unqualified, the call would come back to this function and take a column number for a group
// number.
double data_MV::trait_centre(long t, long k) const { return data::trait_centre(_trait_group[t][k], 0); }

// Runs the base class body on this object; without the qualifier the call would recurse endlessly.
void data_MV::Miu(long t, std::vector<std::string>& out) const { data::Miu(t, out); }

void data_MV::Miu_origin(long t, std::vector<std::string>& out) const { data::Miu_origin(t, out); }

// With two or more environments and a grid found by line_grid, the orders come from that grid; in
// other cases they come from PermuStrata, which is told whether environments count. PermuTable and
// PermuAhead make the same choice, so a change to the condition belongs in all three.
void data_MV::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    MatFunc::LineGrid grid;
    if (_single->env_num() >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return MatFunc::ShuffleVec(grid, n, out);
    PermuStrata::orders(_missed_obs[t], _obs_num, _env_data, _single->env_num() >= 2, n, out);
}

std::shared_ptr<const PermuKernel::Table> data_MV::PermuTable(long t, long P, long n) const {
    MatFunc::LineGrid grid;
    if (_single->env_num() >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return PermuKernel::Draw(grid, P, n);
    return PermuKernel::Draw(PermuStrata::strata(_missed_obs[t], _obs_num, _env_data, _single->env_num() >= 2), P, n);
}

void data_MV::PermuAhead(long t, long P) const {
    MatFunc::LineGrid grid;
    if (_single->env_num() >= 2 && PermuStrata::line_grid(_missed_obs[t], _obs_num, _env_data, _geno_idx[t], grid))
        return MatFunc::ShuffleAhead(grid, P);
    MatFunc::ShuffleAhead(PermuStrata::strata(_missed_obs[t], _obs_num, _env_data, _single->env_num() >= 2), P);
}

// Passing the group's line list makes the coefficients match the kept observations of obs(t).
// X_mk_D differs only in the final flag, and xA and xD are paired in the same way.
void data_MV::X_mk_A(long t, std::vector<std::vector<double>>& X) const {
    _single->marker_coeff_of(_geno_idx[t], X, false);
}

void data_MV::X_mk_D(long t, std::vector<std::vector<double>>& X) const {
    _single->marker_coeff_of(_geno_idx[t], X, true);
}

void data_MV::xA(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    _single->interval_coeff_of(x, _geno_idx[t], chr, mk, rL, rR, false);
}

void data_MV::xD(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    _single->interval_coeff_of(x, _geno_idx[t], chr, mk, rL, rR, true);
}

bool data_MV::multiple_traits_analysis() const { return true; }

long data_MV::cross_category() const { return _single->cross_category(); }

bool data_MV::MapHetQTL() const { return _single->MapHetQTL(); }

long data_MV::popu_type() const { return _single->popu_type(); }

// An index outside the table is treated as a share of 0, and a share of 0 throws. A caller
// therefore gets a usable non-zero ratio or an exception, also for an environment in which the
// group has no kept observation.
double data_MV::sample_ratio(long g, long e) const {
    const bool inside = g >= 0 && static_cast<std::size_t>(g) < _sample_ratio.size() && e >= 0 &&
                        static_cast<std::size_t>(e) < _sample_ratio[g].size();
    const double ratio = inside ? _sample_ratio[g][e] : 0.0;
    if (!CommFunc::FloatNotEqual(ratio, 0.0)) throw "Invalid sample ratio!";
    return ratio;
}

long data_MV::rep_num() const { return _single->rep_num(); }

bool data_MV::blocks_in_obs() const { return _single->blocks_in_obs(); }

long data_MV::env_num() const { return _single->env_num(); }

long data_MV::cof_num() const { return _single->cof_num(); }

std::vector<std::vector<long>> data_MV::CrossInfo() const {
    // The single cross path is wrapped as a list with one entry.
    return std::vector<std::vector<long>>(1, _single->_cross_path);
}

// Answered by the base class on this object's columns, since InitParamter emptied those of the
// wrapped object. The same holds for the environment and cofactor columns below.
std::vector<std::string> data_MV::rep_data(long t) const { return data::rep_data(t); }

std::vector<std::string> data_MV::rep_data_origin(long t) const { return data::rep_data_origin(t); }

// Position e in this list is the environment index that sample_ratio(g, e) expects.
std::vector<std::string> data_MV::env_class() const { return _single->_env_class; }

std::vector<std::string> data_MV::env_data(long t) const { return data::env_data(t); }

std::vector<std::vector<double>> data_MV::cof_data(long t) const { return data::cof_data(t); }

std::vector<std::string> data_MV::env_data_origin(long t) const { return data::env_data_origin(t); }

std::vector<std::string> data_MV::indi_data(long t) const { return data::indi_data(t); }

std::vector<std::string> data_MV::indi_data_origin(long t) const { return data::indi_data_origin(t); }

long data_MV::ttl_mk_num() const { return _ttl_mk_num; }

bool data_MV::left_LG_edge(long k) const { return _single->left_LG_edge(k); }

bool data_MV::right_LG_edge(long k) const { return _single->right_LG_edge(k); }

// Indexes the map table directly, so chr and mk must already be in range.
double data_MV::M_dst(long chr, long mk) const { return _single->_M_dst[chr][mk]; }

long data_MV::SN_to_mk(long k) const { return _single->SN_to_mk(k); }

long data_MV::LG(long k) const { return _single->LG(k); }

long data_MV::MaxMkLength() const { return _single->MaxMkLength(); }

double data_MV::M0_M_dst(long k) const { return _single->M0_M_dst(k); }

double data_MV::M0_M_dst(long chr, long mk) const { return _single->M0_M_dst(chr, mk); }

double data_MV::M_M_dst(long chr, long mk1, long mk2) const { return _single->M_M_dst(chr, mk1, mk2); }

void data_MV::mk_name(long chr, long mk, std::string& left, std::string& right) const {
    _single->mk_name(chr, mk, left, right);
}

// A constant for all groups; the argument is ignored.
double data_MV::geno_rate(long) const { return 1.0; }

double data_MV::ttl_dst() const { return _single->ttl_dst(); }

double data_MV::ave_dst() const { return _single->ave_dst(); }
