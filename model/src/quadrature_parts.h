// The pieces of the quadrature between the zeros of J0 that the real and
// the complex potentials share: the Gauss-Legendre rule, the zeros, and the
// extrapolation of the partial sums.
#pragma once

#include <cmath>
#include <vector>

#include "bessel.h"

namespace vescurve {

// 24-point Gauss-Legendre nodes and weights on [-1, 1], the positive half.
inline constexpr double gl_x[12] = {0.0640568928626056260850431, 0.1911188674736163091586398, 0.3150426796961633743867933,
                             0.4337935076260451384870842, 0.5454214713888395356583757, 0.6480936519369755692524958,
                             0.7401241915785543642438281, 0.8200019859739029219539499, 0.8864155270044010342131543,
                             0.9382745520027327585236777, 0.9747285559713094981983919, 0.9951872199970213601799974};
inline constexpr double gl_w[12] = {0.1279381953467521569740561, 0.1258374563468282961213754, 0.1216704729278033912044632,
                             0.1155056680537256013533445, 0.1074442701159656347825773, 0.0976186521041138882698807,
                             0.0861901615319532759171852, 0.0733464814110803057340336, 0.0592985849154367807463678,
                             0.0442774388174198061686027, 0.0285313886289336631813078, 0.0123412297999871995468057};

// The n-th positive zero of J0: McMahon's expansion, then Newton on J0' = -J1.
inline double j0_zero(int n) {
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
inline double wynn_limit(std::vector<double> e) {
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

// One partial sum's next value v: kept among the last 15 in run, their
// limit by wynn_limit into guess, and whether it moved by at most 1e-15 of
// size from the last limit, which it then replaces.
inline bool next_limit(std::vector<double>& run, double v, double& guess, double& last, double size) {
  constexpr std::size_t window = 15;
  run.push_back(v);
  if (run.size() > window) run.erase(run.begin());
  guess = wynn_limit(run);
  const bool same = std::fabs(guess - last) <= 1e-15 * size;
  last = guess;
  return same;
}

}  // namespace vescurve
