// Simulator of an experimental population bred from two, four or eight inbred
// founder lines: reads a parameter-setting file (files, design, cross, map,
// founder lines, marker informativeness, multi-allelic QTL and their AA
// epistasis), draws the founders' alleles at every marker and QTL, and breeds
// the population through a funnel or an intercross start followed by doubled
// haploids, selfing, sib mating and a final intercross.
//
// An allele is a positive decimal code whose digits are parent-line numbers
// (single digits 1 .. founders): a founder's own allele is its line number, an
// allele shared by several lines the concatenation of theirs (12 for lines 1
// and 2). A QTL's allele classes are such codes; every line is in exactly one.
//
// Every member is public: the evaluators read a finished run's true model.
//
// Randomness: meiosis draws from the global seed g_seed; the founders' marker
// alleles restart from -2551949 and the mates of an intercross from -25051949,
// so they are the same in every replicate. The alternation of informativeness
// code 2 is one process-wide flag. One run per object.
#ifndef VARNEX_SIMULATION_CROSS_SIMU_MT_H
#define VARNEX_SIMULATION_CROSS_SIMU_MT_H

#include <istream>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/simu_shared.h"

class cross_simu_MT {
public:
    using haplotype = simu_shared::haplotype;
    using chromosome = simu_shared::chromosome;
    using genome = simu_shared::genome;
    using matrix = simu_shared::matrix;
    using lmatrix = std::vector<std::vector<long>>;

    // Files and experimental design.
    std::string _map_file;
    std::string _data_file;
    std::string _QTL_eff_file;
    bool _env_is_sex = false;
    long _env_num = 1;
    long _rep_num = 1;
    double _VEn_ratio = 0.0;
    double _VRp_ratio = 0.0;
    double _VEr_ratio = 0.0;
    double _trait_mean = 0.0;
    std::vector<long> _outlier_pos;  // 1-based observations
    std::vector<double> _outlier_val;
    bool _AE_separate = false;
    bool _DE_separate = false;

    // Cross.
    long _founder_num = 0;           // 2, 4 or 8
    std::vector<long> _cross_info;   // per generation: -1 D, 0 F, 5 I, 10 S
    std::vector<long> _progeny_num;  // per generation
    bool _init_by_intercross = false;
    bool _no_recomb_1st = false;  // no reader sets them
    bool _no_recomb_2nd = false;
    long _indi_num = 0;  // the bound of the population while reading, its size after breeding

    // Map and founder lines.
    long _chr_num = 0;
    long _mk_num = 0;  // over all chromosomes
    std::vector<long> _mk_num_per_chr;
    matrix _itvl_dst;  // per chromosome, interval lengths in cM
    std::vector<std::string> _mk_name;
    std::vector<long> _parent_line;  // per founder
    long _line_num = 0;              // distinct parent lines
    long _mk_informative = 0;        // 1 .. 5

    // Multi-allelic QTL.
    long _QTL_num = 0;
    std::vector<std::string> _QTL_name;  // upper-cased
    std::vector<long> _QTL_chr;          // 1-based
    std::vector<long> _QTL_itvl;         // 1-based
    std::vector<double> _QTL_dst;        // cM from the interval's left marker
    std::vector<double> _QTL_pos;        // cM from the chromosome's first marker
    std::vector<long> _allele_num;
    lmatrix _allele_cat;  // per QTL, its class codes, by their smallest line
    matrix _A_eff;        // per QTL, one per class
    matrix _D_eff;        // per QTL, one per pair of classes
    std::vector<double> _A_var;
    std::vector<double> _D_var;
    matrix _QTL_AE_var, _QTL_AE_var_sep;  // per QTL; the list in use follows _AE_separate
    matrix _QTL_DE_var, _QTL_DE_var_sep;  // per QTL; the list in use follows _DE_separate

    // AA epistasis between multi-allelic QTL.
    long _epi_num = 0;
    std::vector<std::string> _epi_name;
    std::vector<std::string> _epi_QTL_i;
    std::vector<std::string> _epi_QTL_j;
    std::vector<long> _epi_AA_num;
    matrix _epi_AA;
    std::vector<double> _epi_AA_var;
    matrix _epi_AAE_var, _epi_AAE_var_sep;  // per pair; the list in use follows _AE_separate

