// The three result files of a multi-parent simulation: the linkage map, the
// data file with founder-coded marker genotypes (the founder rows first, as
// the founder-coded readers take them; a cross of two founders is a
// two-parent file, read without founder rows), and the true parameters with
// one additive effect per founder, one dominance effect per founder pair and
// one AA effect per founder of the two QTL of a pair.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "simulation/cross_simu_MT.h"
#include "simulation/simu_output.h"

using simu_output::cell;
using simu_output::fixed;

namespace {

bool all_codes(const std::vector<long>& codes, long code) {
    for (long c : codes) {
        if (c != code) return false;
    }
    return true;
}

// General notation with 3 significant digits.
std::string g3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

// The line of an allele code as the marker block writes it: an allele that
// several lines share is written as its lowest line, so that the founders'
// rows show the sharing as equal texts.
long lowest_line(long code) {
    long low = code % 10;
    for (; code > 0; code /= 10) low = std::min(low, code % 10);
    return low;
}

}  // namespace

bool cross_simu_MT::inbred_lines() const {
    return _cross_info.size() >= 9 && (all_codes(_cross_info, 0) || all_codes(_cross_info, 10));
}

std::string cross_simu_MT::popu_label() const {
    const std::vector<long>& g = _cross_info;
    if (g.size() == 1 && g[0] == -1) return "DH";
    std::string label;
    for (long c : g) {
        if (c == -1) label += "D";
        if (c == 0) label += "F";
        if (c == 10) label += "S";
    }
    if (inbred_lines()) label = "RI";
    if (g.size() > 9 && g.back() == 5) {
        // Lines selfed throughout or sib-mated throughout: a path that mixes
        // the two has no expansion a reader knows, and read as selfed lines
        // it would be expanded wrongly without a word.
        const std::vector<long> lines(g.begin(), g.end() - 1);
        if (all_codes(lines, 0) || all_codes(lines, 10)) label = _progeny_num.back() > 1 ? "RIX" : "IF2RI";
    }
    return label;
}

void cross_simu_MT::output() const {
    simu_output::write_files(
        _map_file, _data_file, _QTL_eff_file, {_par_file, _given_map}, [this](std::ostream& o) { output_map(o, 1); },
        [this](std::ostream& o) { output_data(o, 4); },
        [this](std::ostream& o) {
            output_exp_des_eff(o, 4);
            output_QTL_eff(o, 4);
        });
}

void cross_simu_MT::output_map(std::ostream& out, long) const {
    simu_output::write_map(out, _chr_num, _mk_num_per_chr, _itvl_dst, 1);
}

