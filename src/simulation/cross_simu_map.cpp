// The map section of the parameter-setting file: a map drawn from chromosome,
// marker and interval settings, or a map file of the system's own format.
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"

void cross_simu::read_map_info(std::istream& in) {
    _given_map = simu_shared::read_map_info(in, {_chr_num, _ttl_mk_num, _mk_num, _itvl_dst, _mk_name}, "MK");
}

void cross_simu::read_simu_map(std::istream& in) {
    simu_shared::read_simu_map(in, {_chr_num, _ttl_mk_num, _mk_num, _itvl_dst, _mk_name});
}

void cross_simu::gnrt_itvl_dst(const std::vector<double>& mean, const std::vector<double>& var) {
    if (static_cast<long>(mean.size()) != _chr_num || static_cast<long>(var.size()) != _chr_num ||
        static_cast<long>(_mk_num.size()) != _chr_num) {
        throw "Map settings mismatch the number of chromosomes! cross_simu::gnrt_itvl_dst";
    }
    simu_shared::gnrt_itvl_dst(_mk_num, mean, var, _itvl_dst);
}

void cross_simu::read_real_map(const std::string& path) {
    _given_map = path;
    simu_shared::read_real_map(path, {_chr_num, _ttl_mk_num, _mk_num, _itvl_dst, _mk_name}, "MK");
}
