// Readers of the first sections of a multi-parent parameter file: output
// files, experimental design, cross, map with the founder lines and marker
// informativeness, and the x-environment switches.
#include <algorithm>
#include <set>

#include "simulation/cross_simu_MT.h"
#include "simulation/simu_text.h"

using simu_shared::next_key;
using simu_text::S;
using simu_text::upper;
using simu_text::value_line;
using simu_text::whole;

namespace {

// 1 or YES (any case) switches on.
bool yes(const std::string& word) { return whole(word) == 1 || upper(word) == "YES"; }

}  // namespace

void cross_simu_MT::read_file_name(std::istream& in) {
    simu_shared::read_file_name(in, _map_file, _data_file, _QTL_eff_file, nullptr);
}

void cross_simu_MT::read_exp_des_info(std::istream& in, bool first) {
    simu_shared::read_exp_des_info(in, first,
                                   {_env_is_sex, _outlier_pos, _outlier_val, _env_num, _rep_num, _VEn_ratio,
                                    _VRp_ratio, _VEr_ratio, _trait_mean});
}

// Keys may come in any order, but the loop stops as soon as both the cross steps and the progeny
// numbers are read. The founder number and the intercross start therefore count only when they
// stand before the later of those two.
void cross_simu_MT::read_popu_info(std::istream& in) {
    bool info = false, progeny = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_MULTIWAY_CROSS") {
            const std::vector<std::string> v = value_line(in);
            // A plain message is thrown as a character pointer and one joined from pieces as a
            // string, here and in the other readers, so a caller has to catch both kinds.
            if (v.empty()) throw "No information found after the keyword \"_multiway_cross_information\"!";
            _founder_num = whole(v[0]);
            if (_founder_num != 2 && _founder_num != 4 && _founder_num != 8) {
                throw "Invalid multiway cross information! (parameter setting file \"" + _par_file +
                    "\": 2, 4 or 8 founders)\n";
            }
        } else if (key == "_CROSS_INFORMATION") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No information found after the keyword \"_cross_information\"!";
            // Each step of the cross becomes one code in the order written, so "F F I" is stored
            // as 0, 0, 5. The codes are what the output side later compares to label the
            // population, so a changed value must change there too.
            for (const auto& w : v) {
                if (w == "D") {
                    _cross_info.push_back(-1);
                } else if (w == "F") {
                    _cross_info.push_back(0);
                } else if (w == "S") {
                    _cross_info.push_back(10);
                } else if (w[0] == 'I') {
                    // Only the first letter counts here, while the three steps above must match as
                    // whole words in upper case.
                    _cross_info.push_back(5);
                }
            }
            info = true;
        } else if (key == "_PROGENY_NUMBER") {
            // The intercross start breeds one family of the first progeny
            // number for every funnel of the founders.
            const long families = !_init_by_intercross ? 1 : _founder_num == 8 ? 2520 : _founder_num == 4 ? 6 : 1;
            // The line is read against the number of cross steps and the family count known at
            // this moment, so the cross, the founder number and the intercross start have to be
            // read before it. With four founders and the intercross start, 6 families are passed
            // on; without that start it is 1.
            simu_shared::read_progeny_num(value_line(in), _cross_info.size(), families, _progeny_num, _indi_num);
            progeny = true;
        } else if (key == "_INITIAL_BY_INTERCROSS") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No value found after the key word \"_initial_by_intercross\"!";
            if (yes(v[0])) _init_by_intercross = true;
        }
        // Stopping here leaves the rest of the stream for the next section's reader.
        if (info && progeny) break;
    }
    if (!info) throw "Can not find the key word \"_cross_information\"!";
    if (!progeny) throw "Can not find the key word \"_progeny_number\"!";
    // Every later step takes its founders from here.
    if (_founder_num == 0) throw "Can not find the key word \"_multiway_cross\"!";
    if (_init_by_intercross && _founder_num == 2) {
        throw "The intercross start \"_initial_by_intercross\" needs four or eight founders!";
    }
    // A sib-mating generation mates every individual with its sib from the
    // generation before, which only a sib-mating generation (or none) leaves.
    for (std::size_t g = 1; g < _cross_info.size() && _cross_info[g - 1] != 5; ++g) {
        // "S S F" passes, while "F S" and "S F S" are refused. The loop ends once the step before
        // is an intercross, so steps after an "I" are not checked here.
        if (_cross_info[g] == 10 && _cross_info[g - 1] != 10) {
            throw "The sib mating \"S\" must begin \"_cross_information\" or follow another \"S\"!";
        }
    }
}

