// The joint fit of resistivity, thickness and chargeability: the
// resistivity fit's model as the start, then a damped Gauss-Newton descent
// over ln rho, ln h and the logistic's arguments of m.
#include "vescurve/joint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/result.h"
#include "search/ip_fit.h"
#include "search/search.h"
#include "vescurve/chargeability.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using stages::MatrixXd;
using stages::VectorXd;

// The readings as the joint misfit takes them, in the order given.  Where
// any reading takes the general model every one does, as in the resistivity
// fit: an ideal reading then stands at the general model's ideal geometry.
struct joint_data {
  array_kind array;
  std::vector<placement> at;
  std::vector<double> log_rhoa, error, ma, ma_error;
  std::size_t nl;
};

// The residuals (N of ln rhoa, then N of m_a) and their Jacobian in q =
// (ln rho, ln h, w), m = logistic(w), at q; false where the model gives no
// curve.
bool residuals(const joint_data& d, const std::vector<double>& q, VectorXd& r, MatrixXd* J, double* chi2_rhoa = nullptr,
               double* chi2_ip = nullptr, std::vector<double>* rhoa = nullptr, std::vector<double>* ma = nullptr) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, nq = np + nl, n = d.at.size();
  std::vector<double> rho(nl), thk(nl - 1), m(nl);
  for (std::size_t k = 0; k < nl; ++k) rho[k] = portable::exp(q[k]), m[k] = stages::logistic(q[np + k]);
  for (std::size_t k = 0; k + 1 < nl; ++k) thk[k] = portable::exp(q[nl + k]);
  if (!validate_earth(rho, thk) || !validate_chargeability(rho, m)) return false;
  std::vector<double> a(n), b(n), jm(n * nq), ja(n * np);
  apparent_chargeability_jacobian(d.array, d.at, rho, thk, m, b, jm, a, ja);
  r.resize(static_cast<Eigen::Index>(2 * n));
  if (J) J->setZero(static_cast<Eigen::Index>(2 * n), static_cast<Eigen::Index>(nq));
  double c1 = 0, c2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a[i] > 0) || !std::isfinite(a[i]) || !std::isfinite(b[i])) return false;
    const auto ri = static_cast<Eigen::Index>(i), rm = static_cast<Eigen::Index>(n + i);
    r[ri] = (portable::log(a[i]) - d.log_rhoa[i]) / d.error[i];
    r[rm] = (b[i] - d.ma[i]) / d.ma_error[i];
    c1 += r[ri] * r[ri];
    c2 += r[rm] * r[rm];
    if (!J) continue;
    for (std::size_t k = 0; k < np; ++k) {
      (*J)(ri, static_cast<Eigen::Index>(k)) = ja[i * np + k] / d.error[i];
      (*J)(rm, static_cast<Eigen::Index>(k)) = jm[i * nq + k] / d.ma_error[i];
    }
    for (std::size_t k = 0; k < nl; ++k)
      (*J)(rm, static_cast<Eigen::Index>(np + k)) = jm[i * nq + np + k] * m[k] * (1 - m[k]) / d.ma_error[i];
  }
  if (chi2_rhoa) *chi2_rhoa = c1;
  if (chi2_ip) *chi2_ip = c2;
  if (rhoa) *rhoa = a;
  if (ma) *ma = b;
  return true;
}

}  // namespace

