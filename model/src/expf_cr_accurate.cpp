// The accurate path of the single-precision exponential: e^x in double-double
// arithmetic, then one correct rounding to single precision.  Taken only for
// the few inputs whose fast result lies near a rounding boundary, and outside
// [lo, hi].
#include <cmath>
#include <limits>

#include "expf_cr.h"

namespace vescurve::expf_cr_detail {

namespace {

constexpr double inv_ln2 = 0x1.71547652b82fep+0;
constexpr double ln2_hi = 0x1.62e42feep-1;  // 32 bits: k * ln2_hi is exact for |k| < 2^21
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;

struct dd {
  double hi, lo;
};

dd fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

dd two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

dd split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

dd two_prod(double a, double b) {
  const double p = a * b;
  const dd x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

dd mul(dd a, dd b) {
  dd p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(p.hi, p.lo);
}

dd add(dd a, dd b) {
  dd s = two_sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return fast_two_sum(s.hi, s.lo);
}

// 1/n! in double-double, n = 0 .. 22: the series to 22 terms errs below 2^-110
// for |r| <= 0.35.
constexpr dd inv_fact[23] = {
    {0x1p+0, 0},
    {0x1p+0, 0},
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
};

// The float nearest hi + lo (|lo| small beside hi, hi >= 0), never a tie.
float round_dd(double hi, double lo) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const auto wide = [](float f) { return std::isinf(f) ? 0x1p128 : static_cast<double>(f); };
  const float f = static_cast<float>(hi);
  const double df = wide(f);
  const double off = (hi - df) + lo;
  if (off == 0) return f;
  const float g = std::nextafter(f, off > 0 ? inf : 0.0f);
  const double mid = (df + wide(g)) / 2;
  const double side = (hi - mid) + lo;  // hi - mid is exact: the two are close
  return (off > 0 ? side > 0 : side < 0) ? g : f;
}

}  // namespace

float accurate(float x) {
  if (std::isnan(x)) return x + x;
  if (x < lo) return 0.0f;
  if (x > hi) return std::numeric_limits<float>::infinity();
  const double k = std::nearbyint(static_cast<double>(x) * inv_ln2);
  // x - k ln2 as s + t: x - k ln2_hi is exact, and ln2_hi + ln2_lo errs by 2^-86.
  const dd r = two_sum(static_cast<double>(x) - k * ln2_hi, -(k * ln2_lo));
  dd p = inv_fact[22];
  for (int n = 21; n >= 0; --n) p = add(mul(p, {r.hi, r.lo}), inv_fact[n]);
  const double scale = std::ldexp(1.0, static_cast<int>(k));
  return round_dd(p.hi * scale, p.lo * scale);
}

}  // namespace vescurve::expf_cr_detail
