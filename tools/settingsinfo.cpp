// Test aid for the settings front end and the settings file.
//
//   settingsinfo             derive the paths, write <program>.cfg, list the paths
//   settingsinfo --prompt    ask for the source and paths first
//   settingsinfo --conf DIR  read DIR/varnex.conf (created when missing) and
//                            list its 24 settings
//
// Errors print the message and end with status 255.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "common/ErrorText.h"
#include "common/GlobVarb.h"
#include "common/config.h"
#include "engine/VarnexConfigs.h"

namespace {

void print_settings() {
    std::cout << "_SL_filter_marker " << g_LG_SL_FltMk << "\n_map_function " << g_LG_MapFunc
              << "\n_grouping_criteria " << g_LG_GroupCrit << "\n_SL_grouping " << g_LG_SL_Group
              << "\n_critical_distance " << g_LG_GroupDistance << "\n_critical_marker_number " << g_LG_CrtMkNum
              << "\n_map_epistasis " << g_MapEpi << "\n_map_high_order_epistasis " << g_MapHighOrderEpi
              << "\n_2D_scan " << g_2D_scan << "\n_SL_marker " << g_SL_mk << "\n_test_window " << g_test_wnd
              << "\n_walk_speed " << g_wk_spd << "\n_filter_window " << g_flt_wnd << "\n_SL_QTL " << g_SL_QTL
              << "\n_Permutation_times " << g_PermuTimes << "\n_Gibbs_sample_size " << g_GibbsSmplSize
              << "\n_superior_genotype_prediction " << g_SupGenPre << "\n_SL_effect " << g_SL_effect
              << "\n_show_F_value " << g_ShowF_val << "\n_show_all_peaks " << g_ShowAllPeaks << "\n_max_decimal "
              << g_precision << "\n_output_configuration " << g_outconf << "\n_output_residuals " << g_outresid
              << "\n_output_for_R " << g_out4R << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "--conf") == 0) {
            config::read_config(1, argv[2]);
            print_settings();
            return 0;
        }
        const bool ask = argc == 2 && std::strcmp(argv[1], "--prompt") == 0;
        if (argc > 1 && !ask) {
            std::cout << "Usage: settingsinfo [--prompt | --conf DIR]" << std::endl;
            return 255;
        }
        if (ask && promptVarnexConfigs() < 0) return 255;
        if (decodeVarnexConfigs(1, argv) < 0) return 255;
        printVarnexConfigs();
        return 0;
    } catch (...) {
        std::cout << error_text(std::current_exception()) << std::endl;
        return 255;
    }
}