namespace {

std::size_t joint_parameters(int nl) { return 3 * static_cast<std::size_t>(nl) - 1; }

// The joint fit of nl layers (o.layers).
expected<joint_result> joint_fit(const std::vector<reading>& data, const invert_options& o) {
  for (const auto& r : data)
    if (r.at) return fault("the joint fit of chargeability takes readings by the array's spacings, not electrodes by position");
  // The resistivity fit of the same readings, their chargeability aside.
  std::vector<reading> resistivity = data;
  for (auto& r : resistivity) r.ma = 0, r.ma_error = 0;
  auto dc = invert(resistivity, o);
  if (!dc) return dc.failure();
  const auto obs = stages::observations(data, o.array, false, std::nullopt);
  if (!obs) return obs.failure();
  const bool general = stages::general_of(*obs);

  const auto nl = static_cast<std::size_t>(o.layers), np = 2 * nl - 1, nq = np + nl, n = data.size();
  joint_data d{o.array, {}, {}, {}, {}, {}, nl};
  for (const auto& r : data) {
    placement p = r.where();
    if (general && is_ideal(o.array, p)) p.second = p.spacing * ideal_mn2_ratio;
    d.at.push_back(p);
    d.log_rhoa.push_back(portable::log(r.rhoa));
    d.error.push_back(r.error);
    d.ma.push_back(r.ma);
    d.ma_error.push_back(r.ma_error);
  }
  std::vector<double> q(nq);
  for (std::size_t k = 0; k < nl; ++k) q[k] = portable::log(dc->layers[k].rho);
  for (std::size_t k = 0; k + 1 < nl; ++k) q[nl + k] = portable::log(dc->layers[k].thk);
  std::vector<double> target;
  for (std::size_t i = 0; i < n; ++i) target.push_back(d.ma[i] / d.ma_error[i]);
  const stages::ip_residuals f = [&d](const std::vector<double>& x, VectorXd& r, MatrixXd* J) { return residuals(d, x, r, J); };
  const auto m0 = stages::small_m_start(f, q, nl, target);
  for (std::size_t k = 0; k < nl; ++k) q[np + k] = stages::logit(m0[k]);

  // Levenberg-Marquardt in q: the step solves (J^T J + mu diag) dq = -J^T r.
  VectorXd r;
  MatrixXd J;
  if (!residuals(d, q, r, &J)) return fault("the resistivity fit's model gives no chargeability curve");
  const int iterations = stages::descend(f, q, r, J, o.max_evaluations);

  joint_result out;
  std::vector<double> rhoa, ma;
  residuals(d, q, r, &J, &out.chi2_rhoa, &out.chi2_ip, &rhoa, &ma);
  // The intervals take the errors times the noise the misfit shows.
  const double scale2 = stages::noise_scale2(out.chi2_rhoa + out.chi2_ip, static_cast<double>(2 * n - nq));
  const MatrixXd C = scale2 * stages::covariance_of(J);
  // The layers, their derived quantities and intervals as the resistivity
  // fit gives them, from the joint covariance's block in ln rho and ln h.
  stages::joint_layers(out.fit, std::move(*dc), *obs, o, q, C, out.chi2_rhoa, out.chi2_ip, scale2, iterations,
                       std::move(rhoa), d.log_rhoa);
  stages::chargeabilities(q, C, nl, out.chargeability, out.chargeability_interval);
  out.ma_response = ma;
  return out;
}

}  // namespace

expected<joint_misfit> joint_misfit_of(array_kind a, const std::vector<reading>& data, const std::vector<double>& rho,
                                       const std::vector<double>& thk, const std::vector<double>& m) {
  auto dc = misfit_of(a, data, rho, thk);
  if (!dc) return dc.failure();
  if (auto e = validate_chargeability(rho, m); !e) return e.failure();
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!(data[i].ma_error > 0))
      return fault(fault_kind::reading, "reading " + std::to_string(i + 1) + " carries no apparent chargeability", i + 1);
  bool general = false;
  for (const auto& r : data) {
    if (r.at) return fault("the joint fit of chargeability takes readings by the array's spacings, not electrodes by position");
    general = general || !ideal_reading(a, r);
  }
  std::vector<placement> at;
  for (const auto& r : data) {
    placement p = r.where();
    if (general && is_ideal(a, p)) p.second = p.spacing * ideal_mn2_ratio;
    at.push_back(p);
  }
  joint_misfit out{std::move(*dc), 0, std::vector<double>(data.size()), {}};
  apparent_chargeability_curve(a, at, rho, thk, m, out.ma_response);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double v = out.ma_response[i];
    const double res = std::isfinite(v) ? (v - data[i].ma) / data[i].ma_error : std::numeric_limits<double>::infinity();
    out.ma_residuals.push_back(res);
    out.chi2_ip += res * res;
  }
  return out;
}

expected<joint_result> invert_with_chargeability(const std::vector<reading>& data, const invert_options& o) {
  if (o.smooth || o.segment_shift || !o.constraints.empty() || o.equivalence)
    return fault("the joint fit of chargeability takes a layer count (--layers N or auto) alone, without the smooth "
                 "model, segment shifts, constraints or equivalence ranges");
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!(data[i].ma_error > 0) || !(std::fabs(data[i].ma) < 1))
      return fault(fault_kind::reading, "reading " + std::to_string(i + 1) + " carries no apparent chargeability", i + 1);
  const std::size_t rows = 2 * data.size();
  if (o.layers > 0) {
    if (rows <= joint_parameters(o.layers))
      return fault(std::to_string(data.size()) + " readings with chargeability leave no degree of freedom beside the " +
                   std::to_string(joint_parameters(o.layers)) + " parameters of " + std::to_string(o.layers) + " layers");
    return joint_fit(data, o);
  }
  // Automatic: every count the readings allow, chosen by BIC, each layer's
  // m a parameter beside its rho and h; the misfits take the errors times
  // the least noise scale over the counts, as the resistivity fit's do.
  return stages::by_bic<joint_result>(data.size(), [&](int nl) {
    invert_options on = o;
    on.layers = nl;
    return joint_fit(data, on);
  });
}

}  // namespace vescurve
