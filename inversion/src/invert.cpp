// Layered and smooth inversion: Eigen's Levenberg-Marquardt (the MINPACK
// lmder scheme) on the weighted log misfit, with the forward model's analytic
// Jacobian, and the linearised covariance at the solution.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "vescurve/inversion.h"
#include "vescurve/arrays.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr int max_auto_layers = 6;

// Parameter k of a model of nl layers: rho_(k+1) for k < nl, then h_(k-nl+1).
int parameter_index(const std::string& name, int nl) {
  const bool is_rho = name.rfind("rho", 0) == 0;
  const bool is_h = !is_rho && name.rfind("h", 0) == 0;
  const std::string digits = name.substr(is_rho ? 3 : 1);
  if ((!is_rho && !is_h) || digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
    return -1;
  const int i = std::stoi(digits);
  if (is_rho) return i <= nl ? i - 1 : -1;
  return i <= nl - 1 ? nl + i - 1 : -1;
}

double logistic(double z) { return 1.0 / (1.0 + portable::exp(-z)); }

// A reading as the inversion sees it: its electrodes, its segment (0, or the
// segment whose static shift it carries), and a reach standing for AB/2 where
// starting models and limits need a depth scale.
struct obs {
  double reach;
  double rhoa;
  double error;
  electrodes at;
  int segment;
};

double reach_of(array_kind a, const reading& r) {
  switch (a) {
    case array_kind::schlumberger: return r.ab2;
    case array_kind::wenner: return 1.5 * r.ab2;
    case array_kind::dipole_dipole: return (r.mn2 + 2) * r.ab2 / 2;
    case array_kind::pole_dipole: return (r.mn2 + 0.5) * r.ab2;
    case array_kind::pole_pole: return r.ab2;
  }
  return r.ab2;
}

// The problem in the free parameters z.  A free parameter's ln p is z itself,
// or, between bounds, ln L + (ln H - ln L) / (1 + e^-z).
struct problem {
  std::vector<obs> data;
  std::vector<float> ab;
  std::shared_ptr<const spacing_grid> grid;  // the ideal path's, shared by every start on the same readings
  bool general = false;                      // the general model, in double precision
  std::vector<electrodes> at;
  int shifts = 0;                            // segment shifts, after the model in x
  int nl = 1;
  std::vector<double> x;  // ln p of every parameter; fixed ones stay
  std::vector<int> free;
  std::vector<char> bounded;
  std::vector<double> lo, hi;
  double sqrt_lambda = 0;  // roughness weight, smooth inversion only

  int np() const { return 2 * nl - 1; }
  int nx() const { return np() + shifts; }
  int rows() const { return static_cast<int>(data.size()) + (sqrt_lambda > 0 ? nl - 1 : 0); }

  void set(const VectorXd& z) {
    for (std::size_t j = 0; j < free.size(); ++j) {
      const double zj = z[static_cast<Eigen::Index>(j)];
      x[static_cast<std::size_t>(free[j])] = bounded[j] ? lo[j] + (hi[j] - lo[j]) * logistic(zj) : zj;
    }
  }

  double dx_dz(std::size_t j, double zj) const {
    if (!bounded[j]) return 1.0;
    const double s = logistic(zj);
    return (hi[j] - lo[j]) * s * (1.0 - s);
  }

  VectorXd z_of_x() const {
    VectorXd z(static_cast<Eigen::Index>(free.size()));
    for (std::size_t j = 0; j < free.size(); ++j) {
      const double xj = x[static_cast<std::size_t>(free[j])];
      if (!bounded[j]) {
        z[static_cast<Eigen::Index>(j)] = xj;
      } else {
        const double s = std::clamp((xj - lo[j]) / (hi[j] - lo[j]), 1e-6, 1 - 1e-6);
        z[static_cast<Eigen::Index>(j)] = portable::log(s / (1 - s));
      }
    }
    return z;
  }

  void model(std::vector<float>& rho, std::vector<float>& thk) const {
    const auto n = static_cast<std::size_t>(nl);
    rho.resize(n);
    thk.resize(n - 1);
    for (std::size_t k = 0; k < n; ++k) rho[k] = static_cast<float>(portable::exp(x[k]));
    for (std::size_t k = 0; k + 1 < n; ++k) thk[k] = static_cast<float>(portable::exp(x[n + k]));
  }

  // Residuals, and when J is given the Jacobian in z; jx receives the data
  // rows' Jacobian in ln p of every parameter (N x np), unweighted.
  void evaluate(const VectorXd& z, VectorXd* r, MatrixXd* J, std::vector<double>* jx = nullptr) {
    set(z);
    const auto n = data.size();
    const auto npu = static_cast<std::size_t>(np()), nxu = static_cast<std::size_t>(nx());
    std::vector<double> rhoa(n), jac;
    if (general) {
      const auto m = static_cast<std::size_t>(nl);
      std::vector<double> rho(m), thk(m - 1);
      for (std::size_t k = 0; k < m; ++k) rho[k] = portable::exp(x[k]);
      for (std::size_t k = 0; k + 1 < m; ++k) thk[k] = portable::exp(x[m + k]);
      if (J || jx) {
        std::vector<double> model_jac(n * npu);
        apparent_resistivity_jacobian(rho, thk, at, rhoa, model_jac);
        jac.assign(n * nxu, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
          for (std::size_t k = 0; k < npu; ++k) jac[i * nxu + k] = model_jac[i * npu + k];
          if (data[i].segment > 0) jac[i * nxu + npu + static_cast<std::size_t>(data[i].segment - 1)] = 1;
        }
      } else {
        apparent_resistivity_fast(rho, thk, at, rhoa);
      }
      for (std::size_t i = 0; i < n; ++i)
        if (data[i].segment > 0) rhoa[i] *= portable::exp(x[npu + static_cast<std::size_t>(data[i].segment - 1)]);
    } else {
      std::vector<float> rho, thk, curve(ab.size());
      model(rho, thk);
      if (J || jx) {
        jac.resize(n * npu);
        appres_jacobian(*grid, rho, thk, curve, jac);
      } else {
        appres(*grid, rho, thk, curve);
      }
      for (std::size_t i = 0; i < n; ++i) rhoa[i] = curve[i];
    }
    if (r) r->resize(rows());
    if (J) J->setZero(rows(), static_cast<Eigen::Index>(free.size()));
    for (std::size_t i = 0; i < n; ++i) {
      const auto ii = static_cast<Eigen::Index>(i);
      const bool sane = rhoa[i] > 0 && std::isfinite(rhoa[i]);
      if (r) (*r)[ii] = sane ? (portable::log(rhoa[i]) - portable::log(data[i].rhoa)) / data[i].error : 1e3;
      if (J && sane)
        for (std::size_t j = 0; j < free.size(); ++j)
          (*J)(ii, static_cast<Eigen::Index>(j)) = jac[i * nxu + static_cast<std::size_t>(free[j])] / data[i].error *
                                                   dx_dz(j, z[static_cast<Eigen::Index>(j)]);
    }
    if (jx) *jx = std::move(jac);
    if (sqrt_lambda <= 0) return;
    // Roughness: first differences of ln rho down the model.
    for (int k = 0; k + 1 < nl; ++k) {
      const auto row = static_cast<Eigen::Index>(n) + k;
      if (r) (*r)[row] = sqrt_lambda * (x[static_cast<std::size_t>(k + 1)] - x[static_cast<std::size_t>(k)]);
      if (J)
        for (std::size_t j = 0; j < free.size(); ++j) {
          const double d = dx_dz(j, z[static_cast<Eigen::Index>(j)]);
          if (free[j] == k + 1) (*J)(row, static_cast<Eigen::Index>(j)) = sqrt_lambda * d;
          if (free[j] == k) (*J)(row, static_cast<Eigen::Index>(j)) = -sqrt_lambda * d;
        }
    }
  }

  double chi2() {
    VectorXd r;
    const double keep = sqrt_lambda;
    sqrt_lambda = 0;
    VectorXd z = z_of_x();
    evaluate(z, &r, nullptr);
    sqrt_lambda = keep;
    return r.squaredNorm();
  }
};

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

const char* reason_of(Eigen::LevenbergMarquardtSpace::Status s) {
  using namespace Eigen::LevenbergMarquardtSpace;
  switch (s) {
    case RelativeReductionTooSmall: return "the misfit stopped decreasing";
    case RelativeErrorTooSmall: return "the model stopped changing";
    case RelativeErrorAndReductionTooSmall: return "the misfit and the model stopped changing";
    case CosinusTooSmall: return "the gradient vanished";
    case TooManyFunctionEvaluation: return "the cap on evaluations was reached";
    case FtolTooSmall:
    case XtolTooSmall:
    case GtolTooSmall: return "no further progress is possible at double precision";
    default: return "the solver could not start";
  }
}

bool converged_status(Eigen::LevenbergMarquardtSpace::Status s) {
  using namespace Eigen::LevenbergMarquardtSpace;
  return s == RelativeReductionTooSmall || s == RelativeErrorTooSmall || s == RelativeErrorAndReductionTooSmall ||
         s == CosinusTooSmall || s == FtolTooSmall || s == XtolTooSmall || s == GtolTooSmall;
}

struct fit {
  std::vector<double> x;
  double chi2 = std::numeric_limits<double>::infinity();
  int iterations = 0;
  Eigen::LevenbergMarquardtSpace::Status status = Eigen::LevenbergMarquardtSpace::NotStarted;
};

// Levenberg-Marquardt from p's x, for at most max_evaluations passes of the
// forward model.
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
  p.set(z);
  f.x = p.x;
  f.iterations = static_cast<int>(lm.iterations());
  f.chi2 = p.sqrt_lambda > 0 ? p.chi2() : lm.fnorm() * lm.fnorm();
  return f;
}

