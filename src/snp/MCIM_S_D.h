// SNP engine for populations with a heterozygote class (F2-type designs):
// every SNP carries an additive and a dominance effect. The scan and the
// selection test both columns of a SNP together; the full model fits both
// effect kinds as random groups; the report shows D (and, with several
// environments, AE and DE) beside A, and the superior-genotype prediction adds
// the F1 and the superior hybrids.
#ifndef VARNEX_SNP_MCIM_S_D_H
#define VARNEX_SNP_MCIM_S_D_H

#include <ostream>
#include <vector>

#include "snp/MCIM_S.h"

class MCIM_S_D : virtual public MCIM_S {
public:
    explicit MCIM_S_D(data* d);
    // For classes built on this one: they construct the shared base.
    MCIM_S_D();
    ~MCIM_S_D() override;

    LVec constr_indi_mat(long t, long snp, Mat& X) const override;
    void xD(Vec& x, long t, long snp) const override;
    void full_mdl(long precision) override;
    void output_manhattan(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output_indi_effect(std::ostream& os, long t, long precision, long width) override;
    void O_QTLHeadLine(std::ostream& os, long t, long name_width, long cell_width) override;
    void output_indi_RC(std::ostream& os, long t, long precision, long width) override;
};

#endif
