/*
 * Parses the parts of the parameter file that the simulators have in common and supplies the
 * numeric steps built on them. The readers take one stream in turn, write through references into
 * the caller's members, and report bad input by throwing a text. Map settings come first, because
 * QTL places are checked against the interval lengths; place_loci then merges markers and QTL into
 * one row of loci, along which pick_one_chs draws gametes. Design settings feed gnrt_gen_indx and
 * gnrt_exp_rand_eff, which lay out the observations and draw their non-genetic part. Most random
 * draws advance the shared g_seed, while a simulated map uses a seed of its own.
 */
#include "simulation/simu_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/GenetFunc.h"
#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/StatFunc.h"
#include "common/StrFunc.h"
#include "data/data.h"
#include "simulation/simu_text.h"

using simu_text::S;
using simu_text::upper;
using simu_text::value_line;
using simu_text::whole;

namespace simu_shared {

namespace {

// Largest share of the phenotypic variance, and of the three shares summed.
constexpr double MAX_SHARE = 0.99999999;

// A share of the phenotypic variance from the first value of the line. Only
// its sign is checked here: in a null simulation (no genetic variance, which
// is known once the effects are read) it is a variance itself, and the bound
// of a share is checked when the phenotypes are drawn.
double read_share(std::istream& in, const char* none, const char* invalid) {
    const std::vector<std::string> v = value_line(in);
    if (v.empty()) throw none;
    const double x = simu_text::real(v[0]);
    // Written as a negated comparison so that NaN, for which x >= 0.0 is false, is refused too.
    if (!(x >= 0.0) || !std::isfinite(x)) throw invalid;
    return x;
}

// The shares of a model with genetic variance: each and their sum below 1.
void check_shares(double VEn_Vp, double VRp_Vp, double VEr_Vp) {
    // The single shares are tested before the sum, so that one excessive share is reported by its
    // own name.
    if (VEn_Vp > MAX_SHARE) throw "Invalid value of \"_V(En)/Vp\"!";
    if (VRp_Vp > MAX_SHARE) throw "Invalid value of \"_V(Rp)/Vp\"!";
    if (VEr_Vp > MAX_SHARE) throw "Invalid value of \"_V(Er)/Vp\"!";
    // Shares that sum to the bound in decimal may exceed it by a rounding.
    if (VEn_Vp + VRp_Vp + VEr_Vp > MAX_SHARE + 1e-12) {
        throw "Eror! _V(En)/Vp+_V(Rp)/Vp+_V(Er)/Vp must be less than 1.0!";
    }
}

// The numbering runs on across chromosomes: with 3 and 2 markers, the second chromosome starts at
// prefix4.
void name_markers(std::vector<std::string>& names, long total, const std::string& prefix) {
    names.clear();
    names.reserve(static_cast<std::size_t>(total));
    for (long k = 1; k <= total; ++k) names.push_back(prefix + S(k));
}

}  // namespace

// Gives the next word in upper case, which makes keywords case-insensitive. Values that no reader
// consumed come out as words too; the callers' loops pass over them because they match no keyword.
// False means the input is used up.
bool next_key(std::istream& in, std::string& key) {
    std::string word;
    while (in >> word) {
        // A comment is recognised at the start of a word only. The line end after that word is
        // still unread, so the skip stops at the end of the same line even for a lone "#".
        if (word[0] == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        key = upper(word);
        return true;
    }
    return false;
}

// The three names may come in any order. An empty on_organism makes "_ORGANISM" an ordinary
// unknown word.
void read_file_name(std::istream& in, std::string& map_file, std::string& data_file, std::string& eff_file,
                    const std::function<void(std::istream&)>& on_organism) {
    bool map = false, dat = false, eff = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_ORGANISM" && on_organism) {
            on_organism(in);
        } else if (key == "_MAP_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), map_file)) {
                throw "No filename after the key word \"_map_file\"!";
            }
            map = true;
        } else if (key == "_DATA_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), data_file)) {
                throw "No filename found after the key word \"_data_file\"!";
            }
            dat = true;
        } else if (key == "_QTL_EFFECT_FILE") {
            if (!simu_text::quoted(simu_text::rest_of_line(in), eff_file)) {
                throw "No filename found after the key word \"_QTL_effect_file\"!";
            }
            eff = true;
        }
        if (map && dat && eff) return;
    }
    // The input ended before all three were found; the first one missing in this order is named.
    if (!map) throw "Can not find the key word \"_map_file\"!";
    if (!dat) throw "Can not find the key word \"_data_file\"!";
    throw "Can not find the key word \"_QTL_effect_file\"!";
}

// Each thread has its own number, starting at 0. The reference lets a caller set it, which must
// happen before read_exp_des_info mixes it into the seed.
long& stream_index() {
    thread_local long stream = 0;
    return stream;
}

