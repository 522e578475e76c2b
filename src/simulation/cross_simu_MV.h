// Simulator of two correlated traits on the individuals of a SNP genotype
// table. A parameter-setting file gives per-trait QTL placed on SNPs (additive
// and dominance effects, their x-environment variances), per-trait epistatic
// pairs of those QTL, variance shares, trait means and the correlation of the
// two traits' residuals. Each individual's genetic value comes from its codes
// at the QTL SNPs ("A" and "B" the homozygotes, "H" the heterozygote), the
// residuals are correlated normal pairs, and the run writes the genotype and
// phenotype files of the SNP algorithm (the phenotype file carries the second
// trait).
//
// From the base it takes the simulated map and the breeding of an F1
// population, whose genotypes it writes as an intermediate table in the layout
// that its own genotype reader takes. Only environments 1 and 2 carry
// interaction effects, so at most two environments and one replication are
// accepted.
//
// Randomness: the residuals come from the 32-bit normal generator restarted
// from minus "_SEED" on every run, so one genotype table and one parameter
// file always give the same phenotypes. One run per object.
#ifndef VARNEX_SIMULATION_CROSS_SIMU_MV_H
#define VARNEX_SIMULATION_CROSS_SIMU_MV_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/cross_simu.h"

namespace InputText {
class InputFile;
}

class cross_simu_MV : public virtual cross_simu {
public:
    std::vector<double> _trait_means;
    std::vector<std::string> _trait_names;
    std::vector<double> _Vp_trait;
    std::vector<double> _Vg_trait;
    // One row per observation (environment e, individual k: row e * N + k),
    // one value per trait.
    std::vector<std::vector<double>> _obs_val;
    int _seed = 0;
    double _corr_coeff = 0.0;
    std::vector<std::string> _chr_label;
    std::vector<double> _VEn_ratios, _VRp_ratios, _VEr_ratios;
    std::vector<double> _Ve_trait;
    // Codes by chromosome: chromosome x individual x SNP within it.
    std::vector<std::vector<std::string>> _chr_geno;
    // Codes in file order: individual x SNP.
    std::vector<std::string> _indi_geno;
    std::vector<std::string> _snp_chr;
    std::vector<std::string> _geno_indi_name;
    std::vector<std::string> _snp_id;
    std::vector<std::string> _snp_pos;
    std::vector<long> _trait_epi_num;
    std::vector<std::vector<std::string>> _trait_epi_name;
    // Frequencies of "A", "B" and "H": chromosome x SNP within it x 3.
    std::vector<std::vector<std::vector<double>>> _geno_freq;
    float _Ve_chol[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    // Run number of a repeated simulation: run n draws its residuals from
    // "_SEED" + n, so repeated runs on one table differ and any one of them
    // can be made again. 0 (a single run) takes "_SEED" itself.
    long _run_number = 0;

    cross_simu_MV();
    ~cross_simu_MV() override;

    using cross_simu::CalcuCtrbu;
    using cross_simu::CalcuVg;
    using cross_simu::gnrt_data;
    using cross_simu::implement;

    // One run: reads the parameter file, breeds, reads the genotype table
    // (the bred table itself when it is the "_GEN_FILE" path), simulates both
    // traits and writes the phenotype and genotype files, all or none. The
    // flags are not used.
    void implement(const std::string& par_file, const std::string& geno_file, bool, bool) override;
    void output() const override;
    // The table of realised environment effects ("EnvEffect.txt"), made when
    // the genetic variances are; kept until output() writes every file as one set.
    std::string _env_effect_text;
    // The bred population as a genotype table ("SNP_ID CHR POS" layout).
    void output_data(std::ostream& out, long precision) const override;

    // The generation steps after both files are read.
    void gnrt_data();
    void malloc_obs();
    // 0-based chromosome of a 0-based marker of the base's map counters.
    long LG(long marker) const;

    void read_para_file_VNK(const std::string& path);
    void read_geno_file_VNK(const std::string& path);

    void Calcu_Freq(std::vector<std::vector<std::vector<double>>>& freq) const;
    void CalcuVg(std::vector<double>& Vg);
    // The variance of the genetic values carried (over the observations,
    // before the residuals): the sum of the terms above leaves out how they
    // covary (a QTL's dominance with its pair's DD term, an unbalanced SNP's
    // A with its D).
    void realised_Vg(std::vector<double>& Vg) const;
    void gnrt_g_data();
    void CalcuCtrbu(std::vector<double>& Ve);
    void gnrt_e_data();

    // The additive (x) and dominance (z) coefficients of a code of a pair's
    // QTL; false for any code but "A", "B" and "H" (no epistatic value).
    static bool pair_coeff(char code, double& x, double& z);

private:
    // The parameter file's parts, in file order: the head of keys (file
    // names and seed, or the design), the QTL and their blocks, the
    // epistatic pairs and theirs. Each block reader starts on its block's
    // key line w and takes the lines to its end key.
    struct HeadSeen {
        bool pheno = false, gen = false, seed = false, ven = false, vrp = false, ver = false, corr = false,
             mean = false, cross = false, progeny = false;
    };
    void read_head_VNK(InputText::InputFile& in);
    // False when the key is none of the file names and seed.
    bool read_file_key(std::istream& in, const std::string& key, HeadSeen& seen);
    void read_design_key(std::istream& in, const std::string& key, HeadSeen& seen);
    void read_QTL_VNK(InputText::InputFile& in);
    void read_QTL_block(std::istream& in, std::vector<std::string>& w, long t, long q);
    void read_epistasis_VNK(InputText::InputFile& in);
    void read_epistasis_block(std::istream& in, std::vector<std::string>& w, long t, long p);
    // The file just read as the genotype table (never replaced before it is read).
    std::string _geno_in;
    // The codes of one individual at the QTL q of trait t.
    char QTL_code(long t, long q, long indi) const;
    // Index of QTL name in trait t's list.
    long QTL_index(long t, const std::string& name) const;
    // Refuses QTL placed outside the genotype table and QTL whose SNP has no
    // code; run once the table is read.
    void check_QTL() const;
    std::string env_effect_text() const;
    // "EnvEffect.txt" in the phenotype file's folder.
    std::string env_effect_path() const;
};

#endif
