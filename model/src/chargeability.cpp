/*
 * Computes apparent chargeability by running the resistivity model twice, once over the layers'
 * resistivities and once over rho / (1 - m), and taking the relative difference of the two curves
 * at each reading. The Jacobian is built from the same two runs by the chain rule. The validators
 * keep each m in [0, 1) and the raised resistivities within the model's range; the curve functions
 * do not check again, so validation has to come first. Readings given as placements are split
 * between the 70-point filter and the general model, while explicit electrodes go straight to the
 * general one.
 */
#include "vescurve/chargeability.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/model.h"
#include "split_readings.h"

namespace vescurve {

namespace {

// The fault's line carries the layer, counted from 1; 0 means the list as a whole.
error in_layer(std::size_t layer, std::string what) {
  error e = fault_in(fault_kind::value, "m", std::move(what));
  e.line = layer;
  return e;
}

// The resistivity curve of apparent_resistivity_curve (the same bits) and its
// Jacobian in log parameters, np = 2 nl - 1 a reading: the ideal readings by
// the 70-point filter's, every other by the general model's.
void resistivity_jacobian(array_kind a, std::span<const placement> at, std::span<const double> rho,
                          std::span<const double> thk, std::span<double> rhoa, std::span<double> jac) {
  // One column for each resistivity and for each thickness, the last layer having none: three
  // layers give 5.
  const std::size_t np = 2 * rho.size() - 1;
  const auto [ab, general] = split_by_path(a, at);
  std::vector<float> ideal(ab.size());
  std::vector<double> ideal_jac(ab.size() * np), other(general.size()), other_jac(general.size() * np);
  if (!ab.empty()) {
    const std::vector<float> rf(rho.begin(), rho.end()), tf(thk.begin(), thk.end());
    appres_jacobian(ym10_filter, rf, tf, ab, ideal, ideal_jac);
  }
  if (!general.empty()) apparent_resistivity_jacobian(rho, thk, general, other, other_jac);
  std::size_t i = 0, g = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    const std::span<double> row = jac.subspan(k * np, np);
    // Stays null only when the reading is ideal and its 70-point value is not finite, which
    // selects the fallback below.
    const double* from = nullptr;
    if (!is_ideal(a, at[k])) {
      rhoa[k] = other[g];
      // The value above is read with the same g, so the counter may move only here, after both
      // uses.
      from = &other_jac[g++ * np];
    } else if (std::isfinite(ideal[i])) {
      rhoa[k] = ideal[i];
      from = &ideal_jac[i * np];
    }
    if (from) {
      std::copy(from, from + np, row.begin());
    } else {
      // As apparent_resistivity_curve: where the 70-point path gives no
      // number, the general model's ideal geometry answers.
      const electrodes e = general_geometry(a, at[k]);
      // A one-reading call that writes the value and its derivatives straight into their places in
      // the output, so both come from the same model.
      apparent_resistivity_jacobian(rho, thk, {&e, 1}, rhoa.subspan(k, 1), row);
    }
    // Advances for an ideal reading even when the fallback answered it; otherwise the next ideal
    // reading would take this one's results.
    if (is_ideal(a, at[k])) ++i;
  }
}

// (B - A) / B: exact in the subtraction wherever m_a is below 1/2.
double chargeability_of(double a, double b) { return (b - a) / b; }

}  // namespace

// An m of 1 would make rho / (1 - m) divide by zero. The negated comparisons refuse NaN too. The
// message is only a predicate, to which validate_chargeability adds the subject.
status validate_chargeability_value(double m) {
  if (!(m >= 0) || !(m < 1)) return fault("must be at least 0 and less than 1");
  return success();
}

