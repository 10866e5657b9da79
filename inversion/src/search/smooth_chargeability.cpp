// The smooth model with chargeability: the resistivity's smooth model as
// the resistivity-only fit gives it, then each of its fixed layers' m by
// Occam's search on a roughness penalty in m's logistic argument.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "fit/fit.h"
#include "fit/occam.h"
#include "search/joint_rows.h"
#include "vescurve/chargeability.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

expected<joint_result> smooth_with_chargeability(const std::vector<reading>& data, const invert_options& o) {
  // The resistivity's smooth model, its chargeability aside: the same bits
  // as the readings without their m_a column give.
  auto dc = resistivity_fit(data, o);
  if (!dc) return dc.failure();
  const auto obs = observations(data, o.array, false, std::nullopt);
  if (!obs) return obs.failure();

  const std::size_t nl = dc->layers.size(), np = 2 * nl - 1, nq = np + nl, n = data.size();
  const joint_data d = joint_data_of(data, o.array, general_of(*obs), nl);
  // rho and h held at the smooth model's, each m free (its logistic's
  // argument w the parameter).
  joint_map map(nq);
  for (std::size_t k = 0; k < nl; ++k) map.how[k] = joint_map::fixed, map.value[k] = portable::log(dc->layers[k].rho);
  for (std::size_t k = 0; k + 1 < nl; ++k) map.how[nl + k] = joint_map::fixed, map.value[nl + k] = portable::log(dc->layers[k].thk);
  map.settle();
  // The misfit's m_a rows, then the roughness rows sqrt(weight) (w_k+1 - w_k).
  double sqrt_weight = 0;
  const ip_residuals f = [&](const std::vector<double>& w, VectorXd& r, MatrixXd* J) {
    VectorXd rr;
    MatrixXd JJ;
    if (!residuals(d, map, w, rr, J ? &JJ : nullptr)) return false;
    const auto ni = static_cast<Eigen::Index>(n), li = static_cast<Eigen::Index>(nl);
    r.resize(ni + li - 1);
    r.head(ni) = rr.tail(ni);
    for (std::size_t k = 0; k + 1 < nl; ++k) r[ni + static_cast<Eigen::Index>(k)] = sqrt_weight * (w[k + 1] - w[k]);
    if (J) {
      J->setZero(ni + li - 1, li);
      J->topRows(ni) = JJ.bottomRows(ni);
      for (Eigen::Index k = 0; k + 1 < li; ++k) (*J)(ni + k, k) = -sqrt_weight, (*J)(ni + k, k + 1) = sqrt_weight;
    }
    return true;
  };
  const auto chi2_ip = [n](const VectorXd& r) { return r.head(static_cast<Eigen::Index>(n)).squaredNorm(); };
  // The start: every layer at the readings' mean m_a (within [0.001, 0.9]),
  // the smoothest model there is.
  double mean = 0;
  for (const auto& r : data) mean += r.ma;
  mean = std::clamp(mean / static_cast<double>(n), 0.001, 0.9);
  std::vector<std::vector<double>> fits;
  std::vector<double> w(nl, logit(mean));
  int iterations = 0;  // steps taken
  bool curve = true;
  // Occam down the grid of weights, warm-started, then bisected in log
  // weight, to chi2 of the m_a readings at their count.
  occam_options oc;
  oc.bisections = 6;
  const occam_choice c = occam_search(oc, static_cast<double>(n), [&](const occam_trial& t) {
    poll(o.cancelled);
    std::vector<double> x = t.from == occam_trial::npos ? w : fits[t.from];
    sqrt_weight = std::sqrt(portable::exp10(t.log10_weight));
    VectorXd r;
    MatrixXd J;
    if (!f(x, r, &J)) {
      curve = false;
      fits.push_back(x);
      return std::numeric_limits<double>::infinity();
    }
    iterations += descend(f, x, r, J, o.max_evaluations);
    fits.push_back(x);
    return chi2_ip(r);
  });
  if (!curve) return fault("the smooth model gives no chargeability curve");
  sqrt_weight = std::sqrt(portable::exp10(c.log10_weight));
  w = fits[c.chosen];
  VectorXd r;
  MatrixXd J;
  f(w, r, &J);

  joint_result out;
  VectorXd rj;
  std::vector<double> rhoa, ma;
  residuals(d, map, w, rj, nullptr, &out.chi2_rhoa, &out.chi2_ip, &rhoa, &ma);
  // The resistivity's misfit as the smooth model's own (its bits), beside m_a's.
  out.chi2_rhoa = dc->chi2;
  out.fit = std::move(*dc);
  out.fit.chi2 = out.chi2_rhoa + out.chi2_ip;
  out.fit.n = 2 * n;
  out.fit.iterations += iterations;
  // The intervals: the regularised problem's linearised covariance in w,
  // the roughness rows in it (so they are narrower than the data alone
  // would allow, as the smooth model's resistivity intervals are).
  const MatrixXd C = covariance_of(J);
  for (std::size_t k = 0; k < nl; ++k) {
    const auto kk = static_cast<Eigen::Index>(k);
    const double sd = std::sqrt(std::max(C(kk, kk), 0.0));
    out.chargeability.push_back(logistic(w[k]));
    out.chargeability_interval.push_back({logistic(w[k] - sd), logistic(w[k] + sd)});
  }
  out.chargeability_fixed.assign(nl, 0);
  out.chargeability_at_limit.assign(nl, 0);
  out.chargeability_limits.assign(nl, interval{0, 0});
  out.chargeability_lambda = portable::exp10(c.log10_weight);
  out.chargeability_target_reached = c.reached;
  out.ma_response = ma;
  return out;
}

}  // namespace vescurve::stages
