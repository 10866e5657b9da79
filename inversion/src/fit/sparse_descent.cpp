// Damped Gauss-Newton on a sparse least-squares problem (sparse_descent.h).
#include "fit/sparse_descent.h"

#include <algorithm>
#include <cmath>

#include <Eigen/SparseCholesky>

namespace vescurve::stages {

namespace {

// A + mu (diag A + floor) on the diagonal.
sparse_matrix damped(const sparse_matrix& A, double mu, double floor) {
  sparse_matrix d = A;
  for (Eigen::Index k = 0; k < d.rows(); ++k) d.coeffRef(k, k) += mu * (A.coeff(k, k) + floor);
  return d;
}

// Whether a and b, compressed, have one pattern of non-zeros.
bool same_pattern(const sparse_matrix& a, const sparse_matrix& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros()) return false;
  return std::equal(a.outerIndexPtr(), a.outerIndexPtr() + a.outerSize() + 1, b.outerIndexPtr()) &&
         std::equal(a.innerIndexPtr(), a.innerIndexPtr() + a.nonZeros(), b.innerIndexPtr());
}

}  // namespace

descent_summary sparse_descent(const sparse_descent_problem& p, VectorXd z0, const sparse_descent_options& o,
                               const std::function<void(int)>& after_iteration) {
  descent_summary d;
  d.z = std::move(z0);
  d.cost = p.cost(d.z, true);
  Eigen::SimplicialLDLT<sparse_matrix> ldlt;
  // The ordering and the elimination tree depend on the pattern alone: made
  // once for the pattern, each damping factorises the numbers (compute()
  // would do both, the same bits).
  sparse_matrix analysed;
  bool have_analysis = false;
  sparse_matrix A;
  VectorXd g;
  double mu = o.initial_damping;
  bool stopped = false;
  for (int it = 0; it < o.max_iterations && !stopped; ++it) {
    p.normal_equations(d.z, A, g);
    bool stepped = false;
    while (mu < o.max_damping) {
      const sparse_matrix D = damped(A, mu, o.diagonal_floor);
      if (!have_analysis || !same_pattern(D, analysed)) {
        ldlt.analyzePattern(D);
        analysed = D;
        have_analysis = true;
      }
      ldlt.factorize(D);
      if (ldlt.info() != Eigen::Success) {
        mu *= o.damping_increase;
        continue;
      }
      VectorXd trial = d.z + ldlt.solve(-g);
      const double trial_cost = p.cost(trial, false);
      if (std::isfinite(trial_cost) && trial_cost < d.cost) {
        const double gain = d.cost - trial_cost;
        d.z = std::move(trial);
        d.cost = p.cost(d.z, true);
        mu = std::max(mu / o.damping_decrease, o.min_damping);
        stepped = true;
        d.iterations = it + 1;
        if (gain <= o.relative_gain * d.cost + o.absolute_gain) {
          stopped = true;
          d.status = stop_status::misfit_settled;
        }
        break;
      }
      mu *= o.damping_increase;
    }
    if (!stepped) {
      stopped = true;
      d.status = stop_status::no_better_step;
    }
    if (after_iteration) after_iteration(it + 1);
  }
  if (!std::isfinite(d.cost)) d.status = stop_status::not_finite;
  return d;
}

}  // namespace vescurve::stages
