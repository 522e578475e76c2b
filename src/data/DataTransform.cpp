/*
 * Converts a genotype export, with a trait table or a list of RIX crosses, into a map file and a
 * data file. The console dialogue collects the choices and paths, then one transform call reads
 * the genotypes, adds traits or crosses, and ends in SaveFile. The readers append to shared
 * members without clearing them, so one object serves one conversion. _source decides how _geno is
 * laid out: rows are markers for source 0 and strains for source 1. Faults are thrown as
 * std::string, or as const char* where the message is a bare literal, so a catcher needs both.
 */
#include "data/DataTransform.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "common/InputText.h"
#include "common/SafeOutFile.h"
#include "common/StrFunc.h"

namespace {

std::string S(long v) { return std::to_string(v); }

std::string output_open_error(const std::string& path) { return "Can not open the file " + path + " for write!"; }

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    StrFunc::split_string(line, w, StrFunc::STD_DELIMITERS);
    return w;
}

// The lines of an input file (bounded, any line end, no byte-order mark).
std::vector<std::string> read_lines(const std::string& path) {
    // Blank lines are kept in the result, so an index into it still gives the line number in the
    // file.
    InputText::InputFile in(path, "file");
    if (!in.load()) throw "Can not open the file " + path + " for read!";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string at_line(const std::string& path, std::size_t i) {
    return " in line " + S(static_cast<long>(i) + 1) + " of the file \"" + path + "\"";
}

// Chromosome number from the leading digits (X, Y and other words read 0).
long chromosome_of(const std::string& word) { return std::atol(word.c_str()); }

}  // namespace

void DataTransform::TransformNormal(long source, const std::string& geno, const std::string& trait,
                                    const std::string& map, const std::string& data) {
    // OMkData picks its layout by this value, so it must agree with the reader that fills _geno.
    _source = source;
    if (source == 0) {
        ReadGNKFile(geno);
    } else if (source == 1) {
        ReadJaxFile(geno);
    } else {
        throw "Invalid Data!";
    }
    // The genotype file has to be read first, because the check compares the observation names
    // with _strain. Saving comes last, so a fault in either input stops the run before an output
    // is begun.
    ReadTraitData(trait);
    CheckObservations(trait);
    SaveFile(map, data);
}

void DataTransform::CheckObservations(const std::string& trait) const {
    // The data file pairs every trait row with the line of that name in its
    // marker block: a row of another name, or a table read the other way
    // round (traits as columns), would give a pair whose counts disagree.
    // An export without markers or strains is refused by SaveFile, which
    // names that fault.
    if (_mk_name.empty() || _strain.empty()) return;
    if (_trait_name.empty()) throw "No trait found in the trait file \"" + trait + "\"!";
    for (const std::string& name : _obs_name) {
        // The check runs one way: each observation must be a strain, while a strain without trait
        // values is accepted. Names must match exactly, including case.
        if (std::find(_strain.begin(), _strain.end(), name) == _strain.end()) {
            throw "The observation \"" + name + "\" of the trait file \"" + trait +
                "\" is no strain of the genotype file \"" + _geno_path + "\" (the first line of the trait file " +
                "names the strains, each further line a trait and its values)!";
        }
    }
}

void DataTransform::TransformRIX(long source, const std::string& geno, const std::string& cross,
                                 const std::string& map, const std::string& data) {
    _source = source;
    if (source == 0) {
        ReadGNKFile(geno);
    } else if (source == 1) {
        // The strain-row export holds no marker rows for the crosses.
        throw "RIX crosses are built from the marker-row export (source 0) only!";
    } else {
        throw "Invalid Data!";
    }
    ReadRIXCrossInfo(cross);
    SaveFile(map, data);
}

