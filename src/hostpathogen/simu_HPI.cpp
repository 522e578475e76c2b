// Reading of the host-pathogen parameter-setting file and generation of one
// experiment.
#include "hostpathogen/simu_HPI.h"

#include <algorithm>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/SafeOutFile.h"
#include "common/StatFunc.h"
#include "common/StrFunc.h"
#include "simulation/simu_shared.h"
#include "simulation/simu_text.h"

using simu_text::S;

simu_HPI::simu_HPI() = default;

simu_HPI::~simu_HPI() = default;

// The order matters: the output names come from the parameter file, and the markers are renamed
// after generation and before output() so that the names written carry their side.
void simu_HPI::implement(const std::string& par, bool flag, bool first) {
    read_para_file(par, first);
    // All five output paths are tested before any generation starts, so an unwritable path ends
    // the run before the simulation work is done instead of at the final output.
    for (const std::string& f : {_host_map_file, _pathogen_map_file, _host_data_file, _pathogen_data_file, _QTL_eff_file})
        SafeOutFile::check_writable(f);
    gnrt_data(flag);
    modify_mk_name();
    output();
}

// ---- parameter-setting file ---------------------------------------------------

namespace {

// The pairing of combinations and the phenotype of each are laid out for one
// environment and one replication.
void check_one_environment(const cross_simu& s) {
    if (s._env_num != 1 || s._rep_num != 1)
        throw "Host-pathogen experiments are simulated in one environment with one replication: set "
              "\"_Environment_Number\" and \"_Replication_Number\" to 1 (and \"_Environment_Is_Sex\" to no)!";
}

// Returns the 0-based position of id, or names.size() when it is absent. No caller tests for that,
// so id must already be known; read_PHI_info ensures this by refusing interactions whose QTL names
// are not in the member's list.
long QTL_of(const std::vector<std::string>& names, const std::string& id) {
    return static_cast<long>(std::find(names.begin(), names.end(), id) - names.begin());
}

}  // namespace

// The function-level try sends whatever is thrown below, from the members' readers as well,
// through one handler that is given the file's name. The host and pathogen sections must be read
// before read_PHI_info, which uses both population sizes and both lists of QTL names.
void simu_HPI::read_para_file(const std::string& par, bool first) try {
    InputText::InputFile in(par, "parameter setting file");
    if (!in.load()) throw "Can not open the file \"" + par + "\"!";
    _par_file = _host._par_file = _pathogen._par_file = par;
    read_file_name(in);
    // Each population reads the design keys, then its own section.
    auto member = [&](cross_simu& s, const char* key, const char* missing) {
        s.read_exp_des_info(in, first);
        // Tested as soon as the design keys are read, and for each member separately, because the
        // two populations parse these keys on their own.
        check_one_environment(s);
        if (!StrFunc::goto_str(in, key)) throw missing;
        s.read_popu_info(in);
        s.read_map_info(in);
        s.read_QTL_info(in);
        s.read_epi_info(in);
    };
    member(_host, "_HOST", "Can not find the key word \"_host\" in parameter file!");
    // The pathogen takes the first occurrence of each design key.
    StrFunc::rewind_if(in);
    member(_pathogen, "_PATHOGEN", "Can not find the key word \"_pathogen\" in parameter file!");
    read_PHI_info(in);
} catch (...) {
    InputText::rethrow_naming(par, "parameter setting file");
}

// Collects the five output names in whatever order the keys appear. Reading stops once all five
// have been met, so a key repeated before that point replaces the earlier name, while one that
// comes later is not looked at.
void simu_HPI::read_file_name(std::istream& in) {
    struct Key {
        const char* key;
        std::string* to;
        const char* no_name;
        const char* not_found;
        bool seen;
    };
    // In the order in which a missing one is reported.
    Key keys[] = {
        {"_HOST_MAP_FILE", &_host_map_file, "No filename after the key word \"_host_map_file\"!",
         "Can not find the key word \"_host_map_file\"!", false},
        {"_HOST_DATA_FILE", &_host_data_file, "No file name found after the key word \"_host_data_file\"!",
         "Can not find the key word \"_host_data_file\"!", false},
        {"_PATHOGEN_MAP_FILE", &_pathogen_map_file, "No file name after the key word \"_pathogen_map_file\"!",
         "Can not find the key word \"_pathogen_map_file\"!", false},
        {"_PATHOGEN_DATA_FILE", &_pathogen_data_file,
         "No file name found after the key word \"_pathogen_data_file\"!",
         "Can not find the key word \"_pathogen_data_file\"!", false},
        {"_QTL_EFFECT_FILE", &_QTL_eff_file, "No file name found after the key word \"_QTL_effect_file\"!",
         "Can not find the key word \"_QTL_effect_file\"!", false},
    };
    long known = 0;
    std::string word;
    while (known < 5 && simu_shared::next_key(in, word)) {
        for (Key& k : keys) {
            if (word != k.key) continue;
            if (!simu_text::quoted(simu_text::rest_of_line(in), *k.to)) throw k.no_name;
            // Counts distinct keys, not occurrences; otherwise a repeated key would end the loop
            // while another was still unread.
            if (!k.seen) ++known;
            k.seen = true;
        }
    }
    for (const Key& k : keys) {
        if (!k.seen) throw k.not_found;
    }
}

