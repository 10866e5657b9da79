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
#include "vescurve/arrays.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

// 24-point Gauss-Legendre nodes and weights on [-1, 1], the positive half.
constexpr double gl_x[12] = {0.0640568928626056260850431, 0.1911188674736163091586398, 0.3150426796961633743867933,
                             0.4337935076260451384870842, 0.5454214713888395356583757, 0.6480936519369755692524958,
                             0.7401241915785543642438281, 0.8200019859739029219539499, 0.8864155270044010342131543,
                             0.9382745520027327585236777, 0.9747285559713094981983919, 0.9951872199970213601799974};
constexpr double gl_w[12] = {0.1279381953467521569740561, 0.1258374563468282961213754, 0.1216704729278033912044632,
                             0.1155056680537256013533445, 0.1074442701159656347825773, 0.0976186521041138882698807,
                             0.0861901615319532759171852, 0.0733464814110803057340336, 0.0592985849154367807463678,
                             0.0442774388174198061686027, 0.0285313886289336631813078, 0.0123412297999871995468057};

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

// The n-th positive zero of J0: McMahon's expansion, then Newton on J0' = -J1.
double j0_zero(int n) {
  const double b = (n - 0.25) * M_PI;
  const double b8 = 8.0 * b;
  double z = b + 1.0 / b8 - 124.0 / (3.0 * b8 * b8 * b8) + 120928.0 / (15.0 * (b8 * b8 * b8 * b8 * b8));
  for (int i = 0; i < 3; ++i) {
    const bessel01 j = bessel_j01(z);
    z += j.j0 / j.j1;
  }
  return z;
}

// The limit of partial sums s by Wynn's epsilon algorithm: the last entry of
// the highest even column.  Sums between the zeros of J0 alternate, and the
// algorithm takes their limit from a few dozen where the sums alone need
// thousands when r is many times the first thickness.
double wynn_limit(std::vector<double> e) {
  std::vector<double> before(e.size() + 1, 0.0);
  double best = e.back();
  for (std::size_t k = 1; e.size() > 1; ++k) {
    std::vector<double> next(e.size() - 1);
    for (std::size_t j = 0; j + 1 < e.size(); ++j) {
      const double diff = e[j + 1] - e[j];
      if (diff == 0) return k % 2 ? e[j + 1] : best;  // converged within rounding
      next[j] = before[j + 1] + 1 / diff;
    }
    before = std::move(e);
    e = std::move(next);
    if (k % 2 == 0) best = e.back();
  }
  return best;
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
  constexpr std::size_t window = 15;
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
      auto& run_q = sums[q];
      run_q.push_back(q == 0 ? sum : dsum[q - 1]);
      if (run_q.size() > window) run_q.erase(run_q.begin());
      guess[q] = wynn_limit(run_q);
      same = same && std::fabs(guess[q] - last[q]) <= 1e-15 * size;
      last[q] = guess[q];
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
