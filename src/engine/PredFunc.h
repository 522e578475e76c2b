// Genotype codes, genotypic values and the ordering of individual values
// that the predictions of the interval and the SNP engines share.
#ifndef VARNEX_ENGINE_PREDFUNC_H
#define VARNEX_ENGINE_PREDFUNC_H

#include <ostream>
#include <string>
#include <vector>

#include "common/CommFunc.h"

namespace PredFunc {

using Vec = std::vector<double>;
using LVec = std::vector<long>;

// Locus genotype codes: 0 QQ (first parent), 1 qq (second parent), 2 Qq;
// the tie codes 3 QQ/qq, 4 Qq/qq, 5 QQ/Qq and any other (ALL) name
// genotypes that gave equal values.
//
// Additive (x) and dominance (z) coefficients of a genotype code. A tie
// code takes those of the genotype the locus held when the tie arose
// (3, 5 and ALL as QQ, 4 as qq), so a value never depends on locus order.
void GenCoeff(long code, double& x, double& z);
// The code's name ("QQ", ..., "ALL") in a cell of width.
void OutputQTLGen(long code, std::ostream& os, long width);
// label followed by n in a cell of width.
void OutputStringPlusint(const std::string& label, long n, std::ostream& os, long width);
// One trait's ordering of individual values: val[p] is the value of
// observation order[p], names[i] the individual of observation i. Sorts val
// with order (stably), drops from order a repeated individual within a group
// of equal values (count falls by one each) and writes into ordered the
// observations ordered by value, groups ascending, each with its later data
// position first.
void SortIndiGenValTrait(Vec& val, LVec& order, LVec& ordered, long& count, const std::vector<std::string>& names);

// Superior-line search on the homozygous codes of one trait's loci: 10
// sweeps over the codes; a locus takes the other homozygote when that raises
// (larger) or lowers value(codes), and keeps its code on a tie. There is no
// convergence test. Returns the value of the codes left (0 without loci).
template <class Value>
double line_search(std::vector<long>& codes, bool larger, Value&& value) {
    double val = 0.0;
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const long was = codes[i];
            const double u = value(codes);
            codes[i] = (was + 1) % 2;
            const double w = value(codes);
            val = w;
            if (CommFunc::FloatEqual(u, w) || (larger ? !(w > u) : !(u > w))) {
                codes[i] = was;
                val = u;
            }
        }
    }
    return val;
}

// Genotype codes of the hybrid search: 0 QQ, 1 qq, 2 Qq, 3 QQ/qq, 4 Qq/qq,
// 5 QQ/Qq, 6 all equal.
constexpr long HET = 2;

// The step of the superior-hybrid search at one locus whose code was `code`
// (value v_old) and which was made heterozygous (value v_new): a line code
// (0, 1, 3) turns heterozygous (2) when that raises (up) or lowers the
// value strictly, takes the tie code 5, 4 or 6 when the two are equal
// (CommFunc::FloatEqual), and is kept otherwise; any other code is kept.
// On return v_new holds the value that goes with the returned code (v_old
// when the code is kept).
long DetermQTLGenSH(long code, double v_old, double& v_new, bool up);

// Superior-hybrid search on the codes of one trait's loci, starting from a
// superior line: 10 sweeps over the first `loci` codes, each locus tried as
// the heterozygote and settled by DetermQTLGenSH. value(codes) is the
// genotypic value of a code list. Returns the value that goes with the code
// settled at the last locus visited (0 without loci).
template <class Value>
double hybrid_search(std::vector<long>& codes, long loci, bool larger, Value&& value) {
    double val = 0.0;
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (long i = 0; i < loci; ++i) {
            const long g = codes[i];
            const double u = value(codes);
            codes[i] = HET;
            val = value(codes);
            codes[i] = DetermQTLGenSH(g, u, val, larger);
        }
    }
    return val;
}

}  // namespace PredFunc

#endif
