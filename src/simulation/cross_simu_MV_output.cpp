// Files of the two-trait SNP simulator: the genotype and phenotype files of
// the SNP algorithm, the bred population as a genotype table and, with two
// environments, the table of realised interaction effects "EnvEffect.txt"
// beside the phenotype file.
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/SafeOutFile.h"
#include "simulation/cross_simu_MV.h"

// Formats the results as tab-separated tables. output() builds the phenotype and genotype texts
// fully in memory, creates its files only afterwards and commits them in a single call. The
// interaction table joins them only if _env_effect_text already holds text; output() does not call
// env_effect_text(), which formats that table from the realised effects. output_data() works
// separately, on the bred genomes in _popu and a stream of the caller's.
void cross_simu_MV::output() const {
    const long N = _popu_size;
    std::ostringstream ph;
    ph << "_Population\tF2\n";
    ph << "_Genotypes\t" << _geno_indi_name.size() << "\n";
    ph << "_Observations\t" << _obs_num << "\n";
    ph << (_env_num == 1 ? "_Environments\tno\n" : "_Environments\tyes\n");
    ph << (_rep_num > 1 ? "_Replications\tyes\n" : "_Replications\tno\n");
    ph << "_TraitNumber\t1\t\n";
    ph << "_Chromosomes\t" << _chr_num;
    for (long c = 1; c <= _chr_num; ++c) ph << "\tchr" << c;
    ph << "\n_TotalMarker\t" << _ttl_mk_num;
    for (long n : _mk_num) ph << "\t" << n;
    ph << "\n_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D\n\n\n\n\n";
    ph << "*TraitBegin*\n";
    // The second trait; the reader accepts one or two environments only.
    if (_env_num == 1 && _rep_num == 1) {
        ph << "geno#\tSimTrait1\t;\n";
        for (long k = 0; k < _obs_num; ++k) ph << _geno_indi_name[k] << "\t" << _obs_val[k][1] << ";\n";
    } else if (_env_num == 2 && _rep_num == 1) {
        ph << "Env#\tgeno#\tSimTrait1\t;\n";
        // _obs_val holds environment 1's individuals first, then environment 2's: with N = 100,
        // individual k = 0 of the second environment is row 100.
        for (long e = 0; e < 2; ++e) {
            for (long k = 0; k < N; ++k) {
                ph << e + 1 << "\t" << _geno_indi_name[k] << "\t" << _obs_val[e * N + k][1] << "\t;\n";
            }
        }
    }
    ph << "*TraitEnd*\n";

    std::ostringstream ge;
    ge << "#MK\t";
    for (long k = 0; k < N; ++k) ge << _geno_indi_name[k] << "\t";
    ge << ";\n";
    std::string row;
    // _indi_geno holds one string per individual, so reading position m from each of them turns
    // the table into one row per SNP.
    for (long m = 0; m < _ttl_mk_num; ++m) {
        row.assign(_snp_id[m]);
        row += '\t';
        for (long k = 0; k < N; ++k) {
            row += _indi_geno[k][m];
            row += '\t';
        }
        row += ";\n";
        ge << row;
    }

    // Every file can be created before any is put in place.
    SafeOutFile ph_out(_pheno_file);
    SafeOutFile ge_out(_map_file);
    std::unique_ptr<SafeOutFile> env_out;
    // Held by pointer because the file is optional, yet must outlive this if to reach commit_all
    // below.
    if (!_env_effect_text.empty()) env_out = std::make_unique<SafeOutFile>(env_effect_path());
    ph_out.stream() << ph.str();
    ge_out.stream() << ge.str();
    std::vector<SafeOutFile*> all = {&ph_out, &ge_out};
    if (env_out) {
        env_out->stream() << _env_effect_text;
        all.push_back(env_out.get());
    }
    SafeOutFile::commit_all(all);
}

// Needs _mk_num and _mk_name to describe the same map; read_geno_file_VNK replaces _mk_num with
// the genotype file's counts.
void cross_simu_MV::output_data(std::ostream& out, long) const {
    const long n = static_cast<long>(_popu.size());
    out << "SNP_ID\tCHR\tPOS\t";
    for (long k = 1; k <= n; ++k) out << k << "\t";
    out << ";\n";
    std::string row;
    long m = 0;
    // Marker by marker along the simulated map; the bred genomes hold one
    // locus per marker.
    for (long c = 0; c < _chr_num; ++c) {
        for (long j = 0; j < _mk_num[c]; ++j, ++m) {
            // CHR is the index c from 0, and POS the marker's running number over all chromosomes:
            // with _mk_num {3, 2}, the second chromosome's first marker gets 1 and 4.
            row = _mk_name[m] + "\t" + std::to_string(c) + "\t" + std::to_string(m + 1) + "\t";
            for (const genome& g : _popu) {
                const long a0 = g[c][0][j], a1 = g[c][1][j];
                row += a0 == 0 && a1 == 0 ? 'A' : a0 == 1 && a1 == 1 ? 'B' : 'H';
                row += '\t';
            }
            row += ";\n";
            out << row;
        }
    }
}

std::string cross_simu_MV::env_effect_text() const {
    std::ostringstream out;
    // std::setw holds for one value only, so each cell sets it anew.
    auto cell = [&out](const auto& v) { out << std::right << std::setw(10) << v; };
    for (std::size_t t = 0; t < _trait_QTL_num.size(); ++t) {
        out << "VNS\t";
        for (const char* h : {"A", "AE1", "AE2"}) cell(h);
        out << "\n";
        for (long q = 0; q < _trait_QTL_num[t]; ++q) {
            out << q + 1 << "\t";
            cell(_trait_QTL_A[t][q]);
            // Indexes 0 and 1 are the two environments; the reader sizes these vectors by
            // _env_num, so this text needs two.
            cell(_trait_QTL_AE[t][q][0]);
            cell(_trait_QTL_AE[t][q][1]);
            out << "\n";
        }
        out << "Epistasis\t";
        for (const char* h : {"AAE1", "AAE2", "ADE1", "ADE2", "DAE1", "DAE2", "DDE1", "DDE2"}) cell(h);
        out << "\n";
        // Without pairs the reader leaves the effect tables unsized; a count of 0 keeps the loop
        // away from them.
        const long np = t < _trait_epi_num.size() ? _trait_epi_num[t] : 0;
        for (long p = 0; p < np; ++p) {
            out << p + 1 << "\t";
            for (const auto* tab : {&_trait_epi_AAE, &_trait_epi_ADE, &_trait_epi_DAE, &_trait_epi_DDE}) {
                cell((*tab)[t][p][0]);
                cell((*tab)[t][p][1]);
            }
            out << "\n";
        }
    }
    return out.str();
}

std::string cross_simu_MV::env_effect_path() const {
    // "out/ph.txt" gives "out/EnvEffect.txt"; a name without a slash gives plain "EnvEffect.txt".
    const std::size_t slash = _pheno_file.rfind('/');
    return (slash == std::string::npos ? std::string() : _pheno_file.substr(0, slash + 1)) + "EnvEffect.txt";
}