    // Loci, founders and breeding.
    matrix _locus_r;                // per chromosome, recombination fraction between neighbouring loci
    std::vector<long> _QTL_locus;   // 0-based locus of each QTL on its chromosome
    std::vector<genome> _founder_geno;
    std::vector<genome> _F1_geno;   // F1 k = founder 2k x founder 2k + 1
    lmatrix _founder_cat;           // per QTL, the class of each founder
    lmatrix _cat_line_num;          // per QTL, the lines in each class
    std::vector<lmatrix> _D_cat;    // per QTL, the dominance index of each class pair
    std::vector<genome> _popu_geno;
    std::vector<genome> _base_sib;     // a full sib of each base individual when sib mating comes first
    std::vector<genome> _parent_geno;  // the parents of the last generation bred
    std::vector<std::string> _indi_name;

    // Observations.
    long _obs_num = 0;
    std::vector<long> _env_indx;
    std::vector<long> _rep_indx;
    std::vector<long> _indi_indx;
    std::vector<double> _pheno;
    std::vector<double> _gen_val;  // per observation, its genetic value (x-environment parts included)

    // Realised effects.
    matrix _A_value;             // per QTL, one per class (shared out over the class's lines)
    matrix _D_value;             // per QTL: 0 (homozygotes), then one per class pair
    bool _has_D_eff = false;     // some realised dominance effect is not 0
    std::vector<lmatrix> _epi_AA_cat;  // per pair, founder at QTL i x founder at QTL j: its AA class
    matrix _epi_AA_cnt;          // per pair, the founder pairs in each AA class
    matrix _epi_AA_value;        // per pair, one per AA class
    std::vector<matrix> _QTL_AE;  // per QTL, per class, per environment
    std::vector<matrix> _QTL_DE;  // per QTL, per dominance index (0: homozygotes), per environment
    std::vector<matrix> _epi_AAE; // per pair, per AA class, per environment
    std::vector<double> _env_eff;
    std::vector<double> _rep_eff;
    double _Vp = 0.0;

    // Genotype-class coefficients and relative contributions to Vp.
    matrix _hom_coef;  // per QTL, one per class
    matrix _het_coef;  // per QTL, one per class pair
    std::vector<double> _QTL_A_RC, _QTL_AE_RC, _QTL_D_RC, _QTL_DE_RC;
    std::vector<double> _epi_AA_RC, _epi_AAE_RC;
    // Per QTL its A, AE, D and DE part, then per pair its AA and AAE part:
    // the sum and the sum of squares over the observations.
    std::vector<double> _part_sum, _part_sum2;

    // Inputs that the result files must not overwrite.
    std::string _par_file;
    std::string _given_map;

    cross_simu_MT();
    virtual ~cross_simu_MT();

    // One whole simulation: reads the parameter file, breeds the population,
    // draws the effects and phenotypes and writes the map, data and
    // true-parameter files. draw_from_seed: the x-environment effects from
    // the running seed (else the same in every run); first: the file's seed
    // is taken.
    void implement(const std::string& parameter_file, bool draw_from_seed, bool first);
    // The steps of implement between reading and writing.
    void gnrt_data(bool draw_from_seed);
    // Refuses lines of every funnel order whose reading depends on the order.
    void refuse_funnel_mixture() const;
    // Refuses a cross path whose data file no reader takes as the design bred.
    void refuse_unread_design() const;

