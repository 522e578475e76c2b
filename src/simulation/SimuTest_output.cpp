// Summary report of the Monte-Carlo evaluator: per kind (QTL, pairs,
// triplets) the detection and false-discovery counts and one row per true
// item with its true values, the mean(root mean square deviation) of the
// matched estimates and the power in percent.
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "common/GlobVarb.h"
#include "simulation/SimuTest.h"
#include "simulation/simu_output.h"

namespace {

// Widths in characters. setw pads up to them but never cuts, so a longer number or estimate pushes
// the rest of its row to the right.
constexpr int CELL = 10;
constexpr int EST_CELL = 20;
const char* const EST = "Est.(SD)";

// A quotient of counts; with a divisor of 0 it is not a number (written
// without a sign on every platform).
double quotient(long a, long b) {
    if (b == 0 && a == 0) return std::numeric_limits<double>::quiet_NaN();
    // The casts keep the fraction: 3 false out of 12 detected gives 0.25, where integer division
    // would give 0.
    return static_cast<double>(a) / static_cast<double>(b);
}

struct BlockText {
    const char* total;
    const char* false_num;
    const char* per_replicate;
    const char* rate;
    const char* first_heading;
};

// Indexed by loci - 1, so the order must stay single loci, pairs, triplets.
const BlockText BLOCKS[3] = {
    {"Total detected QTL number: ", "False discovery QTL number: ",
     "Averaged False discovery QTL number per simulation replication: ", "False discovery rate of QTL: ", "QTL"},
    {"Total detected epistasis number: ", "False discovery epistasis number: ",
     "False discovery epistasis number per simulation replication: ", "False discovery rate of epistasis: ", "Epi"},
    {"Total detected triplet interaction number: ", "False discovery triplet interaction number: ",
     "False discovery triplet interaction number per simulation replication: ",
     "False discovery rate of triplet interaction: ", "Tri"},
};

}  // namespace

// Writes two cells, the true value and then the estimate as mean(sd) followed by the note. A null
// mean or sd counts as 0, while a NaN mean, the mark of an item without estimates, becomes "---".
// The true value relies on the fixed, left-aligned format already set on os.
void SimuTest::O_ParEstSD(std::ostream& os, int precision, double true_value, const double* mean,
                          const double* sd, const std::string& note) {
    os << std::setprecision(precision) << std::setw(CELL) << true_value;
    // Built in a stream of its own because setw governs only the next insertion: the finished
    // string is padded as one cell. A mean of 1.234, an sd of 0.5 and the note "[3]" give
    // 1.23(0.50)[3] and seven blanks.
    std::ostringstream est;
    const double m = mean ? *mean : 0.0;
    if (std::isnan(m)) {
        est << "---";
    } else {
        est << std::fixed << std::left << std::setprecision(2) << m << "(" << (sd ? *sd : 0.0) << ")";
    }
    os << std::setw(EST_CELL) << est.str() + note;
}

void SimuTest::O_Mean(std::ostream& os, int precision, double mean) {
    // The width is still pending after this line, so it applies to whichever branch writes next.
    os << std::setprecision(precision) << std::setw(CELL);
    if (std::isnan(mean)) {
        os << "---";
    } else {
        os << mean;
    }
}

void SimuTest::estimate_rule(std::ostream& os) {
    os << "Est.(SD): mean (root mean square deviation from the true value) of the printed estimates of the "
          "matched detections; a blanked estimate (\"---\") is left out, and [n] after a cell gives the number "
          "that entered when fewer than the matched ones (\"---\": none)\n\n";
}

void SimuTest::title(std::ostream& os) const {
    // These two flags stay on the stream, and the cells written later depend on them, so output()
    // calls title before anything else.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os << "Summry statistic of Monte Carlo simulation of QTL mapping with " << _times << " times " << "\n\n";
    estimate_rule(os);
}

