// The joint misfit of resistivity and chargeability, as the joint fit of a
// sounding and of a profile share it: the readings' rows, the map from the
// free parameters, the residuals and their Jacobian, the start of m, and
// the result at the end.
#pragma once

#include <cstddef>
#include <vector>

#include "fit/fit.h"
#include "search/ip_fit.h"
#include "vescurve/joint.h"

namespace vescurve::stages {

// The readings as the joint misfit takes them, in the order given.  Where
// any reading takes the general model every one does, as in the resistivity
// fit: an ideal reading then stands at the general model's ideal geometry.
struct joint_data {
  array_kind array;
  std::vector<placement> at;
  std::vector<double> log_rhoa, error, ma, ma_error;
  std::size_t nl;
};

// How each parameter of q = (ln rho, ln h, m) is reached from the free
// ones z: free (ln rho and ln h are z itself, m the logistic of z), held
// at a value, or between bounds lo and hi (in ln p for rho and h, a fraction
// for m): lo + (hi - lo) logistic(z).
struct joint_map {
  enum kind : char { free, fixed, bounded };
  std::vector<char> how;
  std::vector<double> value, lo, hi;  // fixed: the value, ln p or m; bounded: lo and hi
  std::vector<double> low, high;      // bounded: the bounds as given (rho and h themselves)
  std::vector<std::size_t> moved;     // the free and bounded parameters, the columns z moves

  explicit joint_map(std::size_t nq) : how(nq, free), value(nq, 0), lo(nq, 0), hi(nq, 0), low(nq, 0), high(nq, 0) {}
  void settle() {
    moved.clear();
    for (std::size_t k = 0; k < how.size(); ++k)
      if (how[k] != fixed) moved.push_back(k);
  }
};

// The readings' rows for nl layers: where any reading takes the general
// model every one does, as observations says.
joint_data joint_data_of(const std::vector<reading>& data, array_kind a, bool general, std::size_t nl);

// q from z (one value for each moved parameter), and for each moved one its
// chain factor's parts f and s: d q / d z = f s (1 - s) for m and for a
// bounded rho or h, 1 for a free rho or h (f = 0 then).
void natural(const joint_map& map, std::size_t np, const std::vector<double>& z, std::vector<double>& q,
             std::vector<double>& f, std::vector<double>& s);

// The residuals (N of ln rhoa, then N of m_a) and their Jacobian in the
// moved parameters z, at z; false where the model gives no curve.
bool residuals(const joint_data& d, const joint_map& map, const std::vector<double>& z, VectorXd& r, MatrixXd* J,
               double* chi2_rhoa = nullptr, double* chi2_ip = nullptr, std::vector<double>* rhoa = nullptr,
               std::vector<double>* ma = nullptr);

// The start of m at the layered model q (ln rho, ln h; its m ignored).
std::vector<double> chargeability_start(const joint_data& d, const std::vector<double>& q);

// logit and covariance_of: ip_fit.h's.

// The joint result at z: base (the resistivity fit's result, its notes,
// starts and candidates kept) with the model, misfit, response and limits
// of z, its intervals from Cz, the covariance in z (the errors' scale
// scale2 in it already), obs and o the readings and options of base.
joint_result joint_outcome(const joint_data& d, const joint_map& map, const std::vector<double>& z, const MatrixXd& Cz,
                           double scale2, inversion_result base, const std::vector<obs>& obs, const invert_options& o);

// The resistivity fit of the readings with their chargeability aside
// (invert's); readings by electrode position refused.
expected<inversion_result> resistivity_fit(const std::vector<reading>& data, const invert_options& o);

// invert_with_chargeability with o.smooth (vescurve/joint.h).
expected<joint_result> smooth_with_chargeability(const std::vector<reading>& data, const invert_options& o);

}  // namespace vescurve::stages
