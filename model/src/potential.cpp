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
#include "vescurve/arrays.h"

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

// T(lambda) in double precision, the recurrence written as in the filter path.
double kernel_value(const std::vector<double>& rho, const std::vector<double>& thk, double lambda) {
  double t = rho.back();
  for (std::size_t k = rho.size() - 1; k-- > 0;) {
    const double r = rho[k];
    const double w = (r - t) / (r + t);
    const double h = std::exp(-2.0 * thk[k] * lambda) * w;
    t = ((1.0 - h) * r) / (1.0 + h);
  }
  return t;
}

// The n-th positive zero of J0: McMahon's expansion, then Newton on J0' = -J1.
double j0_zero(int n) {
  const double b = (n - 0.25) * M_PI;
  const double b8 = 8.0 * b;
  double z = b + 1.0 / b8 - 124.0 / (3.0 * b8 * b8 * b8) + 120928.0 / (15.0 * std::pow(b8, 5));
  for (int i = 0; i < 3; ++i) {
    const bessel01 j = bessel_j01(z);
    z += j.j0 / j.j1;
  }
  return z;
}

}  // namespace

double potential_quadrature(std::span<const double> rho, std::span<const double> thk, double r) {
  const std::vector<double> rh(rho.begin(), rho.end()), th(thk.begin(), thk.end());
  const double rho1 = rh.front();
  if (rh.size() == 1) return rho1 / (2 * M_PI * r);
  double hmin = std::numeric_limits<double>::infinity();
  for (double h : th)
    if (h > 0) hmin = std::min(hmin, h);
  const double h1 = th.front() > 0 ? th.front() : hmin;
  // The integrand in x = lambda r: (T(x / r) - rho1) J0(x) / r, which has
  // died away once exp(-2 h1 x / r) is below 1e-18 of its start.
  const double x_end = 21.0 * r / h1;
  const auto piece = [&](double a, double b) {
    double s = 0;
    const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
    for (int i = 0; i < 12; ++i)
      for (const double sign : {-1.0, 1.0}) {
        const double x = mid + sign * half * gl_x[i];
        s += gl_w[i] * (kernel_value(rh, th, x / r) - rho1) * bessel_j01(x).j0;
      }
    return s * half;
  };
  double sum = 0, a = 0;
  // The integrand changes on the scale r / h of each thickness and, where a
  // resistive basement lifts T far above rho1, on scales as much smaller in x
  // as the contrast is large: the first piece is cut geometrically from far
  // below all of them.
  const double smallest = std::min(1.0, r / (hmin * 4)) * 1e-9;
  for (int n = 1; a < x_end; ++n) {
    const double b = j0_zero(n);
    double lo = a;
    if (n == 1)
      for (double c = smallest; c < b; c *= 2) {
        sum += piece(lo, c);
        lo = c;
      }
    sum += piece(lo, b);
    a = b;
    if (n > 200000) break;  // far beyond any model the callers pass
  }
  return (rho1 / r + sum / r) / (2 * M_PI);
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
