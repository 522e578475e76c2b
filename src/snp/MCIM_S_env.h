// Columns of SNP effects split by environment, shared by every SNP engine
// with environments: a source column (or the product of two) times each 0/1
// indicator column of the trait's environment design, environments inner:
// c_1 x E_1 .. c_1 x E_nE, c_2 x E_1 .. The nE columns of one source add up
// to the source itself, so testing them tests the effect and its
// environment interaction together.
//
// The forms that write into a matrix reuse its storage: once the matrix has
// its size, nothing is allocated (the pair and triplet scans call them from
// their threads for every test).
#ifndef VARNEX_SNP_MCIM_S_ENV_H
#define VARNEX_SNP_MCIM_S_ENV_H

#include "snp/MCIM_S.h"

class mixed_model;

namespace SnpEnv {

using Vec = MCIM_S::Vec;
using Mat = MCIM_S::Mat;
using LVec = MCIM_S::LVec;

// X[first + e] = a (.) b (.) env[e] for e = 0 .. nE - 1; b may be null (a
// alone). X must already hold first + nE columns; a (and b) may be
// X[first] itself, no other column of the block.
void expand_into(const Mat& env, const Vec& a, const Vec* b, Mat& X, std::size_t first);

// X = the expansion of the source columns, in their order (X resized).
void expand(const Mat& env, const Mat& sources, Mat& X);

// The float form: writes a (.) b (.) env[e] as column first + e of block
// `block` of a buffer of blocks of ncol columns of n values (column c of
// block k starts at (k * ncol + c) * n). The caller provides room for
// (block + 1) * ncol * n values.
void expand_into_(const Mat& env, const Vec& a, const Vec* b, float* buf, int block, long ncol, long first, long n);

// For every source column its expansion without the rows listed
// (ascending) as one random group of mm, in column order; main receives the
// columns themselves without those rows (the caller pushes that group, fixed
// or random).
void push_groups(mixed_model& mm, const Mat& env, const LVec& miss, const Mat& sources, Mat& main);

// The test columns of SNP snp of trait t in an engine with environments:
// its additive column times each environment column.
void snp_columns(const MCIM_S& e, long t, long snp, Mat& X);
// With dominance: xA x E_1 .. xA x E_nE, then xD x E_1 .. xD x E_nE (xD
// through the engine's virtual).
void dom_snp_columns(const MCIM_S& e, long t, long snp, Mat& X);

// Trait t's environment design: one 0/1 indicator column per environment
// the trait was observed in, in the order the data declare the
// environments (that of every per-environment table and heading).
void design(const data& d, long t, Mat& X);

// The data's environment (0-based, in the order the data declare them) of
// every column of trait t's environment design.
LVec slots(const MCIM_S& e, long t);

// Puts the per-column values of one effect group under the data's
// environments: env_num entries, those of environments the trait was not
// observed in get effect 0, SE 0 and p-value 1 (written as "---").
void spread(const LVec& slots, long env_num, Vec& eff, Vec& se, Vec& p);
// Effects alone (the environment effects of the model).
void spread(const LVec& slots, long env_num, Vec& eff);

}  // namespace SnpEnv

#endif