// Starting models made from the data.  The curve read as a profile, ln rhoa
// against ln depth = ln (f AB/2), is cut into nl pieces of least squared
// deviation (by dynamic programming); each piece is a layer, its resistivity
// the piece's mean with the contrast to the whole curve's mean exaggerated
// (the curve smooths contrasts out), its bottom halfway to the next piece.
// Several depth factors f and exaggerations give several starts.
std::vector<std::vector<double>> data_starts(const std::vector<obs>& data, int nl) {
  std::vector<obs> sorted = data;
  std::sort(sorted.begin(), sorted.end(), [](const obs& a, const obs& b) { return a.reach < b.reach; });
  const std::size_t m = sorted.size();
  const auto n = static_cast<std::size_t>(nl);
  std::vector<double> y(m), lz(m);
  double mean = 0;
  for (std::size_t i = 0; i < m; ++i) {
    y[i] = portable::log(sorted[i].rhoa);
    lz[i] = portable::log(sorted[i].reach);
    mean += y[i];
  }
  mean /= static_cast<double>(m);
  // cost[i][j]: squared deviation of points i .. j - 1 from their mean.
  std::vector<double> s1(m + 1, 0), s2(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) s1[i + 1] = s1[i] + y[i], s2[i + 1] = s2[i] + y[i] * y[i];
  const auto cost = [&](std::size_t i, std::size_t j) {
    const double k = static_cast<double>(j - i), s = s1[j] - s1[i];
    return s2[j] - s2[i] - s * s / k;
  };
  // Pieces never outnumber the points; extra layers then share the last one.
  const std::size_t pieces = std::min(n, m);
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> best(pieces + 1, std::vector<double>(m + 1, inf));
  std::vector<std::vector<std::size_t>> cut(pieces + 1, std::vector<std::size_t>(m + 1, 0));
  best[0][0] = 0;
  for (std::size_t k = 1; k <= pieces; ++k)
    for (std::size_t j = k; j <= m; ++j)
      for (std::size_t i = k - 1; i < j; ++i)
        if (best[k - 1][i] + cost(i, j) < best[k][j]) {
          best[k][j] = best[k - 1][i] + cost(i, j);
          cut[k][j] = i;
        }
  std::vector<std::size_t> starts_at(pieces + 1, m);
  for (std::size_t k = pieces, j = m; k > 0; --k) {
    starts_at[k - 1] = cut[k][j];
    j = cut[k][j];
  }
  std::vector<double> piece_mean(pieces);
  for (std::size_t k = 0; k < pieces; ++k)
    piece_mean[k] = (s1[starts_at[k + 1]] - s1[starts_at[k]]) / static_cast<double>(starts_at[k + 1] - starts_at[k]);
  std::vector<std::vector<double>> out;
  for (const double shift : {-0.5, -1.0, -1.5})
    for (const double contrast : {1.5, 3.0}) {
      std::vector<double> x(2 * n - 1);
      for (std::size_t k = 0; k < n; ++k) x[k] = mean + contrast * (piece_mean[std::min(k, pieces - 1)] - mean);
      double above = 0;
      for (std::size_t k = 0; k + 1 < n; ++k) {
        double z;
        if (k + 1 < pieces) {
          z = portable::exp(0.5 * (lz[starts_at[k + 1] - 1] + lz[starts_at[k + 1]]) + shift);
        } else {
          z = std::max(above, portable::exp(lz[m - 1] + shift)) * 2;  // layers beyond the pieces
        }
        z = std::max(z, above * 1.1 + 1e-6);
        x[n + k] = portable::log(z - above);
        above = z;
      }
      out.push_back(x);
      if (nl == 1) return out;
    }
  return out;
}

