// The problem in the free parameters: the parameter map, the evaluation of
// residuals and Jacobian, constraints and default limits.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "vescurve/formats.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

// Only the first letter is looked at, so the number after it is left to parameter_index() to
// check; callers that index with the result rely on that check having passed.
bool names_depth(const std::string& name) { return name.rfind("z", 0) == 0; }

// A thickness and the depth of the same interface share one slot, after the nl resistivities. With
// nl = 3, rho3 gives 2, h1 and z1 both give 3, h2 gives 4, and h3 gives -1, since the last layer
// has no bottom.
int parameter_index(const std::string& name, int nl) {
  const bool is_rho = name.rfind("rho", 0) == 0;
  const bool is_h = !is_rho && (name.rfind("h", 0) == 0 || names_depth(name));
  if (!is_rho && !is_h) return -1;
  const std::string digits = name.substr(is_rho ? 3 : 1);
  // At most three digits keep std::stoi from overflowing, and refusing a leading zero leaves each
  // parameter one spelling of its number and rules out index 0.
  if ((!is_rho && !is_h) || digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
    return -1;
  const int i = std::stoi(digits);
  if (is_rho) return i <= nl ? i - 1 : -1;
  return i <= nl - 1 ? nl + i - 1 : -1;
}


// u holds ln depth in a depth-given slot and ln thickness in the others; x holds ln thickness in
// all of them. With h1 = 4 and z2 = 10 in u, the depths are 4 and 10, the thicknesses 4 and 6, and
// x gets ln 6 in the second slot. Call it after any direct change to u, or x goes stale.
void parameter_map::derive_x() {
  x = u;
  if (!by_depth()) return;
  const auto n = static_cast<std::size_t>(nl);
  // Every interface's depth: a depth-given one's own, another's the depth
  // over it and its thickness; a depth-given interface's thickness from them.
  std::vector<double> z(n - 1), h(n - 1);
  double above = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) z[k] = above = depth_given(k) ? portable::exp(u[n + k]) : above + portable::exp(u[n + k]);
  thicknesses_of_depths<double>(z, h);
  // Depths out of order make h[k] zero or negative, whose logarithm is not finite; evaluate()
  // looks for that before it runs the forward model.
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (depth_given(k)) x[n + k] = portable::log(h[k]);
}

// The inverse of derive_x(). x has to be assigned before the depths are taken, since earth_at_x()
// reads it, and the depth flags must already be set.
void parameter_map::set_x(const std::vector<double>& to) {
  x = to;
  u = to;
  const std::vector<double> z = earth_at_x().depths();
  for (std::size_t k = 0; k < z.size(); ++k)
    if (depth_given(k)) u[static_cast<std::size_t>(nl) + k] = portable::log(z[k]);
}

// Entry (i, j) is dx_i / du_j. A depth-given interface has h = z - (the depth given before it) -
// (the thicknesses between), so with h1 = 4 and z2 = 10, h2 is 6 and its row holds -4/6 and 10/6.
// Rows of parameters not given by depth stay those of the identity.
MatrixXd parameter_map::x_of_u() const {
  const auto m = static_cast<Eigen::Index>(nx());
  MatrixXd d = MatrixXd::Identity(m, m);
  const auto n = static_cast<std::size_t>(nl);
  // Each parameter above a depth-given interface, back to the one before it,
  // moves that interface's thickness the other way.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (!depth_given(k)) continue;
    const auto row = static_cast<Eigen::Index>(n + k);
    const double h = portable::exp(x[n + k]), z = portable::exp(u[n + k]);
    d(row, row) = z / h;
    for (std::size_t i = k; i-- > 0;) {
      const auto col = static_cast<Eigen::Index>(n + i);
      // The earlier given depth already contains all the thicknesses over it, so the walk ends
      // here; going on would count them twice.
      if (depth[i]) {
        d(row, col) = -portable::exp(u[n + i]) / h;
        break;
      }
      d(row, col) = -portable::exp(x[n + i]) / h;
    }
  }
  return d;
}

