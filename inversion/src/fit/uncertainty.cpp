// The linearised covariance at the solution, and what it gives of each
// layer, derived quantity and shift.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/result.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

void uncertainties(problem& p, inversion_result& r) {
  const auto n = p.data.size();
  const auto np = static_cast<std::size_t>(p.nx());
  std::vector<double> jx;
  const double keep = p.sqrt_lambda;
  p.evaluate_data(nullptr, &jx);
  const auto nf = p.free.size();
  MatrixXd J(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(nf));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < nf; ++j)
      J(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
          jx[i * np + static_cast<std::size_t>(p.free[j])] / p.data[i].error;
  MatrixXd C = MatrixXd::Zero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(np));
  if (nf > 0) {
    MatrixXd A = J.transpose() * J;
    if (keep > 0) {
      // The smooth model's intervals include the roughness it was given.
      for (int k = 0; k + 1 < p.nl; ++k) {
        MatrixXd d = MatrixXd::Zero(1, static_cast<Eigen::Index>(nf));
        for (std::size_t j = 0; j < nf; ++j) {
          if (p.free[j] == k + 1) d(0, static_cast<Eigen::Index>(j)) = keep;
          if (p.free[j] == k) d(0, static_cast<Eigen::Index>(j)) = -keep;
        }
        A += d.transpose() * d;
      }
    }
    // A normal matrix that is not finite (a sensitivity overflowed) bounds
    // nothing: every free parameter's interval is then unbounded.
    Eigen::JacobiSVD<MatrixXd> svd;
    if (A.allFinite()) svd.compute(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
    if (!A.allFinite() || svd.info() != Eigen::Success) {
      for (std::size_t a = 0; a < nf; ++a) C(p.free[a], p.free[a]) = std::numeric_limits<double>::infinity();
      return estimates(p, C, r);
    }
    const VectorXd s = svd.singularValues();
    VectorXd inv(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
      inv[i] = s[i] > 1e-14 * s[0] ? 1.0 / s[i] : std::numeric_limits<double>::infinity();
    const MatrixXd& V = svd.matrixV();
    for (std::size_t a = 0; a < nf; ++a)
      for (std::size_t b = 0; b < nf; ++b) {
        double c = 0;
        for (Eigen::Index i = 0; i < s.size(); ++i) {
          const double va = V(static_cast<Eigen::Index>(a), i), vb = V(static_cast<Eigen::Index>(b), i);
          if (va * vb != 0) c += va * vb * inv[i];
        }
        C(p.free[a], p.free[b]) = c;
      }
  }
  if (p.by_depth()) {
    // From u to x: D C D^T, where a zero in D takes nothing, not even an
    // unbounded variance.
    const MatrixXd D = p.x_of_u();
    MatrixXd Cx = MatrixXd::Zero(C.rows(), C.cols());
    for (Eigen::Index a = 0; a < C.rows(); ++a)
      for (Eigen::Index b = 0; b < C.cols(); ++b) {
        double c = 0;
        for (Eigen::Index i = 0; i < C.rows(); ++i)
          for (Eigen::Index j = 0; j < C.cols(); ++j)
            if (D(a, i) != 0 && D(b, j) != 0 && C(i, j) != 0) c += D(a, i) * C(i, j) * D(b, j);
        Cx(a, b) = c;
      }
    C = Cx;
  }
  estimates(p, C, r);
}

// Each layer's and shift's estimate and interval from the covariance C of
// ln p (np x np; fixed parameters have none).
void estimates(const problem& p, const MatrixXd& C, inversion_result& r) {
  const auto np = static_cast<std::size_t>(p.nx());
  r.covariance.resize(np * np);
  for (std::size_t a = 0; a < np; ++a)
    for (std::size_t b = 0; b < np; ++b)
      r.covariance[a * np + b] = C(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b));
  const auto ln_interval = [](double value, double var) {
    const double sd = std::sqrt(std::max(var, 0.0));
    return interval{value * portable::exp(-sd), value * portable::exp(sd)};
  };
  const auto quad = [&C, np](const std::vector<double>& g) {
    double v = 0;
    for (std::size_t a = 0; a < np; ++a)
      for (std::size_t b = 0; b < np; ++b)
        if (g[a] != 0 && g[b] != 0) v += g[a] * g[b] * C(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b));
    return v;
  };
  const auto nl = static_cast<std::size_t>(p.nl);
  std::vector<bool> fixed(np, true);
  for (int k : p.free) fixed[static_cast<std::size_t>(k)] = false;
  r.layers.clear();
  double depth = 0;
  for (std::size_t k = 0; k < nl; ++k) {
    layer_estimate e{};
    const double rho = portable::exp(p.x[k]);
    e.rho = rho;
    e.rho_i = ln_interval(rho, C(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k)));
    e.fixed_rho = fixed[k];
    e.depth = depth;
    if (k == 0) {
      e.depth_i = {0, 0};
    } else if (p.depth[k - 1] && fixed[nl + k - 1]) {
      // A fixed depth: the thicknesses above it trade against each other,
      // and their variances cancel but for rounding.
      e.depth_i = {depth, depth};
    } else {
      std::vector<double> g(np, 0.0);
      for (std::size_t j = 0; j < k; ++j) g[nl + j] = portable::exp(p.x[nl + j]) / depth;
      e.depth_i = ln_interval(depth, quad(g));
    }
    if (k + 1 < nl) {
      const double h = portable::exp(p.x[nl + k]);
      e.thk = h;
      e.thk_i = ln_interval(h, C(static_cast<Eigen::Index>(nl + k), static_cast<Eigen::Index>(nl + k)));
      e.fixed_thk = fixed[nl + k] && !p.depth[k];
      std::vector<double> g(np, 0.0);
      g[nl + k] = 1;
      g[k] = -1;
      e.s = h / rho;
      e.s_i = ln_interval(e.s, quad(g));
      g[k] = 1;
      e.t = h * rho;
      e.t_i = ln_interval(e.t, quad(g));
      depth += h;
    }
    r.layers.push_back(e);
  }
  r.shifts.clear();
  for (std::size_t s = 0; s < static_cast<std::size_t>(p.shifts); ++s) {
    const std::size_t k = 2 * nl - 1 + s;
    segment_shift_estimate e{};
    e.factor = portable::exp(p.x[k]);
    e.factor_i = ln_interval(e.factor, C(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k)));
    for (const auto& d : p.data)
      if (d.segment == static_cast<int>(s) + 1) {
        if (e.readings++ == 0) e.mn2 = d.second;
      }
    r.shifts.push_back(e);
  }
  // The limits the fit held each free parameter within.
  for (std::size_t j = 0; j < p.free.size(); ++j) {
    const auto k = static_cast<std::size_t>(p.free[j]);
    const interval l{p.low[j], p.high[j]};
    if (k < nl)
      r.layers[k].rho_limits = l;
    else if (k < 2 * nl - 1 && !p.depth[k - nl])
      r.layers[k - nl].thk_limits = l;
    else if (k >= 2 * nl - 1)
      r.shifts[k - (2 * nl - 1)].factor_limits = l;
  }
  // Free parameters that sit at a limit (within 1% of the range, in log): the
  // data pushed them there, and their value is the limit's, not a fit.
  r.at_limit.clear();
  for (std::size_t j = 0; j < p.free.size(); ++j) {
    const auto k = static_cast<std::size_t>(p.free[j]);
    const double span = p.hi[j] - p.lo[j], x = p.u[k];
    if (!(x - p.lo[j] < 0.01 * span || p.hi[j] - x < 0.01 * span)) continue;
    const bool is_depth = k >= nl && k < 2 * nl - 1 && p.depth[k - nl];
    std::string name = k < nl ? "rho" : k < 2 * nl - 1 ? (is_depth ? "z" : "h") : "shift";
    name += std::to_string(k < nl ? k + 1 : k < 2 * nl - 1 ? k - nl + 1 : k - (2 * nl - 1) + 1);
    r.at_limit.push_back(std::move(name));
  }
}

void scale_uncertainties(inversion_result& r, double factor) {
  // An interval v e^(-+sd) becomes v e^(-+factor sd).
  const auto widen = [factor](double v, interval& i) {
    if (!(v > 0)) return;
    const auto end = [&](double e) {
      if (e == 0 || std::isinf(e)) return e;
      return v * portable::exp(factor * portable::log(e / v));
    };
    i = {end(i.low), end(i.high)};
  };
  for (auto& l : r.layers) {
    widen(l.rho, l.rho_i);
    widen(l.thk, l.thk_i);
    widen(l.depth, l.depth_i);
    widen(l.s, l.s_i);
    widen(l.t, l.t_i);
  }
  for (auto& x : r.shifts) widen(x.factor, x.factor_i);
  for (auto& c : r.covariance) c *= factor * factor;
}

void finish_result(problem& p, const fit& f, inversion_result& r) {
  p.set_x(f.x);
  describe_model(p, r);
  r.chi2 = f.chi2;
  VectorXd res;
  p.evaluate_data(&res);
  r.rms_percent = rms_percent(p.data, res);
  describe_stop(r, f.iterations, stop_of(f.status));
  uncertainties(p, r);
}

}  // namespace vescurve::stages