// Works from running totals, without the values themselves. For 1, 2, 3 the sum is 6 and the sum
// of squares 14, so the result is (14 - 36 / 3) / 2 = 1. Fewer than two values give 0 instead of a
// division by zero.
double sample_variance(double sum, double sum2, double n) {
    if (n < 2.0) return 0.0;
    const double v = (sum2 - sum * sum / n) / (n - 1.0);
    // Rounding can push the difference slightly below zero for nearly equal values; the result is
    // held at 0.
    return v > 0.0 ? v : 0.0;
}

long stream_seed(long seed, long stream) {
    // Stream 0 keeps the seed of the parameter file as it is.
    if (stream == 0) return seed;
    // SplitMix64 finaliser of the pair: neighbouring streams and seeds land
    // far apart in the generator's cycle.
    std::uint64_t z = static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(stream);
    // The mixing relies on unsigned 64-bit arithmetic, where overflow wraps by definition.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The remainder lies in 0 to 2147483645, so the result lies in 1 to 2147483646, the same range
    // that read_exp_des_info accepts for a seed.
    return static_cast<long>(z % 2147483646ULL) + 1;
}

// Some keywords depend on earlier ones: the sex flag must precede the environment number, the
// level counts their variance shares, and the outlier positions the outlier values. The optional
// keywords must stand before the last of the seven required ones, because the reader returns
// there.
void read_exp_des_info(std::istream& in, bool first_run, const design& d) {
    bool seed = false, env = false, rep = false, ven = false, vrp = false, ver = false, mean = false;
    std::string key;
    while (next_key(in, key)) {
        if (key == "_SEED") {
            seed = true;
            // On later runs the seed value is left unread and g_seed goes on from where the
            // previous run stopped. The keyword still counts as found, and its value is skipped as
            // an unknown word.
            if (first_run) {
                const std::vector<std::string> v = value_line(in);
                if (v.empty()) throw "No value found after the key word \"_seed\"!";
                const long s = whole(v[0]);
                // The generator's modulus and beyond would keep it at 0 for ever.
                if (s < 1 || s >= 2147483647) throw "Invalid value of \"_seed\"!";
                // The seed is stored negated, so g_seed starts between -2147483646 and -1.
                g_seed = -stream_seed(s, stream_index());
            }
        } else if (key == "_ENVIRONMENT_IS_SEX") {
            std::string word;
            // Any word other than "YES", in either case, switches the flag off.
            if (in >> word) d.env_is_sex = upper(word) == "YES";
        } else if (key == "_OUTLIER_POSITION") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_outlier_position\"!";
            // The upper limit of a position is the number of observations, not yet known here;
            // gnrt_exp_rand_eff checks the range.
            for (const auto& p : v) d.outlier_pos.push_back(whole(p));
        } else if (key == "_OUTLIER_VALUE") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_outlier_value\"!";
            // Values pair with positions by index, so the positions must have been read already
            // and be equal in number.
            if (v.size() != d.outlier_pos.size()) {
                throw "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!";
            }
            for (const auto& p : v) d.outlier_val.push_back(simu_text::real(p));
        } else if (key == "_ENVIRONMENT_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_environment_number\"!";
            d.env_num = whole(v[0]);
            if (d.env_num < 1) throw "Invalid value of \"_environment_number\"!";
            if (d.env_num > MAX_LEVELS) throw "Too many environments (at most " + S(MAX_LEVELS) + ")!";
            // Two sexes mean two levels, whatever valid number the line gives. This holds only if
            // the flag was read before this line.
            if (d.env_is_sex) d.env_num = 2;
            env = true;
        } else if (key == "_REPLICATION_NUMBER") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No number found after the key word \"_replication_number\"!";
            d.rep_num = whole(v[0]);
            if (d.rep_num < 1) throw "Invalid value of \"_replication_number\"!";
            if (d.rep_num > MAX_LEVELS) throw "Too many replications (at most " + S(MAX_LEVELS) + ")!";
            rep = true;
        } else if (key == "_V(EN)/VP") {
            // A factor with a single level has no variance: its share is set to 0 and the value on
            // the line is discarded unchecked.
            if (d.env_num >= 2) {
                d.VEn_Vp = read_share(in, "No value found after the key word \"_V(En)/Vp\"!",
                                      "Invalid value of \"_V(En)/Vp\"!");
            } else {
                simu_text::rest_of_line(in);
                d.VEn_Vp = 0.0;
            }
            ven = true;
        } else if (key == "_V(RP)/VP") {
            // Same rule as for the environments: one replication forces the share to 0.
            if (d.rep_num >= 2) {
                d.VRp_Vp = read_share(in, "No value found after the key word \"_V(Rp)/Vp\"!",
                                      "Invalid value of \"_V(Rp)/Vp\"!");
            } else {
                simu_text::rest_of_line(in);
                d.VRp_Vp = 0.0;
            }
            vrp = true;
        } else if (key == "_V(ER)/VP") {
            d.VEr_Vp =
                read_share(in, "No value found after the key word \"_V(Er)/Vp\"!", "Invalid value of \"_V(Er)/Vp\"!");
            ver = true;
        } else if (key == "_TRAIT_MEAN") {
            const std::vector<std::string> v = value_line(in);
            if (v.empty()) throw "No value found after the key word \"_trait_mean\"!";
            d.trait_mean = simu_text::real(v[0]);
            mean = true;
        }
        // All seven must be seen for this early return, even the shares of factors with one level.
        if (seed && env && rep && ven && vrp && ver && mean) return;
    }
    if (!seed) throw "Can not find the key word \"_seed\"!";
    if (!env) throw "Can not find the key word \"_environment_number\"!";
    if (!rep) throw "Can not find the key word \"_replication_number\"!";
    // At the end of the input, a missing share is an error only for a factor with two or more
    // levels.
    if (d.env_num >= 2 && !ven) throw "Can not find the key word \"_envrionment_variance\"!";
    if (d.rep_num >= 2 && !vrp) throw "Can not find the key word \"_replication_variance\"!";
    if (!ver) throw "Can not find the key word \"_residual_variance\"!";
    if (!mean) throw "Can not find the key word \"_trait_mean\"!";
}

