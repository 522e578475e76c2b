// Readers of the two-trait SNP simulator: the parameter-setting file (a head
// of keys in free order that ends with the simulated map, then the QTL of both
// traits, then their epistatic pairs) and the genotype table on whose
// individuals the traits are simulated.
#include <algorithm>
#include <string>
#include <vector>

#include "common/InputText.h"
#include "common/StrFunc.h"
#include "simulation/cross_simu_MV.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::value_line;
using simu_text::whole;

namespace {

// Fills the simulator's members from two text files and refuses input that the later steps could
// not index. The parameter file goes first: its head fixes the number of environments, which sizes
// the effect vectors of the QTL, and the QTL names are then what the epistatic pairs refer to. The
// genotype file follows, because the number of observations and the final check of the QTL
// positions combine both files. Errors are thrown as text where they are found, and the two public
// readers pass them through InputText::rethrow_naming. Per-trait vectors have T entries, with
// trait 1 at index 0.
const long T = 2;  // traits

// The first T reals of a value line; names the key when there are fewer.
std::vector<double> per_trait(const std::vector<std::string>& v, const char* key) {
    // An empty result, not an error, lets each caller word its own message for a missing value.
    if (v.empty()) return {};
    if (static_cast<long>(v.size()) < T) {
        throw std::string("2 values needed after the key word \"") + key + "\", one per trait!";
    }
    std::vector<double> out;
    // Values beyond the first two are ignored: "0.1 0.2 0.3" gives 0.1 and 0.2.
    for (long t = 0; t < T; ++t) out.push_back(simu_text::real(v[t]));
    return out;
}

// A variance share: from 0 to 0.99999999, as the other simulators take them.
std::vector<double> shares(const std::vector<std::string>& v, const char* key) {
    const std::vector<double> out = per_trait(v, key);
    if (out.empty()) throw std::string("No value found after the key word \"") + key + "\"!";
    for (double x : out) {
        if (x < 0.0 || x > 0.99999999) throw std::string("Invalid value of \"") + key + "\"!";
    }
    return out;
}

// The two whole counts after a section keyword.
std::vector<long> two_counts(std::istream& in, const char* key, const std::string& none) {
    // An empty line throws the caller's text in none, while a single value gets the shared
    // message. Zero is a valid count and means that the trait has no blocks.
    const std::vector<std::string> v = value_line(in);
    if (v.empty()) throw none;
    if (static_cast<long>(v.size()) < T) {
        throw std::string("2 values needed after the key word \"") + key + "\", one per trait!";
    }
    std::vector<long> n;
    for (long t = 0; t < T; ++t) {
        n.push_back(whole(v[t]));
        if (n.back() < 0) throw std::string("Invalid value of \"") + key + "\"!";
    }
    return n;
}

// Traits count from 0 in the code and from 1 in messages, so t = 0 gives " of trait 1".
std::string trait_text(long t) { return " of trait " + S(t + 1); }

// A block key's value; names the key and the item.
const std::string& block_value(const std::vector<std::string>& w, const std::string& item) {
    // w[0] is the key and w[1] its value; later words are ignored. The result refers into w, so it
    // must be used or copied before the next line is read into w.
    if (w.size() < 2) throw "No value found after the key word \"" + w[0] + "\" of " + item + "!";
    return w[1];
}

// A block key's variance, not negative.
double block_variance(const std::vector<std::string>& w, const std::string& item) {
    const double v = simu_text::real(block_value(w, item));
    if (v < 0.0) throw "Invalid value of \"" + w[0] + "\" of " + item + "!";
    return v;
}

}  // namespace

// The three sections are read from one stream, and their order matters: read_QTL_VNK sizes its
// vectors by the _env_num of the head, and read_epistasis_VNK looks up names that read_QTL_VNK
// stored. The function-level try covers the whole body, so an error from any section passes
// through the handler below.
void cross_simu_MV::read_para_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "parameter setting file");
    if (!in.load()) throw "Can not open the parameter file \"" + path + "\"!";
    _par_file = path;
    read_head_VNK(in);
    read_QTL_VNK(in);
    read_epistasis_VNK(in);
} catch (...) {
    InputText::rethrow_naming(path, "parameter setting file");
}

