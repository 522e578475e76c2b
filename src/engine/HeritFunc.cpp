#include "engine/HeritFunc.h"

#include <iostream>
#include <memory>
#include <string>

#include "common/MatFunc.h"
#include "data/data.h"
#include "stats/mixed_model.h"

namespace HeritFunc {

std::vector<double> cross_freq(const std::vector<std::vector<long>>& paths, const std::vector<double>& weights) {
    std::vector<double> freq(3, 0.0);
    for (std::size_t u = 0; u < paths.size(); ++u) {
        double A = 0, H = 1, B = 0;
        for (long c : paths[u]) {
            switch (c) {
                case 0: case -2: case -5:
                    A += H / 4;
                    B += H / 4;
                    H = H / 2;
                    break;
                case -1:
                    A += H / 2;
                    B += H / 2;
                    H = 0;
                    break;
                case 1: case -3:
                    A += H / 2;
                    H = H / 2 + B;
                    B = 0;
                    break;
                case 2: case -4:
                    B += H / 2;
                    H = H / 2 + A;
                    A = 0;
                    break;
                default:
                    throw "Invalid population type in data file! MCIM::CalcuCoeff";
            }
        }
        const double w = weights[u];
        freq[0] += w * A;
        freq[1] += w * H;
        freq[2] += w * B;
    }
    return freq;
}

double add_coeff(const std::vector<double>& freq, double x) {
    const double d = freq[0] - freq[2];
    return (1 - freq[1]) * x - x * x * d * d;
}

double domi_coeff(const std::vector<double>& freq, double x) {
    const double h = 2 * freq[1] - 1;
    return 0.25 * x * (1 - h * h * x);
}

bool phen_var_comp(const data& d, long t, long rep_num, long env_num, double& VG, double& VGE, double& Ve) {
    using Mat = std::vector<std::vector<double>>;
    std::unique_ptr<mixed_model> mm(new mixed_model);
    std::vector<double> y;
    d.obs_origin(t, y);
    mm->import_data(y);

    std::vector<std::string> labels;
    d.Miu_origin(t, labels);
    Mat X;
    MatFunc::coeff_mat(labels, X);
    mm->push_back_X(X);

    Mat env;
    if (rep_num > 1) {
        Mat rep;
        MatFunc::coeff_mat(d.rep_data_origin(t), rep);
        mm->push_back_U(rep);
    }
    if (env_num > 1) {
        MatFunc::coeff_mat(d.env_data_origin(t), env);
        mm->push_back_U(env);
    }
    mm->set_method(5, 1, 1);
    Mat G;
    MatFunc::coeff_mat(d.indi_data_origin(t), G);
    mm->push_back_U(G);
    const bool ge = rep_num > 1 && env_num > 1;
    if (ge) {
        Mat GE;
        MatFunc::inter_coeff(G, env, GE);
        mm->push_back_U(GE);
    }

    mm->var_est();
    std::vector<double> c;
    mm->var_cmp(c);
    const std::size_t m = c.size();
    Ve = c[m - 1];
    VGE = ge ? c[m - 2] : 0.0;
    VG = ge ? c[m - 3] : c[m - 2];
    return ge;
}

bool check_VP(const std::string& trait, double VP) {
    if (VP > 0) return true;
    std::cout << "Warning: the phenotypic variance of trait \"" << trait << "\" is not positive (V(P) = " << VP
              << "), so its heritabilities are not shown." << std::endl;
    return false;
}

}  // namespace HeritFunc
