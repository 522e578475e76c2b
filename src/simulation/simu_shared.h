// Pieces that the two-parent and the multi-parent simulators share: the
// file-name and experimental-design sections of the parameter-setting file,
// the simulated or given map, the gamete of one chromosome and the numbering
// of the observations. Each works on the members a simulator hands it, so the
// two classes keep their own member names and layouts.
#ifndef VARNEX_SIMULATION_SIMU_SHARED_H
#define VARNEX_SIMULATION_SIMU_SHARED_H

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace simu_shared {

// Largest counts of a simulation: of chromosomes, environments and
// replications, and of markers in all. Beyond them the generated tables
// would not fit a machine's memory (a population holds at most 100000).
constexpr long MAX_LEVELS = 1000;
constexpr long MAX_MARKERS = 1000000;
// Longest marker interval, in cM, that the map file reader accepts: a map
// with a longer one could not be mapped.
constexpr double MAX_INTERVAL_CM = 200.0;

// One allele per locus; a chromosome holds exactly two haplotypes; a genome
// one chromosome per linkage group.
using haplotype = std::vector<long>;
using chromosome = std::vector<haplotype>;
using genome = std::vector<chromosome>;
using matrix = std::vector<std::vector<double>>;

// The next word of the stream, upper-cased; a word that begins with "#"
// hides the rest of its line. False at the end of the stream.
bool next_key(std::istream& in, std::string& key);

// "_MAP_FILE", "_DATA_FILE" and "_QTL_EFFECT_FILE" in any order; returns
// after the last of them. When on_organism is set, it reads the value of
// an "_ORGANISM" key met on the way; without it that key is an ordinary word.
void read_file_name(std::istream& in, std::string& map_file, std::string& data_file, std::string& eff_file,
                    const std::function<void(std::istream&)>& on_organism);

// The members of the experimental-design section.
struct design {
    bool& env_is_sex;
    std::vector<long>& outlier_pos;
    std::vector<double>& outlier_val;
    long& env_num;
    long& rep_num;
    double& VEn_Vp;
    double& VRp_Vp;
    double& VEr_Vp;
    double& trait_mean;
};
// The refusal of a cross path (codes -1 D, 0 F, 1 .. 4 B1 .. B4, 5 I, 10 S)
// whose population no data file can state: names the path and the parameter
// file, then the reason.
std::string unread_design(const std::vector<long>& codes, const std::string& par_file, const std::string& reason);

// The random stream of the simulation run on this thread: 0 for a lone run
// (the file's seed as written); an evaluator gives every replicate and
// population a stream of its own, so that none repeats another and each is
// the same whatever ran before it.
long& stream_index();
// While alive, the simulations of this thread draw from the given stream.
struct stream_scope {
    long kept;
    explicit stream_scope(long stream) : kept(stream_index()) { stream_index() = stream; }
    ~stream_scope() { stream_index() = kept; }
    stream_scope(const stream_scope&) = delete;
    stream_scope& operator=(const stream_scope&) = delete;
};
// Sample variance (divisor n - 1) from the sum and the sum of squares of n
// values; 0 below two values (and for a rounding below 0).
double sample_variance(double sum, double sum2, double n);

// The seed (1 .. 2^31 - 2) of a stream of a file's seed: the seed itself for
// stream 0, else a mix of the two.
long stream_seed(long seed, long stream);

// Seed (taken on the first run only, turned into the thread's stream), environments, replications, outliers,
// variance shares and trait mean; returns once all are read.
void read_exp_des_info(std::istream& in, bool first_run, const design& d);

// The values of "_PROGENY_NUMBER", one per generation code: each at least 1,
// their product times families (the first generation's families) at most
// 100000. Appends them to progeny and sets size to that product.
void read_progeny_num(const std::vector<std::string>& values, std::size_t codes, long families,
                      std::vector<long>& progeny, long& size);

// The members of a linkage map.
struct map_members {
    long& chr_num;
    long& mk_total;
    std::vector<long>& mk_per_chr;
    matrix& itvl_dst;
    std::vector<std::string>& mk_name;
};
// The map section: "_EXISTED_LINKAGE_MAP" followed by NO (any case) takes a
// simulated map from the keys that follow, else by a quoted map file name
// reads that file (markers named file_prefix followed by their number).
// Returns the path of the map file read, empty for a simulated map.
std::string read_map_info(std::istream& in, const map_members& m, const std::string& file_prefix);
// The keys of a simulated map; draws the interval lengths as soon as the
// last of them is read. Markers are named "MK1", "MK2", ...
void read_simu_map(std::istream& in, const map_members& m);
// The same keys one at a time, for a reader that meets them among keys of
// its own. "_CHROMOSOME_NUMBER" must come before the other three and the
// variances last (they draw the map). With extra_distances_ignored an
// "_INTERVAL_DISTANCE" line may hold more values than chromosomes.
class simu_map_keys {
public:
    simu_map_keys(const map_members& m, bool extra_distances_ignored);
    // Reads the value line of a map key; false for any other key.
    bool read(std::istream& in, const std::string& key);
    // All four read: the map is drawn.
    bool done() const { return _chr && _mk && _dst && _var; }
    // Throws the "Can not find" message of the first key not read.
    void check_done() const;

private:
    std::vector<long> per_chromosome(std::istream& in, const char* key, const std::string& absent,
                                     const char* too_many, bool extra_ignored) const;
    map_members _m;
    bool _extra_ignored;
    bool _chr = false, _mk = false, _dst = false, _var = false;
    std::vector<double> _mean;
};
// Interval lengths: per chromosome, markers - 1 normal deviates of the given
// mean and variance from the fixed seed -2551949, a length below 0.1
// replaced by a uniform draw between 1 and 10. Same inputs, same map.
void gnrt_itvl_dst(const std::vector<long>& mk_per_chr, const std::vector<double>& mean,
                   const std::vector<double>& var, matrix& itvl_dst);
// A map file of the system's own format; the markers are named prefix
// followed by their 1-based number over the whole genome.
void read_real_map(const std::string& path, const map_members& m, const std::string& prefix);

// The next non-empty line, upper-cased and split at blanks, commas, tabs
// and semicolons; false at the end of the stream.
bool next_line(std::istream& in, std::vector<std::string>& w);
// Searches for a section's count keyword: false when the stream ends first;
// else has_value tells whether its line holds a value and n is the first.
bool section_count(std::istream& in, const char* key, bool& has_value, long& n);
// The number of lines from the stream's place on whose first word is key
// (upper case); the stream is left where it was. A section sizes its tables
// by the blocks the file holds, never by the count it declares alone.
long blocks_ahead(std::istream& in, const std::string& key);
bool known(const std::vector<std::string>& names, const std::string& id);

// "_QTL_NUMBER" and its count (at least 1).
long read_QTL_count(std::istream& in);
// The name of the QTL block that line w opens (block k, from 0), refused
// when missing or taken by an earlier block; appended to names.
std::string open_QTL_block(const std::vector<std::string>& w, long k, std::vector<std::string>& names);

// Where a QTL block puts its QTL: "_IN_CHROMOSOME", then "_MARKER_INTERVAL",
// then "_DISTANCE" (each value checked against the map and the keys before).
struct QTL_place {
    long chr = 0;   // 1-based
    long itvl = 0;  // 1-based
    double dst = 0.0;
    double pos = 0.0;  // from the chromosome's first marker, set on closing
    bool has_chr = false, has_itvl = false, has_dst = false;
};
// Reads one of the three keys of the block line w into p; false for any
// other key. The messages name the QTL id.
bool read_QTL_place(const std::vector<std::string>& w, const std::string& id, long chr_num,
                    const std::vector<long>& mk_per_chr, const matrix& itvl_dst, QTL_place& p);
// At the end of a block: refuses a missing chromosome or interval, sets the
// position and refuses a QTL placed before the previous one (the meiosis
// places the QTL loci by walking the map once).
void close_QTL_place(const std::string& id, const matrix& itvl_dst, const QTL_place* previous, QTL_place& p);

// The name of the epistasis block that line w opens (block k, from 0),
// refused when missing or taken by an earlier block; appended to names.
std::string open_epi_block(const std::vector<std::string>& w, long k, std::vector<std::string>& names);
// "_QTL_I" or "_QTL_J" of pair id: the name of a QTL of QTL_names into qi or
// qj; false for other keys.
bool read_epi_QTL(const std::vector<std::string>& w, const std::string& id, const std::vector<std::string>& QTL_names,
                  std::string& qi, std::string& qj);
// At the end of pair block id: both QTL must be named.
void close_epi_QTL(const std::string& id, const std::string& qi, const std::string& qj);

// Loci of every chromosome, its markers and the QTL between them in map
// order: locus_r gets the recombination fraction between neighbouring loci
// (by the map function in force), QTL_locus the 0-based locus of each QTL
// on its chromosome. The QTL (1-based chromosome and interval) must be in
// map order; one that the walk does not meet is refused.
void place_loci(const std::vector<long>& mk_per_chr, const matrix& itvl_dst, const std::vector<long>& QTL_chr,
                const std::vector<long>& QTL_itvl, const std::vector<double>& QTL_dst, matrix& locus_r,
                std::vector<long>& QTL_locus);

// One gamete strand of a chromosome pair with the recombination fractions rf
// between neighbouring loci: one uniform draw from g_seed per interval (a
// crossing-over where the fraction exceeds it) unless no_co is set or there
// is a single locus, then one draw that picks strand 0 (below 0.5) or 1.
// out is overwritten; it may not alias the pair.
void pick_one_chs(const chromosome& pair, const std::vector<double>& rf, bool no_co, haplotype& out);

// The observations of indi individuals: replications outermost, then
// environments, then individuals; with env_is_sex one observation per
// individual and replication, the environment (sex) alternating over the
// individuals. Appends to the three lists and returns the observation count.
long gnrt_gen_indx(long indi, long env_num, long rep_num, bool env_is_sex, std::vector<long>& env_indx,
                   std::vector<long>& rep_indx, std::vector<long>& indi_indx);

// The design effects of one simulation and what they are drawn from.
struct exp_effects {
    double VEn_Vp, VRp_Vp, VEr_Vp, trait_mean;
    long obs_num, env_num, rep_num;
    const std::vector<long>& env_indx;
    const std::vector<long>& rep_indx;
    const std::vector<long>& outlier_pos;  // 1-based observations
    const std::vector<double>& outlier_val;
    std::vector<double>& pheno;
    std::vector<double>& env_eff;
    std::vector<double>& rep_eff;
};
// Vp = Vg / (1 - the three shares), or 1 when Vg is 0 (a null simulation:
// the shares are then the variances themselves, any value from 0 up; with
// Vg above 0 a share of 1 or more, or shares summing to 1 or more, are
// refused with the reader's messages); pheno becomes the residuals (variance
// VEr_Vp * Vp) plus the trait mean and, with several environments or
// replications, their effects; then the outliers are added. All deviates
// from g_seed, each set rescaled to mean 0 and the exact variance. Returns Vp.
double gnrt_exp_rand_eff(double Vg, const exp_effects& x);

}  // namespace simu_shared

#endif
