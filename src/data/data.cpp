/*
 * Answers the queries that are common to the designs from the stored fields, and gives neutral or
 * empty defaults for the operations a design may override. Markers are addressed in two ways: by
 * chromosome and marker index, both from 0, or by one running number k from 1 across the whole
 * map; LG and SN_to_mk convert the second into the first. The map fields must be filled and agree
 * with each other beforehand, since most lookups index them without a range check. The last two
 * functions supply transition matrices and the genotype classes that a marker code allows.
 */
#include "data/data.h"

#include <cstdlib>

#include "common/CommFunc.h"
#include "common/GlobVarb.h"

const std::vector<std::string> data::_mk_type = {"P1", "P2", "F1", "F1P1", "F1P2"};

data::data() = default;

data::data(long form, long popu_type, const std::vector<long>& path)
    : _form(form),
      _popu_type(popu_type),
      _cross_category(2),
      _path_len(static_cast<long>(path.size())),
      _cross_path(path) {}

data::~data() = default;

void data::init(data*, data*) {}

// ---------------------------------------------------------------- map geometry

double data::M_dst(long chr, long mk) const { return _M_dst[chr][mk]; }

// Entry 0 counts too, so this is the position from the chromosome's origin, not from its first
// marker: distances {2, 5, 10} put marker 2 at 17. A negative index gives 0.
double data::M0_M_dst(long chr, long mk) const {
    if (mk < 0) return 0.0;
    const std::vector<double>& d = _M_dst[chr];
    double pos = 0.0;
    for (long i = 0; i <= mk; ++i) pos += d[i];
    return pos;
}

double data::M0_M_dst(long k) const { return M0_M_dst(LG(k), SN_to_mk(k)); }

// Entry i is the gap between markers i-1 and i, so the sum starts after the lower marker: with {2,
// 5, 10}, markers 0 and 2 are 15 apart. The order of the two does not matter, and equal markers
// give 0.
double data::M_M_dst(long chr, long mk1, long mk2) const {
    const long lo = mk1 < mk2 ? mk1 : mk2;
    const long hi = mk1 < mk2 ? mk2 : mk1;
    const std::vector<double>& d = _M_dst[chr];
    double len = 0.0;
    for (long i = lo + 1; i <= hi; ++i) len += d[i];
    return len;
}

double data::ttl_dst() const { return _ttl_dst; }

// A chromosome with n markers has n-1 intervals, so 10 markers on 2 chromosomes leave 8 to divide
// by.
double data::ave_dst() const {
    const long intervals = _ttl_mk_num - _LG_num;
    // A map of single-marker chromosomes has no interval to average over.
    if (intervals <= 0) return 0.0;
    return _ttl_dst / static_cast<double>(intervals);
}

// The result counts from 1, one more than the index mk_name takes. The first of several equal
// names wins, and -1 means the name is not on this chromosome.
long data::mk_itvl(long chr, const std::string& name) const {
    const std::vector<std::string>& names = _mk_name[chr];
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<long>(i) + 1;
    }
    return -1;
}

long data::mk_num_per_LG(long chr) const { return _mk_num_per_LG[chr]; }

std::vector<std::vector<std::string>> data::mk_name() const { return _mk_name; }

long data::LG_num() const { return _LG_num; }

std::string data::LG_name(long chr) const { return _LG_name[chr]; }

// With 3 and 2 markers on two chromosomes, k = 3 gives 0 and k = 4 gives 1. A k beyond the last
// marker gives _LG_num, which is no valid chromosome index, and a k below 1 gives 0.
long data::LG(long k) const {
    if (_LG_num < 1 || k <= _mk_num_per_LG[0]) return 0;
    long cum = _mk_num_per_LG[0];
    for (long c = 1; c < _LG_num; ++c) {
        cum += _mk_num_per_LG[c];
        if (cum >= k) return c;
    }
    return _LG_num;
}

// Takes off the markers of the earlier chromosomes and the 1 that k starts from: with counts 3 and
// 2, k = 5 is marker 1 of chromosome 1. k = 0 becomes -1, for which M0_M_dst returns 0.
long data::SN_to_mk(long k) const {
    const long chr = LG(k);
    long before = 0;
    for (long c = 0; c < chr && c < _LG_num; ++c) before += _mk_num_per_LG[c];
    return k - 1 - before;
}

bool data::multiple_traits_analysis() const { return false; }

long data::cross_category() const { return _cross_category; }

void data::GetAEffHomo(std::vector<std::vector<long>>&, long, long) const {}

// Counts of 3 and 2 make k = 1 and k = 4 left edges, and 3 and 5 the right edges found by
// right_LG_edge. A chromosome's only marker is both.
bool data::left_LG_edge(long k) const {
    if (_LG_num < 1) return false;
    if (k == 1) return true;
    long cum = 0;
    for (long c = 1; c < _LG_num; ++c) {
        cum += _mk_num_per_LG[c - 1];
        if (k == cum + 1) return true;
    }
    return false;
}

bool data::right_LG_edge(long k) const {
    if (_LG_num < 1) return false;
    long cum = 0;
    for (long c = 0; c < _LG_num; ++c) {
        cum += _mk_num_per_LG[c];
        if (k == cum) return true;
    }
    return false;
}

const std::string& data::mk_name(long k) const { return _mk_name[LG(k)][SN_to_mk(k)]; }

const std::string& data::mk_name(long chr, long mk) const { return _mk_name[chr][mk]; }

