/*
 * Drives one simulation run: implement reads the parameter file, checks the design and the result
 * files before any breeding, then generates the data and writes it.
 */
#include "simulation/cross_simu.h"

#include "common/InputText.h"
#include "simulation/simu_output.h"

cross_simu::cross_simu() = default;

cross_simu::~cross_simu() = default;

void cross_simu::implement(const std::string& par_file, bool GE_by_seed, bool first_run) {
    read_para_file(par_file, first_run);
    refuse_unread_design();
    simu_output::check_files(_map_file, _data_file, _QTL_eff_file);
    gnrt_data(GE_by_seed);
    output();
}

void cross_simu::implement(const std::string&, const std::string&, bool, bool) {}

// The try block spans the whole body, so whatever a section reader throws reaches rethrow_naming
// together with the file's path.
void cross_simu::read_para_file(const std::string& par_file, bool first_run) try {
    InputText::InputFile in(par_file, "parameter setting file");
    if (!in.load()) throw "Can not open the parameter setting file \"" + par_file + "\"!";
    _par_file = par_file;
    read_file_name(in);
    read_exp_des_info(in, first_run);
    read_popu_info(in);
    read_map_info(in);
    read_QTL_info(in);
    read_epi_info(in);
    read_tri_info(in);
} catch (...) {
    InputText::rethrow_naming(par_file, "parameter setting file");
}

void cross_simu::gnrt_data(bool GE_by_seed) {
    init_cross();
    gnrt_popu();
    gnrt_gen_indx();
    malloc_obs();
    // CalcuVg is evaluated as the argument, so it finishes before the random effects are
    // generated.
    gnrt_exp_rand_eff(CalcuVg());
    gnrt_QTL_rand_eff(GE_by_seed);
    CalcuCtrbu(_Vp);
}

void cross_simu::malloc_obs() { _pheno.assign(static_cast<std::size_t>(_obs_num), 0.0); }
