// The joint fit of resistivity, thickness and chargeability: the
// resistivity fit's model as the start, then a damped Gauss-Newton descent
// over ln rho, ln h and the logistic's arguments of m.
#include "vescurve/joint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "fit/fit.h"
#include "fit/result.h"
#include "vescurve/formats.h"
#include "search/joint_rows.h"
#include "search/search.h"
#include "vescurve/chargeability.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace stages {

// q from z (one value for each moved parameter), and for each moved one its
// chain factor's parts f and s: d q / d z = f s (1 - s) for m and for a
// bounded rho or h, 1 for a free rho or h (f = 0 then).
void natural(const joint_map& map, std::size_t np, const std::vector<double>& z, std::vector<double>& q,
             std::vector<double>& f, std::vector<double>& s) {
  const std::size_t nq = map.how.size();
  q = map.value;
  f.assign(nq, 0);
  s.assign(nq, 0);
  for (std::size_t j = 0; j < map.moved.size(); ++j) {
    const std::size_t k = map.moved[j];
    if (map.how[k] == joint_map::bounded) {
      s[k] = stages::logistic(z[j]), f[k] = map.hi[k] - map.lo[k];
      q[k] = map.lo[k] + f[k] * s[k];
    } else if (k >= np) {
      q[k] = s[k] = stages::logistic(z[j]), f[k] = 1;
    } else {
      q[k] = z[j];
    }
  }
}

// The residuals (N of ln rhoa, then N of m_a) and their Jacobian in the
// moved parameters z, at z; false where the model gives no curve.
bool residuals(const joint_data& d, const joint_map& map, const std::vector<double>& z, VectorXd& r, MatrixXd* J,
               double* chi2_rhoa, double* chi2_ip, std::vector<double>* rhoa, std::vector<double>* ma) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, nq = np + nl, n = d.at.size();
  std::vector<double> q, f, s;
  natural(map, np, z, q, f, s);
  std::vector<double> rho(nl), thk(nl - 1), m(nl);
  for (std::size_t k = 0; k < nl; ++k) rho[k] = portable::exp(q[k]), m[k] = q[np + k];
  for (std::size_t k = 0; k + 1 < nl; ++k) thk[k] = portable::exp(q[nl + k]);
  if (!validate_earth(rho, thk) || !validate_chargeability(rho, m)) return false;
  std::vector<double> a(n), b(n), jm(n * nq), ja(n * np);
  apparent_chargeability_jacobian(d.array, d.at, rho, thk, m, b, jm, a, ja);
  r.resize(static_cast<Eigen::Index>(2 * n));
  if (J) J->setZero(static_cast<Eigen::Index>(2 * n), static_cast<Eigen::Index>(map.moved.size()));
  double c1 = 0, c2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a[i] > 0) || !std::isfinite(a[i]) || !std::isfinite(b[i])) return false;
    const auto ri = static_cast<Eigen::Index>(i), rm = static_cast<Eigen::Index>(n + i);
    r[ri] = (portable::log(a[i]) - d.log_rhoa[i]) / d.error[i];
    r[rm] = (b[i] - d.ma[i]) / d.ma_error[i];
    c1 += r[ri] * r[ri];
    c2 += r[rm] * r[rm];
    if (!J) continue;
    for (std::size_t j = 0; j < map.moved.size(); ++j) {
      const std::size_t k = map.moved[j];
      const auto c = static_cast<Eigen::Index>(j);
      if (k >= np) {
        (*J)(rm, c) = jm[i * nq + k] * f[k] * s[k] * (1 - s[k]) / d.ma_error[i];
      } else if (f[k] == 0) {
        (*J)(ri, c) = ja[i * np + k] / d.error[i];
        (*J)(rm, c) = jm[i * nq + k] / d.ma_error[i];
      } else {
        (*J)(ri, c) = ja[i * np + k] * f[k] * s[k] * (1 - s[k]) / d.error[i];
        (*J)(rm, c) = jm[i * nq + k] * f[k] * s[k] * (1 - s[k]) / d.ma_error[i];
      }
    }
  }
  if (chi2_rhoa) *chi2_rhoa = c1;
  if (chi2_ip) *chi2_ip = c2;
  if (rhoa) *rhoa = a;
  if (ma) *ma = b;
  return true;
}

