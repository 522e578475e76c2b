#pragma once

// F ratios of eight permutation orders at once, in the lanes of an AVX-512
// register, for the scans and the grouped tests alike.
#if defined(__x86_64__) && defined(__GNUC__)
#define VARNEX_RATIO_LANES 1
#include <immintrin.h>
#else
#define VARNEX_RATIO_LANES 0
#endif

#if VARNEX_RATIO_LANES
namespace RatioLanes {

// The constants of one test: sums of squares of the trait and of the reduced
// model, the two degrees of freedom, the bounds of a usable mean square.
struct Test {
    __m512d ssy, reduced, df1, df2, tol, big;
};

__attribute__((target("avx512f"), always_inline)) inline Test Of(double ssy, double ssm_reduced, double df1,
                                                                  double df2, double tol, double big) {
    return {_mm512_set1_pd(ssy), _mm512_set1_pd(ssm_reduced), _mm512_set1_pd(df1),
            _mm512_set1_pd(df2), _mm512_set1_pd(tol),         _mm512_set1_pd(big)};
}

// Each lane takes the steps of Hend3_ST::FRatio for its order's model sum of
// squares: ss = |ssm - reduced| / df1, sse = |ssy - ssm| / df2, and 0 where
// either is unusable (below tol in size, which is FloatEqual(x, 0), or above
// big; NaN fails both tests, as in the scalar ones).
__attribute__((target("avx512f"), always_inline)) inline __m512d F(__m512d ssm, const Test& t) {
    const __m512d ss = _mm512_div_pd(_mm512_abs_pd(_mm512_sub_pd(ssm, t.reduced)), t.df1);
    const __m512d sse = _mm512_div_pd(_mm512_abs_pd(_mm512_sub_pd(t.ssy, ssm)), t.df2);
    const __m512d a = _mm512_abs_pd(ss), e = _mm512_abs_pd(sse);
    const __mmask8 bad = _mm512_cmp_pd_mask(a, t.tol, _CMP_LT_OQ) | _mm512_cmp_pd_mask(a, t.big, _CMP_GT_OQ) |
                         _mm512_cmp_pd_mask(e, t.tol, _CMP_LT_OQ) | _mm512_cmp_pd_mask(e, t.big, _CMP_GT_OQ);
    return _mm512_maskz_div_pd(static_cast<__mmask8>(~bad), ss, sse);
}

}  // namespace RatioLanes
#endif
