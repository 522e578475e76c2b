// The genetic model of a multi-parent parameter file: multi-allelic QTL with
// their allele classes, and AA epistasis between them. Each section is a
// count keyword followed by that many blocks, read line by line upper-cased.
#include <algorithm>
#include <cmath>
#include <set>

#include "simulation/cross_simu_MT.h"
#include "simulation/simu_text.h"

using simu_shared::next_line;
using simu_shared::section_count;
using simu_text::real;
using simu_text::S;
using simu_text::whole;

namespace {

// The decimal digits of a class code, lowest first.
std::vector<long> digits(long code) {
    std::vector<long> d;
    // 31 gives 1, 3. A code of 0 or below gives an empty list, so settle_QTL_classes has to test
    // for it separately.
    for (; code > 0; code /= 10) d.push_back(code % 10);
    return d;
}

// The values of a block line after its key.
std::vector<double> reals(const std::vector<std::string>& w) {
    std::vector<double> v;
    for (std::size_t k = 1; k < w.size(); ++k) v.push_back(real(w[k]));
    return v;
}

}  // namespace

void cross_simu_MT::read_QTL_info(std::istream& in) {
    const long n = simu_shared::read_QTL_count(in);
    _QTL_num = n;
    // The tables grow block by block: memory follows the file, not the
    // declared count.
    _QTL_name.clear();
    for (auto* v : {&_QTL_chr, &_QTL_itvl, &_allele_num}) v->clear();
    for (auto* v : {&_QTL_dst, &_QTL_pos, &_A_var, &_D_var}) v->clear();
    for (auto* v : {&_allele_cat, &_founder_cat}) v->clear();
    _A_eff.clear();
    _D_eff.clear();
    const std::set<long> line_set(_parent_line.begin(), _parent_line.end());
    const std::vector<long> lines(line_set.begin(), line_set.end());
    _line_num = static_cast<long>(lines.size());
    matrix ae, de;

    std::vector<std::string> w;
    simu_shared::QTL_place prev;
    long q = 0;
    // The count is tested before a line is read, so nothing after the last declared block is
    // consumed. Lines between blocks that do not open one are skipped.
    while (q < _QTL_num && next_line(in, w)) {
        if (w[0] != "_QTL") continue;
        const std::string id = simu_shared::open_QTL_block(w, q, _QTL_name);
        const std::size_t size = static_cast<std::size_t>(q) + 1;
        for (auto* v : {&_QTL_chr, &_QTL_itvl, &_allele_num}) v->resize(size, 0);
        for (auto* v : {&_QTL_dst, &_QTL_pos, &_A_var, &_D_var}) v->resize(size, 0.0);
        for (auto* v : {&_allele_cat, &_founder_cat}) v->resize(size);
        for (auto* v : {&_A_eff, &_D_eff, &ae, &de}) v->resize(size);
        simu_shared::QTL_place place;
        QTLKeysSeen seen;
        read_QTL_keys(in, q, id, place, ae[q], de[q], seen);
        simu_shared::close_QTL_place(id, _itvl_dst, q > 0 ? &prev : nullptr, place);
        _QTL_chr[q] = place.chr;
        _QTL_itvl[q] = place.itvl;
        _QTL_dst[q] = place.dst;
        _QTL_pos[q] = place.pos;
        prev = place;
        // Fixes _allele_num and the class list first; check_QTL_effects measures the effect lists
        // against them.
        settle_QTL_classes(q, id, seen, lines, line_set);
        // A single 0 stands for a variance not given, so that gnrt_rand_var can read entry 0
        // without a test.
        if (!seen.ae_given) ae[q].assign(1, 0.0);
        if (!seen.de_given) de[q].assign(1, 0.0);
        check_QTL_effects(q, id, seen);
        ++q;
    }
    // The lists not in use stay one empty entry per QTL.
    for (auto* v : {&_QTL_AE_var, &_QTL_AE_var_sep, &_QTL_DE_var, &_QTL_DE_var_sep}) v->assign(ae.size(), {});
    (_AE_separate ? _QTL_AE_var_sep : _QTL_AE_var) = ae;
    (_DE_separate ? _QTL_DE_var_sep : _QTL_DE_var) = de;
    if (q < _QTL_num) throw S(_QTL_num - q) + " QTL information absent!";
    // CalcuCommonQTL counts lines by class position, so it has to follow the sort.
    sort_QTL_category();
    CalcuCommonQTL();
}