// Here mk names an interval, so marker mk + 1 must exist: the last marker of a chromosome may not
// be passed.
void data::mk_name(long chr, long mk, std::string& left, std::string& right) const {
    left = _mk_name[chr][mk];
    right = _mk_name[chr][mk + 1];
}

long data::MaxMkLength() const {
    long longest = 0;
    for (long c = 0; c < _LG_num; ++c) {
        const std::vector<std::string>& names = _mk_name[c];
        // The smaller of the two sizes bounds the loop, so a count larger than the name list
        // cannot read past its end.
        const long n = _mk_num_per_LG[c] < static_cast<long>(names.size()) ? _mk_num_per_LG[c]
                                                                            : static_cast<long>(names.size());
        for (long i = 0; i < n; ++i) {
            const long len = static_cast<long>(names[i].size());
            if (len > longest) longest = len;
        }
    }
    return longest;
}

// ------------------------------------------------------------- design answers

double data::AddCoeff() const { return 1.0; }

double data::DomiCoeff() const { return 0.25; }

long data::popu_type() const { return _popu_type; }

long data::ttl_mk_num() const { return _ttl_mk_num; }

double data::sample_ratio(long t, long e) const {
    const double ratio = _sample_ratio[t][e];
    // What is thrown is a string literal, so a handler has to catch const char*; one for
    // std::exception would not see it.
    if (!CommFunc::FloatNotEqual(ratio, 0.0)) throw "Invalid sample ratio!";
    return ratio;
}

long data::trait_num() const { return _trait_num; }

// Gives a reference to the stored name itself, so assigning through it renames the trait.
std::string& data::trait_name(long t) { return _trait_name[t]; }

long data::rep_num() const { return _rep_num; }

// The count comes from the virtual rep_num, so an override's answer is used, while _reps_averaged
// is read from this object. Once the observations are line means there are no single records left
// to model as blocks.
bool data::blocks_in_obs() const { return g_Block && rep_num() >= 2 && !_reps_averaged; }

long data::env_num() const { return _env_num; }

long data::cof_num() const { return _cof_num; }

std::vector<std::vector<long>> data::CrossInfo() const { return std::vector<std::vector<long>>(1, _cross_path); }

std::vector<std::string> data::rep_data() const { return _rep_data; }

std::vector<std::vector<double>> data::cof_data() const { return _cof_data; }

std::vector<std::string> data::env_class() const { return _env_class; }

std::vector<std::string> data::env_data() const { return _env_data; }

std::vector<std::string> data::indi_data() const { return _indi_data; }

std::vector<long> data::missed_obs(long t) const { return _missed_obs[t]; }

// The nested-vector forms of obs, X_mk_A, xA and their twins do nothing here: the caller's output
// keeps whatever it held before the call.
void data::obs(long, std::vector<std::vector<double>>&) const {}

void data::obs_origin(long, std::vector<std::vector<double>>&) const {}

bool data::MapHetQTL() const { return _het_QTL; }

bool data::SNPbyLinkage() const { return _SNP_linkage; }

// Unlike the queries around it, this changes the object: popu_type() of this class answers 9
// afterwards. It therefore does not belong in concurrent scans.
bool data::IsRIX() {
    _popu_type = 9;
    return true;
}

void data::X_mk_A(long, std::vector<std::vector<std::vector<double>>>&) const {}

void data::X_mk_D(long, std::vector<std::vector<std::vector<double>>>&) const {}

void data::xA(std::vector<std::vector<double>>&, long, long, long, double, double) const {}

void data::xD(std::vector<std::vector<double>>&, long, long, long, double, double) const {}

bool data::MultiplePopu() const { return false; }

double data::geno_rate(long) const { return 1.0; }

void data::calcu_pk(std::vector<double>&, long, long, long, long, double, double, long) const {}

void data::calcu_pR(std::vector<double>&, long, long, long, double, long) const {}

void data::calcu_pL(std::vector<double>&, long, long, long, double, long) const {}

void data::calcu_H(std::vector<std::vector<double>>&, double, char) const {}

void data::calcu_H(std::vector<std::vector<double>>&, long, long, double, long, long) const {}

void data::calcu_qk() {}

void data::calcu_qk(long, long) {}

// A design must override this or the code form of calcu_H. If its calcu_H answers through calcu_H3
// and this base form stays in place, the two call each other without end.
void data::calcu_H3(Mat3& H, double r, char code) const {
    // Designs that only answer the vector form: copy it (allocates; the
    // two-parent designs override this form).
    std::vector<std::vector<double>> M;
    calcu_H(M, r, code);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            // Cells the design did not supply become 0: a 2 x 2 answer fills the upper left
            // corner, and an M left empty gives an all-zero matrix.
            H[i][j] = (i < M.size() && j < M[i].size()) ? M[i][j] : 0.0;
        }
    }
}

// The size tests let designs with only two or three codes share this function without reading past
// _mk_codon. Positions follow _mk_type: the second code gives 4, and the fifth, which also admits
// the heterozygote, gives 2 | 4 = 6.
int data::code_mask(char code, bool het_code) const {
    const std::size_t n = _mk_codon.size();
    if (n >= 1 && code == _mk_codon[0]) return 1;
    if (n >= 4 && code == _mk_codon[3]) return 1 | 2;
    if (n >= 2 && code == _mk_codon[1]) return 4;
    if (n >= 5 && code == _mk_codon[4]) return 2 | 4;
    if (het_code && n >= 3 && code == _mk_codon[2]) return 2;
    // A code that matched nothing tells nothing about the genotype, so all three columns stay
    // allowed (1 + 2 + 4). The F1 code also ends here when het_code is false.
    return 7;
}
