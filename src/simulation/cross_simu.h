// Simulator of an experimental population bred from two inbred parents P1 and
// P2 through their F1: reads a parameter-setting file, builds or reads a
// linkage map, breeds the population by simulated meiosis, composes one trait
// value per observation and writes a map file, a data file and a file of the
// true effects. The map and data files are in the system's own formats.
//
// Every member is public: the evaluators read a finished run's true effects,
// other simulators drive the readers, the breeding and the effect steps one by
// one, and derived simulators replace the virtual steps.
//
// Randomness: meiosis, residuals, environment and replication effects advance
// the global seed g_seed; the simulated map and (unless asked otherwise) the
// x-environment effects restart from fixed seeds, so the same file and seed
// give the same files. One run per object.
#ifndef VARNEX_SIMULATION_CROSS_SIMU_H
#define VARNEX_SIMULATION_CROSS_SIMU_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

class cross_simu {
public:
    // A haplotype holds one allele per locus (0 from P1, 1 from P2); a
    // chromosome exactly two haplotypes; a genome one pair per chromosome.
    using haplotype = std::vector<long>;
    using chromosome = std::vector<haplotype>;
    using genome = std::vector<chromosome>;
    using matrix = std::vector<std::vector<double>>;

    long _organism = 2;  // 0 silkworm, 1 drosophila, 2 any other organism
    bool _no_co_1 = false;  // no crossing-over in the first parent (drosophila)
    bool _no_co_2 = false;  // no crossing-over in the second parent (silkworm)
    std::string _map_file;
    std::string _data_file;
    std::string _QTL_eff_file;
    long _trait_num = 1;
    long _obs_num = 0;
    bool _env_is_sex = false;
    long _env_num = 1;
    long _rep_num = 1;
    std::vector<long> _env_indx;
    std::vector<long> _rep_indx;
    double _VEn_Vp = 0.0;
    double _VRp_Vp = 0.0;
    double _VEr_Vp = 0.0;
    double _trait_mean = 0.0;
    double _Vp = 0.0;
    std::vector<long> _outlier_pos;
    std::vector<double> _outlier_val;
    std::vector<long> _gen_code;  // -1 D, 0 F, 1..4 B1..B4, 5 I, 10 S
    std::vector<long> _progeny_num;
    long _popu_size = 0;
    long _chr_num = 0;
    long _ttl_mk_num = 0;
    std::vector<long> _mk_num;
    matrix _itvl_dst;
    std::vector<std::string> _mk_name;
    long _QTL_num = 0;
    std::vector<std::string> _QTL_name;
    std::vector<long> _QTL_chr;   // 1-based
    std::vector<long> _QTL_itvl;  // 1-based
    std::vector<double> _QTL_dst;
    std::vector<double> _QTL_pos;
    std::vector<double> _A;
    std::vector<double> _RC_A;
    std::vector<double> _D;
    std::vector<double> _RC_D;
    std::vector<double> _V_AE;
    matrix _AE;
    std::vector<double> _RC_AE;
    std::vector<double> _V_DE;
    matrix _DE;
    std::vector<double> _RC_DE;
    long _epi_num = 0;
    std::vector<std::string> _epi_name;
    std::vector<std::string> _epi_QTL_i;
    std::vector<std::string> _epi_QTL_j;
    std::vector<double> _AA, _RC_AA, _AD, _RC_AD, _DA, _RC_DA, _DD, _RC_DD;
    std::vector<double> _V_AAE;
    matrix _AAE;
    std::vector<double> _RC_AAE;
    std::vector<double> _V_ADE;
    matrix _ADE;
    std::vector<double> _RC_ADE;
    std::vector<double> _V_DAE;
    matrix _DAE;
    std::vector<double> _RC_DAE;
    std::vector<double> _V_DDE;
    matrix _DDE;
    std::vector<double> _RC_DDE;
    long _tri_num = 0;
    std::vector<std::string> _tri_name;
    std::vector<std::string> _tri_QTL_i, _tri_QTL_j, _tri_QTL_k;
    std::vector<double> _AAA, _RC_AAA;
    std::vector<double> _V_AAAE;
    matrix _AAAE;
    std::vector<double> _RC_AAAE;
    std::vector<double> _DDD, _RC_DDD;
    std::vector<double> _V_DDDE;
    matrix _DDDE;
    std::vector<double> _RC_DDDE;
    double _coef_A = 0.0;
    double _coef_D = 0.0;
    matrix _rf;
    std::vector<long> _QTL_locus;  // 0-based locus on its chromosome
    std::vector<double> _env_eff;
    std::vector<double> _rep_eff;
    genome _P1, _P2;
    genome _F1;
    std::vector<genome> _geno_lines;
    std::vector<genome> _popu;
    std::vector<long> _indi_indx;
    std::vector<double> _pheno;
    std::vector<std::string> _indi_name;
    std::vector<std::string> _mk_needed;
    // Paths and per-trait tables that only the two-trait SNP simulator fills:
    // QTL on SNPs (chromosome index, SNP number within it) and epistatic
    // pairs, the realised x-environment effects trait x item x environment.
    std::string _pheno_file;
    std::string _snp_eff_file;
    std::vector<long> _trait_QTL_num;
    std::vector<std::vector<std::string>> _trait_QTL_name;
    std::vector<std::vector<long>> _trait_QTL_chr;  // 1-based
    std::vector<std::vector<double>> _trait_QTL_pos;  // 1-based SNP number
    std::vector<std::vector<double>> _trait_QTL_A, _trait_QTL_D;
    std::vector<std::vector<double>> _trait_QTL_AE_var, _trait_QTL_DE_var;
    std::vector<matrix> _trait_QTL_AE, _trait_QTL_DE;
    std::vector<std::vector<std::string>> _trait_epi_QTL_i, _trait_epi_QTL_j;
    std::vector<std::vector<double>> _trait_epi_AA, _trait_epi_AD, _trait_epi_DA, _trait_epi_DD;
    std::vector<std::vector<double>> _trait_epi_AAE_var, _trait_epi_ADE_var, _trait_epi_DAE_var, _trait_epi_DDE_var;
    std::vector<matrix> _trait_epi_AAE, _trait_epi_ADE, _trait_epi_DAE, _trait_epi_DDE;
    matrix _phen_corr, _gene_corr, _env_corr, _rep_corr;
    // The files read (the parameter file, a given map file), which no result
    // file may replace.
    std::string _par_file;
    std::string _given_map;

