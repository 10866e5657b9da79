// Quality control of a line: readings by fault, reciprocal pairs and the
// error model fitted over them.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "parts.h"

namespace vescurve {

const char* line_fault_name(line_fault f) {
  switch (f) {
    case line_fault::void_reading: return "void";
    case line_fault::negative: return "negative";
    case line_fault::zero: return "zero";
  }
  return "";
}

std::optional<line_fault> line_fault_of(const line_reading& r) {
  if (std::isnan(r.rhoa)) return line_fault::void_reading;
  if (r.rhoa < 0) return line_fault::negative;
  if (r.rhoa == 0) return line_fault::zero;
  return std::nullopt;
}

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// A pair of electrodes in order, and whether it was given the other way round.
struct ordered {
  std::size_t lo, hi;
  bool swapped;
};
ordered order(std::size_t p, std::optional<std::size_t> q) {
  const std::size_t v = q.value_or(none);
  return p <= v ? ordered{p, v, false} : ordered{v, p, true};
}

}  // namespace

line_quality quality(const line_data& d) {
  line_quality q;
  q.readings = d.readings.size();
  for (const auto& r : d.readings)
    if (const auto f = line_fault_of(r)) ++q.faults[static_cast<std::size_t>(*f)];
  // Each reading by its current and potential pairs, in order; R taken with
  // the sign of the pairs' order, so that a reading and its reciprocal agree.
  std::map<std::array<std::size_t, 4>, std::vector<std::size_t>> by_pairs;
  std::vector<double> resistance(d.readings.size(), NAN);
  for (std::size_t k = 0; k < d.readings.size(); ++k) {
    const line_reading& r = d.readings[k];
    const ordered c = order(r.a, r.b), p = order(r.m, r.n);
    const double R = r.resistance ? *r.resistance : r.rhoa / line_geometric_factor(d, r);
    resistance[k] = c.swapped != p.swapped ? -R : R;
    by_pairs[{c.lo, c.hi, p.lo, p.hi}].push_back(k);
  }
  // Pairs: the k-th reading of a quadrupole with the k-th of its reciprocal.
  std::vector<double> x, y;
  for (auto& [key, normal] : by_pairs) {
    if (key[0] > key[2] || (key[0] == key[2] && key[1] >= key[3])) continue;  // each pair of keys once
    const auto it = by_pairs.find({key[2], key[3], key[0], key[1]});
    if (it == by_pairs.end()) continue;
    const std::size_t n = std::min(normal.size(), it->second.size());
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = normal[k], j = it->second[k];
      ++q.reciprocal_pairs;
      if (std::isfinite(resistance[i]) && std::isfinite(resistance[j])) {
        x.push_back(std::fabs((resistance[i] + resistance[j]) / 2));
        y.push_back(std::fabs(resistance[i] - resistance[j]));
      }
    }
  }
  if (x.size() >= 2) {
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < x.size(); ++k) mx += x[k], my += y[k];
    mx /= static_cast<double>(x.size());
    my /= static_cast<double>(x.size());
    double sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < x.size(); ++k) sxx += (x[k] - mx) * (x[k] - mx), sxy += (x[k] - mx) * (y[k] - my);
    if (sxx > 0) {
      q.model_b = sxy / sxx;
      q.model_a = my - *q.model_b * mx;
    }
  }
  return q;
}

expected<std::size_t> drop_readings(line_data& d, std::string_view reasons) {
  bool drop[std::size(line_faults)] = {};
  std::size_t start = 0;
  while (start <= reasons.size()) {
    const std::size_t comma = std::min(reasons.find(',', start), reasons.size());
    const std::string_view word = lines::trim(reasons.substr(start, comma - start));
    bool known = false;
    for (const line_fault f : line_faults)
      if (word == "all" || word == line_fault_name(f)) {
        drop[static_cast<std::size_t>(f)] = true;
        known = true;
      }
    if (!known)
      return fault_in(fault_kind::option, "drop",
                      "unknown reason " + lines::quoted(word) + " (void, negative, zero or all)");
    start = comma + 1;
  }
  const std::size_t before = d.readings.size();
  std::erase_if(d.readings, [&](const line_reading& r) {
    const auto f = line_fault_of(r);
    return f && drop[static_cast<std::size_t>(*f)];
  });
  return before - d.readings.size();
}

}  // namespace vescurve