// Returns the path of the map file that was read, or an empty string when the map was simulated,
// so the caller can tell the two apart. Either way the members in m describe the map afterwards.
std::string read_map_info(std::istream& in, const map_members& m, const std::string& file_prefix) {
    if (!StrFunc::goto_str(in, "_EXISTED_LINKAGE_MAP")) throw "Can not find the key word \"_existed_linkage_group\"!";
    const std::string rest = simu_text::rest_of_line(in);
    std::vector<std::string> pieces;
    StrFunc::split_string(rest, pieces, " ,\t;\n\r");
    if (pieces.empty()) throw "Can not find string after the key word \"_existed_linkage_group\"!";
    if (upper(pieces[0]) == "NO") {
        read_simu_map(in, m);
        return std::string();
    }
    std::string path;
    // The unsplit text is used here, since the splitting above would break a name that contains
    // spaces.
    if (!simu_text::quoted(rest, path)) throw "Invalid filename after the key word \"_existed_linkage_group\"!";
    read_real_map(path, m, file_prefix);
    return path;
}

// The numbers multiply up: 1 family with 1, 20 and 5 progeny gives a size of 100. The limit is
// tested after each factor, so the message names the generation that exceeds it. Values are
// appended to progeny, which is not cleared.
void read_progeny_num(const std::vector<std::string>& values, std::size_t codes, long families,
                      std::vector<long>& progeny, long& size) {
    if (values.empty()) throw "No population type found after the key word \"_progeny_number\"!";
    if (values.size() != codes) {
        throw "\"_cross_information\" and \"_progeny_number\" could not have different generation number!";
    }
    size = families;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const long n = whole(values[k]);
        const std::string th = S(static_cast<long>(k) + 1);
        if (n < 1) throw "The " + th + "th number after the keyword \"_progeny_number\" is invalid!";
        size *= n;  // at most 100000 * 2^31 here: no overflow
        if (size > 100000) throw "Too large population size in the " + th + "th generation!";
        progeny.push_back(n);
    }
}

// The flag concerns "_INTERVAL_DISTANCE" alone: when set, values beyond the number of chromosomes
// are dropped there instead of refused.
simu_map_keys::simu_map_keys(const map_members& m, bool extra_distances_ignored)
    : _m(m), _extra_ignored(extra_distances_ignored) {}

// Reads one whole number per chromosome. When values are missing, their count leads the message: 2
// values for 3 chromosomes give "1" followed by the text in absent.
std::vector<long> simu_map_keys::per_chromosome(std::istream& in, const char* key, const std::string& absent,
                                                const char* too_many, bool extra_ignored) const {
    // Every count of these lines is one per chromosome.
    if (!_chr) {
        throw std::string("The key word \"_chromosome_number\" must stand before \"") + key + "\"!";
    }
    std::vector<std::string> v = value_line(in);
    const long k = static_cast<long>(v.size());
    if (k < _m.chr_num) throw S(_m.chr_num - k) + absent;
    if (k > _m.chr_num) {
        if (!extra_ignored) throw too_many;
        // Cut before the conversion, so the ignored values need not even be numbers.
        v.resize(static_cast<std::size_t>(_m.chr_num));
    }
    std::vector<long> out;
    for (const auto& p : v) out.push_back(whole(p));
    return out;
}