void simu_HPI::read_PHI_info(std::istream& in) {
    bool has_value = false;
    long n = 0;
    if (!simu_shared::section_count(in, "_HPC_NUMBER", has_value, n))
        throw "Can not find the key word \"_HPC_number\" after the pathogen's sections in parameter file!";
    if (!has_value) throw "No value found after the key word \"_HPC_number\"!";
    if (n < 1) throw "Invalid value of \"_HPC_number\"!";
    // One combination leaves no residual variance to draw.
    if (n < 2) throw "Invalid value of \"_HPC_number\": at least 2 host-pathogen combinations are needed!";
    // Beyond every distinct pair of a line and an isolate the pairing would
    // never end.
    const long most = _host._popu_size * _pathogen._popu_size;
    if (n > most)
        throw "Invalid value of \"_HPC_number\": " + S(_host._popu_size) + " host lines and " +
            S(_pathogen._popu_size) + " pathogen isolates give at most " + S(most) + " combinations!";
    _HPC_num = n;

    // Searching again from the start lets the interaction section stand before or after
    // "_HPC_number".
    StrFunc::rewind_if(in);
    if (!simu_shared::section_count(in, "_HPQI_NUMBER", has_value, n))
        throw "Can not find the key word \"_HPQI_number\" in parameter file!";
    if (!has_value) throw "No value found after the key word \"_HPQI_number\"!";
    if (n < 0) throw "Invalid value of \"_HPQI_number\"!";
    _HPQI_num = n;
    _HPQI_name.clear();
    // Sized by the blocks that follow: a count beyond them ends in "absent".
    const std::size_t held = static_cast<std::size_t>(std::min(n, simu_shared::blocks_ahead(in, "_HPQI")));
    _HPQI_QTL_H.assign(held, std::string());
    _HPQI_QTL_P.assign(held, std::string());
    _HPQI_eff.assign(held, 0.0);
    _HPQIE_var.assign(held, 0.0);
    std::vector<std::string> w;
    // c advances only when a block is complete, and lines between blocks are skipped. With a count
    // of 5 and 3 blocks present, the search for the fourth runs out of lines and reports 2 absent.
    for (long c = 0; c < _HPQI_num;) {
        if (!simu_shared::next_line(in, w)) throw S(_HPQI_num - c) + " HPQI information absent!";
        if (w[0] != "_HPQI") continue;
        if (w.size() < 2) throw "No name found after the key word \"_HPQI\" of the " + S(c + 1) + "th HPQI!";
        const std::string name = w[1];
        if (simu_shared::known(_HPQI_name, name)) throw "Invalid name of HPQI " + S(c + 1) + "!";
        _HPQI_name.push_back(name);
        bool host = false, pathogen = false;
        // Keys inside a block may come in any order, and a repeated one overwrites the earlier
        // value. Both QTL names are required, while effect and variance keep the 0.0 set above
        // when left out; unknown keys are ignored.
        for (;;) {
            if (!simu_shared::next_line(in, w))
                throw "Can not find the key word \"_HPQI_end\" of HPQI " + name + "!";
            const std::string& key = w[0];
            if (key == "_HPQI_END") break;
            const bool value = w.size() >= 2;
            if (key == "_QTL_H") {
                if (!value) throw "No QTL found after the key word \"_QTL_H\" of HPQI " + name + "!";
                if (!simu_shared::known(_host._QTL_name, w[1])) throw "Invalid QTL_H for HPQI " + name + "!";
                _HPQI_QTL_H[c] = w[1];
                host = true;
            } else if (key == "_QTL_P") {
                if (!value) throw "No QTL found after the key word \"_QTL_P\" of HPQI " + name + "!";
                if (!simu_shared::known(_pathogen._QTL_name, w[1])) throw "Invalid QTL_P for HPQI " + name + "!";
                _HPQI_QTL_P[c] = w[1];
                pathogen = true;
            } else if (key == "_HPQI_EFFECT") {
                if (!value) throw "No value found after the key word \"_HPQI_effect\" of epitasis " + name + "!";
                _HPQI_eff[c] = simu_text::real(w[1]);
            } else if (key == "_HPQIE_VARIANCE") {
                if (!value) throw "No value found after the key word \"_HPQIE_variance\" of epitasis " + name + "!";
                _HPQIE_var[c] = simu_text::real(w[1]);
            }
        }
        if (!host) throw "Can not find the key word \"_QTL_H\" of HPQI " + name + "!";
        if (!pathogen) throw "Can not find the key word \"_QTL_P\" of HPQI " + name + "!";
        ++c;
    }
}