// The start of m: the small-m limit m_a = sum m_k d ln rhoa / d ln rho_k at
// the resistivity model, solved in weighted least squares, each m kept
// within [0.001, 0.9].
std::vector<double> chargeability_start(const joint_data& d, const std::vector<double>& q) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, n = d.at.size();
  std::vector<double> x = q;
  for (std::size_t k = 0; k < nl; ++k) x[np + k] = -30;  // m near 0: the Jacobian is the small-m limit's
  VectorXd r;
  MatrixXd J;
  std::vector<double> out(nl, 0.01);
  joint_map all(x.size());
  all.settle();
  if (!residuals(d, all, x, r, &J)) return out;
  MatrixXd A(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(nl));
  VectorXd y(static_cast<Eigen::Index>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto ii = static_cast<Eigen::Index>(i);
    const double m0 = stages::logistic(-30.0);
    for (std::size_t k = 0; k < nl; ++k)
      A(ii, static_cast<Eigen::Index>(k)) = J(static_cast<Eigen::Index>(n + i), static_cast<Eigen::Index>(np + k)) / (m0 * (1 - m0));
    y[ii] = d.ma[i] / d.ma_error[i];
  }
  const VectorXd s = A.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(y);
  for (std::size_t k = 0; k < nl; ++k) out[k] = std::clamp(s[static_cast<Eigen::Index>(k)], 0.001, 0.9);
  return out;
}

expected<inversion_result> resistivity_fit(const std::vector<reading>& data, const invert_options& o) {
  for (const auto& r : data)
    if (r.at) return fault("the joint fit of chargeability takes readings by the array's spacings, not electrodes by position");
  std::vector<reading> resistivity = data;
  for (auto& r : resistivity) r.ma = 0, r.ma_error = 0;
  return invert(resistivity, o);
}

joint_data joint_data_of(const std::vector<reading>& data, array_kind a, bool general, std::size_t nl) {
  joint_data d{a, {}, {}, {}, {}, {}, nl};
  for (const auto& r : data) {
    placement p = r.where();
    if (general && is_ideal(a, p)) p.second = p.spacing * ideal_mn2_ratio;
    d.at.push_back(p);
    d.log_rhoa.push_back(portable::log(r.rhoa));
    d.error.push_back(r.error);
    d.ma.push_back(r.ma);
    d.ma_error.push_back(r.ma_error);
  }
  return d;
}

