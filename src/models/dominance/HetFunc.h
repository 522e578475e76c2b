// Heterosis of QTL effects of the dominance engines, as functions of plain
// tables so that the engines share them (their superior-hybrid search is in
// engine/PredFunc.h).
//
// Signs: a is the effect of the additive code p(QQ) - p(qq) (+1 for the first
// parent's homozygote), d the effect of the dominance code (+0.5 for the
// heterozygote, -0.5 for either homozygote). The heterozygote then stands d/2
// above the mid-parent and d/2 - a above the first parent.
#ifndef VARNEX_MODELS_DOMINANCE_HETFUNC_H
#define VARNEX_MODELS_DOMINANCE_HETFUNC_H

#include <string>
#include <vector>

class data;

namespace HetFunc {

using Vec = std::vector<double>;

// Appends HMP(q) = d/2 and HBP(q) = HMP(q) - a of the first n QTL. a enters
// with its sign.
void qtl_heterosis(const Vec& a, const Vec& d, long n, Vec& HMP_q, Vec& HBP_q);

// The same for the QTL whose flag in kept is 1 (their rows are reported);
// every other QTL gets 0 in both.
void kept_heterosis(const Vec& a, const Vec& d, const std::vector<long>& kept, long n, Vec& HMP_q, Vec& HBP_q);

// Sum of the first n entries (0 for n = 0).
double first_sum(const Vec& v, long n);

// One line of the "_QTL_heterosis" section: name (10 wide), HMP(q), with
// several environments HMP(qe) of every environment, HBP(q), then HBP(qe);
// every value width wide, fixed with precision decimals, left-adjusted.
// HMP_qe and HBP_qe are read only when env_num > 1.
std::string qtl_het_line(const std::string& name, double HMP_q, const Vec& HMP_qe, double HBP_q, const Vec& HBP_qe,
                         long env_num, long precision, long width);

// Keyword and header lines of the "_QTL_heterosis" section.
std::string qtl_het_head(long env_num, long width);

// The "_heterosis" section of one trait: with one environment the "general"
// column with the two totals, otherwise one column per environment (e1, e2,
// ...) with the environment totals.
std::string trait_het_text(double HMP_ttl, double HBP_ttl, const Vec& HMP_ttl_env, const Vec& HBP_ttl_env,
                           long env_num, long precision, long width);

// Heterosis of an epistatic pair, Hr(qq) = c_aa aa + c_dd dd, with the
// linkage of its two loci. Unlinked loci (r above 0.5, or two chromosomes):
// c_aa = -1, c_dd = 0.25; otherwise, with c = 1 - 2r, c_aa = c/2 - 1 and
// c_dd = (c^2 + 1)/4. AD and DA do not enter.
void pair_het_coeff(double r, double& c_aa, double& c_dd);

// Distance in whole cM (truncated) between locus i at p_i cM inside the
// interval whose left marker is m_i and locus j at p_j inside the one of m_j,
// on one chromosome, where D is the distance of the two left markers
// (truncated first). In one interval it is |p_i - p_j|.
double pair_distance(double D, long m_i, double p_i, long m_j, double p_j);

// c_aa and c_dd of the pair with loci in intervals itvl_i, itvl_j (global
// numbers) at p_i, p_j cM inside them, under the map function of the run.
void pair_het_coeff(const data& d, long itvl_i, double p_i, long itvl_j, double p_j, double& c_aa, double& c_dd);

// Hr(qq) of that pair with estimates aa and dd.
double pair_heterosis(const data& d, long itvl_i, double p_i, long itvl_j, double p_j, double aa, double dd);

using LVec = std::vector<long>;
using Mat = std::vector<Vec>;

// Hr(qq) of every pair k of a list (first locus in interval itvl_i[k] at
// p_i[k], second in itvl_j[k] at p_j[k]) with estimates aa[k], dd[k]; 0 for
// a pair whose flag in[k] is not 1.
void pairs_heterosis(const data& d, const LVec& itvl_i, const Vec& p_i, const LVec& itvl_j, const Vec& p_j,
                     const Vec& aa, const Vec& dd, const LVec& in, Vec& Hr);

// Hr(qqe) of those pairs in every environment e from their interaction
// effects aae[k][e], dde[k][e] (the pair's linkage coefficients); an empty
// row for a pair whose flag is not 1.
void pairs_env_heterosis(const data& d, const LVec& itvl_i, const Vec& p_i, const LVec& itvl_j, const Vec& p_j,
                         const Mat& aae, const Mat& dde, const LVec& in, Mat& Hr);

// Keyword and header lines of the "_epistasis_heterosis" section: "QTL_i",
// "QTL_j" (10 wide), "Hr(qq)" and, with several environments, "Hr(qqe<n>)".
std::string epi_het_head(long env_num, long width);

// One line of it: the two names (10 wide), Hr(qq), then Hr_e's values.
std::string epi_het_line(const std::string& name_i, const std::string& name_j, double Hr, const Vec& Hr_e,
                         long precision, long width);

}  // namespace HetFunc

#endif
