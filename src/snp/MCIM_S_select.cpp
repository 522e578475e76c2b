// Critical values, peaks, forward selection among the peaks and support
// intervals of the SNP engines.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "common/MatFuncSort.h"
#include "common/StatFunc.h"
#include "data/data.h"
#include "engine/ScanFunc.h"
#include "snp/MCIM_S.h"
#include "stats/BackgroundModel.h"
#include "stats/Hend3_ST.h"

// Turns the stored scan statistics into a trait's list of QTLs with intervals. The critical values
// come first, because the peak filter compares against them; the surviving peaks are then tested
// jointly, and intervals are walked out from those that remain. Two numberings run side by side:
// positions, which index the scan vectors, and SNP indices, which the scan's SNP list gives for a
// position. Lists of one trait are parallel, so whatever drops or reorders an entry in one must do
// so in its companions. With permutations F is the yardstick and larger is stronger; without them
// it is p and smaller is stronger.
void MCIM_S::calcu_crt_val_1D() {
    ScanFunc::crt_vals_1D(_trait_num, _permu_num >= 1, _max_F_1D, _p_1D, _df1_1D, _df2_1D, g_SL_mk, _crt_F_1D,
                          _crt_p_1D);
}

// Fills two parallel lists per trait: the scan position of a peak and the SNP at it. With
// above_threshold false the critical values are not read, so every local peak is listed.
void MCIM_S::flt_scan_rst_1D(LMat& positions, LMat& snps, bool above_threshold) {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    positions.assign(T, LVec());
    snps.assign(T, LVec());
    const bool permu = _permu_num >= 1;
    LVec win_lo, win_hi;
    for (long t = 0; t < _trait_num; ++t) {
        const Vec& F = _F_1D[t];
        const LVec& S = _scan_SNP[t];
        const long n = static_cast<long>(F.size());
        const Vec* p = permu ? nullptr : &_p_1D[t];
        ScanFunc::peak_windows(edges(S, true), 3, win_lo, win_hi);
        for (long i = 0; i < n; ++i) {
            if (above_threshold) {
                // Written as a negated comparison so that a NaN statistic fails the threshold and
                // is skipped.
                if (permu && !(F[i] >= _crt_F_1D[t])) continue;
                if (!permu && !((*p)[i] <= _crt_p_1D[t])) continue;
            }
            const long L = win_lo[i], R = win_hi[i];
            bool peak = true;
            for (long j = L; j <= R && peak; ++j) {
                if (j == i) continue;
                // Only a strictly stronger neighbour defeats a peak, so ties all survive: with F
                // of 3, 7, 7, 2 in one window, both sevens are kept.
                peak = permu ? !(F[j] > F[i]) : !((*p)[j] < (*p)[i]);
            }
            // A weak local maximum is no peak unless it stands alone.
            if (peak && permu && R > L && F[i] < 1.0) peak = false;
            if (!peak) continue;
            positions[t].push_back(i);
            snps[t].push_back(S[i]);
        }
    }
}

void MCIM_S::Output1DPeaks(long precision) {
    const long w = name_width();
    for (long t = 0; t < _trait_num; ++t) {
        if (_all_peak_SNP[t].empty()) {
            // An empty text holds the trait's place, so one entry is appended per trait.
            _QTL_text.emplace_back();
            continue;
        }
        std::ostringstream os;
        os << std::fixed << std::left;
        os << "_all_peaks_1D\n";
        os << "_critical_value " << std::setprecision(2) << _crt_F_1D[t] << "\n";
        os << std::setw(10) << "QTL" << std::setw(static_cast<int>(w)) << "interval"
           << std::setw(static_cast<int>(precision + 8)) << "F" << "\n";
        for (std::size_t j = 0; j < _all_peak_SNP[t].size(); ++j) {
            output_QTL_loc(_all_peak_SNP[t][j], os, w);
            os << std::setprecision(2) << std::setw(10) << _F_1D[t][_all_peak_1D[t][j]] << "\n";
        }
        os << "\n";
        _QTL_text.push_back(os.str());
    }
}