void cross_simu_MT::read_QTL_keys(std::istream& in, long q, const std::string& id, simu_shared::QTL_place& place,
                                  std::vector<double>& ae, std::vector<double>& de, QTLKeysSeen& seen) {
    std::vector<std::string> w;
    for (;;) {
        if (!next_line(in, w)) throw "Can not find the key word \"_QTL_end\" of QTL " + id + "!";
        const std::string& key = w[0];
        if (key == "_QTL_END") break;
        // Keys of the QTL's place are tried first; a line they take up goes no further. A key that
        // matches nothing below is ignored.
        if (simu_shared::read_QTL_place(w, id, _chr_num, _mk_num_per_chr, _itvl_dst, place)) continue;
        const bool value = w.size() >= 2;
        auto need = [&](const char* name) {
            if (!value) throw std::string("No value found after the key word \"") + name + "\" of QTL " + id + "!";
        };
        if (key == "_A_EFFECT_VARIANCE") {
            need("_A_effect_variance");
            _A_var[q] = real(w[1]);
        } else if (key == "_A_EFFECT_AMOUNT") {
            need("_A_effect_amount");
            const double x = real(w[1]);
            if (x < 1.0 || x >= static_cast<double>(_founder_num) + 1.0 || x >= static_cast<double>(_line_num) + 1.0) {
                throw "The value after the key word  \"_A_effect_amount\" of QTL " + id + "is invalid!";
            }
            _allele_num[q] = static_cast<long>(std::trunc(x));
            seen.amount = true;
        } else if (key == "_A_EFFECT_CATEGORY") {
            need("_A_effect_homogeneous");
            // Values are appended, so a list may be spread over several lines with the same key.
            for (std::size_t k = 1; k < w.size(); ++k) _allele_cat[q].push_back(whole(w[k]));
            seen.cat = true;
        } else if (key == "_A_EFFECT") {
            need("_A_effect");
            for (double x : reals(w)) _A_eff[q].push_back(x);
            seen.a_eff = true;
        } else if (key == "_D_EFFECT") {
            need("_D_effect");
            for (double x : reals(w)) _D_eff[q].push_back(x);
            seen.d_eff = true;
        } else if (key == "_D_EFFECT_VARIANCE") {
            need("_D_effect_variance");
            _D_var[q] = real(w[1]);
            seen.d_var = true;
        } else if (key == "_D_EFFECT_AVERAGE") {
            need("_D_effect_average");
            // Only the presence of the key is noted; its value is not stored. check_QTL_effects
            // wants it together with the variance key.
            seen.d_avg = true;
        } else if (key == "_AE_VARIANCE" || key == "_DE_VARIANCE") {
            const bool is_ae = key == "_AE_VARIANCE";
            std::vector<double>& list = is_ae ? ae : de;
            (is_ae ? seen.ae_given : seen.de_given) = true;
            // With fewer than two environments the line counts as given but its value is neither
            // needed nor checked; a single 0 takes its place.
            if (_env_num < 2) {
                list.assign(1, 0.0);
                continue;
            }
            need(is_ae ? "_VAE_variance" : "_DE_variance");
            const double v = real(w[1]);
            // A variance below 0 has no deviates.
            if (v < 0.0) throw std::string(is_ae ? "Invalid AE variance of QTL " : "Invalid DE variance of QTL ") + id + "!";
            list.push_back(v);
        }
    }
}

void cross_simu_MT::settle_QTL_classes(long q, const std::string& id, const QTLKeysSeen& seen,
                                       const std::vector<long>& lines, const std::set<long>& line_set) {
    std::vector<long>& cats = _allele_cat[q];
    long& na = _allele_num[q];
    // Four cases. Neither key: each line is its own class. Only the classes: their number is the
    // amount. Both: they have to agree. Only the amount: it must equal the number of lines, since
    // nothing else says which lines go together.
    if (!seen.amount && !seen.cat) {
        na = _line_num;
        cats = lines;
    } else if (!seen.amount) {
        na = static_cast<long>(cats.size());
    } else if (seen.cat) {
        if (static_cast<long>(cats.size()) != na) {
            throw "The _A_effect_amount of QTL " + id + " is different from the amount of _A_effect_index!";
        }
    } else {
        if (na != _line_num) throw "Can not find the key word \"_A_effect_amount\" of QTL " + id + "!";
        cats = lines;
    }
    // Every later sum over the classes takes each line exactly once.
    std::multiset<long> in_classes;
    for (long c : cats) {
        for (long d : digits(c)) in_classes.insert(d);
    }
    bool once = in_classes.size() == line_set.size();
    for (long c : cats) {
        once = once && c >= 1;
        for (long d : digits(c)) once = once && line_set.count(d) == 1 && in_classes.count(d) == 1;
    }
    if (!once) throw "The allele classes of QTL " + id + " must hold every parent line exactly once!";
}

