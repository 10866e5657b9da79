// The fit, as its files share it: the problem (parameter map and data
// rows), the solver, the starts, the uncertainties and the smooth
// model.  It stands on the readings alone.
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "core/readings.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// ---- The problem (problem.cpp) ------------------------------------------

// Parameter k of a model of nl layers: rho_(k+1) for k < nl, then h_(k-nl+1);
// z_i, the depth of interface i, shares h_i's place.
int parameter_index(const std::string& name, int nl);
bool names_depth(const std::string& name);

inline double logistic(double z) { return 1.0 / (1.0 + portable::exp(-z)); }

// The parameter map: x, ln p of every parameter (the model's nl ln rho,
// its nl - 1 ln h, then the segment shifts), as the free parameters z
// reach it through their constraints.  A free parameter's u is z itself,
// or, between bounds, ln L + (ln H - ln L) / (1 + e^-z).  u is ln p but for
// an interface given by its depth, whose u is ln z: its thickness is then z
// less the depth above.
struct parameter_map {
  int nl = 1;
  int shifts = 0;            // segment shifts, after the model in x
  std::vector<double> x;     // ln p of every parameter; fixed ones stay
  std::vector<double> u;     // the parameters as constrained: x, or ln z where depth[k]
  std::vector<char> depth;   // nl - 1 flags: interface k given by its depth
  std::vector<int> free;     // the parameters z moves, by index in x
  std::vector<char> bounded;  // per free parameter
  std::vector<double> lo, hi;  // per free parameter: ln L, ln H
  std::vector<double> low, high;  // per free parameter: L and H themselves, as the report gives them

  int np() const { return 2 * nl - 1; }
  int nx() const { return np() + shifts; }

  void set(const VectorXd& z) {
    for (std::size_t j = 0; j < free.size(); ++j) {
      const double zj = z[static_cast<Eigen::Index>(j)];
      u[static_cast<std::size_t>(free[j])] = bounded[j] ? lo[j] + (hi[j] - lo[j]) * logistic(zj) : zj;
    }
    derive_x();
  }

  bool by_depth() const { return std::find(depth.begin(), depth.end(), 1) != depth.end(); }
  bool depth_given(std::size_t k) const { return depth.size() > k && depth[k]; }
  // x from u; a depth at or above the one over it gives a thickness of 0,
  // which the model refuses.
  void derive_x();
  // u from x.
  void set_x(const std::vector<double>& to);
  // dx / du, nx x nx.
  MatrixXd x_of_u() const;

  double dx_dz(std::size_t j, double zj) const {
    if (!bounded[j]) return 1.0;
    const double s = logistic(zj);
    return (hi[j] - lo[j]) * s * (1.0 - s);
  }

  VectorXd z_of_x() const {
    VectorXd z(static_cast<Eigen::Index>(free.size()));
    for (std::size_t j = 0; j < free.size(); ++j) {
      const double xj = u[static_cast<std::size_t>(free[j])];
      if (!bounded[j]) {
        z[static_cast<Eigen::Index>(j)] = xj;
      } else {
        const double s = std::clamp((xj - lo[j]) / (hi[j] - lo[j]), 1e-6, 1 - 1e-6);
        z[static_cast<Eigen::Index>(j)] = portable::log(s / (1 - s));
      }
    }
    return z;
  }

  // The earth at x, in double.
  earth earth_at_x() const {
    const std::span<const double> at(x);
    const auto n = static_cast<std::size_t>(nl);
    return earth::from_logs(at.first(n), at.subspan(n, n - 1));
  }

  // The earth at x as the 70-point path takes it, each value rounded to float.
  void model(std::vector<float>& rho, std::vector<float>& thk) const {
    const auto n = static_cast<std::size_t>(nl);
    rho.resize(n);
    thk.resize(n - 1);
    for (std::size_t k = 0; k < n; ++k) rho[k] = static_cast<float>(portable::exp(x[k]));
    for (std::size_t k = 0; k + 1 < n; ++k) thk[k] = static_cast<float>(portable::exp(x[n + k]));
  }
};

// The data rows: the readings and what the forward model needs to reach
// them.
struct data_rows {
  std::vector<obs> data;
  std::vector<float> ab;
  std::shared_ptr<const spacing_grid> grid;  // the ideal path's, shared by every start on the same readings
  bool general = false;                      // the general model, in double precision
  std::vector<electrodes> at;

