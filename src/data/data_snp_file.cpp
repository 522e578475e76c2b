// Readers of the SNP algorithm's two input files: the phenotype file (the
// data file's header and trait block, plus the chromosome layout of the
// markers) and the genotype file (the marker block alone, one record per
// line, individual-major or marker-major). No map is read: the SNP engines
// work on markers by index, so the distance table stays empty.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/GlobVarb.h"
#include "common/InputText.h"
#include "common/StrFunc.h"
#include "data/MarkerBlockCounts.h"
#include "data/data.h"

namespace {

const char* const PHEN = "phenotype file";
const char* const GENO = "genotype file";

using InputText::rest_of_line;
using InputText::upper;

std::string S(long v) { return std::to_string(v); }

// A decimal value of the "_Prediction" line; anything else would be read as
// a part of it or as 0 and silently change the prediction.
double prediction_value(const InputText::InputFile& in, const std::string& word) {
    double v = 0.0;
    if (!InputText::parse_number(word, v) || !std::isfinite(v)) {
        throw "Invalid value \"" + InputText::shown(word) + "\" after \"_Prediction\" in phenotype file \"" +
            in.path() + "\": it must be a number!";
    }
    return v;
}

// Refuses a name that a list holds twice: each marker and each individual is
// one column or one row of the analysis, and a second one would be silently
// hidden behind the first.
void check_unique(const InputText::InputFile& in, const std::vector<std::string>& names, const char* what) {
    const std::size_t i = InputText::first_repeat(names);
    if (i < names.size()) {
        throw std::string("The ") + what + " \"" + InputText::shown(names[i]) + "\" is given twice in genotype file \"" +
            in.path() + "\"!";
    }
}

// The rows of an individual-major genotype file after its header row, read
// at once when every one is whole: exactly N rows, each a name within bounds
// and M codes, and no line without a word. The lines are found first, then
// parsed by the threads, each row into its own place. Anything else gives
// false with the stream back where it stood: the row by row reading then
// gives the message of its first fault.
bool whole_rows(InputText::InputFile& in, long N, long M, std::vector<char>& rows, std::vector<std::string>& names) {
    const std::streamoff start = in.tellg();
    const auto back = [&in, start]() {
        in.clear();
        in.seekg(start);
        return false;
    };
    const auto left = static_cast<std::size_t>(std::max<std::streamsize>(in.rdbuf()->in_avail(), 0));
    // A code takes at least two characters.
    if (start < 0 || N < 1 || M < 1 || static_cast<std::size_t>(N) > left / 2 / static_cast<std::size_t>(M))
        return back();
    std::vector<std::pair<const char*, const char*>> lines;
    lines.reserve(static_cast<std::size_t>(N));
    const char *b = nullptr, *e = nullptr;
    while (in.getline_view('\n', b, e)) {
        if (static_cast<long>(lines.size()) == N) return back();
        lines.emplace_back(b, e);
    }
    if (static_cast<long>(lines.size()) != N) return back();
    rows.assign(static_cast<std::size_t>(N) * static_cast<std::size_t>(M), '.');
    names.assign(static_cast<std::size_t>(N), std::string());
    bool broken = false;
#pragma omp parallel
    {
        std::vector<std::string_view> w;
#pragma omp for schedule(static) reduction(|| : broken)
        for (long r = 0; r < N; ++r) {
            StrFunc::split_views(std::string_view(lines[r].first, static_cast<std::size_t>(lines[r].second - lines[r].first)), w);
            if (static_cast<long>(w.size()) != M + 1 || w[0].size() > InputText::MAX_NAME_LEN) {
                broken = true;
                continue;
            }
            names[r] = upper(std::string(w[0].data(), w[0].size()));
            char* row = rows.data() + r * M;
            for (long m = 0; m < M; ++m) row[m] = w[m + 1][0];
        }
    }
    if (broken) {
        rows.clear();
        names.clear();
        return back();
    }
    return true;
}

// A genotype file's codes as read: one row per marker (N codes each) for a
// marker-major file or the imputation, else the lines' rows one after another
// (M codes each).
struct GenoCodes {
    std::vector<std::vector<char>> table;
    std::vector<char> rows;
    std::vector<std::string> names;  // marker names in file order
    bool marker_major = false;
    long lines = 0;  // lines with words read
};

// The rows of the genotype file into g, the individuals' names into
// individuals. Rows are added only once their line has been read, so memory
// follows the file rather than the declared counts.
void read_geno_codes(InputText::InputFile& in, long N, long M, bool impute, const MarkerBlockCounts& count,
                     GenoCodes& g, std::vector<std::string>& individuals) {
    long& c = g.lines;
    const char *b = nullptr, *e = nullptr;
    std::vector<std::string_view> w;
    const auto text = [](std::string_view v) { return std::string(v.data(), v.size()); };
    const auto check_name = [&in](std::string_view name) {
        if (name.size() > InputText::MAX_NAME_LEN) InputText::check_name(in, GENO, std::string(name));
    };
    while (in.getline_view('\n', b, e)) {
        StrFunc::split_views(std::string_view(b, static_cast<std::size_t>(e - b)), w);
        if (w.empty()) continue;
        const long k = static_cast<long>(w.size());
        if (c == 0) {
            g.marker_major = upper(text(w[0])) == "#MK";
            for (std::size_t i = 1; i < w.size(); ++i) check_name(w[i]);
            count.first_row(g.marker_major, k);
            if (g.marker_major) {
                for (long i = 1; i <= N; ++i) individuals.push_back(upper(text(w[i])));
            } else {
                for (auto it = w.begin() + 1; it != w.end(); ++it) g.names.push_back(text(*it));
                if (impute) {
                    g.table.assign(static_cast<std::size_t>(M), std::vector<char>());
                } else if (whole_rows(in, N, M, g.rows, individuals)) {
                    c = N + 1;
                    break;
                } else {
                    // The declared codes, no more than the text left can hold
                    // (a code takes at least two characters).
                    const auto left = static_cast<std::size_t>(std::max<std::streamsize>(in.rdbuf()->in_avail(), 0));
                    g.rows.reserve(std::min(static_cast<std::size_t>(N) * static_cast<std::size_t>(M), left / 2));
                }
            }
        } else {
            count.row_number(g.marker_major, c);
            check_name(w[0]);
            if (g.marker_major) {
                g.names.push_back(text(w[0]));
                count.row_width(g.marker_major, c, k, g.names.back(), in);
                std::vector<char> row(static_cast<std::size_t>(N));
                for (long i = 0; i < N; ++i) row[i] = w[i + 1][0];
                g.table.push_back(std::move(row));
            } else {
                individuals.push_back(upper(text(w[0])));
                count.row_width(g.marker_major, c, k, individuals.back(), in);
                if (impute) {
                    for (long m = 0; m < M; ++m) g.table[m].push_back(w[m + 1][0]);
                } else {
                    for (long m = 0; m < M; ++m) g.rows.push_back(w[m + 1][0]);
                }
            }
        }
        ++c;
    }
}

// Every code must be declared (codon) or missing; the first bad one in file
// order of the markers (line by line within a marker) is named.
void check_geno_codes(const GenoCodes& g, bool by_line, long N, long M, const std::vector<char>& codon,
                      const std::vector<std::string>& individuals) {
    std::array<bool, 256> good{};
    good[static_cast<unsigned char>('.')] = true;
    for (char d : codon)
        if (d != '\0') good[static_cast<unsigned char>(d)] = true;
    bool any_bad = false;
    if (by_line) {
        for (char code : g.rows) any_bad = any_bad || !good[static_cast<unsigned char>(code)];
    } else {
        for (const std::vector<char>& row : g.table)
            for (char code : row) any_bad = any_bad || !good[static_cast<unsigned char>(code)];
    }
    if (!any_bad) return;
    const auto code_of = [&](long m, long i) { return by_line ? g.rows[i * M + m] : g.table[m][i]; };
    for (long m = 0; m < M; ++m) {
        for (long i = 0; i < N; ++i) {
            if (!good[static_cast<unsigned char>(code_of(m, i))]) {
                throw "Invalid genotype type of marker \"" + g.names[m] + "\" from ind. " + individuals[i] +
                    " in data file!";
            }
        }
    }
}

// The markers into LG chromosomes, in file order, by the per-chromosome
// counts: their names into mk_name[chromosome], their codes into
// geno[chromosome][line] (the marker rows freed as they go).
void place_geno_codes(GenoCodes& g, bool by_line, long N, long M, long LG, const std::vector<long>& per_LG,
                      std::vector<std::vector<std::string>>& mk_name,
                      std::vector<std::vector<std::vector<char>>>& geno) {
    mk_name.assign(static_cast<std::size_t>(LG), std::vector<std::string>());
    geno.assign(static_cast<std::size_t>(LG), std::vector<std::vector<char>>(static_cast<std::size_t>(N)));
    long m = 0;
    for (long chr = 0; chr < LG; ++chr) {
        const long n = per_LG[chr];
        mk_name[chr].assign(g.names.begin() + m, g.names.begin() + m + n);
        std::vector<std::vector<char>>& lines = geno[chr];
        if (by_line) {
            for (long i = 0; i < N; ++i) {
                const char* row = g.rows.data() + i * M + m;
                lines[i].assign(row, row + n);
            }
        } else {
            for (auto& row : lines) row.resize(static_cast<std::size_t>(n));
            for (long j = 0; j < n; ++j, ++m) {
                const std::vector<char>& row = g.table[m];
                for (long i = 0; i < N; ++i) lines[i][j] = row[i];
                std::vector<char>().swap(g.table[m]);
            }
            continue;
        }
        m += n;
    }
}

}  // namespace