// Starting models spread evenly over the range the data suggest, by a Halton
// sequence: resistivities between a third of the least and three times the
// greatest apparent resistivity, interfaces between a third of the shortest
// and half the longest spacing.
std::vector<std::vector<double>> spread_starts(const std::vector<obs>& data, int nl, int count) {
  double rmin = data.front().rhoa, rmax = rmin, amin = data.front().reach, amax = amin;
  for (const auto& r : data) {
    rmin = std::min(rmin, r.rhoa);
    rmax = std::max(rmax, r.rhoa);
    amin = std::min(amin, r.reach);
    amax = std::max(amax, r.reach);
  }
  const double r0 = portable::log(rmin / 3), r1 = portable::log(rmax * 3), z0 = portable::log(amin / 3), z1 = portable::log(amax / 2);
  static constexpr int primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73};
  const auto halton = [](int i, int base) {
    double f = 1, v = 0;
    for (; i > 0; i /= base) {
      f /= base;
      v += f * (i % base);
    }
    return v;
  };
  const auto n = static_cast<std::size_t>(nl);
  std::vector<std::vector<double>> out;
  for (int i = 1; i <= count; ++i) {
    std::vector<double> x(2 * n - 1);
    std::size_t dim = 0;
    for (std::size_t k = 0; k < n; ++k) x[k] = r0 + (r1 - r0) * halton(i, primes[dim++ % 21]);
    std::vector<double> z;
    for (std::size_t k = 0; k + 1 < n; ++k) z.push_back(z0 + (z1 - z0) * halton(i, primes[dim++ % 21]));
    std::sort(z.begin(), z.end());
    double above = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double depth = std::max(portable::exp(z[k]), above * 1.2 + 1e-6);
      x[n + k] = portable::log(depth - above);
      above = depth;
    }
    out.push_back(x);
  }
  return out;
}