joint_result joint_outcome(const joint_data& d, const joint_map& map, const std::vector<double>& z, const MatrixXd& Cz,
                           double scale2, inversion_result base, const std::vector<obs>& obs, const invert_options& o) {
  const std::size_t nl = d.nl, np = 2 * nl - 1, nq = np + nl, n = d.at.size(), nz = z.size();
  joint_result out;
  std::vector<double> rhoa, ma, f, s, q;
  VectorXd r;
  residuals(d, map, z, r, nullptr, &out.chi2_rhoa, &out.chi2_ip, &rhoa, &ma);
  natural(map, np, z, q, f, s);
  // The covariance in ln rho and ln h: a held parameter's row and column
  // zero, a bounded one's through the chain factor.
  std::vector<double> dq(nq, 0.0);
  std::vector<std::ptrdiff_t> col(nq, -1);
  for (std::size_t j = 0; j < nz; ++j) {
    const std::size_t k = map.moved[j];
    col[k] = static_cast<std::ptrdiff_t>(j);
    dq[k] = f[k] == 0 ? 1.0 : f[k] * s[k] * (1 - s[k]);
  }
  MatrixXd C = MatrixXd::Zero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(np));
  for (std::size_t a = 0; a < np; ++a)
    for (std::size_t b = 0; b < np; ++b)
      if (col[a] >= 0 && col[b] >= 0) C(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) = Cz(col[a], col[b]) * dq[a] * dq[b];
  // The layers, their derived quantities and intervals as the resistivity
  // fit gives them, from the joint covariance's block in ln rho and ln h.
  inversion_result& x = out.fit;
  x = std::move(base);
  problem p = make_problem(obs, o, o.layers, false, std::vector<double>(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np)));
  p.x.assign(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(np));
  estimates(p, C, x);
  for (std::size_t k = 0; k < nl; ++k) x.rho[k] = static_cast<float>(portable::exp(q[k]));
  for (std::size_t k = 0; k + 1 < nl; ++k) x.thk[k] = static_cast<float>(portable::exp(q[nl + k]));
  x.chi2 = out.chi2_rhoa + out.chi2_ip;
  x.n = 2 * n;
  x.noise_scale = std::sqrt(scale2);
  x.intervals_scaled = scale2 > 1;
  // The limits: the bounds given where there are any (the others as the
  // resistivity fit's problem has them), and each parameter within 1% of
  // its bounds' span at its limit.
  x.at_limit.clear();
  const auto at_limit = [&](std::size_t k) {
    if (map.how[k] != joint_map::bounded) return false;
    const double t = (q[k] - map.lo[k]) / (map.hi[k] - map.lo[k]);
    return t < 0.01 || t > 0.99;
  };
  for (std::size_t k = 0; k < np; ++k) {
    if (map.how[k] == joint_map::bounded) (k < nl ? x.layers[k].rho_limits : x.layers[k - nl].thk_limits) = {map.low[k], map.high[k]};
    if (at_limit(k)) x.at_limit.push_back((k < nl ? "rho" : "h") + std::to_string(k < nl ? k + 1 : k - nl + 1));
  }
  x.response = rhoa;
  double ss = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = portable::log(rhoa[i]) - d.log_rhoa[i];
    ss += e * e;
  }
  x.rms_percent = 100 * std::sqrt(ss / static_cast<double>(n));
  for (std::size_t k = 0; k < nl; ++k) {
    const std::size_t i = np + k;
    out.chargeability.push_back(q[i]);
    out.chargeability_fixed.push_back(map.how[i] == joint_map::fixed);
    out.chargeability_at_limit.push_back(at_limit(i));
    out.chargeability_limits.push_back(map.how[i] == joint_map::bounded ? interval{map.lo[i], map.hi[i]} : interval{0, 0});
    if (col[i] < 0) {
      out.chargeability_interval.push_back({q[i], q[i]});
      continue;
    }
    const double w = z[static_cast<std::size_t>(col[i])], sd = std::sqrt(std::max(Cz(col[i], col[i]), 0.0));
    const double lo = map.how[i] == joint_map::bounded ? map.lo[i] : 0, span = map.how[i] == joint_map::bounded ? map.hi[i] - lo : 1;
    out.chargeability_interval.push_back({lo + span * stages::logistic(w - sd), lo + span * stages::logistic(w + sd)});
  }
  out.ma_response = ma;
  return out;
}

}  // namespace stages

