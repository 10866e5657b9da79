// The layered earth's potential by quadrature, and apparent resistivity for
// any four electrodes on a line.
//
// For a unit current at the surface, 2 pi V(r) = rho1 / r + I(r) with
// I(r) = integral over lambda of (T(lambda) - rho1) J0(lambda r): the half-space
// part is taken out analytically, and what is left decays like
// exp(-2 lambda h1).  The integral runs between the zeros of J0, each piece by
// 24-point Gauss-Legendre, the first pieces split geometrically where the
// integrand changes fast, until the integrand has died away.
#include <cmath>
#include <limits>
#include <vector>

#include "array_geometry.h"
#include "bessel.h"
#include "layer_step.h"
#include "present_layers.h"
#include "quadrature.h"
#include "quadrature_parts.h"
#include "vescurve/arrays.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

// T(lambda) in double precision, the recurrence written as in the filter path;
// with np > 0 also dT / d ln p into dt[0 .. np) (rho, then thk).
double kernel_value(const std::vector<double>& rho, const std::vector<double>& thk, double lambda, std::size_t np,
                    double* dt) {
  const std::size_t nl = rho.size();
  double t = rho.back();
  if (np) {
    for (std::size_t p = 0; p < np; ++p) dt[p] = 0;
    dt[nl - 1] = t;
  }
  for (std::size_t k = nl - 1; k-- > 0;) {
    const double r = rho[k];
    const double x = -2.0 * thk[k] * lambda;
    const double e = portable::exp(x);
    const auto [num, den] = layer_step(r, t, e, one_minus_exp(x, e));
    if (np) {
      // As the filter path.
      const double a = r + t, below = r - t;
      const double den2 = den * den;
      const double ct = (4 * r * r * e) / den2;
      for (std::size_t p = k + 1; p < nl; ++p) dt[p] *= ct;
      for (std::size_t p = nl + k + 1; p < np; ++p) dt[p] *= ct;
      dt[k] = r * (num / den - (4 * r * e * t) / den2);
      dt[nl + k] = (thk[k] * 4 * lambda * e * r * a * below) / den2;
    }
    t = (r * num) / den;
  }
  return t;
}

// The integral I(r) of 2 pi V(r) = (rho1 + I(r)) / r and, with np > 0, the
// derivatives of rho1 + I(r) in log parameters into d.
double integral_part(std::span<const double> rho, std::span<const double> thk, double r, std::size_t np,
                        double* d) {
  const std::vector<double> rh(rho.begin(), rho.end()), th(thk.begin(), thk.end());
  const double rho1 = rh.front();
  for (std::size_t p = 0; p < np; ++p) d[p] = p == 0 ? rho1 : 0.0;
  if (rh.size() == 1) return 0;
  double hmin = std::numeric_limits<double>::infinity();
  for (double h : th)
    if (h > 0) hmin = std::min(hmin, h);
  const double h1 = th.front() > 0 ? th.front() : hmin;
  // The integrand in x = lambda r: (T(x / r) - rho1) J0(x) / r, which has
  // died away once exp(-2 h1 x / r) is below 1e-18 of its start.
  const double x_end = 21.0 * r / h1;
  std::vector<double> dt(np), dsum(np), dpiece(np);
  const auto piece = [&](double a, double b) {
    double s = 0;
    for (std::size_t p = 0; p < np; ++p) dpiece[p] = 0;
    const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
    for (int i = 0; i < 12; ++i)
      for (const double sign : {-1.0, 1.0}) {
        const double x = mid + sign * half * gl_x[i];
        const double wj = gl_w[i] * bessel_j01(x).j0;
        s += wj * (kernel_value(rh, th, x / r, np, dt.data()) - rho1);
        for (std::size_t p = 0; p < np; ++p) dpiece[p] += wj * (dt[p] - (p == 0 ? rho1 : 0.0));
      }
    for (std::size_t p = 0; p < np; ++p) dsum[p] += dpiece[p] * half;
    return s * half;
  };
  double sum = 0, a = 0;
  // The partial sums after each zero, for the extrapolation: the value's,
  // then each derivative's.
  std::vector<std::vector<double>> sums(np + 1);
  std::vector<double> guess(np + 1), last(np + 1);
  int agreed = 0;
  // The integrand changes on the scale r / h of each thickness and, where a
  // resistive basement lifts T far above rho1, on scales as much smaller in x
  // as the contrast is large: the first piece is cut geometrically from far
  // below all of them.  Far below r / h, where T's poles off the real axis
  // are many panel widths away, the panels grow eightfold; nearer, twofold.
  double lo_rho = rho1, hi_rho = rho1;
  for (const double v : rh) {
    lo_rho = std::min(lo_rho, v);
    hi_rho = std::max(hi_rho, v);
  }
  const double smallest = std::min(1.0, r / (hmin * 4)) * std::min(1.0, lo_rho / hi_rho) * 1e-9;
  for (int n = 1; a < x_end; ++n) {
    const double b = j0_zero(n);
    double lo = a;
    if (n == 1)
      for (double c = smallest; c < b; c *= 8 * c <= r / (8 * hmin) ? 8 : 2) {
        sum += piece(lo, c);
        lo = c;
      }
    sum += piece(lo, b);
    a = b;
    if (n > 200000) break;  // far beyond any model the callers pass
    // Once the partial sums settle into their alternation, their limit by
    // extrapolation; two agreeing in a row to 1e-15 of the sizes end it.
    if (n < 8) continue;
    double size = std::fabs(rho1) + std::fabs(sum);
    for (std::size_t p = 0; p < np; ++p) size += std::fabs(dsum[p]);
    bool same = true;
    for (std::size_t q = 0; q <= np; ++q) {
      const bool settled = next_limit(sums[q], q == 0 ? sum : dsum[q - 1], guess[q], last[q], size);
      same = same && settled;
    }
    agreed = same && n > 9 ? agreed + 1 : 0;
    if (agreed == 2) {
      for (std::size_t p = 0; p < np; ++p) d[p] += guess[p + 1];
      return guess[0];
    }
  }
  for (std::size_t p = 0; p < np; ++p) d[p] += dsum[p];
  return sum;
}

}  // namespace