std::string constraint_problem(const invert_options& o, int nl) {
  for (const auto& s : o.constraints) {
    const char* flag = s.constraint.fixed ? "--fix" : s.constraint.low ? "--bound" : "--start";
    if (parameter_index(s.name, nl) < 0)
      return std::string(flag) + " " + s.name + ": a model of " + std::to_string(nl) +
             " layers has no such parameter (rho1 .. rho" + std::to_string(nl) +
             (nl > 1 ? ", h1 .. h" + std::to_string(nl - 1) : std::string()) + ")";
    if (s.constraint.low && !(*s.constraint.low > 0 && *s.constraint.high > *s.constraint.low))
      return "--bound " + s.name + ": the bounds must satisfy 0 < LOW < HIGH";
    if (s.constraint.fixed && !(*s.constraint.fixed > 0)) return "--fix " + s.name + ": the value must be positive";
    if (s.constraint.start && !(*s.constraint.start > 0)) return "--start " + s.name + ": the value must be positive";
  }
  return {};
}

// Every free parameter stays within limits: those given, or else wide ones the
// data set, outside which a layer only fits the noise of the shortest or
// longest spacings (a sliver of 10^5 ohm-m at the surface, say): resistivities
// from 1/30 of the least to 30 times the greatest apparent resistivity,
// thicknesses from 1/5 of the shortest to the longest AB/2.
struct limits {
  double low, high;
};
limits default_limits(const std::vector<obs>& data, bool is_rho) {
  double lo = is_rho ? data.front().rhoa : data.front().reach, hi = lo;
  for (const auto& r : data) {
    const double v = is_rho ? r.rhoa : r.reach;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return is_rho ? limits{lo / 30, hi * 30} : limits{lo / 5, hi};
}

// The ideal array (M and N at the centre) takes the 70-point path; any other
// takes the general model.
bool general_of(const std::vector<obs>& data) {
  for (const auto& r : data)
    if (r.at.m != 0 || r.at.n != 0) return true;
  return false;
}

int shifts_of(const std::vector<obs>& data) {
  int s = 0;
  for (const auto& r : data) s = std::max(s, r.segment);
  return s;
}

// The problem for nl layers from options, with x at a start.
std::shared_ptr<const spacing_grid> grid_of(const std::vector<obs>& data) {
  if (general_of(data)) return nullptr;
  std::vector<float> ab;
  for (const auto& r : data) ab.push_back(static_cast<float>(r.reach));
  return std::make_shared<const spacing_grid>(make_grid(ym10_filter, ab));
}

problem make_problem(const std::vector<obs>& data, const invert_options& o, int nl, bool smooth_thk,
                     const std::vector<double>& start, std::shared_ptr<const spacing_grid> grid = nullptr) {
  problem p;
  p.data = data;
  for (const auto& r : data) p.ab.push_back(static_cast<float>(r.reach));
  p.general = general_of(data);
  if (!p.general) p.grid = grid ? std::move(grid) : grid_of(data);
  for (const auto& r : data) p.at.push_back(r.at);
  p.shifts = shifts_of(data);
  p.nl = nl;
  p.x = start;
  p.x.resize(static_cast<std::size_t>(p.nx()), 0.0);
  const int np = 2 * nl - 1;
  std::vector<parameter_constraint> given(static_cast<std::size_t>(np));
  for (const auto& s : o.constraints) {
    const int k = parameter_index(s.name, nl);
    auto& t = given[static_cast<std::size_t>(k)];
    if (s.constraint.fixed) t.fixed = s.constraint.fixed;
    if (s.constraint.low) t.low = s.constraint.low, t.high = s.constraint.high;
    if (s.constraint.start) t.start = s.constraint.start;
  }
  for (int k = 0; k < np; ++k) {
    const auto& t = given[static_cast<std::size_t>(k)];
    auto& xk = p.x[static_cast<std::size_t>(k)];
    if (t.start) xk = portable::log(*t.start);
    if (t.fixed) {
      xk = portable::log(*t.fixed);
      continue;
    }
    if (smooth_thk && k >= nl) continue;  // the smooth model's thicknesses stay
    p.free.push_back(k);
    p.bounded.push_back(1);
    const limits l = default_limits(data, k < nl);
    p.lo.push_back(portable::log(t.low ? *t.low : l.low));
    p.hi.push_back(portable::log(t.low ? *t.high : l.high));
    // Strictly inside, where the map from z is not flat.
    const double margin = 1e-3 * (p.hi.back() - p.lo.back());
    xk = std::clamp(xk, p.lo.back() + margin, p.hi.back() - margin);
  }
  // Each segment's shift: between a fifth and five times.
  for (int k = np; k < p.nx(); ++k) {
    p.free.push_back(k);
    p.bounded.push_back(1);
    p.lo.push_back(portable::log(0.2));
    p.hi.push_back(portable::log(5.0));
  }
  return p;
}

// Linearised covariance of ln p at the solution (np x np; fixed parameters
// have none) and the estimates of every layer.
void uncertainties(problem& p, inversion_result& r) {
  const auto n = p.data.size();
  const auto np = static_cast<std::size_t>(p.nx());
  std::vector<double> jx;
  const double keep = p.sqrt_lambda;
  p.sqrt_lambda = 0;
  VectorXd z = p.z_of_x();
  p.evaluate(z, nullptr, nullptr, &jx);
  p.sqrt_lambda = keep;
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
    Eigen::JacobiSVD<MatrixXd> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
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
    } else {
      std::vector<double> g(np, 0.0);
      for (std::size_t j = 0; j < k; ++j) g[nl + j] = portable::exp(p.x[nl + j]) / depth;
      e.depth_i = ln_interval(depth, quad(g));
    }
    if (k + 1 < nl) {
      const double h = portable::exp(p.x[nl + k]);
      e.thk = h;
      e.thk_i = ln_interval(h, C(static_cast<Eigen::Index>(nl + k), static_cast<Eigen::Index>(nl + k)));
      e.fixed_thk = fixed[nl + k];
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
        if (e.readings++ == 0) e.mn2 = d.at.n;
      }
    r.shifts.push_back(e);
  }
}

