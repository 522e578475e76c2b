#include "linkage/Crosslinkage.h"

void Crosslinkage::Run() {
    DetectMarType();
    Selectmarker();
    MLAlgrithm(_mk_genotype);
    _distance = TransGenDistance(_rf);
    Grouping();
    _order = _order_method == 0 ? Ordering(_groups, _distance) : Order(_groups, _distance);
    Grouperase();
}

void Crosslinkage::Putoutfile() {
    std::vector<std::vector<OutColumn>> groups;
    for (const std::vector<int>& g : _order) {
        std::vector<OutColumn> cols;
        for (std::size_t k = 0; k < g.size(); ++k) {
            const std::size_t m = static_cast<std::size_t>(g[k]);
            const double d =
                k == 0 ? 0.0 : _distance[static_cast<std::size_t>(g[k - 1])][m];
            cols.push_back(OutColumn{&_mk_name[m], &_mk_genotype[m], d});
        }
        groups.push_back(cols);
    }
    write_output(groups, nullptr);
}

namespace {

using Mat = std::vector<std::vector<double>>;

void zero10(Mat& M) { M.assign(10, std::vector<double>(10, 0.0)); }

}  // namespace

void Crosslinkage::SetExpSelfcross(double r) {
    const double n = (1.0 - r) / 2.0, c = r / 2.0;
    Mat& M = _ExpSelfcross;
    zero10(M);
    M[0][0] = 1.0;
    M[1][0] = 0.25, M[1][1] = 0.5, M[1][2] = 0.25;
    M[2][2] = 1.0;
    M[3][0] = 0.25, M[3][3] = 0.5, M[3][7] = 0.25;
    M[4][0] = n * n, M[4][1] = 2 * n * c, M[4][2] = c * c, M[4][3] = 2 * n * c, M[4][4] = 2 * n * n;
    M[4][5] = 2 * c * c, M[4][6] = 2 * n * c, M[4][7] = c * c, M[4][8] = 2 * n * c, M[4][9] = n * n;
    M[5][0] = c * c, M[5][1] = 2 * n * c, M[5][2] = n * n, M[5][3] = 2 * n * c, M[5][4] = 2 * c * c;
    M[5][5] = 2 * n * n, M[5][6] = 2 * n * c, M[5][7] = n * n, M[5][8] = 2 * n * c, M[5][9] = c * c;
    // Rows 6 to 9 mirror rows 3 to 0.
    for (int i = 6; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) M[i][j] = M[9 - i][9 - j];
    }
}

void Crosslinkage::SetExpBC1(double r) {
    const double n = (1.0 - r) / 2.0, c = r / 2.0;
    Mat& M = _ExpBC1;
    zero10(M);
    M[0][0] = 1.0;
    M[1][0] = 0.5, M[1][1] = 0.5;
    M[2][1] = 1.0;
    M[3][0] = 0.5, M[3][3] = 0.5;
    M[4][0] = n, M[4][1] = c, M[4][3] = c, M[4][4] = n;
    M[5][0] = c, M[5][1] = n, M[5][3] = n, M[5][4] = c;
    M[6][1] = 0.5, M[6][4] = 0.5;
    M[7][3] = 1.0;
    M[8][3] = 0.5, M[8][4] = 0.5;
    M[9][4] = 1.0;
}

void Crosslinkage::SetExpBC2(double r) {
    const double n = (1.0 - r) / 2.0, c = r / 2.0;
    Mat& M = _ExpBC2;
    zero10(M);
    M[0][4] = 1.0;
    M[1][4] = 0.5, M[1][6] = 0.5;
    M[2][6] = 1.0;
    M[3][4] = 0.5, M[3][8] = 0.5;
    M[4][4] = n, M[4][6] = c, M[4][8] = c, M[4][9] = n;
    M[5][4] = c, M[5][6] = n, M[5][8] = n, M[5][9] = c;
    M[6][6] = 0.5, M[6][9] = 0.5;
    M[7][8] = 1.0;
    M[8][8] = 0.5, M[8][9] = 0.5;
    M[9][9] = 1.0;
}
