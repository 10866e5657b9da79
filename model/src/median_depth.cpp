// The median depth of investigation of four electrodes (Edwards 1977): over
// a uniform half-space, the depth above which the ground gives half the
// potential difference the electrodes measure.
//
// A unit current at the surface of a half-space gives, at distance d, a
// potential of 1/(2 pi d) in units of rho; the part of it that the ground
// above depth z carries is 1/(2 pi) (1/d - 1/sqrt(d^2 + 4 z^2)) (Roy and
// Apparao 1971).  Summed with the pairs' signs, the share of the ground
// above z is 1 - G(z)/G(0), with G(z) = sum of sign / sqrt(d^2 + 4 z^2).
#include <cmath>

#include "array_geometry.h"
#include "vescurve/arrays.h"

namespace vescurve {

double median_investigation_depth(const electrodes& e) {
  const electrode_pairs p = pairs_of(e);
  const auto g = [&p](double z) {
    double s = 0;
    for (int k = 0; k < p.count; ++k) s += p.pair[k].sign / std::sqrt(p.pair[k].d * p.pair[k].d + 4 * z * z);
    return s;
  };
  const double g0 = g(0);
  if (!(std::fabs(g0) > 0) || !std::isfinite(g0)) return std::nan("");
  // The share above z rises from 0 to 1; the longest pair bounds the search.
  double reach = 0;
  for (int k = 0; k < p.count; ++k) reach = std::fmax(reach, p.pair[k].d);
  const auto share = [&](double z) { return 1 - g(z) / g0; };
  double lo = 0, hi = reach;
  while (share(hi) < 0.5 && hi < 1e6 * reach) hi *= 2;
  if (!(share(hi) >= 0.5)) return std::nan("");
  for (int it = 0; it < 200 && hi - lo > 1e-12 * hi; ++it) {
    const double mid = (lo + hi) / 2;
    (share(mid) < 0.5 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace vescurve