namespace {

using namespace stages;

// The free parameters of nl layers: rho, h and m of each, less those held.
std::size_t joint_parameters(const invert_options& o, int nl) {
  std::size_t fixed = 0;
  for (const auto& s : o.constraints)
    if (s.constraint.fixed) ++fixed;
  return 3 * static_cast<std::size_t>(nl) - 1 - fixed;
}

// Levenberg-Marquardt in z from z, at most max_steps steps: the step solves
// (J^T J + mu diag) dz = -J^T r, until a step gains less than tolerance of
// the misfit.  The misfit at the end, infinite where the model at z gives
// no curve; steps counts the steps taken.
double descend(const joint_data& d, const joint_map& map, std::vector<double>& z, int max_steps, int& steps,
               double tolerance = 1e-10) {
  VectorXd r;
  MatrixXd J;
  if (!residuals(d, map, z, r, &J)) return std::numeric_limits<double>::infinity();
  const ip_residuals f = [&d, &map](const std::vector<double>& q, VectorXd& rq, MatrixXd* Jq) {
    return residuals(d, map, q, rq, Jq);
  };
  steps += stages::descend(f, z, r, J, max_steps - steps, tolerance);
  return r.squaredNorm();
}

// The parameter of column k's name: rho1, h1, m1.
std::string parameter_name(std::size_t k, std::size_t nl) {
  const std::size_t np = 2 * nl - 1;
  return (k < nl ? "rho" : k < np ? "h" : "m") + std::to_string(k < nl ? k + 1 : k < np ? k - nl + 1 : k - np + 1);
}

// The equivalence ranges of every moved parameter: each held at values
// stepped away from its best (in z, doubling from 0.05, then halved six
// times at the crossing), the others fitted, until the misfit rises past
// the best's by dchi2; open where z reaches 20 from its best, or the model
// gives no curve first.  rho's and h's into the layered result, m's beside.
void add_equivalence(joint_result& out, const joint_data& d, const joint_map& map, const std::vector<double>& best,
                     double best_chi2, std::size_t free_count, double scale2, const invert_options& o) {
  const std::size_t nl = d.nl, np = 2 * nl - 1;
  const double dchi2 = *o.equivalence > 0 ? *o.equivalence : default_dchi2(free_count, std::sqrt(scale2));
  const double target = best_chi2 + dchi2;
  std::vector<double> q0, f, s;
  natural(map, np, best, q0, f, s);
  out.fit.equivalence.clear();
  out.chargeability_range.assign(nl, equivalence_range{});
  for (std::size_t j = 0; j < map.moved.size(); ++j) {
    const std::size_t k = map.moved[j];
    // The map with k held at the natural value of z_j = v, and the others' z.
    const auto held = [&](double v, std::vector<double>& rest) {
      joint_map h = map;
      std::vector<double> zv = best;
      zv[j] = v;
      std::vector<double> q;
      natural(map, np, zv, q, f, s);
      h.how[k] = joint_map::fixed, h.value[k] = q[k];
      h.settle();
      int steps = 0;
      return descend(d, h, rest, o.max_evaluations, steps, 1e-6);  // near enough for a crossing of dchi2
    };
    std::vector<double> others = best;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(j));
    equivalence_range e;
    e.name = parameter_name(k, nl);
    e.value = k < np ? portable::exp(q0[k]) : q0[k];
    for (const double side : {-1.0, 1.0}) {
      double inside = best[j], outside = 0, step = 0.05;
      std::vector<double> x = others;
      bool crossed = false, open = false;
      while (!crossed && !open) {
        poll(o.cancelled);
        if (step > 20) {
          open = true;
          break;
        }
        std::vector<double> trial = x;
        const double v = best[j] + side * step;
        if (held(v, trial) <= target) {
          inside = v, x = trial, step *= 2;
        } else {
          outside = v, crossed = true;
        }
      }
      for (int b = 0; crossed && b < 6; ++b) {
        poll(o.cancelled);
        const double mid = 0.5 * (inside + outside);
        std::vector<double> trial = x;
        if (held(mid, trial) <= target) inside = mid, x = trial;
        else outside = mid;
      }
      std::vector<double> zi = best, q;
      zi[j] = inside;
      natural(map, np, zi, q, f, s);
      (side < 0 ? e.range.low : e.range.high) = k < np ? portable::exp(q[k]) : q[k];
      (side < 0 ? e.open_low : e.open_high) = open;
    }
    if (k < np) out.fit.equivalence.push_back(e);
    else out.chargeability_range[k - np] = e;
  }
  out.fit.equivalence_dchi2 = dchi2;
  out.fit.equivalence_sampled = {false, "the sampler takes no chargeability", 0, 0, false};
}

