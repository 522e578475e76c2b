/*
 * Prepares the data of a linkage run and filters its markers. Initialize copies the genotypes and
 * names out of mk_data, reads the settings and sizes the probability tables; it has to run before
 * the other steps. DetectMarType then classes each marker by the codes it shows, and Selectmarker
 * tests its segregation against the shares that the derived class's Pro supplies, removing failing
 * rows from the genotype, name and class lists together. What was removed stays in _dropped, from
 * which report_dropped writes its lines.
 */
#include "linkage/Linkage.h"

#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "linkage/mk_data.h"

// A codominant marker has three codes and a dominant one two: 3 * 3 = 9, 3 * 2 = 6, 2 * 2 = 4.
const int Linkage::PAIR_CLASSES[7] = {9, 6, 6, 4, 4, 4, 4};

Linkage::Linkage() = default;

Linkage::~Linkage() = default;

void Linkage::Run() {}
void Linkage::Putoutfile() {}
void Linkage::ProRem(double) {}
void Linkage::Pro() {}

void Linkage::Initialize(mk_data* data, const std::string& map_file, const std::string& data_file) {
    _mk_data = data;
    _map_file = map_file;
    _data_file = data_file;
    _cross_over = data->HaveCrossOver();
    _popu_type = data->PopuType();
    // ReadConfig builds the path from _mk_data, _cross_over and _popu_type, so these three are set
    // first.
    ReadConfig();
    _mk_name = data->get_mk_name();
    _indi_sex = data->get_indi_sex();
    _mk_codon = data->get_mk_codon();
    _indi_indx = data->get_indi_indx();
    _mk_genotype = data->get_mk_genotype();
    _mk_num = static_cast<int>(_mk_genotype.size());
    _pair_prob.assign(7, std::vector<double>());
    for (int t = 0; t < 7; ++t) _pair_prob[t].assign(static_cast<std::size_t>(PAIR_CLASSES[t]), 0.0);
    // The copy gives _pair_rec the same shape and zeros; ProRem of the derived classes writes into
    // it by index, so the sizes must be there.
    _pair_rec = _pair_prob;
    _exp_cod.assign(3, 0.0);
    _exp_dom1.assign(2, 0.0);
    _exp_dom2.assign(2, 0.0);
}

namespace {

bool level_ok(double v, double eps) {
    for (double level : {0.05, 0.025, 0.01, 0.005}) {
        if (v > level - eps && v < level + eps) return true;
    }
    return false;
}

}  // namespace

void Linkage::ReadConfig() {
    _eps = 1e-6;
    _r_step = 0.001;
    _gen_path.clear();
    if (_cross_over) {
        if (_popu_type == 3) {
            _gen_path.push_back({1, 1});
        } else if (_popu_type == 4) {
            _gen_path.push_back({2, 1});
        } else if (_popu_type == 5) {
            _gen_path.push_back({3, 1});
        } else if (_popu_type == 6) {
            std::vector<int> codes;
            _mk_data->BCxFyPopuCode(codes);
            for (int c : codes) {
                // Equal neighbours are joined into one run of {code, count}: codes 2, 2, 1, 1, 1
                // give {2, 2} and {1, 3}. The runs keep the order of the generations.
                if (!_gen_path.empty() && _gen_path.back()[0] == c) {
                    ++_gen_path.back()[1];
                } else {
                    _gen_path.push_back({c, 1});
                }
            }
        }
    }
    _sl_flt = g_LG_SL_FltMk;
    if (!level_ok(_sl_flt, _eps)) throw "Invalid significant level for filter markers!";
    _r_method = 0;
    if (g_LG_MapFunc != 0 && g_LG_MapFunc != 1) throw "Invalid map function for linkage grouping!";
    _map_func = static_cast<int>(g_LG_MapFunc);
    if (g_LG_GroupCrit != 0 && g_LG_GroupCrit != 1) throw "Invalid grouping criteria!";
    _group_crit = static_cast<int>(g_LG_GroupCrit);
    // Just one of the two limits is read and checked, the one of the chosen criterion; the other
    // keeps its former value.
    if (_group_crit == 0) {
        _sl_group = g_LG_SL_Group;
        if (!level_ok(_sl_group, _eps)) throw "Invalid significant level for grouping!";
    } else {
        _group_dist = g_LG_GroupDistance;
        // Written so that a distance that is not a number is refused too.
        if (!(_group_dist >= 0.0 && _group_dist <= 120.0)) throw "Invalid critical distance for grouping!";
    }
    _order_method = 0;
    _link_ratio = 0.1;
    if (!_cross_over && _popu_type == 3) _sl_sex = g_LG_SL_FltMk;
}