// Handles one keyword and returns true, or returns false and leaves the stream alone so that the
// caller can treat the word itself. "_CHROMOSOME_NUMBER" has to come first and
// "_DISTANCE_VARIANCE" after the marker numbers and distances, because it draws the map.
bool simu_map_keys::read(std::istream& in, const std::string& key) {
    if (key == "_CHROMOSOME_NUMBER") {
        // The counts read after it were checked against the number before.
        if (_mk || _dst) {
            throw "The key word \"_chromosome_number\" must stand before \"_marker_number\" and "
                  "\"_interval_distance\"!";
        }
        const std::vector<std::string> v = value_line(in);
        if (v.empty()) throw "No number found after the key word \"_chromosome_number\"!";
        _m.chr_num = whole(v[0]);
        if (_m.chr_num < 1) throw "Invalid value of \"_chromosome_number\"!";
        if (_m.chr_num > MAX_LEVELS) throw "Too many chromosomes (at most " + S(MAX_LEVELS) + ")!";
        _chr = true;
    } else if (key == "_MARKER_NUMBER") {
        const std::vector<long> n =
            per_chromosome(in, "_marker_number", " number(s) absent after \"_marker_number\"!",
                           "Too many marker numbers specified after \"_marker_number\"!", false);
        // A chromosome without markers would be given -1 intervals.
        for (long x : n) {
            if (x < 1) throw "Invalid value of \"_marker_number\"!";
        }
        // Stored only after every count has passed the test above.
        _m.mk_per_chr = n;
        _m.mk_total = 0;
        for (long x : n) _m.mk_total += x;  // each at most 2^31 - 1: no overflow
        if (_m.mk_total > MAX_MARKERS) throw "Too many markers (at most " + S(MAX_MARKERS) + ")!";
        name_markers(_m.mk_name, _m.mk_total, "MK");
        _mk = true;
    } else if (key == "_INTERVAL_DISTANCE") {
        const std::vector<long> n =
            per_chromosome(in, "_interval_distance", " value(s) absent after \"_interval_distance\"!",
                           "Too many interval distances specified after \"_interval_distance\"!", _extra_ignored);
        // Only the upper limit is tested; gnrt_itvl_dst replaces draws that come out too small.
        for (long x : n) {
            if (x > MAX_INTERVAL_CM) {
                throw "Invalid value " + S(x) + " of \"_interval_distance\"" + InputText::where(in, "parameter file") +
                    ": a marker interval is at most 200 cM long!";
            }
        }
        _mean.assign(n.begin(), n.end());
        _dst = true;
    } else if (key == "_DISTANCE_VARIANCE") {
        const std::vector<long> n =
            per_chromosome(in, "_distance_variance", " value(s) absent after \"_distance_variance\"!",
                           "Too many interval distances specified after \"_distance_variance\"!", false);
        // The map is drawn here, so its other settings must be known.
        if (!_mk || !_dst) {
            throw "The key words \"_marker_number\" and \"_interval_distance\" must stand before "
                  "\"_distance_variance\"!";
        }
        for (long x : n) {
            if (x < 0) throw "Invalid value of \"_distance_variance\"!";
        }
        std::vector<double> variance(n.begin(), n.end());
        // The mean and variance of a chromosome apply to all its intervals, each of which is drawn
        // separately.
        gnrt_itvl_dst(_m.mk_per_chr, _mean, variance, _m.itvl_dst);
        for (std::size_t c = 0; c < _m.itvl_dst.size(); ++c) {
            // The means were checked before, but a large variance can still carry a single draw
            // past the limit.
            for (double d : _m.itvl_dst[c]) {
                if (d > MAX_INTERVAL_CM) {
                    throw "An interval of chromosome " + S(static_cast<long>(c) + 1) + " is drawn " + S(std::lround(d)) +
                        " cM long" + InputText::where(in, "parameter file") +
                        ": lower \"_distance_variance\", a marker interval is at most 200 cM long!";
                }
            }
        }
        _var = true;
    } else {
        return false;
    }
    return true;
}

void simu_map_keys::check_done() const {
    if (!_chr) throw "Can not find the key word \"_chromosome_number\"!";
    if (!_mk) throw "Can not find the key word \"_marker_number\"!";
    if (!_dst) throw "Can not find the key word \"_interval_distance\"!";
    if (!_var) throw "Can not find the key word \"_distance_variance\"!";
}

// Words that are no map keywords are passed over, so the result of read is not needed. If the
// input runs out first, check_done names the first keyword still missing.
void read_simu_map(std::istream& in, const map_members& m) {
    simu_map_keys keys(m, false);
    std::string key;
    while (next_key(in, key)) {
        keys.read(in, key);
        if (keys.done()) return;
    }
    keys.check_done();
}