void cross_simu_MT::check_QTL_effects(long q, const std::string& id, const QTLKeysSeen& seen) {
    const long na = _allele_num[q];
    if (!seen.a_eff) _A_eff[q].assign(static_cast<std::size_t>(na), 0.0);
    if (!seen.d_eff) _D_eff[q].assign(static_cast<std::size_t>(na * (na - 1) / 2), 0.0);
    // Effects given in the file win over a variance, whichever key comes first in the block: the
    // variance is set to 0 once the block is read.
    if (seen.a_eff) _A_var[q] = 0.0;
    if (seen.d_eff) _D_var[q] = 0.0;
    if (static_cast<long>(_A_eff[q].size()) != na) {
        throw "The number _A_effect of QTL " + id + " is different from the amount of _A_effect_amount!";
    }
    if (seen.d_var && !seen.d_avg) throw "Can not find the key word \"_D_effect_average\" of QTL " + id + "!";
    if (seen.d_avg && !seen.d_var) throw "Can not find the key word \"_D_effect_variance\" of QTL " + id + "!";
    // One value per pair of different classes: four classes want 6, one class wants none.
    if (static_cast<long>(_D_eff[q].size()) != na * (na - 1) / 2) {
        throw "The number _D_effect of QTL " + id + " is different!";
    }
}

void cross_simu_MT::read_epi_info(std::istream& in) {
    // Needs the QTL tables that read_QTL_info fills: the names to resolve the two QTL and the
    // allele counts to size the effects.
    bool has_value = false;
    long n = 0;
    if (!section_count(in, "_EPISTASIS_NUMBER", has_value, n)) {
        throw "Can not find the key word \"_epistasis_number\" in parameter file!";
    }
    if (!has_value) throw "No value found after the key word \"_QTL_number\"!";
    if (n < 0) throw "Invalid value of \"_epistasis_num\"!";
    _epi_num = n;
    // The epistasis tables are not touched here; the methods that use them test _epi_num first.
    if (n == 0) return;
    // The tables grow block by block, as the QTL tables do.
    for (auto* v : {&_epi_name, &_epi_QTL_i, &_epi_QTL_j}) v->clear();
    _epi_AA_num.clear();
    _epi_AA_var.clear();
    for (auto* v : {&_epi_AA, &_epi_AAE_var, &_epi_AAE_var_sep}) v->clear();
    // Picks the list the variances go to; the other one gets only an empty entry for each block.
    matrix& aae = _AE_separate ? _epi_AAE_var_sep : _epi_AAE_var;
    auto alleles_of = [this](const std::string& name) {
        const auto at = std::find(_QTL_name.begin(), _QTL_name.end(), name);
        // The name has to be one of _QTL_name, as the end of the search is not tested.
        return _allele_num[static_cast<std::size_t>(at - _QTL_name.begin())];
    };

    std::vector<std::string> w;
    long e = 0;
    while (e < _epi_num && next_line(in, w)) {
        if (w[0] != "_EPISTASIS") continue;
        const std::string id = simu_shared::open_epi_block(w, e, _epi_name);
        const std::size_t size = static_cast<std::size_t>(e) + 1;
        for (auto* v : {&_epi_QTL_i, &_epi_QTL_j}) v->resize(size);
        _epi_AA_num.resize(size, 0);
        _epi_AA_var.resize(size, 0.0);
        for (auto* v : {&_epi_AA, &_epi_AAE_var, &_epi_AAE_var_sep}) v->resize(size);
        bool aa = false, aa_var = false, aae_given = false;
        for (;;) {
            if (!next_line(in, w)) throw "Can not find the key word \"_epistasis_end\" of epistasis " + id + "!";
            const std::string& key = w[0];
            if (key == "_EPISTASIS_END") break;
            const bool value = w.size() >= 2;
            if (simu_shared::read_epi_QTL(w, id, _QTL_name, _epi_QTL_i[e], _epi_QTL_j[e])) continue;
            if (key == "_AA_EFFECT_VARIANCE") {
                if (!value) throw "No value found after the key word \"_AA_effect_variance\" of epitasis " + id + "!";
                _epi_AA_var[e] = real(w[1]);
                aa_var = true;
            } else if (key == "_AA_EFFECT") {
                if (!value) throw "No value found after the key word \"_AA_effect\" of epitasis " + id + "!";
                for (double x : reals(w)) _epi_AA[e].push_back(x);
                aa = true;
            } else if (key == "_AAE_VARIANCE") {
                if (!value) throw "No value found after the key word \"_AAE_variance\" of epitasis " + id + "!";
                aae[e].push_back(real(w[1]));
                aae_given = true;
            }
        }
        simu_shared::close_epi_QTL(id, _epi_QTL_i[e], _epi_QTL_j[e]);
        // One effect per class pair, 3 classes against 2 giving 6. gnrt_fix_eff sorts the pairs
        // with the first QTL's class slowest, so value 2 of the file's list, counted from 0,
        // belongs to classes 1 and 0.
        _epi_AA_num[e] = alleles_of(_epi_QTL_i[e]) * alleles_of(_epi_QTL_j[e]);
        if (!aa) _epi_AA[e].assign(static_cast<std::size_t>(_epi_AA_num[e]), 0.0);
        if (!aa_var || aa) _epi_AA_var[e] = 0.0;
        if (!aae_given) aae[e].assign(1, 0.0);
        if (static_cast<long>(_epi_AA[e].size()) != _epi_AA_num[e]) {
            throw "The number _AA_effect of epistatic QTL " + id + " is incorrect!";
        }
        // Counts finished blocks only, so the message below can tell how many are absent: five
        // declared and three read give 2.
        ++e;
    }
    if (e < _epi_num) throw S(_epi_num - e) + " epistasis information absent!";
}