void finish_result(problem& p, const fit& f, inversion_result& r) {
  p.x = f.x;
  p.model(r.rho, r.thk);
  r.n = p.data.size();
  r.chi2 = f.chi2;
  double ss = 0;
  {
    VectorXd res;
    const double keep = p.sqrt_lambda;
    p.sqrt_lambda = 0;
    p.evaluate(p.z_of_x(), &res, nullptr);
    p.sqrt_lambda = keep;
    for (std::size_t i = 0; i < r.n; ++i) {
      const double d = res[static_cast<Eigen::Index>(i)] * p.data[i].error;
      ss += d * d;
    }
  }
  r.rms_percent = 100.0 * std::sqrt(ss / static_cast<double>(r.n));
  r.general = p.general;
  r.iterations = f.iterations;
  r.converged = converged_status(f.status);
  r.reason = reason_of(f.status);
  uncertainties(p, r);
  r.ok = true;
}

std::size_t free_count(const invert_options& o, int nl) {
  std::size_t fixed = 0;
  for (const auto& s : o.constraints)
    if (s.constraint.fixed) ++fixed;
  return static_cast<std::size_t>(2 * nl - 1) - fixed;
}

// Starting models for m + 1 layers grown from the best fit x of m: each layer
// in turn split in two, one part more resistive and one less, in either
// order.  A layer above the basement splits into halves; the basement gets a
// new layer on top as thick as everything above it.
std::vector<std::vector<double>> grown_starts(const std::vector<double>& x, int nl_before) {
  const auto m = static_cast<std::size_t>(nl_before);
  const std::vector<double> rho(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(m));
  const std::vector<double> thk(x.begin() + static_cast<std::ptrdiff_t>(m), x.end());
  const double c = portable::log(4.0);
  double above = 0;
  for (double h : thk) above += portable::exp(h);
  std::vector<std::vector<double>> out;
  for (std::size_t j = 0; j < m; ++j)
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> r, h;
      for (std::size_t k = 0; k < m; ++k) {
        if (k != j) {
          r.push_back(rho[k]);
        } else {
          r.push_back(rho[k] + sign * c);
          r.push_back(rho[k] - sign * c);
        }
        if (k + 1 < m) {
          if (k != j) {
            h.push_back(thk[k]);
          } else {
            h.push_back(thk[k] - portable::log(2.0));
            h.push_back(thk[k] - portable::log(2.0));
          }
        }
      }
      if (j + 1 == m) h.push_back(portable::log(std::max(above, 1e-3)));
      r.insert(r.end(), h.begin(), h.end());
      out.push_back(r);
    }
  return out;
}