// ---------------------------------------------------------------------------
// Marker classes and the segregation filter

void Linkage::DetectMarType() {
    _mk_class.resize(_mk_genotype.size(), 0);
    const char dom1 = _mk_codon[3], dom2 = _mk_codon[4];
    for (std::size_t m = 0; m < _mk_genotype.size(); ++m) {
        const std::vector<char>& row = _mk_genotype[m];
        if (row.empty()) continue;
        // A marker counts as codominant until a dominant code turns up, and the first such code
        // decides. A '\0' in the codon list means that the code is not in use.
        int cls = 1;
        for (char c : row) {
            if (dom1 != '\0' && c == dom1) {
                cls = 2;
                break;
            }
            if (dom2 != '\0' && c == dom2) {
                cls = 3;
                break;
            }
        }
        _mk_class[m] = cls;
    }
}

int Linkage::row_class(int row) const { return _mk_class[static_cast<std::size_t>(row)]; }

std::string Linkage::row_name(int row) const {
    const std::size_t m = static_cast<std::size_t>(row);
    return m < _mk_name.size() ? _mk_name[m] : "#" + std::to_string(row + 1);
}

// Keeps names and classes parallel to the genotype rows; the caller erases the genotype row
// itself.
void Linkage::erase_row(int row) {
    _mk_class.erase(_mk_class.begin() + row);
    _mk_name.erase(_mk_name.begin() + row);
}

namespace {

// Critical values of the chi-square distribution with 1 and 2 degrees of
// freedom at the four admitted levels; any other level takes the last one.
double chi2_critical(double level, int df, double eps) {
    static const double levels[3] = {0.05, 0.025, 0.01};
    static const double crit[2][4] = {{3.841, 5.024, 6.635, 7.879}, {5.991, 7.378, 9.21, 10.597}};
    int k = 3;
    for (int i = 0; i < 3; ++i) {
        if (level > levels[i] - eps && level < levels[i] + eps) {
            k = i;
            break;
        }
    }
    return crit[df - 1][k];
}

}  // namespace

bool Linkage::f1(double stat, int) const { return stat > chi2_critical(_sl_flt, 1, _eps); }

bool Linkage::f2(double stat, int) const { return stat > chi2_critical(_sl_flt, 2, _eps); }