void DataTransform::ReadGNKFile(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    _geno_path = path;
    // Slots 0, 1 and 2 hold the @mat, @pat and @het codes; a tag that does not occur leaves its
    // slot empty.
    _code.resize(3);
    bool header = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::vector<std::string> w = words_of(line);
        // Once the header line is found, each non-blank line is taken as a marker row, so code
        // lines count only above the header.
        if (header) {
            if (w.empty()) continue;
            if (w.size() < 4) {
                throw "A marker row needs a chromosome, a name, a position and one more word" + at_line(path, i) +
                    "!";
            }
            // The first four words are not genotypes; a row with 12 words must face 8 strains. The
            // size test above keeps this unsigned subtraction from wrapping.
            if (w.size() - 4 != _strain.size()) {
                throw "The marker \"" + w[1] + "\" has " + S(static_cast<long>(w.size() - 4)) +
                    " genotypes where the header line names " + S(static_cast<long>(_strain.size())) + " strains" +
                    at_line(path, i) + "!";
            }
            _chr.push_back(chromosome_of(w[0]));
            _mk_name.push_back(w[1]);
            _pos.push_back(std::atof(w[2].c_str()));
            _geno.emplace_back(w.begin() + 4, w.end());
            // Kept beside each marker so that the cross step can still name the source line after
            // markers have been merged.
            _geno_line.push_back(static_cast<long>(i) + 1);
            continue;
        }
        const char* tags[] = {"@mat", "@pat", "@het"};
        bool code = false;
        for (int k = 0; k < 3; ++k) {
            // A tag counts only at the very start of the line. In a line such as "@mat:B" the code
            // is the character at index 5, here B.
            if (line.rfind(tags[k], 0) != 0) continue;
            if (line.size() < 6) throw "A code line needs its code as the sixth character" + at_line(path, i) + "!";
            _code[k] += line[5];
            code = true;
        }
        // Lines above the header that are neither codes nor start with the word Chr are passed
        // over as free text.
        if (code || w.empty() || w[0] != "Chr") continue;
        if (w.size() < 4) throw "The header line needs four column labels" + at_line(path, i) + "!";
        _strain.insert(_strain.end(), w.begin() + 4, w.end());
        header = true;
    }
    // A run of markers with the same genotypes on one chromosome is one
    // marker, named by all of them.
    if (!_mk_name.empty()) {
        // ref is the first marker of the current run and kept lists those firsts. If markers A and
        // B agree and C differs, the name becomes "A|B", kept is {0, 2}, and the merged marker has
        // the position of A.
        std::size_t ref = 0;
        std::vector<std::size_t> kept{0};
        for (std::size_t m = 1; m < _mk_name.size(); ++m) {
            if (_chr[m] == _chr[ref] && StrFunc::StrVecEqual(_geno[m], _geno[ref], 0)) {
                _mk_name[ref] += "|" + _mk_name[m];
            } else {
                ref = m;
                kept.push_back(m);
            }
        }
        // Packs a vector in place. kept rises and kept[k] is never below k, so no entry is
        // overwritten before it has been moved; the test avoids moving an entry onto itself.
        const auto keep = [&kept](auto& v) {
            for (std::size_t k = 0; k < kept.size(); ++k) {
                if (kept[k] != k) v[k] = std::move(v[kept[k]]);
            }
            v.resize(kept.size());
        };
        // These five vectors share the marker index and must all be packed with the same list, or
        // names, positions and genotypes would no longer belong together.
        keep(_chr);
        keep(_mk_name);
        keep(_pos);
        keep(_geno);
        keep(_geno_line);
    }
    // Distances are taken after the merge, so that _dst has one entry per remaining marker.
    ConstrDstMat();
}