  // The apparent resistivity of every reading at the parameters m.x, shifts
  // applied, into rhoa; with_jac also their Jacobian in ln p of every
  // parameter (N x nx), unweighted, into jac (left empty otherwise).
  void forward(const parameter_map& m, bool with_jac, std::vector<double>& rhoa, std::vector<double>& jac) const;
};

// The problem in the free parameters z: the parameter map, the data rows,
// and the roughness rows of the smooth inversion.
struct problem : parameter_map, data_rows {
  double sqrt_lambda = 0;  // roughness weight, smooth inversion only

  int rows() const { return static_cast<int>(data.size()) + (sqrt_lambda > 0 ? nl - 1 : 0); }

  // Residuals, and when J is given the Jacobian in z; jx receives the data
  // rows' Jacobian in ln p of every parameter (N x np), unweighted.
  void evaluate(const VectorXd& z, VectorXd* r, MatrixXd* J, std::vector<double>* jx = nullptr);

  // The data rows alone at x, without the roughness: residuals and, when
  // asked, their Jacobian as evaluate gives it.
  void evaluate_data(VectorXd* r, std::vector<double>* jx = nullptr);

  // The data's misfit at x.
  double chi2();
};

// Checks constraints' names and values against nl layers, and that some
// model meets them all: free_thickness is the range a free thickness (or
// a depth given only a start) may take, the data's default limits where
// they are known.
status constraint_problem(const invert_options& o, int nl, limits free_thickness = {0, max_value});

// The problem for nl layers from options, with x at a start.  A free
// thickness that no constraint bounds lies between a fifth of the data's
// shortest reach and their longest, or thickest where that is given (a
// profile's station, whose neighbours reach deeper).
problem make_problem(const std::vector<obs>& data, const invert_options& o, int nl, bool smooth_thk,
                     const std::vector<double>& start, std::shared_ptr<const spacing_grid> grid = nullptr,
                     double thickest = 0);

// A start's u made one the problem can take: free thicknesses above an
// interface given by its depth shrunk to fit above it, every free parameter
// strictly inside its limits; then x from u.
void settle_start(problem& p);

// ---- The solver (solve.cpp) ---------------------------------------------

struct fit {
  std::vector<double> x;
  double chi2 = std::numeric_limits<double>::infinity();
  int iterations = 0;
  Eigen::LevenbergMarquardtSpace::Status status = Eigen::LevenbergMarquardtSpace::NotStarted;
};

// Levenberg-Marquardt from p's x, for at most max_evaluations passes of the
// forward model.
fit solve(problem& p, int max_evaluations);
stop_status stop_of(Eigen::LevenbergMarquardtSpace::Status s);

// ---- The starts (starts.cpp) --------------------------------------------

std::vector<std::vector<double>> data_starts(const std::vector<obs>& data, int nl);
std::vector<std::vector<double>> spread_starts(const std::vector<obs>& data, int nl, int count);
std::vector<std::vector<double>> grown_starts(const std::vector<double>& x, int nl_before);
std::vector<std::vector<double>> hopped_starts(const std::vector<double>& x, int nl, double step);

// ---- The uncertainties (uncertainty.cpp) --------------------------------

// Linearised covariance of ln p at the solution and the estimates of every
// layer and shift, into r.
void uncertainties(problem& p, inversion_result& r);
// The estimates of every layer and shift of p, and the parameters at a
// limit, from a covariance C of ln p (nx x nx), into r.
void estimates(const problem& p, const MatrixXd& C, inversion_result& r);
// Every interval and the covariance of r as if the errors were factor times
// the ones the fit took.
void scale_uncertainties(inversion_result& r, double factor);
// The result of fit f of p: model, misfit, stop, uncertainties.
void finish_result(problem& p, const fit& f, inversion_result& r);

// ---- The smooth model (smooth.cpp) --------------------------------------

// The target is chi2 = scale2 N: the errors times the noise scale.
inversion_result smooth(const std::vector<obs>& data, const invert_options& o, double scale2);
// The smooth model's start: every rho the mean of ln rhoa over data, nl - 1
// interfaces log-uniform from half the shortest reach to half the longest.
std::vector<double> smooth_start(const std::vector<obs>& data, double shortest, double longest, int nl);

}  // namespace vescurve::stages
