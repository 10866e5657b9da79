// Damped Gauss-Newton on a sparse least-squares problem: the cost
// f(z) = |r(z)|^2 and, at a point, the normal equations A = J^T J and
// g = J^T r, which the problem builds itself (it knows their pattern).
//
//   sparse_descent_options o;
//   o.max_iterations = 50;
//   sparse_descent_problem p{cost, normal_equations};
//   const descent_summary s = sparse_descent(p, z0, o);
//   if (converged(s.status)) ... s.z, s.cost
//
// Each iteration solves (A + mu (diag A + floor)) dz = -g by sparse LDL^T and
// takes the step when it lowers the cost, mu growing on a refusal and
// shrinking after a step.  Every evaluation and solve is in one fixed order:
// the same problem gives the same bits.
#pragma once

#include <functional>

#include <Eigen/Sparse>

#include "fit/fit.h"

namespace vescurve::stages {

using sparse_matrix = Eigen::SparseMatrix<double>;

struct sparse_descent_options {
  int max_iterations = 50;
  // mu at the first step.
  double initial_damping = 1e-3;
  // mu <- damping_increase * mu when the damped matrix cannot be factored or
  // its step does not lower the cost.
  double damping_increase = 4;
  // mu <- max(mu / damping_decrease, min_damping) after a step taken.
  double damping_decrease = 3;
  double min_damping = 1e-9;
  // Steps are tried while mu < max_damping; past it no step lowers the cost.
  double max_damping = 1e10;
  // The damped diagonal: A_kk + mu (A_kk + diagonal_floor), so that a
  // parameter the cost does not see still has a damped pivot.
  double diagonal_floor = 1e-9;
  // Converged when a step's gain f(z) - f(z + dz) <= relative_gain f(z + dz)
  // + absolute_gain: the gain is small beside the cost, or beside a misfit
  // the caller calls negligible (a few thousandths a station, say).
  double relative_gain = 1e-6;
  double absolute_gain = 0;
};

// The descent stops as a stop_status (vescurve/inversion.h) says: the
// iteration cap (still gaining), the misfit settled (the last step's gain
// under the tolerance), no better step (no damping up to max_damping lowered
// the cost), or a misfit that is not finite at the end.  The first two of
// the four that converged() counts are solutions.

struct descent_summary {
  VectorXd z;        // the last point taken
  double cost = 0;   // f(z)
  int iterations = 0;  // steps taken (the iteration of the last one)
  stop_status status = stop_status::iteration_cap;
};

// The problem, as two calls.  cost(z, with_jacobian) evaluates f at z; with
// with_jacobian it also keeps what normal_equations needs.  normal_equations
// (z, A, g) fills A and g at z, always the point cost was last asked for
// with its Jacobian.
struct sparse_descent_problem {
  std::function<double(const VectorXd& z, bool with_jacobian)> cost;
  std::function<void(const VectorXd& z, sparse_matrix& A, VectorXd& g)> normal_equations;
};

// The descent from z0; after_iteration, when given, is called with the count
// of iterations done after each one (for progress).
descent_summary sparse_descent(const sparse_descent_problem& p, VectorXd z0, const sparse_descent_options& o,
                               const std::function<void(int)>& after_iteration = {});

}  // namespace vescurve::stages
