// Analysis factory: chooses the engine class (and, for the interval engines,
// its candidate selector) from the population's design and the model
// settings, then builds them.
#ifndef VARNEX_ENGINE_MCIM_CREATOR_H
#define VARNEX_ENGINE_MCIM_CREATOR_H

#include <string>

class data;
class MCIM;
class MCIM_S;

class MCIM_creator {
public:
    // What the factory asks of the population object.
    struct Design {
        long popu_type = 0;       // population type code
        long env_num = 1;         // number of environments
        long cross_category = 2;  // founder count
        bool multi_trait = false; // several traits analysed jointly
        bool het_QTL = false;     // heterosis QTL model asked for
    };

    // The model settings that steer the choice.
    struct Models {
        bool map_epi = true;
        bool map_tri = false;
        bool scan_2D = true;
        bool scan_3D = false;
        bool high_order_epi = true;
        static Models from_settings();  // g_MapEpi, g_MapTri, g_2D_scan, g_3D_scan, g_MapHighOrderEpi
    };

    // Class names of the chosen engine and selector; engine is nullptr when no
    // engine covers the design (selector is then nullptr too; SNP engines
    // never have a selector).
    struct Choice {
        const char* engine = nullptr;
        const char* selector = nullptr;
    };

    // The decision tables alone. They throw the two fixed messages for the
    // forbidden combinations and allocate nothing.
    static Choice choose_MCIM(const Design& d, const Models& m);
    static Choice choose_MCIM_S(const Design& d, const Models& m);

    // The population object's answers.
    static Design design_of(data* d);
    // The design in words, for the message of a design that no engine covers.
    static std::string describe(const Design& d);

    // Builds the interval engine with its selector (the engine owns the
    // selector), or returns nullptr when no engine covers the design.
    static MCIM* maclloc_MCIM(data* d);
    // Builds the SNP engine, or returns nullptr when no engine covers the design.
    static MCIM_S* maclloc_MCIM_S(data* d);
};

#endif
