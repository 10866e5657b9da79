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

// Multiplying by the error undoes the weighting: residuals of 2 and 0 at errors of 0.05 give
// differences of 0.1 and 0, and so about 7.1 percent. The data must not be empty, as the mean
// divides by their count.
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

// The array is stored first because fitted_values() reads it from r in the general case. The
// layers, the general flag and the shifts must already be in r; without layers the response is all
// zeros.
void add_response(inversion_result& r, array_kind a, const std::vector<reading>& readings) {
  r.array = a;
  r.response = fitted_values(r, readings);
  for (std::size_t i = 0; i < readings.size(); ++i)
    for (const auto& s : r.shifts)
      if (readings[i].second == s.mn2) r.response[i] *= s.factor;
}

}  // namespace vescurve::stages

namespace vescurve {

// Without a model the curve is zeros, one for each spacing asked for.
std::vector<float> fitted_curve(const inversion_result& r, const std::vector<float>& ab2) {
  std::vector<float> out(ab2.size());
  if (!r.rho.empty()) appres(ym10_filter, r.rho, r.thk, ab2, out);
  return out;
}

// Segment shifts are not applied here; add_response() multiplies them in.
std::vector<double> fitted_values(const inversion_result& r, const std::vector<reading>& at) {
  std::vector<double> out(at.size());
  if (r.layers.empty()) return out;
  if (!r.general) {
    std::vector<float> ab;
    for (const auto& x : at) ab.push_back(static_cast<float>(x.spacing));
    const auto curve = fitted_curve(r, ab);
    for (std::size_t i = 0; i < at.size(); ++i) out[i] = curve[i];
    return out;
  }
  std::vector<double> rho, thk;
  for (const auto& l : r.layers) rho.push_back(l.rho);
  // The last layer has no bottom, so there is one thickness fewer than resistivities.
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) thk.push_back(r.layers[k].thk);
  std::vector<electrodes> e;
  for (const auto& x : at) e.push_back(electrodes_of(r.array, x));
  apparent_resistivity_filter(rho, thk, e, out);
  return out;
}

}  // namespace vescurve
