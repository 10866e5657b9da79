// The inversion result as JSON, numbers in their shortest round-trip form.
#include <algorithm>
#include <cmath>
#include <string>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "output/additions.h"

namespace vescurve {

namespace {

void num(std::string& s, double v) { append_json_number(s, v); }

// The name is written as it stands, without escaping, so it must be a plain word such as "depth".
// Names that come from the data go through text() instead.
void member(std::string& s, const char* name) {
  s += '"';
  s += name;
  s += "\": ";
}

void pair(std::string& s, const char* name, interval i) {
  member(s, name);
  s += '[';
  num(s, i.low);
  s += ", ";
  num(s, i.high);
  s += ']';
}

// "name": value, "name_interval": [low, high]
void measured(std::string& s, const char* name, double value, interval i) {
  member(s, name);
  num(s, value);
  s += ", ";
  // The temporary string lives until the call to pair has returned, so the pointer from c_str
  // stays valid while it is read.
  pair(s, (std::string(name) + "_interval").c_str(), i);
}

void text(std::string& s, const std::string& t) { append_json_string(s, t); }

}  // namespace

// The width is judged as a ratio, so it does not depend on the unit: 10 to 20 and 1000 to 2000
// both have ratio 2. The test of low comes first and keeps zero and negative bounds out of the
// division. A NaN in either bound gives false.
bool resolved(interval i) {
  return i.low > 0 && std::isfinite(i.high) && i.high / i.low <= resolved_ratio;
}

namespace {

// prefix and number: rho2 (built by appending, which GCC 12 does not
// misjudge as an overlapping copy).
std::string named(const char* prefix, std::size_t i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

// True where the name is among the parameters at a limit or among the equivalence ranges.
// parameter_of uses it to choose between a z name and an h name.
bool listed(const inversion_result& r, const std::string& name) {
  if (std::find(r.at_limit.begin(), r.at_limit.end(), name) != r.at_limit.end()) return true;
  return std::any_of(r.equivalence.begin(), r.equivalence.end(), [&](const auto& e) { return e.name == name; });
}

// The parameter a quantity is, by its name among the limits and the ranges
// (rho2, h1, z1: the depth to the bottom of layer 1, where depths were
// constrained); none for what is derived from them.  The first thickness and
// the second depth are one quantity, under either name.
std::string parameter_of(const inversion_result& r, std::size_t k, quantity q) {
  // k counts from 0 and the names from 1, so k = 1 has rho2 and h2. Its depth is the bottom of the
  // layer above: z1 where that is listed, otherwise h1. From k = 2 on, a depth with no listed z
  // name gives the empty string, which the callers take to mean a derived quantity.
  switch (q) {
    case quantity::resistivity: return named("rho", k + 1);
    case quantity::thickness: return k == 0 && listed(r, "z1") ? "z1" : named("h", k + 1);
    case quantity::depth:
      // The top of the first layer is the surface, which no parameter describes.
      if (k == 0) return "";
      if (listed(r, named("z", k))) return named("z", k);
      return k == 1 ? "h1" : "";
    case quantity::conductance:
    case quantity::transverse_resistance: break;
  }
  return "";
}

double value_of(const layer_estimate& l, quantity q) {
  switch (q) {
    case quantity::resistivity: return l.rho;
    case quantity::thickness: return l.thk;
    case quantity::depth: return l.depth;
    case quantity::conductance: return l.s;
    case quantity::transverse_resistance: return l.t;
  }
  return 0;
}

interval interval_of(const layer_estimate& l, quantity q) {
  switch (q) {
    case quantity::resistivity: return l.rho_i;
    case quantity::thickness: return l.thk_i;
    case quantity::depth: return l.depth_i;
    case quantity::conductance: return l.s_i;
    case quantity::transverse_resistance: return l.t_i;
  }
  return {0, 0};
}

// Conductance and transverse resistance give false even where both thickness and resistivity are
// held. The depth of the first layer gives true, because the loop has no thickness to check, and
// this keeps verdict_of and part from asking range_of for it.
bool fixed_of(const inversion_result& r, std::size_t k, quantity q) {
  const auto& l = r.layers[k];
  if (q == quantity::resistivity) return l.fixed_rho;
  if (q == quantity::thickness) return l.fixed_thk;
  // A depth is fixed where every thickness above it is (not a constrained depth).
  if (q != quantity::depth || (k > 0 && parameter_of(r, k, q).starts_with("z"))) return false;
  for (std::size_t j = 0; j < k; ++j)
    if (!r.layers[j].fixed_thk) return false;
  return true;
}

// A part of a derived quantity: its range, or its value where it is fixed.
std::optional<equivalence_range> part(const inversion_result& r, std::size_t k, quantity q) {
  // A held part becomes a range of zero width, closed at both ends, so range_of can calculate with
  // it like any other. The two functions call each other: a deep depth is worked out layer by
  // layer upwards until a fixed or a named depth ends the chain.
  if (fixed_of(r, k, q)) {
    const double v = value_of(r.layers[k], q);
    return equivalence_range{"", v, {v, v}, false, false, std::nullopt};
  }
  return range_of(r, k, q);
}

}  // namespace

std::optional<equivalence_range> range_of(const inversion_result& r, std::size_t k, quantity q) {
  // Written as a negation so that a NaN, too, counts as no ranges.
  if (!(r.equivalence_dchi2 > 0)) return std::nullopt;
  if (const std::string name = parameter_of(r, k, q); !name.empty()) {
    for (const auto& e : r.equivalence)
      if (e.name == name) return e;
    // A parameter with a name but no entry has no range. It must not fall through to the formulas
    // for derived quantities below.
    return std::nullopt;
  }
  // Every equivalent model has each parameter within its range: a derived
  // quantity lies within the bounds its parts' ranges give.
  const auto& l = r.layers[k];
  equivalence_range e{"", value_of(l, q), {}, false, false, std::nullopt};
  if (q == quantity::depth) {
    // k must be at least 1 here, since k - 1 would wrap around at 0. verdict_of and part keep to
    // this by asking fixed_of first.
    const auto above = part(r, k - 1, quantity::depth), h = part(r, k - 1, quantity::thickness);
    if (!above || !h) return std::nullopt;
    // With h1 in 5 to 8 and h2 in 10 to 14, the top of the third layer lies in 15 to 22. An end is
    // open as soon as either part is open there.
    e.range = {above->range.low + h->range.low, above->range.high + h->range.high};
    e.open_low = above->open_low || h->open_low;
    e.open_high = above->open_high || h->open_high;
    return e;
  }
  if (q != quantity::conductance && q != quantity::transverse_resistance) return std::nullopt;
  const auto h = part(r, k, quantity::thickness), rho = part(r, k, quantity::resistivity);
  if (!h || !rho) return std::nullopt;
  if (q == quantity::conductance) {
    // The smallest quotient pairs the low thickness with the high resistivity. A thickness of 2 to
    // 4 over a resistivity of 10 to 20 gives 2/20 = 0.1 to 4/10 = 0.4. The open flags cross over
    // in the same way.
    e.range = {h->range.low / rho->range.high, h->range.high / rho->range.low};
    e.open_low = h->open_low || rho->open_high;
    e.open_high = h->open_high || rho->open_low;
  } else {
    // A product of positive values rises with both, so low goes with low: 2 to 4 times 10 to 20
    // gives 20 to 80.
    e.range = {h->range.low * rho->range.low, h->range.high * rho->range.high};
    e.open_low = h->open_low || rho->open_low;
    e.open_high = h->open_high || rho->open_high;
  }
  return e;
}

// The first test that holds wins: a held quantity is fixed whatever its interval, and a parameter
// at a limit is at_limit however narrow its interval is.
verdict verdict_of(const inversion_result& r, std::size_t k, quantity q) {
  if (fixed_of(r, k, q)) return verdict::fixed;
  const std::string name = parameter_of(r, k, q);
  if (!name.empty() && std::find(r.at_limit.begin(), r.at_limit.end(), name) != r.at_limit.end())
    return verdict::at_limit;
  // A range from limit to limit is what the limits allow, not the data.
  const auto e = range_of(r, k, q);
  // A range with one open end still counts as bounded. One open at both ends, or no range at all,
  // does not.
  const bool bounded = e && !(e->open_low && e->open_high);
  const bool narrow = resolved(interval_of(r.layers[k], q));
  // A parameter's own range is the verdict; a derived quantity's bounds,
  // outer ones, only where its 68% interval is wider.
  if (!name.empty()) return bounded ? verdict::range : narrow ? verdict::resolved : verdict::not_resolved;
  return narrow ? verdict::resolved : bounded ? verdict::range : verdict::not_resolved;
}

// k indexes r.shifts from 0 while the names count from 1, so k = 0 looks for shift1. No
// equivalence range is consulted: the limits and the factor's interval decide.
verdict shift_verdict(const inversion_result& r, std::size_t k) {
  const std::string name = named("shift", k + 1);
  if (std::find(r.at_limit.begin(), r.at_limit.end(), name) != r.at_limit.end()) return verdict::at_limit;
  return resolved(r.shifts[k].factor_i) ? verdict::resolved : verdict::not_resolved;
}

std::string to_json(const inversion_result& r) { return to_json(r, result_additions{}); }

std::string to_json(const inversion_result& r, const result_additions& add) {
  std::string s = "{\"layers\": [";
  for (std::size_t k = 0; k < r.layers.size(); ++k) {
    const auto& l = r.layers[k];
    if (k) s += ",\n            ";
    s += '{';
    measured(s, "resistivity", l.rho, l.rho_i);
    // The last layer has no bottom, so thickness and the two quantities made from it are left out
    // of its object.
    if (k + 1 < r.layers.size()) {
      s += ", ";
      measured(s, "thickness", l.thk, l.thk_i);
      s += ", ";
      measured(s, "conductance", l.s, l.s_i);
      s += ", ";
      measured(s, "transverse_resistance", l.t, l.t_i);
    }
    s += ", ";
    measured(s, "depth", l.depth, l.depth_i);
    // The additions may cover fewer layers than the result. Each entry is finished JSON text
    // without a leading comma, which is added here.
    if (k < add.layer_members.size()) s += ", " + add.layer_members[k];
    const auto flag = [&s](const char* name, bool v, bool more) {
      member(s, name);
      s += v ? "true" : "false";
      if (more) s += ", ";
    };
    s += ", \"resolved\": {";
    // base also settles the comma after resistivity, since no other flag follows it in the last
    // layer.
    const bool base = k + 1 == r.layers.size();
    // A held value counts as resolved whatever its interval. The verdict below is what tells the
    // two apart.
    flag("resistivity", l.fixed_rho || resolved(l.rho_i), !base);
    if (!base) {
      flag("thickness", l.fixed_thk || resolved(l.thk_i), true);
      flag("conductance", resolved(l.s_i), true);
      flag("transverse_resistance", resolved(l.t_i), false);
    }
    s += "}, \"verdict\": {";
    const auto said = [&](const char* name, quantity q, bool more) {
      member(s, name);
      text(s, words(verdict_of(r, k, q)));
      if (more) s += ", ";
    };
    said("resistivity", quantity::resistivity, true);
    if (!base) {
      said("thickness", quantity::thickness, true);
      said("conductance", quantity::conductance, true);
      said("transverse_resistance", quantity::transverse_resistance, true);
    }
    said("depth", quantity::depth, false);
    s += '}';
    // Where a verdict is a range, the range itself: a derived quantity's
    // (a deeper depth, S, T) is nowhere else in the JSON.
    std::string ranges;
    // The two arrays run in parallel and must keep the same order: q picks the quantity from one
    // and its member name from the other.
    const quantity all[] = {quantity::resistivity, quantity::thickness, quantity::conductance, quantity::transverse_resistance,
                            quantity::depth};
    const char* names[] = {"resistivity", "thickness", "conductance", "transverse_resistance", "depth"};
    for (std::size_t q = 0; q < std::size(all); ++q) {
      if ((base && all[q] != quantity::resistivity && all[q] != quantity::depth) || verdict_of(r, k, all[q]) != verdict::range) continue;
      if (const auto e = range_of(r, k, all[q])) {
        if (!ranges.empty()) ranges += ", ";
        pair(ranges, names[q], e->range);
      }
    }
    // The ranges are collected apart so that the member can be left out when no verdict is a
    // range.
    if (!ranges.empty()) s += ", \"ranges\": {" + ranges + '}';
    // The limits the fit held the free parameters within.
    if (l.rho_limits.high > 0 || l.thk_limits.high > 0) {
      s += ", \"limits\": {";
      if (l.rho_limits.high > 0) pair(s, "resistivity", l.rho_limits);
      if (l.thk_limits.high > 0) {
        if (l.rho_limits.high > 0) s += ", ";
        pair(s, "thickness", l.thk_limits);
      }
      s += '}';
    }
    s += '}';
  }
  s += "],\n \"chi2\": ";
  num(s, r.chi2);
  // Inserted as raw JSON text, so it must bring its own leading comma.
  s += add.after_chi2;
  s += ", \"n\": " + std::to_string(r.n) + ", \"chi2_per_n\": ";
  // With no readings this writes 0, because 0/0 would be NaN, for which JSON has no number.
  num(s, r.n ? r.chi2 / static_cast<double>(r.n) : 0.0);
  s += ", \"rms_percent\": ";
  num(s, r.rms_percent);
  s += ", \"iterations\": " + std::to_string(r.iterations);
  s += ", \"converged\": ";
  s += r.converged ? "true" : "false";
  s += ", \"reason\": ";
  text(s, r.reason);
  s += ", \"starts\": " + std::to_string(r.starts);
  if (r.general) {
    s += ", \"array\": ";
    text(s, array_name(r.array));
  }
  if (!r.shifts.empty()) {
    s += ",\n \"segment_shifts\": [";
    for (std::size_t i = 0; i < r.shifts.size(); ++i) {
      const auto& x = r.shifts[i];
      if (i) s += ", ";
      s += "{\"mn2\": ";
      num(s, x.mn2);
      s += ", \"readings\": " + std::to_string(x.readings) + ", ";
      measured(s, "factor", x.factor, x.factor_i);
      s += ", ";
      pair(s, "factor_limits", x.factor_limits);
      s += ", \"verdict\": ";
      text(s, words(shift_verdict(r, i)));
      s += '}';
    }
    s += ']';
  }
  if (r.lambda > 0) {
    s += ", \"roughness_weight\": ";
    num(s, r.lambda);
  }
  s += ", \"doi\": {\"likely\": ";
  num(s, r.doi.likely);
  s += ", \"possible\": ";
  num(s, r.doi.possible);
  s += '}';
  s += ", \"at_limit\": [";
  for (std::size_t i = 0; i < r.at_limit.size(); ++i) {
    if (i) s += ", ";
    text(s, r.at_limit[i]);
  }
  s += ']';
  if (r.noise_scale > 1) {
    s += ", \"noise_scale\": ";
    num(s, r.noise_scale);
    s += std::string(", \"intervals_scaled\": ") + (r.intervals_scaled ? "true" : "false");
  }
  if (!r.notes.empty()) {
    s += ", \"notes\": [";
    for (std::size_t i = 0; i < r.notes.size(); ++i) {
      if (i) s += ", ";
      text(s, r.notes[i]);
    }
    s += ']';
  }
  // The same condition as in range_of, so the ranges behind the verdicts are written out whenever
  // they are in use.
  if (r.equivalence_dchi2 > 0) {
    s += ",\n \"equivalence\": {\"dchi2\": ";
    num(s, r.equivalence_dchi2);
    s += ", \"ranges\": {";
    for (std::size_t i = 0; i < r.equivalence.size(); ++i) {
      const auto& e = r.equivalence[i];
      if (i) s += ", ";
      // The name is data here, so it is escaped, and the colon that member() would add is written
      // by hand.
      text(s, e.name);
      s += ": {\"value\": ";
      num(s, e.value);
      s += ", ";
      pair(s, "range", e.range);
      s += std::string(", \"open\": [") + (e.open_low ? "true" : "false") + ", " + (e.open_high ? "true" : "false") + "]";
      if (e.sampled) {
        s += ", ";
        pair(s, "sampled", *e.sampled);
      }
      s += '}';
    }
    s += "},\n  \"sampled\": {";
    const auto& c = r.equivalence_sampled;
    if (c.run) {
      s += "\"models\": " + std::to_string(c.models) + ", \"best_chi2\": ";
      num(s, c.best_chi2);
      s += std::string(", \"deeper\": ") + (c.deeper ? "true" : "false");
    } else {
      s += "\"not_run\": ";
      text(s, c.reason);
    }
    s += "}}";
  }
  if (!r.candidates.empty()) {
    s += ",\n \"candidates\": [";
    for (std::size_t i = 0; i < r.candidates.size(); ++i) {
      const auto& c = r.candidates[i];
      if (i) s += ", ";
      s += "{\"layers\": " + std::to_string(c.layers) + ", \"fitted\": " + (c.fitted ? "true" : "false");
      // A candidate that was not fitted shows no chi2 or bic, so that no unset number reads as a
      // result.
      if (c.fitted) {
        s += ", \"chi2\": ";
        num(s, c.chi2);
        s += ", \"bic\": ";
        num(s, c.bic);
      }
      s += '}';
    }
    s += ']';
  }
  // station_json in profile_formats.cpp cuts the opening brace and these two characters away to
  // place the members in its own object. A change to the start or the end of this text must be
  // matched there.
  s += "}\n";
  return s;
}

}  // namespace vescurve
