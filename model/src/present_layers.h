// A layer of no thickness is no layer.  Both paths take 2 pi r V(r) as the top
// resistivity plus what the layers below add, so a model is stripped of such
// layers first; the derivatives in an absent layer's parameters are zero.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vescurve {

struct present_layers {
  std::vector<double> rho, thk;
  std::vector<std::size_t> from;  // each parameter's place among the model's (rho, then thk)
};

inline bool has_absent_layer(std::span<const double> thk) {
  for (const double h : thk)
    if (h == 0) return true;
  return false;
}

inline present_layers strip_absent_layers(std::span<const double> rho, std::span<const double> thk) {
  const std::size_t nl = rho.size();
  present_layers p;
  for (std::size_t k = 0; k < nl; ++k)
    if (k + 1 == nl || thk[k] != 0) {
      p.rho.push_back(rho[k]);
      p.from.push_back(k);
    }
  for (std::size_t k = 0; k + 1 < nl; ++k)
    if (thk[k] != 0) {
      p.thk.push_back(thk[k]);
      p.from.push_back(nl + k);
    }
  return p;
}

}  // namespace vescurve
