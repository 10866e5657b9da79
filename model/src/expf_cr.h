// Correctly rounded single-precision exponential, e^x rounded to nearest,
// ties to even, for every float x; written out here so that no C library can
// change a result.
//
// A fast path in double precision (a table of 2^(j/32) and a degree-6
// polynomial) errs by less than 2^-50.  Its result
// is rounded to single precision unless a float rounding boundary lies within
// 2^-44 of it; then, and outside [lo, hi], an accurate path in double-double
// arithmetic (error below 2^-100) decides.  The batch form runs the fast path
// over a whole array so that the compiler can vectorise it; it gives the same
// bits as the scalar form.  tools/expcheck checks both over all 2^32 inputs.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace vescurve {

namespace expf_cr_detail {

constexpr double inv_ln2_32 = 0x1.71547652b82fep+5;  // 32 / ln 2
constexpr double ln2_32_hi = 0x1.62e42feep-6;        // 32 bits: k * ln2_32_hi is exact for |k| < 2^21
constexpr double ln2_32_lo = 0x1.a39ef35793c76p-38;
constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer held in the low bits
constexpr double eps = 0x1p-44;

// Outside [lo, hi] the result is settled: e^-104 is below half the least
// subnormal, e^89 above the largest float and half its ulp.
constexpr float lo = -104.0f, hi = 89.0f;

// 2^(j/32), j = 0 .. 31, each correctly rounded.
constexpr double exp2_32[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};

// 1/n!, n = 2 .. 6.
constexpr double c2 = 0x1p-1, c3 = 0x1.5555555555555p-3, c4 = 0x1.5555555555555p-5,
                 c5 = 0x1.1111111111111p-7, c6 = 0x1.6c16c16c16c17p-10;

// The fast path: e^x within 2^-50 for x in [lo, hi].  With x = (32m + j) ln2/32 + r,
// |r| <= ln2/64, e^x = 2^m 2^(j/32) e^r, and the series for e^r to r^6 errs by 2^-58.
[[gnu::always_inline]] inline double fast(double x) {
  const double kd = (x * inv_ln2_32 + shifter) - shifter;
  const double r = (x - kd * ln2_32_hi) - kd * ln2_32_lo;
  const double r2 = r * r;
  const double p = (1.0 + r) + r2 * ((c2 + r * c3) + r2 * ((c4 + r * c5) + r2 * c6));
  // The low bits of kd + shifter hold k = 32m + j; m goes straight into the exponent field.
  const std::uint64_t kb = std::bit_cast<std::uint64_t>(kd + shifter);
  const double t = std::bit_cast<double>(std::bit_cast<std::uint64_t>(exp2_32[kb & 31]) + ((kb >> 5) << 52));
  return t * p;
}

// True when rounding y to single precision cannot depend on its error.
[[gnu::always_inline]] inline bool settled(double y) {
  return static_cast<float>(y * (1 - eps)) == static_cast<float>(y * (1 + eps));
}

float accurate(float x);

}  // namespace expf_cr_detail

inline float expf_cr(float x) {
  const double y = expf_cr_detail::fast(x);
  if ((x >= expf_cr_detail::lo) & (x <= expf_cr_detail::hi) && expf_cr_detail::settled(y)) return static_cast<float>(y);
  return expf_cr_detail::accurate(x);
}

namespace expf_cr_detail {

// c ? a : b on the bits, which the vectoriser takes where it refuses a branch.
[[gnu::always_inline]] inline double pick(bool c, double a, double b) {
  const std::uint64_t m = -static_cast<std::uint64_t>(c);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & m) | (std::bit_cast<std::uint64_t>(b) & ~m));
}

[[gnu::always_inline]] inline double clamped(double x) {
  return pick(x < lo, double{lo}, pick(x > hi, double{hi}, x));
}

}  // namespace expf_cr_detail

