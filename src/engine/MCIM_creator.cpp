// Analysis factory: the decision tables that name the engine and selector
// for a design, and the table of the classes that exist.
//
// The letters of a class name (MCIM_<letters>, mk_slct_<letters>):
//   S      SNP mapping (every marker tested; src/snp/) instead of intervals
//   D      dominance effects (F2-type designs)
//   E      QTL-by-environment interactions (two or more environments)
//   I      epistatic QTL pairs
//   T      QTL triplets
//   _A/_B  the dominance pair engines with the AA effect only (_A) or with
//          the high-order AD, DA and DD effects too (_B)
//   MV     a group of traits mapped jointly (multi-trait)
//   MT     populations of more than two founder lines (multi-parent)
// and, outside the engines and selectors:
//   MP     more than two founder lines in the data and the mixed model
//          (data_MP, MCMC_MP)
//   HPI    a host-pathogen experiment (data_HPI, MCIM_HPI, simu_HPI,
//          SimuTest_HPI*)
//   ST     the fixed-model F tests (Hend3_ST; Hend3_ST_MV for trait groups)
// so MCIM_DIE_B maps dominance pairs with all four kinds in several
// environments. The scan thresholds, peak windows, support walks, effect
// layout and prediction helpers that do not depend on intervals or SNPs are
// in ScanFunc, EffLayout and PredFunc (src/engine/), for every family.
//
// How to add an engine (or a selector):
//  1. The files: src/models/<family>/<Class>.{h,cpp} for an interval engine
//     (deriving from MCIM, virtually where a family joins engines),
//     src/snp/<Class>.{h,cpp} for a SNP engine (deriving from MCIM_S),
//     src/selection/<Class>.{h,cpp} for a selector. A class split over files
//     names each part after its phase: <Class>_scan, _select, _model,
//     _output, _SupGenPre, _IndiGenPre, _predict (genotype predictions of
//     the SNP engines of trait groups) or _ops (as MCIM_S_scan.cpp,
//     MCIM_T_model.cpp).
//  2. The decision-table row: the branch of choose_MCIM (choose_MCIM_S for the
//     SNP engines) that names the class for its design and settings.
//  3. The table row: its line in ENGINES, SNP_ENGINES (or SELECTORS) below,
//     which builds it by that name; a name without a line is refused as not
//     available.
//  4. The test rows: its row in tests/engine/test_factory_table.cpp (design
//     and settings -> names) and, once built, in
//     tests/engine/test_factory_build.cpp (data file -> classes built).
#include "engine/MCIM_creator.h"

#include <memory>
#include <utility>
#include <string>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/MCIM.h"
#include "models/dominance/HetMkSlct.h"
#include "models/dominance/HetQTL.h"
#include "models/dominance/MCIM_D.h"
#include "models/environment/MCIM_DE.h"
#include "models/environment/MCIM_E.h"
#include "models/epistasis/MCIM_DI_A.h"
#include "models/epistasis/MCIM_DI_B.h"
#include "models/epistasis/MCIM_DIE_A.h"
#include "models/epistasis/MCIM_DIE_B.h"
#include "models/epistasis/MCIM_I.h"
#include "models/epistasis/MCIM_IE.h"
#include "models/multiparent/MCIM_MT.h"
#include "models/multiparent/MCIM_MT_D.h"
#include "models/multiparent/MCIM_MT_E.h"
#include "models/multiparent/MCIM_MT_DE.h"
#include "models/multiparent/MCIM_MT_DIE_A.h"
#include "models/multiparent/MCIM_MT_DI_A.h"
#include "models/multiparent/MCIM_MT_I.h"
#include "models/multiparent/MCIM_MT_IE.h"
#include "models/multitrait/MCIM_MV.h"
#include "models/multitrait/MCIM_MV_D.h"
#include "models/multitrait/MCIM_MV_DE.h"
#include "models/multitrait/MCIM_MV_DIE_A.h"
#include "models/multitrait/MCIM_MV_DIE_B.h"
#include "models/multitrait/MCIM_MV_DI_A.h"
#include "models/multitrait/MCIM_MV_DI_B.h"
#include "models/multitrait/MCIM_MV_E.h"
#include "models/multitrait/MCIM_MV_I.h"
#include "models/multitrait/MCIM_MV_IE.h"
#include "models/triplet/MCIM_T.h"
#include "models/triplet/MCIM_TE.h"
#include "selection/mk_slct.h"
#include "selection/mk_slct_D.h"
#include "selection/mk_slct_DE.h"
#include "selection/mk_slct_DIE_A.h"
#include "selection/mk_slct_DIE_B.h"
#include "selection/mk_slct_DI_A.h"
#include "selection/mk_slct_DI_B.h"
#include "selection/mk_slct_E.h"
#include "selection/mk_slct_I.h"
#include "selection/mk_slct_IE.h"
#include "selection/mk_slct_MT.h"
#include "selection/mk_slct_MT_D.h"
#include "selection/mk_slct_MT_DE.h"
#include "selection/mk_slct_MT_DIE_A.h"
#include "selection/mk_slct_MT_DI_A.h"
#include "selection/mk_slct_MT_E.h"
#include "selection/mk_slct_MT_I.h"
#include "selection/mk_slct_MT_IE.h"
#include "selection/mk_slct_MV.h"
#include "selection/mk_slct_MV_D.h"
#include "selection/mk_slct_MV_DE.h"
#include "selection/mk_slct_MV_DIE_A.h"
#include "selection/mk_slct_MV_DIE_B.h"
#include "selection/mk_slct_MV_DI_A.h"
#include "selection/mk_slct_MV_DI_B.h"
#include "selection/mk_slct_MV_E.h"
#include "selection/mk_slct_MV_I.h"
#include "selection/mk_slct_MV_IE.h"
#include "selection/mk_slct_T.h"
#include "selection/mk_slct_TE.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_DI.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/MCIM_S_E.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_MV.h"
#include "snp/MCIM_S_MV_D.h"
#include "snp/MCIM_S_MV_DE.h"
#include "snp/MCIM_S_MV_DI.h"
#include "snp/MCIM_S_MV_DIE.h"
#include "snp/MCIM_S_MV_E.h"
#include "snp/MCIM_S_MV_I.h"
#include "snp/MCIM_S_MV_IE.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_TE.h"