    cross_simu();
    virtual ~cross_simu();

    // One whole run: read, breed and value, write.
    void implement(const std::string& par_file, bool GE_by_seed, bool first_run);
    // Entry of a two-trait simulator; nothing here.
    virtual void implement(const std::string& par_file, const std::string& geno_file, bool GE_by_seed,
                           bool first_run);
    virtual void gnrt_data(bool GE_by_seed);
    virtual void init_cross();
    virtual void gnrt_QTL_rand_eff(bool GE_by_seed);
    virtual void CalcuCtrbu(double Vp);
    virtual void output() const;
    virtual void output_data(std::ostream& out, long precision) const;
    virtual void output_QTL_eff(std::ostream& out, long precision) const;
    // Virtual so that a simulator with a reader of its own runs it from implement.
    virtual void read_para_file(const std::string& par_file, bool first_run);

    void malloc_obs();

    // Parameter-setting file, section by section on one forward stream.
    void read_file_name(std::istream& in);
    void read_exp_des_info(std::istream& in, bool first_run);
    void read_popu_info(std::istream& in);
    // The generation codes of a "_CROSS_INFORMATION" line appended to codes,
    // matched with case: F, B1 to B4, D, S (when with_S) and any word
    // beginning with I; other words add no generation.
    static void read_gen_codes(const std::vector<std::string>& values, bool with_S, std::vector<long>& codes);
    void read_mk_info();
    void read_map_info(std::istream& in);
    void read_simu_map(std::istream& in);
    void gnrt_itvl_dst(const std::vector<double>& mean, const std::vector<double>& var);
    void read_real_map(const std::string& path);
    void read_QTL_info(std::istream& in);
    void read_epi_info(std::istream& in);
    void read_tri_info(std::istream& in);

    // Meiosis and breeding.
    haplotype pick_one_chs(const chromosome& pair, long c, bool no_co) const;
    void cross(const genome& parent1, const genome& parent2, std::vector<genome>& out, long n) const;
    void DoubleHaploid(const genome& parent, std::vector<genome>& out, long n) const;
    void GiveBirth(const genome& parent1, const genome& parent2, long code, std::vector<genome>& out, long n,
                   genome& keep1, genome& keep2) const;
    void OutBreed(const std::vector<genome>& lines, long n, std::vector<std::string>& names);
    // Generation g of the cross path into out (replacing its contents).
    // Generation 0 mates the F1 with itself or a parent (B3 as B1, B4 as B2);
    // a later one mates every genome of parents in order, each giving the
    // generation's progeny number, B3 (B4) with the first (second) genome
    // recorded in mother (father). The genomes of the latest mating are
    // recorded there. A code without a breeding rule (the intercross) breeds
    // nothing and records nothing.
    void breed_generation(long g, const std::vector<genome>& parents, std::vector<genome>& out, genome& mother,
                          genome& father) const;
    void gnrt_popu();
    void gnrt_gen_indx();

    // Genetic values and phenotypes.
    void CalcuCoeff();
    double CalcuVg();
    void gnrt_exp_rand_eff(double Vg);

    // Output bodies.
    void output_map(std::ostream& out, long precision) const;
    void output_exp_des_eff(std::ostream& out, long precision) const;
    // The population label of the data file ("F2", "DH", "RIX", ...).
    std::string popu_label() const;
    // Refuses, before anything is bred, a cross path whose data file no
    // reader takes as the population bred.
    void refuse_unread_design() const;
};

#endif