void data::read_phen_file_VNK(const std::string& path) try {
    InputText::InputFile in(path, PHEN);
    if (!in.load()) throw "Can not open the phenotype file \"" + path + "\" !";
    const std::string named = " in phenotype file \"" + path + "\"";

    _LG_label.clear();
    _mk_num_per_LG.clear();
    long chrom_count = 0;
    HeaderSeen seen;
    read_header(
        in, seen,
        [&](const std::string& key, std::istream& s) {
            return phen_layout_key(key, s, named, seen, chrom_count) || phen_design_key(key, s, in, named, seen);
        },
        HeaderFile::phenotype);
    check_header(seen, true, HeaderFile::phenotype);
    check_phen_marker_counts(chrom_count, named);
    _LG_num = chrom_count;
    make_LG_names();

    read_trait_block(in);
    // Individual names are matched with the genotype file's, whose names are
    // stored upper-cased; the individual column is not always the first one.
    for (std::string& name : _indi_data) StrFunc::to_upper(name);
    // The missing-observation lists need the genotype file's names: its
    // reader builds them.
    finish_trait_data(false);
} catch (...) {
    InputText::rethrow_naming(path, PHEN);
}

bool data::phen_layout_key(const std::string& key, std::istream& s, const std::string& named, HeaderSeen& seen,
                           long& chrom_count) {
    if (key == "_PATERNALEFFECTS" || key == "_MATERNALEFFECTS") {
        // No parental effects in the SNP mapping: passed over.
        rest_of_line(s);
        return true;
    }
    if (key == "_HETEROSISQTL") {
        // The SNP mapping maps no heterosis QTL: a request for them is
        // refused, not passed over.
        const std::vector<std::string> v = rest_of_line(s);
        if (!v.empty() && upper(v[0]) == "YES") {
            throw "\"_HeterosisQTL YES\" can not be analysed by the SNP mapping" + named + "!";
        }
        return true;
    }
    if (key == "_OBSERVATIONS") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No number found after \"_Observations\" in phenotype file!";
        _obs_num = InputText::count_value(s, PHEN, "_Observations", v[0]);
        if (_obs_num < 1) throw "Invalid observation number in phenotype file!";
        if (v.size() == 2) {
            const std::string m = upper(v[1]);
            g_mdl_slct = m == "F" ? 0 : (m == "B" ? 1 : 2);
        }
        seen.obs = true;
        return true;
    }
    if (key == "_CHROMOSOMES") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No number found after \"_Chromosomes\"" + named + "!";
        chrom_count = InputText::count_value(s, PHEN, "_Chromosomes", v[0]);
        if (chrom_count < 1) {
            throw "Invalid number of chromosomes \"" + InputText::shown(v[0]) + "\" after \"_Chromosomes\"" +
                named + ": at least 1 is needed!";
        }
        if (static_cast<long>(v.size()) - 1 != chrom_count) throw "Invalid chromosome number in phenotype file!";
        for (std::size_t i = 1; i < v.size(); ++i) InputText::check_name(s, PHEN, v[i]);
        _LG_label.assign(v.begin() + 1, v.end());
        seen.chrom = true;
        return true;
    }
    if (key == "_TOTALMARKER") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No number found after \"_TotalMarker\" in phenotype file!";
        _ttl_mk_num = InputText::count_value(s, PHEN, "_TotalMarker", v[0]);
        if (_ttl_mk_num < 1) throw "Invalid total marker number in phenotype file!";
        for (std::size_t i = 1; i < v.size(); ++i) {
            _mk_num_per_LG.push_back(InputText::count_value(s, PHEN, "_TotalMarker", v[i]));
        }
        seen.total = true;
        return true;
    }
    if (key == "_MARKERCODE") {
        read_marker_code_line(s, "phenotype file");
        seen.code = true;
        return true;
    }
    return false;
}

