// The joint fit's result as JSON and as a table: the layered result's,
// with each layer's chargeability and the misfit's two parts.
#include <cmath>
#include <string>

#include "output/additions.h"
#include "vescurve/chargeability.h"
#include "vescurve/formats.h"
#include "vescurve/joint.h"

namespace vescurve {

void add_chargeabilities(result_additions& add, const std::vector<double>& ms, const std::vector<interval>& m_i) {
  const auto mv = [](double m) { return millivolts_per_volt * m; };
  for (std::size_t k = 0; k < ms.size(); ++k) {
    const double m = mv(ms[k]), lo = mv(m_i[k].low), hi = mv(m_i[k].high);
    add.layer_members.push_back("\"chargeability\": " + shortest(m) + ", \"chargeability_interval\": [" + shortest(lo) +
                                ", " + shortest(hi) + "]");
    char cell[96];
    std::snprintf(cell, sizeof cell, "%.4g (%.4g .. %.4g)", m, lo, hi);
    add.column.emplace_back(cell);
  }
}

namespace {

result_additions additions_of(const joint_result& j, bool json) {
  result_additions add;
  add_chargeabilities(add, j.chargeability, j.chargeability_interval);
  add.after_chi2 = ", \"chi2_rhoa\": " + shortest(j.chi2_rhoa) + ", \"chi2_ip\": " + shortest(j.chi2_ip);
  add.column_title = "m, mV/V (68% interval)";
  char line[160];
  std::snprintf(line, sizeof line, "chi2 of the resistivity %.4g, of the chargeability %.4g (N counts both readings of each spacing)\n",
                j.chi2_rhoa, j.chi2_ip);
  add.after_misfit = line;
  if (json) add.column_title.clear();
  return add;
}

}  // namespace

std::string to_json(const joint_result& j) { return to_json(j.fit, additions_of(j, true)); }

std::string human_report(const joint_result& j) { return human_report(j.fit, additions_of(j, false)); }

}  // namespace vescurve
