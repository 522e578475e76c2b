// Reading, breeding and selection of the simulator of populations bred under
// phenotypic selection, and its console driver.
#include "simulation/cross_simu_slct.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/InputText.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::value_line;

cross_simu_slct::cross_simu_slct() = default;

cross_simu_slct::~cross_simu_slct() = default;

void cross_simu_slct::read_para_file(const std::string& par_file, bool first_run) try {
    InputText::InputFile in(par_file, "parameter setting file");
    if (!in.load()) throw "Can not open the file \"" + par_file + "\"!";
    _par_file = par_file;
    read_file_name(in);
    read_exp_des_info(in, first_run);
    read_slct_style(in);
    read_popu_info(in);
    read_map_info(in);
    read_QTL_info(in);
    read_epi_info(in);
    _tri_num = 0;
} catch (...) {
    InputText::rethrow_naming(par_file, "parameter setting file");
}

void cross_simu_slct::read_slct_style(std::istream& in) {
    std::string key;
    while (simu_shared::next_key(in, key)) {
        if (key != "_SELECT_STYLE") continue;
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No value found after the key word \"_slct_style\"!";
        _slct_style = simu_text::whole(v[0]);
        return;
    }
}

void cross_simu_slct::read_popu_info(std::istream& in) {
    bool info = false, progeny = false, ratio = false;
    std::string key;
    while (simu_shared::next_key(in, key)) {
        if (key == "_CROSS_INFORMATION") {
            read_gen_codes(value_line(in), false, _gen_code);
            info = true;
        } else if (key == "_PROGENY_NUMBER") {
            simu_shared::read_progeny_num(value_line(in), _gen_code.size(), 1, _progeny_num, _popu_size);
            progeny = true;
        } else if (key == "_SELECT_RATIO") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No select ratio found after the key word \"_select_ratio\"!";
            if (v.size() != _gen_code.size()) {
                throw "\"_cross_information\" and \"_select_ratio\" could not have different generation number!";
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                const double r = simu_text::real(v[i]);
                if (r <= 0.0 || r > 1.0) {
                    throw "The " + S(static_cast<long>(i) + 1) + "th number after the keyword \"_select_ratio\" is invalid!";
                }
                _slct_ratio.push_back(r);
            }
            ratio = true;
        }
        if (info && progeny && ratio) return;
    }
    if (!info) throw "Can not find the key word \"_cross_information\"!";
    if (!progeny) throw "Can not find the key word \"_progeny_number\"!";
    throw "Can not find the key word \"_select_ratio\"!";
}

void cross_simu_slct::gnrt_data(bool GE_by_seed) {
    // The variance of the model, from the coefficients of the whole path,
    // scales the residuals of every generation alike.
    const double Vg = CalcuVg();
    init_cross();
    _popu_parent.clear();
    auto phenotypes = [&](const std::string& which) {
        gnrt_gen_indx();
        // The residuals of a population sum to zero: a single observation
        // would get none.
        if (_obs_num == 1) {
            throw which + " of the parameter-setting file \"" + _par_file +
                "\" has a single observation, whose trait value can not be simulated!";
        }
        malloc_obs();
        gnrt_exp_rand_eff(Vg);
        gnrt_QTL_rand_eff(GE_by_seed);
    };
    auto clear_obs = [this] {
        _rep_indx.clear();
        _env_indx.clear();
        _indi_indx.clear();
        _pheno.clear();
    };
    for (long g = 0; g < static_cast<long>(_gen_code.size()); ++g) {
        clear_obs();
        gnrt_popu(g);
        phenotypes("The " + S(g + 1) + "th generation");
        select_obs(g);
    }
    clear_obs();
    _popu = _popu_parent;
    _geno_lines = _popu;
    phenotypes("The population kept from the last generation");
    CalcuCtrbu(_Vp);
}

void cross_simu_slct::gnrt_popu(long g) {
    breed_generation(g, _popu_parent, _popu, _last_mother, _last_father);
    _popu_parent = _popu;
}

void cross_simu_slct::select_obs(long g) {
    const long n = _popu_size;
    double r = _slct_ratio[g];
    if (r == 1.0 || n == 0) return;
    if (_slct_style == 1) r /= 2.0;
    // Each individual's value in its last observation (the last replication
    // and environment).
    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    for (long o = 0; o < _obs_num; ++o) v[static_cast<std::size_t>(_indi_indx[o])] = _pheno[o];
    // The share is rounded down to whole individuals; the small allowance
    // keeps a product such as 100 x 0.29 (28.999... in binary) at 29.
    const long k = static_cast<long>(std::floor(static_cast<double>(n) * r + 1e-9));
    if (k >= n) return;
    // No cut point lies below the first value: a ratio that keeps nobody of a
    // generation would leave nothing to breed from.
    if (k < 1) {
        throw "The select ratio of the " + S(g + 1) + "th generation in the parameter-setting file \"" + _par_file +
            "\" keeps no individual!";
    }
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const double lo = (s[k - 1] + s[k]) / 2.0;
    const double hi = (s[n - k - 1] + s[n - k]) / 2.0;
    _popu_parent.clear();
    for (long i = 0; i < n; ++i) {
        const double x = v[static_cast<std::size_t>(i)];
        const bool keep = _slct_style == 0 ? x < lo : (_slct_style == 1 ? x < lo || x > hi : x > hi);
        if (keep) _popu_parent.push_back(_popu[static_cast<std::size_t>(i)]);
    }
    // Tied values at the cut point can leave nobody on the kept side.
    if (_popu_parent.empty()) {
        throw "The selection of the " + S(g + 1) + "th generation in the parameter-setting file \"" + _par_file +
            "\" keeps no individual!";
    }
}

void Simu_slct(std::ostream& out) {
    const std::string stars(76, '*');
    out << stars << std::endl;
    out << "                     Varnex-CL-Simu-2.0Beta" << std::endl;
    out << stars << std::endl;
    std::unique_ptr<cross_simu> simu(new cross_simu_slct());
    simu->implement("./Simudata/selection/QTLSimBCxFy_sl_par.1.txt", false, true);
    simu.reset();
    out << "\nSimulation complete!" << std::endl;
    out << "You can find the result files in the directory that you have specified!" << std::endl;
}
