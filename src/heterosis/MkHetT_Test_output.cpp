// Report of the heterosis t tests: per trait the markers, pairs and triplets
// selected at the plain and at the false-discovery threshold, then the full
// one- and two-marker lists. Numbers in the stream's default format, cells
// separated by tabs.
#include <cmath>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "heterosis/HetReportFile.h"
#include "heterosis/MkHetT_Test.h"

namespace {

// The headers and the row writers below must agree cell by cell: one SN and name pair per marker,
// then t, P and -log(P), which makes 5, 7 and 9 columns.
const char* const HEAD_1 = "SN\tMarker\tt-Val\tP-Val\t-log(P)\n";
const char* const HEAD_2 = "SN_1\tMarker_1\tSN_2\tMarker_2\tt-Val\tP-Val\t-log(P)\n";
const char* const HEAD_3 = "SN_1\tMarker_1\tSN_2\tMarker_2\tSN_3\tMarker_3\tt-Val\tP-Val\t-log(P)\n";

}  // namespace

// Builds the whole report in memory and opens no file; Output hands the finished text to the file
// writer. Each trait repeats the same sequence of sections, so the text grows with the number of
// traits times the number of marker pairs.
std::string MkHetT_Test::ReportText() const {
    std::ostringstream os;
    // Shown on the scale of the last column, so that rows and threshold compare directly: a level
    // of 0.05 prints as 1.30103.
    const double plain = -std::log10(g_SL_mk);
    // Indices count from 0 in the tables and from 1 in the SN column, here and in the two writers
    // below.
    auto row1 = [&](long t, long i) {
        os << i + 1 << "\t" << _mk_name[i] << "\t" << _t_val[t][i] << "\t" << _p_val[t][i] << "\t" << _log_p[t][i]
           << "\n";
    };
    auto row2 = [&](long t, long i, long j) {
        os << i + 1 << "\t" << _mk_name[i] << "\t" << j + 1 << "\t" << _mk_name[j] << "\t" << _t_val_2[t].at(i, j)
           << "\t" << _p_val_2[t].at(i, j) << "\t" << _log_p_2[t].at(i, j) << "\n";
    };
    // Needs i < j < k, because TripletTable computes the cell from the three indices without
    // checking them. Its -log10 P is calculated at this read, and P = 1 prints as -0.
    auto row3 = [&](long t, long i, long j, long k) {
        const TripletTable& V = _val_3[t];
        os << i + 1 << "\t" << _mk_name[i] << "\t" << j + 1 << "\t" << _mk_name[j] << "\t" << k + 1 << "\t"
           << _mk_name[k] << "\t" << V.t(i, j, k) << "\t" << V.p(i, j, k) << "\t" << V.log_p(i, j, k) << "\n";
    };
    for (long t = 0; t < _trait_num; ++t) {
        os << "_Trait " << t + 1 << " " << _data->trait_name(t) << "\n";
        os << "\n_One_Marker\n\n_Select_Markers\n_Threshold " << plain << "\n" << HEAD_1;
        for (long i : _slct_mk[t]) row1(t, i);
        // Unlike the plain threshold, this one belongs to the trait, and a stored threshold of 0
        // prints as inf.
        os << "\n_Select_Markers_FDR\n_Threshold_FDR " << -std::log10(_thr_FDR[t]) << "\n" << HEAD_1;
        for (long i : _slct_mk_FDR[t]) row1(t, i);

        os << "\n_Two_Markers\n\n_Select_Marker_Pairs\n_Threshold " << plain << "\n" << HEAD_2;
        // The selection is kept as parallel columns, [0] for the first marker and [1] for the
        // second. The loop is bounded by column 0 alone, so both must have the same length.
        for (std::size_t r = 0; r < _slct_pair[t][0].size(); ++r) row2(t, _slct_pair[t][0][r], _slct_pair[t][1][r]);
        os << "\n_Select_Marker_Pairs_FDR\n_Threshold_FDR " << -std::log10(_thr_FDR_2[t]) << "\n" << HEAD_2;
        for (std::size_t r = 0; r < _slct_pair_FDR[t][0].size(); ++r)
            row2(t, _slct_pair_FDR[t][0][r], _slct_pair_FDR[t][1][r]);

        os << "\n_Three_Markers\n\n_Select_Marker_3\n_Threshold " << plain << "\n" << HEAD_3;
        // Three parallel columns here, again bounded by the first.
        for (std::size_t r = 0; r < _slct_tri[t][0].size(); ++r)
            row3(t, _slct_tri[t][0][r], _slct_tri[t][1][r], _slct_tri[t][2][r]);
        os << "\n_Select_Marker_FDR_3\n_Threshold_FDR " << -std::log10(_thr_FDR_3[t]) << "\n" << HEAD_3;
        for (std::size_t r = 0; r < _slct_tri_FDR[t][0].size(); ++r)
            row3(t, _slct_tri_FDR[t][0][r], _slct_tri_FDR[t][1][r], _slct_tri_FDR[t][2][r]);

        // The full lists stop at pairs: 1000 markers give 499500 pair rows, whereas triplets would
        // give 166167000.
        os << "\n_Total_List_One_Marker\n" << HEAD_1;
        for (long i = 0; i < _mk_num; ++i) row1(t, i);
        os << "\n_Total_List_Two_Markers\n" << HEAD_2;
        // Visits each unordered pair once, in row order; 4 markers give 6 rows, from (1, 2) to (3,
        // 4) in printed numbers.
        for (long i = 0; i + 1 < _mk_num; ++i)
            for (long j = i + 1; j < _mk_num; ++j) row2(t, i, j);
    }
    return os.str();
}

void MkHetT_Test::Output(const std::string& file) const { HetReportFile::write(file, ReportText()); }
