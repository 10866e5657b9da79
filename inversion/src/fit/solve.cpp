// Eigen's Levenberg-Marquardt (the MINPACK lmder scheme) on a problem.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// The solver asks for the residuals at a trial point and, once it takes the
// point, for the Jacobian there: both come from one pass of the forward
// model, kept until asked for.
struct functor : Eigen::DenseFunctor<double> {
  problem& p;
  VectorXd at;
  MatrixXd J_at;
  functor(problem& q) : Eigen::DenseFunctor<double>(static_cast<int>(q.free.size()), q.rows()), p(q) {}
  int operator()(const InputType& z, ValueType& f) {
    p.evaluate(z, &f, &J_at);
    at = z;
    return 0;
  }
  int df(const InputType& z, JacobianType& J) {
    if (at.size() == z.size() && at == z)
      J = J_at;
    else
      p.evaluate(z, nullptr, &J);
    return 0;
  }
};

}  // namespace

stop_status stop_of(Eigen::LevenbergMarquardtSpace::Status s) {
  using namespace Eigen::LevenbergMarquardtSpace;
  switch (s) {
    case RelativeReductionTooSmall: return stop_status::misfit_settled;
    case RelativeErrorTooSmall: return stop_status::model_settled;
    case RelativeErrorAndReductionTooSmall: return stop_status::misfit_and_model_settled;
    case CosinusTooSmall: return stop_status::gradient_vanished;
    case TooManyFunctionEvaluation: return stop_status::evaluation_cap;
    case FtolTooSmall:
    case XtolTooSmall:
    case GtolTooSmall: return stop_status::precision_limit;
    default: return stop_status::not_started;
  }
}

fit solve(problem& p, int max_evaluations) {
  fit f;
  if (p.free.empty()) {
    f.x = p.x;
    f.chi2 = p.chi2();
    f.status = Eigen::LevenbergMarquardtSpace::RelativeErrorTooSmall;
    return f;
  }
  functor fn(p);
  Eigen::LevenbergMarquardt<functor> lm(fn);
  // Relative changes of 1e-6 in the misfit and the model: the readings are
  // good to parts in a hundred, the curve's values to parts in 1e7.
  lm.setFtol(1e-6);
  lm.setXtol(1e-6);
  lm.setGtol(0.0);
  lm.setFactor(0.5);  // a first step of at most half the parameters' size: no leaps to where nothing is sensitive
  lm.setMaxfev(max_evaluations);
  VectorXd z = p.z_of_x();
  f.status = lm.minimize(z);
  if (f.status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
    // No step was taken, and the solver's counts are not set: no fit.
    f.x = p.x;
    return f;
  }
  p.set(z);
  f.x = p.x;
  f.iterations = static_cast<int>(lm.iterations());
  f.chi2 = p.sqrt_lambda > 0 ? p.chi2() : lm.fnorm() * lm.fnorm();
  return f;
}

}  // namespace vescurve::stages
