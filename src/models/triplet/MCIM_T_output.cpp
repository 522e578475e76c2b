// Report of the triplet engine: the pair engine's report with the 3D F grid,
// the triplet effects and heritabilities and the triplet phrases of the
// configuration section. It has no 1D-scan block and no residual section.
#include <iomanip>
#include <sstream>

#include "common/GlobVarb.h"
#include "data/data.h"
#include "engine/RptFunc.h"
#include "models/triplet/MCIM_T.h"

namespace {

// The empty list is static because a reference to it is returned and must outlive the call.
const std::vector<std::string>& rows_at(const std::vector<std::vector<std::string>>& v, long t) {
    static const std::vector<std::string> none;
    return t < static_cast<long>(v.size()) ? v[t] : none;
}

}  // namespace

// Starts from the pair engine's frame and replaces some of its parts. The callbacks hold this, so
// the frame must not outlive the engine.
MCIM::FrameParts MCIM_T::tri_frame_parts() {
    FrameParts parts = epi_frame_parts();
    parts.scan_1D_block = false;
    parts.residual_block = false;
    // This replaces the pair frame's callback without calling it, hence the 2D grid is written
    // here too.
    parts.after_F = [this](long t, std::ostream& os) {
        if (g_2D_scan) output_2D_F_val(t, os);
        if (g_3D_scan) output_3D_F_val(t, os);
    };
    parts.var_comp_shown = [this](long t) {
        return !rows_at(_QTL_rows, t).empty() || !rows_at(_epi_rows, t).empty() || !rows_at(_tri_rows, t).empty();
    };
    // The pair callback is copied before its slot is overwritten, and captured by value, so the
    // new one can run it first and then add the triplet texts.
    const auto pairs = parts.after_heritability;
    parts.after_heritability = [this, pairs](long t, std::ostream& os) {
        pairs(t, os);
        if (TriNum(t) <= 0) return;
        item_texts(os, t, g_ShowAllPeaks && g_3D_scan, _all_peaks_txt_3D, rows_at(_tri_rows, t), "_3D_effect",
                   _tri_RC_txt);
    };
    return parts;
}

// The number format set here stays on the stream for the whole frame; the width argument is
// ignored.
void MCIM_T::output(std::ostream& report, long precision, long, bool plot_blocks, bool F_values) {
    report << std::fixed << std::left << std::setprecision(static_cast<int>(precision));
    output_frame(report, plot_blocks, F_values, tri_frame_parts());
}

void MCIM_T::output_3D_F_val(long t, std::ostream& os) const {
    // A trait whose scan never built axes (or a grid that does not match
    // them) has no block.
    if (t >= static_cast<long>(_itvl_3D.size()) || _itvl_3D[t].size() < 3 ||
        t >= static_cast<long>(_pos_3D.size()) || _pos_3D[t].size() < 3 || _itvl_3D[t][0].empty() ||
        t >= static_cast<long>(_F_3D.size()))
        return;
    const std::size_t nx = _itvl_3D[t][0].size(), ny = _itvl_3D[t][1].size(), nz = _itvl_3D[t][2].size();
    if (_F_3D[t].size() != nx * ny * nz) return;
    os << "_plot_triplet\n";
    os << "_critical_value " << (t < static_cast<long>(_crt_F_3D.size()) ? _crt_F_3D[t] : 0.0) << "\n";
    const char* names[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        os << "_interval_" << names[a] << " ";
        // The axes are written in reverse: x names the third locus's axis and z the first's. This
        // fits the grid below, where the third axis runs along each line.
        for (long v : _itvl_3D[t][2 - a]) os << v << " ";
        os << ";\n";
    }
    for (int a = 0; a < 3; ++a) {
        os << "_distance_" << names[a] << " ";
        for (double v : _pos_3D[t][2 - a]) os << v << " ";
        os << ";\n";
    }
    for (std::size_t x = 0; x < nx; ++x) {
        for (std::size_t y = 0; y < ny; ++y) {
            // The third index runs fastest: in a 2 by 3 by 4 grid, cell (1, 2, 3) is at (1 * 3 +
            // 2) * 4 + 3 = 23, the last one.
            for (std::size_t z = 0; z < nz; ++z) os << _F_3D[t][(x * ny + y) * nz + z] << " ";
            os << ";\n";
        }
        os << "\n";
    }
    os << "\n";
}

void MCIM_T::Out_Config(std::ostream& os, long precision) const {
    RptFunc::config_block(os, precision, true, crossed_backgrounds());
}
