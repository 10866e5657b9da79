// The Delaunay triangulation by Bowyer-Watson: the points inserted one by
// one, in their order, into a triangle far around them all; each takes out
// the triangles whose circumcircle holds it strictly and fills the hole's
// boundary with triangles to itself.  The coordinates are first moved to
// their centre and scaled to the unit square, so that the predicates see
// numbers of one size; the far triangle's corners lie 10^5 widths out, far
// enough that the thin triangles along a hull of nearly collinear points
// are not lost to it (a thousand widths lose some).
// The work grows as the square of the points, a few milliseconds for 2000.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "vescurve/area.h"

namespace vescurve {

namespace {

struct point {
  double x, y;
};

// Twice the signed area of abc: > 0 counter-clockwise.
double orientation(const point& a, const point& b, const point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// > 0 when d lies strictly inside the circle through the counter-clockwise
// a, b, c.
double in_circle(const point& a, const point& b, const point& c, const point& d) {
  const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
}

using corner = std::array<std::size_t, 3>;
using edge = std::array<std::size_t, 2>;

}  // namespace

expected<triangulation> delaunay(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = x.size();
  if (y.size() != n) return fault("the points need as many y as x");
  if (n < 3) return fault("a triangulation needs at least 3 points");
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return fault("point " + std::to_string(i) + " is not finite");
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] != x[b] ? x[a] < x[b] : y[a] < y[b]; });
  for (std::size_t k = 1; k < n; ++k)
    if (x[order[k]] == x[order[k - 1]] && y[order[k]] == y[order[k - 1]])
      return fault("points " + std::to_string(std::min(order[k - 1], order[k])) + " and " +
                   std::to_string(std::max(order[k - 1], order[k])) + " lie at one place");
  double x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
  for (std::size_t i = 0; i < n; ++i) x0 = std::min(x0, x[i]), x1 = std::max(x1, x[i]), y0 = std::min(y0, y[i]), y1 = std::max(y1, y[i]);
  const double cx = x0 / 2 + x1 / 2, cy = y0 / 2 + y1 / 2;
  const double width = std::max(x1 / 2 - x0 / 2, y1 / 2 - y0 / 2);  // half the extent: > 0, the points differ
  std::vector<point> p(n + 3);
  for (std::size_t i = 0; i < n; ++i) p[i] = {(x[i] - cx) / width, (y[i] - cy) / width};
  constexpr double far = 1e5;
  p[n] = {-3 * far, -3 * far};
  p[n + 1] = {3 * far, 0};
  p[n + 2] = {0, 3 * far};
  std::vector<corner> t{{n, n + 1, n + 2}};
  std::vector<edge> hole;
  std::vector<corner> kept;
  for (std::size_t i = 0; i < n; ++i) {
    hole.clear();
    kept.clear();
    for (const corner& c : t) {
      if (in_circle(p[c[0]], p[c[1]], p[c[2]], p[i]) > 0) {
        for (int k = 0; k < 3; ++k) hole.push_back({c[static_cast<std::size_t>(k)], c[static_cast<std::size_t>((k + 1) % 3)]});
      } else {
        kept.push_back(c);
      }
    }
    // The hole's boundary: its directed edges whose reverse is not among them.
    std::vector<edge> sorted = hole;
    std::sort(sorted.begin(), sorted.end());
    for (const edge& e : hole)
      if (!std::binary_search(sorted.begin(), sorted.end(), edge{e[1], e[0]})) kept.push_back({e[0], e[1], i});
    t.swap(kept);
  }
  triangulation out;
  for (const corner& c : t)
    if (c[0] < n && c[1] < n && c[2] < n && orientation(p[c[0]], p[c[1]], p[c[2]]) > 0) out.triangles.push_back(c);
  if (out.triangles.empty()) return fault("the points lie on one line: no triangle");
  for (const corner& c : out.triangles)
    for (std::size_t k = 0; k < 3; ++k) out.edges.push_back({std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])});
  std::sort(out.edges.begin(), out.edges.end());
  out.edges.erase(std::unique(out.edges.begin(), out.edges.end()), out.edges.end());
  std::sort(out.triangles.begin(), out.triangles.end());
  return out;
}

}  // namespace vescurve
