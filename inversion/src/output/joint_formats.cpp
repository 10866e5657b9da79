// The joint fit's result as JSON and as a table: the layered result's,
// with each layer's chargeability and the misfit's two parts.
#include <cmath>
#include <string>

#include "output/additions.h"
#include "vescurve/chargeability.h"
#include "vescurve/formats.h"
#include "vescurve/joint.h"

namespace vescurve {

namespace {

// Each layer's chargeability as a member of its JSON object and a cell of
// the report's column: with what constraints and equivalence ranges add.
void add_joint_chargeabilities(result_additions& add, const joint_result& j) {
  // Values arrive as fractions and leave in mV/V, so 0.025 is written as 25. JSON members and
  // report cells both go through this factor and agree in unit.
  const auto mv = [](double m) { return millivolts_per_volt * m; };
  // chargeability_interval is read without a size check and must be at least as long as
  // chargeability. The optional lists are checked against k, so they may be empty or shorter and
  // then add nothing.
  for (std::size_t k = 0; k < j.chargeability.size(); ++k) {
    const double m = mv(j.chargeability[k]), lo = mv(j.chargeability_interval[k].low), hi = mv(j.chargeability_interval[k].high);
    std::string member = "\"chargeability\": " + shortest(m) + ", \"chargeability_interval\": [" + shortest(lo) + ", " +
                         shortest(hi) + "]";
    // The cell starts as the value with its interval, and each later case that applies overwrites
    // it whole, so the order of the cases decides what the report shows. The JSON member instead
    // grows with every case.
    char cell[96];
    std::snprintf(cell, sizeof cell, "%.4g (%.4g .. %.4g)", m, lo, hi);
    // Where constraints were given: held, at a bound, the bounds.
    const bool fixed = k < j.chargeability_fixed.size() && j.chargeability_fixed[k];
    const bool at_limit = k < j.chargeability_at_limit.size() && j.chargeability_at_limit[k];
    if (fixed) {
      member += ", \"chargeability_fixed\": true";
      std::snprintf(cell, sizeof cell, "%.4g (fixed)", m);
    }
    if (at_limit) {
      member += ", \"chargeability_at_limit\": true";
      std::snprintf(cell, sizeof cell, "%.4g (at its limit)", m);
    }
    // An upper limit of zero means no limits for this layer, and none are written.
    if (k < j.chargeability_limits.size() && j.chargeability_limits[k].high > 0)
      member += ", \"chargeability_limits\": [" + shortest(mv(j.chargeability_limits[k].low)) + ", " +
                shortest(mv(j.chargeability_limits[k].high)) + "]";
    // Where equivalence ranges were asked for: m's range, and the verdict.
    if (k < j.chargeability_range.size() && !j.chargeability_range[k].name.empty()) {
      const auto& e = j.chargeability_range[k];
      member += ", \"chargeability_range\": [" + shortest(mv(e.range.low)) + ", " + shortest(mv(e.range.high)) +
                "], \"chargeability_range_open\": [" + (e.open_low ? "true" : "false") + ", " + (e.open_high ? "true" : "false") + "]";
      // A cell that says the value is at its limit is kept, while the JSON has the range either
      // way. For m = 0.025, a range of 0.01 to 0.06 and open_high alone, the cell reads "25
      // (equiv. 10 .. 60 limit)".
      if (!at_limit)
        std::snprintf(cell, sizeof cell, "%.4g (equiv. %s%.4g .. %.4g%s)", m, e.open_low ? "limit " : "", mv(e.range.low),
                      mv(e.range.high), e.open_high ? " limit" : "");
    }
    add.layer_members.push_back(member);
    add.column.emplace_back(cell);
  }
}

}  // namespace

// Fills only the two lists the helper always needs; the optional ones stay empty, so plain values
// and intervals come out. The column's title is left to the caller.
void add_chargeabilities(result_additions& add, const std::vector<double>& ms, const std::vector<interval>& m_i) {
  joint_result j;
  j.chargeability = ms;
  j.chargeability_interval = m_i;
  add_joint_chargeabilities(add, j);
}

namespace {

result_additions additions_of(const joint_result& j, bool json) {
  result_additions add;
  add_joint_chargeabilities(add, j);
  add.after_chi2 = ", \"chi2_rhoa\": " + shortest(j.chi2_rhoa) + ", \"chi2_ip\": " + shortest(j.chi2_ip);
  if (j.chargeability_lambda > 0)
    add.after_chi2 += ", \"chargeability_lambda\": " + shortest(j.chargeability_lambda) +
                      ", \"chargeability_target_reached\": " + (j.chargeability_target_reached ? "true" : "false");
  add.column_title = "m, mV/V (68% interval)";
  char line[160];
  std::snprintf(line, sizeof line, "chi2 of the resistivity %.4g, of the chargeability %.4g (N counts both readings of each spacing)\n",
                j.chi2_rhoa, j.chi2_ip);
  // Copies the text out of the buffer, which the next case writes over.
  add.after_misfit = line;
  if (j.chargeability_lambda > 0) {
    std::snprintf(line, sizeof line, "chargeability's roughness weight %.4g, chi2 of the chargeability %s its count\n",
                  j.chargeability_lambda, j.chargeability_target_reached ? "at" : "out of reach of");
    add.after_misfit += line;
  }
  if (json) add.column_title.clear();
  return add;
}

// A station's chargeability as additions_of takes a sounding's.
joint_result sounding_of(const station_chargeability& c) {
  // Only these fields are carried over, so a station's layers show values and intervals, without
  // constraints or equivalence ranges.
  joint_result j;
  j.chargeability = c.chargeability;
  j.chargeability_interval = c.chargeability_interval;
  j.chi2_rhoa = c.chi2_rhoa, j.chi2_ip = c.chi2_ip;
  return j;
}

}  // namespace

std::string to_json(const joint_result& j) { return to_json(j.fit, additions_of(j, true)); }

std::string to_json(const joint_profile_result& r) {
  std::vector<result_additions> stations;
  // Pushed in the order of r.stations, since the additions are matched to the fit's stations by
  // index.
  for (const auto& c : r.stations) stations.push_back(additions_of(sounding_of(c), true));
  return to_json(r.fit, stations, ", \"chi2_rhoa\": " + shortest(r.chi2_rhoa) + ", \"chi2_ip\": " + shortest(r.chi2_ip));
}

std::string profile_report(const joint_profile_result& r) {
  std::string s = profile_report(r.fit);
  s += "chargeability, mV/V, of each layer (68% interval)\n";
  for (std::size_t i = 0; i < r.stations.size() && i < r.fit.stations.size(); ++i) {
    std::string line = shown(r.fit.stations[i].name, 14);
    // Pads to 15 bytes, but always by at least one space: a name of 5 bytes grows to 15, one of 20
    // to 21, so it never touches the first cell.
    line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
    // The loop binds to a data member of the temporary, which keeps the whole temporary alive
    // until the loop ends. A function returning a reference to it would not do so before C++23.
    for (const auto& cell : additions_of(sounding_of(r.stations[i]), false).column) line += cell + "   ";
    s += line + '\n';
  }
  char line[160];
  std::snprintf(line, sizeof line, "chi2 of the resistivity %.4g, of the chargeability %.4g (n counts both readings of each spacing)\n",
                r.chi2_rhoa, r.chi2_ip);
  return s + line;
}

std::string profile_csv(const joint_profile_result& r) {
  std::vector<std::vector<std::string>> cells;
  for (const auto& c : r.stations) {
    // A row is added even for a station without layers, so that cells[s] stays with station s.
    cells.emplace_back();
    // One string holds three CSV fields, each with its leading comma, to match the header's three
    // names: 0.025 within 0.02 to 0.03 gives ",25,20,30".
    for (std::size_t k = 0; k < c.chargeability.size(); ++k)
      cells.back().push_back(',' + shortest(millivolts_per_volt * c.chargeability[k]) + ',' +
                             shortest(millivolts_per_volt * c.chargeability_interval[k].low) + ',' +
                             shortest(millivolts_per_volt * c.chargeability_interval[k].high));
  }
  return profile_csv(r.fit, ",m,m_low,m_high", cells);
}

std::string human_report(const joint_result& j) { return human_report(j.fit, additions_of(j, false)); }

}  // namespace vescurve
