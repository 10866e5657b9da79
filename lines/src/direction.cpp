// A line that runs along y or obliquely, as the places along it: the
// straight line fitted through the electrodes' x and y, each electrode at
// its distance along it.
#include <algorithm>
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve {

expected<line_data> line_along_its_direction(const line_data& d) {
  bool along_x = true;
  for (const auto& e : d.electrodes) along_x = along_x && e.y == d.electrodes.front().y;
  if (along_x) return d;
  // The principal axis of the places in the plane.
  const double count = static_cast<double>(d.electrodes.size());
  double cx = 0, cy = 0;
  for (const auto& e : d.electrodes) {
    cx += e.x;
    cy += e.y;
  }
  cx /= count;
  cy /= count;
  double sxx = 0, syy = 0, sxy = 0;
  bool same_x = true;
  for (const auto& e : d.electrodes) {
    const double dx = e.x - cx, dy = e.y - cy;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    same_x = same_x && e.x == d.electrodes.front().x;
  }
  double ux = 0, uy = 1;  // a line along y: its places are the y's
  if (!same_x) {
    // The eigenvector of the larger eigenvalue of [sxx sxy; sxy syy], by
    // square roots alone (correctly rounded everywhere, unlike the
    // trigonometric functions).
    const double half_gap = (sxx - syy) / 2;
    const double root = std::sqrt(half_gap * half_gap + sxy * sxy);
    const double lambda = (sxx + syy) / 2 + root;
    double vx = sxx >= syy ? lambda - syy : sxy, vy = sxx >= syy ? sxy : lambda - sxx;
    const double norm = std::sqrt(vx * vx + vy * vy);
    ux = vx / norm;
    uy = vy / norm;
    // Places counted the way x or, across, y grows.
    if (ux < 0 || (ux == 0 && uy < 0)) {
      ux = -ux;
      uy = -uy;
    }
  }
  // Along y the places are the file's y's; else from the electrode that
  // stands first along the line.
  const auto along = [&](const point& p) { return (p.x - cx) * ux + (p.y - cy) * uy; };
  const auto across = [&](const point& p) { return (p.y - cy) * ux - (p.x - cx) * uy; };
  std::size_t first = 0;
  for (std::size_t k = 1; k < d.electrodes.size(); ++k)
    if (along(d.electrodes[k]) < along(d.electrodes[first])) first = k;
  const point origin = d.electrodes[first];
  const auto place = [&](const point& p) {
    return same_x ? p.y : (p.x - origin.x) * ux + (p.y - origin.y) * uy;
  };
  line_data out = d;
  for (auto& e : out.electrodes) e = {place(e), 0, e.z};
  for (auto* r : {&out.meta.remote_b, &out.meta.remote_n})
    if (*r) **r = {place(**r), 0, (*r)->z};
  // Refused where an electrode stands farther from the straight line than
  // half an electrode spacing along it: a bent line is no one sounding.
  const double half = line_spacing(out) / 2;
  for (std::size_t k = 0; k < d.electrodes.size(); ++k) {
    const double off = std::fabs(across(d.electrodes[k]));
    if (off > half)
      return fault("the line bends: electrode " + std::to_string(k + 1) + " stands " + shortest(off) +
                   " m off the line (the straight line fitted through the electrodes' x and y), more than half the spacing (" + shortest(half) +
                   " m); a bent line is no set of soundings");
  }
  return out;
}

}  // namespace vescurve