// The joint fit of nl layers (o.layers); o's constraints name rho and h
// alone, each layer's m held or bounded as mc says (in mV/V, by layer).
expected<joint_result> joint_fit(const std::vector<reading>& data, const invert_options& o,
                                 const std::vector<parameter_constraint>& mc) {
  auto dc = resistivity_fit(data, o);
  if (!dc) return dc.failure();
  const auto obs = stages::observations(data, o.array, false, std::nullopt);
  if (!obs) return obs.failure();
  const bool general = stages::general_of(*obs);

  const auto nl = static_cast<std::size_t>(o.layers), np = 2 * nl - 1, nq = np + nl, n = data.size();
  const joint_data d = joint_data_of(data, o.array, general, nl);
  // The map: the resistivity fit's constraints on rho and h, mc's on m.
  joint_map map(nq);
  for (const auto& c : o.constraints) {
    const auto k = static_cast<std::size_t>(stages::parameter_index(c.name, o.layers));
    if (c.constraint.fixed) map.how[k] = joint_map::fixed, map.value[k] = portable::log(*c.constraint.fixed);
    if (c.constraint.low) {
      map.how[k] = joint_map::bounded, map.low[k] = *c.constraint.low, map.high[k] = *c.constraint.high;
      map.lo[k] = portable::log(map.low[k]), map.hi[k] = portable::log(map.high[k]);
    }
  }
  for (std::size_t k = 0; k < nl; ++k) {
    const auto& c = mc[k];
    if (c.fixed) map.how[np + k] = joint_map::fixed, map.value[np + k] = *c.fixed / millivolts_per_volt;
    if (c.low)
      map.how[np + k] = joint_map::bounded, map.lo[np + k] = *c.low / millivolts_per_volt,
      map.hi[np + k] = *c.high / millivolts_per_volt;
  }
  map.settle();
  std::vector<double> q(nq);
  for (std::size_t k = 0; k < nl; ++k) q[k] = portable::log(dc->layers[k].rho);
  for (std::size_t k = 0; k + 1 < nl; ++k) q[nl + k] = portable::log(dc->layers[k].thk);
  const auto m0 = chargeability_start(d, q);
  for (std::size_t k = 0; k < nl; ++k) q[np + k] = mc[k].start ? *mc[k].start / millivolts_per_volt : m0[k];
  // z of the start: a bounded parameter's strictly inside its bounds.
  std::vector<double> z;
  for (const std::size_t k : map.moved) {
    if (map.how[k] == joint_map::bounded) {
      const double t = std::clamp((q[k] - map.lo[k]) / (map.hi[k] - map.lo[k]), 1e-3, 1 - 1e-3);
      z.push_back(logit(t));
    } else {
      z.push_back(k >= np ? logit(q[k]) : q[k]);
    }
  }
  const std::size_t nz = z.size();

  VectorXd r;
  MatrixXd J;
  int iterations = 0;  // steps taken
  if (!std::isfinite(descend(d, map, z, o.max_evaluations, iterations)))
    return fault("the resistivity fit's model gives no chargeability curve");

  double chi2_rhoa = 0, chi2_ip = 0;
  residuals(d, map, z, r, &J, &chi2_rhoa, &chi2_ip);
  // The intervals take the errors times the noise the misfit shows.
  const double scale2 = noise_scale2(chi2_rhoa + chi2_ip, static_cast<double>(2 * n - z.size()));
  dc->iterations += iterations;
  joint_result out = joint_outcome(d, map, z, scale2 * covariance_of(J), scale2, std::move(*dc), *obs, o);
  if (o.equivalence) add_equivalence(out, d, map, z, chi2_rhoa + chi2_ip, nz, scale2, o);
  return out;
}

