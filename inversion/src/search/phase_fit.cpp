// The joint fit of the magnitude and the phase of the apparent complex
// resistivity at one frequency: the resistivity fit's model as the start,
// then a damped Gauss-Newton descent over ln rho, ln h and the logistic's
// arguments of each layer's Pelton m, tau and c held.
#include "vescurve/phase_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "search/ip_fit.h"
#include "vescurve/complex_resistivity.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using stages::MatrixXd;
using stages::VectorXd;

constexpr double millirad = 1000;  // mrad in a radian
constexpr double pinned_m = 1e-6;  // an m this near 0 or 1 is at the model's limit

// The readings as the misfit takes them, in the order given; where any
// reading takes the general model every one does, as in the resistivity fit.
struct phase_data {
  array_kind array;
  std::vector<placement> at;
  std::vector<double> log_rhoa, error, phase, phase_error, tau, c;
  double frequency;
  std::size_t nl;
};

// The residuals (N of ln |rhoa*|, then N of the phase) and their Jacobian
// in q = (ln rho, ln h, w), m = logistic(w), at q.
bool residuals(const phase_data& d, const std::vector<double>& q, VectorXd& r, MatrixXd* J, double* chi2_rhoa = nullptr,
               double* chi2_ip = nullptr, std::vector<double>* magnitude_out = nullptr, std::vector<double>* phase_out = nullptr) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, nq = np + nl, n = d.at.size(), nc = pelton_parameters(nl);
  std::vector<double> rho(nl), thk(nl - 1), m(nl);
  for (std::size_t k = 0; k < nl; ++k) rho[k] = portable::exp(q[k]), m[k] = stages::logistic(q[np + k]);
  for (std::size_t k = 0; k + 1 < nl; ++k) thk[k] = portable::exp(q[nl + k]);
  const pelton_layers p{m, d.tau, d.c};
  if (!validate_earth(rho, thk) || !validate_pelton(p, nl, d.frequency)) return false;
  std::vector<std::complex<double>> z(n), jac(n * nc);
  complex_resistivity_jacobian(d.array, d.at, rho, thk, p, d.frequency, z, jac);
  r.resize(static_cast<Eigen::Index>(2 * n));
  if (J) J->setZero(static_cast<Eigen::Index>(2 * n), static_cast<Eigen::Index>(nq));
  std::vector<double> mag(n), phase(n);
  double c1 = 0, c2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mag[i] = magnitude(z[i]), phase[i] = phase_mrad(z[i]);
    if (!(mag[i] > 0) || !std::isfinite(mag[i]) || !std::isfinite(phase[i])) return false;
    const auto ri = static_cast<Eigen::Index>(i), rp = static_cast<Eigen::Index>(n + i);
    r[ri] = (portable::log(mag[i]) - d.log_rhoa[i]) / d.error[i];
    r[rp] = (phase[i] - d.phase[i]) / d.phase_error[i];
    c1 += r[ri] * r[ri];
    c2 += r[rp] * r[rp];
    if (!J) continue;
    // d ln rhoa* = d ln |rhoa*| + i d arg rhoa*, the phase -1000 arg; the
    // Jacobian's columns in ln rho, ln h and m are q's, m through the logistic.
    const auto row = [&](std::size_t k, double chain) {
      const std::complex<double> g = jac[i * nc + k] * chain;
      (*J)(ri, static_cast<Eigen::Index>(k)) = g.real() / d.error[i];
      (*J)(rp, static_cast<Eigen::Index>(k)) = -millirad * g.imag() / d.phase_error[i];
    };
    for (std::size_t k = 0; k < np; ++k) row(k, 1);
    for (std::size_t k = 0; k < nl; ++k) row(np + k, m[k] * (1 - m[k]));
  }
  if (chi2_rhoa) *chi2_rhoa = c1;
  if (chi2_ip) *chi2_ip = c2;
  if (magnitude_out) *magnitude_out = mag;
  if (phase_out) *phase_out = phase;
  return true;
}

// The layers' tau or c: the one value every layer shares, or one a layer.
std::vector<double> per_layer(const std::vector<double>& v, std::size_t nl) {
  return v.size() == 1 ? std::vector<double>(nl, v[0]) : v;
}

