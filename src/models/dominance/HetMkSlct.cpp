/*
 * Takes the rows of _X_mk_D for trait t at markers i - 1 and i, so interval numbers start at 1.
 */
#include "models/dominance/HetMkSlct.h"

HetMkSlct::HetMkSlct(data* d) : mk_slct(d), mk_slct_D() {}

HetMkSlct::HetMkSlct() : mk_slct(), mk_slct_D() {}

HetMkSlct::~HetMkSlct() = default;

void HetMkSlct::ItvlCoeffMat(long t, long i, std::vector<std::vector<double>>& M) const {
    const std::vector<std::vector<double>>& D = _X_mk_D[t];
    M.resize(2);
    M[0] = D[i - 1];
    M[1] = D[i];
}