// ---- generation ---------------------------------------------------------------------

void simu_HPI::gnrt_data(bool flag) {
    // Each step feeds the next: the populations must exist before they are paired, the pairing
    // sets the observation count and indices, and gnrt_obs sums phenotypes that the members'
    // effect steps have to fill first.
    _host.init_cross();
    _pathogen.init_cross();
    _host.gnrt_popu();
    _pathogen.gnrt_popu();
    gnrt_gen_indx();
    _host.malloc_obs();
    _pathogen.malloc_obs();
    // The host alone gets the experiment's random effects, scaled by the joint genetic variance of
    // both members and their interactions. Its _Vp is accordingly the common denominator for all
    // contributions below.
    _host.gnrt_exp_rand_eff(CalcuVg());
    _host.gnrt_QTL_rand_eff(flag);
    _pathogen.gnrt_QTL_rand_eff(flag);
    gnrt_HPIE(flag);
    gnrt_obs();
    CalcuCtrbu(_host._Vp);
}

// Draws N distinct line-isolate pairs while keeping the number of partners per member fairly even,
// then writes them as parallel index lists for both members.
void simu_HPI::gnrt_gen_indx() {
    const long nH = static_cast<long>(_host._popu.size());
    const long nP = static_cast<long>(_pathogen._popu.size());
    // The sizes are replaced by the number of individuals actually generated, so the limit on N
    // has to be tested again; a smaller population could make the pairing loop endless.
    _host._popu_size = nH;
    _pathogen._popu_size = nP;
    const long N = _HPC_num;
    if (N > nH * nP)
        throw "Invalid value of \"_HPC_number\": " + S(nH) + " host lines and " + S(nP) +
            " pathogen isolates give at most " + S(nH * nP) + " combinations!";
    // The isolates of every line and the lines of every isolate, in the
    // order of assignment.
    std::vector<std::vector<long>> of_host(static_cast<std::size_t>(nH)), of_path(static_cast<std::size_t>(nP));
    long count = 0;
    // One pass: every line (host_side) or every isolate with fewer than r
    // partners draws one; a draw that repeats a pair assigns nothing.
    auto pass = [&](bool host_side, std::size_t r) {
        const long n_own = host_side ? nH : nP, n_other = host_side ? nP : nH;
        const std::vector<std::vector<long>>& own = host_side ? of_host : of_path;
        for (long i = 0; i < n_own && count < N; ++i) {
            if (own[i].size() >= r) continue;
            // Truncation gives a 0-based partner: with 5 candidates, a draw of 0.73 gives 3.65 and
            // so 3. A draw of exactly 1.0 would give 5, which the next test rejects.
            const long o = static_cast<long>(static_cast<double>(n_other) * StatFunc::UniformDev(0.0, 1.0, g_seed));
            const long h = host_side ? i : o, p = host_side ? o : i;
            // A rejected draw is not repeated at once. The member stays short and gets another
            // chance in a later round, since r keeps growing.
            if (o >= n_other || std::find(of_host[h].begin(), of_host[h].end(), p) != of_host[h].end()) continue;
            of_host[h].push_back(p);
            of_path[p].push_back(h);
            ++count;
        }
    };
    // Round r lifts members towards r partners, lines first. With 3 lines, 2 isolates and N = 4,
    // the first pass normally makes 3 pairs; the fourth comes from an isolate still without a
    // line, or else from round 2. When N is below the number of lines, the last lines can stay
    // without a partner.
    for (std::size_t r = 1; count < N; ++r) {
        pass(true, r);
        pass(false, r);
    }
    for (cross_simu* s : {&_host, &_pathogen}) {
        s->_obs_num = N;
        s->_indi_indx.clear();
        s->_indi_indx.reserve(static_cast<std::size_t>(N));
        s->_env_indx.assign(static_cast<std::size_t>(N), 0);
        s->_rep_indx.assign(static_cast<std::size_t>(N), 0);
    }
    for (long h = 0; h < nH; ++h) {
        for (long p : of_host[h]) {
            _host._indi_indx.push_back(h);
            _pathogen._indi_indx.push_back(p);
        }
    }
}

