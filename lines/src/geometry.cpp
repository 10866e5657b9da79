// Where a line's electrodes stand: the table of places, and the geometric
// factor of a reading from the straight-line distances between them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "parts.h"

namespace vescurve {

namespace {

// Heights count too: the distance is the straight line through x, y and z, not the one along the
// ground.
double distance(const point& p, const point& q) {
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The factor is 2 pi over 1/AM - 1/BM - 1/AN + 1/BN. For A, M, N, B at 0, 1, 2, 3 m the sum is 1 -
// 1/2 - 1/2 + 1 = 1, so the factor is 2 pi m. NAN tells callers that the reading has no usable
// factor.
double line_geometric_factor(const line_data& d, const line_reading& r) {
  // An electrode's own index goes before the remote place; with neither, the result is empty and
  // the terms of that electrode drop out of the sum.
  const auto place = [&](std::optional<std::size_t> k, const std::optional<point>& remote) -> std::optional<point> {
    if (k) return d.electrodes[*k];
    return remote;
  };
  const point a = d.electrodes[r.a], m = d.electrodes[r.m];
  const std::optional<point> b = place(r.b, d.meta.remote_b), n = place(r.n, d.meta.remote_n);
  // The sum of sign / d over the current and potential pairs.
  double sum = 0, scale = 0;
  const auto add = [&](const point& p, const point& q, double sign) {
    const double dist = distance(p, q);
    // Written as a negation so that a NaN distance is refused along with zero, which would divide
    // by zero.
    if (!(dist > 0)) return false;
    sum += sign / dist;
    // The largest single term, against which the cancelling is judged, so that the test holds for
    // spacings of centimetres and kilometres alike.
    scale = std::max(scale, 1 / dist);
    return true;
  };
  if (!add(a, m, 1)) return NAN;
  if (b && !add(*b, m, -1)) return NAN;
  if (n && !add(a, *n, -1)) return NAN;
  if (b && n && !add(*b, *n, 1)) return NAN;
  // Where the terms cancel a uniform earth gives no potential difference.
  if (!(std::fabs(sum) > 1e-12 * scale)) return NAN;
  return 2 * std::numbers::pi / sum;
}

namespace lines {

// Keys that compare equal must hash equal: std::hash gives 0.0 and -0.0 the same value, and
// rounding a tiny negative coordinate yields -0.0.
std::size_t electrode_table::place_hash::operator()(const std::array<double, 3>& k) const {
  std::size_t h = 0;
  for (const double v : k) h = h * 1000003u ^ std::hash<double>{}(v);
  return h;
}

std::size_t electrode_table::at(const point& p) {
  // Places are matched after rounding to a millionth of the unit: x of 1.0000001 and 1.0000004
  // both give 1000000 and share one index. The first one's unrounded coordinates are kept.
  const std::array<double, 3> key{std::nearbyint(p.x * 1e6), std::nearbyint(p.y * 1e6), std::nearbyint(p.z * 1e6)};
  const auto [it, added] = index.try_emplace(key, points.size());
  if (added) points.push_back(p);
  return it->second;
}

// Sorts by x, then y, then z, and moves the readings' indexes along. They must still be this
// table's own indexes, so call it once for a line: a second call would map them again.
void electrode_table::put_in_order(line_data& d) const {
  std::vector<std::size_t> order(points.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const point &p = points[i], &q = points[j];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    return p.z < q.z;
  });
  // The inverse of order: for x of 5, 0, 2 order is 1, 2, 0 and new_index is 2, 0, 1.
  std::vector<std::size_t> new_index(points.size());
  d.electrodes.resize(points.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    new_index[order[k]] = k;
    d.electrodes[k] = points[order[k]];
  }
  for (auto& r : d.readings) {
    r.a = new_index[r.a];
    r.m = new_index[r.m];
    if (r.b) r.b = new_index[*r.b];
    if (r.n) r.n = new_index[*r.n];
  }
}

// Needs a flag in derived for every reading. Where the factor is NAN, rhoa becomes NAN as well.
void rhoa_from_resistance(line_data& d, const std::vector<bool>& derived) {
  for (std::size_t k = 0; k < d.readings.size(); ++k) {
    line_reading& r = d.readings[k];
    if (derived[k] && r.resistance) r.rhoa = line_geometric_factor(d, r) * *r.resistance;
  }
}

// Only rhoa is cleared; the resistance stays as it was read.
void void_unmeasured(line_data& d) {
  for (auto& r : d.readings)
    if (std::isnan(line_geometric_factor(d, r))) r.rhoa = NAN;
}

}  // namespace lines

}  // namespace vescurve