void gnrt_itvl_dst(const std::vector<long>& mk_per_chr, const std::vector<double>& mean,
                   const std::vector<double>& var, matrix& itvl_dst) {
    const std::size_t C = mk_per_chr.size();
    if (mean.size() != C || var.size() != C) throw "Map settings mismatch the number of chromosomes!";
    // A fixed local seed: the same map settings give the same intervals in every run, whatever
    // "_SEED" says, and drawing the map does not advance g_seed.
    long seed = -2551949;
    itvl_dst.assign(C, std::vector<double>());
    for (std::size_t c = 0; c < C; ++c) {
        std::vector<double>& row = itvl_dst[c];
        // A chromosome of n markers has n - 1 intervals; a single marker asks for none.
        StatFunc::gasdev_seq(seed, row, mk_per_chr[c] - 1, mean[c], var[c]);
        for (double& d : row) {
            // A normal draw can be negative or nearly zero, which is no usable length. Values such
            // as -0.4 or 0.05 are replaced by a uniform draw between 1 and 10 cM.
            if (d < 0.1) d = StatFunc::UniformDev(1.0, 10.0, seed);
        }
    }
}

// Takes the structure and the distances of an existing map. The marker names are made here from
// the prefix and a running number, and the map object is freed on return, so everything needed is
// copied into m.
void read_real_map(const std::string& path, const map_members& m, const std::string& prefix) {
    std::unique_ptr<data> map(new data());
    map->read_map_file_VNK(path);
    m.chr_num = map->LG_num();
    m.mk_total = 0;
    m.itvl_dst.assign(static_cast<std::size_t>(m.chr_num), std::vector<double>());
    m.mk_per_chr.assign(static_cast<std::size_t>(m.chr_num), 0);
    for (long c = 0; c < m.chr_num; ++c) {
        m.mk_per_chr[c] = map->mk_num_per_LG(c);
        m.mk_total += m.mk_per_chr[c];
        // The count starts at 1 to give n - 1 distances for n markers; the distance for k = 0 is
        // not taken.
        for (long k = 1; k < m.mk_per_chr[c]; ++k) m.itvl_dst[c].push_back(map->M_dst(c, k));
    }
    name_markers(m.mk_name, m.mk_total, prefix);
}

// Splits the next line that has any words and skips blank ones. The line is put in upper case
// first, so identifiers such as q1 and Q1 are the same name to every reader that uses this.
bool next_line(std::istream& in, std::vector<std::string>& w) {
    std::string line;
    while (std::getline(in, line)) {
        StrFunc::to_upper(line);
        w.clear();
        if (StrFunc::split_string(line, w, " ,\t;\n\r") > 0) return true;
    }
    return false;
}

// Tells three cases apart: false when the keyword is absent, true with has_value false when its
// line is empty, and true with the number in n otherwise. Without a value n is 0.
bool section_count(std::istream& in, const char* key, bool& has_value, long& n) {
    if (!StrFunc::goto_str(in, key)) return false;
    const std::vector<std::string> v = simu_text::value_line(in);
    has_value = !v.empty();
    n = has_value ? whole(v[0]) : 0;
    return true;
}

// Counts the lines ahead whose first word is key without consuming them. The key must be given in
// upper case, as next_line returns its words that way.
long blocks_ahead(std::istream& in, const std::string& key) {
    const std::streampos at = in.tellg();
    long n = 0;
    std::vector<std::string> w;
    while (next_line(in, w)) n += w[0] == key;
    // Reading to the end leaves the stream in a failed state, in which seekg would do nothing; the
    // flags must be cleared first.
    in.clear();
    in.seekg(at);
    return n;
}

bool known(const std::vector<std::string>& names, const std::string& id) {
    return std::find(names.begin(), names.end(), id) != names.end();
}

// The section must exist and state at least one QTL; zero is refused.
long read_QTL_count(std::istream& in) {
    bool has_value = false;
    long n = 0;
    if (!section_count(in, "_QTL_NUMBER", has_value, n)) {
        throw "Can not find the key word \"_QTL_number\" in parameter file!";
    }
    if (!has_value) throw "No value found after the key word \"_QTL_number\" in parameter file!";
    if (n < 1) throw "Invalid value of \"_QTL_num\"!";
    return n;
}

// k is the 0-based number of the block, shown 1-based in the messages. The identifier is recorded
// at once, so a later block that repeats it is refused and epistasis blocks can refer to it.
std::string open_QTL_block(const std::vector<std::string>& w, long k, std::vector<std::string>& names) {
    if (w.size() < 2) throw "No identifier found after the key word \"_QTL\" of the " + S(k + 1) + "th QTL!";
    if (known(names, w[1])) throw "Invalid serial number of the QTL " + S(k + 1) + "!";
    names.push_back(w[1]);
    return w[1];
}