// Every start a few steps, then the most promising ones to the end.
fit best_of(const std::vector<obs>& data, const invert_options& o, int nl,
            const std::vector<std::vector<double>>& starts, problem& best_p, int& tried) {
  constexpr int screen_evaluations = 10;
  constexpr std::size_t kept = 3;
  std::vector<std::pair<fit, problem>> screened;
  // Screening ranks the starts only: every other reading is enough for that.
  // Every segment keeps a reading, so that the shifts are the same parameters.
  std::vector<obs> sub;
  std::vector<char> segment_seen(static_cast<std::size_t>(shifts_of(data)) + 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto& seen = segment_seen[static_cast<std::size_t>(data[i].segment)];
    if (data.size() < 16 || i % 2 == 0 || i + 1 == data.size() || !seen) sub.push_back(data[i]);
    seen = 1;
  }
  const auto sub_grid = grid_of(sub), full_grid = grid_of(data);
  for (std::size_t si = 0; si < starts.size(); ++si) {
    const auto& s = starts[si];
    problem p = make_problem(sub, o, nl, false, s, sub_grid);
    // Constraints can make starts alike (every parameter started by the user).
    bool seen = false;
    for (const auto& [f1, p1] : screened) seen |= p1.x == p.x;
    if (seen) continue;
    fit f = solve(p, screen_evaluations);
    ++tried;
    if (o.progress) o.progress(0.5 * static_cast<double>(si + 1) / static_cast<double>(starts.size()));
    screened.emplace_back(std::move(f), std::move(p));
  }
  std::stable_sort(screened.begin(), screened.end(),
                   [](const auto& a, const auto& b) { return a.first.chi2 < b.first.chi2; });
  fit best;
  for (std::size_t i = 0; i < std::min(kept, screened.size()); ++i) {
    auto& f0 = screened[i].first;
    problem p = make_problem(data, o, nl, false, f0.x, full_grid);
    fit f = solve(p, o.max_evaluations);
    if (o.progress) o.progress(0.5 + 0.5 * static_cast<double>(i + 1) / static_cast<double>(std::min(kept, screened.size())));
    f.iterations += f0.iterations;
    // A misfit that is not a number still leaves a fit to report.
    if (f.chi2 < best.chi2 || best_p.x.empty()) {
      best = f;
      best_p = p;
    }
  }
  return best;
}

// The best fit of nl layers from the data's starting models and, when given,
// those grown from the best fit of nl - 1.
fit layered_fit(const std::vector<obs>& data, const invert_options& o, int nl, const fit* fewer,
                problem& best_p, int& tried) {
  auto starts = data_starts(data, nl);
  const auto spread = spread_starts(data, nl, 8);
  starts.insert(starts.end(), spread.begin(), spread.end());
  if (fewer && nl >= 2) {
    const std::vector<double> model(fewer->x.begin(), fewer->x.begin() + 2 * (nl - 1) - 1);
    const auto grown = grown_starts(model, nl - 1);
    starts.insert(starts.end(), grown.begin(), grown.end());
  }
  return best_of(data, o, nl, starts, best_p, tried);
}

// The best fit of nl layers; with a fit of one fewer at hand (the automatic
// count has it), layers grown from it join the starts.
inversion_result layered(const std::vector<obs>& data, const invert_options& o, int nl,
                         const fit* fewer = nullptr, fit* kept = nullptr) {
  inversion_result r;
  problem best_p;
  int tried = 0;
  const fit best = layered_fit(data, o, nl, fewer, best_p, tried);
  if (kept) *kept = best;
  finish_result(best_p, best, r);
  r.starts = tried;
  return r;
}

