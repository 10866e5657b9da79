// The profile inversion: each station's problem as one sounding's, and
// between neighbours in x rows that tie their log parameters.  Damped
// Gauss-Newton on all the stations' free parameters at once, the normal
// equations sparse (a station's block, and its coupling to its neighbours').
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include "search/search.h"
#include "vescurve/formats.h"
#include "vescurve/options.h"
#include "vescurve/profile.h"

namespace vescurve {

using namespace stages;

namespace {

using sparse = Eigen::SparseMatrix<double>;

// The stations' problems side by side: station s's free parameters start at
// offset[s] in the joint vector z.
struct joint {
  std::vector<problem> p;
  std::vector<std::size_t> offset;
  std::vector<double> weight;  // the lateral rows' weight between station s and s + 1
  std::size_t size = 0;

  VectorXd part(const VectorXd& z, std::size_t s) const {
    return z.segment(static_cast<Eigen::Index>(offset[s]), static_cast<Eigen::Index>(p[s].free.size()));
  }
  // The free index of model parameter k at station s, or -1.
  static int free_of(const problem& q, int k) {
    for (std::size_t j = 0; j < q.free.size(); ++j)
      if (q.free[j] == k) return static_cast<int>(j);
    return -1;
  }
};

struct evaluation {
  double data = 0, lateral = 0;
  std::vector<VectorXd> r;
  std::vector<MatrixXd> J;
  double total() const { return data + lateral; }
};

// The lateral rows at z: w (x_s,k - x_s+1,k) for every model parameter both
// stations leave free; with G, their Jacobian in z.
double lateral_rows(joint& j, const VectorXd& z, std::vector<Eigen::Triplet<double>>* g, VectorXd* c) {
  double sum = 0;
  std::vector<double> rows;
  Eigen::Index row = 0;
  for (std::size_t s = 0; s + 1 < j.p.size(); ++s) {
    const problem &a = j.p[s], &b = j.p[s + 1];
    for (int k = 0; k < a.np(); ++k) {
      const int ja = joint::free_of(a, k), jb = joint::free_of(b, k);
      if (ja < 0 || jb < 0) continue;
      const double w = j.weight[s];
      const double v = w * (a.x[static_cast<std::size_t>(k)] - b.x[static_cast<std::size_t>(k)]);
      sum += v * v;
      rows.push_back(v);
      if (g) {
        const auto za = z[static_cast<Eigen::Index>(j.offset[s]) + ja], zb = z[static_cast<Eigen::Index>(j.offset[s + 1]) + jb];
        g->emplace_back(row, static_cast<Eigen::Index>(j.offset[s]) + ja, w * a.dx_dz(static_cast<std::size_t>(ja), za));
        g->emplace_back(row, static_cast<Eigen::Index>(j.offset[s + 1]) + jb, -w * b.dx_dz(static_cast<std::size_t>(jb), zb));
      }
      ++row;
    }
  }
  if (c) *c = Eigen::Map<const VectorXd>(rows.data(), row);
  return sum;
}

evaluation evaluate_all(joint& j, const VectorXd& z, bool with_jacobian) {
  evaluation e;
  e.r.resize(j.p.size());
  if (with_jacobian) e.J.resize(j.p.size());
  for (std::size_t s = 0; s < j.p.size(); ++s) {
    j.p[s].evaluate(j.part(z, s), &e.r[s], with_jacobian ? &e.J[s] : nullptr);
    e.data += e.r[s].squaredNorm();
  }
  e.lateral = lateral_rows(j, z, nullptr, nullptr);
  return e;
}

// The normal matrix J^T J + G^T G and gradient J^T r + G^T c at e.
void normal_equations(joint& j, const VectorXd& z, const evaluation& e, sparse& A, VectorXd& g) {
  std::vector<Eigen::Triplet<double>> t, gt;
  g = VectorXd::Zero(static_cast<Eigen::Index>(j.size));
  for (std::size_t s = 0; s < j.p.size(); ++s) {
    const MatrixXd block = e.J[s].transpose() * e.J[s];
    const VectorXd gs = e.J[s].transpose() * e.r[s];
    const auto o = static_cast<Eigen::Index>(j.offset[s]);
    for (Eigen::Index a = 0; a < block.rows(); ++a) {
      g[o + a] += gs[a];
      for (Eigen::Index b = 0; b < block.cols(); ++b) t.emplace_back(o + a, o + b, block(a, b));
    }
  }
  VectorXd c;
  lateral_rows(j, z, &gt, &c);
  sparse G(c.size(), static_cast<Eigen::Index>(j.size));
  G.setFromTriplets(gt.begin(), gt.end());
  A.resize(static_cast<Eigen::Index>(j.size), static_cast<Eigen::Index>(j.size));
  A.setFromTriplets(t.begin(), t.end());
  if (c.size() > 0) {
    A += sparse(G.transpose() * G);
    g += G.transpose() * c;
  }
}

// The diagonal blocks of A^-1 for A block tridiagonal (each station's block,
// and its coupling to the next), in time linear in the stations: with the
// Schur complements from the left, L_s = D_s - B_(s-1)^T L_(s-1)^-1 B_(s-1),
// and from the right, R_s = D_s - B_s R_(s+1)^-1 B_s^T, the block is
// (L_s + R_s - D_s)^-1.  Each D_s carries 1e-12 of its diagonal, so that an
// unresolved parameter's variance is large, not a failure.  Empty when a
// block cannot be inverted (a normal matrix that is not finite).
std::vector<MatrixXd> diagonal_blocks_of_inverse(const joint& j, const sparse& A) {
  const std::size_t ns = j.p.size();
  const auto size = [&](std::size_t s) { return static_cast<Eigen::Index>(j.p[s].free.size()); };
  const auto at = [&](std::size_t s) { return static_cast<Eigen::Index>(j.offset[s]); };
  const auto block = [&](std::size_t s, std::size_t t) {
    MatrixXd m(size(s), size(t));
    for (Eigen::Index a = 0; a < m.rows(); ++a)
      for (Eigen::Index b = 0; b < m.cols(); ++b) m(a, b) = A.coeff(at(s) + a, at(t) + b);
    return m;
  };
  std::vector<MatrixXd> D(ns), B(ns), L(ns), R(ns), out(ns);
  for (std::size_t s = 0; s < ns; ++s) {
    D[s] = block(s, s);
    for (Eigen::Index k = 0; k < D[s].rows(); ++k) D[s](k, k) += 1e-12 * D[s](k, k) + 1e-300;
    if (!D[s].allFinite()) return {};
    if (s + 1 < ns) B[s] = block(s, s + 1);
  }
  const auto inverse = [](const MatrixXd& m) -> MatrixXd {
    if (m.rows() == 0) return m;
    return m.ldlt().solve(MatrixXd::Identity(m.rows(), m.cols()));
  };
  L[0] = D[0];
  for (std::size_t s = 1; s < ns; ++s) L[s] = D[s] - B[s - 1].transpose() * inverse(L[s - 1]) * B[s - 1];
  R[ns - 1] = D[ns - 1];
  for (std::size_t s = ns - 1; s-- > 0;) R[s] = D[s] - B[s] * inverse(R[s + 1]) * B[s].transpose();
  for (std::size_t s = 0; s < ns; ++s) {
    out[s] = inverse(L[s] + R[s] - D[s]);
    if (!out[s].allFinite()) return {};
  }
  return out;
}

std::string finite_or_fault(const profile_result& r) {
  for (const auto& s : r.stations)
    for (const auto& l : s.fit.layers)
      if (!std::isfinite(l.rho) || !std::isfinite(l.thk)) return "the profile's fit did not reach a finite model at station '" + shown(s.name, 40) + "'";
  return {};
}

}  // namespace

status check_lateral(double lateral) {
  const auto& spec = option_named(profile_option_table(), "lateral")->spec;
  option_value v;
  v.number = lateral;
  if (!check_option(spec, v, spec.name)) return fault(option_wording(spec));
  return success();
}

expected<profile_result> invert_profile(const survey& sv, const profile_options& o) {
  if (auto c = check_options(profile_option_table(), o, [](const option_spec& e) { return std::string(e.name); }); !c)
    return c.failure();
  if (o.smooth && !(o.smooth_layers >= 2 && o.smooth_layers <= max_layers))
    return fault("the smooth model needs 2 to " + std::to_string(max_layers) + " layers");
  if (sv.stations.empty()) return fault("no stations");
  if (sv.table) return fault("the station table's files are not read yet");
  const std::size_t ns = sv.stations.size();
  profile_result out;
  const int nl = o.smooth ? o.smooth_layers : o.layers;
  out.layers = nl;
  out.lateral = o.lateral;
  out.smooth = o.smooth;
  invert_options one;
  one.layers = o.smooth ? 0 : o.layers;
  one.smooth = o.smooth;
  one.smooth_layers = o.smooth_layers;
  one.array = o.array;
  one.segment_shift = o.segment_shift;
  // Each station alone: the answer for lateral 0, and the joint fit's start.
  // Alone, each station's own search; tied, a search at every
  // searched_every-th station and a local fit between, started from the
  // station before: the joint fit needs a start, not the best of each.
  constexpr std::size_t searched_every = 8;
  std::vector<inversion_result> alone(ns);
  std::vector<std::vector<double>> own(ns);
  std::vector<std::vector<obs>> data(ns);
  const double share = o.lateral > 0 ? 0.7 : 1.0;
  for (std::size_t s = 0; s < ns; ++s) {
    const station& st = sv.stations[s];
    const auto stamp = [&](error e) {
      std::string what = "station '";
      what += shown(st.name, 40);
      what += "': ";
      e.what = what + e.what;
      if (e.field == "reading" && e.line >= 1 && e.line <= st.lines.size()) e.line = st.lines[e.line - 1];
      else e.line = 0;
      e.field = "station";
      return e;
    };
    auto d = observations(st.readings, o.array, o.segment_shift, std::nullopt);
    if (!d) return stamp(d.failure());
    data[s] = std::move(*d);
    const auto np = static_cast<std::size_t>(2 * nl - 1);
    const bool enough = data[s].size() > np + static_cast<std::size_t>(shifts_of(data[s]));
    if (o.smooth && o.lateral > 0) {
      // Tied smooth models start on the common grid, below.
      if (data[s].size() < 2) return stamp(fault("the smooth model needs at least 2 readings"));
    } else if (o.lateral > 0 && s % searched_every != 0 && enough) {
      // Between the searched stations, a local fit from the one before.
      std::vector<double> start(own[s - 1].begin(), own[s - 1].begin() + static_cast<std::ptrdiff_t>(np));
      problem p = make_problem(data[s], one, nl, false, start, nullptr);
      own[s] = solve(p, one.max_evaluations).x;
    } else {
      auto r = invert(st.readings, one);
      if (!r) return stamp(r.failure());
      alone[s] = std::move(*r);
      for (const auto& l : alone[s].layers) own[s].push_back(portable::log(l.rho));
      for (std::size_t k = 0; k + 1 < alone[s].layers.size(); ++k) own[s].push_back(portable::log(alone[s].layers[k].thk));
      for (const auto& sh : alone[s].shifts) own[s].push_back(portable::log(sh.factor));
    }
    if (o.progress) o.progress(share * static_cast<double>(s + 1) / static_cast<double>(ns));
  }
  const auto station_of = [&](std::size_t s, inversion_result fit) {
    const station& st = sv.stations[s];
    station_result r;
    r.name = st.name;
    r.x = st.x;
    r.y = st.y;
    r.has_y = st.has_y;
    r.elevation = st.elevation;
    double reach = 0;
    for (const auto& q : data[s]) reach = std::max(reach, q.reach);
    r.investigation = reach / 4;
    r.fit = std::move(fit);
    return r;
  };
  if (o.lateral == 0 || ns == 1) {
    for (std::size_t s = 0; s < ns; ++s) {
      out.chi2 += alone[s].chi2;
      out.n += alone[s].n;
      out.iterations = std::max(out.iterations, alone[s].iterations);
      out.stations.push_back(station_of(s, std::move(alone[s])));
    }
    out.converged = std::all_of(out.stations.begin(), out.stations.end(), [](const auto& s) { return s.fit.converged; });
    out.reason = out.converged ? "each station converged alone" : "a station's fit did not converge";
    if (auto f = finite_or_fault(out); !f.empty()) return fault(f);
    return out;
  }

  // The joint problem, started at each station's own fit.
  joint j;
  const double mean_gap = (sv.stations.back().x - sv.stations.front().x) / static_cast<double>(ns - 1);
  if (o.smooth) {
    // One grid of interfaces for every station, log-uniform from half the
    // profile's shortest reach to half its longest, so that the lateral rows
    // tie rho at one depth; each station starts at its readings' mean.
    double lo = std::numeric_limits<double>::infinity(), hi = 0;
    for (const auto& d : data)
      for (const auto& q : d) lo = std::min(lo, q.reach), hi = std::max(hi, q.reach);
    const double z0 = portable::log(lo / 2), z1 = portable::log(hi / 2);
    const auto n = static_cast<std::size_t>(nl);
    for (std::size_t s = 0; s < ns; ++s) {
      double mean = 0;
      for (const auto& q : data[s]) mean += portable::log(q.rhoa);
      mean /= static_cast<double>(data[s].size());
      own[s].assign(2 * n - 1, mean);
      double above = 0;
      for (std::size_t k = 0; k + 1 < n; ++k) {
        const double z = portable::exp(z0 + (z1 - z0) * static_cast<double>(k) / static_cast<double>(n - 2));
        own[s][n + k] = portable::log(z - above);
        above = z;
      }
    }
  }
  for (std::size_t s = 0; s < ns; ++s) {
    j.offset.push_back(j.size);
    j.p.push_back(make_problem(data[s], one, nl, o.smooth, own[s], nullptr));
    j.size += j.p.back().free.size();
  }
  for (std::size_t s = 0; s + 1 < ns; ++s) {
    // Neighbours twice as far apart are tied half as strongly; stations at
    // one x (or a profile of one place) as at the mean spacing.
    const double gap = sv.stations[s + 1].x - sv.stations[s].x;
    const double gaps = mean_gap > 0 && gap > 0 ? gap / mean_gap : 1.0;
    j.weight.push_back(o.lateral / gaps);
  }
  // Damped Gauss-Newton from z0.
  struct descent {
    VectorXd z;
    evaluation e;
    int iterations = 0;
    bool converged = false;
    std::string reason = "the iteration limit was reached";
  };
  Eigen::SimplicialLDLT<sparse> ldlt;
  sparse A;
  VectorXd g;
  const auto descend = [&](VectorXd z, double from, double to) {
    descent d;
    d.e = evaluate_all(j, z, true);
    double mu = 1e-3;
    for (int it = 0; it < o.max_iterations && !d.converged; ++it) {
      normal_equations(j, z, d.e, A, g);
      bool stepped = false;
      while (mu < 1e10) {
        sparse damped = A;
        for (Eigen::Index k = 0; k < damped.rows(); ++k) damped.coeffRef(k, k) += mu * (A.coeff(k, k) + 1e-9);
        ldlt.compute(damped);
        if (ldlt.info() != Eigen::Success) {
          mu *= 4;
          continue;
        }
        const VectorXd trial = z + ldlt.solve(-g);
        const evaluation t = evaluate_all(j, trial, false);
        if (std::isfinite(t.total()) && t.total() < d.e.total()) {
          const double gain = d.e.total() - t.total();
          z = trial;
          d.e = evaluate_all(j, z, true);
          mu = std::max(mu / 3, 1e-9);
          stepped = true;
          d.iterations = it + 1;
          if (gain <= 1e-6 * d.e.total() + 1e-3 * static_cast<double>(ns)) {
            d.converged = true;
            d.reason = "the misfit stopped decreasing";
          }
          break;
        }
        mu *= 4;
      }
      if (!stepped) {
        d.converged = true;
        d.reason = "no step decreased the misfit further";
      }
      if (o.progress) o.progress(from + (to - from) * static_cast<double>(it + 1) / o.max_iterations);
    }
    if (!std::isfinite(d.e.total())) {
      d.converged = false;
      d.reason = "the misfit is not finite";
    }
    d.z = std::move(z);
    return d;
  };
  // Two starts: each station's own fit, and one model for all, each
  // parameter the median of the stations' own; the lower objective is kept.
  // Own fits of stations that resolve different layers of one earth tie
  // badly; the common start then leads.
  const auto z_at = [&](const std::vector<std::vector<double>>& xs) {
    VectorXd z(static_cast<Eigen::Index>(j.size));
    for (std::size_t s = 0; s < ns; ++s) {
      j.p[s].set_x(xs[s]);
      z.segment(static_cast<Eigen::Index>(j.offset[s]), static_cast<Eigen::Index>(j.p[s].free.size())) = j.p[s].z_of_x();
    }
    return z;
  };
  std::vector<std::vector<double>> common(ns);
  for (std::size_t s = 0; s < ns; ++s) own[s] = j.p[s].x;
  for (std::size_t k = 0; k < own[0].size(); ++k) {
    std::vector<double> v;
    for (std::size_t s = 0; s < ns; ++s)
      if (k < own[s].size()) v.push_back(own[s][k]);
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    for (std::size_t s = 0; s < ns; ++s)
      if (k < own[s].size()) common[s].push_back(k < static_cast<std::size_t>(2 * o.layers - 1) ? median : own[s][k]);
  }
  descent best;
  if (!o.smooth) {
    const double half = share + (1 - share) / 2;
    best = descend(z_at(own), share, half);
    descent other = descend(z_at(common), half, 1);
    if (other.e.total() < best.e.total()) best = std::move(other);
  } else {
    // Occam over the profile: down a grid of vertical weights, warm-started,
    // the first whose data misfit reaches chi2 = N; where none does, the
    // smoothest within 5% of the least reached.
    const auto data_chi2 = [&](const VectorXd& at) {
      evaluate_all(j, at, false);
      double c = 0;
      for (auto& p : j.p) c += p.chi2();
      return c;
    };
    double target = 0;
    for (const auto& d : data) target += static_cast<double>(d.size());
    std::vector<std::pair<double, descent>> tried;
    VectorXd z = z_at(own);
    constexpr double first = 4, last = -4, step = 0.5;
    for (double w = first; w >= last; w -= step) {
      for (auto& p : j.p) p.sqrt_lambda = std::sqrt(portable::exp10(w));
      const double from = (first - w) / (first - last + step), to = (first - w + step) / (first - last + step);
      descent d = descend(z, from, to);
      z = d.z;
      const double c = data_chi2(z);
      tried.emplace_back(w, std::move(d));
      if (c <= target) break;
    }
    double least = std::numeric_limits<double>::infinity();
    std::vector<double> chi2s;
    for (const auto& t : tried) chi2s.push_back(data_chi2(t.second.z)), least = std::min(least, chi2s.back());
    std::size_t pick = 0;
    while (pick + 1 < tried.size() && !(chi2s[pick] <= target || chi2s[pick] <= 1.05 * least)) ++pick;
    for (auto& p : j.p) p.sqrt_lambda = std::sqrt(portable::exp10(tried[pick].first));
    out.roughness_weight = portable::exp10(tried[pick].first);
    best = std::move(tried[pick].second);
  }
  const VectorXd z = best.z;
  evaluation e = evaluate_all(j, z, true);
  out.iterations = best.iterations;
  out.converged = best.converged;
  out.reason = best.reason;

  // The joint covariance's block at each station, from the undamped normal
  // matrix (a little regularised), in x through dx/dz.
  normal_equations(j, z, e, A, g);
  const std::vector<MatrixXd> blocks = diagonal_blocks_of_inverse(j, A);
  const bool have_cov = !blocks.empty();
  out.constraint_chi2 = e.lateral;
  for (std::size_t s = 0; s < ns; ++s) {
    problem& p = j.p[s];
    const VectorXd zs = j.part(z, s);
    p.set(zs);
    inversion_result r;
    r.array = o.array;
    p.model(r.rho, r.thk);
    r.n = p.data.size();
    r.chi2 = e.r[s].head(static_cast<Eigen::Index>(r.n)).squaredNorm();
    r.lambda = out.roughness_weight;
    double ss = 0;
    for (std::size_t i = 0; i < r.n; ++i) {
      const double d = e.r[s][static_cast<Eigen::Index>(i)] * p.data[i].error;
      ss += d * d;
    }
    r.rms_percent = 100.0 * std::sqrt(ss / static_cast<double>(r.n));
    r.general = p.general;
    r.iterations = out.iterations;
    r.converged = out.converged;
    r.reason = out.reason;
    r.starts = alone[s].starts;
    const auto nx = static_cast<Eigen::Index>(p.nx());
    MatrixXd C = MatrixXd::Zero(nx, nx);
    const auto nf = static_cast<Eigen::Index>(p.free.size());
    if (have_cov) {
      const MatrixXd& X = blocks[s];
      for (Eigen::Index a = 0; a < nf; ++a)
        for (Eigen::Index b = 0; b < nf; ++b)
          C(p.free[static_cast<std::size_t>(a)], p.free[static_cast<std::size_t>(b)]) =
              p.dx_dz(static_cast<std::size_t>(a), zs[a]) * X(a, b) * p.dx_dz(static_cast<std::size_t>(b), zs[b]);
    } else {
      for (Eigen::Index a = 0; a < nf; ++a) C(p.free[static_cast<std::size_t>(a)], p.free[static_cast<std::size_t>(a)]) = std::numeric_limits<double>::infinity();
    }
    estimates(p, C, r);
    r.response = fitted_values(r, sv.stations[s].readings);
    for (std::size_t i = 0; i < r.response.size(); ++i)
      for (const auto& sh : r.shifts)
        if (sv.stations[s].readings[i].second == sh.mn2) r.response[i] *= sh.factor;
    out.chi2 += r.chi2;
    out.n += r.n;
    out.stations.push_back(station_of(s, std::move(r)));
  }
  if (auto f = finite_or_fault(out); !f.empty()) return fault(f);
  if (o.progress) o.progress(1);
  return out;
}

}  // namespace vescurve