// Handles one line of a QTL block and returns false if its keyword does not concern the place. The
// order is chromosome, interval, distance, since each value is checked against the ones before it;
// a chromosome changed later would leave those checks meaningless.
bool read_QTL_place(const std::vector<std::string>& w, const std::string& id, long chr_num,
                    const std::vector<long>& mk_per_chr, const matrix& itvl_dst, QTL_place& p) {
    const std::string& key = w[0];
    const bool value = w.size() >= 2;
    if (key == "_IN_CHROMOSOME") {
        if (!value) throw "No value found after the key word \"_in_chromosome\" of QTL " + id + "!";
        // The interval and distance checks used the chromosome read before.
        if (p.has_itvl || p.has_dst) {
            throw "The key word \"_in_chromosome\" must stand before \"_marker_interval\" and \"_distance\" "
                  "in QTL " + id + "!";
        }
        const long c = whole(w[1]);
        if (c < 1 || c > chr_num) throw "Invalid number of \"_in_chromosome\" for QTL " + id + "!";
        p.chr = c;
        p.has_chr = true;
    } else if (key == "_MARKER_INTERVAL") {
        if (!value) throw "No number found after the key word \"_marker_interval\" of QTL " + id + "!";
        if (!p.has_chr || p.has_dst) {
            throw "The key word \"_marker_interval\" must stand after \"_in_chromosome\" and before "
                  "\"_distance\" in QTL " + id + "!";
        }
        const long i = whole(w[1]);
        // Intervals are numbered from 1 and there is one fewer than markers: with 5 markers, 1 to
        // 4 are valid.
        if (i < 1 || i > mk_per_chr[p.chr - 1] - 1) throw "Invalid number of \"_mark_interval\" for QTL " + id + "!";
        p.itvl = i;
        p.has_itvl = true;
    } else if (key == "_DISTANCE") {
        if (!value) throw "No value found after the key word \"_distance\" of QTL " + id + "!";
        if (!p.has_chr || !p.has_itvl) {
            throw "The key words \"_in_chromosome\" and \"_marker_interval\" must stand before "
                  "\"_distance\" in QTL " + id + "!";
        }
        const double d = simu_text::real(w[1]);
        const std::vector<double>& len = itvl_dst[p.chr - 1];
        // A QTL may sit on its left marker (distance 0) but must stay short of the right one. In
        // an interval of 10 cM, 9.5 is accepted and 10 refused, as that place belongs to the next
        // interval.
        if (d < 0.0 || d > len[p.itvl - 1] - 1e-8) {
            throw "The distance between QTL " + id + " and its left marker exceed the distance of the marker "
                  "interval!";
        }
        p.dst = d;
        p.has_dst = true;
    } else {
        return false;
    }
    return true;
}

// Ends a QTL block: checks that its place was given and computes its position on the chromosome.
// previous is the QTL read before, or null for the first one.
void close_QTL_place(const std::string& id, const matrix& itvl_dst, const QTL_place* previous, QTL_place& p) {
    if (!p.has_chr) throw "Can not find the key word \"_in_chromosome\" of QTL " + id + "!";
    if (!p.has_itvl) throw "Can not find the key word \"_marker_interval\" of QTL " + id + "!";
    const std::vector<double>& len = itvl_dst[p.chr - 1];
    double pos = p.dst;
    // Adds the full intervals to the left. With lengths 10, 12 and 8, a QTL in interval 3 at
    // distance 2.5 lies at 10 + 12 + 2.5 = 24.5 cM.
    for (long i = 0; i + 1 < p.itvl; ++i) pos += len[i];
    p.pos = pos;
    if (previous) {
        const QTL_place& q = *previous;
        // Compares chromosome first, then interval, then distance. After a QTL in interval 4 of
        // chromosome 2, one in interval 3 is refused even with a larger distance; two QTL at the
        // same place pass.
        const bool before = p.chr != q.chr ? p.chr < q.chr : p.itvl != q.itvl ? p.itvl < q.itvl : p.dst < q.dst;
        if (before) {
            throw "QTL " + id + " is out of map order: the QTL blocks must follow the map by chromosome, "
                  "marker interval and distance!";
        }
    }
}

// Works as open_QTL_block does, on a separate list of names, so an epistasis may share its name
// with a QTL.
std::string open_epi_block(const std::vector<std::string>& w, long k, std::vector<std::string>& names) {
    if (w.size() < 2) {
        throw "No identifier found after the key word \"_epistasis\" of the " + S(k + 1) + "th epistasis!";
    }
    if (known(names, w[1])) throw "Invalid name of epi " + S(k + 1) + "!";
    names.push_back(w[1]);
    return w[1];
}