    // Parameter-setting file, section by section on one forward stream.
    void read_para_file(const std::string& file, bool first);
    void read_file_name(std::istream& in);
    void read_exp_des_info(std::istream& in, bool first);
    void read_popu_info(std::istream& in);
    void read_map_info(std::istream& in);
    void read_simu_map(std::istream& in);
    void read_real_map(const std::string& map_file);
    void gnrt_itvl_dst(const std::vector<double>& means, const std::vector<double>& variances);
    void read_other_info(std::istream& in);
    void read_QTL_info(std::istream& in);
    // Its steps for QTL q: the keys of its block up to "_QTL_end" (its
    // place, effects and variances; ae and de its x-environment variances),
    // its allele classes, then its effects' defaults and counts.
    struct QTLKeysSeen {
        bool amount = false, cat = false, a_eff = false, d_eff = false, d_var = false, d_avg = false;
        bool ae_given = false, de_given = false;
    };
    void read_QTL_keys(std::istream& in, long q, const std::string& id, simu_shared::QTL_place& place,
                       std::vector<double>& ae, std::vector<double>& de, QTLKeysSeen& seen);
    void settle_QTL_classes(long q, const std::string& id, const QTLKeysSeen& seen, const std::vector<long>& lines,
                            const std::set<long>& line_set);
    void check_QTL_effects(long q, const std::string& id, const QTLKeysSeen& seen);
    void read_epi_info(std::istream& in);

    // Allele classes of the QTL.
    void sort_QTL_category();
    void CalcuCommonQTL();
    void init_DomiMktype();

    // Loci, founder alleles, founders and F1, then the base population.
    void init_cross();
    void gnrt_G1_allele(std::vector<long>& alleles, long chromosome, long locus, long& seed, long informativeness);

    // Meiosis and breeding.
    haplotype pick_one_chs(const chromosome& pair, long chr, bool no_recombination) const;
    void cross(const genome& p1, const genome& p2, std::vector<genome>& offspring, long n) const;
    void DoubleHaploid(const genome& p, std::vector<genome>& offspring, long n) const;
    void GiveBirth(const genome& p1, const genome& p2, long code, std::vector<genome>& offspring, long n,
                   genome& last1, genome& last2) const;
    void OutBreed(std::vector<genome>& parents, long mates, std::vector<std::string>& names);
    void gnrt_F1();
    void gnrt_popu();

    void gnrt_gen_indx();
    void malloc_obs();

    // Realised effects (from the fixed seed -2551949) and, with the separate
    // switches, the per-class x-environment variances.
    void gnrt_fix_eff();
    void gnrt_rand_var();
    // Homozygote and heterozygote coefficients of every class from the cross
    // path (the genotype frequencies the design expects).
    void CalcuCoeff();
    // The x-environment effects and every observation's genetic value.
    void gnrt_QTL_rand_eff(bool draw_from_seed);
    // Its steps: the QTL's x-environment effects, the pairs', from one
    // stream of deviates; then the genetic values and their parts' sums.
    void draw_QTL_env_eff(long& seed);
    void draw_epi_env_eff(long& seed);
    void gnrt_gen_val();
    // The variance of the genetic values carried, and each part's share of Vp.
    double CalcuVg() const;
    void CalcuCtrbu(double Vp);
    // Residual, environment and replication effects (Vp from Vg), plus the
    // genetic values.
    void gnrt_exp_rand_eff(double Vg);

    // The map, data and true-parameter files.
    void output() const;
    void output_map(std::ostream& out, long precision) const;
    void output_data(std::ostream& out, long precision) const;
    void output_exp_des_eff(std::ostream& out, long precision) const;
    void output_QTL_eff(std::ostream& out, long precision) const;
    // Its two tables: the QTL's founder effects (and their environment
    // forms), the epistatic pairs'.
    void output_QTL_table(std::ostream& out) const;
    void output_epistasis_table(std::ostream& out) const;
    // The "_Population" label of the cross path.
    std::string popu_label() const;
    // 9 or more generations, all selfing or all sib mating.
    bool inbred_lines() const;

    // The founder (0-based) of every line digit 0 .. 9: the first founder of
    // that line, -1 for a line no founder has.
    static std::vector<long> founders_of_lines(const std::vector<long>& parent_line);

    // Clears the process-wide alternation of informativeness code 2, so that
    // a test starts where a fresh process would.
    static void reset_code2_toggle_for_test();

private:
    // One offspring of p1 x p2 appended to dest; the draws of cross(p1, p2, ., 1).
    void add_child(const genome& p1, const genome& p2, std::vector<genome>& dest) const;
    // One doubled haploid of p appended to dest.
    void add_DH(const genome& p, std::vector<genome>& dest) const;
};

#endif
