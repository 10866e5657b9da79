// expf_cr_batch written out in AVX2's four lanes of doubles, for the builds
// that target AVX2: the same operations on each element in the same order as
// expf_cr_batch's loop (expf_cr.h), so the same bits, with the table read by
// one gather and each choice one blend where the compiler's own vectors of
// the loop spend a dozen instructions on each.  Elsewhere it is
// expf_cr_batch itself.  tools/expcheck proves it over every float, through
// expf_cr_batch_avx2; the model's tests compare it with the portable loop.
#pragma once

#include <limits>

#include "expf_cr.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vescurve {

#if defined(__x86_64__) && defined(__GNUC__)

namespace expf_cr_detail {
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d splat(double v) { return _mm256_set1_pd(v); }
}  // namespace expf_cr_detail

[[gnu::target("avx2"), gnu::always_inline]] inline void expf_cr_batch_lanes(const float* x, double* e, int n) {
  using namespace expf_cr_detail;
  const __m256d vlo = splat(lo), vhi = splat(hi), vinf = splat(std::numeric_limits<double>::infinity());
  int unsettled = 0;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d xd = _mm256_cvtps_pd(_mm_loadu_ps(x + j));
    // clamped(xd): a NaN passes both comparisons and stays.
    const __m256d under = _mm256_cmp_pd(xd, vlo, _CMP_LT_OQ), over = _mm256_cmp_pd(xd, vhi, _CMP_GT_OQ);
    const __m256d c = _mm256_blendv_pd(_mm256_blendv_pd(xd, vhi, over), vlo, under);
    // fast(c); kd + shifter is the first sum again, exactly.
    const __m256d kb = _mm256_add_pd(_mm256_mul_pd(c, splat(inv_ln2_32)), splat(shifter));
    const __m256d kd = _mm256_sub_pd(kb, splat(shifter));
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(c, _mm256_mul_pd(kd, splat(ln2_32_hi))), _mm256_mul_pd(kd, splat(ln2_32_lo)));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d inner = _mm256_add_pd(_mm256_add_pd(splat(c4), _mm256_mul_pd(r, splat(c5))), _mm256_mul_pd(r2, splat(c6)));
    const __m256d mid = _mm256_add_pd(_mm256_add_pd(splat(c2), _mm256_mul_pd(r, splat(c3))), _mm256_mul_pd(r2, inner));
    const __m256d p = _mm256_add_pd(_mm256_add_pd(splat(1.0), r), _mm256_mul_pd(r2, mid));
    const __m256i kbits = _mm256_castpd_si256(kb);
    const __m256d table = _mm256_i64gather_pd(exp2_32, _mm256_and_si256(kbits, _mm256_set1_epi64x(31)), 8);
    const __m256i scaled = _mm256_add_epi64(_mm256_castpd_si256(table), _mm256_slli_epi64(_mm256_srli_epi64(kbits, 5), 52));
    const __m256d y = _mm256_mul_pd(_mm256_castsi256_pd(scaled), p);
    // settled(y), and no NaN.
    const __m128 same = _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_mul_pd(y, splat(1 - eps))), _mm256_cvtpd_ps(_mm256_mul_pd(y, splat(1 + eps))));
    unsettled |= static_cast<int>(_mm_movemask_ps(same) != 15) | (_mm256_movemask_pd(_mm256_cmp_pd(xd, xd, _CMP_UNORD_Q)) != 0);
    const __m256d out = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(y)), vinf, over), _mm256_setzero_pd(), under);
    _mm256_storeu_pd(e + j, out);
  }
  batch_rest(x, e, j, n, unsettled);
}

#else

[[gnu::always_inline]] inline void expf_cr_batch_lanes(const float* x, double* e, int n) { expf_cr_batch(x, e, n); }

#endif

}  // namespace vescurve