void DataTransform::ReadJaxFile(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    _geno_path = path;
    long row = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = words_of(lines[i]);
        // Skipped lines do not advance row, which therefore counts used lines only: 0 holds marker
        // names, 1 chromosomes, 2 positions, and later ones a strain each.
        if (w.size() < 5) continue;
        if (row == 0) {
            _mk_name.insert(_mk_name.end(), w.begin() + 1, w.end());
        } else if (row == 1 || row == 2) {
            // These two rows have no label word in front, so their full word count must equal the
            // number of markers; the name row and the strain rows start with one extra word.
            if (w.size() < _mk_name.size()) {
                throw S(static_cast<long>(_mk_name.size() - w.size())) + (row == 1 ? " chromosome" : " position") +
                    "(s) absent" + at_line(path, i) + ": there are " + S(static_cast<long>(_mk_name.size())) +
                    " markers!";
            }
            if (w.size() > _mk_name.size()) {
                throw S(static_cast<long>(w.size() - _mk_name.size())) + (row == 1 ? " chromosome" : " position") +
                    "(s) too many" + at_line(path, i) + ": there are " + S(static_cast<long>(_mk_name.size())) +
                    " markers!";
            }
            for (const std::string& word : w) {
                if (row == 1) {
                    _chr.push_back(chromosome_of(word));
                } else {
                    _pos.push_back(std::atof(word.c_str()));
                }
            }
        } else {
            if (w.size() - 1 != _mk_name.size()) {
                throw "The strain \"" + w[0] + "\" has " + S(static_cast<long>(w.size() - 1)) +
                    " genotypes where there are " + S(static_cast<long>(_mk_name.size())) + " markers" +
                    at_line(path, i) + "!";
            }
            _strain.push_back(w[0]);
            // Here a row of _geno is a strain, the transpose of what ReadGNKFile stores.
            _geno.emplace_back(w.begin() + 1, w.end());
        }
        ++row;
    }
    ConstrDstMat();
}

void DataTransform::ReadTraitData(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    bool first = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = words_of(lines[i]);
        if (w.empty()) continue;
        // The first non-blank line gives the observation names after its label word; each later
        // one is a trait name followed by one value per observation.
        if (first) {
            _obs_name.insert(_obs_name.end(), w.begin() + 1, w.end());
            first = false;
            continue;
        }
        // Both width checks matter to SaveFile, which indexes each trait row by observation number
        // without testing its length.
        if (w.size() - 1 < _obs_name.size()) {
            throw S(static_cast<long>(_obs_name.size() - (w.size() - 1))) + " value(s) of the trait \"" + w[0] +
                "\" absent" + at_line(path, i) + "!";
        }
        if (w.size() - 1 > _obs_name.size()) {
            throw S(static_cast<long>(w.size() - 1 - _obs_name.size())) + " value(s) of the trait \"" + w[0] +
                "\" beyond the " + S(static_cast<long>(_obs_name.size())) + " observations" + at_line(path, i) +
                "!";
        }
        _trait_name.push_back(w[0]);
        _trait.emplace_back(w.begin() + 1, w.end());
    }
}

void DataTransform::ReadRIXCrossInfo(const std::string& path) {
    std::vector<std::string> lines = read_lines(path);
    // The shortest possible cross, such as "1x2", has three characters, so anything shorter is
    // dropped as blank.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.size() < 3; }),
                lines.end());
    // unique removes only neighbouring repeats and so needs the sort. The order is that of text,
    // with "10x2" before "2x3", and "1x2" and "2x1" remain two crosses.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const long strains = static_cast<long>(_strain.size());
    for (const std::string& line : lines) {
        const std::size_t x = line.find('x');
        // A missing x or a word that is no number gives 0, which the range check below rejects.
        const long a = x == std::string::npos ? 0 : std::atol(line.substr(0, x).c_str());
        const long b = x == std::string::npos ? 0 : std::atol(line.substr(x + 1).c_str());
        if (a < 1 || a > strains || b < 1 || b > strains) {
            throw "Invalid strain ID for the cross \"" + line + "\"!";
        }
        // Strain numbers in the file count from 1 and are stored from 0: "3x5" becomes the pair
        // (2, 4).
        _cross.emplace_back(a - 1, b - 1);
    }
    const std::string& mat = _code.size() > 0 ? _code[0] : std::string();
    const std::string& pat = _code.size() > 1 ? _code[1] : std::string();
    const std::string het = _code.size() > 2 ? _code[2] : std::string();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(_geno.size());
    for (std::size_t m = 0; m < _geno.size(); ++m) {
        const std::vector<std::string>& g = _geno[m];
        std::vector<std::string> row;
        row.reserve(_cross.size());
        for (const auto& c : _cross) {
            // The higher of the two strain numbers, counted from 1, is the row length needed: the
            // pair (2, 4) needs 5 genotypes.
            const long need = std::max(c.first, c.second) + 1;
            if (static_cast<long>(g.size()) < need) {
                throw "The marker \"" + _mk_name[m] + "\" has " + S(static_cast<long>(g.size())) +
                    " genotypes, the cross of strain " + S(need) + " needs one more" +
                    (m < _geno_line.size() ? at_line(_geno_path, static_cast<std::size_t>(_geno_line[m] - 1))
                                           : std::string()) +
                    "!";
            }
            const std::string& ga = g[c.first];
            const std::string& gb = g[c.second];
            // Equal parents pass their genotype on, whatever it is. With codes B, D and H for mat,
            // pat and het, B with D gives H, while B with H gives the missing mark.
            if (ga == gb) {
                row.push_back(ga);
            } else if ((ga == mat && gb == pat) || (ga == pat && gb == mat)) {
                row.push_back(het);
            } else {
                row.push_back(".");
            }
        }
        rows.push_back(std::move(row));
    }
    // From here the columns of _geno are crosses. _strain takes the cross lines as names, in the
    // order in which _cross was built from them, so names and columns agree.
    _geno.swap(rows);
    _strain = lines;
}

