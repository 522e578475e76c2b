#include "engine/MCIM_creator.h"

#include <memory>
#include <string>

#include "common/GlobVarb.h"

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
        if (simple)
            return pick(d, "MCIM_MV_I", "MCIM_MV_IE", two_d ? "mk_slct_MV_I" : "mk_slct_MV",
                        two_d ? "mk_slct_MV_IE" : "mk_slct_MV_E");
        if (dominance && m.high_order_epi)
            return pick(d, "MCIM_MV_DI_B", "MCIM_MV_DIE_B", two_d ? "mk_slct_MV_DI_B" : "mk_slct_MV_D",
                        two_d ? "mk_slct_MV_DIE_B" : "mk_slct_MV_DE");
        if (dominance)
            return pick(d, "MCIM_MV_DI_A", "MCIM_MV_DIE_A", two_d ? "mk_slct_MV_DI_A" : "mk_slct_MV_D",
                        two_d ? "mk_slct_MV_DIE_A" : "mk_slct_MV_DE");
        return {};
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
    if (simple)
        return pick(d, "MCIM_I", "MCIM_IE", two_d ? "mk_slct_I" : "mk_slct", two_d ? "mk_slct_IE" : "mk_slct_E");
    if (dominance && m.high_order_epi)
        return pick(d, "MCIM_DI_B", "MCIM_DIE_B", two_d ? "mk_slct_DI_B" : "mk_slct_D",
                    two_d ? "mk_slct_DIE_B" : "mk_slct_DE");
    if (dominance)
        return pick(d, "MCIM_DI_A", "MCIM_DIE_A", two_d ? "mk_slct_DI_A" : "mk_slct_D",
                    two_d ? "mk_slct_DIE_A" : "mk_slct_DE");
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
