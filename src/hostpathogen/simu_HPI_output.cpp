// The five result files of a host-pathogen simulation: a map and a data file
// of each population, in the system's own formats, and the true effects.
#include <iomanip>
#include <memory>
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

}  // namespace

void simu_HPI::output() const {
    // No result file may replace an input or another result.
    SafeOutFile::check_outputs(
        {_host_map_file, _pathogen_map_file, _host_data_file, _pathogen_data_file, _QTL_eff_file},
        {_par_file, _host._given_map, _pathogen._given_map});
    // Every text is composed in memory before the first SafeOutFile is built, so an exception
    // thrown by a writer leaves this method before any output has been opened.
    const std::vector<std::pair<std::string, std::string>> files = {
        {_host_map_file, member_text("linkage map file of", _host, &cross_simu::output_map, "host")},
        {_pathogen_map_file, member_text("linkage map file of", _pathogen, &cross_simu::output_map, "pathogen")},
        {_host_data_file, member_text("data file of", _host, &cross_simu::output_data, "host")},
        {_pathogen_data_file, member_text("data file of", _pathogen, &cross_simu::output_data, "pathogen")},
        {_QTL_eff_file, QTL_eff_text()}};
    std::vector<std::unique_ptr<SafeOutFile>> out;
    // out runs parallel to files, so out[k] receives the text of files[k]. The unique_ptrs own the
    // outputs until the method returns; commit_all gets plain pointers to them.
    for (const auto& f : files) out.push_back(std::make_unique<SafeOutFile>(f.first));
    std::vector<SafeOutFile*> all;
    for (std::size_t k = 0; k < files.size(); ++k) {
        out[k]->stream() << files[k].second;
        all.push_back(out[k].get());
    }
    SafeOutFile::commit_all(all);
}

// Serves four of the five files: write points to a const member of cross_simu, and output() passes
// output_map or output_data with the population to call it on.
std::string simu_HPI::member_text(const char* contents, const cross_simu& member,
                                  void (cross_simu::*write)(std::ostream&, long) const, const char* which) const {
    std::ostringstream text;
    text << head(std::string(contents) + " " + which);
    (member.*write)(text, 4);
    return text.str();
}

std::string simu_HPI::QTL_eff_text() const {
    std::ostringstream eff;
    eff << head("QTL effect parameters");
    _host.output_exp_des_eff(eff, 4);
    eff << "# Host\n";
    _host.output_QTL_eff(eff, 4);
    eff << "\n# Pathogen\n";
    _pathogen.output_QTL_eff(eff, 4);
    eff << "\n# Host-pathogen QTL interaction\n";
    output_HPQI_eff(eff, 4);
    return eff.str();
}

// The stream settings are made before the early return and are not restored, so they stay on os
// even when there is no HPQI. With precision 4 an effect of 1.5 comes out as 1.5000, padded on the
// right to ten characters.
void simu_HPI::output_HPQI_eff(std::ostream& os, long precision) const {
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(static_cast<std::streamsize>(precision));
    if (_HPQI_num < 1) return;
    const long E = _host._env_num;
    auto cell = [&os](const auto& v) { os << std::setw(10) << v; };
    for (const char* h : {"QTL_H", "QTL_P", "HPQI", "R.C."}) cell(h);
    // The same test guards the heading and the rows, which keeps them aligned: with E = 3 both
    // have 4 + 3 + 1 = 8 cells. Each _HPQIE[k] must hold E values, E being the host's environment
    // count.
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
