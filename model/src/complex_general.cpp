// The general model's complex curve: each distance's potential by the J0
// filter the real path takes for it (array_curve.cpp), summed in the same
// order at the filter's own abscissae over that distance, or by the
// quadrature between the zeros of J0 (potential.cpp) where neither filter
// reaches, with the kernel in complex arithmetic (complex_step.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "array_geometry.h"
#include "complex_paths.h"
#include "j0_filter.h"
#include "j0_long_filter.h"
#include "quadrature.h"
#include "quadrature_parts.h"
#include "vescurve/complex_resistivity.h"

namespace vescurve {

namespace {

using cx::z;

double size_of(z a) { return std::fabs(a.re) + std::fabs(a.im); }

// The long filter's abscissae: the short filter's, and below them the same
// ten decades lower.
double long_abscissa(int i) {
  constexpr int under = j0_long_filter::below / j0_filter::lattice;
  return i >= under ? j0_filter::abscissa[i - under] : j0_filter::abscissa[i] * 1e-10;
}

// 2 pi r V(r) = rho1 + sum w_i (T*(lambda_i / r) - rho1), and its derivatives
// in log parameters into d (np of them, or none).
template <class W, class L>
z filter_sum(const W& weight, L abscissa, std::span<const z> rho, std::span<const double> thk, double r,
             std::size_t np, z* d) {
  const std::size_t nl = rho.size();
  const z rho1 = rho[0];
  std::vector<z> dt(np ? np : 1);
  z s{};
  for (std::size_t p = 0; p < np; ++p) d[p] = z{};
  for (std::size_t i = 0; i < std::size(weight); ++i) {
    const double w = weight[i];
    const z t = cx::kernel_value<false>(rho.data(), thk.data(), nl, abscissa(static_cast<int>(i)) / r,
                                        np ? dt.data() : nullptr);
    s = w * (t - rho1) + s;
    for (std::size_t p = 0; p < np; ++p) d[p] = w * (p == 0 ? dt[p] - rho1 : dt[p]) + d[p];
  }
  if (np) d[0] = rho1 + d[0];
  return rho1 + s;
}

// The integral I(r) of 2 pi r V(r) = rho1 + I(r), as potential.cpp's
// integral_part: with np > 0, the derivatives of rho1 + I(r) into d.  The
// real and imaginary parts of each sum are extrapolated each on its own.
z integral_part(std::span<const z> rho, std::span<const double> thk, double r, std::size_t np, z* d) {
  const std::size_t nl = rho.size();
  const z rho1 = rho[0];
  for (std::size_t p = 0; p < np; ++p) d[p] = p == 0 ? rho1 : z{};
  if (nl == 1) return z{};
  double hmin = INFINITY;
  for (double h : thk)
    if (h > 0) hmin = std::min(hmin, h);
  const double h1 = thk.front() > 0 ? thk.front() : hmin;
  const double x_end = 21.0 * r / h1;
  std::vector<z> dt(np ? np : 1), dsum(np), dpiece(np);
  const auto piece = [&](double a, double b) {
    z s{};
    for (std::size_t p = 0; p < np; ++p) dpiece[p] = z{};
    const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
    for (int i = 0; i < 12; ++i)
      for (const double sign : {-1.0, 1.0}) {
        const double x = mid + sign * half * gl_x[i];
        const double wj = gl_w[i] * bessel_j01(x).j0;
        s = s + wj * (cx::kernel_value<true>(rho.data(), thk.data(), nl, x / r, np ? dt.data() : nullptr) - rho1);
        for (std::size_t p = 0; p < np; ++p) dpiece[p] = dpiece[p] + wj * (p == 0 ? dt[p] - rho1 : dt[p]);
      }
    for (std::size_t p = 0; p < np; ++p) dsum[p] = dsum[p] + dpiece[p] * half;
    return s * half;
  };
  double lo_rho = size_of(rho1), hi_rho = lo_rho;
  for (const z& v : rho) {
    lo_rho = std::min(lo_rho, magnitude(cx::to_std(v)));
    hi_rho = std::max(hi_rho, magnitude(cx::to_std(v)));
  }
  const double smallest = std::min(1.0, r / (hmin * 4)) * std::min(1.0, lo_rho / hi_rho) * 1e-9;
  const std::size_t parts = 2 * (np + 1);
  std::vector<std::vector<double>> sums(parts);
  std::vector<double> guess(parts), last(parts);
  z sum{};
  double a = 0;
  int agreed = 0;
  for (int n = 1; a < x_end; ++n) {
    const double b = j0_zero(n);
    double lo = a;
    if (n == 1)
      for (double c = smallest; c < b; c *= 8 * c <= r / (8 * hmin) ? 8 : 2) {
        sum = sum + piece(lo, c);
        lo = c;
      }
    sum = sum + piece(lo, b);
    a = b;
    if (n > 200000) break;
    if (n < 8) continue;
    double size = size_of(rho1) + size_of(sum);
    for (std::size_t p = 0; p < np; ++p) size += size_of(dsum[p]);
    bool same = true;
    for (std::size_t q = 0; q < parts; ++q) {
      const z v = q < 2 ? sum : dsum[q / 2 - 1];
      const bool settled = next_limit(sums[q], q % 2 ? v.im : v.re, guess[q], last[q], size);
      same = same && settled;
    }
    agreed = same && n > 9 ? agreed + 1 : 0;
    if (agreed == 2) {
      for (std::size_t p = 0; p < np; ++p) d[p] = d[p] + z{guess[2 * p + 2], guess[2 * p + 3]};
      return {guess[0], guess[1]};
    }
  }
  for (std::size_t p = 0; p < np; ++p) d[p] = d[p] + dsum[p];
  return sum;
}

enum class way { filter, long_filter, quadrature };

// 2 pi r V(r) by the chosen way, with its derivatives.
z radial(way how, std::span<const z> rho, std::span<const double> thk, double r, std::size_t np, z* d) {
  switch (how) {
    case way::filter:
      return filter_sum(j0_filter::weight, [](int i) { return j0_filter::abscissa[i]; }, rho, thk, r, np, d);
    case way::long_filter: return filter_sum(j0_long_filter::weight, long_abscissa, rho, thk, r, np, d);
    case way::quadrature: break;
  }
  return rho[0] + integral_part(rho, thk, r, np, d);
}

// The reading's K dV / I from its distinct distances' potentials, each by
// `how`, and d ln rhoa* / d ln p into jac.
z reading(way how, std::span<const z> rho, std::span<const double> thk, const electrodes& e, z* jac) {
  const std::size_t np = jac ? 2 * rho.size() - 1 : 0;
  const electrode_pairs pairs = pairs_of(e);
  double seen_d[4];
  z seen_v[4];
  std::vector<z> seen_dv(4 * np), d(np);
  int seen = 0;
  z dv{};
  std::vector<z> sum_d(np);
  for (int k = 0; k < pairs.count; ++k) {
    const double r = pairs.pair[k].d, sign = pairs.pair[k].sign;
    int j = 0;
    while (j < seen && seen_d[j] != r) ++j;
    if (j == seen) {
      seen_d[seen] = r;
      seen_v[seen] = radial(how, rho, thk, r, np, seen_dv.data() + static_cast<std::size_t>(seen) * np) /
                     (2 * M_PI * r);
      ++seen;
    }
    dv = dv + sign * seen_v[j];
    for (std::size_t p = 0; p < np; ++p)
      sum_d[p] = sum_d[p] + sign * (seen_dv[static_cast<std::size_t>(j) * np + p] / (2 * M_PI * r));
  }
  for (std::size_t p = 0; p < np; ++p) jac[p] = sum_d[p] / dv;
  return dv / pairs.g;
}

}  // namespace

cx::z complex_quadrature_reading(std::span<const z> rho, std::span<const double> thk, const electrodes& e, z* jac) {
  return reading(way::quadrature, rho, thk, e, jac);
}

void complex_general_curve(std::span<const z> rho, std::span<const double> thk, std::span<const electrodes> readings,
                           std::span<z> rhoa, z* jac) {
  // The filters' reach by the resistivities' sizes, as the real path's by theirs.
  std::vector<double> size(rho.size());
  for (std::size_t k = 0; k < rho.size(); ++k) size[k] = magnitude(cx::to_std(rho[k]));
  const double reach = filter_reach(size, thk), long_reach = long_filter_reach(size, thk);
  const bool coarse = needs_long_filter(size);
  const std::size_t np = 2 * rho.size() - 1;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const electrode_pairs pairs = pairs_of(readings[i]);
    double shortest = INFINITY;
    bool bad = pairs.count == 0;
    for (int k = 0; k < pairs.count; ++k) {
      const double dist = pairs.pair[k].d;
      bad = bad || !(dist > 0) || !std::isfinite(dist);
      shortest = std::min(shortest, dist);
    }
    if (bad) {
      rhoa[i] = {NAN, NAN};
      if (jac)
        for (std::size_t p = 0; p < np; ++p) jac[i * np + p] = {NAN, NAN};
      continue;
    }
    const way how = shortest < long_reach            ? way::quadrature
                    : coarse || shortest < reach ? way::long_filter
                                                 : way::filter;
    rhoa[i] = reading(how, rho, thk, readings[i], jac ? jac + i * np : nullptr);
  }
}

}  // namespace vescurve