inversion_result smooth(const std::vector<obs>& data, const invert_options& o) {
  const int nl = o.smooth_layers;
  const auto n = static_cast<std::size_t>(nl);
  std::vector<obs> sorted = data;
  std::sort(sorted.begin(), sorted.end(), [](const obs& a, const obs& b) { return a.reach < b.reach; });
  // Interfaces log-uniform between AB/2_min / 2 and AB/2_max / 2.
  std::vector<double> x(2 * n - 1);
  double mean = 0;
  for (const auto& r : data) mean += portable::log(r.rhoa);
  mean /= static_cast<double>(data.size());
  const double z0 = portable::log(sorted.front().reach / 2), z1 = portable::log(sorted.back().reach / 2);
  double above = 0;
  for (std::size_t k = 0; k < n; ++k) x[k] = mean;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double z = portable::exp(z0 + (z1 - z0) * static_cast<double>(k) / static_cast<double>(n - 2));
    x[n + k] = portable::log(z - above);
    above = z;
  }
  problem p = make_problem(data, o, nl, true, x);
  const double target = static_cast<double>(data.size());
  // Occam: the largest roughness weight whose fit reaches chi2 = N.  Down a
  // grid of weights, warm-started, then bisected in log weight.
  constexpr double first = 4, last_tried = -4, step = 0.5;  // log10 of the weight
  bool found = false, any_bad = false;
  double ok_lambda = first, bad_lambda = first;
  fit ok_fit, last;
  for (double e = first; e >= last_tried; e -= step) {
    p.sqrt_lambda = std::sqrt(portable::exp10(e));
    last = solve(p, o.max_evaluations);
    if (o.progress) o.progress(0.7 * (first - e + step) / (first - last_tried + step));
    if (last.chi2 <= target) {
      found = true;
      ok_lambda = e;
      ok_fit = last;
      break;
    }
    any_bad = true;
    bad_lambda = e;
  }
  inversion_result r;
  if (!found) {
    // Never reached: the roughest model tried, which fits best.
    finish_result(p, last, r);
    r.lambda = portable::exp10(last_tried);
    r.reason += "; no roughness weight reached chi2/N = 1, the roughest tried is shown";
    r.starts = 1;
    return r;
  }
  if (any_bad) {
    double a = ok_lambda, b = bad_lambda;  // a fits, b does not
    for (int i = 0; i < 6; ++i) {
      const double m = 0.5 * (a + b);
      p.x = ok_fit.x;
      p.sqrt_lambda = std::sqrt(portable::exp10(m));
      const fit f = solve(p, o.max_evaluations);
      if (o.progress) o.progress(0.7 + 0.05 * (i + 1));
      if (f.chi2 <= target) {
        a = m;
        ok_fit = f;
      } else {
        b = m;
      }
    }
    ok_lambda = a;
  }
  p.sqrt_lambda = std::sqrt(portable::exp10(ok_lambda));
  finish_result(p, ok_fit, r);
  r.lambda = portable::exp10(ok_lambda);
  r.starts = 1;
  return r;
}

}  // namespace

std::string check_constraints(const invert_options& o, int layers) { return constraint_problem(o, layers); }

std::optional<array_kind> array_named(std::string_view name) {
  for (const auto a : {array_kind::schlumberger, array_kind::wenner, array_kind::dipole_dipole,
                       array_kind::pole_dipole, array_kind::pole_pole})
    if (name == array_name(a)) return a;
  return std::nullopt;
}

const char* array_name(array_kind a) {
  switch (a) {
    case array_kind::schlumberger: return "schlumberger";
    case array_kind::wenner: return "wenner";
    case array_kind::dipole_dipole: return "dipole-dipole";
    case array_kind::pole_dipole: return "pole-dipole";
    case array_kind::pole_pole: return "pole-pole";
  }
  return "schlumberger";
}

electrodes geometry(array_kind a, const reading& r) {
  switch (a) {
    case array_kind::schlumberger: return schlumberger(r.ab2, r.mn2);
    case array_kind::wenner: return wenner(r.ab2);
    case array_kind::dipole_dipole: return dipole_dipole(r.ab2, r.mn2);
    case array_kind::pole_dipole: return pole_dipole(r.ab2, r.mn2);
    case array_kind::pole_pole: return pole_pole(r.ab2);
  }
  return schlumberger(r.ab2, r.mn2);
}

std::string geometry_problem(array_kind a, const reading& r) {
  if (!(r.ab2 > 0) || !std::isfinite(r.ab2)) return "the spacing must be positive and finite";
  switch (a) {
    case array_kind::schlumberger:
      if (!(r.mn2 >= 0 && r.mn2 < r.ab2)) return "MN/2 must be at least 0 and less than AB/2";
      break;
    case array_kind::dipole_dipole:
    case array_kind::pole_dipole:
      if (!(r.mn2 > 0) || !std::isfinite(r.mn2)) return std::string(array_name(a)) + " needs n > 0";
      break;
    case array_kind::wenner:
    case array_kind::pole_pole:
      if (r.mn2 != 0) return std::string(array_name(a)) + " takes no second spacing";
      break;
  }
  return {};
}

