// The three result files of a simulation: the linkage map and the data file
// in the system's own formats, and the true effects.
#include <algorithm>
#include <sstream>

#include "data/data_creator.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_output.h"

namespace {

using simu_output::cell;
using simu_output::fixed;

// Whether the first n codes (all of them by default) are all `code`.
bool all_codes(const std::vector<long>& codes, long code, size_t n = static_cast<size_t>(-1)) {
    // The default n is the largest size_t and is cut to the list's length here, so it means the
    // whole list. An empty range gives true, so callers test the length themselves.
    n = std::min(n, codes.size());
    for (size_t i = 0; i < n; ++i) {
        if (codes[i] != code) return false;
    }
    return true;
}

}  // namespace

// Makes both checks before write_files is called, so a refused design throws before any output is
// started. The true-effects file gets the design effects first, then the genetic ones.
void cross_simu::output() const {
    // Data that the mapping command would refuse are never written.
    if (_popu.empty()) {
        throw "The cross information of the parameter setting file \"" + _par_file +
            "\" breeds no individual: an intercross \"I\" needs at least two lines!";
    }
    refuse_unread_design();
    simu_output::write_files(
        _map_file, _data_file, _QTL_eff_file, {_par_file, _given_map}, [this](std::ostream& o) { output_map(o, 3); },
        [this](std::ostream& o) { output_data(o, 4); },
        [this](std::ostream& o) {
            output_exp_des_eff(o, 4);
            output_QTL_eff(o, 4);
        });
}

// The precision argument is unnamed and unused; map distances are written with 3 whatever the
// caller passes.
void cross_simu::output_map(std::ostream& out, long) const {
    simu_output::write_map(out, _chr_num, _mk_num, _itvl_dst, 3);
}

// Returns quietly if the cross path can be written as a data file and throws a message otherwise.
// The order of the tests matters: silkworm and drosophila are settled in their own branches, and
// the rules on intercrosses and path length below apply to the other organisms.
void cross_simu::refuse_unread_design() const {
    const std::vector<long>& g = _gen_code;
    // Tested ahead of the label, because popu_label does spell out B3 and B4 and would not stop
    // them.
    for (long c : g) {
        if (c == 3 || c == 4) {
            throw "The cross information of the parameter setting file \"" + _par_file +
                "\" holds a backcross \"B3\" or \"B4\": no mapping reads such a population!";
        }
    }
    if (g.empty()) return;
    // From here on the path is not empty, so g[0] can be read, and an intercross always has a
    // generation before it.
    if (g[0] == 5) throw simu_shared::unread_design(g, _par_file, "the intercross \"I\" needs lines bred before it");
    const std::string label = popu_label();
    if (_organism == 0) {
        // The readers of silkworm (no crossing-over in the female) take its F2
        // and first backcross only.
        if (label == "F2" || label == "B1") return;
        throw simu_shared::unread_design(
            g, _par_file, "a silkworm population is read as an F2 (one \"F\") or a backcross \"B1\" only");
    }
    if (_organism == 1) {
        // Without crossing-over in the first parent every mating of a
        // heterozygous first parent breeds what no reader's expansion
        // follows; the backcross to P1 and doubled haploids recombine as a
        // plant's. An F2 is that of the silkworm, whose second parent does
        // not recombine.
        bool homozygous_first = true;
        // Code 1 puts P1 first in the mating, and code -1 draws its gametes with crossing-over on,
        // so neither is touched by the missing recombination of the first parent. "B1 D" passes,
        // while one "F" anywhere in the path fails.
        for (long c : g) homozygous_first = homozygous_first && (c == -1 || c == 1);
        if (homozygous_first) return;
        throw simu_shared::unread_design(
            g, _par_file,
            "drosophila (no crossing-over in the first parent) is read as doubled haploids \"D\" and backcrosses "
            "\"B1\" to P1 only; simulate its F2 as that of silkworm (\"_Organism silkworm\")");
    }
    bool intercross = false;
    for (long c : g) intercross = intercross || c == 5;
    // popu_label looks at the first two steps alone for IF2DH, so "D I F" carries that label too;
    // the length test keeps it from passing as a plain "D I".
    const bool kept = label == "IF2RI" || label == "RIX" || (label == "IF2DH" && g.size() == 2);
    if (intercross && !kept) {
        throw simu_shared::unread_design(g, _par_file,
                                         "a data file holds the intercross of doubled haploids (\"D I\") or of "
                                         "inbred lines (nine or more \"F\", then \"I\") only");
    }
    // A label of generation steps is read one step a letter, up to a bound.
    const bool named = label == "DH" || label == "F2" || label == "B1" || label == "B2" || label == "RI" || kept;
    // The bound concerns labels spelled step by step. Twelve "F" on a plant are labelled RI and
    // pass whatever the bound is.
    if (!named && g.size() > data_creator::MAX_GENERATIONS) {
        throw simu_shared::unread_design(g, _par_file,
                                         "a data file holds at most " + std::to_string(data_creator::MAX_GENERATIONS) +
                                             " generations");
    }
}