void cross_simu_MV::read_head_VNK(InputText::InputFile& in) {
    // Keys in free order until the map is drawn. A key that another key's
    // value depends on must come first; one coming later is refused rather
    // than silently read for a value already taken.
    simu_shared::simu_map_keys map({_chr_num, _ttl_mk_num, _mk_num, _itvl_dst, _mk_name}, true);
    HeadSeen seen;
    std::string key;
    // Reading stops as soon as the map is complete. A required key standing after the map is
    // therefore never seen here, and the checks below report it as missing.
    while (!map.done() && simu_shared::next_key(in, key)) {
        // The readers are asked in turn, and the first that knows the key takes it.
        // read_design_key comes last and returns nothing, so a key unknown to all of them is
        // passed over without an error.
        if (map.read(in, key)) continue;
        if (read_file_key(in, key, seen)) continue;
        read_design_key(in, key, seen);
    }
    map.check_done();
    if (!seen.pheno) throw "Can not find the key word \"_pheno_file\"!";
    if (!seen.gen) throw "Can not find the key word \"_gen_file\"!";
    if (!seen.seed) throw "Can not find the key word \"_seed\"!";
    if (!seen.corr) throw "Can not find the key word \"_Corre_Coeff\"!";
    if (!seen.mean) throw "Can not find the key word \"_trait_mean\"!";
    if (!seen.ver) throw "Can not find the key word \"_V(Er)/Vp\"!";
    if (!seen.cross) throw "Can not find the key word \"_cross_information\"!";
    if (!seen.progeny) throw "Can not find the key word \"_progeny_number\"!";
    // The environment share may be left out only with fewer than two environments, where it is 0
    // for both traits. The sum below indexes all three share vectors, so they must be filled by
    // then.
    if (!seen.ven) {
        if (_env_num >= 2) throw "Can not find the key word \"_V(En)/Vp\"!";
        _VEn_ratios.assign(T, 0.0);
    }
    if (!seen.vrp) _VRp_ratios.assign(T, 0.0);
    // Each share has passed its own range check or is 0, so only the sum is still open: 0.3 + 0.3
    // + 0.4 = 1.0 is refused, 0.2 + 0.3 + 0.4 = 0.9 passes. The added 1e-12 keeps rounding from
    // refusing a sum that is just at the limit.
    for (long t = 0; t < T; ++t) {
        // Shares summing to 1 or more leave no room for the genetic variance.
        if (_VEn_ratios[t] + _VRp_ratios[t] + _VEr_ratios[t] > 0.99999999 + 1e-12) {
            throw "The shares \"_V(En)/Vp\", \"_V(Rp)/Vp\" and \"_V(Er)/Vp\"" + trait_text(t) +
                " must sum to less than 1!";
        }
    }
}

// Returns true when the key was one of these and its value has been taken, and false to let the
// caller try the next reader. The flags in seen are set only after a value was accepted.
bool cross_simu_MV::read_file_key(std::istream& in, const std::string& key, HeadSeen& seen) {
    if (key == "_PHENO_FILE") {
        if (!simu_text::quoted(simu_text::rest_of_line(in), _pheno_file)) {
            throw "No filename found after the key word \"_pheno_file\"!";
        }
        seen.pheno = true;
    } else if (key == "_GEN_FILE") {
        if (!simu_text::quoted(simu_text::rest_of_line(in), _map_file)) {
            throw "No filename found after the key word \"_gen_file\"!";
        }
        seen.gen = true;
    } else if (key == "_VNS_EFFECT_FILE") {
        // This file is optional: no flag is set, and read_head_VNK does not ask for it.
        if (!simu_text::quoted(simu_text::rest_of_line(in), _snp_eff_file)) {
            throw "No filename found after the key word \"_VNS_effect_file\"!";
        }
    } else if (key == "_SEED") {
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No value found after the key word \"_seed\"!";
        const long n = whole(v[0]);
        // The generator's modulus and beyond would keep it at 0 for ever.
        if (n < 1 || n >= 2147483647) throw "Invalid value of \"_seed\"!";
        // The seed is kept negated, so 12345 is stored as -12345. The range test above ensures
        // that the value fits an int.
        _seed = static_cast<int>(-n);
        seen.seed = true;
    } else {
        return false;
    }
    return true;
}

