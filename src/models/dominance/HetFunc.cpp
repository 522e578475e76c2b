/*
 * Computes how far hybrids stand above the mid-parent and the better parent from QTL effects, and
 * formats the results as report sections. Single QTL need only their additive and dominance
 * effects. For an epistatic pair, the two interval positions become a distance, the distance a
 * recombination fraction, and that fraction the two coefficients that weight the aa and dd
 * effects. The text functions return strings and keep no state, and each header function must be
 * given the same environment count and width as its line function for the columns to line up.
 */
#include "models/dominance/HetFunc.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "common/GenetFunc.h"
#include "data/data.h"

namespace HetFunc {

// Results are added behind what the output vectors already hold, so pass empty ones for a fresh
// table. With a = 2 and d = 3 the two values are 1.5 and -0.5.
void qtl_heterosis(const Vec& a, const Vec& d, long n, Vec& HMP_q, Vec& HBP_q) {
    for (long k = 0; k < n; ++k) {
        const double hmp = 0.5 * d[k];
        HMP_q.push_back(hmp);
        HBP_q.push_back(hmp - a[k]);
    }
}

void kept_heterosis(const Vec& a, const Vec& d, const std::vector<long>& kept, long n, Vec& HMP_q, Vec& HBP_q) {
    for (long k = 0; k < n; ++k) {
        // A flag list shorter than n counts as not kept for the rest. The zeros are still
        // appended, so entry k stays QTL k.
        const bool on = k < static_cast<long>(kept.size()) && kept[k] == 1;
        HMP_q.push_back(on ? 0.5 * d[k] : 0.0);
        HBP_q.push_back(on ? 0.5 * d[k] - a[k] : 0.0);
    }
}

double first_sum(const Vec& v, long n) {
    double s = 0.0;
    for (long k = 0; k < n; ++k) s += v[k];
    return s;
}

void pair_het_coeff(double r, double& c_aa, double& c_dd) {
    c_aa = -1.0;
    c_dd = 0.25;
    // Values above 0.5 mark unlinked loci and must not reach the formula: r = 1 would give c = -1
    // and c_aa = -1.5. At r = 0.5 the formula equals these defaults, and at r = 0.1 it gives -0.6
    // and 0.41.
    if (r > 0.5) return;
    const double c = 1.0 - 2.0 * r;
    c_aa = 0.5 * c - 1.0;
    c_dd = 0.25 * (c * c + 1.0);
}

namespace {

// Whole centimorgans toward zero. A distance summed from map intervals can
// fall a rounding error short of the whole number it stands for (30.999...
// for 31), which must not cost it a centimorgan.
double whole_cM(double x) { return std::trunc(x + (x < 0 ? -1e-9 : 1e-9)); }

}  // namespace

double pair_distance(double D, long m_i, double p_i, long m_j, double p_j) {
    // Both loci in one interval: the left-right order of the two loci is not
    // known from the markers, and a signed difference would be negative.
    if (m_i == m_j) return whole_cM(std::fabs(p_i - p_j));
    const double whole = whole_cM(D);
    // The offset of the locus further right is added and the other subtracted. With D = 25.4, m_i
    // = 3, p_i = 4.5, m_j = 5 and p_j = 2.2, this is 25 - 2.3 = 22.7, cut to 22.
    const double d = whole_cM(m_i > m_j ? whole + (p_i - p_j) : whole + (p_j - p_i));
    // Offsets larger than the truncated marker distance can push the result below zero, so it is
    // held at 0.
    return d < 0 ? 0.0 : d;
}

void pair_het_coeff(const data& d, long itvl_i, double p_i, long itvl_j, double p_j, double& c_aa, double& c_dd) {
    const long g = d.LG(itvl_i);
    // M_M_dst takes a single chromosome, so pairs on two chromosomes must leave first. The 1.0 is
    // only a value above 0.5 that selects the unlinked coefficients.
    if (g != d.LG(itvl_j)) {
        pair_het_coeff(1.0, c_aa, c_dd);
        return;
    }
    const long m_i = d.SN_to_mk(itvl_i);
    const long m_j = d.SN_to_mk(itvl_j);
    const double dist = pair_distance(d.M_M_dst(g, m_i, m_j), m_i, p_i, m_j, p_j);
    pair_het_coeff(GenetFunc::r(dist), c_aa, c_dd);
}

// With r = 0.1, aa = 2 and dd = 4, the result is -1.2 + 1.64 = 0.44.
double pair_heterosis(const data& d, long itvl_i, double p_i, long itvl_j, double p_j, double aa, double dd) {
    double c_aa = 0.0, c_dd = 0.0;
    pair_het_coeff(d, itvl_i, p_i, itvl_j, p_j, c_aa, c_dd);
    return c_aa * aa + c_dd * dd;
}

// The length of in sets the length of the result; the other lists are read only where the flag is
// 1 and must reach that far.
void pairs_heterosis(const data& d, const LVec& itvl_i, const Vec& p_i, const LVec& itvl_j, const Vec& p_j,
                     const Vec& aa, const Vec& dd, const LVec& in, Vec& Hr) {
    Hr.assign(in.size(), 0.0);
    for (std::size_t k = 0; k < in.size(); ++k)
        if (in[k] == 1) Hr[k] = pair_heterosis(d, itvl_i[k], p_i[k], itvl_j[k], p_j[k], aa[k], dd[k]);
}

void pairs_env_heterosis(const data& d, const LVec& itvl_i, const Vec& p_i, const LVec& itvl_j, const Vec& p_j,
                         const Mat& aae, const Mat& dde, const LVec& in, Mat& Hr) {
    Hr.assign(in.size(), Vec());
    for (std::size_t k = 0; k < in.size(); ++k) {
        if (in[k] != 1) continue;
        double c_aa = 0.0, c_dd = 0.0;
        // Linkage does not depend on the environment, so the coefficients are worked out once per
        // pair. The row is as long as the shorter of the two effect rows.
        pair_het_coeff(d, itvl_i[k], p_i[k], itvl_j[k], p_j[k], c_aa, c_dd);
        for (std::size_t e = 0; e < aae[k].size() && e < dde[k].size(); ++e)
            Hr[k].push_back(c_aa * aae[k][e] + c_dd * dde[k][e]);
    }
}

namespace {

// These settings persist for the whole stream, while setw applies to one value only and is
// therefore repeated before each.
void fixed_left(std::ostringstream& os, long precision) {
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
}

}  // namespace

// The environment columns follow their own total, first all HMP, then all HBP, and appear only for
// more than one environment. qtl_het_line uses the same condition and order.
std::string qtl_het_head(long env_num, long width) {
    std::ostringstream os;
    os.setf(std::ios::left, std::ios::adjustfield);
    os << "_QTL_heterosis\n" << std::setw(10) << "QTL" << std::setw(width) << "HMP(q)";
    if (env_num > 1) {
        for (long e = 1; e <= env_num; ++e) os << std::setw(width) << ("HMP(qe" + std::to_string(e) + ")");
    }
    os << std::setw(width) << "HBP(q)";
    if (env_num > 1) {
        for (long e = 1; e <= env_num; ++e) os << std::setw(width) << ("HBP(qe" + std::to_string(e) + ")");
    }
    os << '\n';
    return os.str();
}

std::string qtl_het_line(const std::string& name, double HMP_q, const Vec& HMP_qe, double HBP_q, const Vec& HBP_qe,
                         long env_num, long precision, long width) {
    std::ostringstream os;
    fixed_left(os, precision);
    os << std::setw(10) << name << std::setw(width) << HMP_q;
    if (env_num > 1) {
        for (long e = 0; e < env_num; ++e) os << std::setw(width) << HMP_qe[e];
    }
    os << std::setw(width) << HBP_q;
    if (env_num > 1) {
        for (long e = 0; e < env_num; ++e) os << std::setw(width) << HBP_qe[e];
    }
    os << '\n';
    return os.str();
}

// With fewer than two environments only the totals are read; otherwise only the environment
// vectors are, and each needs env_num entries.
std::string trait_het_text(double HMP_ttl, double HBP_ttl, const Vec& HMP_ttl_env, const Vec& HBP_ttl_env,
                           long env_num, long precision, long width) {
    std::ostringstream os;
    fixed_left(os, precision);
    os << "_heterosis\n" << std::setw(width) << "Hr";
    if (env_num < 2) {
        os << std::setw(width) << "general" << '\n';
        os << std::setw(width) << "mid-parent" << std::setw(width) << HMP_ttl << '\n';
        // setw pads but never cuts, so a width below 14 leaves no gap after this 13-character
        // label.
        os << std::setw(width) << "better parent" << std::setw(width) << HBP_ttl << '\n';
        return os.str();
    }
    for (long e = 1; e <= env_num; ++e) os << std::setw(width) << ("e" + std::to_string(e));
    os << '\n' << std::setw(width) << "mid-parent";
    for (long e = 0; e < env_num; ++e) os << std::setw(width) << HMP_ttl_env[e];
    os << '\n' << std::setw(width) << "better parent";
    for (long e = 0; e < env_num; ++e) os << std::setw(width) << HBP_ttl_env[e];
    os << '\n';
    return os.str();
}

std::string epi_het_head(long env_num, long width) {
    std::ostringstream os;
    os.setf(std::ios::left, std::ios::adjustfield);
    os << "_epistasis_heterosis\n" << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(width)
       << "Hr(qq)";
    if (env_num > 1)
        for (long e = 1; e <= env_num; ++e) os << std::setw(width) << ("Hr(qqe" + std::to_string(e) + ")");
    os << '\n';
    return os.str();
}

// Prints every value of Hr_e without knowing the environment count, so the caller must pass as
// many values as epi_het_head has columns, and none for a single environment.
std::string epi_het_line(const std::string& name_i, const std::string& name_j, double Hr, const Vec& Hr_e,
                         long precision, long width) {
    std::ostringstream os;
    fixed_left(os, precision);
    os << std::setw(10) << name_i << std::setw(10) << name_j << std::setw(width) << Hr;
    for (double v : Hr_e) os << std::setw(width) << v;
    os << '\n';
    return os.str();
}

}  // namespace HetFunc
