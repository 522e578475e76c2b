// The genetic model of the parameter-setting file: QTL, epistatic pairs and
// triplet interactions. Each section is a count keyword followed by that many
// blocks, which are read line by line, every line upper-cased.
#include <algorithm>

#include "common/StrFunc.h"
#include "simulation/cross_simu.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::real;
using simu_text::S;
using simu_text::whole;

using simu_shared::known;
using simu_shared::next_line;
using simu_shared::section_count;

// Reads the declared number of QTL blocks. Chromosomes, marker numbers, intervals and the number
// of environments must be set before, since places are checked against the map and the environment
// keywords depend on _env_num.
void cross_simu::read_QTL_info(std::istream& in) {
    const long n = simu_shared::read_QTL_count(in);
    _QTL_num = n;
    // The tables grow block by block: memory follows the file, not the
    // declared count.
    _QTL_name.clear();
    for (auto* v : {&_QTL_chr, &_QTL_itvl}) v->clear();
    for (auto* v : {&_QTL_dst, &_QTL_pos, &_A, &_D, &_V_AE, &_V_DE}) v->clear();

    std::vector<std::string> w;
    simu_shared::QTL_place prev;
    // The counter moves only when a block has been closed, so lines between blocks are passed
    // over. If 5 QTL are declared and the input ends after 3, the message reports 2 absent.
    for (long k = 0; k < _QTL_num;) {
        if (!next_line(in, w)) throw S(_QTL_num - k) + " QTL information absent!";
        if (w[0] != "_QTL") continue;
        const std::string id = simu_shared::open_QTL_block(w, k, _QTL_name);
        const std::size_t size = static_cast<std::size_t>(k) + 1;
        for (auto* v : {&_QTL_chr, &_QTL_itvl}) v->resize(size, 0);
        // New entries start at zero, which is the value an effect or variance keeps when its
        // keyword is missing from the block.
        for (auto* v : {&_QTL_dst, &_QTL_pos, &_A, &_D, &_V_AE, &_V_DE}) v->resize(size, 0.0);
        simu_shared::QTL_place place;
        for (;;) {
            if (!next_line(in, w)) throw "Can not find the key word \"_QTL_end\" of QTL " + id + "!";
            // This refers into w, so it is valid for the current line only; the next read replaces
            // it.
            const std::string& key = w[0];
            if (key == "_QTL_END") break;
            const bool value = w.size() >= 2;
            // Location keywords are collected in place and go no further. What is left is compared
            // with the effect keywords, and an unknown keyword is passed over without an error.
            if (simu_shared::read_QTL_place(w, id, _chr_num, _mk_num, _itvl_dst, place)) continue;
            if (key == "_A_EFFECT") {
                if (!value) throw "No value found after the key word \"_A_effect\" of QTL " + id + "!";
                _A[k] = real(w[1]);
            } else if (key == "_D_EFFECT") {
                if (!value) throw "No value found after the key word \"_D_effect\" of QTL " + id + "!";
                _D[k] = real(w[1]);
            } else if (key == "_AE_VARIANCE" && _env_num > 1) {
                // Reached only with two or more environments. With one, the line is ignored even
                // if its value is missing, and the variance stays zero, which matches
                // gnrt_QTL_rand_eff drawing no such effects.
                if (!value) throw "No value found after the key word \"_AE_variance\" of QTL " + id + "!";
                _V_AE[k] = real(w[1]);
                if (_V_AE[k] < 0.0) throw "Invalid AE variance of QTL " + id + "!";
            } else if (key == "_DE_VARIANCE" && _env_num > 1) {
                if (!value) throw "No value found after the key word \"_DE_variance\" of QTL " + id + "!";
                _V_DE[k] = real(w[1]);
                if (_V_DE[k] < 0.0) throw "Invalid DE variance of QTL " + id + "!";
            }
        }
        // The place is completed once the whole block is read, so its keywords need no fixed
        // order. The previous QTL is handed over for comparison; the first QTL has none and passes
        // a null pointer. The tables are filled after this call because it may still change place.
        simu_shared::close_QTL_place(id, _itvl_dst, k > 0 ? &prev : nullptr, place);
        _QTL_chr[k] = place.chr;
        _QTL_itvl[k] = place.itvl;
        _QTL_dst[k] = place.dst;
        _QTL_pos[k] = place.pos;
        prev = place;
        ++k;
    }
}

