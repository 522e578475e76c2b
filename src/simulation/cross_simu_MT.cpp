#include "simulation/cross_simu_MT.h"

#include "common/InputText.h"
#include "data/data_creator.h"
#include "simulation/simu_output.h"

cross_simu_MT::cross_simu_MT() = default;

cross_simu_MT::~cross_simu_MT() = default;

void cross_simu_MT::implement(const std::string& parameter_file, bool draw_from_seed, bool first) {
    read_para_file(parameter_file, first);
    refuse_funnel_mixture();
    refuse_unread_design();
    simu_output::check_files(_map_file, _data_file, _QTL_eff_file);
    gnrt_data(draw_from_seed);
    output();
}

void cross_simu_MT::gnrt_data(bool draw_from_seed) {
    init_cross();
    gnrt_popu();
    gnrt_gen_indx();
    malloc_obs();
    gnrt_fix_eff();
    gnrt_rand_var();
    CalcuCoeff();
    gnrt_QTL_rand_eff(draw_from_seed);
    gnrt_exp_rand_eff(CalcuVg());
    CalcuCtrbu(_Vp);
}

void cross_simu_MT::read_para_file(const std::string& file, bool first) try {
    // Read with the line limit of every input: an endless input stops early.
    InputText::InputFile in(file, "parameter setting file");
    if (!in.load()) throw "Can not open the parameter setting file \"" + file + "\"!";
    _par_file = file;
    read_file_name(in);
    read_exp_des_info(in, first);
    read_popu_info(in);
    read_map_info(in);
    read_other_info(in);
    read_QTL_info(in);
    read_epi_info(in);
} catch (...) {
    InputText::rethrow_naming(file, "parameter setting file");
}

void cross_simu_MT::malloc_obs() { _pheno.assign(static_cast<std::size_t>(_obs_num), 0.0); }

void cross_simu_MT::refuse_funnel_mixture() const {
    if (!_init_by_intercross) return;
    // The data file states one funnel: founders 1 and 2, 3 and 4, ... are
    // crossed first, and the readers of doubled haploids and of selfed lines
    // of eight founders expand the map by that order. Lines of every funnel
    // follow the mean over the orders, which no data file can state.
    const std::string label = popu_label();
    bool selfed = !_cross_info.empty();
    for (std::size_t g = 0; g + 1 < _cross_info.size(); ++g) selfed = selfed && _cross_info[g] == 0;
    selfed = selfed && (_cross_info.back() == 0 || _cross_info.back() == 5);
    const bool by_funnel = label == "DH" || (_founder_num == 8 && selfed && (label == "RI" || label == "IF2RI"));
    if (!by_funnel) return;
    throw "The lines of every funnel (\"_initial_by_intercross\") in the parameter setting file \"" + _par_file +
        "\" can not be written as " + label + " of " + std::to_string(_founder_num) +
        " founders: a data file states one funnel order (founders 1 and 2, 3 and 4 crossed first), and the map "
        "expansion of these lines depends on it. Breed them from the funnel, or as sib-mated lines (or selfed "
        "lines of four founders), whose expansion is the same for every funnel!";
}

void cross_simu_MT::refuse_unread_design() const {
    const std::vector<long>& g = _cross_info;
    const std::string label = popu_label();
    // What the data readers take from a file of these founders: doubled
    // haploids, inbred lines and the intercross of inbred lines (of eight
    // founders one offspring a pair of lines only), and from two founders
    // also any generations of selfing and doubled haploids.
    bool steps = _founder_num == 2 && !g.empty() && g.size() <= data_creator::MAX_GENERATIONS;
    bool selfed = false, sibbed = false;
    for (long c : g) {
        steps = steps && (c == 0 || c == -1);
        selfed = selfed || c == 0;
        sibbed = sibbed || c == 10;
    }
    if (label == "DH" || label == "RI" || label == "IF2RI" || (label == "RIX" && _founder_num <= 4) || steps) return;
    const std::string founders = std::to_string(_founder_num) + " founders";
    if (selfed && sibbed) {
        throw simu_shared::unread_design(g, _par_file,
                                         "lines selfed (\"F\") and sib-mated (\"S\") on one path have no map "
                                         "expansion that the readers know. Breed them by selfing throughout or by "
                                         "sib mating throughout");
    }
    if (label == "RIX") {
        throw simu_shared::unread_design(g, _par_file,
                                         "the intercross of lines of " + founders +
                                             " is read with one offspring a pair of lines (IF2RI) only");
    }
    throw simu_shared::unread_design(
        g, _par_file,
        "a data file of " + founders +
            " holds doubled haploids (one \"D\"), inbred lines (nine or more \"F\", or nine or more \"S\") or "
            "their intercross (ten or more codes, the last \"I\")" +
            (_founder_num == 2 ? std::string(", or generations of selfing \"F\" and doubled haploids \"D\"") : ""));
}
