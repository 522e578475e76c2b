// The blocked kernel of the SNP pair scan: the F test of every pair of a
// block of SNPs against the trait's background, each pair's columns being
// products of codes of its two SNPs (AA, or AA, AD, DA and DD), as the
// engine's own test of one pair gives it up to rounding.
//
// A pair's test needs, on the lines where both SNPs are known, the cross
// products of its columns with the observations, with the background
// columns and with each other. The codes of every SNP are packed once, set
// to 0 on its missing lines, so that each cross product is a sum over all
// lines: the sums of a block of first SNPs against a panel of 16 second
// SNPs are small matrix products held in registers (tiles of 8 x 16). The
// background's own sums on the pair's lines are those on every line less
// the few lines missing at either SNP. Each pair's F then comes from a
// Cholesky factor of the background and the Schur complement of its
// columns (one or four).
//
// A trait group's joint test needs the same sums with every trait's
// observations: the traits are more columns beside the background's, and
// each pair's Wilks' lambda is the ratio of the determinants of the traits'
// residual sums of squares and products without and with its columns (Rao's
// F, as the joint engine gives it).
//
// Every sum runs over the lines in ascending order, one fused multiply-add
// at a time in its own lane, on every path and thread: the results are the
// same bits for any number of threads, and pairs whose columns are equal on
// the same lines get equal F (ties stay ties). A background column that the
// columns before it give on every line tested (the mean beside every
// environment's indicator) adds nothing to any test and is left out, as the
// engine's rank leaves it out. A pair whose background or columns are near
// singular on its lines is left to the engine's own test (its rank decides
// its degrees of freedom).
#ifndef VARNEX_SNP_SNPPAIRKERNEL_H
#define VARNEX_SNP_SNPPAIRKERNEL_H

#include <cmath>
#include <functional>
#include <vector>

#include "stats/PermuKernel.h"

class SnpPairKernel {
public:
    using Vec = std::vector<double>;
    using LVec = std::vector<long>;
    // The packed storage: written once, on the threads, with no zero pass
    // before (its first touch is shared out too).
    using Packed = std::vector<double, PermuKernel::NoInit<double>>;

    // A pair's test, as the engine's F test gives it (p 0 when not asked).
    struct Test {
        double F = 0.0, p = 1.0, df1 = 0.0, df2 = 0.0;
    };

    // n lines: the observations y and the k background columns Z (the mean
    // among them), at least n values each; the lines in `out` (ascending)
    // take part in no test.
    SnpPairKernel(long n, const double* y, const std::vector<const double*>& Z, const LVec& out);
    // The joint test of a trait group's observations Y (one column per trait,
    // at least n values each), as the joint engine tests them (also with one
    // trait).
    SnpPairKernel(long n, const std::vector<const double*>& Y, const std::vector<const double*>& Z,
                  const LVec& out);

    // The S SNPs, c codes each: column f of pair (i, j) is code fa[f] of
    // SNP i times code fb[f] of SNP j. code(s, a, x) writes SNP s's code a
    // into x (n values); missing(s) are its missing lines (ascending).
    // Both are called from several threads at once.
    void SetSnps(long S, long c, const std::vector<int>& fa, const std::vector<int>& fb,
                 const std::function<void(long, long, double*)>& code,
                 const std::function<const LVec&(long)>& missing);

    // Every pair (i, j), i0 <= i < i1, i < j < S, row after row into out
    // (row i's pairs from j = i + 1 on). plain[q] is set for a pair left to
    // the engine's own test (out[q] is then not written). p is computed
    // when want_p. Shares the columns among `threads` threads. The first
    // SNPs are packed a few rows at a pass (at most PACK_BYTES), so the
    // storage stays about that of the SNPs' own codes whatever the block.
    void TestRows(long i0, long i1, bool want_p, int threads, Test* out, char* plain) const;

    // At most this many first SNPs a pass (0: as PACK_BYTES allows), for tests.
    void SetPassRows(long rows) { _pass_rows = rows; }

    // Multiply-adds of the matrix products of TestRows(i0, i1), for benchmarks.
    double MultiplyAdds(long i0, long i1) const;

    // The SNPs' packed storage in bytes.
    double Bytes() const;

