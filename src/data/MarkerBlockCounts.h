// The counts of a marker block, checked row by row as it is read: the first
// row names the genotype lines ("#MK" first, one row per marker after it) or
// the markers (one row per genotype line after it). Shared by the data
// file's marker block and the SNP algorithm's genotype file; the messages
// are the two readers' own.
#ifndef VARNEX_DATA_MARKERBLOCKCOUNTS_H
#define VARNEX_DATA_MARKERBLOCKCOUNTS_H

#include <istream>
#include <string>

struct MarkerBlockCounts {
    long markers;  // declared markers (M)
    long lines;    // declared genotype lines (N), with any founder lines
    // The genotype file of the SNP algorithm: the messages that name the
    // file name it, and a row with too many points is located in it.
    bool genotype_file;

    // The first row, of k words with its first.
    void first_row(bool marker_major, long k) const;
    // Row c (from 1) is not one row too many.
    void row_number(bool marker_major, long c) const;
    // Row c has k words: its name (as the messages show it) and one code a
    // line (marker-major) or a marker.
    void row_width(bool marker_major, long c, long k, const std::string& name, std::istream& in) const;
    // After c rows, the header row included, no row is missing.
    void end(bool marker_major, long c) const;
};

#endif
