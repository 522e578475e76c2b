// Report of the heterosis F tests: per trait the selected markers and pairs
// with thresholds, statistics, support intervals and effects, then the full
// one- and two-marker lists. Numbers in the stream's default format, cells
// separated by tabs.
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "heterosis/HetReportFile.h"
#include "heterosis/MkHetF_Test.h"

// Builds the whole report in memory in two passes over the traits: first the selected markers and
// pairs, then the full lists. It reads stored results only, so the scans, selection, support
// intervals and FullMdl must have run for every trait. Stored marker indices count from 0 and are
// printed plus 1, so index 0 appears as SN 1.
std::string MkHetF_Test::ReportText() const {
    std::ostringstream os;
    const bool fdr = _permu_num < 1;
    for (long t = 0; t < _trait_num; ++t) {
        const std::string& name = _data->trait_name(t);
        os << "_Trait " << t + 1 << " " << name << "\n";
        os << "\n_One_Marker\n";
        if (fdr)
            os << "_Select_Markers_FDR\n_Critical_P (FDR=" << g_SL_mk << "): " << _thr_FDR[t] << "\n";
        else
            os << "_Select_Markers_Permu\n_Critical_P by Permutation (SL=" << g_SL_mk << "): " << _thr_permu[t] << "\n";
        os << "SN\tMarker\tSI\tF-Val\tP-Val\t-log(P)\t" << (fdr ? "Q-Val\t" : "") << "A\tProb(A)\tD\tProb(D)\t\n";
        // Two kinds of index meet here: F, p and -log10 p are looked up by marker m, while
        // intervals, q-values and effects go by k, the place in the selected list. Reordering
        // _slct_mk alone would pair markers with the wrong effects.
        for (std::size_t k = 0; k < _slct_mk[t].size(); ++k) {
            const long m = _slct_mk[t][k];
            os << m + 1 << "\t" << _mk_name[m] << "\t" << _mk_name[_mk_SI[t][0][k]] << "|" << _mk_name[_mk_SI[t][1][k]]
               << "\t" << _F_val[t][m] << "\t" << _p_val[t][m] << "\t" << _log_p[t][m] << "\t";
            if (fdr) os << _q_mk[t][k] << "\t";
            os << _eff_A[t][k] << "\t" << _p_A[t][k] << "\t" << _eff_D[t][k] << "\t" << _p_D[t][k] << "\t\n";
        }
        os << "\n_Two_Markers\n";
        // PlotMk_2 sizes _thr_permu_2 only when there are permutations, so it must not be read in
        // a false-discovery run.
        if (fdr)
            os << "_Select_Marker_Pairs_FDR\n_Critical_P (FDR=" << g_SL_mk << "): " << _thr_FDR_2[t] << "\n";
        else
            os << "_Select_Marker_Pairs_Permu\n_Critical_P by permuation (SL=" << g_SL_mk << "): " << _thr_permu_2[t]
               << "\n";
        os << "SN_1\tMarker_1\tSI_1\tSN_2\tMarker_2\tSI_2\tF-Val\tP-Val\t-log(P)\t" << (fdr ? "Q-Val\t" : "")
           << "AA\tProb(AA)\tDD\tProb(DD)\t\n";
        // Lists 0 and 1 hold the left and right ends for the first marker, 2 and 3 those for the
        // second.
        const std::array<LVec, 4>& si = _pair_SI[t];
        for (std::size_t k = 0; k < _slct_pair[t][0].size(); ++k) {
            const long i = _slct_pair[t][0][k], j = _slct_pair[t][1][k];
            os << i + 1 << "\t" << _mk_name[i] << "\t" << _mk_name[si[0][k]] << "|" << _mk_name[si[1][k]] << "\t"
               << j + 1 << "\t" << _mk_name[j] << "\t" << _mk_name[si[2][k]] << "|" << _mk_name[si[3][k]] << "\t"
               << _F_val_2[t].at(i, j) << "\t" << _p_val_2[t].at(i, j) << "\t" << _log_p_2[t].at(i, j) << "\t";
            // With permutations CalcuEpiCI leaves this list empty, so the guard also prevents a
            // read past its end.
            if (fdr) os << _q_pair[t][k] << "\t";
            os << _eff_AA[t][k] << "\t" << _p_AA[t][k] << "\t" << _eff_DD[t][k] << "\t" << _p_DD[t][k] << "\t\n";
        }
    }
    for (long t = 0; t < _trait_num; ++t) {
        os << "\n_Trait " << t + 1 << " " << _data->trait_name(t) << "\n";
        os << "\n_Total_List_One_Marker\nSN\tMarker\tF-Val\tP-Val\t-log(P)\n";
        for (long m = 0; m < _mk_num; ++m)
            os << m + 1 << "\t" << _mk_name[m] << "\t" << _F_val[t][m] << "\t" << _p_val[t][m] << "\t" << _log_p[t][m]
               << "\n";
        os << "\n_Total_List_Two_Markers\nSN_1\tMarker_1\tSN_2\tMarker_2\tF-Val\tP-Val\t-log(P)\n";
        // Only cells above the diagonal are listed: 4 markers give 3 + 2 + 1 = 6 rows, fewer than
        // 2 give none.
        for (long i = 0; i + 1 < _mk_num; ++i)
            for (long j = i + 1; j < _mk_num; ++j)
                os << i + 1 << "\t" << _mk_name[i] << "\t" << j + 1 << "\t" << _mk_name[j] << "\t"
                   << _F_val_2[t].at(i, j) << "\t" << _p_val_2[t].at(i, j) << "\t" << _log_p_2[t].at(i, j) << "\n";
    }
    return os.str();
}

void MkHetF_Test::Output(const std::string& file) const { HetReportFile::write(file, ReportText()); }
