// The named arrays, their geometry and their validation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "array_geometry.h"
#include "split_readings.h"
#include "vescurve/arrays.h"
#include "vescurve/formats.h"
#include "vescurve/model.h"

namespace vescurve {

// These strings serve both ways: array_named matches input against them and array_name_list prints
// them, so changing one changes what is accepted as well as what is shown.
const char* array_name(array_kind a) {
  switch (a) {
    case array_kind::schlumberger: return "schlumberger";
    case array_kind::wenner: return "wenner";
    case array_kind::dipole_dipole: return "dipole-dipole";
    case array_kind::pole_dipole: return "pole-dipole";
    case array_kind::pole_pole: return "pole-pole";
  }
  // Reached only by a value that is none of the five cases; geometry falls back to Schlumberger in
  // the same way.
  return "schlumberger";
}

// The match is exact, case included: "wenner" is found, "Wenner" gives nullopt.
std::optional<array_kind> array_named(std::string_view name) {
  for (const auto a : array_kinds)
    if (name == array_name(a)) return a;
  return std::nullopt;
}

// A k outside the table, negative ones included, gives nullopt instead of an index past its ends.
std::optional<array_kind> array_numbered(int k) {
  if (k < 0 || k >= static_cast<int>(std::size(array_kinds))) return std::nullopt;
  return array_kinds[k];
}

std::string array_name_list() {
  std::string s;
  for (std::size_t k = 0; k < std::size(array_kinds); ++k) {
    // No separator goes before the first name, " or " before the last and a comma between the
    // others: three names x, y, z would read "x, y or z".
    if (k) s += k + 1 == std::size(array_kinds) ? " or " : ", ";
    s += array_name(array_kinds[k]);
  }
  return s;
}

bool takes_second(array_kind a) { return a != array_kind::wenner && a != array_kind::pole_pole; }
const char* spacing_name(array_kind a) { return a == array_kind::schlumberger ? "AB/2" : "a"; }
// Null for the arrays without a second spacing, so a caller must test the result before printing
// it.
const char* second_name(array_kind a) {
  return a == array_kind::schlumberger ? "MN/2" : takes_second(a) ? "n" : nullptr;
}

namespace {

// Both ends are included, and a NaN fails both comparisons.
bool within(double v) { return v >= min_length && v <= max_length; }

}  // namespace

// The spacing is checked first, since the limits on the second length below are relative to it.
// The first rule broken is the one reported.
status validate(array_kind a, const placement& p) {
  const std::string s = spacing_name(a);
  // Written as !(x > 0) so that a NaN is refused along with zero and negative values.
  if (!(p.spacing > 0) || !std::isfinite(p.spacing)) return fault(s + " " + shortest(p.spacing) + " must be positive and finite");
  if (!within(p.spacing)) return fault(s + " " + shortest(p.spacing) + " is outside the lengths the model takes (1e-30 to 1e30)");
  switch (a) {
    case array_kind::schlumberger:
      // Zero passes here as the ideal array; a NaN or an MN/2 equal to AB/2 does not.
      if (!(p.second >= 0 && p.second < p.spacing))
        return fault("MN/2 " + shortest(p.second) + " must be at least 0 and less than AB/2 " + shortest(p.spacing));
      if (p.second > 0 && !within(p.second))
        return fault("MN/2 " + shortest(p.second) + " is outside the lengths the model takes (1e-30 to 1e30)");
      // Closer than this, the potentials at M and N agree in every digit.
      if (p.second > 0 && p.second < min_second_ratio * p.spacing)
        return fault("MN/2 " + shortest(p.second) + " is too short beside AB/2 " + shortest(p.spacing) +
                     " to measure (at least 1e-8 of it; 0 is the ideal array)");
      break;
    case array_kind::dipole_dipole:
    case array_kind::pole_dipole:
      if (!(p.second > 0) || !std::isfinite(p.second))
        return fault(std::string(array_name(a)) + " needs n > 0, not " + shortest(p.second));
      if (p.second > max_n) return fault(std::string(array_name(a)) + " takes n up to 1e6, not " + shortest(p.second));
      // A spacing and an n that are each in range can still multiply out of it, so the products
      // are tested: a = 10 with n = 3 checks 30 and 50.
      if (!within(p.spacing * p.second) || !within(p.spacing * (p.second + 2)))
        return fault("a " + shortest(p.spacing) + " and n " + shortest(p.second) +
                     " place electrodes outside the lengths the model takes (1e-30 to 1e30)");
      break;
    case array_kind::wenner:
    case array_kind::pole_pole:
      // A stray second value is refused, not ignored; placements fills in 0 where none was given.
      if (p.second != 0) return fault(std::string(array_name(a)) + " takes no second spacing");
      // The spacing itself passed above, but three times it must fit too: 5e29 is in range, yet
      // 1.5e30 is refused.
      if (!within(3 * p.spacing)) return fault("a " + shortest(p.spacing) + " is outside the lengths the model takes (1e-30 to 1e30)");
      break;
  }
  return success();
}

// Pairs the two lists into validated placements, a single value standing for every reading: first
// {10, 20, 30} with second {1} gives three placements, all with second 1. The first bad placement
// ends the work, and no partial list is returned.
expected<std::vector<placement>> placements(array_kind a, std::span<const double> first, std::span<const double> second) {
  const std::size_t count = std::max(first.size(), second.size());
  if (!serves(first.size(), count) || (!second.empty() && !serves(second.size(), count)))
    return fault_in(fault_kind::value, "lengths", "one value, or one for each reading");
  std::vector<placement> out;
  for (std::size_t i = 0; i < count; ++i) {
    const placement p{value_for(first, i), second.empty() ? 0 : value_for(second, i)};
    // Readings are numbered from 1 in the fault.
    if (auto v = validate(a, p); !v) return fault(fault_kind::reading, v.failure().what, i + 1);
    out.push_back(p);
  }
  return out;
}

electrodes geometry(array_kind a, const placement& p) {
  switch (a) {
    case array_kind::schlumberger: return schlumberger(p.spacing, p.second);
    case array_kind::wenner: return wenner(p.spacing);
    case array_kind::dipole_dipole: return dipole_dipole(p.spacing, p.second);
    case array_kind::pole_dipole: return pole_dipole(p.spacing, p.second);
    case array_kind::pole_pole: return pole_pole(p.spacing);
  }
  return schlumberger(p.spacing, p.second);
}

// Each list keeps the readings' order. Callers rely on that to merge the results back with one
// counter for each list, so nothing may be sorted or dropped here.
split_readings split_by_path(array_kind a, std::span<const placement> at) {
  split_readings s;
  for (const auto& p : at) {
    if (is_ideal(a, p)) s.ab.push_back(static_cast<float>(p.spacing));
    else s.general.push_back(geometry(a, p));
  }
  return s;
}

// Runs each group of readings through its own model in one call, then puts the results back in the
// order of `at`. rhoa needs room for at.size() values.
void apparent_resistivity_curve(array_kind a, std::span<const placement> at, std::span<const double> rho,
                                std::span<const double> thk, std::span<double> rhoa) {
  const auto [ab, general] = split_by_path(a, at);
  std::vector<float> ideal(ab.size());
  std::vector<double> other(general.size());
  if (!ab.empty()) {
    const std::vector<float> rf(rho.begin(), rho.end()), tf(thk.begin(), thk.end());
    appres(ym10_filter, rf, tf, ab, ideal);
  }
  if (!general.empty()) apparent_resistivity_filter(rho, thk, general, other);
  // The merge repeats the is_ideal test of the split. For readings ideal, general, ideal it takes
  // ideal[0], other[0], ideal[1].
  std::size_t i = 0, g = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (!is_ideal(a, at[k])) {
      rhoa[k] = other[g++];
      continue;
    }
    // The 70-point path works in the program's precision; past a contrast
    // near 2^53 over a layer too thin for its exponentials to leave 1 it can
    // give no number, and the general model's ideal geometry answers.
    const float v = ideal[i++];
    rhoa[k] = std::isfinite(v) ? v : apparent_resistivity_filter(rho, thk, general_geometry(a, at[k]));
  }
}

