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

double logit(double m) { return portable::log(m / (1 - m)); }

// The start of m: the small-m limit m_a = sum m_k d ln rhoa / d ln rho_k at
// the resistivity model, solved in weighted least squares, each m kept
// within [0.001, 0.9].
std::vector<double> chargeability_start(const joint_data& d, const std::vector<double>& q) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, n = d.at.size();
  std::vector<double> x = q;
  for (std::size_t k = 0; k < nl; ++k) x[np + k] = -30;  // m near 0: the Jacobian is the small-m limit's
  VectorXd r;
  MatrixXd J;
  std::vector<double> out(nl, 0.01);
  if (!residuals(d, x, r, &J)) return out;
  MatrixXd A(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(nl));
  VectorXd y(static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto ii = static_cast<Eigen::Index>(i);
    const double m0 = stages::logistic(-30.0);
    for (std::size_t k = 0; k < nl; ++k)
      A(ii, static_cast<Eigen::Index>(k)) = J(static_cast<Eigen::Index>(n + i), static_cast<Eigen::Index>(np + k)) / (m0 * (1 - m0));
    y[ii] = d.ma[i] / d.ma_error[i];
  }
  const VectorXd s = A.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(y);
  for (std::size_t k = 0; k < nl; ++k) out[k] = std::clamp(s[static_cast<Eigen::Index>(k)], 0.001, 0.9);
  return out;
}

// (J^T J)^-1 by its singular values, those below 1e-14 of the largest
// counted as unbounded.
MatrixXd covariance_of(const MatrixXd& J) {
  const MatrixXd A = J.transpose() * J;
  const auto nq = A.rows();
  MatrixXd C = MatrixXd::Zero(nq, nq);
  if (!A.allFinite()) return C.setConstant(std::numeric_limits<double>::infinity());
  Eigen::JacobiSVD<MatrixXd> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const VectorXd s = svd.singularValues();
  const MatrixXd& V = svd.matrixV();
  for (Eigen::Index a = 0; a < nq; ++a)
    for (Eigen::Index b = 0; b < nq; ++b) {
      double c = 0;
      for (Eigen::Index i = 0; i < s.size(); ++i) {
        const double vv = V(a, i) * V(b, i);
        if (vv != 0) c += vv * (s[i] > 1e-14 * s[0] ? 1.0 / s[i] : std::numeric_limits<double>::infinity());
      }
      C(a, b) = c;
    }
  return C;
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
  const auto m0 = chargeability_start(d, q);
  for (std::size_t k = 0; k < nl; ++k) q[np + k] = logit(m0[k]);

  // Levenberg-Marquardt in q: the step solves (J^T J + mu diag) dq = -J^T r.
  VectorXd r;
  MatrixXd J;
  if (!residuals(d, q, r, &J)) return fault("the resistivity fit's model gives no chargeability curve");
  double chi2 = r.squaredNorm(), mu = 1e-3;
  int iterations = 0;  // steps taken
  for (bool settled = false; !settled && iterations < o.max_evaluations;) {
    const MatrixXd A = J.transpose() * J;
    const VectorXd g = J.transpose() * r;
    bool stepped = false;
    for (int tries = 0; tries < 30 && !stepped; ++tries) {
      MatrixXd D = A;
      for (Eigen::Index k = 0; k < D.rows(); ++k) D(k, k) += mu * std::max(A(k, k), 1e-12);
      const VectorXd dq = D.ldlt().solve(-g);
      std::vector<double> trial = q;
      for (std::size_t k = 0; k < nq; ++k) trial[k] += std::clamp(dq[static_cast<Eigen::Index>(k)], -2.0, 2.0);
      VectorXd rt;
      MatrixXd Jt;
      if (dq.allFinite() && residuals(d, trial, rt, &Jt) && rt.squaredNorm() < chi2) {
        const double before = chi2;
        q = trial, r = rt, J = Jt, chi2 = rt.squaredNorm();
        mu = std::max(mu / 3, 1e-12);
        stepped = true;
        ++iterations;
        settled = before - chi2 <= 1e-10 * before;
      } else {
        mu *= 4;
      }
    }
    if (!stepped) break;
  }

  joint_result out;
  std::vector<double> rhoa, ma;
  residuals(d, q, r, &J, &out.chi2_rhoa, &out.chi2_ip, &rhoa, &ma);
  // The intervals take the errors times the noise the misfit shows.
  const double scale2 = stages::noise_scale2(out.chi2_rhoa + out.chi2_ip, static_cast<double>(2 * n - nq));
  const MatrixXd C = scale2 * covariance_of(J);
  // The layers, their derived quantities and intervals as the resistivity
  // fit gives them, from the joint covariance's block in ln rho and ln h.
  inversion_result& x = out.fit;
  x = std::move(*dc);
  stages::problem p = stages::make_problem(*obs, o, o.layers, false, std::vector<double>(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np)));
  p.x.assign(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np));
  stages::estimates(p, C.topLeftCorner(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(np)), x);
  for (std::size_t k = 0; k < nl; ++k) x.rho[k] = static_cast<float>(portable::exp(q[k]));
  for (std::size_t k = 0; k + 1 < nl; ++k) x.thk[k] = static_cast<float>(portable::exp(q[nl + k]));
  x.chi2 = out.chi2_rhoa + out.chi2_ip;
  x.n = 2 * n;
  x.noise_scale = std::sqrt(scale2);
  x.intervals_scaled = scale2 > 1;
  x.at_limit.clear();
  x.response = rhoa;
  double ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = portable::log(rhoa[i]) - d.log_rhoa[i];
    ss += e * e;
  }
  x.rms_percent = 100 * std::sqrt(ss / static_cast<double>(n));
  x.iterations += iterations;
  for (std::size_t k = 0; k < nl; ++k) {
    const double w = q[np + k], sd = std::sqrt(std::max(C(static_cast<Eigen::Index>(np + k), static_cast<Eigen::Index>(np + k)), 0.0));
    out.chargeability.push_back(stages::logistic(w));
    out.chargeability_interval.push_back({stages::logistic(w - sd), stages::logistic(w + sd)});
  }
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
  std::vector<candidate> tried;
  std::vector<joint_result> fits;
  for (int nl = 1; nl <= max_auto_layers; ++nl) {
    if (rows <= joint_parameters(nl)) {
      tried.push_back({nl, 0, 0, false});
      continue;
    }
    invert_options on = o;
    on.layers = nl;
    auto f = joint_fit(data, on);
    if (!f) return f.failure();
    tried.push_back({nl, f->fit.chi2, 0, true});
    fits.push_back(std::move(*f));
  }
  if (fits.empty()) return fault("too few readings for any layer count");
  double scale2 = 1;
  {
    double least = std::numeric_limits<double>::infinity(), least_dof = 1;
    for (const auto& c : tried) {
      const double dof = static_cast<double>(rows - joint_parameters(c.layers));
      if (c.fitted && c.chi2 / dof < least) least = c.chi2 / dof, least_dof = dof;
    }
    scale2 = stages::noise_scale2(least * least_dof, least_dof);
  }
  double best = std::numeric_limits<double>::infinity();
  std::size_t chosen = 0, f = 0;
  for (auto& c : tried) {
    if (!c.fitted) continue;
    c.bic = c.chi2 / scale2 + static_cast<double>(joint_parameters(c.layers)) * portable::log(static_cast<double>(rows));
    if (c.bic < best) best = c.bic, chosen = f;
    ++f;
  }
  joint_result r = std::move(fits[chosen]);
  r.fit.candidates = tried;
  return r;
}

}  // namespace vescurve
