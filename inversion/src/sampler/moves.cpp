// The moves, each a proposal and its change (sampler/moves.h says how their
// acceptance follows).
#include "sampler/moves.h"

#include "sampler/prior.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace vescurve::stages {

namespace {

const double root_two_pi = std::sqrt(2 * 3.14159265358979323846);

}  // namespace

proposal perturb_at(const state& x, const sampling& s, std::size_t i, double sd, generator& g) {
  proposal p;
  p.at = i;
  const double was = x.lr[i];
  p.value = was + sd * g.normal();
  p.inside = p.value >= s.lo_rho && p.value <= s.hi_rho;
  if (!p.inside || s.jump_sd == 0) return p;
  if (i > 0) p.log_q += log_jump(s, x.lr[i - 1], p.value) - log_jump(s, x.lr[i - 1], was);
  if (i + 1 < x.lr.size()) p.log_q += log_jump(s, p.value, x.lr[i + 1]) - log_jump(s, was, x.lr[i + 1]);
  return p;
}

namespace {

proposal outside() {
  proposal p;
  p.inside = false;
  return p;
}

std::size_t index_below(generator& g, std::size_t n) {
  return static_cast<std::size_t>(g.below(static_cast<int>(n)));
}

// A new interface from the prior, splitting layer `at`; the part below it is
// the new layer, its ln rho drawn from the prior or about the layer it
// splits, even odds.  None past the most layers, or nearer an interface than
// the prior's least gap.
proposal propose_birth(const state& x, const sampling& s, double widen, generator& g) {
  const std::size_t m = x.u.size();
  if (static_cast<int>(x.lr.size()) >= s.options.max_layers || !interfaces_fit(s, m + 1)) return outside();
  proposal p;
  p.z = g.uniform(s.lo_z, s.hi_z);
  p.at = static_cast<std::size_t>(std::upper_bound(x.u.begin(), x.u.end(), p.z) - x.u.begin());
  if ((p.at > 0 && !apart(s, x.u[p.at - 1], p.z)) || (p.at < m && !apart(s, p.z, x.u[p.at]))) return outside();
  const double sb = s.birth_rho * widen;
  p.value = g.uniform() < 0.5 ? g.uniform(s.lo_rho, s.hi_rho) : x.lr[p.at] + sb * g.normal();
  p.inside = p.value >= s.lo_rho && p.value <= s.hi_rho;
  if (p.inside) p.log_q = birth_ratio(s, m, x.lr[p.at], p.value, p.at + 1 < x.lr.size() ? &x.lr[p.at + 1] : nullptr, sb);
  return p;
}

void apply_birth(const proposal& p, state& y) {
  y.u.insert(y.u.begin() + static_cast<std::ptrdiff_t>(p.at), p.z);
  y.lr.insert(y.lr.begin() + static_cast<std::ptrdiff_t>(p.at) + 1, p.value);
}

// One of the interfaces removed, uniformly, with the layer below it: the
// reverse of the birth that would make layer at + 1 from layer at.
proposal propose_death(const state& x, const sampling& s, double widen, generator& g) {
  if (x.u.empty()) return outside();
  proposal p;
  p.at = index_below(g, x.u.size());
  p.log_q = -birth_ratio(s, x.u.size() - 1, x.lr[p.at], x.lr[p.at + 1],
                         p.at + 2 < x.lr.size() ? &x.lr[p.at + 2] : nullptr, s.birth_rho * widen);
  return p;
}

void apply_death(const proposal& p, state& y) {
  y.u.erase(y.u.begin() + static_cast<std::ptrdiff_t>(p.at));
  y.lr.erase(y.lr.begin() + static_cast<std::ptrdiff_t>(p.at) + 1);
}

// An interface moved by a normal step, between its neighbours and at least
// the least gap from each; the prior is flat there.
proposal propose_relocate(const state& x, const sampling& s, double widen, generator& g) {
  if (x.u.empty()) return outside();
  proposal p;
  p.at = index_below(g, x.u.size());
  const std::size_t i = p.at;
  p.value = x.u[i] + s.step_z * widen * g.normal();
  p.inside = p.value >= s.lo_z && p.value <= s.hi_z && (i == 0 || apart(s, x.u[i - 1], p.value)) &&
             (i + 1 == x.u.size() || apart(s, p.value, x.u[i + 1]));
  return p;
}

void apply_relocate(const proposal& p, state& y) { y.u[p.at] = p.value; }

// A layer's ln rho moved by a normal step: symmetric, so its ratio is the
// prior's, of the steps to the layers above and below.
proposal propose_perturb(const state& x, const sampling& s, double widen, generator& g) {
  const std::size_t i = index_below(g, x.lr.size());
  return perturb_at(x, s, i, s.step_rho * widen, g);
}

void apply_perturb(const proposal& p, state& y) { y.lr[p.at] = p.value; }

// Slide (moves.h): an interface moved by a normal step of slide_step_share
// times the interface's, the layers beside it, save the basement, keeping
// their conductance or their transverse resistance; at least the least gap
// from the interfaces beside it, and its ratio the prior's, of the steps to
// and from the two layers changed.
constexpr double slide_step_share = 2;

proposal propose_slide(const state& x, const sampling& s, double widen, generator& g) {
  if (x.u.empty()) return outside();
  proposal p;
  p.at = index_below(g, x.u.size());
  const std::size_t i = p.at;
  p.value = x.u[i] + slide_step_share * s.step_z * widen * g.normal();
  const bool keep_s_above = g.uniform() < 0.5, keep_s_below = g.uniform() < 0.5;
  if (!(p.value >= s.lo_z && p.value <= s.hi_z && (i == 0 || apart(s, x.u[i - 1], p.value)) &&
        (i + 1 == x.u.size() || apart(s, p.value, x.u[i + 1]))))
    return outside();
  // ln of the thickness between depths e^a and e^b, a < b; a surface at 0.
  const auto log_h = [](double a, double b, bool surface) {
    return surface ? b : portable::log(portable::exp(b) - portable::exp(a));
  };
  const double top = i == 0 ? 0 : x.u[i - 1];
  const double d_above = log_h(top, p.value, i == 0) - log_h(top, x.u[i], i == 0);
  p.above = x.lr[i] + (keep_s_above ? d_above : -d_above);
  p.below = x.lr[i + 1];
  if (i + 1 < x.u.size()) {
    const double d_below = log_h(p.value, x.u[i + 1], false) - log_h(x.u[i], x.u[i + 1], false);
    p.below += keep_s_below ? d_below : -d_below;
  }
  p.inside = std::isfinite(p.above) && std::isfinite(p.below) && p.above >= s.lo_rho && p.above <= s.hi_rho &&
             p.below >= s.lo_rho && p.below <= s.hi_rho;
  if (!p.inside || s.jump_sd == 0) return p;
  // ln of the prior of the steps that touch layers i and i + 1, of ln rho a and b.
  const auto steps = [&](double a, double b) {
    double t = log_jump(s, a, b);
    if (i > 0) t += log_jump(s, x.lr[i - 1], a);
    if (i + 2 < x.lr.size()) t += log_jump(s, b, x.lr[i + 2]);
    return t;
  };
  p.log_q = steps(p.above, p.below) - steps(x.lr[i], x.lr[i + 1]);
  return p;
}

void apply_slide(const proposal& p, state& y) {
  y.u[p.at] = p.value;
  y.lr[p.at] = p.above;
  y.lr[p.at + 1] = p.below;
}

// The noise factor's ln moved by a normal step.
proposal propose_noise(const state& x, const sampling& s, double widen, generator& g) {
  proposal p;
  p.value = x.ls + sampling::noise_step * widen * g.normal();
  p.inside = p.value >= s.lo_noise && p.value <= s.hi_noise;
  return p;
}

void apply_noise(const proposal& p, state& y) { y.ls = p.value; }

// A segment's ln shift moved by a normal step.
proposal propose_shift(const state& x, const sampling& s, double widen, generator& g) {
  proposal p;
  p.at = index_below(g, static_cast<std::size_t>(s.shifts));
  p.value = x.shifts[p.at] + sampling::shift_step * widen * g.normal();
  p.inside = p.value >= s.lo_shift && p.value <= s.hi_shift;
  return p;
}

void apply_shift(const proposal& p, state& y) { y.shifts[p.at] = p.value; }

}  // namespace