// Turns the cross path into the population name of the data file. A single step has a fixed name;
// longer paths are spelled step by step, as "FFF" or "FB1", and the tests at the end replace that
// spelling for inbred lines and their intercrosses. An intercross adds no letter of its own, so a
// path that matches none of these tests loses it from the label; refuse_unread_design rejects such
// paths before writing.
std::string cross_simu::popu_label() const {
    // An "S" generation is bred by selfing, as "F" is, and is written as one.
    std::vector<long> g = _gen_code;
    // Done on a copy, so _gen_code keeps the difference, while the tests below count "S" and "F"
    // steps alike.
    for (long& c : g) c = c == 10 ? 0 : c;
    if (g.size() == 1) {
        switch (g[0]) {
            case -1: return "DH";
            case 0: return "F2";
            case 1: return "B1";
            case 2: return "B2";
            default: return "";
        }
    }
    std::string label;
    for (long c : g) {
        switch (c) {
            case -1: label += "D"; break;
            case 0: label += "F"; break;
            case 1: label += "B1"; break;
            case 2: label += "B2"; break;
            case 3: label += "B3"; break;
            case 4: label += "B4"; break;
            default: break;
        }
    }
    // Eight selfings are still spelled "FFFFFFFF"; the ninth turns the label into RI, except for
    // silkworm.
    const bool inbred = _organism != 0 && g.size() >= 9 && all_codes(g, 0);
    if (inbred) label = "RI";
    // More than nine steps with the intercross last means at least nine selfings before it. The
    // last progeny number is the number of partners wanted per line in OutBreed: 1 gives IF2RI,
    // more give RIX.
    if (g.size() > 9 && g.back() == 5 && all_codes(g, 0, g.size() - 1)) {
        label = _progeny_num.back() > 1 ? "RIX" : "IF2RI";
    }
    if (g.size() >= 2 && g[0] == -1 && g[1] == 5) label = "IF2DH";
    return label;
}