void SimuTest::count_lines(std::ostream& os, long loci, long detected, long false_num) const {
    const BlockText& b = BLOCKS[loci - 1];
    // Restores six decimals, since the power column of the block before leaves the precision at 1.
    os << std::setprecision(6);
    os << "\n" << b.total << detected << "\n";
    os << b.false_num << false_num << "\n";
    os << b.per_replicate << quotient(false_num, _times) << "\n";
    os << b.rate << quotient(false_num, detected) << "\n";
}

void SimuTest::head_cell(std::ostream& os, const std::string& text, bool estimate) {
    os << simu_output::cell(text, estimate ? EST_CELL : CELL);
}

void SimuTest::output(std::ostream& os) {
    title(os);
    // The SI column hangs on this one flag in both the heading and the rows, which keeps them
    // aligned.
    const bool interval = g_QTLMapping == 0;
    for (long loci = 1; loci <= 3; ++loci) {
        Kind k = kind(loci);
        // A negative column in the first effect leaves the kind out of the report. Leaving out the
        // pairs ends the loop, so the triplets are not looked at either.
        if (loci > 1 && *k.effects[0].col < 0) break;
        const BlockText& b = BLOCKS[loci - 1];
        count_lines(os, loci, *k.detected, *k.false_num);

        // Member suffixes of the location headings: none for a QTL.
        const char* member[3] = {"i", "j", "k"};
        head_cell(os, b.first_heading);
        for (long m = 0; m < loci; ++m) {
            const std::string s = loci == 1 ? "" : member[m];
            head_cell(os, "In.Chs." + s);
            head_cell(os, "Pos." + s);
            head_cell(os, EST, true);
        }
        if (loci == 1 && interval) head_cell(os, "SI");
        // Effects in the kind's order: the plain ones, then every
        // x-environment effect with all its environments.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t e = 0; e < k.effects.size(); ++e) {
                const Effect& f = k.effects[e];
                if (!present(k, e) || f.per_env != (pass == 1)) continue;
                const long groups = f.per_env ? _env_num : 1;
                for (long g = 0; g < groups; ++g) {
                    // Environments are labelled from 1, so g = 0 appends "1" to the effect's
                    // label.
                    head_cell(os, f.per_env ? f.label + std::to_string(g + 1) : f.label);
                    head_cell(os, EST, true);
                }
            }
        }
        head_cell(os, "Power");
        os << "\n";

        for (long u = 0; u < *k.par_num; ++u) {
            const std::size_t i = static_cast<std::size_t>(u);
            os << std::setw(CELL) << u + 1;
            for (long m = 0; m < loci; ++m) {
                os << std::setw(CELL) << (i < k.par_chs[m]->size() ? (*k.par_chs[m])[i] : 0L);
                O_ParEstSD(os, 6, value_at(k.par_pos[m], i), entry_at(k.pos_mean[m], i), entry_at(k.pos_sd[m], i),
                           "");
            }
            if (loci == 1 && interval) O_Mean(os, 6, value_at(&_QTL_SI_mean, i));
            for (int pass = 0; pass < 2; ++pass) {
                // Same two passes and same filter as in the heading; a change to one must be made
                // in the other, or values fall under the wrong labels.
                for (std::size_t e = 0; e < k.effects.size(); ++e) {
                    const Effect& f = k.effects[e];
                    if (!present(k, e) || f.per_env != (pass == 1)) continue;
                    if (!f.per_env) {
                        O_ParEstSD(os, 6, value_at(f.par, i), entry_at(f.mean, i), entry_at(f.sd, i),
                                   _tally.note(f.cell(i)));
                        continue;
                    }
                    for (long g = 0; g < _env_num; ++g) {
                        const std::size_t v = static_cast<std::size_t>(g);
                        O_ParEstSD(os, 6, value_at(f.par_e, i, v), entry_at(f.mean_e, i, v), entry_at(f.sd_e, i, v),
                                   _tally.note(f.cell(i, v)));
                    }
                }
            }
            // The power is held as a fraction, so 0.853 prints as 85.3.
            os << std::setprecision(1) << std::setw(CELL) << 100.0 * value_at(k.power, i) << "\n";
        }
    }
}