inversion_result invert(const std::vector<reading>& readings, const invert_options& o) {
  inversion_result r;
  const auto fail = [&r](std::string e) {
    r.ok = false;
    r.error = std::move(e);
    return r;
  };
  if (readings.empty()) return fail("no readings");
  // Segments by MN/2, in the order the readings bring them; the first carries no shift.
  std::vector<double> segments;
  std::vector<obs> data;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const reading& x = readings[i];
    if (auto e = geometry_problem(o.array, x); !e.empty())
      return fail("reading " + std::to_string(i + 1) + ": " + e);
    if (!(x.rhoa > 0 && std::isfinite(x.rhoa)) || !(x.error > 0 && std::isfinite(x.error)))
      return fail("reading " + std::to_string(i + 1) + ": rhoa and its error must be positive and finite");
    int seg = 0;
    if (o.segment_shift) {
      const auto at = std::find(segments.begin(), segments.end(), x.mn2);
      seg = static_cast<int>(at - segments.begin());
      if (at == segments.end()) segments.push_back(x.mn2);
    }
    data.push_back({reach_of(o.array, x), x.rhoa, x.error, geometry(o.array, x), seg});
  }
  if (o.segment_shift && (o.array != array_kind::schlumberger || segments.size() < 2))
    return fail("segment shifts need Schlumberger readings at two or more MN/2");
  const std::size_t shifts = segments.empty() ? 0 : segments.size() - 1;
  const auto free_parameters = [&](int nl) { return free_count(o, nl) + shifts; };
  const auto finish = [&](inversion_result x) {
    x.array = o.array;
    return x;
  };
  if (o.smooth) {
    if (o.smooth_layers < 2) return fail("the smooth model needs at least 2 layers");
    if (auto e = constraint_problem(o, o.smooth_layers); !e.empty()) return fail(e);
    if (data.size() < 2) return fail("the smooth model needs at least 2 readings");
    return finish(smooth(data, o));
  }
  if (o.layers > 0) {
    if (auto e = constraint_problem(o, o.layers); !e.empty()) return fail(e);
    if (data.size() < free_parameters(o.layers))
      return fail(std::to_string(data.size()) + " readings are fewer than the " +
                  std::to_string(free_parameters(o.layers)) + " free parameters of " + std::to_string(o.layers) +
                  " layers");
    return finish(layered(data, o, o.layers));
  }
  // Automatic: every count the constraints and readings allow, chosen by BIC.
  // A name that even the largest model lacks names nothing.
  if (auto e = constraint_problem(o, max_auto_layers); !e.empty()) return fail(e);
  double best_bic = std::numeric_limits<double>::infinity();
  std::vector<candidate> tried;
  fit previous;
  bool have_previous = false;
  for (int nl = 1; nl <= max_auto_layers; ++nl) {
    const auto k = free_parameters(nl);
    if (!constraint_problem(o, nl).empty() || data.size() < k) {
      tried.push_back({nl, 0, 0, false});
      have_previous = false;
      continue;
    }
    fit this_fit;
    // Each count's share of the progress.
    invert_options on = o;
    if (o.progress) on.progress = [&o, nl](double f) { o.progress((nl - 1 + f) / max_auto_layers); };
    inversion_result c = layered(data, on, nl, have_previous ? &previous : nullptr, &this_fit);
    previous = this_fit;
    have_previous = true;
    const double bic = c.chi2 + static_cast<double>(k) * portable::log(static_cast<double>(data.size()));
    tried.push_back({nl, c.chi2, bic, true});
    if (bic < best_bic) {
      best_bic = bic;
      r = std::move(c);
    }
  }
  if (!r.ok) return fail("too few readings for any layer count the constraints allow");
  r.candidates = tried;
  return finish(std::move(r));
}

std::vector<float> fitted_curve(const inversion_result& r, const std::vector<float>& ab2) {
  std::vector<float> out(ab2.size());
  if (!r.rho.empty()) appres(ym10_filter, r.rho, r.thk, ab2, out, -1);
  return out;
}

std::vector<double> fitted_values(const inversion_result& r, const std::vector<reading>& at) {
  std::vector<double> out(at.size());
  if (r.layers.empty()) return out;
  if (!r.general) {
    std::vector<float> ab;
    for (const auto& x : at) ab.push_back(static_cast<float>(x.ab2));
    const auto curve = fitted_curve(r, ab);
    for (std::size_t i = 0; i < at.size(); ++i) out[i] = curve[i];
    return out;
  }
  std::vector<double> rho, thk;
  for (const auto& l : r.layers) rho.push_back(l.rho);
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) thk.push_back(r.layers[k].thk);
  std::vector<electrodes> e;
  for (const auto& x : at) e.push_back(geometry(r.array, x));
  apparent_resistivity_fast(rho, thk, e, out);
  return out;
}

}  // namespace vescurve
