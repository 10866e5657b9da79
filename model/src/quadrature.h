// The quadrature where the filter cannot reach.
#pragma once

#include <span>

#include "vescurve/arrays.h"

namespace vescurve {

// K dV / I by quadrature and jac[k] = d ln rho_a / d ln p[k] (p = rho, then
// thk; jac.size() parameters).
double apparent_resistivity_quadrature(std::span<const double> rho, std::span<const double> thk, const electrodes& e,
                                       std::span<double> jac);

// The shortest distance at which the filter's abscissae cover the kernel's
// structure; a reading with a distance below it is taken by quadrature.
double filter_reach(std::span<const double> rho, std::span<const double> thk);
// The same for the long filter, which a reading short of the first takes.
double long_filter_reach(std::span<const double> rho, std::span<const double> thk);
// Whether the model is so conductive below its top layer that every reading
// takes the long filter, for its finer weights.
bool needs_long_filter(std::span<const double> rho);

}  // namespace vescurve
