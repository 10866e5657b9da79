// Electrodes that a file numbers without places (OhmPi, PRIME): along x in
// the order of their numbers, at an assumed spacing until the survey's is
// given.
#include <algorithm>
#include <cmath>

#include "parts.h"

namespace vescurve {

namespace {

void place(line_data& d, double spacing) {
  for (std::size_t k = 0; k < d.electrodes.size(); ++k) d.electrodes[k] = point{static_cast<double>(k) * spacing, 0, 0};
  d.meta.spacing = spacing;
  lines::rhoa_from_resistance(d, std::vector<bool>(d.readings.size(), true));
}

}  // namespace

namespace lines {

void place_numbered(line_data& d, std::size_t count) {
  d.electrodes.assign(count, point{});
  d.meta.numbered = true;
  d.meta.spacing_assumed = true;
  place(d, 1);
}

line_reading numbered_reading(const std::size_t (&abmn)[4], std::size_t& highest) {
  line_reading r;
  r.a = abmn[0] - 1;
  r.b = abmn[1] - 1;
  r.m = abmn[2] - 1;
  r.n = abmn[3] - 1;
  for (const std::size_t k : abmn) highest = std::max(highest, k);
  r.rhoa = NAN;
  return r;
}

}  // namespace lines

status space_numbered_electrodes(line_data& d, double spacing) {
  if (!d.meta.numbered)
    return fault_in(fault_kind::option, "spacing",
                    "the " + d.meta.format + " file gives its electrodes' places; a spacing is for files that number them only");
  if (!(std::isfinite(spacing) && spacing > 0))
    return fault_in(fault_kind::option, "spacing", "the electrode spacing must be a finite length above 0 m");
  place(d, spacing);
  d.meta.spacing_assumed = false;
  return success();
}

}  // namespace vescurve
