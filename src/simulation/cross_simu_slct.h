// Simulator of a two-parent population bred under phenotypic selection: every
// generation is bred, given trait values, and only its lowest, highest or
// both tails (by a ratio per generation) breed the next one. The individuals
// kept from the last generation are given trait values once more and written
// as the population, with the map and the true effects as the two-parent
// simulator writes them. No triplet interactions.
//
// The parameter-setting file is the two-parent simulator's, with
// "_SELECT_STYLE" (0 lowest, 1 both tails, any other value highest) after
// the experimental design and "_SELECT_RATIO" (one share per generation,
// 0 < r <= 1) beside the cross; the codes are F, B1 to B4, D and I (an
// intercross breeds nothing here).
#ifndef VARNEX_SIMULATION_CROSS_SIMU_SLCT_H
#define VARNEX_SIMULATION_CROSS_SIMU_SLCT_H

#include <iostream>
#include <string>
#include <vector>

#include "simulation/cross_simu.h"

class cross_simu_slct : public cross_simu {
public:
    long _slct_style = 0;
    std::vector<double> _slct_ratio;  // one per generation
    // The two genomes of the latest mating, which B3 and B4 backcross to.
    genome _last_mother;
    genome _last_father;
    // The individuals kept from the latest generation.
    std::vector<genome> _popu_parent;

    cross_simu_slct();
    ~cross_simu_slct() override;

    void read_para_file(const std::string& par_file, bool first_run) override;
    void gnrt_data(bool GE_by_seed) override;

    // The style scan: the value of "_SELECT_STYLE".
    void read_slct_style(std::istream& in);
    // "_CROSS_INFORMATION", "_PROGENY_NUMBER" and "_SELECT_RATIO".
    void read_popu_info(std::istream& in);
    // Breeds generation g from the kept individuals into _popu, which then
    // become the kept ones.
    void gnrt_popu(long g);
    // Keeps in _popu_parent the share of generation g that its ratio and the
    // style choose, on each individual's value in its last observation, in
    // individual order. Values equal to a cut point are dropped.
    void select_obs(long g);
};

// Console driver: the banner, then one simulation of the fixed parameter
// file "./Simudata/selection/QTLSimBCxFy_sl_par.1.txt".
void Simu_slct(std::ostream& out = std::cout);

#endif
