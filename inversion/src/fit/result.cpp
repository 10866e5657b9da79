// What every fitted result shares (result.h).
#include "fit/result.h"

#include <cmath>
#include <utility>

namespace vescurve::stages {

void describe_model(const problem& p, inversion_result& r) {
  p.model(r.rho, r.thk);
  r.n = p.data.size();
  r.general = p.general;
}

double rms_percent(const std::vector<obs>& data, const VectorXd& res) {
  double ss = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double d = res[static_cast<Eigen::Index>(i)] * data[i].error;
    ss += d * d;
  }
  return 100.0 * std::sqrt(ss / static_cast<double>(data.size()));
}

void describe_stop(inversion_result& r, int iterations, stop_status stop) {
  r.iterations = iterations;
  r.stop = stop;
  r.converged = converged(stop);
  r.reason = words(stop);
}

void add_response(inversion_result& r, array_kind a, const std::vector<reading>& readings) {
  r.array = a;
  r.response = fitted_values(r, readings);
  for (std::size_t i = 0; i < readings.size(); ++i)
    for (const auto& s : r.shifts)
      if (readings[i].second == s.mn2) r.response[i] *= s.factor;
}

}  // namespace vescurve::stages