// Expects electrodes that validate accepts; where the sum cancels to zero this would divide by it.
double geometric_factor(const electrodes& e) { return 1 / pairs_of(e).g; }

// With MN/2 of 0, M and N would coincide and the signed sum would cancel, so an ideal reading gets
// a short but real MN/2 in proportion to its spacing.
electrodes general_geometry(array_kind a, const placement& p) {
  return is_ideal(a, p) ? schlumberger(p.spacing, p.spacing * ideal_mn2_ratio) : geometry(a, p);
}

// NaN is refused first because the comparisons after it would all be false for one and let it
// through.
status validate(const electrodes& e) {
  for (const double x : {e.a, e.b, e.m, e.n})
    if (std::isnan(x)) return fault("a position is not a number");
  if (std::isinf(e.a) || std::isinf(e.m)) return fault("A and M must be on the line; only B and N may be remote (inf)");
  for (const double x : {e.a, e.b, e.m, e.n})
    if (std::isfinite(x) && std::fabs(x) > max_length)
      return fault("position " + shortest(x) + " is outside the lengths the model takes (1e-30 to 1e30)");
  // Two remote electrodes are both infinite and compare equal, yet B and N may both be remote;
  // hence the test for finite positions. These checks come before pairs_of, where a distance of 0
  // would make a term infinite.
  const auto same = [](double p, double q) { return std::isfinite(p) && p == q; };
  if (same(e.a, e.m) || same(e.a, e.n) || same(e.b, e.m) || same(e.b, e.n))
    return fault("a current electrode stands where a potential electrode does");
  if (same(e.a, e.b)) return fault("A and B stand at one place: no current flows");
  if (same(e.m, e.n)) return fault("M and N stand at one place: there is no potential difference");
  // The sum of sign / (2 pi d) is the inverse of the geometric factor; where
  // it cancels, a uniform earth gives no potential difference.
  const electrode_pairs p = pairs_of(e);
  // The largest single term sets the scale, so the test does not depend on the units or size of
  // the layout. With A at 0, B remote, M at -5 and N at 5, the terms are +1/(10 pi) and -1/(10
  // pi): their sum is 0 and the layout is refused.
  double scale = 0;
  for (int k = 0; k < p.count; ++k) scale = std::max(scale, 1 / (2 * M_PI * p.pair[k].d));
  if (!(std::fabs(p.g) > 1e-12 * scale))
    return fault("the electrodes measure no potential difference over a uniform earth");
  return success();
}

}  // namespace vescurve