void simu_HPI::gnrt_HPIE(bool flag) {
    // With flag set the draws start from the current g_seed, otherwise from HPIE_SEED. The local
    // copy is what gets passed on to the generator.
    long seed = flag ? g_seed : HPIE_SEED;
    const long E = _host._env_num;
    _HPQIE.assign(static_cast<std::size_t>(_HPQI_num), std::vector<double>());
    for (long k = 0; k < _HPQI_num; ++k) {
        // A single environment gets one zero deviation, so gnrt_obs can read element 0 without a
        // special case.
        if (E < 2) {
            _HPQIE[k].assign(1, 0.0);
        } else if (_HPQIE_var[k] > 0.0) {
            StatFunc::gasdev_seq(seed, _HPQIE[k], E, _HPQIE_var[k]);
        } else {
            _HPQIE[k].assign(static_cast<std::size_t>(E), 0.0);
        }
    }
}

double simu_HPI::HPQI_code(const cross_simu& s, long i, long q) {
    // _QTL_chr is 1-based, hence the subtraction, while the locus is used as an index directly. An
    // individual with 0 on both strands scores 1 and one with 1 on both scores -1.
    const cross_simu::chromosome& c = s._popu[static_cast<std::size_t>(i)][static_cast<std::size_t>(s._QTL_chr[q] - 1)];
    const std::size_t locus = static_cast<std::size_t>(s._QTL_locus[q]);
    if (c[0][locus] == 0 && c[1][locus] == 0) return 1.0;
    return c[1][locus] == 1 ? -1.0 : 0.0;
}

void simu_HPI::gnrt_obs() {
    // Every combination is in environment 0 and replication 0 (the reader
    // refuses other designs), so there is one value per combination.
    const long N = _host._obs_num;
    std::vector<double> y(static_cast<std::size_t>(N));
    // Both phenotypes must already hold their member's own part. They are overwritten with the
    // joint value at the end, so a second call would add the parts up again.
    for (long j = 0; j < N; ++j) y[j] = _pathogen._pheno[j] + _host._pheno[j];
    for (long k = 0; k < _HPQI_num; ++k) {
        const long a = QTL_of(_host._QTL_name, _HPQI_QTL_H[k]);
        const long b = QTL_of(_pathogen._QTL_name, _HPQI_QTL_P[k]);
        const double effect = _HPQIE[k][0] + _HPQI_eff[k];
        for (long j = 0; j < N; ++j) {
            // The interaction adds the effect times the product of both codes: an effect of 2 with
            // codes 1 and -1 lowers the value by 2, and a code of 0 on either side adds nothing.
            y[j] += effect * HPQI_code(_host, _host._indi_indx[j], a) * HPQI_code(_pathogen, _pathogen._indi_indx[j], b);
        }
    }
    // Both members end with the same values. The copy has to come before the move, which gives up
    // y.
    _host._pheno = y;
    _pathogen._pheno = std::move(y);
}

double simu_HPI::CalcuVg() {
    double Vg = _host.CalcuVg() + _pathogen.CalcuVg();
    // Each interaction adds its squared effect plus its environment variance: an effect of 1.5 and
    // a variance of 0.5 add 2.25 + 0.5 = 2.75.
    for (long k = 0; k < _HPQI_num; ++k) Vg += _HPQI_eff[k] * _HPQI_eff[k] + _HPQIE_var[k];
    return Vg;
}

// Both members and the interactions are divided by the same Vp, so their shares are comparable. An
// effect of 2 with Vp = 10 gives 4 / 10 = 0.4.
void simu_HPI::CalcuCtrbu(double Vp) {
    _host.CalcuCtrbu(Vp);
    _pathogen.CalcuCtrbu(Vp);
    // A model without variance contributes nothing (rather than 0/0).
    auto share = [Vp](double v) { return Vp == 0.0 ? 0.0 : v / Vp; };
    _HPQI_RC.assign(static_cast<std::size_t>(_HPQI_num), 0.0);
    _HPQIE_RC.assign(static_cast<std::size_t>(_HPQI_num), 0.0);
    for (long k = 0; k < _HPQI_num; ++k) {
        _HPQI_RC[k] = share(_HPQI_eff[k] * _HPQI_eff[k]);
        _HPQIE_RC[k] = share(_HPQIE_var[k]);
    }
}

// The suffix keeps equal marker names of the two maps apart: "M1" becomes "M1_H" in the host and
// "M1_P" in the pathogen. It is appended in place, so a second call would add it twice.
void simu_HPI::modify_mk_name() {
    for (std::string& n : _host._mk_name) n += "_H";
    for (std::string& n : _pathogen._mk_name) n += "_P";
}
