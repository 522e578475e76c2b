#include "selection/mk_slct_MT_I.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/GlobVarb.h"
#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/Hend3_ST.h"

mk_slct_MT_I::mk_slct_MT_I(data* d) : mk_slct(d) {}

mk_slct_MT_I::mk_slct_MT_I() = default;

mk_slct_MT_I::~mk_slct_MT_I() = default;

void mk_slct_MT_I::design_products(const Mat& A, const Mat& B, Mat& out, std::size_t from) {
    if (out.size() < from + A.size() * B.size()) out.resize(from + A.size() * B.size());
    for (std::size_t a = 0; a < A.size(); ++a)
        for (std::size_t b = 0; b < B.size(); ++b) MatFunc::com_pdct(A[a], B[b], out[from + a * B.size() + b]);
}

void mk_slct_MT_I::MkPairCoeffMat(long t, long m1, long m2, Mat& X) const {
    const Mat& A = marker_design(t, m1);
    const Mat& B = marker_design(t, m2);
    design_products(A, B, X);
    X.resize(A.size() * B.size());
}

void mk_slct_MT_I::ItvlPairCoeffMat(long t, long k1, long k2, Mat& X) const {
    const Mat& L1 = marker_design(t, k1 - 1);
    const Mat& L2 = marker_design(t, k2 - 1);
    const Mat& R1 = marker_design(t, k1);
    const Mat& R2 = marker_design(t, k2);
    // Each block sized by its own designs: flanking markers may differ in
    // width.
    const std::size_t left = L1.size() * L2.size();
    design_products(L1, L2, X);
    design_products(R1, R2, X, left);
    X.resize(left + R1.size() * R2.size());
}

void mk_slct_MT_I::plot_itvl_pair() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const long P = _permu_times;
    const bool permu = P >= 1;
    const long C = _itvl_num;
    _F_2D.assign(T, Mat());
    _P_pair.assign(T, Mat());
    _P_2D.assign(T, std::vector<double>());
    _df1_2D.assign(T, 0.0);
    _df2_2D.assign(T, 0.0);
    if (permu) _min_p_2D.assign(T, std::vector<double>(static_cast<std::size_t>(P), 1.0));
    std::vector<double> p_item, none;
    for (long t = 0; t < _trait_num; ++t) {
        _P_pair[t].assign(static_cast<std::size_t>(C), std::vector<double>(static_cast<std::size_t>(C), 1.0));
        _F_2D[t].assign(static_cast<std::size_t>(C), std::vector<double>(static_cast<std::size_t>(C), 0.0));
        std::unique_ptr<Hend3_ST> E(init_Hend3(t, P));
        for (const Mat& X : _itvl_X[t]) E->PushBackX(X);
        if (!permu)
            E->PrepareF_Test();
        else
            prepare_permu(*E, t, P);
        announce_pair_threads();
        pair_tests(t, *E, _F_2D[t], &_P_pair[t], permu ? _min_p_2D[t] : none, p_item);
        if (!permu) _P_2D[t] = p_item;
    }
}

void mk_slct_MT_I::calcu_F_crt_2D() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _P_crt_2D.assign(T, 0.0);
    _F_crt_2D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        // No valid pair test: nothing passes.
        if (!has_threshold_2D(t)) continue;
        _P_crt_2D[t] = p_threshold(_P_2D[t], _min_p_2D, t);
        // The plot block prints the threshold on its scale, -log10 p.
        _F_crt_2D[t] = 0.0 - std::log10(std::max(_P_crt_2D[t], 1e-300));
    }
}

void mk_slct_MT_I::flt_itvl_pair() {
    keep_pair_peaks([this](long t) { return has_threshold_2D(t) && t < static_cast<long>(_P_pair.size()); },
                    [this](long t) -> const Mat& { return _P_pair[t]; }, _P_crt_2D, true);
}

void mk_slct_MT_I::candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& out) {
    out.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(2));
    for (long t = 0; t < _trait_num && t < static_cast<long>(_P_pair.size()); ++t) {
        const Mat& p = _P_pair[t];
        pair_rectangles(t, [&](long a, long b) { return p[a][b]; }, out[t]);
    }
}

void mk_slct_MT_I::init_parameter() {
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _fixed.assign(T, true);
    _saved.assign(T, false);
    _backup.assign(T, PairState());
}

void mk_slct_MT_I::backup_parameter(bool restore) {
    // The live tables of a trait, grown to hold it where a stage has not run.
    const auto entry = [](auto& v, std::size_t t) -> auto& {
        if (v.size() <= t) v.resize(t + 1);
        return v[t];
    };
    for (std::size_t t = 0; t < _backup.size(); ++t) {
        PairState& s = _backup[t];
        if (restore) {
            if (!_saved[t]) continue;
            entry(_P_pair, t) = s.P_pair;
            entry(_P_2D, t) = s.P_list;
            entry(_df1_2D, t) = s.df1;
            entry(_df2_2D, t) = s.df2;
            entry(_P_crt_2D, t) = s.P_crt;
            entry(_F_crt_2D, t) = s.F_crt;
            entry(_slct_itvl_pair, t) = s.pairs;
            entry(_itvl_pair_X, t) = s.X;
        } else if (!_fixed[t] && !_saved[t]) {
            s.P_pair = entry(_P_pair, t);
            s.P_list = entry(_P_2D, t);
            s.df1 = entry(_df1_2D, t);
            s.df2 = entry(_df2_2D, t);
            s.P_crt = entry(_P_crt_2D, t);
            s.F_crt = entry(_F_crt_2D, t);
            s.pairs = entry(_slct_itvl_pair, t);
            s.X = entry(_itvl_pair_X, t);
            _saved[t] = true;
        }
    }
}

void mk_slct_MT_I::output(long t, std::ostream& os, long prec) const {
    (void)prec;  // the plot blocks always carry two decimals
    mk_slct_MT::output(t, os, 2);
    os << "_plot_marker_interaction\n";
    os << "_critical_value " << (t < static_cast<long>(_F_crt_2D.size()) ? _F_crt_2D[t] : 0.0) << '\n';
    if (t < static_cast<long>(_P_pair.size()))
        for (const std::vector<double>& row : _P_pair[t]) {
            for (double p : row) os << 0.0 - std::log10(std::max(p, 1e-300)) << ' ';  // 1 shows 0.00, not -0.00
            os << ";\n";
        }
    os << '\n';
}