MCIM_creator::Models MCIM_creator::Models::from_settings() {
    Models m;
    m.map_epi = g_MapEpi;
    m.map_tri = g_MapTri;
    m.scan_2D = g_2D_scan;
    m.scan_3D = g_3D_scan;
    m.high_order_epi = g_MapHighOrderEpi;
    return m;
}

namespace {

// x / y: the first name for one environment, the second for two or more.
const char* by_env(const MCIM_creator::Design& d, const char* one, const char* several) {
    return d.env_num < 2 ? one : several;
}

MCIM_creator::Choice pick(const MCIM_creator::Design& d, const char* e1, const char* eN, const char* s1,
                          const char* sN) {
    return {by_env(d, e1, eN), by_env(d, s1, sN)};
}

// Engine and selector names of the epistasis rows of one table: additive
// (I), dominance with high-order terms (DI_B) and without (DI_A), each for one
// and for several environments, and the selectors with and without a 2D scan.
struct EpiNames {
    const char* engine[3][2];
    const char* slct_2D[3][2];
    const char* slct_1D[3][2];
};

const EpiNames EPI = {{{"MCIM_I", "MCIM_IE"}, {"MCIM_DI_B", "MCIM_DIE_B"}, {"MCIM_DI_A", "MCIM_DIE_A"}},
                      {{"mk_slct_I", "mk_slct_IE"}, {"mk_slct_DI_B", "mk_slct_DIE_B"}, {"mk_slct_DI_A", "mk_slct_DIE_A"}},
                      {{"mk_slct", "mk_slct_E"}, {"mk_slct_D", "mk_slct_DE"}, {"mk_slct_D", "mk_slct_DE"}}};
const EpiNames MV_EPI = {
    {{"MCIM_MV_I", "MCIM_MV_IE"}, {"MCIM_MV_DI_B", "MCIM_MV_DIE_B"}, {"MCIM_MV_DI_A", "MCIM_MV_DIE_A"}},
    {{"mk_slct_MV_I", "mk_slct_MV_IE"}, {"mk_slct_MV_DI_B", "mk_slct_MV_DIE_B"}, {"mk_slct_MV_DI_A", "mk_slct_MV_DIE_A"}},
    {{"mk_slct_MV", "mk_slct_MV_E"}, {"mk_slct_MV_D", "mk_slct_MV_DE"}, {"mk_slct_MV_D", "mk_slct_MV_DE"}}};

MCIM_creator::Choice epistasis_rows(const MCIM_creator::Design& d, const MCIM_creator::Models& m, bool simple,
                                    bool dominance, const EpiNames& names) {
    int row;
    if (simple) {
        row = 0;
    } else if (dominance) {
        row = m.high_order_epi ? 1 : 2;
    } else {
        return {};
    }
    const int e = d.env_num < 2 ? 0 : 1;
    return {names.engine[row][e], m.scan_2D ? names.slct_2D[row][e] : names.slct_1D[row][e]};
}

}  // namespace