// Handles the two lines that name the interacting QTL, in either order. Both must be in QTL_names,
// so the QTL section has to be read first. False leaves the line to the caller.
bool read_epi_QTL(const std::vector<std::string>& w, const std::string& id, const std::vector<std::string>& QTL_names,
                  std::string& qi, std::string& qj) {
    const bool value = w.size() >= 2;
    if (w[0] == "_QTL_I") {
        if (!value) throw "No QTL found after the key word \"_QTL_i\" of epitasis " + id + "!";
        if (!known(QTL_names, w[1])) throw "Invalid serial number QTL_i for epistasis " + id + "!";
        qi = w[1];
    } else if (w[0] == "_QTL_J") {
        if (!value) throw "No QTL serial number found after the key word \"_QTL_j\" of epitasis " + id + "!";
        if (!known(QTL_names, w[1])) throw "Invalid serial number QTL_j for epistasis " + id + "!";
        qj = w[1];
    } else {
        return false;
    }
    return true;
}

// An empty name means that its line was not met, so the caller must start each block with both
// strings empty.
void close_epi_QTL(const std::string& id, const std::string& qi, const std::string& qj) {
    if (qi.empty()) throw "Can not find the key word \"_QTL_i\" of epistasis " + id + "!";
    if (qj.empty()) throw "Can not find the key word \"_QTL_j\" of epistasis " + id + "!";
}

// Lines up markers and QTL as loci numbered from 0 on each chromosome; locus_r[c][j] is the
// recombination fraction between loci j and j + 1. Example: an interval of 20 cM with QTL at 5 and
// 12 becomes steps of 5, 7 and 8 cM. If it is the first interval, the QTL are loci 1 and 2 and the
// right marker is locus 3.
void place_loci(const std::vector<long>& mk_per_chr, const matrix& itvl_dst, const std::vector<long>& QTL_chr,
                const std::vector<long>& QTL_itvl, const std::vector<double>& QTL_dst, matrix& locus_r,
                std::vector<long>& QTL_locus) {
    const long C = static_cast<long>(mk_per_chr.size());
    const long Q = static_cast<long>(QTL_chr.size());
    locus_r.assign(static_cast<std::size_t>(C), std::vector<double>());
    QTL_locus.assign(static_cast<std::size_t>(Q), 0);
    long q = 0;
    for (long c = 0; c < C; ++c) {
        std::vector<double>& rf = locus_r[c];
        for (long k = 0; k + 1 < mk_per_chr[c]; ++k) {
            long last = -1;  // the QTL placed last in this interval
            // q moves forward only, which is why the QTL must be sorted by chromosome, interval
            // and distance.
            while (q < Q && QTL_chr[q] == c + 1 && QTL_itvl[q] == k + 1) {
                // Before the push, rf holds one step for each locus after the first, so its size
                // plus one is the index of the new locus.
                QTL_locus[q] = static_cast<long>(rf.size()) + 1;
                rf.push_back(GenetFunc::r(last >= 0 ? QTL_dst[q] - QTL_dst[last] : QTL_dst[q]));
                last = q++;
            }
            // The last step leads to the right marker, from the last QTL of the interval or,
            // without one, from the left marker.
            rf.push_back(GenetFunc::r(last >= 0 ? itvl_dst[c][k] - QTL_dst[last] : itvl_dst[c][k]));
        }
    }
    // QTL not met by the walk would have no locus and be taken for markers.
    if (q != Q) throw "The QTL are not in map order!";
}

// Draws one gamete from a pair of haplotypes. Both must have the same length L, and rf needs L - 1
// entries. out must be a vector other than the two in pair, because they are still read after it
// has been written.
void pick_one_chs(const chromosome& pair, const std::vector<double>& rf, bool no_co, haplotype& out) {
    const haplotype& h0 = pair[0];
    const haplotype& h1 = pair[1];
    const std::size_t L = h0.size();
    // Strand 0 after the exchanges: at every locus it holds the allele of the
    // haplotype that an even number of crossing-overs leaves it on; strand 1
    // holds the other one.
    out.assign(h0.begin(), h0.end());
    // Without crossing-over no draw is made per locus, so the gamete is one of the two haplotypes
    // unchanged and costs a single random number.
    if (L >= 2 && !no_co) {
        bool swapped = false;
        for (std::size_t k = 0; k + 1 < L; ++k) {
            const double u = StatFunc::UniformDev(0.0, 1.0, g_seed);
            // Each crossing-over flips the source for all loci that follow. With rf 0.1 and 0.3
            // and draws 0.05 and 0.6, the first step flips and the second does not: out takes h0
            // at locus 0 and h1 at loci 1 and 2.
            if (rf[k] > u) swapped = !swapped;
            out[k + 1] = swapped ? h1[k + 1] : h0[k + 1];
        }
    }
    // The two strands are equally likely to be passed on; this draw is made even when there was no
    // crossing-over.
    const double u = StatFunc::UniformDev(0.0, 1.0, g_seed);
    if (u >= 0.5) {
        // Where the two haplotypes differ, strand 1 holds the other allele.
        for (std::size_t k = 0; k < L; ++k) out[k] = out[k] == h0[k] ? h1[k] : h0[k];
    }
}