// The shared reader takes the map itself, then this loop takes the two keys about founders and
// markers. It ends at the informativeness key, so a list of parent lines has to come before that
// key; when the key is absent, the loop runs to the end of the input and the informativeness keeps
// the value it had.
void cross_simu_MT::read_map_info(std::istream& in) {
    _given_map = simu_shared::read_map_info(in, {_chr_num, _mk_num, _mk_num_per_chr, _itvl_dst, _mk_name}, "Mk");
    bool lines = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_PARENT_LINES") {
            const std::vector<std::string> v = value_line(in);
            const long m = static_cast<long>(v.size());
            if (_founder_num > m) throw S(_founder_num - m) + " value(s) absent after \"_parent_lines\"!";
            if (m > _founder_num) throw "Too many parent lines specified after \"_parent_lines\"!";
            // A second list would leave more lines than founders.
            if (lines) throw "The key word \"_parent_lines\" is given twice!";
            for (const auto& p : v) {
                const long x = whole(p);
                // An allele code's digits are lines, and a digit d names founder d - 1.
                if (x < 1 || x > _founder_num) {
                    throw "Invalid parent line \"" + p + "\" after \"_parent_lines\": the lines are numbered 1 to " +
                        S(_founder_num) + "!";
                }
                _parent_line.push_back(x);
            }
            lines = true;
        } else if (key == "_MARKER_INFORMATIVE") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_marker_informative\"!";
            _mk_informative = whole(v[0]);
            if (_mk_informative < 1 || _mk_informative > 5) throw "Invalid value of \"_marker_informative\"!";
            break;
        }
    }
    // Without a list every founder is a line of its own, numbered like the founder.
    if (!lines) {
        for (long f = 1; f <= _founder_num; ++f) _parent_line.push_back(f);
    }
    // Distinct lines are counted, not founders: "1 1 2 2" gives 2, which the informativeness
    // values 2 and 4 accept and 3 refuses, while "1 1 2 3" gives 3 and passes them all.
    _line_num = static_cast<long>(std::set<long>(_parent_line.begin(), _parent_line.end()).size());
    // These codes redraw until the lines split into allele groups that they
    // cannot form with fewer lines.
    if (_mk_informative == 3 && _line_num < 3) {
        throw "The value 3 of \"_marker_informative\" needs at least three different parent lines!";
    }
    if ((_mk_informative == 2 || _mk_informative == 4) && _line_num < 2) {
        throw "The value " + S(_mk_informative) + " of \"_marker_informative\" needs at least two different parent "
            "lines!";
    }
}

void cross_simu_MT::read_simu_map(std::istream& in) {
    simu_shared::read_simu_map(in, {_chr_num, _mk_num, _mk_num_per_chr, _itvl_dst, _mk_name});
}

void cross_simu_MT::read_real_map(const std::string& map_file) {
    simu_shared::read_real_map(map_file, {_chr_num, _mk_num, _mk_num_per_chr, _itvl_dst, _mk_name}, "Mk");
}

void cross_simu_MT::gnrt_itvl_dst(const std::vector<double>& means, const std::vector<double>& variances) {
    // The interval generator works from the marker counts per chromosome, so there must be exactly
    // one count for each chromosome before it is called.
    if (static_cast<long>(_mk_num_per_chr.size()) != _chr_num) {
        throw "Map settings mismatch the number of chromosomes! cross_simu_MT::gnrt_itvl_dst";
    }
    simu_shared::gnrt_itvl_dst(_mk_num_per_chr, means, variances, _itvl_dst);
}

// With fewer than two environments nothing is read and the stream stays where it was. Otherwise
// both switches are required, in either order, and reading stops right after the second one.
void cross_simu_MT::read_other_info(std::istream& in) {
    if (_env_num < 2) return;
    bool ae = false, de = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_AE_EFFECT_SEPARATE") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No value was found after the key word \"_AE_effect_separate\"!";
            // The answer is stored either way, so a later line can also switch it off; the
            // intercross start above can only be switched on.
            _AE_separate = yes(v[0]);
            ae = true;
        } else if (key == "_DE_EFFECT_SEPARATE") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No value was found after the key word \"_DE_effect_separate\"!";
            _DE_separate = yes(v[0]);
            de = true;
        }
        if (ae && de) return;
    }
    // The input ended with at least one switch missing. When both are missing, the message names
    // the AE switch.
    if (!ae) throw "Can not find the key word \"_AE_effect_separate\"!";
    throw "Can not find the key word \"_DE_effect_separate\"!";
}