// Tests each marker by the sum of (observed - expected)^2 / expected. In an F2 of 100 with counts
// 40, 40, 20 against 25, 50, 25 the sum is 9 + 2 + 1 = 12, above 5.991 for 2 df at level 0.05, so
// the marker goes. Pro has to come first because it fills the expected shares.
void Linkage::Selectmarker() {
    Pro();
    std::vector<int> rejected;
    _dropped.clear();
    _tested = static_cast<int>(_mk_genotype.size());
    // The statistic of the row last tested and its degrees of freedom (0:
    // its classes cannot segregate in the design).
    double stat = 0.0;
    int df = 0;
    for (std::size_t m = 0; m < _mk_genotype.size(); ++m) {
        const int cls = row_class(static_cast<int>(m));
        const std::vector<char>& row = _mk_genotype[m];
        // The categories of the class and their expected shares.
        char cat[3];
        const double* exp;
        int ncat;
        if (cls == 2) {
            cat[0] = _mk_codon[3];
            cat[1] = _mk_codon[1];
            exp = _exp_dom1.data();
            ncat = 2;
        } else if (cls == 3) {
            cat[0] = _mk_codon[4];
            cat[1] = _mk_codon[0];
            exp = _exp_dom2.data();
            ncat = 2;
        } else {
            cat[0] = _mk_codon[0];
            cat[1] = _mk_codon[2];
            cat[2] = _mk_codon[1];
            exp = _exp_cod.data();
            ncat = 3;
        }
        double count[3] = {0.0, 0.0, 0.0};
        // Codes outside the categories of the class are not counted, so N is the number of usable
        // genotypes, not the row length.
        for (char c : row) {
            for (int k = 0; k < ncat; ++k) {
                if (cat[k] != '\0' && c == cat[k]) {
                    count[k] += 1.0;
                    break;
                }
            }
        }
        double N = 0.0;
        for (int k = 0; k < ncat; ++k) N += count[k];
        bool reject;
        stat = 0.0;
        df = 0;
        if (ncat == 3) {
            int used = 0;
            for (int k = 0; k < 3; ++k) {
                // A class that the design cannot produce has the share 0 and would divide by zero.
                // Doubled haploids have no heterozygotes, which leaves two classes and 1 df.
                if (exp[k] > -_eps && exp[k] < _eps) continue;
                ++used;
                if (N > 0.0) stat += (count[k] - exp[k] * N) * (count[k] - exp[k] * N) / (exp[k] * N);
            }
            if (used < 2) {
                reject = true;
            } else {
                df = used - 1;
                // Without a single counted genotype there is no evidence against the marker, and
                // it stays.
                reject = N > 0.0 && (used == 2 ? f1(stat, 0) : f2(stat, 0));
            }
        } else if ((exp[0] > -_eps && exp[0] < _eps) || (exp[1] > -_eps && exp[1] < _eps)) {
            // One category takes all individuals, as for an F1P1-coded marker after one backcross
            // to P1, with shares 1 and 0; df stays 0.
            reject = true;
        } else {
            df = 1;
            for (int k = 0; k < 2; ++k) {
                if (N > 0.0) stat += (count[k] - exp[k] * N) * (count[k] - exp[k] * N) / (exp[k] * N);
            }
            reject = N > 0.0 && f1(stat, 0);
        }
        if (reject) {
            rejected.push_back(static_cast<int>(m));
            DroppedMarker d;
            d.name = row_name(static_cast<int>(m));
            d.stat = stat;
            d.df = df;
            d.critical = df > 0 ? chi2_critical(_sl_flt, df, _eps) : 0.0;
            _dropped.push_back(d);
        }
    }
    // Ascending; each row is erased at its position at the time of removal.
    for (std::size_t k = 0; k < rejected.size(); ++k) {
        // Each earlier removal has moved the later rows up by one: rejected rows 2 and 5 are
        // erased at 2 and then at 4.
        const int m = rejected[k] - static_cast<int>(k);
        --_mk_num;
        _mk_genotype.erase(_mk_genotype.begin() + m);
        erase_row(m);
    }
    const std::size_t nm = _mk_genotype.size();
    // Sized only now, because its indices are the rows that survived the filter.
    _linked.assign(nm, std::vector<int>(nm, 0));
}

void Linkage::report_dropped(std::ostream& os) const {
    long filtered = 0;
    // A group_size of 0 marks a marker dropped by the filter; those left out for a small group are
    // listed below but not counted here.
    for (const DroppedMarker& d : _dropped) filtered += d.group_size == 0 ? 1 : 0;
    // The level is formatted apart from os, whose fixed notation and precision of 3 would
    // otherwise turn 0.05 into 0.050.
    std::ostringstream level;
    level << _sl_flt;
    os << "Segregation filter (chi-square test of each marker at the level " << level.str() << "): " << filtered
       << " of " << _tested << " markers dropped\n";
    const std::ios_base::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    os.setf(std::ios::fixed, std::ios::floatfield);
    for (const DroppedMarker& d : _dropped) {
        if (d.group_size > 0) {
            os << "Marker " << d.name << " left out: its group has " << d.group_size << " marker"
               << (d.group_size == 1 ? "" : "s") << ", fewer than " << g_LG_CrtMkNum << "\n";
        } else if (d.df == 0) {
            os << "Marker " << d.name << " dropped: fewer than two of its genotype classes segregate in this "
                  "population\n";
        } else {
            os << std::setprecision(3) << "Marker " << d.name << " dropped: chi-square " << d.stat << " with "
               << d.df << " df above " << d.critical << " (level " << level.str() << ")\n";
        }
    }
    os.flags(flags);
    os.precision(precision);
}
