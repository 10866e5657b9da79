// What the joint fits of resistivity and induced polarisation share: the
// parameters q = (ln rho, ln h, w) with each layer's m = logistic(w), the
// small-m start, the damped Gauss-Newton descent, the covariance, and the
// layered result from the joint model.
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "fit/fit.h"
#include "search/search.h"
#include "vescurve/inversion.h"

namespace vescurve::stages {

// The residuals (N of the resistivity, then N of the polarisation) and,
// when J is given, their Jacobian in q, at q; false where the model gives
// no curve.
using ip_residuals = std::function<bool(const std::vector<double>& q, VectorXd& r, MatrixXd* J)>;

double logit(double m);

// The start of m: the polarisation rows' Jacobian in m at m near 0 (the
// small-m limit, where the model's polarisation is linear in m and near 0)
// solved in weighted least squares for target (each reading's datum over
// its error), each m kept within [0.001, 0.9]; 0.01 each where the model
// gives no curve.  q holds the layered start; its w are passed over.
std::vector<double> small_m_start(const ip_residuals& f, std::vector<double> q, std::size_t nl,
                                  const std::vector<double>& target);

// Levenberg-Marquardt in q from q, r and J (f's at q): the step solves
// (J^T J + mu diag) dq = -J^T r, each component within +-2, until chi2
// settles or no step lowers it; at most max_steps steps.  The steps taken.
int descend(const ip_residuals& f, std::vector<double>& q, VectorXd& r, MatrixXd& J, int max_steps,
            double tolerance = 1e-10);

// (J^T J)^-1 by its singular values, those below 1e-14 of the largest
// counted as unbounded.
MatrixXd covariance_of(const MatrixXd& J);

// The layered result from the joint fit: the resistivity fit dc (of the
// same readings alone) with the model of q, its intervals from C's block in
// ln rho and ln h, chi2 = chi2_rhoa + chi2_ip over 2 N rows, the noise
// scale sqrt(scale2), the response and the rms against log_rhoa; iterations
// added to dc's.
void joint_layers(inversion_result& x, inversion_result&& dc, const std::vector<obs>& data, const invert_options& o,
                  const std::vector<double>& q, const MatrixXd& C, double chi2_rhoa, double chi2_ip, double scale2,
                  int iterations, std::vector<double> response, const std::vector<double>& log_rhoa);

// Each layer's m and its 68% interval from q's w and C's diagonal.
void chargeabilities(const std::vector<double>& q, const MatrixXd& C, std::size_t nl, std::vector<double>& m,
                     std::vector<interval>& m_i);

// The count by BIC over 2 N rows of the fits of each count from 1 to
// max_auto_layers (fit_of(nl) an expected result with .fit, fitted where
// 2 N exceeds 3 nl - 1), the misfits taking the least noise scale over the
// counts; the chosen fit with its candidates.
template <class Result, class Fit>
expected<Result> by_bic(std::size_t n, Fit fit_of) {
  const auto parameters = [](int nl) { return 3 * static_cast<std::size_t>(nl) - 1; };
  const std::size_t rows = 2 * n;
  std::vector<candidate> tried;
  std::vector<Result> fits;
  for (int nl = 1; nl <= max_auto_layers; ++nl) {
    if (rows <= parameters(nl)) {
      tried.push_back({nl, 0, 0, false});
      continue;
    }
    auto f = fit_of(nl);
    if (!f) return f.failure();
    tried.push_back({nl, f->fit.chi2, 0, true});
    fits.push_back(std::move(*f));
  }
  if (fits.empty()) return fault("too few readings for any layer count");
  double least = std::numeric_limits<double>::infinity(), least_dof = 1;
  for (const auto& c : tried) {
    const double dof = static_cast<double>(rows - parameters(c.layers));
    if (c.fitted && c.chi2 / dof < least) least = c.chi2 / dof, least_dof = dof;
  }
  const double scale2 = noise_scale2(least * least_dof, least_dof);
  double best = std::numeric_limits<double>::infinity();
  std::size_t chosen = 0, f = 0;
  for (auto& c : tried) {
    if (!c.fitted) continue;
    c.bic = c.chi2 / scale2 + static_cast<double>(parameters(c.layers)) * portable::log(static_cast<double>(rows));
    if (c.bic < best) best = c.bic, chosen = f;
    ++f;
  }
  Result r = std::move(fits[chosen]);
  r.fit.candidates = tried;
  return r;
}

}  // namespace vescurve::stages