status validate_chargeability(std::span<const double> rho, std::span<const double> m) {
  if (m.size() != rho.size())
    return in_layer(0, std::to_string(rho.size()) + (rho.size() == 1 ? " layer needs " : " layers need ") +
                           std::to_string(rho.size()) + (rho.size() == 1 ? " chargeability" : " chargeabilities") +
                           ", not " + std::to_string(m.size()));
  for (std::size_t k = 0; k < m.size(); ++k) {
    const std::string which = "chargeability " + std::to_string(k + 1) + " (" + shortest(m[k]) + ") ";
    if (auto e = validate_chargeability_value(m[k]); !e) return in_layer(k + 1, which + e.failure().what);
    // Dividing by 1 - m, which is above 0 and at most 1 after the check above, can only raise the
    // resistivity, so only the upper limit is tested. A layer of 100 with m = 0.2 becomes 125; one
    // of 1e30 with m = 0.5 would become 2e30 and is refused.
    const double charged = rho[k] / (1 - m[k]);
    if (!(charged <= max_value))
      return in_layer(k + 1, which + "makes resistivity " + std::to_string(k + 1) + " " + shortest(charged) +
                                 " while the current flows, outside the values the model takes (1e-30 to 1e30)");
  }
  return success();
}

// Needs an m for each rho, each below 1.
std::vector<double> charged_resistivities(std::span<const double> rho, std::span<const double> m) {
  std::vector<double> out(rho.size());
  for (std::size_t k = 0; k < rho.size(); ++k) out[k] = rho[k] / (1 - m[k]);
  return out;
}

// Both runs choose their paths from the same placements. A uniform m of 0.1 divides the whole
// curve by 0.9, which gives back 0.1 at each reading, up to rounding.
void apparent_chargeability_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                  std::span<const double> thk, std::span<const double> m, std::span<double> ma) {
  std::vector<double> off(at.size()), on(at.size());
  apparent_resistivity_curve(a, at, rho, thk, off);
  apparent_resistivity_curve(a, at, charged_resistivities(rho, m), thk, on);
  for (std::size_t i = 0; i < at.size(); ++i) ma[i] = chargeability_of(off[i], on[i]);
}

void apparent_chargeability(std::span<const double> rho, std::span<const double> thk, std::span<const double> m,
                            std::span<const electrodes> readings, std::span<double> ma) {
  std::vector<double> off(readings.size()), on(readings.size());
  apparent_resistivity_filter(rho, thk, readings, off);
  apparent_resistivity_filter(charged_resistivities(rho, m), thk, readings, on);
  for (std::size_t i = 0; i < readings.size(); ++i) ma[i] = chargeability_of(off[i], on[i]);
}

// jac is by rows, one a reading, with nq columns: the np log parameters, then one for each m. rhoa
// and rhoa_jac may be empty; otherwise they receive the uncharged curve and its np-column
// Jacobian.
void apparent_chargeability_jacobian(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                     std::span<const double> thk, std::span<const double> m, std::span<double> ma,
                                     std::span<double> jac, std::span<double> rhoa, std::span<double> rhoa_jac) {
  // For three layers np = 5 and nq = 8, so columns 5 to 7 belong to m.
  const std::size_t nl = rho.size(), np = 2 * nl - 1, nq = 3 * nl - 1, n = at.size();
  std::vector<double> off(n), on(n), off_jac(n * np), on_jac(n * np);
  resistivity_jacobian(a, at, rho, thk, off, off_jac);
  resistivity_jacobian(a, at, charged_resistivities(rho, m), thk, on, on_jac);
  if (!rhoa_jac.empty()) std::copy(off_jac.begin(), off_jac.end(), rhoa_jac.begin());
  for (std::size_t i = 0; i < n; ++i) {
    ma[i] = chargeability_of(off[i], on[i]);
    if (!rhoa.empty()) rhoa[i] = off[i];
    // With A the first curve and B the second, m_a = 1 - A/B, so its derivative is -(A/B) (d ln A
    // - d ln B); ratio is that A/B.
    const double ratio = off[i] / on[i];
    const double *da = &off_jac[i * np], *db = &on_jac[i * np];
    double* row = &jac[i * nq];
    // ln rho and ln h move both curves; m moves the second alone, through
    // ln rho' = ln rho - ln (1 - m).
    for (std::size_t k = 0; k < np; ++k) row[k] = -ratio * (da[k] - db[k]);
    // The derivative is by m itself, not its logarithm, and uses the first nl columns of db, those
    // of ln rho. For a single layer with m = 0.2, ratio is 0.8 and db is 1, so the entry is 0.8 /
    // 0.8 = 1, as it must be where m_a equals m.
    for (std::size_t k = 0; k < nl; ++k) row[np + k] = ratio * db[k] / (1 - m[k]);
  }
}

}  // namespace vescurve