void cross_simu_MT::sort_QTL_category() {
    for (std::vector<long>& cats : _allele_cat) {
        // A class is ranked by its smallest line: 42, 3, 1 have the keys 2, 3, 1 and end as 1, 42,
        // 3.
        auto key = [](long code) {
            const std::vector<long> d = digits(code);
            return d.empty() ? 0L : *std::min_element(d.begin(), d.end());
        };
        // Neighbours swapped while out of order: equal keys keep their order.
        for (bool moved = true; moved;) {
            moved = false;
            for (std::size_t k = 0; k + 1 < cats.size(); ++k) {
                // The comparison has to be strict: swapping equal keys would set moved on each
                // pass and the loop would not end.
                if (key(cats[k]) > key(cats[k + 1])) {
                    std::swap(cats[k], cats[k + 1]);
                    moved = true;
                }
            }
        }
    }
}

void cross_simu_MT::CalcuCommonQTL() {
    _cat_line_num.assign(static_cast<std::size_t>(_QTL_num), {});
    for (long q = 0; q < _QTL_num; ++q) {
        // Starts at 1 because gnrt_fix_eff divides by it. Class 42 then counts two lines, and each
        // gets half the class effect.
        _cat_line_num[q].assign(static_cast<std::size_t>(_allele_num[q]), 1);
        for (std::size_t j = 0; j < _allele_cat[q].size() && j < _cat_line_num[q].size(); ++j) {
            _cat_line_num[q][j] = static_cast<long>(digits(_allele_cat[q][j]).size());
        }
    }
}

void cross_simu_MT::init_DomiMktype() {
    _D_cat.assign(static_cast<std::size_t>(_QTL_num), {});
    for (long q = 0; q < _QTL_num; ++q) {
        const std::size_t n = static_cast<std::size_t>(_allele_num[q]);
        lmatrix& m = _D_cat[q];
        m.assign(n, std::vector<long>(n, 0));
        // Numbering starts at 1 to leave 0 to the diagonal. Four classes give (0,1) = 1, (0,2) =
        // 2, (0,3) = 3, (1,2) = 4, (1,3) = 5, (2,3) = 6; gnrt_fix_eff takes the D effects of the
        // file in this order, shifted by one.
        long counter = 1;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                // Filled both ways, so it does not matter which of the two strands carries which
                // class.
                m[i][j] = m[j][i] = counter++;
            }
        }
    }
}
