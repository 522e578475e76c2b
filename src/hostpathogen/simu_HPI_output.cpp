// The five result files of a host-pathogen simulation: a map and a data file
// of each population, in the system's own formats, and the true effects.
#include <iomanip>
#include <sstream>

#include "common/SafeOutFile.h"
#include "hostpathogen/simu_HPI.h"

namespace {

std::string head(const std::string& contents) {
    return std::string("// Result file of Varnex\n"
                       "// Monte Carlo simulation for host-pathogen interaction QTL mapping experiment\n"
                       "// Contents: ") +
        contents + "\n\n";
}

// Writes two texts to their files, both put in place only when both were
// written whole.
void write_two(const std::string& path1, const std::string& text1, const std::string& path2,
               const std::string& text2) {
    SafeOutFile out1(path1);
    SafeOutFile out2(path2);
    out1.stream() << text1;
    out2.stream() << text2;
    SafeOutFile::commit_all({&out1, &out2});
}

}  // namespace

void simu_HPI::output() const {
    // No result file may replace an input or another result.
    SafeOutFile::check_outputs(
        {_host_map_file, _pathogen_map_file, _host_data_file, _pathogen_data_file, _QTL_eff_file},
        {_par_file, _host._given_map, _pathogen._given_map});
    output_map();
    output_data();
    output_QTL_eff();
}

void simu_HPI::output_map() const {
    write_members("linkage map file of", &cross_simu::output_map, _host_map_file, _pathogen_map_file);
}

void simu_HPI::output_data() const {
    write_members("data file of", &cross_simu::output_data, _host_data_file, _pathogen_data_file);
}

void simu_HPI::write_members(const char* contents, void (cross_simu::*write)(std::ostream&, long) const,
                             const std::string& host_file, const std::string& pathogen_file) const {
    std::ostringstream host, pathogen;
    host << head(std::string(contents) + " host");
    (_host.*write)(host, 4);
    pathogen << head(std::string(contents) + " pathogen");
    (_pathogen.*write)(pathogen, 4);
    write_two(host_file, host.str(), pathogen_file, pathogen.str());
}

void simu_HPI::output_QTL_eff() const {
    std::ostringstream eff;
    eff << head("QTL effect parameters");
    _host.output_exp_des_eff(eff, 4);
    eff << "# Host\n";
    _host.output_QTL_eff(eff, 4);
    eff << "\n# Pathogen\n";
    _pathogen.output_QTL_eff(eff, 4);
    eff << "\n# Host-pathogen QTL interaction\n";
    output_HPQI_eff(eff, 4);
    SafeOutFile out(_QTL_eff_file);
    out.stream() << eff.str();
    out.commit();
}

void simu_HPI::output_HPQI_eff(std::ostream& os, long precision) const {
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(static_cast<std::streamsize>(precision));
    if (_HPQI_num < 1) return;
    const long E = _host._env_num;
    auto cell = [&os](const auto& v) { os << std::setw(10) << v; };
    for (const char* h : {"QTL_H", "QTL_P", "HPQI", "R.C."}) cell(h);
    if (E >= 2) {
        for (long e = 1; e <= E; ++e) cell("HPQIE" + std::to_string(e));
        cell("R.C.");
    }
    os << "\n";
    for (long k = 0; k < _HPQI_num; ++k) {
        cell(_HPQI_QTL_H[k]);
        cell(_HPQI_QTL_P[k]);
        cell(_HPQI_eff[k]);
        cell(_HPQI_RC[k]);
        if (E >= 2) {
            for (long e = 0; e < E; ++e) cell(_HPQIE[k][e]);
            cell(_HPQIE_RC[k]);
        }
        os << "\n";
    }
}
