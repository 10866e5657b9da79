/*
 * Checks a layered earth and converts it between thicknesses, depths and logarithms.
 * validate_earth tests the layer count, then the list lengths, then each value through
 * validate_value, whose plain message it wraps with the field and position. The conversions call
 * neither check, so a model built from depths or logs has to be validated separately.
 */
#include <cmath>

#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

// position counts from 1; 0 marks a fault of the whole list.
error in_field(const char* field, std::size_t position, std::string what) {
  error e = fault_in(fault_kind::value, field, std::move(what));
  e.line = position;
  return e;
}

// f of each value, in order.
std::vector<double> each(std::span<const double> v, double (*f)(double)) {
  std::vector<double> out;
  out.reserve(v.size());
  for (const double x : v) out.push_back(f(x));
  return out;
}

}  // namespace

status validate_value(double v, bool thickness) {
  // Negated comparisons make a NaN fail. Zero is accepted for a thickness only.
  if (thickness ? !(v >= 0) || !std::isfinite(v) : !(v > 0) || !std::isfinite(v))
    return fault(thickness ? "must be finite and not negative" : "must be positive and finite");
  // A zero thickness skips the range test, so 0 passes where 1e-31 fails.
  if ((!thickness || v != 0) && (v < min_value || v > max_value))
    return fault("is outside the values the model takes (1e-30 to 1e30)");
  return success();
}

status validate_earth(std::span<const double> rho, std::span<const double> thk) {
  const auto n = rho.size();
  if (n < 1 || n > static_cast<std::size_t>(max_layers))
    return fault(std::to_string(n) + " layers: the model takes 1 to " + std::to_string(max_layers) +
                 ", counting the basement");
  // The basement has no thickness, so three resistivities need two.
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

std::size_t earth::layers() const { return rho.size(); }

earth_model earth::view() const { return {rho, thk}; }

// Running sums give the bottom of each layer above the basement: thicknesses 2, 3, 5 become depths
// 2, 5, 10.
std::vector<double> earth::depths() const {
  std::vector<double> z;
  z.reserve(thk.size());
  double sum = 0;
  for (const double h : thk) z.push_back(sum += h);
  return z;
}

earth earth::from_depths(std::span<const double> rho, std::span<const double> depth) {
  // thk gets its full size here because the next call fills it in place.
  earth e{{rho.begin(), rho.end()}, std::vector<double>(depth.size())};
  thicknesses_of_depths<double>(depth, e.thk);
  return e;
}

std::vector<double> earth::log_rho() const { return each(rho, portable::log); }
// Finite logs need every thickness above 0, a stricter rule than validate_earth's.
std::vector<double> earth::log_thk() const { return each(thk, portable::log); }

earth earth::from_logs(std::span<const double> lr, std::span<const double> lh) {
  return {each(lr, portable::exp), each(lh, portable::exp)};
}

}  // namespace vescurve
