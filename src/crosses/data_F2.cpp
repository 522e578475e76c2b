/*
 * Supplies the 1:2:1 genotype frequencies of an F2 and its transition matrix, cut down to the
 * columns the marker code allows.
 */
#include "crosses/data_F2.h"

#include "crosses/CrossMatrix.h"

data_F2::data_F2() = default;
data_F2::data_F2(long form, long popu_type, const std::vector<long>& path) : data(form, popu_type, path) {}
data_F2::~data_F2() = default;

double data_F2::AddCoeff() const { return 0.5; }

double data_F2::DomiCoeff() const { return 0.25; }

void data_F2::calcu_H(std::vector<std::vector<double>>& H, double r, char code) const {
    CrossMatrix::vector_form(*this, H, r, code);
}

void data_F2::calcu_qk() { _qk = {0.25, 0.5, 0.25}; }

void data_F2::calcu_H3(Mat3& H, double r, char code) const {
    CrossMatrix::select_columns(H, full_matrix(r), code_mask(code, true));
}

// A subclass can override this matrix alone, since calcu_H3 applies the marker code afterwards.
data::Mat3 data_F2::full_matrix(double r) const { return CrossMatrix::f2_matrix(r); }