void DataTransform::ConstrDstMat() {
    // Runs of one chromosome number, in file order, are the chromosomes.
    const std::size_t n = std::min(_chr.size(), _pos.size());
    for (std::size_t m = 0; m < n; ++m) {
        // Each run starts with distance 0 and then holds the gaps between neighbours: positions
        // 3.5, 5 and 9 give 0, 1.5 and 4. A chromosome number that returns after another one
        // starts a new run.
        if (m == 0 || _chr[m] != _chr[m - 1]) {
            _dst.emplace_back(1, 0.0);
        } else {
            _dst.back().push_back(_pos[m] - _pos[m - 1]);
        }
    }
}

void DataTransform::SaveFile(const std::string& map, const std::string& data) {
    // A map without a marker or data without a line is refused by the
    // mapping command: never written.
    if (_dst.empty() || _mk_name.empty()) throw "No marker found in the genotype file \"" + _geno_path + "\"!";
    if (_strain.empty()) throw "No strain found in the genotype file \"" + _geno_path + "\"!";
    // Both files are put in place only when both were written whole.
    SafeOutFile map_file(map, output_open_error(map));
    std::ostream& mo = map_file.stream();
    std::size_t longest = 0;
    for (const auto& row : _dst) longest = std::max(longest, row.size());
    mo << "_MapFunction\tH\n_DistanceUnit\tcM\n_Chromosomes\t" << _dst.size() << "\n_MarkerNumbers\t";
    for (const auto& row : _dst) mo << row.size() << "\t";
    mo << "\n\n*MapBegin*\n#Marker\t";
    for (std::size_t c = 1; c <= _dst.size(); ++c) mo << "Ch" << c << "\t";
    mo << "\n";
    // The table has one column per chromosome and as many rows as the longest one has markers.
    // With 3 and 1 markers, rows 2 and 3 hold a blank in the second column to keep the columns in
    // place.
    for (std::size_t k = 1; k <= longest; ++k) {
        mo << k << "\t";
        for (const auto& row : _dst) {
            if (k <= row.size()) {
                mo << row[k - 1] << "\t";
            } else {
                mo << " \t";
            }
        }
        mo << "\n";
    }
    mo << "*MapEnd*\n";

    SafeOutFile data_file(data, output_open_error(data));
    std::ostream& d = data_file.stream();
    d << "_Population\t\n_Genotypes\t" << _strain.size() << "\n_Observations\t" << _obs_name.size()
      << "\n_Environments\t\n_Replications\t\n_TraitNumber\t" << _trait_name.size() << "\n_TotalMarker\t"
      << _mk_name.size() << "\n";
    OMkData(d);
    d << "*MarkerEnd*\n\n*TraitBegin*\nGeno# ";
    for (const std::string& t : _trait_name) d << t << " ";
    d << ";\n";
    // Turns the table round: _trait is stored by trait, the file wants a line per observation.
    // After a RIX run no trait was read, so the block holds only its heading.
    for (std::size_t o = 0; o < _obs_name.size(); ++o) {
        d << _obs_name[o] << " ";
        for (const auto& values : _trait) d << values[o] << " ";
        d << ";\n";
    }
    d << "*TraitEnd*\n";
    SafeOutFile::commit_all({&map_file, &data_file});
}