// Writes the header, the marker table and the observations. RIX differs from all other
// populations: its table holds the parental lines, one per row, and its individuals are named by
// their cross, while the others have one row per marker and one column per individual.
void cross_simu::output_data(std::ostream& out, long precision) const {
    // Every generation of this simulator is bred by selfing, S steps
    // included: its lines are selfed lines (the readers take "animal" for
    // sib-mated ones).
    out << (_organism == 0 ? "_Organism\tsilkworm\n" : "_Organism\tplant\n");
    out << "_MultiwayCross\t2\n";
    const std::string label = popu_label();
    const bool rix = label == "RIX";
    out << "_Population\t" << label;
    if (_tri_num > 0) out << "\tT\t3D";
    out << "\n";
    if (rix && _progeny_num.back() > 4) out << "_PaternalEffects yes\n_MaternalEffects yes\n";
    // This count has to agree with the marker table below: the number of line rows for RIX, the
    // number of individual columns otherwise.
    out << "_Genotypes\t" << (rix ? static_cast<long>(_geno_lines.size()) : _popu_size) << "\n";
    out << "_Observations\t" << _obs_num << "\n";
    out << "_Environments\t" << (_env_num > 1 ? "yes" : "no") << "\n";
    out << (_rep_num > 1 ? "_Replications\tyes\tB\n" : "_Replications\tno\n");
    out << "_TraitNumber\t1\n";
    out << "_TotalMarker\t" << _ttl_mk_num << "\tS\n";
    out << "_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D\n\n";
    out << "*MarkerBegin*\n";

    // Loci of chromosome c that carry a QTL, which the marker rows skip.
    auto QTL_locus = [this](long c, long m) {
        // _QTL_chr counts chromosomes from 1 and c from 0, hence the c + 1. A QTL has a locus of
        // its own in the haplotypes, beside the markers.
        for (long q = 0; q < _QTL_num; ++q) {
            if (_QTL_chr[q] == c + 1 && _QTL_locus[q] == m) return true;
        }
        return false;
    };
    if (rix) {
        // One row per line, so the header names the markers.
        out << "#ind\t";
        for (const std::string& name : _mk_name) out << name << "\t";
        out << ";\n";
        for (std::size_t l = 0; l < _geno_lines.size(); ++l) {
            // Lines are numbered from 1, as in the names OutBreed builds, so "1x3" refers to rows
            // 1 and 3 of this table.
            out << l + 1 << "\t";
            const genome& line = _geno_lines[l];
            for (std::size_t c = 0; c < line.size(); ++c) {
                // One haplotype stands for the whole line; a locus that is still heterozygous gets
                // the letter of this strand.
                const haplotype& h = line[c][0];
                for (std::size_t m = 0; m < h.size(); ++m) {
                    if (QTL_locus(static_cast<long>(c), static_cast<long>(m))) continue;
                    if (h[m] == 0) out << "A\t";
                    if (h[m] == 1) out << "B\t";
                }
            }
            out << ";\n";
        }
    } else {
        out << "#MK\t";
        for (long i = 1; i <= _popu_size; ++i) out << i << "\t";
        out << ";\n";
        if (!_popu.empty()) {
            std::string row;
            // Runs over the marker names of all chromosomes and advances only when a row is
            // written. Skipping a QTL locus without advancing keeps names and genotypes in step.
            long k = 0;
            const genome& first = _popu[0];
            for (std::size_t c = 0; c < first.size(); ++c) {
                for (std::size_t m = 0; m < first[c][0].size(); ++m) {
                    if (QTL_locus(static_cast<long>(c), static_cast<long>(m))) continue;
                    row.assign(_mk_name[static_cast<std::size_t>(k++)]);
                    row += '\t';
                    for (const genome& ind : _popu) {
                        const long a0 = ind[c][0][m], a1 = ind[c][1][m];
                        // Alleles 0 and 1 come from P1 and P2. The two heterozygous orders are not
                        // told apart: 0/1 and 1/0 both become H.
                        row += a0 == 0 && a1 == 0 ? 'A' : (a0 == 1 && a1 == 1 ? 'B' : 'H');
                        row += '\t';
                    }
                    row += ";\n";
                    out << row;
                }
            }
        }
    }
    out << "*MarkerEnd*\n\n";
    // Every population but RIX passes this empty list in place of names. Being const like
    // _indi_name in this method, it lets the choice below refer to either vector without a copy.
    static const std::vector<std::string> numbered;
    simu_output::write_traits(out, {_env_num, _rep_num, _obs_num, _env_indx, _rep_indx, _indi_indx, _pheno},
                              rix ? _indi_name : numbered, precision);
}

void cross_simu::output_exp_des_eff(std::ostream& out, long) const {
    simu_output::write_design_effects(out, _env_num, _rep_num, _env_eff, _rep_eff);
}

