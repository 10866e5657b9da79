// The joint profile of resistivity and chargeability: each station's joint
// rows (search/joint_rows.h), and between neighbours rows that tie ln rho,
// ln h and the logistic's argument of m, solved at once by the sparse
// descent from the resistivity profile's model.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Sparse>

#include "core/cancellation.h"
#include "fit/doi.h"
#include "fit/sparse_descent.h"
#include "profile/ties.h"
#include "search/joint_rows.h"
#include "vescurve/formats.h"
#include "vescurve/joint.h"

namespace vescurve {

using namespace stages;

namespace {

// Every station's rows, side by side: station s's parameters (ln rho, ln h,
// the logistic's argument of m) at s nq in z, all free.
struct joint_line {
  std::vector<joint_data> d;
  std::vector<std::vector<obs>> readings;
  joint_map map;
  std::size_t nq = 0;
  sparse_matrix G;  // the lateral rows, constant in z
  // At the point last evaluated with its Jacobian.
  std::vector<VectorXd> r;
  std::vector<MatrixXd> J;

  std::vector<double> part(const VectorXd& z, std::size_t s) const {
    const auto at = z.segment(static_cast<Eigen::Index>(s * nq), static_cast<Eigen::Index>(nq));
    return {at.begin(), at.end()};
  }
};

// The data's and the ties' misfit at z, infinite where a station's model
// gives no curve.
double cost_at(joint_line& j, const VectorXd& z, bool with_jacobian, double* data = nullptr, double* lateral = nullptr) {
  double sum = 0;
  for (std::size_t s = 0; s < j.d.size(); ++s) {
    VectorXd r;
    MatrixXd J;
    if (!residuals(j.d[s], j.map, j.part(z, s), r, with_jacobian ? &J : nullptr)) return std::numeric_limits<double>::infinity();
    sum += r.squaredNorm();
    if (with_jacobian) j.r[s] = std::move(r), j.J[s] = std::move(J);
  }
  const double tie = j.G.rows() > 0 ? (j.G * z).squaredNorm() : 0.0;
  if (data) *data = sum;
  if (lateral) *lateral = tie;
  return sum + tie;
}

// J^T J + G^T G and J^T r + G^T G z at the point last evaluated.
void normal_equations_at(const joint_line& j, const VectorXd& z, sparse_matrix& A, VectorXd& g) {
  const auto n = static_cast<Eigen::Index>(j.d.size() * j.nq);
  std::vector<Eigen::Triplet<double>> t;
  g = VectorXd::Zero(n);
  for (std::size_t s = 0; s < j.d.size(); ++s) {
    const MatrixXd block = j.J[s].transpose() * j.J[s];
    const VectorXd gs = j.J[s].transpose() * j.r[s];
    const auto o = static_cast<Eigen::Index>(s * j.nq);
    for (Eigen::Index a = 0; a < block.rows(); ++a) {
      g[o + a] += gs[a];
      for (Eigen::Index b = 0; b < block.cols(); ++b) t.emplace_back(o + a, o + b, block(a, b));
    }
  }
  A.resize(n, n);
  A.setFromTriplets(t.begin(), t.end());
  if (j.G.rows() > 0) {
    A += sparse_matrix(j.G.transpose() * j.G);
    g += j.G.transpose() * (j.G * z);
  }
}

// Each station's block of A^-1, A a little regularised (1e-12 of its
// diagonal) so that an unresolved parameter's variance is large, not a
// failure; empty where A cannot be factored.
std::vector<MatrixXd> station_blocks(const joint_line& j, sparse_matrix A) {
  for (Eigen::Index k = 0; k < A.rows(); ++k) A.coeffRef(k, k) += 1e-12 * std::max(A.coeff(k, k), 1e-300);
  Eigen::SimplicialLDLT<sparse_matrix> ldlt(A);
  std::vector<MatrixXd> out;
  if (ldlt.info() != Eigen::Success) return out;
  const auto nq = static_cast<Eigen::Index>(j.nq);
  for (std::size_t s = 0; s < j.d.size(); ++s) {
    MatrixXd X(nq, nq);
    for (Eigen::Index k = 0; k < nq; ++k) {
      VectorXd e = VectorXd::Zero(A.rows());
      e[static_cast<Eigen::Index>(s) * nq + k] = 1;
      X.col(k) = ldlt.solve(e).segment(static_cast<Eigen::Index>(s) * nq, nq);
    }
    out.push_back((X + X.transpose()) / 2);
  }
  return out;
}

error at_station(const station& st, std::size_t line, std::string what) {
  error e = fault("station '" + shown(st.name, 40) + "': " + std::move(what));
  e.kind = fault_kind::station;
  e.line = line;
  return e;
}

expected<joint_profile_result> joint_profile(const survey& sv, const profile_options& o) {
  if (o.smooth || o.segment_shift || !o.constraints.empty())
    return fault("the joint profile of chargeability takes a layer count and the lateral strength, without the "
                 "smooth model, segment shifts or constraints at stations");
  for (const auto& st : sv.stations)
    for (std::size_t i = 0; i < st.readings.size(); ++i) {
      const std::size_t line = i < st.lines.size() ? st.lines[i] : 0;
      if (!(st.readings[i].ma_error > 0)) return at_station(st, line, "a reading carries no apparent chargeability");
      if (st.readings[i].at) return at_station(st, line, "the joint fit of chargeability takes readings by the array's spacings, not electrodes by position");
    }
  // The resistivity profile of the same readings, their chargeability aside:
  // its model is the start, its stations' results the base of each.
  survey dc = sv;
  for (auto& st : dc.stations)
    for (auto& r : st.readings) r.ma = 0, r.ma_error = 0;
  profile_options po = o;
  const auto progress = o.progress;
  if (progress) po.progress = [&progress](double f) { progress(0.5 * f); };
  auto P = invert_profile(dc, po);
  if (!P) return P.failure();

  const auto nl = static_cast<std::size_t>(o.layers), np = 2 * nl - 1, nq = np + nl, ns = sv.stations.size();
  joint_line j{{}, {}, joint_map(nq), nq, {}, std::vector<VectorXd>(ns), std::vector<MatrixXd>(ns)};
  j.map.settle();
  VectorXd z(static_cast<Eigen::Index>(ns * nq));
  for (std::size_t s = 0; s < ns; ++s) {
    const station& st = sv.stations[s];
    auto obs = observations(st.readings, o.array, false, std::nullopt);
    if (!obs) return at_station(st, 0, obs.failure().what);
    j.d.push_back(joint_data_of(st.readings, o.array, general_of(*obs), nl));
    j.readings.push_back(std::move(*obs));
    const auto& layers = P->stations[s].fit.layers;
    std::vector<double> q(nq);
    for (std::size_t k = 0; k < nl; ++k) q[k] = portable::log(layers[k].rho);
    for (std::size_t k = 0; k + 1 < nl; ++k) q[nl + k] = portable::log(layers[k].thk);
    const auto m0 = chargeability_start(j.d.back(), q);
    for (std::size_t k = 0; k < nl; ++k) q[np + k] = logit(m0[k]);
    for (std::size_t k = 0; k < nq; ++k) z[static_cast<Eigen::Index>(s * nq + k)] = q[k];
  }
  // The ties, as the resistivity profile's, on every parameter.
  if (o.lateral > 0 && ns > 1) {
    std::vector<Eigen::Triplet<double>> g;
    Eigen::Index row = 0;
    for (const tie& t : chain_ties(sv, o))
      for (std::size_t k = 0; k < nq; ++k, ++row) {
        g.emplace_back(row, static_cast<Eigen::Index>(t.a * nq + k), t.weight);
        g.emplace_back(row, static_cast<Eigen::Index>(t.b * nq + k), -t.weight);
      }
    j.G.resize(row, static_cast<Eigen::Index>(ns * nq));
    j.G.setFromTriplets(g.begin(), g.end());
  }
  if (!std::isfinite(cost_at(j, z, false))) return fault("the resistivity profile's model gives no chargeability curve");

  sparse_descent_options d;
  d.max_iterations = o.max_iterations;
  d.absolute_gain = 1e-3 * static_cast<double>(ns);
  const sparse_descent_problem p{[&j](const VectorXd& at, bool with_jacobian) { return cost_at(j, at, with_jacobian); },
                                 [&j](const VectorXd& at, sparse_matrix& A, VectorXd& g) { normal_equations_at(j, at, A, g); }};
  const descent_summary best = sparse_descent(p, z, d, [&](int done) {
    if (progress) progress(0.5 + 0.5 * static_cast<double>(done) / o.max_iterations);
    poll(o.cancelled);
  });

  joint_profile_result out;
  profile_result& x = out.fit;
  x = std::move(*P);
  double data = 0, lateral = 0;
  cost_at(j, best.z, true, &data, &lateral);
  sparse_matrix A;
  VectorXd g;
  normal_equations_at(j, best.z, A, g);
  const std::vector<MatrixXd> blocks = station_blocks(j, A);
  x.chi2 = 0, x.n = 0;
  x.constraint_chi2 = lateral;
  x.iterations = best.iterations;
  x.converged = converged(best.status);
  x.reason = words(best.status);
  invert_options one;
  one.layers = o.layers;
  one.array = o.array;
  for (std::size_t s = 0; s < ns; ++s) {
    const MatrixXd unbounded = MatrixXd::Identity(static_cast<Eigen::Index>(nq), static_cast<Eigen::Index>(nq)) *
                               std::numeric_limits<double>::infinity();
    station_result& st = x.stations[s];
    joint_result r = joint_outcome(j.d[s], j.map, j.part(best.z, s), blocks.empty() ? unbounded : blocks[s], 1.0,
                                   std::move(st.fit), j.readings[s], one);
    r.fit.iterations = best.iterations;
    r.fit.converged = x.converged;
    r.fit.reason = x.reason;
    r.fit.doi = doi_of(j.readings[s], r.fit);
    st.investigation = r.fit.doi.likely;
    st.fit = std::move(r.fit);
    x.chi2 += st.fit.chi2;
    x.n += st.fit.n;
    out.chi2_rhoa += r.chi2_rhoa;
    out.chi2_ip += r.chi2_ip;
    out.stations.push_back({std::move(r.chargeability), std::move(r.chargeability_interval), r.chi2_rhoa, r.chi2_ip,
                            std::move(r.ma_response)});
  }
  for (const auto& st : x.stations)
    for (const auto& l : st.fit.layers)
      if (!std::isfinite(l.rho) || !std::isfinite(l.thk))
        return fault("the joint profile did not reach a finite model at station '" + shown(st.name, 40) + "'");
  if (progress) progress(1);
  return out;
}

}  // namespace

expected<joint_profile_result> invert_profile_with_chargeability(const survey& s, const profile_options& o) {
  return cancellable(o, [&s](const profile_options& x) { return joint_profile(s, x); });
}

}  // namespace vescurve