// Handles the keys whose values depend on each other. A number that decides how another value is
// read must come first, so a late one is refused: the environment number after its share, the
// replication number after its share, and the cross after the progeny counts.
void cross_simu_MV::read_design_key(std::istream& in, const std::string& key, HeadSeen& seen) {
    if (key == "_ENVIRONMENT_NUMBER") {
        if (seen.ven) throw "The key word \"_environment_number\" must stand before \"_V(En)/Vp\"!";
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No number found after the key word \"_environment_number\"!";
        _env_num = whole(v[0]);
        if (_env_num < 1) throw "Invalid value of \"_environment_number\"!";
        // Interaction effects are realised for two environments only;
        // further ones would get no genetic value and no phenotype rows.
        if (_env_num > 2) throw "Invalid value of \"_environment_number\": at most 2 environments!";
    } else if (key == "_REPLICATION_NUMBER") {
        if (seen.vrp) throw "The key word \"_replication_number\" must stand before \"_V(Rp)/Vp\"!";
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No number found after the key word \"_replication_number\"!";
        _rep_num = whole(v[0]);
        if (_rep_num < 1) throw "Invalid value of \"_replication_number\"!";
        // Replications would get no genetic value and no phenotype rows.
        if (_rep_num > 1) throw "Invalid value of \"_replication_number\": replications are not simulated!";
    } else if (key == "_V(EN)/VP") {
        const std::vector<std::string> v = value_line(in);
        // With one environment the line is still consumed, but its values are neither used nor
        // checked, and both traits get 0. The choice rests on _env_num as it stands at this
        // moment, hence the order enforced above.
        _VEn_ratios = _env_num >= 2 ? shares(v, "_V(En)/Vp") : std::vector<double>(T, 0.0);
        seen.ven = true;
    } else if (key == "_V(RP)/VP") {
        const std::vector<std::string> v = value_line(in);
        _VRp_ratios = _rep_num >= 2 ? shares(v, "_V(Rp)/Vp") : std::vector<double>(T, 0.0);
        seen.vrp = true;
    } else if (key == "_V(ER)/VP") {
        _VEr_ratios = shares(value_line(in), "_V(Er)/Vp");
        seen.ver = true;
    } else if (key == "_CORRE_COEFF") {
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No value found after the key word \"_Corre_Coeff\"!";
        _corr_coeff = simu_text::real(v[0]);
        seen.corr = true;
    } else if (key == "_TRAIT_MEAN") {
        // per_trait returns an empty vector for an empty line, which the next line turns into this
        // key's own error.
        _trait_means = per_trait(value_line(in), "_trait_mean");
        if (_trait_means.empty()) throw "No value found after the key word \"_trait_mean\"!";
        seen.mean = true;
    } else if (key == "_CROSS_INFORMATION") {
        if (seen.progeny) throw "The key word \"_cross_information\" must stand before \"_progeny_number\"!";
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No information found after the keyword \"_cross_information\"!";
        // Only the word "F" (code 0) and words starting with "I" (code 5) add a generation, in the
        // order written; other words are skipped. "F I" thus gives the codes 0 and 5.
        for (const std::string& w : v) {
            if (w == "F") {
                _gen_code.push_back(0);
            } else if (w[0] == 'I') {
                _gen_code.push_back(5);
            }
        }
        seen.cross = true;
    } else if (key == "_PROGENY_NUMBER") {
        if (!seen.cross) throw "The key word \"_cross_information\" must stand before \"_progeny_number\"!";
        // The number of generation codes is passed along, so _gen_code must be complete before
        // this call.
        simu_shared::read_progeny_num(value_line(in), _gen_code.size(), 1, _progeny_num, _popu_size);
        seen.progeny = true;
    }
}

