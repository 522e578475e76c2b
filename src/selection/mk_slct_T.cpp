#include "selection/mk_slct_T.h"

mk_slct_T::mk_slct_T(data* d) : mk_slct(d), mk_slct_I() {}

mk_slct_T::mk_slct_T() = default;

mk_slct_T::~mk_slct_T() = default;

void mk_slct_T::SlctMkItvlTriplet() {}

bool mk_slct_T::cofactor_mat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) {
    (void)t, (void)i, (void)j, (void)k;
    M.clear();
    return false;
}

void mk_slct_T::candi_itvl_triplet(std::vector<std::vector<std::vector<long>>>& out) {
    out.assign(static_cast<std::size_t>(_trait_num), std::vector<std::vector<long>>(3));
}

void mk_slct_T::output(long t, std::ostream& os, long prec) const { mk_slct_I::output(t, os, prec); }

void mk_slct_T::plot_itvl_triplet() {}

void mk_slct_T::ItvlTripletCoeffMat(long t, long i, long j, long k, std::vector<std::vector<double>>& M) const {
    (void)t, (void)i, (void)j, (void)k;
    M.clear();
}

void mk_slct_T::itvl_triplet_mdl_slct() {}

void mk_slct_T::get_scan_buf_2D(long t, long& pos, std::vector<long>& first, std::vector<long>& second) const {
    (void)t, (void)pos;
    first.clear();
    second.clear();
}

void mk_slct_T::init_F_itvl_triplet(long t) { (void)t; }

void mk_slct_T::calcu_F_crt_3D() {}

void mk_slct_T::flt_itvl_triplet() {}

bool mk_slct_T::left_edge(std::vector<long> v, long i) const {
    (void)v, (void)i;
    return true;
}

bool mk_slct_T::right_edge(std::vector<long> v, long i) const {
    (void)v, (void)i;
    return true;
}

double mk_slct_T::F_3D(long t, long a, long b, long k) const { return _F_3D[t][cell(t, a, b, k)]; }

std::size_t mk_slct_T::cell(long t, long a, long b, long k) const {
    const std::size_t nb = _itvl_axis[t][1].size();
    return (static_cast<std::size_t>(a) * nb + static_cast<std::size_t>(b)) * static_cast<std::size_t>(_itvl_num) +
           static_cast<std::size_t>(k);
}

bool mk_slct_T::has_threshold_3D(long t) const { (void)t; return false; }

void mk_slct_T::triplet_products(long t, long i, long j, long k, std::vector<double>& L,
                                 std::vector<double>& R) const {
    (void)t, (void)i, (void)j, (void)k;
    L.clear();
    R.clear();
}
