// The profile inversion: each station's problem as one sounding's, and
// between neighbours in x rows that tie their log parameters.  The sparse
// descent (fit/sparse_descent.h) on all the stations' free parameters at
// once, the normal equations sparse (a station's block, and its coupling to
// its neighbours'); for smooth models under Occam's weight search
// (fit/occam.h).  invert_profile reads as its steps, each a function here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Sparse>

#include "core/cancellation.h"
#include "fit/doi.h"
#include "fit/occam.h"
#include "fit/result.h"
#include "fit/sparse_descent.h"
#include "profile/constraints.h"
#include "profile/ties.h"
#include "search/search.h"
#include "vescurve/formats.h"
#include "vescurve/options.h"
#include "vescurve/area.h"
#include "vescurve/profile.h"

namespace vescurve {

using namespace stages;

namespace {

using sparse = sparse_matrix;

// The stations' problems side by side: station s's free parameters start at
// offset[s] in the joint vector z.
struct joint {
  std::vector<problem> p;
  std::vector<std::size_t> offset;
  std::vector<tie> ties;       // the lateral rows' pairs of stations and their weights
  bool chain = true;           // every tie between s and s + 1 (a profile): the normal matrix block tridiagonal
  std::vector<char> held;      // station s has constraints of its own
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

// How x_k of a station moves with its free parameters: dx_k/dz_j for every
// free j it depends on.  A free parameter's x_k moves with it alone, but
// where an interface is given by its depth, a thickness moves with the
// depth below it and with the thicknesses above (x_of_u), a fixed one too.
struct moves_with {
  std::vector<std::pair<Eigen::Index, double>> d;  // (free index, dx_k/dz_j)
};

moves_with moves_of(const problem& p, const MatrixXd* du, const VectorXd& z, std::size_t offset, int k) {
  moves_with m;
  const auto zj = [&](std::size_t j) { return z[static_cast<Eigen::Index>(offset + j)]; };
  if (!du) {
    if (const int j = joint::free_of(p, k); j >= 0)
      m.d.emplace_back(static_cast<Eigen::Index>(j), p.dx_dz(static_cast<std::size_t>(j), zj(static_cast<std::size_t>(j))));
    return m;
  }
  for (std::size_t j = 0; j < p.free.size(); ++j)
    if (const double e = (*du)(k, p.free[j]); e != 0) m.d.emplace_back(static_cast<Eigen::Index>(j), e * p.dx_dz(j, zj(j)));
  return m;
}

// The lateral rows at z: w (x_s,k - x_s+1,k) for every model parameter that
// moves at either station (a parameter held at one station ties the next to
// it); with G, their Jacobian in z.
double lateral_rows(joint& j, const VectorXd& z, std::vector<Eigen::Triplet<double>>* g, VectorXd* c) {
  double sum = 0;
  std::vector<double> rows;
  Eigen::Index row = 0;
  std::vector<MatrixXd> du(j.p.size());
  for (std::size_t s = 0; s < j.p.size(); ++s)
    if (j.p[s].by_depth()) du[s] = j.p[s].x_of_u();
  const auto of = [&](std::size_t s) { return j.p[s].by_depth() ? &du[s] : nullptr; };
  for (const tie& l : j.ties) {
    const std::size_t s = l.a, u = l.b;
    const problem &a = j.p[s], &b = j.p[u];
    for (int k = 0; k < a.np(); ++k) {
      const moves_with ma = moves_of(a, of(s), z, j.offset[s], k), mb = moves_of(b, of(u), z, j.offset[u], k);
      if (ma.d.empty() && mb.d.empty()) continue;
      const double w = l.weight;
      const double v = w * (a.x[static_cast<std::size_t>(k)] - b.x[static_cast<std::size_t>(k)]);
      sum += v * v;
      rows.push_back(v);
      if (g) {
        for (const auto& [at, d] : ma.d) g->emplace_back(row, static_cast<Eigen::Index>(j.offset[s]) + at, w * d);
        for (const auto& [at, d] : mb.d) g->emplace_back(row, static_cast<Eigen::Index>(j.offset[u]) + at, -w * d);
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

// The diagonal blocks of A^-1 where the ties make no chain (an area): each
// station's block of the inverse of A's principal part over the station and
// those within two ties of it, regularised as above.  It leaves out the
// information the farther stations bring through these, so it errs a little
// on the wide side of the joint variance.  Empty when a part cannot be
// inverted.
std::vector<MatrixXd> local_blocks_of_inverse(const joint& j, const sparse& A) {
  const std::size_t ns = j.p.size();
  std::vector<std::vector<std::size_t>> next(ns);
  for (const tie& t : j.ties) next[t.a].push_back(t.b), next[t.b].push_back(t.a);
  std::vector<Eigen::Index> local(j.size, -1);
  std::vector<MatrixXd> out(ns);
  for (std::size_t s = 0; s < ns; ++s) {
    std::vector<std::size_t> near{s};
    for (const std::size_t a : next[s]) {
      near.push_back(a);
      for (const std::size_t b : next[a]) near.push_back(b);
    }
    std::sort(near.begin() + 1, near.end());
    near.erase(std::unique(near.begin() + 1, near.end()), near.end());
    near.erase(std::remove(near.begin() + 1, near.end(), s), near.end());
    std::vector<Eigen::Index> index;
    for (const std::size_t t : near)
      for (std::size_t k = 0; k < j.p[t].free.size(); ++k) {
        local[j.offset[t] + k] = static_cast<Eigen::Index>(index.size());
        index.push_back(static_cast<Eigen::Index>(j.offset[t] + k));
      }
    const auto m = static_cast<Eigen::Index>(index.size());
    MatrixXd P = MatrixXd::Zero(m, m);
    for (Eigen::Index c = 0; c < m; ++c)
      for (sparse::InnerIterator it(A, index[static_cast<std::size_t>(c)]); it; ++it)
        if (const Eigen::Index r = local[static_cast<std::size_t>(it.row())]; r >= 0) P(r, c) = it.value();
    for (Eigen::Index k = 0; k < m; ++k) P(k, k) += 1e-12 * P(k, k) + 1e-300;
    for (const Eigen::Index g : index) local[static_cast<std::size_t>(g)] = -1;
    if (!P.allFinite()) return {};
    const auto nf = static_cast<Eigen::Index>(j.p[s].free.size());
    if (nf == 0) continue;
    // One column at a time: a solve of many columns at once is blocked by
    // the cache sizes Eigen finds, and would sum in another order (other
    // bits) on another machine or in WebAssembly.
    const Eigen::LDLT<MatrixXd> F = P.ldlt();
    out[s] = MatrixXd::Zero(nf, nf);
    for (Eigen::Index k = 0; k < nf; ++k) {
      VectorXd e = VectorXd::Zero(m);
      e(k) = 1;
      out[s].col(k) = F.solve(e).topRows(nf);
    }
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

// ---- The steps of invert_profile ------------------------------------------

status check_profile(const survey& sv, const profile_options& o) {
  if (auto c = check_options(profile_option_table(), o); !c)
    return c.failure();
  if (o.smooth && !(o.smooth_layers >= 2 && o.smooth_layers <= max_layers))
    return fault("the smooth model needs 2 to " + std::to_string(max_layers) + " layers");
  if (sv.stations.empty()) return fault("no stations");
  if (sv.table) return fault("the station table's files are not read yet");
  return check_station_constraints(sv, o);
}

// The options each station is fitted with alone, its constraints among them.
invert_options station_options(const profile_options& o, const station& st) {
  invert_options one;
  one.constraints = constraints_at(o, st.name);
  one.layers = o.smooth ? 0 : o.layers;
  one.smooth = o.smooth;
  one.smooth_layers = o.smooth_layers;
  one.array = o.array;
  one.segment_shift = o.segment_shift;
  one.cancelled = o.cancelled;
  return one;
}

// A station's fault, named by its station, a reading's by its line in the
// survey.
error stamped(const station& st, error e) {
  std::string what = "station '";
  what += shown(st.name, 40);
  what += "': ";
  e.what = what + e.what;
  e.line = file_line(e, st.lines).value_or(0);
  e.kind = fault_kind::station;
  return e;
}

struct station_fits {
  std::vector<std::vector<obs>> data;    // each station's readings, checked
  std::vector<inversion_result> alone;   // each station's own search, where it had one
  std::vector<std::vector<double>> own;  // each station's own model, ln p
};

// Each station alone: the answer for lateral 0, and the joint fit's start.
// Alone, each station's own search; tied, a search at every searched_every-th
// station and a local fit between, started from the station before: the
// joint fit needs a start, not the best of each.  Tied smooth models start
// on the common grid (smooth_starts).
expected<station_fits> fit_each_alone(const survey& sv, const profile_options& o, int nl, double share,
                                      std::size_t searched_every) {
  const std::size_t ns = sv.stations.size();
  station_fits f{std::vector<std::vector<obs>>(ns), std::vector<inversion_result>(ns), std::vector<std::vector<double>>(ns)};
  for (std::size_t s = 0; s < ns; ++s) {
    const station& st = sv.stations[s];
    const invert_options one = station_options(o, st);
    auto d = observations(st.readings, o.array, o.segment_shift, std::nullopt);
    if (!d) return stamped(st, d.failure());
    f.data[s] = std::move(*d);
    const auto np = static_cast<std::size_t>(2 * nl - 1);
    const bool enough = f.data[s].size() > np + static_cast<std::size_t>(shifts_of(f.data[s]));
    if (o.smooth && o.lateral > 0) {
      if (f.data[s].size() < 2) return stamped(st, fault("the smooth model needs at least 2 readings"));
    } else if (o.lateral > 0 && s % searched_every != 0 && enough) {
      std::vector<double> start(f.own[s - 1].begin(), f.own[s - 1].begin() + static_cast<std::ptrdiff_t>(np));
      problem p = make_problem(f.data[s], one, nl, false, start, nullptr);
      f.own[s] = solve(p, one.max_evaluations).x;
    } else {
      auto r = invert(st.readings, one);
      if (!r && r.failure().kind == fault_kind::cancelled) throw stopped_work{};
      if (!r) return stamped(st, r.failure());
      f.alone[s] = std::move(*r);
      for (const auto& l : f.alone[s].layers) f.own[s].push_back(portable::log(l.rho));
      for (std::size_t k = 0; k + 1 < f.alone[s].layers.size(); ++k) f.own[s].push_back(portable::log(f.alone[s].layers[k].thk));
      for (const auto& sh : f.alone[s].shifts) f.own[s].push_back(portable::log(sh.factor));
    }
    if (o.progress) o.progress(share * static_cast<double>(s + 1) / static_cast<double>(ns));
    poll(o.cancelled);
  }
  return f;
}

station_result station_of(const station& st, const std::vector<obs>& data, inversion_result fit) {
  station_result r;
  r.name = st.name;
  r.x = st.x;
  r.y = st.y;
  r.has_y = st.has_y;
  r.elevation = st.elevation;
  r.fit = std::move(fit);
  r.fit.doi = doi_of(data, r.fit);
  r.investigation = r.fit.doi.likely;
  return r;
}

// Lateral 0, or a profile of one station: each station's own fit is the answer.
expected<profile_result> each_alone(const survey& sv, station_fits& f, profile_result out) {
  for (std::size_t s = 0; s < sv.stations.size(); ++s) {
    out.chi2 += f.alone[s].chi2;
    out.n += f.alone[s].n;
    out.iterations = std::max(out.iterations, f.alone[s].iterations);
    out.stations.push_back(station_of(sv.stations[s], f.data[s], std::move(f.alone[s])));
  }
  out.converged = std::all_of(out.stations.begin(), out.stations.end(), [](const auto& s) { return s.fit.converged; });
  out.reason = out.converged ? "each station converged alone" : "a station's fit did not converge";
  if (auto e = finite_or_fault(out); !e.empty()) return fault(e);
  return out;
}

// Tied smooth models: one grid of interfaces for every station, log-uniform
// from half the profile's shortest reach to half its longest, so that the
// lateral rows tie rho at one depth; each station starts at its readings'
// mean.
void smooth_starts(station_fits& f, int nl) {
  double lo = std::numeric_limits<double>::infinity(), hi = 0;
  for (const auto& d : f.data)
    for (const auto& q : d) lo = std::min(lo, q.reach), hi = std::max(hi, q.reach);
  for (std::size_t s = 0; s < f.data.size(); ++s) f.own[s] = smooth_start(f.data[s], lo, hi, nl);
}

// An area's ties: each edge of the triangulation, of weight lateral over
// its length in mean edge lengths.
std::vector<tie> mesh_ties(const survey& sv, const profile_options& o, const triangulation& mesh) {
  std::vector<double> length;
  double sum = 0;
  for (const auto& e : mesh.edges) {
    const station &a = sv.stations[e[0]], &b = sv.stations[e[1]];
    length.push_back(std::hypot(b.x - a.x, b.y - a.y));
    sum += length.back();
  }
  const double mean = sum / static_cast<double>(mesh.edges.size());
  std::vector<tie> ties;
  for (std::size_t k = 0; k < mesh.edges.size(); ++k) ties.push_back({mesh.edges[k][0], mesh.edges[k][1], o.lateral * mean / length[k]});
  return ties;
}

// The stations' problems side by side, each from its own model (own becomes
// each problem's x, inside its limits), tied as ties say.
joint joint_of(const survey& sv, const profile_options& o, int nl, station_fits& f, std::vector<tie> ties) {
  const std::size_t ns = sv.stations.size();
  joint j;
  j.chain = std::all_of(ties.begin(), ties.end(), [](const tie& t) { return t.b == t.a + 1; });
  j.ties = std::move(ties);
  // A station's free thicknesses may reach as deep as the survey's longest
  // reach: the ties carry an interface below a short station's own reach
  // (a line's ends) from its neighbours, where its own limit would hold it.
  double thickest = 0;
  for (const auto& d : f.data)
    for (const auto& r : d) thickest = std::max(thickest, r.reach);
  for (std::size_t s = 0; s < ns; ++s) {
    const invert_options one = station_options(o, sv.stations[s]);
    j.offset.push_back(j.size);
    j.held.push_back(!one.constraints.empty());
    j.p.push_back(make_problem(f.data[s], one, nl, o.smooth, f.own[s], nullptr, thickest));
    j.size += j.p.back().free.size();
  }
  for (std::size_t s = 0; s < ns; ++s) f.own[s] = j.p[s].x;
  return j;
}

// A station with constraints started at x: its held parameters kept, the
// rest settled into its limits and under its depths.
void start_held(problem& p, const std::vector<double>& x) {
  const std::vector<double> kept = p.u;
  p.set_x(x);
  for (int k = 0; k < p.np(); ++k)
    if (joint::free_of(p, k) < 0) p.u[static_cast<std::size_t>(k)] = kept[static_cast<std::size_t>(k)];
  settle_start(p);
}

// The joint z of a model x for every station.
VectorXd z_at(joint& j, const std::vector<std::vector<double>>& xs) {
  VectorXd z(static_cast<Eigen::Index>(j.size));
  for (std::size_t s = 0; s < j.p.size(); ++s) {
    if (j.held[s]) start_held(j.p[s], xs[s]);
    else j.p[s].set_x(xs[s]);
    z.segment(static_cast<Eigen::Index>(j.offset[s]), static_cast<Eigen::Index>(j.p[s].free.size())) = j.p[s].z_of_x();
  }
  return z;
}

// One model for all: each layer parameter the median of the stations' own,
// and each station's segment shifts its own, however many it has.
std::vector<std::vector<double>> common_start(const std::vector<std::vector<double>>& own, int nl) {
  const auto np = static_cast<std::size_t>(2 * nl - 1);
  std::vector<std::vector<double>> common = own;
  for (std::size_t k = 0; k < np; ++k) {
    std::vector<double> v;
    for (const auto& x : own) v.push_back(x[k]);
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    for (auto& x : common) x[k] = median;
  }
  return common;
}

// The damped Gauss-Newton on the joint problem from z, its progress from
// `from` to `to`.  A step that gains less than a millionth of the misfit, or
// a thousandth a station, ends it.
descent_summary descend(joint& j, VectorXd z, double from, double to, const profile_options& o) {
  sparse_descent_options d;
  d.max_iterations = o.max_iterations;
  d.absolute_gain = 1e-3 * static_cast<double>(j.p.size());
  evaluation e;  // at the point last evaluated with its Jacobian
  const sparse_descent_problem p{
      [&j, &e](const VectorXd& at, bool with_jacobian) {
        evaluation t = evaluate_all(j, at, with_jacobian);
        const double cost = t.total();
        if (with_jacobian) e = std::move(t);
        return cost;
      },
      [&j, &e](const VectorXd& at, sparse& A, VectorXd& g) { normal_equations(j, at, e, A, g); }};
  return sparse_descent(p, std::move(z), d, [&](int done) {
    if (o.progress) o.progress(from + (to - from) * static_cast<double>(done) / o.max_iterations);
    poll(o.cancelled);
  });
}

// Layered models, from two starts: each station's own fit, and one model for
// all (common_start); the lower objective is kept.  Own fits of stations that
// resolve different layers of one earth tie badly; the common start then
// leads.
descent_summary best_of_two_starts(joint& j, const std::vector<std::vector<double>>& own, int nl, double share,
                                   const profile_options& o) {
  const double half = share + (1 - share) / 2;
  descent_summary best = descend(j, z_at(j, own), share, half, o);
  descent_summary other = descend(j, z_at(j, common_start(own, nl)), half, 1, o);
  return other.cost < best.cost ? other : best;
}

// Smooth models: Occam over the profile, down the grid of vertical weights,
// warm-started: the first whose data misfit reaches chi2 = N or, where none
// does, the smoothest within 5% of the least reached; unlike a sounding's,
// the smoothest within 5% also where N is reached, and no bisection.
descent_summary occam_over_profile(joint& j, const station_fits& f, const profile_options& o, double& weight) {
  const auto roughness = [&j](double log10_weight) {
    for (auto& p : j.p) p.sqrt_lambda = std::sqrt(portable::exp10(log10_weight));
  };
  const auto data_chi2 = [&j](const VectorXd& at) {
    evaluate_all(j, at, false);
    double c = 0;
    for (auto& p : j.p) c += p.chi2();
    return c;
  };
  double target = 0;
  for (const auto& d : f.data) target += static_cast<double>(d.size());
  occam_options w;
  w.within_also_when_reached = true;
  std::vector<descent_summary> tried;
  const double span = w.first - w.last + w.step;
  const occam_choice c = occam_search(w, target, [&](const occam_trial& t) {
    roughness(t.log10_weight);
    const double from = (w.first - t.log10_weight) / span, to = (w.first - t.log10_weight + w.step) / span;
    tried.push_back(descend(j, t.from == occam_trial::npos ? z_at(j, f.own) : tried[t.from].z, from, to, o));
    return data_chi2(tried.back().z);
  });
  roughness(c.log10_weight);
  weight = portable::exp10(c.log10_weight);
  return std::move(tried[c.chosen]);
}

// Station s's covariance of ln p (nx x nx) from its block X of the joint
// covariance in z, through dx/dz; unbounded where there is none.
MatrixXd station_covariance(const problem& p, const VectorXd& zs, const MatrixXd* X) {
  const auto nx = static_cast<Eigen::Index>(p.nx());
  MatrixXd C = MatrixXd::Zero(nx, nx);
  const auto nf = static_cast<Eigen::Index>(p.free.size());
  if (X) {
    for (Eigen::Index a = 0; a < nf; ++a)
      for (Eigen::Index b = 0; b < nf; ++b)
        C(p.free[static_cast<std::size_t>(a)], p.free[static_cast<std::size_t>(b)]) =
            p.dx_dz(static_cast<std::size_t>(a), zs[a]) * (*X)(a, b) * p.dx_dz(static_cast<std::size_t>(b), zs[b]);
  } else {
    for (Eigen::Index a = 0; a < nf; ++a) C(p.free[static_cast<std::size_t>(a)], p.free[static_cast<std::size_t>(a)]) = std::numeric_limits<double>::infinity();
  }
  return C;
}

// Every station's result at the joint fit: its model, misfit and the
// intervals from the joint covariance's block at the station, from the
// undamped normal matrix (a little regularised).
expected<profile_result> station_results(const survey& sv, const profile_options& o, joint& j, const station_fits& f,
                                         const descent_summary& best, profile_result out) {
  const VectorXd& z = best.z;
  const evaluation e = evaluate_all(j, z, true);
  out.iterations = best.iterations;
  out.converged = converged(best.status);
  out.reason = words(best.status);
  sparse A;
  VectorXd g;
  normal_equations(j, z, e, A, g);
  const std::vector<MatrixXd> blocks = j.chain ? diagonal_blocks_of_inverse(j, A) : local_blocks_of_inverse(j, A);
  out.constraint_chi2 = e.lateral;
  for (std::size_t s = 0; s < j.p.size(); ++s) {
    problem& p = j.p[s];
    const VectorXd zs = j.part(z, s);
    p.set(zs);
    inversion_result r;
    describe_model(p, r);
    r.chi2 = e.r[s].head(static_cast<Eigen::Index>(r.n)).squaredNorm();
    r.lambda = out.roughness_weight;
    r.rms_percent = rms_percent(p.data, e.r[s]);
    describe_stop(r, out.iterations, best.status);
    r.starts = f.alone[s].starts;
    estimates(p, station_covariance(p, zs, blocks.empty() ? nullptr : &blocks[s]), r);
    add_response(r, o.array, sv.stations[s].readings);
    out.chi2 += r.chi2;
    out.n += r.n;
    out.stations.push_back(station_of(sv.stations[s], f.data[s], std::move(r)));
  }
  if (auto fault_words = finite_or_fault(out); !fault_words.empty()) return fault(fault_words);
  if (o.progress) o.progress(1);
  return out;
}

}  // namespace

namespace {

expected<profile_result> invert_polled(const survey& sv, const profile_options& o, const triangulation* mesh) {
  if (auto e = check_profile(sv, o); !e) return e.failure();
  const int nl = o.smooth ? o.smooth_layers : o.layers;
  profile_result out;
  out.layers = nl;
  out.lateral = o.lateral;
  out.smooth = o.smooth;
  const double share = o.lateral > 0 ? 0.7 : 1.0;  // of the progress, for the stations alone
  // A profile searches every 8th station.  An area's stations have six
  // neighbours or so, and its joint fit leans on them more than on its
  // start: searched at every 64th station, 1000 stations reach the same
  // misfit in a third of the time (tools/time_area).
  auto f = fit_each_alone(sv, o, nl, share, mesh ? 64 : 8);
  if (!f) return f.failure();
  if (o.lateral == 0 || sv.stations.size() == 1) return each_alone(sv, *f, std::move(out));
  if (o.smooth) smooth_starts(*f, nl);
  joint j = joint_of(sv, o, nl, *f, mesh ? mesh_ties(sv, o, *mesh) : chain_ties(sv, o));
  const descent_summary best =
      o.smooth ? occam_over_profile(j, *f, o, out.roughness_weight) : best_of_two_starts(j, f->own, nl, share, o);
  return station_results(sv, o, j, *f, best, std::move(out));
}

}  // namespace

// The stations' constraints, as each station's fit held them.
expected<profile_result> with_held(expected<profile_result> r, const profile_options& o) {
  if (r)
    for (auto& st : r->stations) st.held = constraints_at(o, st.name);
  return r;
}

expected<profile_result> invert_profile(const survey& sv, const profile_options& o) {
  return with_held(cancellable(o, [&sv](const profile_options& x) { return invert_polled(sv, x, nullptr); }), o);
}

expected<area_result> invert_area(const survey& sv, const profile_options& o) {
  std::vector<double> x, y;
  for (const auto& st : sv.stations) {
    if (!st.has_y) {
      error e = fault("station '" + shown(st.name, 40) + "' has no y: an area needs each station's x and y");
      e.kind = fault_kind::station;
      e.line = st.lines.empty() ? 0 : st.lines.front();
      return e;
    }
    x.push_back(st.x);
    y.push_back(st.y);
  }
  std::vector<std::size_t> order(x.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] != x[b] ? x[a] < x[b] : y[a] < y[b]; });
  for (std::size_t k = 1; k < order.size(); ++k)
    if (x[order[k]] == x[order[k - 1]] && y[order[k]] == y[order[k - 1]])
      return fault("stations '" + shown(sv.stations[std::min(order[k], order[k - 1])].name, 40) + "' and '" +
                   shown(sv.stations[std::max(order[k], order[k - 1])].name, 40) + "' lie at one place: an area needs each at its own");
  area_result out;
  if (sv.stations.size() >= 3) {
    auto mesh = delaunay(x, y);
    if (!mesh) return fault("the stations lie on one line: invert them with --profile");
    out.mesh = std::move(*mesh);
  } else if (sv.stations.size() == 2) {
    out.mesh.edges.push_back({0, 1});
  }
  auto r = with_held(cancellable(o, [&](const profile_options& p) { return invert_polled(sv, p, &out.mesh); }), o);
  if (!r) return r.failure();
  out.fit = std::move(*r);
  return out;
}

expected<profile_options> options_for_survey(const survey& s, profile_options o, bool array_given) {
  if (!s.array) {
    // Readings that all carry their own electrodes (a line of mixed arrays).
    std::vector<reading> all;
    for (const auto& st : s.stations) all.insert(all.end(), st.readings.begin(), st.readings.end());
    if (auto e = array_for_readings(all, o.array, array_given); !e) return e.failure();
    return o;
  }
  if (array_given && *s.array != o.array) {
    error e = fault(std::string("its readings are ") + array_name(*s.array) + " readings, not " + array_name(o.array) +
                    ": the line's electrodes say its array");
    e.field = "array";
    return e;
  }
  o.array = *s.array;
  return o;
}

std::size_t station_min_readings(const profile_options& o) {
  return o.smooth ? 2 : static_cast<std::size_t>(2 * std::max(o.layers, 1));
}

}  // namespace vescurve