// Reads the QTL count of each trait, then hands each "_VNS" block to read_QTL_block with its trait
// and its index. On return every vector of a trait has exactly as many entries as the count says,
// because a shortage ends in an exception.
void cross_simu_MV::read_QTL_VNK(InputText::InputFile& in) {
    // Whole lines, upper-cased; the first c1 blocks belong to trait 1, the
    // next c2 to trait 2.
    if (!in.goto_str("_VNS_NUMBER")) throw "Can not find the key word \"_VNS_number\" in parameter file!";
    const std::vector<long> nq =
        two_counts(in, "_VNS_number", "No value found after the key word \"_VNS_number\" in parameter file!");
    _trait_QTL_num = nq;
    _trait_QTL_name.assign(T, {});
    _trait_QTL_chr.assign(T, {});
    _trait_QTL_pos.assign(T, {});
    _trait_QTL_A.assign(T, {});
    _trait_QTL_D.assign(T, {});
    _trait_QTL_AE_var.assign(T, {});
    _trait_QTL_DE_var.assign(T, {});
    _trait_QTL_AE.assign(T, {});
    _trait_QTL_DE.assign(T, {});
    // Sized by the blocks the file holds: counts beyond them end in "Only ...".
    const long vns_held = simu_shared::blocks_ahead(in, "_VNS");
    for (long t = 0; t < T; ++t) {
        // The limit applies to each trait on its own, since either may own most of the blocks.
        // Counts of 2 and 3 with 5 blocks give sizes 2 and 3; a count of 1000000 with 5 blocks
        // allocates only 5 entries.
        const std::size_t n = static_cast<std::size_t>(std::min(nq[t], vns_held));
        _trait_QTL_chr[t].assign(n, 0);
        _trait_QTL_pos[t].assign(n, 0.0);
        _trait_QTL_A[t].assign(n, 0.0);
        _trait_QTL_D[t].assign(n, 0.0);
        _trait_QTL_AE_var[t].assign(n, 0.0);
        _trait_QTL_DE_var[t].assign(n, 0.0);
        // One effect per environment, starting at 0. The block reader fills only the variances,
        // not these effects.
        _trait_QTL_AE[t].assign(n, std::vector<double>(static_cast<std::size_t>(_env_num), 0.0));
        _trait_QTL_DE[t].assign(n, std::vector<double>(static_cast<std::size_t>(_env_num), 0.0));
    }
    std::vector<std::string> w;
    long got[T] = {0, 0};
    auto QTL_done = [&] { return got[0] == nq[0] && got[1] == nq[1]; };
    while (!QTL_done() && simu_shared::next_line(in, w)) {
        // Lines between blocks are skipped; those inside a block are consumed by read_QTL_block up
        // to its end key.
        if (w[0] != "_VNS") continue;
        // Trait 1 is filled before trait 2 gets anything. With counts 2 and 3, blocks 1 and 2
        // become entries 0 and 1 of trait 1, and blocks 3 to 5 become entries 0 to 2 of trait 2.
        const long t = got[0] < nq[0] ? 0 : 1;
        read_QTL_block(in, w, t, got[t]);
        ++got[t];
    }
    // With no QTL blocks to read, the next non-empty line still closes the
    // section (a count line of the next section on it is not seen).
    if (nq[0] == 0 && nq[1] == 0) simu_shared::next_line(in, w);
    // With counts 2 and 3 but only 4 blocks, trait 1 is complete and the message says that only 2
    // of the 3 QTL of trait 2 were found.
    for (long t = 0; t < T; ++t) {
        if (got[t] < nq[t]) {
            throw "Only " + S(got[t]) + " of the " + S(nq[t]) + " QTL" + trait_text(t) +
                " found after the key word \"_VNS_number\"!";
        }
    }
}

