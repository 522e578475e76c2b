// SNP engine for F2-type designs in one environment with SNP pairs: every SNP
// carries an additive and a dominance effect, every pair additive-by-additive
// and, with g_MapHighOrderEpi, additive-by-dominance, dominance-by-additive
// and dominance-by-dominance epistasis. The dominance engine gives the
// dominance column, its one-locus writers and the hybrid prediction; the pair
// engine the whole mapping road, which tests these columns through
// test_columns and twi_columns. The full model takes each effect family
// as one random factor.
#ifndef VARNEX_SNP_MCIM_S_DI_H
#define VARNEX_SNP_MCIM_S_DI_H

#include <ostream>

#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_I.h"

class MCIM_S_DI : public MCIM_S_D, public MCIM_S_I {
public:
    explicit MCIM_S_DI(data* d);
    MCIM_S_DI();
    ~MCIM_S_DI() override;

    // [xA, xD] of the SNP: the dominance engine's columns.
    void test_columns(long t, long snp, Mat& X) const override;
    void full_mdl(long precision) override;
    void SupGenPre() override;
    void output_manhattan(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;

    // constr_twi_mat is the pair engine's: it fills X through twi_columns.
    // Each pair takes four rows of the buffer with g_MapHighOrderEpi (AA, AD,
    // DA, DD at rows 4 x row .. 4 x row + 3), else one; no rows are returned.
    LVec constr_twi_mat_(long t, long snp_i, long snp_j, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j,
                         const Vec& xD_j, float* buf, int row) const override;
    void output_manhattan_2D(long precision, long width) override;
    void output_twi_effect(std::ostream& os, long t, long precision, long width) override;
    void O_EpiHeadLine(std::ostream& os, long t, long name_width, long cell_width) override;
    void output_twi_RC(std::ostream& os, long t, long precision, long width) override;
    // AA, AD, DA, DD (AD = xA_i .* xD_j) with g_MapHighOrderEpi, else AA.
    void twi_columns(long t, const Vec& xA_i, const Vec& xD_i, const Vec& xA_j, const Vec& xD_j,
                     Mat& X) const override;
    void pair_products(long& codes, std::vector<int>& fa, std::vector<int>& fb) const override;
};

#endif