MCIM_creator::Choice MCIM_creator::choose_MCIM(const Design& d, const Models& m) {
    const long P = d.popu_type;
    const long C = d.cross_category;
    const bool simple = P <= 4 && C == 2;
    const bool dominance = C == 2 && (P == 5 || P == 6 || P == 9);
    const bool two_d = m.scan_2D;

    if (d.het_QTL) return {"HetQTL", "HetMkSlct"};

    if (d.multi_trait) {
        if (!m.map_epi) {
            if (simple) return pick(d, "MCIM_MV", "MCIM_MV_E", "mk_slct_MV", "mk_slct_MV_E");
            if (dominance) return pick(d, "MCIM_MV_D", "MCIM_MV_DE", "mk_slct_MV_D", "mk_slct_MV_DE");
            return {};
        }
        return epistasis_rows(d, m, simple, dominance, MV_EPI);
    }

    if (!m.map_epi) {
        if (simple) return pick(d, "MCIM", "MCIM_E", "mk_slct", "mk_slct_E");
        if (dominance) return pick(d, "MCIM_D", "MCIM_DE", "mk_slct_D", "mk_slct_DE");
        if (C == 2) return {};
        if (P <= 1) return pick(d, "MCIM_MT", "MCIM_MT_E", "mk_slct_MT", "mk_slct_MT_E");
        if (P == 6 || P == 9) return pick(d, "MCIM_MT_D", "MCIM_MT_DE", "mk_slct_MT_D", "mk_slct_MT_DE");
        return {};
    }

    if (m.map_tri) {
        if (!simple) throw "Invalid triplet interaction model selection!";
        return pick(d, "MCIM_T", "MCIM_TE", m.scan_3D ? "mk_slct_T" : two_d ? "mk_slct_I" : "mk_slct",
                    m.scan_3D ? "mk_slct_TE" : two_d ? "mk_slct_IE" : "mk_slct_E");
    }
    if (simple || dominance) return epistasis_rows(d, m, simple, dominance, EPI);
    if (C == 2) return {};
    if (P <= 1)
        return pick(d, "MCIM_MT_I", "MCIM_MT_IE", two_d ? "mk_slct_MT_I" : "mk_slct_MT",
                    two_d ? "mk_slct_MT_IE" : "mk_slct_MT_E");
    if (P == 6 || P == 9)
        return pick(d, "MCIM_MT_DI_A", "MCIM_MT_DIE_A", two_d ? "mk_slct_MT_DI_A" : "mk_slct_MT_D",
                    two_d ? "mk_slct_MT_DIE_A" : "mk_slct_MT_DE");
    return {};
}

MCIM_creator::Choice MCIM_creator::choose_MCIM_S(const Design& d, const Models& m) {
    const long P = d.popu_type;
    const bool simple = P <= 4 || P == 10;
    const bool dominance = P == 5 || P == 6 || P == 9 || P == 11;
    auto snp = [&](const char* one, const char* several) { return Choice{by_env(d, one, several), nullptr}; };

    // Rows in table order; the first that matches wins. A jointly analysed
    // design that is neither simple nor dominance falls through to the
    // single-trait rows.
    if (d.cross_category != 2) throw "Invalid marker type for SNP mapping!";
    if (d.multi_trait && !m.map_epi && simple) return snp("MCIM_S_MV", "MCIM_S_MV_E");
    if (d.multi_trait && !m.map_epi && dominance) return snp("MCIM_S_MV_D", "MCIM_S_MV_DE");
    if (d.multi_trait && m.map_epi && simple) return snp("MCIM_S_MV_I", "MCIM_S_MV_IE");
    if (d.multi_trait && m.map_epi && dominance) return snp("MCIM_S_MV_DI", "MCIM_S_MV_DIE");
    if (!m.map_epi && simple) return snp("MCIM_S", "MCIM_S_E");
    if (!m.map_epi && dominance) return snp("MCIM_S_D", "MCIM_S_DE");
    if (m.map_epi && m.map_tri && !simple) throw "Invalid triplet interaction model selection!";
    if (m.map_epi && m.map_tri) return snp("MCIM_S_T", "MCIM_S_TE");
    if (m.map_epi && simple) return snp("MCIM_S_I", "MCIM_S_IE");
    if (m.map_epi && dominance) return snp("MCIM_S_DI", "MCIM_S_DIE");
    return {};
}