// The joint fit of o.layers layers.
expected<phase_result> phase_fit(const std::vector<reading>& data, const phase_readings& pr, const invert_options& o) {
  auto dc = invert(data, o);  // the magnitudes alone: the layered start
  if (!dc) return dc.failure();
  const auto obs = stages::observations(data, o.array, false, std::nullopt);
  if (!obs) return obs.failure();
  const bool general = stages::general_of(*obs);

  const auto nl = static_cast<std::size_t>(o.layers), np = 2 * nl - 1, nq = np + nl, n = data.size();
  phase_data d{o.array, {}, {}, {}, pr.phase, {}, per_layer(pr.tau, nl), per_layer(pr.c, nl), pr.frequency, nl};
  std::vector<double> target;
  for (std::size_t i = 0; i < n; ++i) {
    const reading& r = data[i];
    placement p = r.where();
    if (general && is_ideal(o.array, p)) p.second = p.spacing * ideal_mn2_ratio;
    d.at.push_back(p);
    d.log_rhoa.push_back(portable::log(r.rhoa));
    d.error.push_back(r.error);
    d.phase_error.push_back(pr.phase_error.empty() ? pr.fallback_error : pr.phase_error[i]);
    target.push_back(d.phase[i] / d.phase_error[i]);
  }
  const stages::ip_residuals f = [&d](const std::vector<double>& q, VectorXd& r, MatrixXd* J) { return residuals(d, q, r, J); };
  std::vector<double> q(nq);
  for (std::size_t k = 0; k < nl; ++k) q[k] = portable::log(dc->layers[k].rho);
  for (std::size_t k = 0; k + 1 < nl; ++k) q[nl + k] = portable::log(dc->layers[k].thk);
  const auto m0 = stages::small_m_start(f, q, nl, target);
  for (std::size_t k = 0; k < nl; ++k) q[np + k] = stages::logit(m0[k]);

  VectorXd r;
  MatrixXd J;
  if (!residuals(d, q, r, &J)) return fault("the resistivity fit's model gives no complex resistivity curve");
  const int iterations = stages::descend(f, q, r, J, o.max_evaluations);

  phase_result out;
  std::vector<double> mag;
  residuals(d, q, r, &J, &out.chi2_rhoa, &out.chi2_ip, &mag, &out.phase_response);
  const double scale2 = stages::noise_scale2(out.chi2_rhoa + out.chi2_ip, static_cast<double>(2 * n - nq));
  const MatrixXd C = scale2 * stages::covariance_of(J);
  stages::joint_layers(out.fit, std::move(*dc), *obs, o, q, C, out.chi2_rhoa, out.chi2_ip, scale2, iterations,
                       std::move(mag), d.log_rhoa);
  stages::chargeabilities(q, C, nl, out.chargeability, out.chargeability_interval);
  out.tau = d.tau, out.c = d.c, out.frequency = pr.frequency;
  // An m at either end of [0, 1) is the model's limit, not a fit: its
  // interval says nothing, and the note says why.
  for (std::size_t k = 0; k < nl; ++k) {
    const double mk = out.chargeability[k];
    if (mk < pinned_m || mk > 1 - pinned_m)
      out.fit.notes.push_back("layer " + std::to_string(k + 1) + "'s m went to " + (mk < pinned_m ? "0" : "1") +
                              ", the Pelton model's limit: the phases ask for " +
                              (mk < pinned_m ? "less (negative phases are coupling or noise)" : "more than it gives at this tau and c"));
  }
  return out;
}

error phase_fault(const char* field, std::string what, std::size_t line = 0) {
  error e = fault_in(fault_kind::value, field, std::move(what));
  e.line = line;
  return e;
}

// What the readings, the phases and tau and c must be, for nl layers (0: the automatic count).
status check(const std::vector<reading>& data, const phase_readings& p, const invert_options& o) {
  if (o.smooth || o.segment_shift || !o.constraints.empty() || o.equivalence)
    return fault("the joint fit of the phase takes a layer count (--layers N or auto) alone, without the smooth "
                 "model, segment shifts, constraints or equivalence ranges");
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i].at) return fault("the joint fit of the phase takes readings by the array's spacings, not electrodes by position");
    if (data[i].ma_error > 0)
      return fault(fault_kind::reading, "reading " + std::to_string(i + 1) + " carries chargeability in time beside the phase: give one", i + 1);
  }
  if (p.phase.size() != data.size())
    return phase_fault("phase", std::to_string(data.size()) + " readings need " + std::to_string(data.size()) +
                                    " phases, not " + std::to_string(p.phase.size()));
  if (!p.phase_error.empty() && p.phase_error.size() != data.size())
    return phase_fault("phase_error", std::to_string(data.size()) + " readings need " + std::to_string(data.size()) +
                                          " phase errors, not " + std::to_string(p.phase_error.size()));
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!std::isfinite(p.phase[i])) return phase_fault("phase", "the phase of reading " + std::to_string(i + 1) + " is not finite", i + 1);
    if (!p.phase_error.empty() && !(p.phase_error[i] > 0 && std::isfinite(p.phase_error[i])))
      return phase_fault("phase_error", "the phase error of reading " + std::to_string(i + 1) + " must be positive and finite", i + 1);
  }
  if (!(p.fallback_error > 0 && std::isfinite(p.fallback_error)))
    return phase_fault("phase_error", "the phase error must be positive and finite");
  const auto nl = static_cast<std::size_t>(o.layers);
  for (const auto& [v, field] : {std::pair{&p.tau, "tau"}, {&p.c, "c"}})
    if (!(v->size() == 1 || (nl > 0 && v->size() == nl)))
      return phase_fault(field, std::string(field) + " takes one value for every layer" +
                                    (nl > 0 ? " or one a layer (" + std::to_string(nl) + ")" : std::string(" with the automatic count")) +
                                    ", not " + std::to_string(v->size()));
  const std::size_t layers = std::max<std::size_t>(nl, 1);
  const std::vector<double> zeros(layers, 0.0), tau = per_layer(p.tau, layers), c = per_layer(p.c, layers);
  return validate_pelton({zeros, tau, c}, layers, p.frequency);
}

}  // namespace

expected<phase_result> invert_with_phase(const std::vector<reading>& data, const phase_readings& p, const invert_options& o) {
  if (auto e = check(data, p, o); !e) return e.failure();
  if (o.layers > 0) {
    const std::size_t parameters = 3 * static_cast<std::size_t>(o.layers) - 1;
    if (2 * data.size() <= parameters)
      return fault(std::to_string(data.size()) + " readings with a phase leave no degree of freedom beside the " +
                   std::to_string(parameters) + " parameters of " + std::to_string(o.layers) + " layers");
    return phase_fit(data, p, o);
  }
  return stages::by_bic<phase_result>(data.size(), [&](int nl) {
    invert_options on = o;
    on.layers = nl;
    return phase_fit(data, p, on);
  });
}

}  // namespace vescurve
