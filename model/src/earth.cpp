#include <cmath>

#include "vescurve/earth.h"
#include "vescurve/formats.h"

namespace vescurve {

namespace {

error in_field(const char* field, std::string what) {
  return fault_in(fault_kind::value, field, std::move(what));
}

}  // namespace

status validate_earth(std::span<const double> rho, std::span<const double> thk) {
  const auto n = rho.size();
  if (n < 1 || n > static_cast<std::size_t>(max_layers))
    return fault(std::to_string(n) + " layers: the model takes 1 to " + std::to_string(max_layers) +
                 ", counting the basement");
  if (thk.size() + 1 != n)
    return in_field("thk", std::to_string(n) + (n == 1 ? " resistivity needs " : " resistivities need ") + std::to_string(n - 1) +
                 (n == 2 ? " thickness" : " thicknesses") + ", not " + std::to_string(thk.size()));
  for (std::size_t k = 0; k < n; ++k) {
    const double v = rho[k];
    if (!(v > 0) || !std::isfinite(v))
      return in_field("rho", "resistivity " + std::to_string(k + 1) + " (" + shortest(v) + ") must be positive and finite");
    if (v < min_value || v > max_value)
      return in_field("rho", "resistivity " + std::to_string(k + 1) + " (" + shortest(v) +
                   ") is outside the values the model takes (1e-30 to 1e30)");
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double v = thk[k];
    if (!(v >= 0) || !std::isfinite(v))
      return in_field("thk", "thickness " + std::to_string(k + 1) + " (" + shortest(v) + ") must be finite and not negative");
    if (v != 0 && (v < min_value || v > max_value))
      return in_field("thk", "thickness " + std::to_string(k + 1) + " (" + shortest(v) +
                   ") is outside the values the model takes (1e-30 to 1e30)");
  }
  return success();
}

}  // namespace vescurve
