/*
 * Compares the word and row counts of a marker block with the declared sizes and throws a message
 * at the first mismatch. The reader hands in its counts as it goes: the first row, then each row's
 * number and width, and the total at the end. Nothing is kept between calls, so the counting stays
 * with the reader.
 */
#include "data/MarkerBlockCounts.h"

#include "common/InputText.h"

namespace {

std::string S(long v) { return std::to_string(v); }

}  // namespace

void MarkerBlockCounts::first_row(bool marker_major, long k) const {
    const long N = lines, M = markers;
    if (marker_major) {
        // A full row has N + 1 words because the leading word counts too: with N = 5 and k = 4,
        // two names are missing.
        if (k <= N) {
            throw S(N + 1 - k) + " indiviudal name(s) absent in " + (genotype_file ? "genotype" : "data") + " file!";
        }
        if (k > N + 1) {
            throw std::string(
                "Please check the data file again: 1. Whether too many individual names are specified in "
                "data file?\n 2. Have you terminated each marker data line with a \";\"?");
        }
    } else {
        if (k <= M) throw S(M + 1 - k) + " marker name(s) absent in data file!";
        if (k > M + 1) {
            throw std::string(
                "Please check the data file again: 1. Whether too many marker names are specified in "
                "data file?\n 2. Have you terminated each marker data line with a \";\"? ");
        }
    }
}

// Here c leaves out the header row, unlike in end. These messages are thrown as character
// literals, those built from counts as std::string, so a caller has to handle both types.
void MarkerBlockCounts::row_number(bool marker_major, long c) const {
    if (marker_major && c > markers) throw "Too many marker data lines specified in data file!";
    if (!marker_major && c > lines) throw "Too many marker genotype data lines specified in data file!";
}

void MarkerBlockCounts::row_width(bool marker_major, long c, long k, const std::string& name, std::istream& in) const {
    const long N = lines, M = markers;
    if (marker_major) {
        if (k <= N) throw S(N + 1 - k) + " marker data point(s) of marker \"" + name + "\" absent in data file!";
        if (k > N + 1) {
            if (genotype_file) {
                throw "Too many marker data points of marker \"" + InputText::shown(name) + "\"" +
                    InputText::where(in, "genotype file") + "!";
            }
            throw "Too many marker data points of marker \"" + name + "\" specified in data file!";
        }
    } else {
        if (k <= M) throw S(M + 1 - k) + " marker data of the " + S(c) + "th ind. absent in data file!";
        if (k > M + 1) throw "Too many marker data of ind. " + name + " specified in data file!";
    }
}

void MarkerBlockCounts::end(bool marker_major, long c) const {
    // The header row is in c, so a complete block of 10 markers ends at c = 11, and c = 8 means
    // that 3 rows are missing.
    if (marker_major && c <= markers) {
        throw S(markers + 1 - c) + " line(s) marker data absent in " + (genotype_file ? "genotype" : "data") +
            " file!";
    }
    if (!marker_major && c <= lines) throw S(lines + 1 - c) + " line(s) of marker data absent in data file!";
}