// The constraints on m by layer (in mV/V, as given), the others in rest;
// a fault names the one at fault, as check_constraints does.
expected<std::vector<parameter_constraint>> chargeability_constraints(const invert_options& o, int nl,
                                                                      std::vector<named_constraint>& rest) {
  std::vector<parameter_constraint> mc(static_cast<std::size_t>(nl));
  rest.clear();
  for (const auto& s : o.constraints) {
    const fault_kind kind = s.constraint.fixed ? fault_kind::fix : s.constraint.low ? fault_kind::bound : fault_kind::start;
    const auto fail = [&](std::string what) { return fault(kind, shown(s.name, 40) + ": " + what); };
    if (stages::names_depth(s.name))
      return fail("the joint fit of chargeability takes thicknesses, not depths; constrain h" + s.name.substr(1));
    if (!names_chargeability(s.name)) {
      rest.push_back(s);
      continue;
    }
    const int k = chargeability_index(s.name, nl);
    if (k < 0) return fail("a model of " + counted(nl, "layer") + " has no such parameter (m1 .. m" + std::to_string(nl) + ")");
    auto& t = mc[static_cast<std::size_t>(k)];
    const auto in_range = [](double v) { return v >= 0 && v < millivolts_per_volt; };
    for (const auto& v : {s.constraint.fixed, s.constraint.start})
      if (v && !in_range(*v)) return fail(shortest(*v) + " mV/V is no chargeability: it must be at least 0 and below 1000");
    if (s.constraint.low && !(*s.constraint.low >= 0 && *s.constraint.high > *s.constraint.low && *s.constraint.high <= millivolts_per_volt))
      return fail("the bounds must satisfy 0 <= LOW < HIGH <= 1000 (mV/V)");
    if ((s.constraint.fixed && t.fixed) || (s.constraint.low && t.low) || (s.constraint.start && t.start)) return fail("given twice");
    if ((s.constraint.fixed || t.fixed) && (s.constraint.low || t.low)) return fail("both fixed and bounded; give one");
    if (s.constraint.fixed) t.fixed = s.constraint.fixed;
    if (s.constraint.low) t.low = s.constraint.low, t.high = s.constraint.high;
    if (s.constraint.start) t.start = s.constraint.start;
  }
  for (auto& t : mc)
    if (t.start && t.low) t.start = std::clamp(*t.start, *t.low, *t.high);
  return mc;
}

// The joint fit of o.layers, its constraints split.
expected<joint_result> constrained_joint_fit(const std::vector<reading>& data, const invert_options& o) {
  invert_options rest = o;
  auto mc = chargeability_constraints(o, o.layers, rest.constraints);
  if (!mc) return mc.failure();
  return joint_fit(data, rest, *mc);
}

}  // namespace

bool names_chargeability(std::string_view name) {
  return name.size() > 1 && name[0] == 'm' && name.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

int chargeability_index(std::string_view name, int nl) {
  if (!names_chargeability(name) || name[1] == '0' || name.size() > 4) return -1;
  int k = 0;
  for (const char c : name.substr(1)) k = 10 * k + (c - '0');
  return k <= nl ? k - 1 : -1;
}

expected<joint_misfit> joint_misfit_of(array_kind a, const std::vector<reading>& data, const std::vector<double>& rho,
                                       const std::vector<double>& thk, const std::vector<double>& m) {
  auto dc = misfit_of(a, data, rho, thk);
  if (!dc) return dc.failure();
  if (auto e = validate_chargeability(rho, m); !e) return e.failure();
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!(data[i].ma_error > 0))
      return fault(fault_kind::reading, "reading " + std::to_string(i + 1) + " carries no apparent chargeability", i + 1);
  bool general = false;
  for (const auto& r : data) {
    if (r.at) return fault("the joint fit of chargeability takes readings by the array's spacings, not electrodes by position");
    general = general || !ideal_reading(a, r);
  }
  std::vector<placement> at;
  for (const auto& r : data) {
    placement p = r.where();
    if (general && is_ideal(a, p)) p.second = p.spacing * ideal_mn2_ratio;
    at.push_back(p);
  }
  joint_misfit out{std::move(*dc), 0, std::vector<double>(data.size()), {}};
  apparent_chargeability_curve(a, at, rho, thk, m, out.ma_response);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double v = out.ma_response[i];
    const double res = std::isfinite(v) ? (v - data[i].ma) / data[i].ma_error : std::numeric_limits<double>::infinity();
    out.ma_residuals.push_back(res);
    out.chi2_ip += res * res;
  }
  return out;
}

