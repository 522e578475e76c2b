/*
 * Loads a map or data file of an outside format as lines, tests its keywords and words, and puts a
 * data object into the state such a file implies. Failures leave as thrown strings, and the word
 * checks build theirs with Lines::at or Lines::in so that the user can find the place. A line goes
 * through key_line before begins, which compares case exactly. The map fields and the trait fields
 * are reset by separate data methods.
 */
#include "data/data_foreign.h"

#include <cmath>

#include "common/InputText.h"
#include "data/data.h"

namespace ForeignText {

Lines::Lines(const std::string& p, const std::string& w, const std::string& open_message) : path(p), what(w) {
    InputText::InputFile in(p, w);
    if (!in.load()) throw open_message;
    std::string line;
    while (std::getline(in, line)) text.push_back(line);
}

std::string Lines::at(long i) const {
    return " in line " + std::to_string(i + 1) + " of the " + what + " \"" + path + "\"";
}

std::string Lines::in() const { return " in the " + what + " \"" + path + "\""; }

std::string key_line(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return InputText::upper(first == std::string::npos ? std::string() : line.substr(first));
}

bool begins(const std::string& upper_line, const char* key) { return upper_line.rfind(key, 0) == 0; }

long count_word(const Lines& f, long i, const std::string& keyword, const std::string& word) {
    // The sign is cut off before parse_count sees the word and put back on return: "-12" is parsed
    // as "12" and comes back as -12. The test for a "+" after the minus refuses "-+5", whose
    // remainder "+5" might otherwise pass as a count.
    const bool negative = !word.empty() && word[0] == '-';
    long v = 0;
    if (!InputText::parse_count(negative ? word.substr(1) : word, v) ||
        (negative && word.size() > 1 && word[1] == '+')) {
        throw "Invalid count \"" + InputText::shown(word) + "\" after \"" + keyword + "\"" + f.at(i) +
            ": a count is a whole number not above 2147483647!";
    }
    return negative ? -v : v;
}

void check_name(const Lines& f, long i, const std::string& name) {
    if (name.size() > InputText::MAX_NAME_LEN) {
        throw "The name \"" + InputText::shown(name) + "\"" + f.at(i) + " is longer than " +
            std::to_string(InputText::MAX_NAME_LEN) + " characters!";
    }
}

void check_value(const Lines& f, const std::string& word, const std::string& trait, const std::string& ind) {
    if (word == ".") return;
    double v = 0.0;
    if (!InputText::parse_number(word, v) || !std::isfinite(v)) {
        throw "Invalid trait value \"" + InputText::shown(word) + "\" of trait \"" + trait + "\" of ind. " + ind +
            f.in() + ": a value must be a number!";
    }
}

}  // namespace ForeignText

void data::clear_map_fields() {
    _LG_label.clear();
    _LG_name.clear();
    _mk_num_per_LG.clear();
    _M_dst.clear();
    _mk_name.clear();
    _LG_num = 0;
    _ttl_mk_num = 0;
}

// Sets one observation per genotype line and a single environment and replication, the same counts
// finish_trait_data derives from empty class lists. popu_type() must already give the population.
// The result is the code of the homozygote that cannot occur, or '\0' when none is excluded.
char data::reset_foreign_fields(long n, long t) {
    _geno_num = _obs_num = n;
    _trait_num = t;
    _has_rep = _has_env = _has_cof = false;
    _cof_num = 0;
    _rep_num = _env_num = 1;
    _env_data.clear();
    _rep_data.clear();
    _env_class.clear();
    _rep_class.clear();
    _cof_data.clear();
    _cof_text.clear();
    make_mk_codon({"P1=1", "P2=2", "F1=3", "F1P1=4", "F1P2=5"});
    // A backcross has no homozygote of the non-recurrent parent.
    const long type = popu_type();
    return (type == 2 || type == 7) ? '2' : (type == 3 || type == 8) ? '1' : '\0';
}