// Rows of jac are readings, columns parameters, and the entries are derivatives of ln rhoa with
// respect to x, not u; evaluate() applies the change to u. Without with_jac, jac comes back empty.
void data_rows::forward(const parameter_map& m, bool with_jac, std::vector<double>& rhoa, std::vector<double>& jac) const {
  const auto n = data.size();
  const auto npu = static_cast<std::size_t>(m.np()), nxu = static_cast<std::size_t>(m.nx());
  const std::vector<double>& x = m.x;
  rhoa.assign(n, 0.0);
  jac.clear();
  if (general) {
    const earth e = m.earth_at_x();
    const std::vector<double>&rho = e.rho, &thk = e.thk;
    if (with_jac) {
      std::vector<double> model_jac(n * npu);
      apparent_resistivity_jacobian(rho, thk, at, rhoa, model_jac);
      jac.assign(n * nxu, 0.0);
      for (std::size_t i = 0; i < n; ++i) {
        // The model's rows are npu wide and the result's nxu, so they are copied row by row to
        // leave room for the shift columns.
        for (std::size_t k = 0; k < npu; ++k) jac[i * nxu + k] = model_jac[i * npu + k];
        // A shift adds to ln rhoa, hence the derivative of 1. For the same reason the factor
        // applied to rhoa below leaves the other columns unchanged.
        if (data[i].segment > 0) jac[i * nxu + npu + static_cast<std::size_t>(data[i].segment - 1)] = 1;
      }
    } else {
      apparent_resistivity_filter(rho, thk, at, rhoa);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (data[i].segment > 0) rhoa[i] *= portable::exp(x[npu + static_cast<std::size_t>(data[i].segment - 1)]);
  } else {
    std::vector<float> rho, thk, curve(ab.size());
    m.model(rho, thk);
    if (with_jac) {
      // Rows are np() wide here, while evaluate() strides by nx(): this branch depends on the two
      // being equal, that is, on there being no segment shifts.
      jac.resize(n * npu);
      appres_jacobian(*grid, rho, thk, curve, jac);
    } else {
      appres(*grid, rho, thk, curve);
    }
    for (std::size_t i = 0; i < n; ++i) rhoa[i] = curve[i];
  }
}

// Leaves the problem standing at z. Each of r, J and jx may be null. J has a column for each free
// parameter and is weighted by the errors and the map from z; jx has all nx() columns and neither
// weighting.
void problem::evaluate(const VectorXd& z, VectorXd* r, MatrixXd* J, std::vector<double>* jx) {
  set(z);
  const auto n = data.size();
  const auto nxu = static_cast<std::size_t>(nx());
  // A large constant residual keeps the misfit finite, so a solver can turn the step down and go
  // on, where a NaN would spread through its sums.
  if (!std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
    // Depths out of order: no model, and every reading far off.
    if (r) r->setConstant(rows(), 1e3);
    if (J) J->setZero(rows(), static_cast<Eigen::Index>(free.size()));
    if (jx) jx->assign(n * nxu, 0.0);
    return;
  }
  std::vector<double> rhoa, jac;
  forward(*this, J || jx, rhoa, jac);
  if (!jac.empty() && by_depth()) {
    // The Jacobian in u: each row through dx / du.
    const MatrixXd d = x_of_u();
    // Each new entry needs the whole old row, so the products gather in a buffer and replace the
    // row only when it is complete.
    std::vector<double> row(nxu);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < nxu; ++c) {
        double s = 0;
        for (std::size_t k = 0; k < nxu; ++k)
          s += jac[i * nxu + k] * d(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(c));
        row[c] = s;
      }
      std::copy(row.begin(), row.end(), jac.begin() + static_cast<std::ptrdiff_t>(i * nxu));
    }
  }
  if (r) r->resize(rows());
  if (J) J->setZero(rows(), static_cast<Eigen::Index>(free.size()));
  for (std::size_t i = 0; i < n; ++i) {
    const auto ii = static_cast<Eigen::Index>(i);
    // A reading the model gives no value is far off, at a finite distance.
    const auto res = residual(data[i], rhoa[i]);
    const bool sane = res.has_value();
    if (r) (*r)[ii] = sane ? *res : 1e3;
    // A reading without a value keeps the zero row set above, so its constant residual pulls on no
    // parameter.
    if (J && sane)
      for (std::size_t j = 0; j < free.size(); ++j)
        (*J)(ii, static_cast<Eigen::Index>(j)) = jac[i * nxu + static_cast<std::size_t>(free[j])] / data[i].error *
                                                 dx_dz(j, z[static_cast<Eigen::Index>(j)]);
  }
  if (jx) *jx = std::move(jac);
  // The rows below exist only with a positive weight; with none, the residuals are the data's
  // alone, which evaluate_data() makes use of.
  if (sqrt_lambda <= 0) return;
  // Roughness: first differences of ln rho down the model.
  for (int k = 0; k + 1 < nl; ++k) {
    const auto row = static_cast<Eigen::Index>(n) + k;
    if (r) (*r)[row] = sqrt_lambda * (x[static_cast<std::size_t>(k + 1)] - x[static_cast<std::size_t>(k)]);
    if (J)
      for (std::size_t j = 0; j < free.size(); ++j) {
        // A fixed resistivity still enters the difference but has no column. Slots below nl are
        // never depths, so x and u agree there and no chain through x_of_u() is needed.
        const double d = dx_dz(j, z[static_cast<Eigen::Index>(j)]);
        if (free[j] == k + 1) (*J)(row, static_cast<Eigen::Index>(j)) = sqrt_lambda * d;
        if (free[j] == k) (*J)(row, static_cast<Eigen::Index>(j)) = -sqrt_lambda * d;
      }
  }
}

