/*
 * Presents several populations as one data set. The constructor reads the common map, checks that
 * the populations fit together, weights them by genotype count and gives them one set of trait
 * constants. Observation values, labels and marker columns are the populations' own results laid
 * end to end in the order of _popu, so that equal positions belong to the same observation.
 * Questions about markers and traits go to the first population, while the variance coefficients
 * are weighted averages.
 */
#include "data/MultiPopuData.h"

#include "common/MatFuncSort.h"
#include "stats/PermuKernel.h"

namespace {

// Calls f on the populations in list order and appends the results. Labels are not made distinct:
// one used by two populations stays the same string.
template <class F>
std::vector<std::string> joined(const std::vector<data*>& popu, F f) {
    std::vector<std::string> out;
    for (const data* p : popu) {
        const std::vector<std::string> part = f(*p);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace

MultiPopuData::MultiPopuData() { _cross_category = 2; }

MultiPopuData::MultiPopuData(long form, const std::string& map, std::vector<data*>& populations) {
    _form = form;
    _cross_category = 2;  // two-parent populations, whose coefficients are weighed together
    if (populations.size() < 2) throw "More populations required!";
    if (!read_map_file(map)) throw "Invalid format of the map file for several populations: 0, 1 or 2 is read!";
    calcu_ttl_dst();
    // Only the pointers are copied. Once construction succeeds they belong to this object, whose
    // destructor deletes them, so the caller must not delete them too.
    _popu = populations;
    _popu_num = static_cast<long>(_popu.size());
    try {
        CheckData();
    } catch (...) {
        // The caller keeps the populations: this object must not free them.
        _popu.clear();
        throw;
    }
    IntegrateData();
    // The populations' values enter one model: one constant per trait.
    for (data* p : _popu) {
        p->_trait_centre = _popu[0]->_trait_centre;
        p->_trait_decade = _popu[0]->_trait_decade;
    }
}

MultiPopuData::~MultiPopuData() {
    for (data* p : _popu) delete p;
}

// Makes sure that the first population can answer for the others. Environment counts only have to
// lie on the same side of the limit: 2 and 3 pass together, 1 and 2 do not. For markers the totals
// are compared, not the names. Trait counts come before trait names, because the name loop indexes
// each population with the first one's count.
void MultiPopuData::CheckData() const {
    const data& first = *_popu[0];
    for (const data* p : _popu) {
        if ((p->env_num() > 1) != (first.env_num() > 1)) {
            throw "Muliple-population analysis does not allow some data from multiple-environment and some from "
                  "single-enviornment!";
        }
    }
    for (const data* p : _popu) {
        if (p->ttl_mk_num() != first.ttl_mk_num()) throw "Total number in all the data files should be the same!";
    }
    for (const data* p : _popu) {
        if (p->trait_num() != first.trait_num()) throw "Trait number in all the data files should be the same!";
    }
    for (long t = 0; t < first.trait_num(); ++t) {
        for (data* p : _popu) {
            if (p->trait_name(t) != _popu[0]->trait_name(t)) {
                throw "Trait name in all the data files should be the same!";
            }
        }
    }
}

// The weights follow genotypes, not observations: 100 and 300 genotypes give 0.25 and 0.75.
// Without any genotype each weight is 0, which avoids a division by zero.
void MultiPopuData::IntegrateData() {
    long total = 0;
    for (const data* p : _popu) total += p->_geno_num;
    _geno_num = total;
    _popu_wt.clear();
    for (const data* p : _popu) {
        _popu_wt.push_back(total > 0 ? static_cast<double>(p->_geno_num) / static_cast<double>(total) : 0.0);
    }
}

const std::string& MultiPopuData::mk_name(long k) const { return _popu[0]->mk_name(k); }

void MultiPopuData::mk_name(long chr, long mk, std::string& left, std::string& right) const {
    _popu[0]->mk_name(chr, mk, left, right);
}

// Needs the weights of IntegrateData. With weights 0.25 and 0.75, coefficients 1 and 0.5 average
// to 0.625.
double MultiPopuData::AddCoeff() const {
    double s = 0.0;
    for (std::size_t i = 0; i < _popu.size(); ++i) s += _popu_wt[i] * _popu[i]->AddCoeff();
    return s;
}

double MultiPopuData::DomiCoeff() const {
    double s = 0.0;
    for (std::size_t i = 0; i < _popu.size(); ++i) s += _popu_wt[i] * _popu[i]->DomiCoeff();
    return s;
}

// The threshold lies just under 0.25, so an average of 0.25 passes despite rounding. Two equally
// weighted populations with 0.25 and 0 average 0.125 and give type 0.
long MultiPopuData::popu_type() const { return DomiCoeff() > 0.249 ? 5 : 0; }

long MultiPopuData::ttl_mk_num() const { return _popu[0]->ttl_mk_num(); }

long MultiPopuData::MaxMkLength() const { return _popu[0]->MaxMkLength(); }

long MultiPopuData::trait_num() const { return _popu[0]->trait_num(); }

std::string& MultiPopuData::trait_name(long t) { return _popu[0]->trait_name(t); }

// Gives each observation the same label, this object's _popu_name, where Miu keeps the
// populations' own labels. obs is called only to learn how many values each population has for the
// trait.
void MultiPopuData::Miu0(long t, std::vector<std::string>& out) const {
    std::size_t n = 0;
    std::vector<double> y;
    for (const data* p : _popu) {
        p->obs(t, y);
        n += y.size();
    }
    out.assign(n, _popu_name);
}

void MultiPopuData::Miu(long t, std::vector<std::string>& out) const {
    out.clear();
    std::vector<std::string> part;
    for (const data* p : _popu) {
        p->Miu(t, part);
        out.insert(out.end(), part.begin(), part.end());
    }
}

void MultiPopuData::Miu_origin(long t, std::vector<std::string>& out) const {
    out.clear();
    std::vector<std::string> part;
    for (const data* p : _popu) {
        p->Miu_origin(t, part);
        out.insert(out.end(), part.begin(), part.end());
    }
}

long MultiPopuData::rep_num() const { return _popu[0]->rep_num(); }

bool MultiPopuData::blocks_in_obs() const { return _popu[0]->blocks_in_obs(); }

long MultiPopuData::env_num() const { return _popu[0]->env_num(); }

std::vector<std::string> MultiPopuData::rep_data(long t) const {
    return joined(_popu, [t](const data& p) { return p.rep_data(t); });
}

std::vector<std::string> MultiPopuData::rep_data_origin(long t) const {
    return joined(_popu, [t](const data& p) { return p.rep_data_origin(t); });
}

std::vector<std::string> MultiPopuData::env_data(long t) const {
    return joined(_popu, [t](const data& p) { return p.env_data(t); });
}

std::vector<std::string> MultiPopuData::env_data_origin(long t) const {
    return joined(_popu, [t](const data& p) { return p.env_data_origin(t); });
}

std::vector<std::string> MultiPopuData::indi_data(long t) const {
    return joined(_popu, [t](const data& p) { return p.indi_data(t); });
}

std::vector<std::string> MultiPopuData::indi_data_origin(long t) const {
    return joined(_popu, [t](const data& p) { return p.indi_data_origin(t); });
}

void MultiPopuData::GenertPermuSeq(long t, std::vector<std::vector<long>>& out, long n) const {
    // Positions 0..N-1 number the observations with a value, population by
    // population.
    std::vector<std::vector<long>> strata(1);
    std::vector<double> y;
    long next = 0;
    for (const data* p : _popu) {
        p->obs(t, y);
        std::vector<long> own;
        own.reserve(y.size());
        for (std::size_t k = 0; k < y.size(); ++k, ++next) {
            strata[0].push_back(next);
            own.push_back(next);
        }
        // Index 0 holds the pooled positions, each later entry one population: 3 and 2 values give
        // {0, 1, 2, 3, 4}, {0, 1, 2} and {3, 4}.
        strata.push_back(std::move(own));
    }
    // Asking the first population is enough, since CheckData refuses a mix of single and multiple
    // environments. Only the pooled list is passed here, so population borders play no part.
    if (_popu[0]->env_num() < 2) {
        MatFunc::ShuffleVec(strata[0], n, out);
        return;
    }
    // With environments the values are exchanged only within a population.
    MatFunc::ShuffleVec(strata, n, out);
}

std::shared_ptr<const PermuKernel::Table> MultiPopuData::PermuTable(long t, long P, long n) const {
    return packed_orders(t, P, n);
}

// This order is the reference for the joined data: marker columns, labels and permutation
// positions must follow it, or values meet the wrong genotypes.
void MultiPopuData::obs(long t, std::vector<double>& y) const {
    y.clear();
    std::vector<double> part;
    for (const data* p : _popu) {
        p->obs(t, part);
        y.insert(y.end(), part.begin(), part.end());
    }
}

void MultiPopuData::obs_origin(long t, std::vector<double>& y) const {
    y.clear();
    std::vector<double> part;
    for (const data* p : _popu) {
        p->obs_origin(t, part);
        y.insert(y.end(), part.begin(), part.end());
    }
}

// The first population's constants hold for the others too, as the constructor copied them over.
double MultiPopuData::trait_centre(long t, long k) const { return _popu[0]->trait_centre(t, k); }

bool MultiPopuData::MapHetQTL() const { return _popu[0]->MapHetQTL(); }

void MultiPopuData::marker_rows(long t, std::vector<std::vector<double>>& X, bool dominance) const {
    if (dominance) {
        _popu[0]->X_mk_D(t, X);
    } else {
        _popu[0]->X_mk_A(t, X);
    }
    std::vector<std::vector<double>> part;
    for (std::size_t i = 1; i < _popu.size(); ++i) {
        if (dominance) {
            _popu[i]->X_mk_D(t, part);
        } else {
            _popu[i]->X_mk_A(t, part);
        }
        // Row k is extended along the observations: 3 values from the first population and 2 from
        // the second make a row of 5. Rows are paired by index alone, so the populations need
        // their markers in the same order.
        for (std::size_t k = 0; k < X.size() && k < part.size(); ++k) {
            X[k].insert(X[k].end(), part[k].begin(), part[k].end());
        }
    }
}

void MultiPopuData::X_mk_A(long t, std::vector<std::vector<double>>& X) const { marker_rows(t, X, false); }

void MultiPopuData::X_mk_D(long t, std::vector<std::vector<double>>& X) const { marker_rows(t, X, true); }

// Builds the column of one test point: the first population fills x itself, the others are
// appended to it. They all get the same chr, mk, rL and rR, so these must refer to a map common to
// them.
void MultiPopuData::interval_column(std::vector<double>& x, long t, long chr, long mk, double rL, double rR,
                                    bool dominance) const {
    // The scans call this per test point from their threads: each thread
    // keeps one buffer for the further populations' columns.
    thread_local std::vector<double> part;
    if (dominance) {
        _popu[0]->xD(x, t, chr, mk, rL, rR);
    } else {
        _popu[0]->xA(x, t, chr, mk, rL, rR);
    }
    for (std::size_t i = 1; i < _popu.size(); ++i) {
        if (dominance) {
            _popu[i]->xD(part, t, chr, mk, rL, rR);
        } else {
            _popu[i]->xA(part, t, chr, mk, rL, rR);
        }
        x.insert(x.end(), part.begin(), part.end());
    }
}

void MultiPopuData::xA(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    interval_column(x, t, chr, mk, rL, rR, false);
}

void MultiPopuData::xD(std::vector<double>& x, long t, long chr, long mk, double rL, double rR) const {
    interval_column(x, t, chr, mk, rL, rR, true);
}