expected<joint_result> invert_with_chargeability(const std::vector<reading>& data, const invert_options& o) {
  if (o.segment_shift) return fault("the joint fit of chargeability takes no segment shifts");
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!(data[i].ma_error > 0) || !(std::fabs(data[i].ma) < 1))
      return fault(fault_kind::reading, "reading " + std::to_string(i + 1) + " carries no apparent chargeability", i + 1);
  if (o.smooth) {
    for (const auto& s : o.constraints)
      if (names_chargeability(s.name))
        return fault(s.constraint.fixed ? fault_kind::fix : s.constraint.low ? fault_kind::bound : fault_kind::start,
                     shown(s.name, 40) + ": the smooth model fits each layer's chargeability alone; leave out constraints on m");
    return smooth_with_chargeability(data, o);
  }
  const std::size_t rows = 2 * data.size();
  if (o.layers > 0) {
    if (rows <= joint_parameters(o, o.layers))
      return fault(std::to_string(data.size()) + " readings with chargeability leave no degree of freedom beside the " +
                   std::to_string(joint_parameters(o, o.layers)) + " parameters of " + std::to_string(o.layers) + " layers");
    return constrained_joint_fit(data, o);
  }
  // A name that even the largest model lacks names nothing; each count
  // tried is one whose model has every parameter named.
  std::vector<named_constraint> rest;
  if (auto e = chargeability_constraints(o, max_auto_layers, rest); !e) return e.failure();
  const auto allowed = [&](int nl) {
    std::vector<named_constraint> named;
    invert_options on = o;
    if (!chargeability_constraints(o, nl, named)) return false;
    on.constraints = named;
    return static_cast<bool>(check_constraints(on, nl));
  };
  // Automatic: every count the readings allow, chosen by BIC, each layer's
  // m a parameter beside its rho and h; the misfits take the errors times
  // the least noise scale over the counts, as the resistivity fit's do.
  std::vector<candidate> tried;
  std::vector<joint_result> fits;
  for (int nl = 1; nl <= max_auto_layers; ++nl) {
    if (rows <= joint_parameters(o, nl) || !allowed(nl)) {
      tried.push_back({nl, 0, 0, false});
      continue;
    }
    invert_options on = o;
    on.layers = nl;
    on.equivalence.reset();  // the chosen count's alone, below
    auto f = constrained_joint_fit(data, on);
    const auto kind = f ? fault_kind::value : f.failure().kind;
    if (!f && (kind == fault_kind::fix || kind == fault_kind::bound || kind == fault_kind::start)) {
      tried.push_back({nl, 0, 0, false});  // the resistivity fit's own limits leave no model here
      continue;
    }
    if (!f) return f.failure();
    tried.push_back({nl, f->fit.chi2, 0, true});
    fits.push_back(std::move(*f));
  }
  if (fits.empty()) return fault("too few readings for any layer count the constraints allow");
  double scale2 = 1;
  {
    double least = std::numeric_limits<double>::infinity(), least_dof = 1;
    for (const auto& c : tried) {
      const double dof = static_cast<double>(rows - joint_parameters(o, c.layers));
      if (c.fitted && c.chi2 / dof < least) least = c.chi2 / dof, least_dof = dof;
    }
    scale2 = stages::noise_scale2(least * least_dof, least_dof);
  }
  double best = std::numeric_limits<double>::infinity();
  std::size_t chosen = 0, f = 0;
  for (auto& c : tried) {
    if (!c.fitted) continue;
    c.bic = c.chi2 / scale2 + static_cast<double>(joint_parameters(o, c.layers)) * portable::log(static_cast<double>(rows));
    if (c.bic < best) best = c.bic, chosen = f;
    ++f;
  }
  joint_result r = std::move(fits[chosen]);
  if (o.equivalence) {
    invert_options on = o;
    on.layers = static_cast<int>(r.fit.layers.size());
    auto e = constrained_joint_fit(data, on);
    if (!e) return e.failure();
    r = std::move(*e);
  }
  r.fit.candidates = tried;
  return r;
}

}  // namespace vescurve
