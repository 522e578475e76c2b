/*
 * Models lines homozygous for either parent, so the heterozygote frequency is zero and the matrix
 * depends only on the recombinant share.
 */
#include "crosses/data_DH.h"

#include "crosses/CrossMatrix.h"

data_DH::data_DH() = default;
data_DH::data_DH(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}
data_DH::~data_DH() = default;

double data_DH::AddCoeff() const { return 1.0; }

void data_DH::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const {
    CrossMatrix::vector_form(*this, H, r, code);
}

void data_DH::calcu_qk() { _qk = {0.5, 0.0, 0.5}; }

void data_DH::calcu_H3(Mat3& H, double r, char code) const {
    // The heterozygote code carries no information here: it counts as missing.
    CrossMatrix::select_columns(H, CrossMatrix::dh_matrix(recombinant_share(r)), code_mask(code, false));
}

// A subclass can override this share alone and keep the column selection in calcu_H3.
double data_DH::recombinant_share(double r) const { return r; }