// On entry w holds the block's opening line; it is then reused for each line of the block. Keys
// may come in any order, unknown ones are ignored, and a repeated key overwrites the earlier
// value. Chromosome and SNP are required, while effects left out stay 0.
void cross_simu_MV::read_QTL_block(std::istream& in, std::vector<std::string>& w, long t, long q) {
    const bool GE = _env_num >= 2;
    if (w.size() < 2) {
        throw "No identifier found after the key word \"_VNS\" of the " + S(q + 1) + "th QTL" + trait_text(t) + "!";
    }
    // Names must be unique within a trait, because QTL_index returns the first match and a second
    // QTL of that name could not be reached. The same name may occur in both traits, as each has
    // its own list.
    if (simu_shared::known(_trait_QTL_name[t], w[1])) throw "Invalid serial number of the QTL " + S(q + 1) + "!";
    _trait_QTL_name[t].push_back(w[1]);
    // Built now, because the next line read replaces the name in w.
    const std::string item = "QTL " + w[1] + trait_text(t);
    bool has_chr = false, has_pos = false, closed = false;
    while (simu_shared::next_line(in, w)) {
        const std::string& k = w[0];
        if (k == "_VNS_END") {
            closed = true;
            break;
        }
        // A block without its end would take the next block's keys.
        if (k == "_VNS") throw "Can not find the key word \"_VNS_end\" of " + item + "!";
        if (k == "_IN_CHROMOSOME") {
            // Only the lower bound can be tested here. The number of chromosomes comes from the
            // genotype file, so check_QTL tests the upper one later.
            const long c = whole(block_value(w, item));
            if (c < 1) throw "Invalid number of \"_in_chromosome\" for " + item + "!";
            _trait_QTL_chr[t][q] = c;
            has_chr = true;
        } else if (k == "_SNP_SEQUENCE") {
            const long s = whole(block_value(w, item));
            if (s < 1) throw "Invalid number of \"_SNP_sequence\" for " + item + "!";
            // The position is the SNP's number within its chromosome, counted from 1. It is stored
            // as a double, and check_QTL converts it back to a whole number.
            _trait_QTL_pos[t][q] = static_cast<double>(s);
            has_pos = true;
        } else if (k == "_A_EFFECT") {
            _trait_QTL_A[t][q] = simu_text::real(block_value(w, item));
        } else if (k == "_D_EFFECT") {
            _trait_QTL_D[t][q] = simu_text::real(block_value(w, item));
        } else if (k == "_AE_VARIANCE" && GE) {
            _trait_QTL_AE_var[t][q] = block_variance(w, item);
        } else if (k == "_DE_VARIANCE" && GE) {
            _trait_QTL_DE_var[t][q] = block_variance(w, item);
        }
    }
    // Reached without the end key only when the input ran out inside the block.
    if (!closed) throw "Can not find the key word \"_VNS_end\" of " + item + "!";
    if (!has_chr) throw "Can not find the key word \"_in_chromosome\" of " + item + "!";
    if (!has_pos) throw "Can not find the key word \"_SNP_sequence\" of " + item + "!";
}

