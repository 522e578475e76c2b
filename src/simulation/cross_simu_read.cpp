// Readers of the first sections of the parameter-setting file: output files,
// experimental design and cross path. Each reader goes word by word from
// where the previous one stopped and returns as soon as it has its keywords.
#include <fstream>
#include <limits>

#include "common/GlobVarb.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::upper;
using simu_text::value_line;
using simu_text::whole;

namespace {

// The next word of the stream, upper-cased; a word that begins with "#"
// hides the rest of its line. False at the end of the stream.
bool next_key(std::istream& in, std::string& key) {
    std::string word;
    while (in >> word) {
        if (word[0] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        key = upper(word);
        return true;
    }
    return false;
}

// A share of the phenotypic variance from the first value of the line.
double read_share(std::istream& in, const char* none, const char* invalid) {
    const std::vector<std::string> v = value_line(in);
    if (v.empty()) throw none;
    const double x = simu_text::real(v[0]);
    if (x < 0.0 || x > 0.99999999) throw invalid;
    return x;
}

}  // namespace

void cross_simu::read_file_name(std::istream& in) {
    bool map = false, dat = false, eff = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_ORGANISM") {
            std::string word;
            if (!(in >> word)) break;
            word = upper(word);
            if (word == "SILKWORM") {
                _organism = 0;
                _no_co_1 = false;
                _no_co_2 = true;
            } else if (word == "DROSOPHILA") {
                _organism = 1;
                _no_co_1 = true;
                _no_co_2 = false;
            } else {
                _organism = 2;
                _no_co_1 = _no_co_2 = false;
            }
        } else if (key == "_MAP_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), _map_file)) {
                throw "No filename after the key word \"_map_file\"!";
            }
            map = true;
        } else if (key == "_DATA_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), _data_file)) {
                throw "No filename found after the key word \"_data_file\"!";
            }
            dat = true;
        } else if (key == "_QTL_EFFECT_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), _QTL_eff_file)) {
                throw "No filename found after the key word \"_QTL_effect_file\"!";
            }
            eff = true;
        }
        if (map && dat && eff) return;
    }
    if (!map) throw "Can not find the key word \"_map_file\"!";
    if (!dat) throw "Can not find the key word \"_data_file\"!";
    throw "Can not find the key word \"_QTL_effect_file\"!";
}