// Writes the true effects beside their relative contributions, always with four decimals. The
// effect rows of gnrt_QTL_rand_eff and the shares of CalcuCtrbu must be filled before. The pair
// and triplet tables appear only if the model has any.
void cross_simu::output_QTL_eff(std::ostream& out, long) const {
    const long E = _env_num;
    // With two environments the prefix "AE" gives the headings AE1, AE2 and R.C., so each group of
    // rows below must write E values and then one share.
    auto env_heads = [&out, E](const char* prefix) {
        for (long e = 1; e <= E; ++e) out << cell(prefix + std::to_string(e), 10);
        out << cell("R.C.", 10);
    };
    auto values = [&out](const std::vector<double>& row) {
        for (double v : row) out << cell(fixed(v, 4), 10);
    };
    auto v4 = [](double v) { return cell(fixed(v, 4), 10); };

    out << "_QTL_info_start\n";
    out << cell("QTL", 10) << cell("Interval", 20) << cell("Site(cM)", 10) << cell("A", 10) << cell("R.C.", 10)
        << cell("D", 10) << cell("R.C.", 10);
    // The same test guards the headings and the rows. Changing one without the other would shift
    // the columns.
    if (E > 1) {
        env_heads("AE");
        env_heads("DE");
    }
    out << "\n";
    for (long q = 0; q < _QTL_num; ++q) {
        const long c = _QTL_chr[q], k = _QTL_itvl[q];
        // Marker names lie in one list over all chromosomes, so the markers of the earlier ones
        // are counted first. With 5 markers on chromosome 1, interval 3 of chromosome 2 has before
        // = 5 and is flanked by entries 7 and 8, the third and fourth markers of that chromosome.
        long before = 0;
        for (long j = 0; j + 1 < c; ++j) before += _mk_num[j];
        const std::string flank = _mk_name[before + k - 1] + "-" + _mk_name[before + k];
        out << cell(std::to_string(c) + "-" + std::to_string(k), 10) << cell(flank, 20)
            << cell(fixed(_QTL_pos[q], 2), 10) << v4(_A[q]) << v4(_RC_A[q]) << v4(_D[q]) << v4(_RC_D[q]);
        if (E > 1) {
            values(_AE[q]);
            out << v4(_RC_AE[q]);
            values(_DE[q]);
            out << v4(_RC_DE[q]);
        }
        out << "\n";
    }
    out << "_QTL_info_end\n";

    if (_epi_num > 0) {
        out << "\n_epistasis_info_start\n";
        out << cell("QTL_i", 10) << cell("QTL_j", 10);
        for (const char* h : {"AA", "AD", "DA", "DD"}) out << cell(h, 10) << cell("R.C.", 10);
        if (E > 1) {
            // The rows below must keep this order of AAE, ADE, DAE, DDE, as nothing but position
            // links a value to its heading.
            for (const char* h : {"AAE", "ADE", "DAE", "DDE"}) env_heads(h);
        }
        out << "\n";
        for (long p = 0; p < _epi_num; ++p) {
            out << cell(_epi_QTL_i[p], 10) << cell(_epi_QTL_j[p], 10) << v4(_AA[p]) << v4(_RC_AA[p]) << v4(_AD[p])
                << v4(_RC_AD[p]) << v4(_DA[p]) << v4(_RC_DA[p]) << v4(_DD[p]) << v4(_RC_DD[p]);
            if (E > 1) {
                values(_AAE[p]);
                out << v4(_RC_AAE[p]);
                values(_ADE[p]);
                out << v4(_RC_ADE[p]);
                values(_DAE[p]);
                out << v4(_RC_DAE[p]);
                values(_DDE[p]);
                out << v4(_RC_DDE[p]);
            }
            out << "\n";
        }
        out << "_epistasis_info_end\n";
    }

    if (_tri_num > 0) {
        out << "\n_triplet_interaction_info_start\n";
        out << cell("QTL_i", 10) << cell("QTL_j", 10) << cell("QTL_k", 10) << cell("AAA", 10) << cell("R.C.", 10)
            << cell("DDD", 10) << cell("R.C.", 10);
        if (E > 1) {
            env_heads("AAAE");
            env_heads("DDDE");
        }
        out << "\n";
        for (long t = 0; t < _tri_num; ++t) {
            out << cell(_tri_QTL_i[t], 10) << cell(_tri_QTL_j[t], 10) << cell(_tri_QTL_k[t], 10) << v4(_AAA[t])
                << v4(_RC_AAA[t]) << v4(_DDD[t]) << v4(_RC_DDD[t]);
            // A triplet row ends with the AAAE group and then the DDDE group, each closed by its
            // share, matching the headings above.
            if (E > 1) {
                values(_AAAE[t]);
                out << v4(_RC_AAAE[t]);
                values(_DDDE[t]);
                out << v4(_RC_DDDE[t]);
            }
            out << "\n";
        }
        out << "_triplet_interaction_info_end\n";
    }
}