    // Background columns kept (those the columns before them do not give).
    long BackgroundColumns() const { return _k; }

    // A bound of the difference between the kernel's F (or p) and the
    // engine's own test of the same pair, far above the rounding seen (about
    // 1e-11 of F): a comparison it can not settle goes to the engine's test.
    static double SlackF(double F) { return 1e-6 * std::fabs(F) + 1e-8; }
    static double SlackP(double p) { return 1e-4 * std::fabs(p) + 1e-300; }

    static constexpr long TILE_ROWS = 8;   // features of first SNPs a tile
    static constexpr long TILE_COLS = 16;  // second SNPs a tile (a panel)
    static constexpr long PACK_BYTES = 32L << 20;  // packed first SNPs of one pass

private:
    struct Work;
    void Build(long n, const std::vector<const double*>& Y, const std::vector<const double*>& Z, const LVec& out);
    // The steps of SetSnps: the columns' codes and their sums' places; each
    // SNP's codes and missing lines; the missing lines' background sums; the
    // panels of second SNPs.
    void SetColumns(long c, const std::vector<int>& fa, const std::vector<int>& fb);
    void FillCodes(const std::function<void(long, long, double*)>& code,
                   const std::function<const LVec&(long)>& missing);
    void SumMissingLines();
    void FillPanels();
    void PackRows(long i0, long i1, int threads, Packed& A, Packed& B) const;
    // SNP i's code a on every line (line l at [l * stride]), and its code
    // product x (null where the panels do not hold it).
    const double* CodeRow(long i, long a, long& stride) const;
    const double* ProdRow(long i, long x, long& stride) const;
    void TestPass(long i0, long i1, bool want_p, int threads, Test* out, char* plain, Packed& A, Packed& B) const;
    void PairTests(long i0, long a, long b, long panel, bool want_p, Work& w, Test* out, char* plain,
                   const LVec& start) const;
    bool OnePair(long i, long j, const double* cross, const double* gram, bool want_p, Work& w, Test& r) const;
    bool JointTest(const double* T, long K, long cw, long n_rest, bool want_p, Work& w, Test& r) const;

    long _n = 0, _k = 0, _n0 = 0;  // lines, background columns kept, lines tested
    long _m = 1;                   // traits (observation columns)
    bool _joint = false;           // the joint test of a trait group
    Vec _v;                        // line l's background values and observations: _v[l * (k + m) + ...]
    Vec _B0;                       // their cross products over the lines tested, (k + m) x (k + m)
    std::vector<char> _out;        // lines outside every test
    long _S = 0, _c = 0, _t = 0;   // SNPs, codes a SNP, columns a pair
    std::vector<int> _fa, _fb;
    long _q = 0;                   // code products of one SNP (c (c + 1) / 2)
    std::vector<int> _qa, _qb;     // the codes of each product
    Packed _codes;                 // SNP s's code a at _codes[(s * c + a) * n + l] (empty: see CodeRow)
    // Panels of 16 SNPs, line-major: the codes _used_b[y] at
    // ((p * n + l) * |_used_b| + y) * 16 + s and the code products
    // _used_z[y] at ((p * n + l) * |_used_z| + y) * 16 + s.
    Packed _panel_codes, _panel_prods;
    std::vector<LVec> _miss;  // each SNP's missing lines among those tested
    // Factored once: each SNP's missing lines' background cross products
    // (the lower triangle, at _down_at[s], -1 with none missing), the
    // background's Cholesky factor on every line tested with the
    // observations' reduced sums (k x m), and the places of a pair's sums in a
    // panel's results (cross: column f with background column w at
    // _cross_at[f] + w * c * c * 16; gram: columns f and g at
    // _gram_at[f * t + g]).
    Vec _down;
    LVec _down_at;
    Vec _L0, _a0;
    bool _full_ok = false;
    LVec _cross_at, _gram_at, _gram_own;
    // The second SNP's codes and code products some column uses: the panels'
    // sums are formed for these alone.
    LVec _used_b, _used_z;
    LVec _b_of, _z_of;  // each code's and code product's place among them (-1: none)
    bool _from_panels = false;  // the first SNPs packed from the panels (no _codes)
    long _pass_rows = 0;
};

#endif