void DataTransform::OMkData(std::ostream& out) const {
    if (_source == 0) {
        // Gives an empty text for a code slot that does not exist, so the marker code line keeps
        // its three fields.
        const auto code = [this](std::size_t k) { return k < _code.size() ? _code[k] : std::string(); };
        out << "_MarkerCode\tP1=" << code(0) << "\tP2=" << code(1) << "\tF1=" << code(2) << "\n\n*MarkerBegin*\n";
        out << "#Mk\t";
        for (const std::string& s : _strain) out << s << "\t";
        out << ";\n";
        for (std::size_t m = 0; m < _geno.size(); ++m) {
            out << _mk_name[m] << "\t";
            for (const std::string& g : _geno[m]) out << g << "\t";
            out << ";\n";
        }
    } else if (_source == 1) {
        out << "_MarkerCode\tP1=\tP2=\tF1=\tF1P1=\tF1P2=\t\n\n*MarkerBegin*\n#Ind\t";
        for (const std::string& m : _mk_name) out << m << "\t";
        out << ";\n";
        // Rows are strains here, so _strain and _geno run in step and the marker names form the
        // heading.
        for (std::size_t s = 0; s < _geno.size(); ++s) {
            out << _strain[s] << "\t";
            for (const std::string& g : _geno[s]) out << g << "\t";
            out << ";\n";
        }
    }
}

void RunDataTransform(std::istream& in, std::ostream& out) {
    const std::string stars(78, '*');
    out << stars << "\n                     Varnex-DataTransform-0.1B\n"
        << "  Converts genotype and trait exports of outside data sites into the Varnex formats.\n"
        << stars << "\n";
    out << "Choose 0 for data from the web genotype database;\n"
        << "Choose 1 for data from Jackson Lab;\n";
    long source = 0, kind = 0;
    // Unreadable input falls back to 0, and the error state must be cleared or the file names
    // below could not be read.
    if (!(in >> source)) {
        source = 0;
        in.clear();
    }
    if (source == 0) {
        out << "Choose 0 for RIX cross;\nChoose 1 for the others;\n";
        if (!(in >> kind)) {
            kind = 0;
            in.clear();
        }
    }
    std::string geno, cross, trait, map, data;
    out << "Please input the orginal data file: ";
    in >> geno;
    // kind is also 0 when its question was not asked, so source has to be tested with it.
    if (source == 0 && kind == 0) {
        out << "Please input the file of RIX cross information: ";
        in >> cross;
    }
    out << "Please input the trait data file: ";
    in >> trait;
    out << "Please input the name of file to save the map file in Varnex format: ";
    in >> map;
    out << "Please input the name of file to save the data file in Varnex format: ";
    in >> data;
    out << "\nComputing ......" << std::endl;

    // An output opened for writing over an input would lose the input; every
    // file named is kept, also the trait file that crosses do not read.
    const bool rix = source == 0 && kind == 0;
    for (const std::string* input : {&geno, &cross, &trait}) {
        for (const std::string* output : {&map, &data}) {
            // Paths that were not asked for or not given are empty and are left out of the
            // comparison.
            if (!input->empty() && SafeOutFile::same_target(*output, *input)) {
                throw "The output file \"" + *output + "\" is the input file \"" + *input + "\"!";
            }
        }
    }
    // Two outputs on one target would leave only one of the results.
    if (SafeOutFile::same_target(map, data)) {
        throw "The map file and the data file must be different files: \"" + map + "\"!";
    }

    // Outputs that can not be written end the run before the conversion.
    SafeOutFile::check_writable(map, output_open_error(map));
    SafeOutFile::check_writable(data, output_open_error(data));

    // A fresh object for each run gives the appending readers empty members to start from.
    std::unique_ptr<DataTransform> t(new DataTransform);
    if (rix) {
        t->TransformRIX(source, geno, cross, map, data);
    } else {
        t->TransformNormal(source, geno, trait, map, data);
    }
    t.reset();
    out << "\nComputation complete!" << std::endl;
}

void RunDataTransform() { RunDataTransform(std::cin, std::cout); }