namespace expf_cr_detail {

// The batch from element j on, one at a time; then, if any element so far
// was unsettled (or is), the accurate path for each unsettled one.
[[gnu::always_inline]] inline void batch_rest(const float* x, double* e, int j, int n, int unsettled) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (; j < n; ++j) {
    const double xd = x[j];
    const double y = fast(clamped(xd));
    unsettled |= (xd != xd) | !settled(y);
    e[j] = pick(xd < lo, 0.0, pick(xd > hi, inf, static_cast<float>(y)));
  }
  if (unsettled)
    for (int i = 0; i < n; ++i)
      if (x[i] != x[i] || !settled(fast(clamped(x[i])))) e[i] = accurate(x[i]);
}

}  // namespace expf_cr_detail

// e[j] = expf_cr(x[j]) widened to double, for j < n.  Below lo the result is 0
// and above hi infinity; a NaN, or a fast result too close to a rounding
// boundary, goes to the accurate path.
[[gnu::always_inline]] inline void expf_cr_batch(const float* x, double* e, int n) {
  using namespace expf_cr_detail;
  int unsettled = 0;
  int j = 0;
#if defined(__wasm_simd128__)
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Two at a time in WebAssembly's vectors, which its compiler does not make
  // of the loop below for the table's sake: the same operations, lane by lane.
  const auto d = [](double v) { return wasm_f64x2_splat(v); };
  const v128_t vlo = d(lo), vhi = d(hi);
  for (; j + 2 <= n; j += 2) {
    const v128_t xd = wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(x + j));
    const v128_t under = wasm_f64x2_lt(xd, vlo), over = wasm_f64x2_gt(xd, vhi);
    const v128_t c = wasm_v128_bitselect(vlo, wasm_v128_bitselect(vhi, xd, over), under);
    const v128_t kb = wasm_f64x2_add(wasm_f64x2_mul(c, d(inv_ln2_32)), d(shifter));
    const v128_t kd = wasm_f64x2_sub(kb, d(shifter));
    const v128_t r = wasm_f64x2_sub(wasm_f64x2_sub(c, wasm_f64x2_mul(kd, d(ln2_32_hi))), wasm_f64x2_mul(kd, d(ln2_32_lo)));
    const v128_t r2 = wasm_f64x2_mul(r, r);
    const v128_t inner = wasm_f64x2_add(wasm_f64x2_add(d(c4), wasm_f64x2_mul(r, d(c5))), wasm_f64x2_mul(r2, d(c6)));
    const v128_t mid = wasm_f64x2_add(wasm_f64x2_add(d(c2), wasm_f64x2_mul(r, d(c3))), wasm_f64x2_mul(r2, inner));
    const v128_t p = wasm_f64x2_add(wasm_f64x2_add(d(1.0), r), wasm_f64x2_mul(r2, mid));
    const auto k0 = static_cast<std::uint64_t>(wasm_i64x2_extract_lane(kb, 0));
    const auto k1 = static_cast<std::uint64_t>(wasm_i64x2_extract_lane(kb, 1));
    const v128_t table = wasm_i64x2_make(std::bit_cast<std::int64_t>(exp2_32[k0 & 31]),
                                         std::bit_cast<std::int64_t>(exp2_32[k1 & 31]));
    const v128_t y = wasm_f64x2_mul(wasm_i64x2_add(table, wasm_i64x2_shl(wasm_u64x2_shr(kb, 5), 52)), p);
    const v128_t fy = wasm_f32x4_demote_f64x2_zero(y);
    const v128_t same = wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_mul(y, d(1 - eps))),
                                      wasm_f32x4_demote_f64x2_zero(wasm_f64x2_mul(y, d(1 + eps))));
    unsettled |= static_cast<int>((wasm_i32x4_bitmask(same) & 3) != 3 || wasm_i64x2_bitmask(wasm_f64x2_ne(xd, xd)) != 0);
    const v128_t out = wasm_v128_bitselect(
        d(0.0), wasm_v128_bitselect(d(inf), wasm_f64x2_promote_low_f32x4(fy), over), under);
    wasm_v128_store(e + j, out);
  }
#endif
  batch_rest(x, e, j, n, unsettled);
}

}  // namespace vescurve
