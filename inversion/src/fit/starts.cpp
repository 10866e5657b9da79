// Starting models: from the data's curve, spread over the data's range,
// grown from a fit of one layer fewer, and hopped from a fit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// x's ln thicknesses, after its nl = depth.size() + 1 ln rho, from the
// interfaces' depths.
void log_thicknesses(const std::vector<double>& depth, std::vector<double>& x) {
  const std::span<double> lh = std::span(x).subspan(depth.size() + 1, depth.size());
  thicknesses_of_depths<double>(depth, lh);
  for (double& h : lh) h = portable::log(h);
}

}  // namespace

// Starting models made from the data.  The curve read as a profile, ln rhoa
// against ln depth = ln (f AB/2), is cut into nl pieces of least squared
// deviation (by dynamic programming); each piece is a layer, its resistivity
// the piece's mean with the contrast to the whole curve's mean exaggerated
// (the curve smooths contrasts out), its bottom halfway to the next piece.
// Several depth factors f and exaggerations give several starts.
std::vector<std::vector<double>> data_starts(const std::vector<obs>& data, int nl) {
  std::vector<obs> sorted = data;
  // Stable: readings of one reach (dipoles of several n) keep their order, the same on every library.
  std::stable_sort(sorted.begin(), sorted.end(), [](const obs& a, const obs& b) { return a.reach < b.reach; });
  const std::size_t m = sorted.size();
  const auto n = static_cast<std::size_t>(nl);
  std::vector<double> y(m), lz(m);
  double mean = 0;
  for (std::size_t i = 0; i < m; ++i) {
    y[i] = portable::log(sorted[i].rhoa);
    lz[i] = portable::log(sorted[i].reach);
    mean += y[i];
  }
  mean /= static_cast<double>(m);
  // cost[i][j]: squared deviation of points i .. j - 1 from their mean.
  std::vector<double> s1(m + 1, 0), s2(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) s1[i + 1] = s1[i] + y[i], s2[i + 1] = s2[i] + y[i] * y[i];
  const auto cost = [&](std::size_t i, std::size_t j) {
    const double k = static_cast<double>(j - i), s = s1[j] - s1[i];
    return s2[j] - s2[i] - s * s / k;
  };
  // Pieces never outnumber the points; extra layers then share the last one.
  const std::size_t pieces = std::min(n, m);
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> best(pieces + 1, std::vector<double>(m + 1, inf));
  std::vector<std::vector<std::size_t>> cut(pieces + 1, std::vector<std::size_t>(m + 1, 0));
  best[0][0] = 0;
  for (std::size_t k = 1; k <= pieces; ++k)
    for (std::size_t j = k; j <= m; ++j)
      for (std::size_t i = k - 1; i < j; ++i)
        if (best[k - 1][i] + cost(i, j) < best[k][j]) {
          best[k][j] = best[k - 1][i] + cost(i, j);
          cut[k][j] = i;
        }
  std::vector<std::size_t> starts_at(pieces + 1, m);
  for (std::size_t k = pieces, j = m; k > 0; --k) {
    starts_at[k - 1] = cut[k][j];
    j = cut[k][j];
  }
  std::vector<double> piece_mean(pieces);
  for (std::size_t k = 0; k < pieces; ++k)
    piece_mean[k] = (s1[starts_at[k + 1]] - s1[starts_at[k]]) / static_cast<double>(starts_at[k + 1] - starts_at[k]);
  std::vector<std::vector<double>> out;
  for (const double shift : {-0.5, -1.0, -1.5})
    for (const double contrast : {1.5, 3.0}) {
      std::vector<double> x(2 * n - 1);
      for (std::size_t k = 0; k < n; ++k) x[k] = mean + contrast * (piece_mean[std::min(k, pieces - 1)] - mean);
      std::vector<double> depth(n - 1);
      for (std::size_t k = 0; k + 1 < n; ++k) {
        const double above = k ? depth[k - 1] : 0.0;
        double z;
        if (k + 1 < pieces) {
          z = portable::exp(0.5 * (lz[starts_at[k + 1] - 1] + lz[starts_at[k + 1]]) + shift);
        } else {
          z = std::max(above, portable::exp(lz[m - 1] + shift)) * 2;  // layers beyond the pieces
        }
        depth[k] = std::max(z, above * 1.1 + 1e-6);
      }
      log_thicknesses(depth, x);
      out.push_back(x);
      if (nl == 1) return out;
    }
  return out;
}

