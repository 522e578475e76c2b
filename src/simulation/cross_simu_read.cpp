// Readers of the first sections of the parameter-setting file: output files,
// experimental design and cross path. Each reader goes word by word from
// where the previous one stopped and returns as soon as it has its keywords.
#include "common/InputText.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::upper;
using simu_text::value_line;
using simu_text::whole;

void cross_simu::read_file_name(std::istream& in) {
    // The callback runs when the shared reader meets "_ORGANISM". That reader stops once it has
    // the three file names, so the organism has to stand before the last of them to be seen.
    simu_shared::read_file_name(in, _map_file, _data_file, _QTL_eff_file, [this](std::istream& is) {
        std::string word;
        if (!(is >> word)) return;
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
            // Words other than the two above, misspelt ones included, select organism 2 with both
            // flags off.
            _organism = 2;
            _no_co_1 = _no_co_2 = false;
        }
    });
}

void cross_simu::read_exp_des_info(std::istream& in, bool first_run) {
    simu_shared::read_exp_des_info(in, first_run,
                                   {_env_is_sex, _outlier_pos, _outlier_val, _env_num, _rep_num, _VEn_Vp, _VRp_Vp,
                                    _VEr_Vp, _trait_mean});
}

// Appends to codes without clearing it. A word that fits no branch adds nothing, so codes can gain
// fewer entries than values holds: with with_S false, "F S" gives the single code 0.
void cross_simu::read_gen_codes(const std::vector<std::string>& values, bool with_S, std::vector<long>& codes) {
    if (values.empty()) throw "No information found after the keyword \"_cross_information\"!";
    for (const auto& w : values) {
        if (w == "F") {
            codes.push_back(0);
        } else if (w == "B1") {
            codes.push_back(1);
        } else if (w == "B2") {
            codes.push_back(2);
        } else if (w == "B3") {
            codes.push_back(3);
        } else if (w == "B4") {
            codes.push_back(4);
        } else if (w == "S" && with_S) {
            codes.push_back(10);
        } else if (w == "D") {
            codes.push_back(-1);
        } else if (w[0] == 'I') {
            // The first letter decides, so a word such as "I2" gives 5 as well.
            codes.push_back(5);
        }
    }
}

void cross_simu::read_popu_info(std::istream& in) {
    bool info = false, progeny = false;
    std::string key;
    while (simu_shared::next_key(in, key)) {
        if (key == "_CROSS_INFORMATION") {
            read_gen_codes(value_line(in), true, _gen_code);
            info = true;
        } else if (key == "_PROGENY_NUMBER") {
            // The numbers are matched one to one with the codes in _gen_code, so this keyword must
            // follow "_CROSS_INFORMATION"; an empty _gen_code fails the count check. Starting from
            // 1 family leaves the size as the plain product of the numbers.
            simu_shared::read_progeny_num(value_line(in), _gen_code.size(), 1, _progeny_num, _popu_size);
            progeny = true;
        }
        if (info && progeny) return;
    }
    if (!info) throw "Can not find the key word \"_cross_information\"!";
    throw "Can not find the key word \"_progeny_number\"!";
}

void cross_simu::read_mk_info() {
    InputText::InputFile in("MkNeeded.txt", "marker list");
    // A marker list that can not be loaded is no error: _mk_needed just stays as it was.
    if (!in.load()) return;
    std::string word;
    while (in >> word) _mk_needed.push_back(word);
}
