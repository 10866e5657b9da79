// Complex arithmetic for the complex-resistivity paths, written out so that
// every platform computes the same values (no library division with its
// rescaling), and so that a value with no imaginary part goes through every
// operation exactly as the real one does: a product's cross terms are
// exact zeros, and Smith's division of a real by a real is the quotient
// itself.  The steps of both recurrences, in complex arithmetic.
#pragma once

#include <cmath>
#include <complex>

#include "expf_cr.h"
#include "layer_step.h"
#include "vescurve/portable_math.h"

namespace vescurve::cx {

struct z {
  double re = 0, im = 0;
};

inline z of(std::complex<double> v) { return {v.real(), v.imag()}; }
inline std::complex<double> to_std(z a) { return {a.re, a.im}; }

inline z operator+(z a, z b) { return {a.re + b.re, a.im + b.im}; }
inline z operator-(z a, z b) { return {a.re - b.re, a.im - b.im}; }
inline z operator*(z a, z b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline z operator*(double s, z a) { return {s * a.re, s * a.im}; }
inline z operator*(z a, double s) { return {a.re * s, a.im * s}; }
inline z operator+(double s, z a) { return {s + a.re, a.im}; }
inline z operator-(double s, z a) { return {s - a.re, -a.im}; }
inline z operator-(z a, double s) { return {a.re - s, a.im}; }

// Smith's division.
inline z operator/(z a, z b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re, d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  const double r = b.re / b.im, d = b.re * r + b.im;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
inline z operator/(double s, z b) { return z{s, 0} / b; }
inline z operator/(z a, double s) { return {a.re / s, a.im / s}; }

inline bool finite(z a) { return std::isfinite(a.re) && std::isfinite(a.im); }

// The general model's step through a layer of resistivity r and
// thickness h at wavenumber lambda, over t, in the tanh form of
// layer_step.h; with derivatives, the new value's in the value below (ct),
// in ln r (cr) and in ln h (ch).  exact_exp: the quadrature's portable
// exponential; otherwise the filter path's fast one.
struct step_out {
  z t, ct, cr, ch;
};

template <bool exact_exp, bool derivatives>
inline step_out tanh_step(z r, double h, double lambda, z t) {
  const double x = -2.0 * h * lambda;
  double e;
  if constexpr (exact_exp) {
    e = portable::exp(x);
  } else {
    using namespace expf_cr_detail;
    e = pick(x < expf_cr_detail::lo, 0.0, fast(clamped(x)));
  }
  const double ome = one_minus_exp(x, e), p = 1.0 + e;
  const z num = r * ome + t * p, den = r * p + t * ome;
  step_out s;
  s.t = (r * num) / den;
  if constexpr (derivatives) {
    const z den2 = den * den;
    s.ct = (4 * (r * r) * e) / den2;
    s.cr = r * (num / den - (4 * (r * e) * t) / den2);
    s.ch = (h * 4 * lambda * e * r * (r + t) * (r - t)) / den2;
  }
  return s;
}

// The kernel T*(lambda) through the layers rho[0 .. nl-1] with
// thicknesses thk[0 .. nl-2], and with dt not null its derivatives in
// ln rho (the first nl) and ln thk (the next nl - 1).
template <bool exact_exp>
inline z kernel_value(const z* rho, const double* thk, std::size_t nl, double lambda, z* dt) {
  z t = rho[nl - 1];
  if (dt) {
    for (std::size_t p = 0; p + 1 < 2 * nl; ++p) dt[p] = z{};
    dt[nl - 1] = t;
  }
  for (std::size_t k = nl - 1; k-- > 0;) {
    if (!dt) {
      t = tanh_step<exact_exp, false>(rho[k], thk[k], lambda, t).t;
      continue;
    }
    const step_out s = tanh_step<exact_exp, true>(rho[k], thk[k], lambda, t);
    for (std::size_t p = k + 1; p < nl; ++p) dt[p] = dt[p] * s.ct;
    for (std::size_t p = nl + k + 1; p + 1 < 2 * nl; ++p) dt[p] = dt[p] * s.ct;
    dt[k] = s.cr;
    dt[nl + k] = s.ch;
    t = s.t;
  }
  return t;
}

}  // namespace vescurve::cx