// Mirrors read_QTL_VNK for the pairs, except that the section is optional.
void cross_simu_MV::read_epistasis_VNK(InputText::InputFile& in) {
    // Assigned to the traits as the QTL are.
    _trait_epi_num.assign(T, 0);
    _trait_epi_name.assign(T, {});
    // The counts are cleared before the search, so a file without this section leaves zero pairs
    // and no error.
    _epi_num = 0;
    if (!in.goto_str("_EPISTASIS_NUMBER")) return;
    const std::vector<long> ne = two_counts(
        in, "_Epistasis_number", "No value found after the key word \"_Epistasis_number\" in parameter file!");
    _trait_epi_num = ne;
    _epi_num = ne[0];
    // The effect tables stay unassigned on this path, so code that reads them must check
    // _trait_epi_num first.
    if (ne[0] == 0 && ne[1] == 0) return;
    for (auto* v : {&_trait_epi_QTL_i, &_trait_epi_QTL_j}) v->assign(T, {});
    for (auto* v : {&_trait_epi_AA, &_trait_epi_AD, &_trait_epi_DA, &_trait_epi_DD, &_trait_epi_AAE_var,
                    &_trait_epi_ADE_var, &_trait_epi_DAE_var, &_trait_epi_DDE_var}) {
        v->assign(T, {});
    }
    for (auto* v : {&_trait_epi_AAE, &_trait_epi_ADE, &_trait_epi_DAE, &_trait_epi_DDE}) v->assign(T, {});
    const long epi_held = simu_shared::blocks_ahead(in, "_EPISTASIS");
    for (long t = 0; t < T; ++t) {
        // Limited by the blocks present, as for the QTL, so an oversized count fails with a
        // message and not in a huge allocation.
        const std::size_t n = static_cast<std::size_t>(std::min(ne[t], epi_held));
        // An empty name means "not given yet"; read_epistasis_block tests for it after the block
        // ends.
        _trait_epi_QTL_i[t].assign(n, "");
        _trait_epi_QTL_j[t].assign(n, "");
        for (auto* v : {&_trait_epi_AA, &_trait_epi_AD, &_trait_epi_DA, &_trait_epi_DD, &_trait_epi_AAE_var,
                        &_trait_epi_ADE_var, &_trait_epi_DAE_var, &_trait_epi_DDE_var}) {
            (*v)[t].assign(n, 0.0);
        }
        for (auto* v : {&_trait_epi_AAE, &_trait_epi_ADE, &_trait_epi_DAE, &_trait_epi_DDE}) {
            (*v)[t].assign(n, std::vector<double>(static_cast<std::size_t>(_env_num), 0.0));
        }
    }
    std::vector<std::string> w;
    long got_e[T] = {0, 0};
    auto epi_done = [&] { return got_e[0] == ne[0] && got_e[1] == ne[1]; };
    while (!epi_done() && simu_shared::next_line(in, w)) {
        if (w[0] != "_EPISTASIS") continue;
        // Same dealing as for the QTL: trait 1 takes blocks until its count is reached, then trait
        // 2.
        const long t = got_e[0] < ne[0] ? 0 : 1;
        read_epistasis_block(in, w, t, got_e[t]);
        ++got_e[t];
    }
    for (long t = 0; t < T; ++t) {
        if (got_e[t] < ne[t]) {
            throw "Only " + S(got_e[t]) + " of the " + S(ne[t]) + " epistatic pairs" + trait_text(t) +
                " found after the key word \"_Epistasis_number\"!";
        }
    }
}

// Fills entry p of trait t from the lines up to the end key, reusing w as read_QTL_block does.
// Both QTL names are required; effects and variances left out stay 0.
void cross_simu_MV::read_epistasis_block(std::istream& in, std::vector<std::string>& w, long t, long p) {
    const bool GE = _env_num >= 2;
    if (w.size() < 2) {
        throw "No identifier found after the key word \"_epistasis\" of the " + S(p + 1) + "th epistasis" +
            trait_text(t) + "!";
    }
    _trait_epi_name[t].push_back(w[1]);
    const std::string item = "epistasis " + w[1] + trait_text(t);
    bool closed = false;
    while (simu_shared::next_line(in, w)) {
        const std::string& k = w[0];
        if (k == "_EPISTASIS_END") {
            closed = true;
            break;
        }
        if (k == "_EPISTASIS") throw "Can not find the key word \"_epistasis_end\" of " + item + "!";
        if (k == "_VNS_I" || k == "_VNS_J") {
            // A pair of QTL that its trait does not have has no coefficients.
            const std::string& id = block_value(w, item);
            // The lookup covers only the pair's own trait, so a QTL listed for the other trait
            // alone is refused. It relies on the QTL section having been read already.
            if (QTL_index(t, id) < 0) {
                throw "The key word \"" + k + "\" of " + item + " names \"" + id + "\", no QTL" + trait_text(t) +
                    "!";
            }
            (k == "_VNS_I" ? _trait_epi_QTL_i : _trait_epi_QTL_j)[t][p] = id;
        } else if (k == "_AA_EFFECT") {
            _trait_epi_AA[t][p] = simu_text::real(block_value(w, item));
        } else if (k == "_AD_EFFECT") {
            _trait_epi_AD[t][p] = simu_text::real(block_value(w, item));
        } else if (k == "_DA_EFFECT") {
            _trait_epi_DA[t][p] = simu_text::real(block_value(w, item));
        } else if (k == "_DD_EFFECT") {
            _trait_epi_DD[t][p] = simu_text::real(block_value(w, item));
        } else if (GE && k == "_AAE_VARIANCE") {
            // As in the QTL blocks, the variances count only with two environments; otherwise the
            // key is ignored.
            _trait_epi_AAE_var[t][p] = block_variance(w, item);
        } else if (GE && k == "_ADE_VARIANCE") {
            _trait_epi_ADE_var[t][p] = block_variance(w, item);
        } else if (GE && k == "_DAE_VARIANCE") {
            _trait_epi_DAE_var[t][p] = block_variance(w, item);
        } else if (GE && k == "_DDE_VARIANCE") {
            _trait_epi_DDE_var[t][p] = block_variance(w, item);
        }
    }
    if (!closed) throw "Can not find the key word \"_epistasis_end\" of " + item + "!";
    if (_trait_epi_QTL_i[t][p].empty()) throw "Can not find the key word \"_VNS_i\" of " + item + "!";
    if (_trait_epi_QTL_j[t][p].empty()) throw "Can not find the key word \"_VNS_j\" of " + item + "!";
}