bool data::phen_design_key(const std::string& key, std::istream& s, const InputText::InputFile& file,
                           const std::string& named, HeaderSeen& seen) {
    if (key == "_REPLICATIONS") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No information found after \"_Replications\" in phenotype file!";
        _has_rep = upper(v[0]) == "YES";
        // Replications are averaged to line means (per environment),
        // "B" included: the SNP tests and their permutations count
        // lines, and records of one line are not independent.
        seen.rep = true;
        return true;
    }
    if (key == "_COFACTORS") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No information found after \"_Cofactors\" in phenotype file!";
        if (upper(v[0]) == "YES") {
            if (v.size() < 2) throw "No information found about the number of cofactors";
            long n = 0;
            if (!InputText::parse_count(v[1], n)) {
                throw "Invalid number of cofactors after \"_Cofactors\"" + named + "!";
            }
            _has_cof = true;
            _cof_num = n;
        } else {
            _has_cof = false;
            _cof_num = 0;
        }
        return true;
    }
    if (key == "_PREDICTION") {
        const std::vector<std::string> v = rest_of_line(s);
        if (v.empty()) throw "No information found after \"_Prediction\" in phenotype file!";
        if (upper(v[0]) == "YES") g_indi_pre_all = true;
        if (v.size() == 2 || v.size() == 3) g_prediction = prediction_value(file, v[1]);
        if (v.size() == 3) g_heritability = prediction_value(file, v[2]);
        return true;
    }
    return false;
}