// The weight is set to zero for the one call and then put back, so the caller's problem keeps its
// roughness.
void problem::evaluate_data(VectorXd* r, std::vector<double>* jx) {
  const double keep = sqrt_lambda;
  sqrt_lambda = 0;
  evaluate(z_of_x(), r, nullptr, jx);
  sqrt_lambda = keep;
}

// The misfit without roughness, which solve() needs when the weight is on, as the solver's own
// norm then includes the roughness rows.
double problem::chi2() {
  VectorXd r;
  evaluate_data(&r);
  return r.squaredNorm();
}

// Returns the first fault found: each constraint by itself and against the earlier ones, then the
// depths down the model. make_problem() indexes with these names unchecked, so this has to succeed
// first.
status constraint_problem(const invert_options& o, int nl, limits free_thickness) {
  const auto in_range = [](double v) { return v >= min_value && v <= max_value; };
  for (std::size_t i = 0; i < o.constraints.size(); ++i) {
    const auto& s = o.constraints[i];
    const fault_kind kind = s.constraint.fixed ? fault_kind::fix : s.constraint.low ? fault_kind::bound : fault_kind::start;
    const auto fail = [&](std::string what) { return fault(kind, shown(s.name, 40) + ": " + what); };
    if (parameter_index(s.name, nl) < 0)
      return fail("a model of " + counted(nl, "layer") + " has no such parameter (rho1 .. rho" + std::to_string(nl) +
                  (nl > 1 ? ", h1 .. h" + std::to_string(nl - 1) + ", z1 .. z" + std::to_string(nl - 1) : std::string()) +
                  ")");
    // Written as a negation so that a NaN bound fails too. A low bound is taken to come with a
    // high one, which is read without a test.
    if (s.constraint.low && !(*s.constraint.low > 0 && *s.constraint.high > *s.constraint.low))
      return fail("the bounds must satisfy 0 < LOW < HIGH");
    for (const auto& v : {s.constraint.fixed, s.constraint.low, s.constraint.high, s.constraint.start}) {
      if (v && !(*v > 0)) return fail("the value must be positive");
      if (v && !in_range(*v)) return fail(shortest(*v) + " is outside the values the model takes (1e-30 to 1e30)");
    }
    // One constraint of a kind for a parameter, and never a fixed one bounded.
    for (std::size_t j = 0; j < i; ++j) {
      const auto& t = o.constraints[j];
      // Compared by slot, not by name, so that h2 and z2 meet here as the same interface.
      if (parameter_index(t.name, nl) != parameter_index(s.name, nl)) continue;
      if (names_depth(s.name) != names_depth(t.name))
        return fail("the same interface as " + shown(t.name, 40) + "; constrain its thickness or its depth");
      const bool fixed = s.constraint.fixed || t.constraint.fixed, bounded = s.constraint.low || t.constraint.low;
      if ((s.constraint.fixed && t.constraint.fixed) || (s.constraint.low && t.constraint.low) ||
          (s.constraint.start && t.constraint.start))
        return fail("given twice");
      if (fixed && bounded) return fail("both fixed and bounded; give one");
    }
    if (names_depth(s.name) && o.smooth) return fail("the smooth model's interfaces are its own; a depth needs a layer count");
  }
  // Depths down the model: each interface's least depth, from the least
  // of every thickness above it (fixed, bounded, or a free one's least) and
  // of every depth given above it; a depth given must lie below that, as a
  // layer between takes some thickness.  Thicknesses are free upwards, so
  // the least depths alone decide whether any model is left.
  double above = 0;
  bool free_above = false;  // a free thickness's least counted in above
  for (int i = 1; i < nl; ++i) {
    const parameter_constraint* c = nullptr;
    const named_constraint* named = nullptr;
    // A parameter may have a start beside its bounds; the fixed or bounded entry is preferred
    // whichever comes first, since a start limits nothing.
    for (const auto& s : o.constraints)
      if (parameter_index(s.name, nl) == nl + i - 1 && (s.constraint.fixed || s.constraint.low || !named))
        c = &s.constraint, named = &s;
    if (!named || !names_depth(named->name)) {
      const bool loose = !c || (!c->fixed && !c->low);
      above += loose ? free_thickness.low : c->fixed ? *c->fixed : *c->low;
      free_above |= loose && free_thickness.low > 0;
      continue;
    }
    const double deepest = c->fixed ? *c->fixed : c->low ? *c->high : free_thickness.high;
    // With h1 fixed at 5, z2 bounded to 3..4 fails because 4 is not below 5. Bounds of 3..8 pass,
    // and the depth carried on is the larger of 3 and 5.
    if (!(deepest > above)) {
      return fault(c->fixed ? fault_kind::fix : c->low ? fault_kind::bound : fault_kind::start,
                   shown(named->name, 40) + ": " + shortest(deepest) + " is not below the depth " + shortest(above) +
                       " that the constraints above it give" +
                       (free_above ? ", each free layer at least " + shortest(free_thickness.low) + " thick" : ""));
    }
    const double least = c->fixed ? *c->fixed : c->low ? *c->low : free_thickness.low;
    // Once this depth's own least takes over, the free layers above no longer decide the figure,
    // so the message must stop naming them.
    if (least >= above) free_above = !c->fixed && !c->low && free_thickness.low > 0;
    above = std::max(above, least);
  }
  return success();
}


