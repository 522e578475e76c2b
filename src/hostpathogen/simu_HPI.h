// Simulator of a host-pathogen experiment: a host population and a pathogen
// population, each bred and given QTL and epistasis by a two-parent
// simulator of its own, paired at random into host-isolate combinations, and
// host-by-pathogen QTL interactions (HPQI) between a host QTL and a pathogen
// QTL that act on the trait of each combination. Writes a map and a data
// file for each population and one file of true effects.
//
// The parameter-setting file names the five files first, then the design
// keys (read by both populations), the section word "_Host" with the host's
// population, map, QTL and epistasis sections, the section word
// "_Pathogen" with the pathogen's, "_HPC_Number" (the combination count) and
// the HPQI blocks after "_HPQI_Number". Both populations are simulated in
// one environment with one replication.
//
// Randomness: host breeding, pathogen breeding, pairing and the host's
// design effects advance g_seed in that order; the QTL- and HPQI-by-
// environment effects start from copies of g_seed (flag true) or from fixed
// seeds. Every member is public: the evaluators read a finished run.
#ifndef VARNEX_HOSTPATHOGEN_SIMU_HPI_H
#define VARNEX_HOSTPATHOGEN_SIMU_HPI_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/cross_simu.h"

class simu_HPI {
public:
    cross_simu _host;
    cross_simu _pathogen;
    std::string _host_map_file;
    std::string _pathogen_map_file;
    std::string _host_data_file;
    std::string _pathogen_data_file;
    std::string _QTL_eff_file;
    long _HPC_num = 0;  // combinations (observations) to generate
    long _HPQI_num = 0;
    std::vector<std::string> _HPQI_name;
    std::vector<std::string> _HPQI_QTL_H;
    std::vector<std::string> _HPQI_QTL_P;
    std::vector<double> _HPQI_eff;
    std::vector<double> _HPQI_RC;
    std::vector<double> _HPQIE_var;
    std::vector<double> _HPQIE_RC;
    std::vector<std::vector<double>> _HPQIE;  // [HPQI][environment]
    std::string _par_file;

    // The seed of the HPQI-by-environment effects of a run with flag false.
    static constexpr long HPIE_SEED = -25051949;

    simu_HPI();
    virtual ~simu_HPI();

    // Read, generate, mark the marker names, write the five files. flag:
    // x-environment effects from copies of g_seed (else fixed seeds); first:
    // the seed keyword is taken.
    void implement(const std::string& par, bool flag, bool first);

    // ---- parameter-setting file ----
    void read_para_file(const std::string& par, bool first);
    void read_file_name(std::istream& in);
    void read_PHI_info(std::istream& in);

    // ---- generation ----
    void gnrt_data(bool flag);
    void gnrt_gen_indx();
    void gnrt_HPIE(bool flag);
    void gnrt_obs();
    void CalcuCtrbu(double Vp);
    double CalcuVg();
    void modify_mk_name();
    // HPQI genotype code of individual i of s at its QTL q: +1 for two P1
    // alleles, -1 when the second is P2's, else 0.
    static double HPQI_code(const cross_simu& s, long i, long q);

    // ---- output ----
    // The five files, every one created before any is put in place: all or none.
    void output() const;
    // The text of a population's file of one kind under its head.
    std::string member_text(const char* contents, const cross_simu& member,
                            void (cross_simu::*write)(std::ostream&, long) const, const char* which) const;
    std::string QTL_eff_text() const;
    void output_HPQI_eff(std::ostream& os, long precision) const;
};

#endif
