// The phase fit's result as JSON and as a table: the layered result's,
// with each layer's chargeability, tau and c, the frequency and the
// misfit's two parts.
#include <cstdio>
#include <string>

#include "output/additions.h"
#include "vescurve/formats.h"
#include "vescurve/phase_fit.h"

namespace vescurve {

namespace {

result_additions additions_of(const phase_result& j, bool json) {
  result_additions add;
  add_chargeabilities(add, j.chargeability, j.chargeability_interval);
  for (std::size_t k = 0; k < j.tau.size(); ++k)
    add.layer_members[k] += ", \"tau\": " + shortest(j.tau[k]) + ", \"c\": " + shortest(j.c[k]);
  add.after_chi2 = ", \"frequency\": " + shortest(j.frequency) + ", \"chi2_rhoa\": " + shortest(j.chi2_rhoa) +
                   ", \"chi2_ip\": " + shortest(j.chi2_ip);
  add.column_title = "Pelton m, mV/V (68% interval)";
  char line[200];
  std::snprintf(line, sizeof line,
                "at %.6g Hz: chi2 of |rhoa*| %.4g, of the phase %.4g (N counts both readings of each spacing)\n",
                j.frequency, j.chi2_rhoa, j.chi2_ip);
  add.after_misfit = line;
  // tau and c, held as given: the m above are the Pelton model's at them.
  const auto held = [](const std::vector<double>& v) {
    std::string s;
    for (const double x : v) s += (s.empty() ? "" : ", ") + shortest(x);
    return s;
  };
  add.after_misfit += "each layer's m at the Pelton tau " + held(j.tau) + " s and c " + held(j.c) + ", held\n";
  if (json) add.column_title.clear();
  return add;
}

}  // namespace

std::string to_json(const phase_result& j) { return to_json(j.fit, additions_of(j, true)); }

std::string human_report(const phase_result& j) { return human_report(j.fit, additions_of(j, false)); }

}  // namespace vescurve
