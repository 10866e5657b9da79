// The misfit of a given model (vescurve/misfit.h).
#include "vescurve/misfit.h"

#include <cmath>
#include <limits>

#include "fit/result.h"
#include "vescurve/earth.h"
#include "vescurve/portable_math.h"

namespace vescurve {

expected<model_misfit> misfit_of(array_kind a, const std::vector<reading>& data, const std::vector<double>& rho,
                                 const std::vector<double>& thk, const std::vector<segment_shift_estimate>& shifts) {
  if (auto e = validate_earth(rho, thk); !e) return e.failure();
  if (data.empty()) return fault(fault_kind::reading, "no readings");
  if (auto e = validate(a, data); !e) return e.failure();
  // The model as a result holds it, so that its values come by the path a fit's do.
  inversion_result r;
  for (std::size_t k = 0; k < rho.size(); ++k) {
    layer_estimate l{};
    l.rho = rho[k];
    if (k < thk.size()) l.thk = thk[k];
    r.layers.push_back(l);
    r.rho.push_back(static_cast<float>(rho[k]));
    if (k < thk.size()) r.thk.push_back(static_cast<float>(thk[k]));
  }
  for (const auto& x : data) r.general = r.general || !ideal_reading(a, x);
  r.shifts = shifts;
  stages::add_response(r, a, data);
  model_misfit m;
  m.n = data.size();
  m.response = r.response;
  double ss = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double v = m.response[i];
    // A model with no curve at a reading misfits it without bound.
    const double res = v > 0 && std::isfinite(v) ? (portable::log(v) - portable::log(data[i].rhoa)) / data[i].error
                                                 : std::numeric_limits<double>::infinity();
    m.residuals.push_back(res);
    m.chi2 += res * res;
    const double d = res * data[i].error;
    ss += d * d;
  }
  m.chi2_per_n = m.chi2 / static_cast<double>(m.n);
  m.rms_percent = 100.0 * std::sqrt(ss / static_cast<double>(m.n));
  return m;
}

}  // namespace vescurve