// Reads a header naming the individuals and then one line per SNP. Genotypes are collected per
// individual over all SNPs, then cut into chromosomes once the length of each is known. The
// vectors of SNPs and labels are appended to without being cleared, so the function expects them
// empty.
void cross_simu_MV::read_geno_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, "genotype file");
    if (!in.load()) throw "Can not open the genotype file \"" + path + "\"!";
    _geno_in = path;
    const std::string file = " of the genotype file \"" + path + "\"";
    _ttl_mk_num = 0;
    std::string line;
    std::vector<std::string> w;
    long line_no = 0;
    bool header = false;
    long N = 0;
    while (std::getline(in, line)) {
        ++line_no;
        w.clear();
        // Empty lines are skipped but already counted, so the line numbers in messages match the
        // file. Semicolons are separators here, so one ending a row does not become a genotype.
        if (StrFunc::split_string(line, w, " ,\t;\n\r") == 0) continue;
        if (!header) {
            // Only the three fixed titles are upper-cased, on a copy; the names of the individuals
            // keep their case. The minimum keeps the copy within a line of fewer than three words.
            std::vector<std::string> head(w.begin(), w.begin() + std::min<std::size_t>(3, w.size()));
            for (std::string& h : head) h = simu_text::upper(h);
            if (head.size() < 3 || head[0] != "SNP_ID" || head[1] != "CHR" || head[2] != "POS") {
                throw "Line " + S(line_no) + file + " must be the header \"SNP_ID CHR POS\" followed by the names " +
                    "of the individuals!";
            }
            // "SNP_ID CHR POS a b" has five words and gives N = 2.
            N = static_cast<long>(w.size()) - 3;
            if (N < 1) throw "No individual named in line " + S(line_no) + file + "!";
            _popu_size = N;
            _geno_indi_name.assign(w.begin() + 3, w.end());
            for (const std::string& n : _geno_indi_name) InputText::check_name(in, "genotype file", n);
            InputText::check_unique(in, _geno_indi_name, "individual");
            // One string per individual, which grows by one character per SNP, so _indi_geno[k][m]
            // is individual k at SNP m.
            _indi_geno.assign(static_cast<std::size_t>(N), std::string());
            header = true;
            continue;
        }
        // Surplus words are ignored; only a shortage is an error. The maximum below makes a line
        // of fewer than three words report 0 genotypes, not a negative number.
        if (static_cast<long>(w.size()) < 3 + N) {
            const long held = std::max(0L, static_cast<long>(w.size()) - 3);
            throw "Line " + S(line_no) + file + " holds " + S(held) + " genotypes for " + S(N) + " individuals!";
        }
        // The SNPs are dealt to the chromosomes in file order: a chromosome
        // met again after another one would take the other's SNPs.
        if (!_snp_chr.empty() && w[1] != _snp_chr.back() && simu_shared::known(_chr_label, w[1])) {
            throw "The SNPs of chromosome \"" + InputText::shown(w[1]) + "\" are not on consecutive lines (line " +
                S(line_no) + file + ")!";
        }
        _snp_id.push_back(w[0]);
        _snp_chr.push_back(w[1]);
        // A chromosome's number is its place in this list, not its label: if the labels "X" and
        // "3" appear in that order, "_in_chromosome" 1 means "X" and 2 means "3".
        if (!simu_shared::known(_chr_label, w[1])) _chr_label.push_back(w[1]);
        _snp_pos.push_back(w[2]);
        // Only the first character of each word is kept as the code.
        for (long k = 0; k < N; ++k) _indi_geno[k].push_back(w[3 + k][0]);
        ++_ttl_mk_num;
    }
    if (!header) throw "The genotype file \"" + path + "\" holds no header \"SNP_ID CHR POS\"!";
    if (_ttl_mk_num == 0) throw "No SNP found in the genotype file \"" + path + "\"!";

    // Uses the numbers from the parameter file, which must be read before: 200 individuals in 2
    // environments with 1 replication give 400 observations.
    _obs_num = _popu_size * _env_num * _rep_num;
    // From here on the chromosome and marker counts are those of the genotype file and replace the
    // ones read with the simulated map.
    _chr_num = static_cast<long>(_chr_label.size());
    _mk_num.assign(static_cast<std::size_t>(_chr_num), 0);
    // Grouped labels: each chromosome's SNPs are one run of lines.
    long c = 0;
    // A change of label moves on to the next chromosome: labels 1, 1, 1, 2, 2 give the counts {3,
    // 2}. This is correct only because scattered chromosomes were refused above.
    for (std::size_t s = 0; s < _snp_chr.size(); ++s) {
        if (_snp_chr[s] != _chr_label[c]) ++c;
        ++_mk_num[c];
    }
    _chr_geno.assign(static_cast<std::size_t>(_chr_num), {});
    // Position of the chromosome's first SNP in the full strings: with counts {3, 2}, the first
    // chromosome is cut from position 0 and the second from position 3.
    long first = 0;
    for (c = 0; c < _chr_num; ++c) {
        _chr_geno[c].resize(static_cast<std::size_t>(N));
        for (long k = 0; k < N; ++k) _chr_geno[c][k] = _indi_geno[k].substr(first, _mk_num[c]);
        first += _mk_num[c];
    }
    // Comes last because it needs the counts, the labels and the genotypes per chromosome.
    check_QTL();
} catch (...) {
    InputText::rethrow_naming(path, "genotype file");
}