// Appends one entry per observation to the three parallel vectors and returns how many were added.
// Individuals vary fastest, then environments, then replications: 2 individuals in 2 environments
// give individuals 0 1 0 1 and environments 0 0 1 1. The vectors are not cleared, so a caller that
// starts afresh must empty them.
long gnrt_gen_indx(long indi, long env_num, long rep_num, bool env_is_sex, std::vector<long>& env_indx,
                   std::vector<long>& rep_indx, std::vector<long>& indi_indx) {
    // With sex as the environment, an individual is seen in one environment only, so the number of
    // environments does not multiply the observations.
    const long obs = env_is_sex ? indi * rep_num : indi * rep_num * env_num;
    env_indx.reserve(env_indx.size() + static_cast<std::size_t>(obs));
    rep_indx.reserve(rep_indx.size() + static_cast<std::size_t>(obs));
    indi_indx.reserve(indi_indx.size() + static_cast<std::size_t>(obs));
    for (long r = 0; r < rep_num; ++r) {
        if (env_is_sex) {
            for (long i = 0; i < indi; ++i) {
                // The sexes alternate by individual number, so an individual keeps its sex in all
                // replications.
                env_indx.push_back(i % env_num);
                rep_indx.push_back(r);
                indi_indx.push_back(i);
            }
        } else {
            for (long e = 0; e < env_num; ++e) {
                for (long i = 0; i < indi; ++i) {
                    env_indx.push_back(e);
                    rep_indx.push_back(r);
                    indi_indx.push_back(i);
                }
            }
        }
    }
    return obs;
}

// Fills the trait values with everything except the genetic part and returns the phenotypic
// variance used. The draws come in a fixed order, residuals, environments, replications; changing
// it would change the results for a given seed.
double gnrt_exp_rand_eff(double Vg, const exp_effects& x) {
    // A model without genetic variance (a null simulation) takes V(P) = 1:
    // the three ratios are then the variances themselves.
    if (Vg > 0.0) check_shares(x.VEn_Vp, x.VRp_Vp, x.VEr_Vp);
    // The genetic variance is what the three shares leave over. With Vg = 2 and shares 0.1, 0.1
    // and 0.3, V(P) is 2 / 0.5 = 4 and the residual variance 0.3 x 4 = 1.2. check_shares keeps the
    // divisor above zero.
    const double Vp = Vg > 0.0 ? Vg / (1.0 - x.VEn_Vp - x.VRp_Vp - x.VEr_Vp) : 1.0;
    // An empty population (a selection simulator's path past an intercross)
    // has no residual to draw.
    if (x.obs_num > 0) StatFunc::gasdev_seq(g_seed, x.pheno, x.obs_num, x.VEr_Vp * Vp);
    if (x.env_num > 1) {
        StatFunc::gasdev_seq(g_seed, x.env_eff, x.env_num, x.VEn_Vp * Vp);
    } else {
        // A single level gets one effect of 0 and uses up no random number.
        x.env_eff.assign(1, 0.0);
    }
    if (x.rep_num > 1) {
        StatFunc::gasdev_seq(g_seed, x.rep_eff, x.rep_num, x.VRp_Vp * Vp);
    } else {
        x.rep_eff.assign(1, 0.0);
    }
    for (long o = 0; o < x.obs_num; ++o) {
        // The value already holds the residual; the mean and the effects of its levels are added
        // to it.
        x.pheno[o] += x.trait_mean;
        if (x.env_num > 1) x.pheno[o] += x.env_eff[x.env_indx[o]];
        if (x.rep_num > 1) x.pheno[o] += x.rep_eff[x.rep_indx[o]];
    }
    for (std::size_t j = 0; j < x.outlier_pos.size(); ++j) {
        const long p = x.outlier_pos[j];
        if (p < 1 || p > x.obs_num) throw "The outlier position \"" + std::to_string(p) + "\" is invalid!";
        // Positions are 1-based and the outlier is added to the trait value, not put in its place:
        // position 3 with value 10 raises pheno[2] by 10.
        x.pheno[p - 1] += x.outlier_val[j];
    }
    return Vp;
}

}  // namespace simu_shared

// Builds the message and returns it; throwing is left to the caller. The codes are turned back
// into the words that read_gen_codes understands, so 0, 1, 10 reads "F B1 S".
std::string simu_shared::unread_design(const std::vector<long>& codes, const std::string& par_file,
                                       const std::string& reason) {
    std::string path;
    for (long c : codes) {
        if (!path.empty()) path += ' ';
        // Codes outside the named ones are written as B and their number, which suits the
        // backcrosses 1 to 4.
        path += c == -1 ? "D" : c == 0 ? "F" : c == 5 ? "I" : c == 10 ? "S" : "B" + std::to_string(c);
    }
    return "The cross information \"" + path + "\" of the parameter setting file \"" + par_file +
        "\" breeds a population that no data file can state: " + reason + "!";
}
