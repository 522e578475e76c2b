#include "simulation/cross_simu_MV.h"

#include <memory>
#include <sstream>

#include "common/InputText.h"
#include "common/SafeOutFile.h"

cross_simu_MV::cross_simu_MV() {
    _trait_num = 2;
    _env_num = 1;
    _rep_num = 1;
    _ttl_mk_num = 0;
}

cross_simu_MV::~cross_simu_MV() = default;

void cross_simu_MV::implement(const std::string& par_file, const std::string& geno_file, bool, bool) {
    read_para_file_VNK(par_file);
    if (_run_number > 0) {
        // Seeds run over 1 .. 2^31 - 2 as the reader accepts them.
        const long range = 2147483646;
        _seed = static_cast<int>(-((-static_cast<long>(_seed) - 1 + _run_number % range) % range + 1));
    }
    // The genotype table may be the "_GEN_FILE" path itself: the bred table is
    // then written there and read back. Any other input is never replaced.
    std::vector<std::string> inputs = {par_file};
    if (!SafeOutFile::same_target(geno_file, _map_file)) inputs.push_back(geno_file);
    std::vector<std::string> outputs = {_pheno_file, _map_file};
    if (_env_num >= 2) outputs.push_back(env_effect_path());
    SafeOutFile::check_outputs(outputs, inputs);
    for (const std::string& f : outputs) SafeOutFile::check_writable(f);
    _env_effect_text.clear();
    init_cross();
    gnrt_popu();
    // The bred table named as the genotype table is read from memory: no
    // file is replaced before the run has succeeded.
    std::unique_ptr<InputText::LoadedOnce> bred;
    if (SafeOutFile::same_target(geno_file, _map_file)) {
        std::ostringstream text;
        output_data(text, 4);
        bred = std::make_unique<InputText::LoadedOnce>(geno_file, text.str());
    }
    read_geno_file_VNK(geno_file);
    gnrt_data();
    output();
}

void cross_simu_MV::gnrt_data() {
    malloc_obs();
    CalcuVg(_Vg_trait);
    gnrt_g_data();
    realised_Vg(_Vg_trait);
    CalcuCtrbu(_Ve_trait);
    gnrt_e_data();
}

void cross_simu_MV::malloc_obs() {
    _obs_val.assign(static_cast<std::size_t>(_obs_num), _trait_means);
}

long cross_simu_MV::LG(long marker) const {
    const long C = _chr_num;
    if (C < 1 || marker < _mk_num[0]) return 0;
    long sum = _mk_num[0];
    for (long c = 1; c < C; ++c) {
        sum += _mk_num[c];
        if (sum > marker) return c;
    }
    return C;
}
