// The analysis factory's decision tables.
#include <gtest/gtest.h>

#include <string>

#include "engine/MCIM_creator.h"
#include "test_util.h"

namespace {

using Design = MCIM_creator::Design;
using Models = MCIM_creator::Models;

// Checks the factory's choice of engine and selector as a pure table, with no population read. A
// design and a set of model switches go into choose_MCIM or choose_MCIM_S, and show() turns the
// resulting names into one string to compare with the expected text. Unless told otherwise, a
// design has one environment, a two-way cross, one trait and no heterosis request.
Design design(long P, long E = 1, long C = 2, bool M = false, bool H = false) { return {P, E, C, M, H}; }

Models defaults() { return Models{}; }  // epistasis, 2D scan and high-order epistasis on
// High-order epistasis stays on here, yet an F2 still gets plain MCIM_D: that switch has no effect
// once epistasis is off.
Models only_1D() {
    Models m;
    m.map_epi = false;
    m.scan_2D = false;
    return m;
}
// Epistasis stays on, which the triplet request needs: the tables below include an F2 where it is
// ignored without epistasis.
Models triplets(bool scan_3D) {
    Models m;
    m.map_tri = true;
    m.scan_3D = scan_3D;
    return m;
}

// Gives "none" for a choice without an engine, "MCIM_D + mk_slct_D" for a pair, and the engine
// alone when there is no selector. The null tests come first because a std::string must not be
// built from a null pointer.
std::string show(const MCIM_creator::Choice& c) {
    if (!c.engine) return "none";
    return std::string(c.engine) + (c.selector ? std::string(" + ") + c.selector : std::string());
}

struct Case {
    const char* what;
    Design d;
    Models m;
    const char* expected;
};

// Engine and selector can follow different switches. A backcross in two environments with
// epistasis but no 2D scan gets the epistasis engine MCIM_IE with the one-dimensional selector
// mk_slct_E; triplets without the 3D scan likewise pair MCIM_TE with mk_slct_IE. Unsupported
// designs come back as an empty choice, shown as "none", and do not throw.
TEST(FactoryTable, IntervalEngines) {
    Models no_high = defaults();
    no_high.high_order_epi = false;
    Models epi_1D = defaults();
    epi_1D.scan_2D = false;
    const Case cases[] = {
        {"F2, defaults", design(5), defaults(), "MCIM_DI_B + mk_slct_DI_B"},
        {"F2, --only-1D", design(5), only_1D(), "MCIM_D + mk_slct_D"},
        {"DH in three environments, --only-1D", design(0, 3), only_1D(), "MCIM_E + mk_slct_E"},
        {"backcross, --only-1D", design(2), only_1D(), "MCIM + mk_slct"},
        {"backcross, defaults", design(2), defaults(), "MCIM_I + mk_slct_I"},
        {"backcross, epistasis without 2D scan", design(2, 2), epi_1D, "MCIM_IE + mk_slct_E"},
        {"IF2 in two environments, no high-order", design(6, 2), no_high, "MCIM_DIE_A + mk_slct_DIE_A"},
        {"RIX, no high-order, no 2D", design(9), [] { Models m; m.scan_2D = false; m.high_order_epi = false; return m; }(),
         "MCIM_DI_A + mk_slct_D"},
        {"heterosis request wins over everything", design(5, 3, 2, true, true), triplets(true),
         "HetQTL + HetMkSlct"},
        {"four-way RI, defaults", design(1, 1, 4), defaults(), "MCIM_MT_I + mk_slct_MT_I"},
        {"four-way IF2, --only-1D, two envs", design(6, 2, 4), only_1D(), "MCIM_MT_DE + mk_slct_MT_DE"},
        {"eight-way DH, --only-1D", design(0, 1, 8), only_1D(), "MCIM_MT + mk_slct_MT"},
        {"eight-way backcross, defaults", design(2, 1, 8), defaults(), "none"},
        {"RI backcross (P 7), defaults", design(7), defaults(), "none"},
        {"RI backcross (P 7), --only-1D", design(7), only_1D(), "none"},
        {"RI backcross (P 8), several traits", design(8, 1, 2, true), defaults(), "none"},
        {"triplets with 3D scan", design(1), triplets(true), "MCIM_T + mk_slct_T"},
        {"triplets without 3D scan, two envs", design(1, 2), triplets(false), "MCIM_TE + mk_slct_IE"},
        {"triplets ignored without epistasis", design(5), [] { Models m = only_1D(); m.map_tri = true; return m; }(),
         "MCIM_D + mk_slct_D"},
        {"several traits, simple, --only-1D", design(0, 2, 2, true), only_1D(), "MCIM_MV_E + mk_slct_MV_E"},
        {"several traits, F2, defaults", design(5, 1, 2, true), defaults(), "MCIM_MV_DI_B + mk_slct_MV_DI_B"},
        {"several traits, triplets not asked of them", design(2, 1, 2, true), triplets(true),
         "MCIM_MV_I + mk_slct_MV_I"},
        {"several traits, four-way cross", design(1, 1, 4, true), only_1D(), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(MCIM_creator::choose_MCIM(c.d, c.m)), c.expected) << c.what;
    }
}

// Unlike the "none" rows above, these throw. Design 7 shows the difference: with the default
// models it yields an empty choice, and with triplets added it raises the error.
TEST(FactoryTable, IntervalTripletsOutsideSimpleDesignsAreRefused) {
    for (Design d : {design(5), design(1, 1, 4), design(7)}) {
        EXPECT_THROW_MSG(MCIM_creator::choose_MCIM(d, triplets(false)), "Invalid triplet interaction model selection!");
    }
}

// The expected texts hold an engine name only, since these choices carry no selector. The
// heterosis row sets the flag that overrides everything in the interval table and still expects
// plain MCIM_S.
TEST(FactoryTable, SnpEngines) {
    const Case cases[] = {
        {"homozygous SNP population, --only-1D", design(10), only_1D(), "MCIM_S"},
        {"heterozygous, two envs, --only-1D", design(11, 2), only_1D(), "MCIM_S_DE"},
        {"heterozygous, defaults", design(11), defaults(), "MCIM_S_DI"},
        {"DH, defaults, two envs", design(0, 2), defaults(), "MCIM_S_IE"},
        {"triplets", design(10), triplets(false), "MCIM_S_T"},
        {"several traits, F2, defaults", design(5, 1, 2, true), defaults(), "MCIM_S_MV_DI"},
        {"several traits, F2, defaults, two envs", design(5, 2, 2, true), defaults(), "MCIM_S_MV_DIE"},
        {"several traits, simple, --only-1D, two envs", design(0, 2, 2, true), only_1D(), "MCIM_S_MV_E"},
        {"several traits, F2, --only-1D, two envs", design(5, 2, 2, true), only_1D(), "MCIM_S_MV_DE"},
        {"heterosis request is not read", design(0, 1, 2, false, true), only_1D(), "MCIM_S"},
        {"RI backcross, --only-1D", design(7), only_1D(), "none"},
        {"RI backcross, several traits, epistasis", design(7, 1, 2, true), defaults(), "none"},
    };
    for (const auto& c : cases) {
        // c.what names the failing row, as the loop goes on after a mismatch.
        EXPECT_EQ(show(MCIM_creator::choose_MCIM_S(c.d, c.m)), c.expected) << c.what;
    }
    // An eight-way cross is refused with and without epistasis, so the marker check does not
    // depend on the models asked for. The interval table accepts eight-way designs, for example a
    // DH with --only-1D.
    EXPECT_THROW_MSG(MCIM_creator::choose_MCIM_S(design(1, 1, 8), defaults()), "Invalid marker type for SNP mapping!");
    EXPECT_THROW_MSG(MCIM_creator::choose_MCIM_S(design(1, 1, 8), only_1D()), "Invalid marker type for SNP mapping!");
    EXPECT_THROW_MSG(MCIM_creator::choose_MCIM_S(design(5), triplets(false)),
                     "Invalid triplet interaction model selection!");
    // A jointly analysed design outside both classes falls through to the
    // single-trait triplet row.
    EXPECT_THROW_MSG(MCIM_creator::choose_MCIM_S(design(7, 1, 2, true), triplets(false)),
                     "Invalid triplet interaction model selection!");
}

}  // namespace