double potential_quadrature(std::span<const double> rho, std::span<const double> thk, double r) {
  if (has_absent_layer(thk)) {
    const present_layers p = strip_absent_layers(rho, thk);
    return potential_quadrature(p.rho, p.thk, r);
  }
  if (rho.size() == 1) return rho.front() / (2 * M_PI * r);
  return (rho.front() / r + integral_part(rho, thk, r, 0, nullptr) / r) / (2 * M_PI);
}

namespace {

// The potential at each distinct distance once: a symmetric array (Wenner,
// Schlumberger) has two of its four.
template <class V>
double rhoa_of(const electrodes& e, V v) {
  const electrode_pairs p = pairs_of(e);
  double dv = 0, seen_d[4], seen_v[4];
  int seen = 0;
  for (int k = 0; k < p.count; ++k) {
    const double d = p.pair[k].d;
    int j = 0;
    while (j < seen && seen_d[j] != d) ++j;
    if (j == seen) {
      seen_d[seen] = d;
      seen_v[seen++] = v(d);
    }
    dv += p.pair[k].sign * seen_v[j];
  }
  return dv / p.g;
}

}  // namespace

double apparent_resistivity_quadrature(std::span<const double> rho, std::span<const double> thk, const electrodes& e) {
  return rhoa_of(e, [&](double d) { return potential_quadrature(rho, thk, d); });
}

double apparent_resistivity_quadrature(std::span<const double> rho, std::span<const double> thk, const electrodes& e,
                                       std::span<double> jac) {
  if (has_absent_layer(thk)) {
    const present_layers present = strip_absent_layers(rho, thk);
    std::vector<double> own(jac.empty() ? 0 : present.from.size());
    const double v = apparent_resistivity_quadrature(present.rho, present.thk, e, own);
    for (double& x : jac) x = 0;
    for (std::size_t q = 0; q < own.size(); ++q) jac[present.from[q]] = own[q];
    return v;
  }
  const std::size_t np = jac.size();
  const electrode_pairs p = pairs_of(e);
  std::vector<double> d(np), sum_d(np);
  double dv = 0;
  for (int k = 0; k < p.count; ++k) {
    const double r = p.pair[k].d, sign = p.pair[k].sign;
    const double v = rho.size() == 1 ? rho.front() / (2 * M_PI * r)
                                     : (rho.front() / r + integral_part(rho, thk, r, np, d.data()) / r) / (2 * M_PI);
    if (rho.size() == 1 && np) d[0] = rho.front();
    dv += sign * v;
    for (std::size_t q = 0; q < np; ++q) sum_d[q] += sign * (d[q] / r / (2 * M_PI));
  }
  for (std::size_t q = 0; q < np; ++q) jac[q] = sum_d[q] / dv;
  return dv / p.g;
}

electrodes schlumberger(double ab2, double mn2) { return {-ab2, ab2, -mn2, mn2}; }
electrodes wenner(double a) { return {-1.5 * a, 1.5 * a, -0.5 * a, 0.5 * a}; }
electrodes dipole_dipole(double a, double n) { return {-a, 0, n * a, (n + 1) * a}; }
electrodes pole_dipole(double a, double n) {
  return {0, std::numeric_limits<double>::infinity(), n * a, (n + 1) * a};
}
electrodes pole_pole(double a) {
  return {0, std::numeric_limits<double>::infinity(), a, std::numeric_limits<double>::infinity()};
}

}  // namespace vescurve