// Starting models spread evenly over the range the data suggest, by a Halton
// sequence: resistivities between a third of the least and three times the
// greatest apparent resistivity, interfaces between a third of the shortest
// and half the longest spacing.
std::vector<std::vector<double>> spread_starts(const std::vector<obs>& data, int nl, int count) {
  double rmin = data.front().rhoa, rmax = rmin, amin = data.front().reach, amax = amin;
  for (const auto& r : data) {
    rmin = std::min(rmin, r.rhoa);
    rmax = std::max(rmax, r.rhoa);
    amin = std::min(amin, r.reach);
    amax = std::max(amax, r.reach);
  }
  const double r0 = portable::log(rmin / 3), r1 = portable::log(rmax * 3), z0 = portable::log(amin / 3), z1 = portable::log(amax / 2);
  static constexpr int primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73};
  const auto halton = [](int i, int base) {
    double f = 1, v = 0;
    for (; i > 0; i /= base) {
      f /= base;
      v += f * (i % base);
    }
    return v;
  };
  const auto n = static_cast<std::size_t>(nl);
  std::vector<std::vector<double>> out;
  for (int i = 1; i <= count; ++i) {
    std::vector<double> x(2 * n - 1);
    std::size_t dim = 0;
    for (std::size_t k = 0; k < n; ++k) x[k] = r0 + (r1 - r0) * halton(i, primes[dim++ % 21]);
    std::vector<double> z;
    for (std::size_t k = 0; k + 1 < n; ++k) z.push_back(z0 + (z1 - z0) * halton(i, primes[dim++ % 21]));
    std::sort(z.begin(), z.end());
    std::vector<double> depth(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double above = k ? depth[k - 1] : 0.0;
      depth[k] = std::max(portable::exp(z[k]), above * 1.2 + 1e-6);
    }
    log_thicknesses(depth, x);
    out.push_back(x);
  }
  return out;
}

// Starting models for m + 1 layers grown from the best fit x of m: each layer
// in turn split in two, one part more resistive and one less, in either
// order.  A layer above the basement splits into halves; the basement gets a
// new layer on top as thick as everything above it.
std::vector<std::vector<double>> grown_starts(const std::vector<double>& x, int nl_before) {
  const auto m = static_cast<std::size_t>(nl_before);
  const std::vector<double> rho(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(m));
  const std::vector<double> thk(x.begin() + static_cast<std::ptrdiff_t>(m), x.end());
  const double c = portable::log(4.0);
  double above = 0;
  for (double h : thk) above += portable::exp(h);
  std::vector<std::vector<double>> out;
  for (std::size_t j = 0; j < m; ++j)
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> r, h;
      for (std::size_t k = 0; k < m; ++k) {
        if (k != j) {
          r.push_back(rho[k]);
        } else {
          r.push_back(rho[k] + sign * c);
          r.push_back(rho[k] - sign * c);
        }
        if (k + 1 < m) {
          if (k != j) {
            h.push_back(thk[k]);
          } else {
            h.push_back(thk[k] - portable::log(2.0));
            h.push_back(thk[k] - portable::log(2.0));
          }
        }
      }
      if (j + 1 == m) h.push_back(portable::log(std::max(above, 1e-3)));
      r.insert(r.end(), h.begin(), h.end());
      out.push_back(r);
    }
  return out;
}

// Starting models hopped from a fit x of nl layers (ln rho, ln thk, then
// any shifts, which the hops leave out): each model parameter in turn moved
// by step in ln, up and then down.
std::vector<std::vector<double>> hopped_starts(const std::vector<double>& x, int nl, double step) {
  const auto np = static_cast<std::size_t>(2 * nl - 1);
  std::vector<std::vector<double>> out;
  for (std::size_t k = 0; k < np; ++k)
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> y(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(np));
      y[k] += sign * step;
      out.push_back(std::move(y));
    }
  return out;
}

}  // namespace vescurve::stages