// Joint selection among a trait's peaks, dropping those the model does not choose. Pass true while
// the peak positions accompany the SNPs, false when the interval ends do instead.
void MCIM_S::slct_QTL(bool with_positions) {
    const BackgroundModel::Tables b = background(true);
    for (long t = 0; t < _trait_num; ++t) {
        const long n = static_cast<long>(_QTL_SNP[t].size());
        if (n < 2) continue;  // a single peak stays a QTL without a test
        std::vector<Mat> X(static_cast<std::size_t>(n));
        LVec M;
        for (long i = 0; i < n; ++i) {
            const LVec miss = constr_indi_mat(t, _QTL_SNP[t][i], X[i]);
            M.insert(M.end(), miss.begin(), miss.end());
        }
        // The row removal below moves a single cursor through M, which works only if M is
        // ascending and free of duplicates; a SNP missing at two peaks' shared observation would
        // otherwise stall it.
        std::sort(M.begin(), M.end());
        M.erase(std::unique(M.begin(), M.end()), M.end());
        // Observations missing at any peak leave the whole selection model.
        if (static_cast<long>(M.size()) >= _obs_num[t]) continue;
        BackgroundModel::Subset s;
        BackgroundModel::subset(b, t, M, s);
        for (Mat& Xi : X) {
            for (Vec& c : Xi) {
                Vec kept;
                kept.reserve(c.size());
                std::size_t cur = 0;
                for (std::size_t j = 0; j < c.size(); ++j) {
                    // With M = {1, 3} and five values, rows 1 and 3 are skipped and rows 0, 2 and
                    // 4 kept, matching the rows left in the background subset.
                    if (cur < M.size() && static_cast<long>(j) == M[cur]) {
                        ++cur;
                        continue;
                    }
                    kept.push_back(c[j]);
                }
                c.swap(kept);
            }
        }
        std::unique_ptr<Hend3_ST> h(BackgroundModel::F_test(b, s, 0));
        // Šidák's level for n tests: at g_SL_mk = 0.05 and n = 5 it is 1 - 0.95^(1/5), about
        // 0.0102 per peak.
        const double level = 1.0 - std::pow(1.0 - g_SL_mk, 1.0 / static_cast<double>(n));
        const LVec sel = h->ModelSlct(X, level, level, 0, false);
        h.reset();
        std::vector<char> keep(static_cast<std::size_t>(n), 0);
        for (long k : sel)
            if (k >= 0 && k < n) keep[k] = 1;
        // Runs from the back so that an erase does not shift entries still to be visited: keeping
        // 0 and 2 of four erases 3, then 1.
        for (long i = n - 1; i >= 0; --i) {
            if (keep[i]) continue;
            _QTL_SNP[t].erase(_QTL_SNP[t].begin() + i);
            if (with_positions) {
                _peak_1D[t].erase(_peak_1D[t].begin() + i);
            } else if (t < static_cast<long>(_QTL_CI.size())) {
                for (LVec& ends : _QTL_CI[t])
                    if (i < static_cast<long>(ends.size())) ends.erase(ends.begin() + i);
            }
        }
    }
}

// With permutations, p is derived from F using the trait's one pair of degrees of freedom, not
// each SNP's own, so that p along an interval follows F alone.
double MCIM_S::scan_p(long t, long j) const {
    if (_permu_num < 1) return _p_1D[t][j];
    const double df1 = _df1_1D[t], df2 = _df2_1D[t];
    // A trait without any test has nothing to extend an interval by.
    if (!(df1 > 0 && df2 > 0)) return 1.0;
    return StatFunc::F_prob(df1, df2, _F_1D[t][j]);
}

double MCIM_S::scan_log_p(long t, long j) const {
    if (_permu_num < 1) {
        // Engines given their p-values without logs read the logs of them.
        if (t < static_cast<long>(_log_p_1D.size()) && j < static_cast<long>(_log_p_1D[t].size()))
            return _log_p_1D[t][j];
        return std::log(_p_1D[t][j]);
    }
    const double df1 = _df1_1D[t], df2 = _df2_1D[t];
    // The logarithm of the 1.0 that scan_p returns in this case.
    if (!(df1 > 0 && df2 > 0)) return 0.0;
    return StatFunc::F_log_prob(df1, df2, _F_1D[t][j]);
}

// Needs the peak positions as selection left them: the ends are appended in their order, which
// keeps interval i with QTL i.
void MCIM_S::calcu_QTL_CI() {
    _QTL_CI.assign(static_cast<std::size_t>(_trait_num), LMat(2));
    for (long t = 0; t < _trait_num; ++t) {
        const LVec& S = _scan_SNP[t];
        for (long c : _peak_1D[t]) {
            // The logs are passed as callables, so they are computed only if the rule asks for
            // them.
            const StatFunc::DropOff rule(static_cast<double>(g_drop_off), scan_p(t, c), [&] { return scan_log_p(t, c); });
            const auto [L, R] = ScanFunc::support_walk(
                edges(S, true), c, [&](long q) { return rule.above(scan_p(t, q), [&] { return scan_log_p(t, q); }); });
            // L and R are scan positions; the SNPs at them are stored.
            _QTL_CI[t][0].push_back(S[L]);
            _QTL_CI[t][1].push_back(S[R]);
        }
    }
}

void MCIM_S::RearrangeQTL(long t) {
    // Sorts a copy of the keys and carries the indices along, so the order stays valid while the
    // key list itself is rearranged.
    auto order_of = [](const LVec& keys) {
        Vec k(keys.begin(), keys.end());
        LVec idx(keys.size());
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<long>(i);
        MatFunc::MergeSort(k, idx);
        return idx;
    };
    if (EpiNum(t) > 0) {
        // Pairs are ordered by their first SNP, and the one order is applied to both SNP lists and
        // interval ends so that a pair stays together.
        const LVec o = order_of(_epi_SNP[t][0]);
        for (LVec& v : _epi_SNP[t]) MatFunc::RearragneVec(v, o);
        for (LVec& v : _epi_CI[t]) MatFunc::RearragneVec(v, o);
    }
    if (TriNum(t) > 0) {
        const LVec o = order_of(_tri_SNP[t][0]);
        for (LVec& v : _tri_SNP[t]) MatFunc::RearragneVec(v, o);
        for (LVec& v : _tri_CI[t]) MatFunc::RearragneVec(v, o);
    }
    if (_QTL_num[t] > 0) {
        const LVec o = order_of(_QTL_SNP[t]);
        MatFunc::RearragneVec(_QTL_SNP[t], o);
        for (LVec& v : _QTL_CI[t]) MatFunc::RearragneVec(v, o);
    }
}