void cross_simu::read_exp_des_info(std::istream& in, bool first_run) {
    bool seed = false, env = false, rep = false, ven = false, vrp = false, ver = false, mean = false;
    auto sum_check = [this] {
        // Shares that sum to the bound in decimal may exceed it by a rounding.
        if (_VEn_Vp + _VRp_Vp + _VEr_Vp > 0.99999999 + 1e-12) {
            throw "Eror! _V(En)/Vp+_V(Rp)/Vp+_V(Er)/Vp must be less than 1.0!";
        }
    };
    std::string key;
    while (next_key(in, key)) {
        if (key == "_SEED") {
            seed = true;
            if (first_run) {
                const std::vector<std::string> v = value_line(in);
                if (v.empty()) throw "No value found after the key word \"_seed\"!";
                const long s = whole(v[0]);
                // The generator's modulus and beyond would keep it at 0 for ever.
                if (s < 1 || s >= 2147483647) throw "Invalid value of \"_seed\"!";
                g_seed = -s;
            }
        } else if (key == "_ENVIRONMENT_IS_SEX") {
            std::string word;
            if (in >> word) _env_is_sex = upper(word) == "YES";
        } else if (key == "_OUTLIER_POSITION") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_outlier_position\"!";
            for (const auto& p : v) _outlier_pos.push_back(whole(p));
        } else if (key == "_OUTLIER_VALUE") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_outlier_value\"!";
            if (v.size() != _outlier_pos.size()) {
                throw "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!";
            }
            for (const auto& p : v) _outlier_val.push_back(simu_text::real(p));
        } else if (key == "_ENVIRONMENT_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_environment_number\"!";
            _env_num = whole(v[0]);
            if (_env_num < 1) throw "Invalid value of \"_environment_number\"!";
            if (_env_is_sex) _env_num = 2;
            env = true;
        } else if (key == "_REPLICATION_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_replication_number\"!";
            _rep_num = whole(v[0]);
            if (_rep_num < 1) throw "Invalid value of \"_replication_number\"!";
            rep = true;
        } else if (key == "_V(EN)/VP") {
            if (_env_num >= 2) {
                _VEn_Vp = read_share(in, "No value found after the key word \"_V(En)/Vp\"!",
                                     "Invalid value of \"_V(En)/Vp\"!");
            } else {
                simu_text::rest_of_line(in);
                _VEn_Vp = 0.0;
            }
            ven = true;
        } else if (key == "_V(RP)/VP") {
            if (_rep_num >= 2) {
                _VRp_Vp = read_share(in, "No value found after the key word \"_V(Rp)/Vp\"!",
                                     "Invalid value of \"_V(Rp)/Vp\"!");
            } else {
                simu_text::rest_of_line(in);
                _VRp_Vp = 0.0;
            }
            vrp = true;
        } else if (key == "_V(ER)/VP") {
            _VEr_Vp =
                read_share(in, "No value found after the key word \"_V(Er)/Vp\"!", "Invalid value of \"_V(Er)/Vp\"!");
            ver = true;
        } else if (key == "_TRAIT_MEAN") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No value found after the key word \"_trait_mean\"!";
            _trait_mean = simu_text::real(v[0]);
            mean = true;
        }
        if (seed && env && rep && ven && vrp && ver && mean) {
            sum_check();
            return;
        }
    }
    if (!seed) throw "Can not find the key word \"_seed\"!";
    if (!env) throw "Can not find the key word \"_environment_number\"!";
    if (!rep) throw "Can not find the key word \"_replication_number\"!";
    if (_env_num >= 2 && !ven) throw "Can not find the key word \"_envrionment_variance\"!";
    if (_rep_num >= 2 && !vrp) throw "Can not find the key word \"_replication_variance\"!";
    if (!ver) throw "Can not find the key word \"_residual_variance\"!";
    sum_check();
    if (!mean) throw "Can not find the key word \"_trait_mean\"!";
}

void cross_simu::read_popu_info(std::istream& in) {
    bool info = false, progeny = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_CROSS_INFORMATION") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No information found after the keyword \"_cross_information\"!";
            for (const auto& w : v) {
                if (w == "F") {
                    _gen_code.push_back(0);
                } else if (w == "B1") {
                    _gen_code.push_back(1);
                } else if (w == "B2") {
                    _gen_code.push_back(2);
                } else if (w == "B3") {
                    _gen_code.push_back(3);
                } else if (w == "B4") {
                    _gen_code.push_back(4);
                } else if (w == "S") {
                    _gen_code.push_back(10);
                } else if (w == "D") {
                    _gen_code.push_back(-1);
                } else if (w[0] == 'I') {
                    _gen_code.push_back(5);
                }
            }
            info = true;
        } else if (key == "_PROGENY_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No population type found after the key word \"_progeny_number\"!";
            if (v.size() != _gen_code.size()) {
                throw "\"_cross_information\" and \"_progeny_number\" could not have different generation number!";
            }
            _popu_size = 1;
            for (std::size_t k = 0; k < v.size(); ++k) {
                const long n = whole(v[k]);
                const std::string th = S(static_cast<long>(k) + 1);
                if (n < 1) throw "The " + th + "th number after the keyword \"_progeny_number\" is invalid!";
                _popu_size *= n;  // both factors at most 100000 here: no overflow
                if (_popu_size > 100000) throw "Too large population size in the " + th + "th generation!";
                _progeny_num.push_back(n);
            }
            progeny = true;
        }
        if (info && progeny) return;
    }
    if (!info) throw "Can not find the key word \"_cross_information\"!";
    throw "Can not find the key word \"_progeny_number\"!";
}

void cross_simu::read_mk_info() {
    std::ifstream in("MkNeeded.txt");
    std::string word;
    while (in >> word) _mk_needed.push_back(word);
}