// Reads the optional epistasis section. The QTL section must come first, because the two members
// of a pair are given by name and looked up in _QTL_name.
void cross_simu::read_epi_info(std::istream& in) {
    bool has_value = false;
    long n = 0;
    // Set to zero before anything can return, so an absent section or a count of zero means no
    // pairs. The tables are not cleared on those returns; the count is what the other methods go
    // by.
    _epi_num = 0;
    if (!section_count(in, "_EPISTASIS_NUMBER", has_value, n)) return;
    if (!has_value) throw "No value found after the key word \"_epistasis_number\"!";
    if (n < 0) throw "Invalid value of \"_epistasis_num\"!";
    if (n == 0) return;
    _epi_num = n;
    _epi_name.clear();
    _epi_QTL_i.clear();
    _epi_QTL_j.clear();
    for (auto* v : {&_AA, &_AD, &_DA, &_DD, &_V_AAE, &_V_ADE, &_V_DAE, &_V_DDE}) v->clear();

    // Ties a keyword to its destination: key is compared with the upper-cased input, name is the
    // spelling shown in messages, and by_env marks keywords that count only with several
    // environments.
    struct Effect {
        const char* key;
        const char* name;
        std::vector<double>* to;
        bool by_env;
    };
    // The table points to the vectors and not to their elements, so it stays valid while they grow
    // with each block.
    const Effect effects[] = {
        {"_AA_EFFECT", "_AA_effect", &_AA, false},       {"_AD_EFFECT", "_AD_effect", &_AD, false},
        {"_DA_EFFECT", "_DA_effect", &_DA, false},       {"_DD_EFFECT", "_DD_effect", &_DD, false},
        {"_AAE_VARIANCE", "_AAE_variance", &_V_AAE, true}, {"_ADE_VARIANCE", "_ADE_variance", &_V_ADE, true},
        {"_DAE_VARIANCE", "_DAE_variance", &_V_DAE, true}, {"_DDE_VARIANCE", "_DDE_variance", &_V_DDE, true},
    };
    std::vector<std::string> w;
    for (long k = 0; k < _epi_num;) {
        if (!next_line(in, w)) throw S(_epi_num - k) + " epistasis information absent!";
        if (w[0] != "_EPISTASIS") continue;
        const std::string id = simu_shared::open_epi_block(w, k, _epi_name);
        const std::size_t size = static_cast<std::size_t>(k) + 1;
        _epi_QTL_i.resize(size);
        _epi_QTL_j.resize(size);
        // All eight tables grow together, so that every pair has an entry in each, zero unless its
        // keyword is given.
        for (auto* v : {&_AA, &_AD, &_DA, &_DD, &_V_AAE, &_V_ADE, &_V_DAE, &_V_DDE}) v->resize(size, 0.0);
        for (;;) {
            if (!next_line(in, w)) throw "Can not find the key word \"_epistasis_end\" of epistasis " + id + "!";
            const std::string& key = w[0];
            if (key == "_EPISTASIS_END") break;
            const bool value = w.size() >= 2;
            if (!simu_shared::read_epi_QTL(w, id, _QTL_name, _epi_QTL_i[k], _epi_QTL_j[k])) {
                for (const Effect& e : effects) {
                    // The environment test comes before the check for a value, so with one
                    // environment a variance keyword without a number is ignored and not refused.
                    if (key != e.key || (e.by_env && _env_num < 2)) continue;
                    if (!value) {
                        throw std::string("No value found after the key word \"") + e.name + "\" of epitasis " + id +
                            "!";
                    }
                    (*e.to)[k] = real(w[1]);
                }
            }
        }
        // Both members are checked after the end keyword, so they may stand anywhere in the block.
        simu_shared::close_epi_QTL(id, _epi_QTL_i[k], _epi_QTL_j[k]);
        ++k;
    }
}

