// What the four electrodes make of the potential: for each current electrode
// and potential electrode that are both on the line, their distance and sign
// (+ for A-M and B-N, - for A-N and B-M), and sum sign / (2 pi d), the inverse
// of the geometric factor K.  rho_a = sum sign V(d) / that sum.
#pragma once

#include <cmath>

#include "vescurve/arrays.h"

namespace vescurve {

struct electrode_pair {
  double d, sign;
};

struct electrode_pairs {
  electrode_pair pair[4];
  int count = 0;
  double g = 0;
};

inline electrode_pairs pairs_of(const electrodes& e) {
  electrode_pairs p;
  const auto add = [&p](double source, double at, double sign) {
    if (std::isinf(source) || std::isinf(at)) return;
    const double d = std::fabs(source - at);
    p.pair[p.count++] = {d, sign};
    p.g += sign / (2 * M_PI * d);
  };
  add(e.a, e.m, 1);
  add(e.a, e.n, -1);
  add(e.b, e.m, -1);
  add(e.b, e.n, 1);
  return p;
}

}  // namespace vescurve