void data::check_phen_marker_counts(long chrom_count, const std::string& named) const {
    // The per-chromosome counts split the markers into chromosomes: a list
    // that does not fit would place markers out of bounds.
    const long k = static_cast<long>(_mk_num_per_LG.size());
    if (k != chrom_count) {
        throw "The marker numbers per chromosome after \"_TotalMarker\"" + named + " are " + S(k) + ", but \"" +
            "_Chromosomes\" declares " + S(chrom_count) + " chromosome(s)!";
    }
    long sum = 0;
    for (long c = 0; c < k; ++c) {
        if (_mk_num_per_LG[c] < 1) {
            throw "Invalid marker number " + S(_mk_num_per_LG[c]) + " of chromosome " + _LG_label[c] +
                " after \"_TotalMarker\"" + named + ": every chromosome needs at least 1 marker!";
        }
        sum += _mk_num_per_LG[c];
    }
    if (sum != _ttl_mk_num) {
        throw "The marker numbers per chromosome after \"_TotalMarker\"" + named + " add up to " + S(sum) +
            ", not to the total marker number " + S(_ttl_mk_num) + "!";
    }
}

void data::read_geno_file_VNK(const std::string& path) { read_geno_file(path, false); }

void data::read_geno_file_VNK_(const std::string& path) { read_geno_file(path, true); }

void data::read_geno_file(const std::string& path, bool impute) try {
    InputText::InputFile in(path, GENO);
    if (!in.load()) throw "Can not open the genotype file \"" + path + "\" !";
    const long N = _geno_num;
    const long M = _ttl_mk_num;
    const MarkerBlockCounts count{M, N, true};
    GenoCodes g;
    _geno_name.clear();
    read_geno_codes(in, N, M, impute, count, g, _geno_name);
    count.end(g.marker_major, g.lines);
    if (g.lines == 0) throw "The genotype file \"" + path + "\" holds no data!";
    check_unique(in, g.names, "marker name");
    check_unique(in, _geno_name, "individual");

    if (impute) missing_pheno_imput_(g.table);
    const bool by_line = !g.marker_major && !impute;
    check_geno_codes(g, by_line, N, M, _mk_codon, _geno_name);
    place_geno_codes(g, by_line, N, M, _LG_num, _mk_num_per_LG, _mk_name, _geno);
    RemoveMissObs();
} catch (...) {
    InputText::rethrow_naming(path, GENO);
}