MCIM_creator::Design MCIM_creator::design_of(data* d) {
    Design g;
    g.popu_type = d->popu_type();
    g.env_num = d->env_num();
    g.cross_category = d->cross_category();
    g.multi_trait = d->multiple_traits_analysis();
    g.het_QTL = d->MapHetQTL();
    return g;
}

std::string MCIM_creator::describe(const Design& d) {
    std::string s = "population type " + std::to_string(d.popu_type) + ", " + std::to_string(d.cross_category) +
                    " founders, " + std::to_string(d.env_num) + (d.env_num == 1 ? " environment" : " environments");
    if (d.multi_trait) s += ", traits analysed jointly";
    return s;
}

namespace {

[[noreturn]] void not_available(const MCIM_creator::Choice& c) {
    std::string msg = std::string("The analysis model ") + c.engine;
    if (c.selector) msg += std::string(" (selector ") + c.selector + ")";
    throw msg + " is not available in this version!";
}

template <class S>
mk_slct* make_selector(data* d) {
    return new S(d);
}

template <class E>
MCIM* make_engine(data* d, mk_slct* s) {
    return new E(d, s);
}

// The classes that exist, by the names the decision tables give. Each new
// engine or selector adds its line here.
const std::pair<const char*, mk_slct* (*)(data*)> SELECTORS[] = {
    {"mk_slct", make_selector<mk_slct>},     {"mk_slct_D", make_selector<mk_slct_D>},
    {"mk_slct_E", make_selector<mk_slct_E>}, {"mk_slct_DE", make_selector<mk_slct_DE>},
    {"HetMkSlct", make_selector<HetMkSlct>},
    {"mk_slct_I", make_selector<mk_slct_I>},       {"mk_slct_IE", make_selector<mk_slct_IE>},
    {"mk_slct_DI_A", make_selector<mk_slct_DI_A>}, {"mk_slct_DI_B", make_selector<mk_slct_DI_B>},
    {"mk_slct_DIE_A", make_selector<mk_slct_DIE_A>}, {"mk_slct_DIE_B", make_selector<mk_slct_DIE_B>},
    {"mk_slct_T", make_selector<mk_slct_T>},       {"mk_slct_TE", make_selector<mk_slct_TE>},
    {"mk_slct_MT", make_selector<mk_slct_MT>},     {"mk_slct_MT_I", make_selector<mk_slct_MT_I>},
    {"mk_slct_MT_D", make_selector<mk_slct_MT_D>}, {"mk_slct_MT_E", make_selector<mk_slct_MT_E>},
    {"mk_slct_MT_DE", make_selector<mk_slct_MT_DE>}, {"mk_slct_MT_IE", make_selector<mk_slct_MT_IE>},
    {"mk_slct_MT_DI_A", make_selector<mk_slct_MT_DI_A>}, {"mk_slct_MT_DIE_A", make_selector<mk_slct_MT_DIE_A>},
    {"mk_slct_MV", make_selector<mk_slct_MV>},
    {"mk_slct_MV_I", make_selector<mk_slct_MV_I>},
    {"mk_slct_MV_D", make_selector<mk_slct_MV_D>},   {"mk_slct_MV_E", make_selector<mk_slct_MV_E>},
    {"mk_slct_MV_DE", make_selector<mk_slct_MV_DE>}, {"mk_slct_MV_IE", make_selector<mk_slct_MV_IE>},
    {"mk_slct_MV_DI_A", make_selector<mk_slct_MV_DI_A>}, {"mk_slct_MV_DI_B", make_selector<mk_slct_MV_DI_B>},
    {"mk_slct_MV_DIE_A", make_selector<mk_slct_MV_DIE_A>}, {"mk_slct_MV_DIE_B", make_selector<mk_slct_MV_DIE_B>},
};
const std::pair<const char*, MCIM* (*)(data*, mk_slct*)> ENGINES[] = {
    {"MCIM", make_engine<MCIM>},
    {"MCIM_D", make_engine<MCIM_D>},
    {"MCIM_E", make_engine<MCIM_E>},
    {"MCIM_DE", make_engine<MCIM_DE>},
    {"HetQTL", make_engine<HetQTL>},
    {"MCIM_I", make_engine<MCIM_I>},
    {"MCIM_DI_A", make_engine<MCIM_DI_A>},
    {"MCIM_DI_B", make_engine<MCIM_DI_B>},
    {"MCIM_IE", make_engine<MCIM_IE>},
    {"MCIM_T", make_engine<MCIM_T>},
    {"MCIM_TE", make_engine<MCIM_TE>},
    {"MCIM_DIE_A", make_engine<MCIM_DIE_A>},
    {"MCIM_DIE_B", make_engine<MCIM_DIE_B>},
    {"MCIM_MT", make_engine<MCIM_MT>},
    {"MCIM_MT_I", make_engine<MCIM_MT_I>},
    {"MCIM_MT_D", make_engine<MCIM_MT_D>},
    {"MCIM_MT_E", make_engine<MCIM_MT_E>},
    {"MCIM_MT_IE", make_engine<MCIM_MT_IE>},
    {"MCIM_MT_DI_A", make_engine<MCIM_MT_DI_A>},
    {"MCIM_MT_DE", make_engine<MCIM_MT_DE>},
    {"MCIM_MT_DIE_A", make_engine<MCIM_MT_DIE_A>},
    {"MCIM_MV", make_engine<MCIM_MV>},
    {"MCIM_MV_I", make_engine<MCIM_MV_I>},
    {"MCIM_MV_D", make_engine<MCIM_MV_D>},
    {"MCIM_MV_DE", make_engine<MCIM_MV_DE>},
    {"MCIM_MV_E", make_engine<MCIM_MV_E>},
    {"MCIM_MV_IE", make_engine<MCIM_MV_IE>},
    {"MCIM_MV_DI_A", make_engine<MCIM_MV_DI_A>},
    {"MCIM_MV_DI_B", make_engine<MCIM_MV_DI_B>},
    {"MCIM_MV_DIE_A", make_engine<MCIM_MV_DIE_A>},
    {"MCIM_MV_DIE_B", make_engine<MCIM_MV_DIE_B>},
};

template <class E>
MCIM_S* make_snp_engine(data* d) {
    return new E(d);
}

// The SNP engines that exist.
const std::pair<const char*, MCIM_S* (*)(data*)> SNP_ENGINES[] = {
    {"MCIM_S", make_snp_engine<MCIM_S>},
    {"MCIM_S_D", make_snp_engine<MCIM_S_D>},
    {"MCIM_S_E", make_snp_engine<MCIM_S_E>},
    {"MCIM_S_DE", make_snp_engine<MCIM_S_DE>},
    {"MCIM_S_I", make_snp_engine<MCIM_S_I>},
    {"MCIM_S_T", make_snp_engine<MCIM_S_T>},
    {"MCIM_S_TE", make_snp_engine<MCIM_S_TE>},
    {"MCIM_S_IE", make_snp_engine<MCIM_S_IE>},
    {"MCIM_S_DI", make_snp_engine<MCIM_S_DI>},
    {"MCIM_S_DIE", make_snp_engine<MCIM_S_DIE>},
    {"MCIM_S_MV", make_snp_engine<MCIM_S_MV>},
    {"MCIM_S_MV_I", make_snp_engine<MCIM_S_MV_I>},
    {"MCIM_S_MV_E", make_snp_engine<MCIM_S_MV_E>},
    {"MCIM_S_MV_IE", make_snp_engine<MCIM_S_MV_IE>},
    {"MCIM_S_MV_D", make_snp_engine<MCIM_S_MV_D>},
    {"MCIM_S_MV_DI", make_snp_engine<MCIM_S_MV_DI>},
    {"MCIM_S_MV_DE", make_snp_engine<MCIM_S_MV_DE>},
    {"MCIM_S_MV_DIE", make_snp_engine<MCIM_S_MV_DIE>},
};

template <class Table>
auto find_builder(const Table& table, const char* name) -> decltype(table[0].second) {
    for (const auto& entry : table)
        if (std::string(entry.first) == name) return entry.second;
    return nullptr;
}

}  // namespace

MCIM* MCIM_creator::maclloc_MCIM(data* d) {
    const Choice c = choose_MCIM(design_of(d), Models::from_settings());
    if (!c.engine) return nullptr;
    const auto build_selector = find_builder(SELECTORS, c.selector);
    const auto build_engine = find_builder(ENGINES, c.engine);
    if (!build_selector || !build_engine) not_available(c);
    std::unique_ptr<mk_slct> s(build_selector(d));
    MCIM* e = build_engine(d, s.get());
    s.release();  // the engine owns it now
    return e;
}

MCIM_S* MCIM_creator::maclloc_MCIM_S(data* d) {
    const Choice c = choose_MCIM_S(design_of(d), Models::from_settings());
    if (!c.engine) return nullptr;
    const auto build = find_builder(SNP_ENGINES, c.engine);
    if (!build) not_available(c);
    return build(d);
}