void cross_simu_MT::output_data(std::ostream& out, long precision) const {
    const std::vector<long>& g = _cross_info;
    // Lines sib-mated before a final intercross are animal lines too, so the
    // reader expands the map as sib mating does.
    const bool sib_then_cross =
        g.size() > 9 && g.back() == 5 && all_codes(std::vector<long>(g.begin(), g.end() - 1), 10);
    if (g.size() < 9 || all_codes(g, 0)) {
        out << "_Organism\tplant\n";
    } else if (all_codes(g, 10) || sib_then_cross) {
        out << "_Organism\tanimal\n";
    }
    out << "_MultiwayCross\t" << _founder_num << "\n";
    const std::string label = popu_label();
    const bool rix = label == "RIX";
    const bool one_allele = inbred_lines() || (!g.empty() && g.back() == -1);
    const std::vector<genome>& lines = rix ? _parent_geno : _popu_geno;
    out << "_Population\t" << label << "\n";
    out << "_Genotypes\t" << lines.size() << "\n";
    out << "_Observations\t" << _obs_num << "\n";
    out << "_Environments\t" << (_env_num > 1 ? "yes" : "no") << "\n";
    out << (_rep_num > 1 ? "_Replications\tyes\tB\n" : "_Replications\tno\n");
    out << "_TraitNumber\t1\n";
    out << "_TotalMarker\t" << _mk_num << "\n";
    // Two founders are the two parents of the two-parent readers: one code a
    // cell, H for the heterozygote (which an intercross of their lines
    // carries), and no founder rows.
    const bool two = _founder_num == 2;
    const bool both = !one_allele && !rix;
    out << "_MarkerCode\t";
    for (long k = 1; k <= _founder_num; ++k) out << " P" << k << "=" << k;
    if (two && (both || rix)) out << " F1=H";
    if (!two && both) out << "\tConjunction=-";
    out << "\n\n*MarkerBegin*\n";
    out << "Indi#\t";
    for (const std::string& name : _mk_name) out << name << "\t";
    out << ";\n";

    // Loci of chromosome c that carry a QTL, which the rows skip.
    std::vector<std::vector<bool>> is_QTL(static_cast<std::size_t>(_chr_num));
    for (std::size_t c = 0; c < is_QTL.size(); ++c) is_QTL[c].assign(_locus_r[c].size() + 1, false);
    for (long q = 0; q < _QTL_num; ++q) is_QTL[_QTL_chr[q] - 1][_QTL_locus[q]] = true;
    // A cell names a founder (the marker-code line says Pk = k): the lowest
    // line that carries the allele, turned into the first founder of that
    // line, so reordered or shared lines keep their founders.
    const std::vector<long> founder_of = founders_of_lines(_parent_line);
    auto founder_cell = [&founder_of](long code) {
        const long line = lowest_line(code);
        const long f = line >= 0 && line < 10 ? founder_of[static_cast<std::size_t>(line)] : -1;
        return std::to_string(f >= 0 ? f + 1 : line);
    };
    // Without founder rows a marker at which the two founders share an
    // allele tells nothing: its cells are missing, not the first parent's.
    std::vector<std::vector<bool>> shared(is_QTL.size());
    if (two) {
        for (std::size_t c = 0; c < shared.size(); ++c) {
            shared[c].assign(is_QTL[c].size(), false);
            for (std::size_t l = 0; l < shared[c].size(); ++l)
                shared[c][l] = founder_cell(_founder_geno[0][c][0][l]) == founder_cell(_founder_geno[1][c][0][l]);
        }
    }
    std::string row;
    auto write_row = [&](const std::string& name, const genome& gen) {
        row.assign(name);
        row += '\t';
        for (std::size_t c = 0; c < gen.size(); ++c) {
            const haplotype& h0 = gen[c][0];
            const haplotype& h1 = gen[c][1];
            for (std::size_t l = 0; l < h0.size(); ++l) {
                if (is_QTL[c][l]) continue;
                if (two) {
                    const std::string a = founder_cell(h0[l]);
                    row += shared[c][l] ? "." : (!both || a == founder_cell(h1[l])) ? a : "H";
                } else {
                    row += founder_cell(h0[l]);
                    if (both) {
                        row += '-';
                        row += founder_cell(h1[l]);
                    }
                }
                row += '\t';
            }
        }
        row += ";\n";
        out << row;
    };
    if (!two) {
        for (long f = 0; f < _founder_num; ++f) write_row("P" + std::to_string(f + 1), _founder_geno[f]);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) write_row(std::to_string(i + 1), lines[i]);
    out << "*MarkerEnd*\n\n";
    static const std::vector<std::string> numbered;
    simu_output::write_traits(out, {_env_num, _rep_num, _obs_num, _env_indx, _rep_indx, _indi_indx, _pheno},
                              rix ? _indi_name : numbered, precision);
}

void cross_simu_MT::output_exp_des_eff(std::ostream& out, long) const {
    simu_output::write_design_effects(out, _env_num, _rep_num, _env_eff, _rep_eff);
}

void cross_simu_MT::output_QTL_eff(std::ostream& out, long) const {
    output_QTL_table(out);
    if (_epi_num <= 0) return;
    output_epistasis_table(out);
}