double delayed_log_ratio(double px, double p1, double p2, double v0, double v1, double v2, double sd1) {
  double back = 0, there = 0;  // ln (1 - a1(y2, y1)), ln (1 - a1(x, y1))
  if (std::isfinite(p1)) {
    if (p1 >= p2 || p1 >= px) return -std::numeric_limits<double>::infinity();
    back = portable::log(1 - portable::exp(p1 - p2));
    there = portable::log(1 - portable::exp(p1 - px));
  }
  const double a = v1 - v2, b = v1 - v0;
  return p2 - px - 0.5 * (a * a - b * b) / (sd1 * sd1) + back - there;
}

double birth_ratio(const sampling& s, std::size_t m, double a, double b, const double* c, double sb) {
  double r = portable::log(s.layer_ratio) + log_interfaces_birth(s, m);
  r += log_jump(s, a, b);
  if (c) r += log_jump(s, b, *c) - log_jump(s, a, *c);
  return r + portable::log(s.hi_rho - s.lo_rho) - birth_term(s, b - a, sb);
}

double birth_term(const sampling& s, double d, double sb) {
  const double w = s.hi_rho - s.lo_rho, g = d / sb;
  return portable::log(0.5 + 0.5 * w * portable::exp(-0.5 * g * g) / (sb * root_two_pi));
}

std::vector<move_rule> move_table(const sample_options& o, int shifts) {
  std::vector<move_rule> table = {{"birth", 1, true, propose_birth, apply_birth},
                                  {"death", 1, true, propose_death, apply_death},
                                  {"move", 1, true, propose_relocate, apply_relocate, false, true},
                                  {"resistivity", 1, true, propose_perturb, apply_perturb, true, true},
                                  {"slide", 1, true, propose_slide, apply_slide, false, true}};
  if (samples_noise(o)) table.push_back({"noise", 1, false, propose_noise, apply_noise, false, true});
  if (shifts > 0) table.push_back({"shift", 1, true, propose_shift, apply_shift, false, true});
  return table;
}

// With weights of 1 this is g.below(table.size()): the same draw and product,
// and the first running total above it is its whole part.
std::size_t choose(const std::vector<move_rule>& table, generator& g) {
  double total = 0;
  for (const auto& m : table) total += m.weight;
  const double r = g.uniform() * total;
  double upto = 0;
  for (std::size_t i = 0; i + 1 < table.size(); ++i)
    if (r < (upto += table[i].weight)) return i;
  return table.size() - 1;
}

}  // namespace vescurve::stages
