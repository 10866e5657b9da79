// The joint fits' shared parts: the small-m start, the descent, the
// covariance and the layered result.
#include "search/ip_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fit/result.h"

namespace vescurve::stages {

// Inverse of logistic, finite only for m strictly between 0 and 1: m = 0.9 gives ln 9, about
// 2.197.
double logit(double m) { return portable::log(m / (1 - m)); }

std::vector<double> small_m_start(const ip_residuals& f, std::vector<double> q, std::size_t nl,
                                  const std::vector<double>& target) {
  const std::size_t np = 2 * nl - 1, n = target.size();
  for (std::size_t k = 0; k < nl; ++k) q[np + k] = -30;  // m near 0: the Jacobian is the small-m limit's
  VectorXd r;
  MatrixXd J;
  std::vector<double> out(nl, 0.01);
  // With no curve there is nothing to solve, so the flat 0.01 start stands.
  if (!f(q, r, &J)) return out;
  MatrixXd A(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(nl));
  VectorXd y(static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto ii = static_cast<Eigen::Index>(i);
    // J's columns are derivatives in w, so dividing by dm/dw = m0 (1 - m0) gives derivatives in m.
    // Rows n + i are the polarisation's and already carry 1/error, hence target must too.
    const double m0 = logistic(-30.0);
    for (std::size_t k = 0; k < nl; ++k)
      A(ii, static_cast<Eigen::Index>(k)) = J(static_cast<Eigen::Index>(n + i), static_cast<Eigen::Index>(np + k)) / (m0 * (1 - m0));
    y[ii] = target[i];
  }
  const VectorXd s = A.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(y);
  // The unconstrained solution can fall below 0 or above 1; the clamp keeps logit of each value
  // finite.
  for (std::size_t k = 0; k < nl; ++k) out[k] = std::clamp(s[static_cast<Eigen::Index>(k)], 0.001, 0.9);
  return out;
}

// On entry r and J must belong to q, since the first step and chi2 come from them unevaluated. The
// three are replaced only together, so on return they still match.
int descend(const ip_residuals& f, std::vector<double>& q, VectorXd& r, MatrixXd& J, int max_steps, double tolerance) {
  const std::size_t nq = q.size();
  double chi2 = r.squaredNorm(), mu = 1e-3;
  int iterations = 0;  // steps taken
  for (bool settled = false; !settled && iterations < max_steps;) {
    const MatrixXd A = J.transpose() * J;
    const VectorXd g = J.transpose() * r;
    bool stepped = false;
    for (int tries = 0; tries < 30 && !stepped; ++tries) {
      MatrixXd D = A;
      // The floor keeps the diagonal positive for a parameter whose column of J is zero.
      for (Eigen::Index k = 0; k < D.rows(); ++k) D(k, k) += mu * std::max(A(k, k), 1e-12);
      const VectorXd dq = D.ldlt().solve(-g);
      std::vector<double> trial = q;
      // For a parameter held as a logarithm, a change of 2 is a factor of e^2, about 7.4, in one
      // step.
      for (std::size_t k = 0; k < nq; ++k) trial[k] += std::clamp(dq[static_cast<Eigen::Index>(k)], -2.0, 2.0);
      VectorXd rt;
      MatrixXd Jt;
      // A trial without a curve, or with a misfit that is not strictly lower, counts as failed: mu
      // is quadrupled and the same A and g are solved again for a shorter step.
      if (dq.allFinite() && f(trial, rt, &Jt) && rt.squaredNorm() < chi2) {
        const double before = chi2;
        q = trial, r = rt, J = Jt, chi2 = rt.squaredNorm();
        mu = std::max(mu / 3, 1e-12);
        stepped = true;
        ++iterations;
        settled = before - chi2 <= tolerance * before;
      } else {
        mu *= 4;
      }
    }
    if (!stepped) break;
  }
  return iterations;
}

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
      // A is symmetric with no negative eigenvalues, so its inverse is the sum of v v^T / s. Its
      // singular values are the squares of J's, so the 1e-14 cutoff is a ratio of 1e-7 in J. The
      // vv test avoids 0 times infinity, which would be NaN.
      for (Eigen::Index i = 0; i < s.size(); ++i) {
        const double vv = V(a, i) * V(b, i);
        if (vv != 0) c += vv * (s[i] > 1e-14 * s[0] ? 1.0 / s[i] : std::numeric_limits<double>::infinity());
      }
      C(a, b) = c;
    }
  return C;
}

void joint_layers(inversion_result& x, inversion_result&& dc, const std::vector<obs>& data, const invert_options& o,
                  const std::vector<double>& q, const MatrixXd& C, double chi2_rhoa, double chi2_ip, double scale2,
                  int iterations, std::vector<double> response, const std::vector<double>& log_rhoa) {
  const auto nl = static_cast<std::size_t>(o.layers), np = 2 * nl - 1, n = log_rhoa.size();
  // Must come first: what is not overwritten below stays as the resistivity fit left it, including
  // the iterations added to at the end.
  x = std::move(dc);
  problem p = make_problem(data, o, o.layers, false, std::vector<double>(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np)));
  p.x.assign(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np));
  estimates(p, C.topLeftCorner(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(np)), x);
  for (std::size_t k = 0; k < nl; ++k) x.rho[k] = static_cast<float>(portable::exp(q[k]));
  for (std::size_t k = 0; k + 1 < nl; ++k) x.thk[k] = static_cast<float>(portable::exp(q[nl + k]));
  x.chi2 = chi2_rhoa + chi2_ip;
  x.n = 2 * n;
  x.noise_scale = std::sqrt(scale2);
  x.intervals_scaled = scale2 > 1;
  x.at_limit.clear();
  x.response = std::move(response);
  double ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = portable::log(x.response[i]) - log_rhoa[i];
    ss += e * e;
  }
  // Resistivity alone, unweighted by the errors: log residuals of 0.03 and 0.04 give about 3.5
  // percent.
  x.rms_percent = 100 * std::sqrt(ss / static_cast<double>(n));
  x.iterations += iterations;
}

void chargeabilities(const std::vector<double>& q, const MatrixXd& C, std::size_t nl, std::vector<double>& m,
                     std::vector<interval>& m_i) {
  const std::size_t np = 2 * nl - 1;
  for (std::size_t k = 0; k < nl; ++k) {
    // The interval is taken in w and then mapped, so it stays between 0 and 1 and is lopsided
    // about m: w = -2 with sd = 1 gives m = 0.119 and 0.047 to 0.269.
    const double w = q[np + k], sd = std::sqrt(std::max(C(static_cast<Eigen::Index>(np + k), static_cast<Eigen::Index>(np + k)), 0.0));
    m.push_back(logistic(w));
    m_i.push_back({logistic(w - sd), logistic(w + sd)});
  }
}

}  // namespace vescurve::stages