void cross_simu_MT::output_QTL_table(std::ostream& out) const {
    const long F = _founder_num;
    const long E = _env_num;
    auto s = [](long v) { return std::to_string(v); };
    auto place = [&](long q) {
        const long c = _QTL_chr[q], k = _QTL_itvl[q];
        long before = 0;
        for (long j = 0; j + 1 < c; ++j) before += _mk_num_per_chr[j];
        return cell(s(c) + "-" + s(k), 10) + cell(_mk_name[before + k - 1] + "-" + _mk_name[before + k], 20) +
               cell(fixed(_QTL_pos[q], 2), 10);
    };
    auto head3 = [&out] { out << cell("QTL", 10) << cell("Interval", 20) << cell("Site(cM)", 10); };

    out << "_QTL_info_start\n";
    head3();
    for (long k = 1; k <= F; ++k) out << cell("A" + s(k), 13);
    out << cell("R.C.", 10);
    for (long k = 1; k <= F; ++k) {
        for (long l = k + 1; l <= F; ++l) out << cell("D" + s(k) + s(l), 13);
    }
    out << cell("R.C.", 10) << "\n";
    for (long q = 0; q < _QTL_num; ++q) {
        const std::vector<long>& c = _founder_cat[q];
        out << place(q);
        for (long k = 0; k < F; ++k) out << cell(g3(_A_value[q][c[k]]) + "(" + s(c[k] + 1) + ")", 13);
        out << cell(fixed(_QTL_A_RC[q], 4), 10);
        for (long k = 0; k < F; ++k) {
            for (long l = k + 1; l < F; ++l) out << cell(fixed(_D_value[q][_D_cat[q][c[k]][c[l]]], 3), 13);
        }
        out << cell(fixed(_QTL_D_RC[q], 4), 10) << "\n";
    }
    if (E > 1) {
        out << "\n";
        head3();
        for (long e = 1; e <= E; ++e) {
            for (long k = 1; k <= F; ++k) out << cell("A" + s(k) + "E" + s(e), 13);
        }
        out << cell("R.C.", 13);
        for (long e = 1; e <= E; ++e) {
            for (long k = 1; k <= F; ++k) {
                for (long l = k + 1; l <= F; ++l) out << cell("D" + s(k) + s(l) + "E" + s(e), 13);
            }
        }
        out << cell("R.C.", 13) << "\n";
        for (long q = 0; q < _QTL_num; ++q) {
            const std::vector<long>& c = _founder_cat[q];
            out << place(q);
            for (long e = 0; e < E; ++e) {
                for (long k = 0; k < F; ++k) out << cell(g3(_QTL_AE[q][c[k]][e]) + "(" + s(c[k] + 1) + ")", 13);
            }
            out << cell(fixed(_QTL_AE_RC[q], 4), 13);
            for (long e = 0; e < E; ++e) {
                for (long k = 0; k < F; ++k) {
                    for (long l = k + 1; l < F; ++l) out << cell(fixed(_QTL_DE[q][_D_cat[q][c[k]][c[l]]][e], 4), 13);
                }
            }
            out << cell(fixed(_QTL_DE_RC[q], 4), 13) << "\n";
        }
    }
    out << "_QTL_info_end\n\n";
}

void cross_simu_MT::output_epistasis_table(std::ostream& out) const {
    const long F = _founder_num;
    const long E = _env_num;
    auto s = [](long v) { return std::to_string(v); };
    out << "\n_epistasis_info_start\n";
    out << cell("QTL_i", 10) << cell("QTL_j", 10);
    for (long k = 1; k <= F; ++k) {
        for (long l = 1; l <= F; ++l) out << cell("AA" + s(k) + s(l), 15);
    }
    out << cell("R.C.", 15) << "\n";
    for (long p = 0; p < _epi_num; ++p) {
        out << cell(_epi_QTL_i[p], 10) << cell(_epi_QTL_j[p], 10);
        for (long k = 0; k < F; ++k) {
            for (long l = 0; l < F; ++l) {
                const long gc = _epi_AA_cat[p][k][l];
                out << cell(g3(_epi_AA_value[p][gc]) + " (" + s(gc + 1) + ")", 15);
            }
        }
        out << cell(fixed(_epi_AA_RC[p], 4), 15) << "\n";
    }
    if (E > 1) {
        out << "\n" << cell("QTL_i", 10) << cell("QTL_j", 10);
        for (long e = 1; e <= E; ++e) {
            for (long k = 1; k <= F; ++k) {
                for (long l = 1; l <= F; ++l) out << cell("AA" + s(k) + s(l) + "E" + s(e), 15);
            }
        }
        out << cell("R.C.", 15) << "\n";
        for (long p = 0; p < _epi_num; ++p) {
            out << cell(_epi_QTL_i[p], 10) << cell(_epi_QTL_j[p], 10);
            for (long e = 0; e < E; ++e) {
                for (long k = 0; k < F; ++k) {
                    for (long l = 0; l < F; ++l) {
                        const long gc = _epi_AA_cat[p][k][l];
                        out << cell(g3(_epi_AAE[p][gc][e]) + " (" + s(gc + 1) + ")", 15);
                    }
                }
            }
            out << cell(fixed(_epi_AAE_RC[p], 4), 15) << "\n";
        }
    }
    out << "_epistasis_info_end\n";
}