namespace {

// A start whose free thicknesses above a depth-given interface reach below it
// has them shrunk in proportion to fill half the room there is.
void order_depths(problem& p) {
  const auto n = static_cast<std::size_t>(p.nl);
  const auto is_free = [&](std::size_t k) { return std::find(p.free.begin(), p.free.end(), static_cast<int>(k)) != p.free.end(); };
  double top = 0;         // the depth-given interface above, or the surface
  std::size_t from = 0;   // the first thickness below it
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (!p.depth[k]) continue;
    const double z = portable::exp(p.u[n + k]);
    double fixed = 0, loose = 0;
    for (std::size_t i = from; i < k; ++i) (is_free(n + i) ? loose : fixed) += portable::exp(p.u[n + i]);
    // With a depth of 10 given and free thicknesses of 8 and 12 above it, the room is 10 and each
    // is multiplied by 0.5 * 10 / 20, giving 2 and 3; the layer resting on the interface gets the
    // other 5. Where fixed thicknesses leave no room, nothing is moved.
    const double room = z - top - fixed;
    if (loose > 0 && room > 0 && loose >= room)
      for (std::size_t i = from; i < k; ++i)
        if (is_free(n + i)) p.u[n + i] += portable::log(0.5 * room / loose);
    top = z;
    from = k + 1;
  }
}

}  // namespace