// Returns the QTL's index within trait t, or -1 if the trait has no QTL of exactly that name.
long cross_simu_MV::QTL_index(long t, const std::string& name) const {
    const std::vector<std::string>& names = _trait_QTL_name[t];
    for (std::size_t q = 0; q < names.size(); ++q) {
        if (names[q] == name) return static_cast<long>(q);
    }
    return -1;
}

// Completes the checks that read_QTL_block had to leave open. Names and chromosomes can share the
// index q, because a finished read stores one name for every entry.
void cross_simu_MV::check_QTL() const {
    for (std::size_t t = 0; t < _trait_QTL_chr.size(); ++t) {
        for (std::size_t q = 0; q < _trait_QTL_chr[t].size(); ++q) {
            const std::string item = "QTL " + _trait_QTL_name[t][q] + trait_text(static_cast<long>(t));
            const long c = _trait_QTL_chr[t][q];
            // Must come before the lookups below, which use c - 1 as an index.
            if (c < 1 || c > _chr_num) {
                throw "Invalid number of \"_in_chromosome\" for " + item + ": the genotype file has " + S(_chr_num) +
                    " chromosome(s)!";
            }
            const long s = static_cast<long>(_trait_QTL_pos[t][q]);
            if (s < 1 || s > _mk_num[c - 1]) {
                throw "Invalid number of \"_SNP_sequence\" for " + item + ": chromosome " + _chr_label[c - 1] +
                    " of the genotype file has " + S(_mk_num[c - 1]) + " SNP(s)!";
            }
            // Frequencies are taken over the known codes: without one there are none.
            bool known = false;
            // Looks for one individual with a known code at this SNP. A QTL at SNP 3 of chromosome
            // 2 is read from _chr_geno[1], character 2 of each string.
            for (const std::string& codes : _chr_geno[c - 1]) known = known || codes[s - 1] != '.';
            if (!known) throw "The SNP of " + item + " has no known genotype (all are \".\")!";
        }
    }
}
