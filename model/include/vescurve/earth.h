// The layered earth as every face takes it: resistivities from the top down,
// the basement last, and the thicknesses of the layers above the basement.
#pragma once

#include <span>

#include "vescurve/error.h"

namespace vescurve {

// A model as spans over the caller's values: float for the 70-point path,
// double for the general model.
template <class T>
struct earth_spans {
  std::span<const T> rho, thk;
};
using layered_model = earth_spans<float>;
using earth_model = earth_spans<double>;

// Layers counting the basement.
inline constexpr int max_layers = 100;

// Resistivities and thicknesses the model takes, in any one unit: the float
// path represents them, and the double path's products of them stay finite.
inline constexpr double min_value = 1e-30, max_value = 1e30;

// 1 to max_layers resistivities, each in [min_value, max_value]; one
// thickness fewer, each 0 or in [min_value, max_value].  A failure's field
// is "rho" or "thk", the values at fault, and its line the value's
// position there, from 1 (0 where the count is at fault).
status validate_earth(std::span<const double> rho, std::span<const double> thk);

// Why one value is no resistivity (thickness) the model takes, the reason
// alone ("must be positive and finite"), for a face that names the value
// its own way (rho[1, 1]).
status validate_value(double v, bool thickness);

}  // namespace vescurve
