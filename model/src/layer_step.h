// One step of the layer recurrence in a form without cancellation.
//
// Going up through a layer of resistivity r and thickness h at wavenumber
// lambda, with e = exp(-2 h lambda) and t the value below,
//   t' = r (r (1 - e) + t (1 + e)) / (r (1 + e) + t (1 - e)),
// the tanh form of the recurrence.  Every term is positive, so t' keeps its
// relative accuracy at any contrast: the form r (a - b) / (a + b) with
// a = r + t and b = e (r - t) loses r against t once t / r nears 2^53, and
// divides by zero for a layer of no thickness (e = 1).  1 - e is taken from
// its series where e is near 1.
#pragma once

#include "expf_cr.h"

namespace vescurve {

// 1 - e for e = exp(x), x <= 0: where |x| < 2^-18, the series of -expm1(x)
// to x^3 (the next term is below 2^-58 of the sum); beyond, 1 - e, within
// 2^-32 of itself since e is within 2^-50.  That error reaches t' only
// through t (1 - e) where t is far above r, and there by less than 2^-51 t / r.
[[gnu::always_inline]] inline double one_minus_exp(double x, double e) {
  const double s = 1.0 + x * (0.5 + x * (1.0 / 6));
  return expf_cr_detail::pick(x > -0x1p-18, -(x * s), 1.0 - e);
}

struct layer_terms {
  double num, den;  // t' = r num / den
};

[[gnu::always_inline]] inline layer_terms layer_step(double r, double t, double e, double one_minus_e) {
  const double p = 1.0 + e;
  return {r * one_minus_e + t * p, r * p + t * one_minus_e};
}

}  // namespace vescurve
