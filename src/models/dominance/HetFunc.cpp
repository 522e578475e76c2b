#include "models/dominance/HetFunc.h"

#include <iomanip>
#include <sstream>

namespace HetFunc {

void qtl_heterosis(const Vec& a, const Vec& d, long n, Vec& HMP_q, Vec& HBP_q) {
    for (long k = 0; k < n; ++k) {
        const double hmp = 0.5 * d[k];
        HMP_q.push_back(hmp);
        HBP_q.push_back(hmp - a[k]);
    }
}

double first_sum(const Vec& v, long n) {
    double s = 0.0;
    for (long k = 0; k < n; ++k) s += v[k];
    return s;
}

namespace {

void fixed_left(std::ostringstream& os, long precision) {
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::left, std::ios::adjustfield);
    os.precision(precision);
}

}  // namespace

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

std::string trait_het_text(double HMP_ttl, double HBP_ttl, const Vec& HMP_ttl_env, const Vec& HBP_ttl_env,
                           long env_num, long precision, long width) {
    std::ostringstream os;
    fixed_left(os, precision);
    os << "_heterosis\n" << std::setw(width) << "Hr";
    if (env_num < 2) {
        os << std::setw(width) << "general" << '\n';
        os << std::setw(width) << "mid-parent" << std::setw(width) << HMP_ttl << '\n';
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

}  // namespace HetFunc
