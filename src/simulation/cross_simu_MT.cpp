#include "simulation/cross_simu_MT.h"

#include "common/InputText.h"

cross_simu_MT::cross_simu_MT() = default;

cross_simu_MT::~cross_simu_MT() = default;

void cross_simu_MT::implement(const std::string& parameter_file, bool draw_from_seed, bool first) {
    read_para_file(parameter_file, first);
    gnrt_data(draw_from_seed);
    output();
}

void cross_simu_MT::gnrt_data(bool draw_from_seed) {
    init_cross();
    gnrt_popu();
    gnrt_gen_indx();
    malloc_obs();
    gnrt_fix_eff();
    gnrt_rand_var();
    CalcuCoeff();
    gnrt_QTL_rand_eff(draw_from_seed);
    gnrt_exp_rand_eff(CalcuVg());
    CalcuCtrbu(_Vp);
}

void cross_simu_MT::read_para_file(const std::string& file, bool first) {
    // Read with the line limit of every input: an endless input stops early.
    InputText::InputFile in(file, "parameter setting file");
    if (!in.load()) throw "Can not open the parameter setting file \"" + file + "\"!";
    _par_file = file;
    read_file_name(in);
    read_exp_des_info(in, first);
    read_popu_info(in);
    read_map_info(in);
    read_other_info(in);
    read_QTL_info(in);
    read_epi_info(in);
}

void cross_simu_MT::malloc_obs() { _pheno.assign(static_cast<std::size_t>(_obs_num), 0.0); }
