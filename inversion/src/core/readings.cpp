// The readings as every product takes them: checked, sorted by MN/2 (or n)
// and spacing, segmented for static shifts, each with its geometry.
#include "core/readings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "vescurve/formats.h"

namespace vescurve {

// A reading's own electrodes take precedence over the array; only a reading without them is placed
// from the array and its spacings.
electrodes electrodes_of(array_kind a, const reading& r) { return r.at ? *r.at : general_geometry(a, r.where()); }

// Refuses an array that the caller named, as told by given, when every reading brings its own
// electrodes and the name could have no effect. A list where only some are placed passes, since
// the array still places the rest. The empty list needs its own test because all_of is true of it.
status array_for_readings(const std::vector<reading>& readings, array_kind a, bool given) {
  if (!given || readings.empty() ||
      !std::all_of(readings.begin(), readings.end(), [](const reading& r) { return r.at.has_value(); }))
    return success();
  error e = fault(std::string("its readings are placed by their own electrodes (xa, xb, xm, xn), not ") + array_name(a) +
                  " readings: each reading's electrodes say its array");
  // Ties the failure to the option named array.
  e.field = "array";
  return e;
}

// Half the electrodes' span when all four are finite, the whole span when one or more is remote.
// With A and B at -10 and 10 and M and N between them it is 10, the usual AB/2; with A at 0, M at
// 10, N at 11 and B infinite it is 11. A starts both ends without a test, so it must be finite: a
// remote electrode belongs in b, m or n.
double electrodes_reach(const electrodes& e) {
  double lo = e.a, hi = e.a;
  bool remote = false;
  for (const double x : {e.b, e.m, e.n}) {
    if (!std::isfinite(x)) {
      remote = true;
      continue;
    }
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return remote ? hi - lo : (hi - lo) / 2;
}

// Stops at the first bad reading and reports its place in the list counted from 1, which file_line
// can turn into a line of the file.
status validate(array_kind a, const std::vector<reading>& readings) {
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const reading& x = readings[i];
    if (auto e = x.at ? validate(*x.at) : validate(a, x.where()); !e)
      return fault(fault_kind::reading, e.failure().what, i + 1);
    // A placed reading's spacing is used directly as its reach, so it is held to the model's
    // lengths here. The negated form refuses NaN too.
    if (x.at && !(x.spacing >= min_length && x.spacing <= max_length))
      return fault(fault_kind::reading, "the electrodes' span is outside the lengths the model takes (1e-30 to 1e30)", i + 1);
    // Must come before the range tests below: NaN is neither less than the minimum nor greater
    // than the maximum, and would pass them.
    if (!(x.rhoa > 0 && std::isfinite(x.rhoa)) || !(x.error > 0 && std::isfinite(x.error)))
      return fault(fault_kind::reading, "rhoa and its error must be positive and finite", i + 1);
    if (x.rhoa < min_value || x.rhoa > max_value)
      return fault(fault_kind::reading, "rhoa " + shortest(x.rhoa) + " is outside the values the model takes (1e-30 to 1e30)", i + 1);
    if (x.error < min_error || x.error > max_error)
      return fault(fault_kind::reading, "the relative error " + shortest(x.error) + " is outside 1e-06 to 10 (0.03 is 3%)", i + 1);
  }
  return success();
}

// Maps a reading's number to its line in the file: reading 3 gives lines[2]. Faults of another
// kind, and numbers outside the list, give nothing.
std::optional<std::size_t> file_line(const error& e, const std::vector<std::size_t>& lines) {
  if (e.kind != fault_kind::reading || e.line < 1 || e.line > lines.size()) return std::nullopt;
  return lines[e.line - 1];
}

namespace stages {

// The length that sets a reading's place on the spacing axis. For a spacing of 10, Wenner gives
// 15, half of its AB of 30; dipole-dipole with n = 2 gives 20, half of its whole length of 40;
// pole-dipole with n = 2 gives 25, from the pole to the middle of the dipole.
double reach_of(array_kind a, const reading& r) {
  if (r.at) return r.spacing;
  switch (a) {
    case array_kind::schlumberger: return r.spacing;
    case array_kind::wenner: return 1.5 * r.spacing;
    case array_kind::dipole_dipole: return (r.second + 2) * r.spacing / 2;
    case array_kind::pole_dipole: return (r.second + 0.5) * r.spacing;
    case array_kind::pole_pole: return r.spacing;
  }
  return r.spacing;
}

// The data must not be empty, since the first reading starts both ends. Resistivities widen by 30
// each way, so 30 to 200 becomes 1 to 6000; depths widen only downwards in value, so reaches of 5
// to 100 give 1 to 100.
limits default_limits(const std::vector<obs>& data, bool is_rho) {
  double lo = is_rho ? data.front().rhoa : data.front().reach, hi = lo;
  for (const auto& r : data) {
    const double v = is_rho ? r.rhoa : r.reach;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return is_rho ? limits{lo / 30, hi * 30} : limits{lo / 5, hi};
}

// One reading with a nonzero m or n is enough to send the whole set to the general model.
bool general_of(const std::vector<obs>& data) {
  for (const auto& r : data)
    if (r.at.m != 0 || r.at.n != 0) return true;
  return false;
}

// The highest segment number is also the number of shifts, because observations numbers the
// shifted segments from 1 without gaps. It is 0 when nothing is shifted.
int shifts_of(const std::vector<obs>& data) {
  int s = 0;
  for (const auto& r : data) s = std::max(s, r.segment);
  return s;
}

// Null for general data, so callers must test it before use. Otherwise the grid is made from one
// reach for each reading, in the data's order and narrowed to float.
std::shared_ptr<const spacing_grid> grid_of(const std::vector<obs>& data) {
  if (general_of(data)) return nullptr;
  std::vector<float> ab;
  for (const auto& r : data) ab.push_back(static_cast<float>(r.reach));
  return std::make_shared<const spacing_grid>(make_grid(ym10_filter, ab));
}

expected<std::vector<obs>> observations(const std::vector<reading>& readings, array_kind array, bool segment_shift,
                                        std::optional<double> reference_mn2) {
  if (readings.empty()) return fault("no readings");
  if (readings.size() > max_readings)
    return fault(std::to_string(readings.size()) + " readings: a sounding takes at most " + std::to_string(max_readings) +
                 " (average repeated readings, or invert parts apart)");
  // Checked before sorting, so that a fault's number counts in the caller's order, and so that no
  // NaN in rhoa or error reaches the comparison below.
  if (auto v = validate(array, readings); !v) return v.failure();
  // Nothing depends on the readings' order: they are taken by MN/2 (or n),
  // then spacing (then value, for repeated readings).
  std::vector<reading> sorted = readings;
  // MN/2 has to be the first key: the segment loop below finds its segments as runs of equal MN/2,
  // and takes the first reading's as the shortest.
  std::sort(sorted.begin(), sorted.end(), [](const reading& a, const reading& b) {
    if (a.second != b.second) return a.second < b.second;
    if (a.spacing != b.spacing) return a.spacing < b.spacing;
    if (a.rhoa != b.rhoa) return a.rhoa < b.rhoa;
    if (a.error != b.error || !a.at || !b.at) return a.error < b.error;
    // Readings by position of one reach, value and error: by their electrodes.
    const auto key = [](const electrodes& e) { return std::array<double, 4>{e.a, e.b, e.m, e.n}; };
    return key(*a.at) < key(*b.at);
  });
  // The ideal array takes the 70-point path only when every reading is ideal;
  // beside finite MN/2 an ideal reading is the general model's limit.
  bool all_ideal = true;
  bool any_placed = false;
  for (const reading& x : sorted) {
    all_ideal = all_ideal && ideal_reading(array, x);
    any_placed = any_placed || x.at.has_value();
  }
  // Segments by MN/2: the reference (the shortest MN/2, or the one asked for)
  // carries no shift, nor does a segment of fewer than min_segment_readings.
  std::vector<double> segments;  // the shifted ones' MN/2, in order
  // Without segment_shift the reference is not looked at and every reading gets segment 0.
  if (segment_shift) {
    if (any_placed) return fault("segment shifts need Schlumberger readings by MN/2, not electrodes by position");
    if (array != array_kind::schlumberger) return fault("segment shifts need Schlumberger readings at two or more MN/2");
    const double reference = reference_mn2 ? *reference_mn2 : sorted.front().second;
    bool reference_seen = false;
    // Walks one run of equal MN/2 at a time: for 0.5, 0.5, 2, 2, 2 the runs are 0 to 2 and 2 to 5,
    // with j one past the end. The reference is compared exactly, so one that was asked for must
    // equal a reading's MN/2 to the last bit.
    for (std::size_t i = 0; i < sorted.size();) {
      std::size_t j = i;
      while (j < sorted.size() && sorted[j].second == sorted[i].second) ++j;
      if (sorted[i].second == reference) reference_seen = true;
      else if (j - i >= min_segment_readings) segments.push_back(sorted[i].second);
      i = j;
    }
    if (!reference_seen) return fault("no reading has the reference MN/2 " + shortest(reference));
    if (segments.empty())
      return fault("segment shifts need a segment of " + std::to_string(min_segment_readings) +
                   " or more readings at an MN/2 other than the reference's");
  }
  std::vector<obs> data;
  for (const reading& x : sorted) {
    const auto at = std::find(segments.begin(), segments.end(), x.second);
    // Segment 0 means no shift: the reference, a run too short, or shifts not asked for. The
    // others count from 1, so with shifted MN/2 of 2 and 10 a reading at 10 gets segment 2.
    const int seg = at == segments.end() ? 0 : static_cast<int>(at - segments.begin()) + 1;
    data.push_back({reach_of(array, x), x.rhoa, x.error,
                    all_ideal ? geometry(array, x.where()) : electrodes_of(array, x), seg, x.second,
                    portable::log(x.rhoa)});
  }
  return data;
}

}  // namespace stages

}  // namespace vescurve
