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

    void test_columns(long t, long snp, Mat& X) const override;
    void xD(Vec& x, long t, long snp) const override;
    void full_mdl(long precision) override;
    void output_manhattan(long precision, long width) override;
    void OutputVarComp(long precision, long width) override;
    void output_indi_effect(std::ostream& os, long t, long precision, long width) override;
    void O_QTLHeadLine(std::ostream& os, long t, long name_width, long cell_width) override;
    void output_indi_RC(std::ostream& os, long t, long precision, long width) override;

    // ---- superior hybrids -------------------------------------------------
    // Parents and superior lines as the base predicts them, then the F1 and
    // the superior hybrids, overall and per environment.
    void SupGenPre() override;
    // out[t]: the genotypic value of codes[t] (the F1 codes) of every trait.
    void CalcuF1GenVal(const LMat& codes, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                       const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD, const IdxTab& triIdx,
                       Vec& out) const;
    // The hybrid search of every trait from the line codes start: a locus
    // turns heterozygous when that raises (larger) or lowers the value, takes
    // a tie code when the two are equal.
    void SupHybridPre(const LMat& start, const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA,
                      const Tab& DD, const IdxTab& pairIdx, const Tab& AAA, const Tab& DDD, const IdxTab& triIdx,
                      Vec& val, LMat& gen, bool larger) const;
    // The decision at one locus: val the value with its code, best the value
    // with the heterozygote.
    static long DetermQTLGenSH(long code, double val, double& best, bool larger);

private:
    // Parents, superior lines, F1 and superior hybrids with one set of tables.
    void HybridRun(const Tab& A, const Tab& D, const Tab& AA, const Tab& AD, const Tab& DA, const Tab& DD,
                   const Tab& AAA, const Tab& DDD, Vec& P1, Vec& P2, Vec& SL_plus, LMat& GSL_plus, Vec& SL_minus,
                   LMat& GSL_minus, Vec& F1, Vec& SH_plus, LMat& GSH_plus, Vec& SH_minus, LMat& GSH_minus);
};

#endif