// Reads the optional triplet section in the same way as the pairs, but opens and checks its blocks
// here. It also needs _QTL_name filled beforehand. Only the AAA and DDD effects and their
// environment variances are held for a triplet.
void cross_simu::read_tri_info(std::istream& in) {
    bool has_value = false;
    long n = 0;
    // As with the pairs, the early returns leave a count of zero, and the loops over triplets
    // elsewhere then do nothing.
    _tri_num = 0;
    if (!section_count(in, "_TRIPLET_NUMBER", has_value, n)) return;
    if (!has_value) throw "No value found after the key word \"_triplet_number\"!";
    if (n < 0) throw "Invalid value of \"_triplet_num\"!";
    if (n == 0) return;
    _tri_num = n;
    _tri_name.clear();
    for (auto* v : {&_tri_QTL_i, &_tri_QTL_j, &_tri_QTL_k}) v->clear();
    for (auto* v : {&_AAA, &_V_AAAE, &_DDD, &_V_DDDE}) v->clear();

    std::vector<std::string> w;
    for (long k = 0; k < _tri_num;) {
        if (!next_line(in, w)) throw S(_tri_num - k) + " triplet information absent!";
        if (w[0] != "_TRIPLET") continue;
        if (w.size() < 2) {
            throw "No identifier found after the key word \"_triplet\" of the " + S(k + 1) + "th triplet!";
        }
        const std::string id = w[1];
        // A repeated triplet name is refused before anything is stored for the block. The message
        // gives the position, counted from 1.
        if (known(_tri_name, id)) throw "Invalid name of tri " + S(k + 1) + "!";
        _tri_name.push_back(id);
        const std::size_t size = static_cast<std::size_t>(k) + 1;
        for (auto* v : {&_tri_QTL_i, &_tri_QTL_j, &_tri_QTL_k}) v->resize(size);
        for (auto* v : {&_AAA, &_V_AAAE, &_DDD, &_V_DDDE}) v->resize(size, 0.0);
        // Records which of the three QTL keywords were met. Their order within the block is free,
        // so the test for a missing one has to wait until the block ends.
        bool has[3] = {false, false, false};
        for (;;) {
            if (!next_line(in, w)) {
                throw "Can not find the key word \"_triplet_end\" of triplet interaction " + id + "!";
            }
            const std::string& key = w[0];
            if (key == "_TRIPLET_END") break;
            const bool value = w.size() >= 2;
            if (key == "_QTL_I") {
                if (!value) throw "No QTL found after the key word \"_QTL_i\" of epitasis " + id + "!";
                // The name has to match one from the QTL section, since gnrt_QTL_rand_eff later
                // turns it into a subscript and throws if it is not found.
                if (!known(_QTL_name, w[1])) throw "Invalid seriral number QTL_i for triplet " + id + "!";
                _tri_QTL_i[k] = w[1];
                has[0] = true;
            } else if (key == "_QTL_J") {
                if (!value) throw "No QTL serial number found after the key word \"_QTL_j\" of triplet " + id + "!";
                if (!known(_QTL_name, w[1])) throw "Invalid serial number QTL_j for triplet " + id + "!";
                _tri_QTL_j[k] = w[1];
                has[1] = true;
            } else if (key == "_QTL_K") {
                if (!value) {
                    throw "No QTL serial number found after the key word \"_QTL_k\" of triplet interaction " + id +
                        "!";
                }
                if (!known(_QTL_name, w[1])) throw "Invalid serial number QTL_k for triplet " + id + "!";
                _tri_QTL_k[k] = w[1];
                has[2] = true;
            } else if (key == "_AAA_EFFECT") {
                if (!value) throw "No value found after the key word \"_AAA_effect\" of triplet interaction " + id + "!";
                // A repeated effect keyword in the same block replaces the earlier value.
                _AAA[k] = real(w[1]);
            } else if (key == "_DDD_EFFECT") {
                if (!value) throw "No value found after the key word \"_DDD_effect\" of triplet interaction " + id + "!";
                _DDD[k] = real(w[1]);
            } else if (key == "_AAAE_VARIANCE" && _env_num > 1) {
                // With one environment no x-environment effect is drawn, so its
                // variance must not enter the genetic variance either.
                if (!value) {
                    throw "No value found after the key word \"_AAAE_variance\" of triplet interaction " + id + "!";
                }
                _V_AAAE[k] = real(w[1]);
            } else if (key == "_DDDE_VARIANCE" && _env_num > 1) {
                if (!value) {
                    throw "No value found after the key word \"_DDDE_variance\" of triplet interaction " + id + "!";
                }
                _V_DDDE[k] = real(w[1]);
            }
        }
        // All three names are required: unlike an effect, a missing QTL has no neutral default.
        if (!has[0]) throw "Can not find the key word \"_QTL_i\" of triplet interaction " + id + "!";
        if (!has[1]) throw "Can not find the key word \"_QTL_j\" of triplet interaction " + id + "!";
        if (!has[2]) throw "Can not find the key word \"_QTL_k\" of triplet interaction " + id + "!";
        ++k;
    }
}