// The order matters: the depth flags before set_x(), which reads them, then starts and fixed
// values into u, then the limits, and settle_start() last, as it needs the finished free list and
// brings x up to date.
problem make_problem(const std::vector<obs>& data, const invert_options& o, int nl, bool smooth_thk,
                     const std::vector<double>& start, std::shared_ptr<const spacing_grid> grid,
                     double thickest) {
  problem p;
  p.data = data;
  for (const auto& r : data) p.ab.push_back(static_cast<float>(r.reach));
  p.general = general_of(data);
  if (!p.general) p.grid = grid ? std::move(grid) : grid_of(data);
  for (const auto& r : data) p.at.push_back(r.at);
  p.shifts = shifts_of(data);
  p.nl = nl;
  std::vector<double> x = start;
  // The start covers the layers; the segment shifts are added as ln 1 = 0, no shift.
  x.resize(static_cast<std::size_t>(p.nx()), 0.0);
  const int np = 2 * nl - 1;
  p.depth.assign(static_cast<std::size_t>(nl - 1), 0);
  for (const auto& s : o.constraints)
    if (names_depth(s.name)) p.depth[static_cast<std::size_t>(parameter_index(s.name, nl) - nl)] = 1;
  p.set_x(x);
  // Constraints on one parameter may come as separate entries, a start and bounds for example, and
  // are merged here by slot.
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
    auto& xk = p.u[static_cast<std::size_t>(k)];
    if (t.start) xk = portable::log(*t.start);
    // A fixed parameter is left out of the free list and is not clamped, so it keeps its exact
    // value, and it wins over a start.
    if (t.fixed) {
      xk = portable::log(*t.fixed);
      continue;
    }
    if (smooth_thk && k >= nl) continue;  // the smooth model's thicknesses stay
    p.free.push_back(k);
    p.bounded.push_back(1);
    limits l = default_limits(data, k < nl);
    if (k >= nl && thickest > l.high) l.high = thickest;
    p.low.push_back(t.low ? *t.low : l.low);
    p.high.push_back(t.low ? *t.high : l.high);
    p.lo.push_back(portable::log(p.low.back()));
    p.hi.push_back(portable::log(p.high.back()));
    // Strictly inside, where the map from z is not flat.
    const double margin = 1e-3 * (p.hi.back() - p.lo.back());
    // For limits of 1 to 1000 the margin is about 0.0069 in the logarithm, so a start at 1 moves
    // to about 1.007.
    xk = std::clamp(xk, p.lo.back() + margin, p.hi.back() - margin);
  }
  // Each segment's shift: between a fifth and five times.
  for (int k = np; k < p.nx(); ++k) {
    p.free.push_back(k);
    p.bounded.push_back(1);
    p.low.push_back(1 / max_shift);
    p.high.push_back(max_shift);
    p.lo.push_back(portable::log(p.low.back()));
    p.hi.push_back(portable::log(p.high.back()));
  }
  settle_start(p);
  return p;
}

// Shrinking comes before clamping, so a thickness shrunk past its lower limit is brought back
// inside. Both change u alone, hence derive_x() at the end.
void settle_start(problem& p) {
  order_depths(p);
  for (std::size_t j = 0; j < p.free.size(); ++j) {
    const double margin = 1e-3 * (p.hi[j] - p.lo[j]);
    auto& uj = p.u[static_cast<std::size_t>(p.free[j])];
    uj = std::clamp(uj, p.lo[j] + margin, p.hi[j] - margin);
  }
  p.derive_x();
}

}  // namespace vescurve::stages
