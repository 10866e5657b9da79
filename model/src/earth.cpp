#include <cmath>

#include "vescurve/earth.h"
#include "vescurve/formats.h"

namespace vescurve {

namespace {

error in_field(const char* field, std::size_t position, std::string what) {
  error e = fault(std::move(what), position);
  e.field = field;
  return e;
}

}  // namespace

status validate_value(double v, bool thickness) {
  if (thickness ? !(v >= 0) || !std::isfinite(v) : !(v > 0) || !std::isfinite(v))
    return fault(thickness ? "must be finite and not negative" : "must be positive and finite");
  if ((!thickness || v != 0) && (v < min_value || v > max_value))
    return fault("is outside the values the model takes (1e-30 to 1e30)");
  return success();
}

status validate_earth(std::span<const double> rho, std::span<const double> thk) {
  const auto n = rho.size();
  if (n < 1 || n > static_cast<std::size_t>(max_layers))
    return fault(std::to_string(n) + " layers: the model takes 1 to " + std::to_string(max_layers) +
                 ", counting the basement");
  if (thk.size() + 1 != n)
    return in_field("thk", 0, std::to_string(n) + (n == 1 ? " resistivity needs " : " resistivities need ") + std::to_string(n - 1) +
                 (n == 2 ? " thickness" : " thicknesses") + ", not " + std::to_string(thk.size()));
  for (std::size_t k = 0; k < n; ++k)
    if (auto e = validate_value(rho[k], false); !e)
      return in_field("rho", k + 1, "resistivity " + std::to_string(k + 1) + " (" + shortest(rho[k]) + ") " + e.failure().what);
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (auto e = validate_value(thk[k], true); !e)
      return in_field("thk", k + 1, "thickness " + std::to_string(k + 1) + " (" + shortest(thk[k]) + ") " + e.failure().what);
  return success();
}

}  // namespace vescurve
