// The reversible-jump sampler's moves, one function each: from the current
// state, the sampling (its prior and steps), the temperature's scale and the
// generator, a move proposes a change and the terms of its acceptance.
//
// With a move chosen with fixed weights whatever the state (birth and death
// weighing the same), birth drawing the new interface uniformly over the
// depth range, and death removing one of the k - 1 interfaces uniformly, the
// proposal terms of the layer count and the interfaces are 1 / L and
// 1 / k, and the prior's ratio (sampler/prior.h) is P(k + 1) / P(k), the
// interfaces' density ratio, and the resistivities' (the steps to and from
// the born layer in place of the one it splits).  Birth draws the new
// layer's ln rho half the time uniformly over the range (width W), to find
// what lies far off, and half the time from a normal about the layer it
// splits, since a draw from far off seldom fits (Bodin and Sambridge 2009);
// with q that mixture's density, birth is accepted with the (tempered)
// likelihood ratio times the prior's ratio over q, and death, its reverse,
// with the inverse.  Moving an interface, the noise factor or a shift is
// symmetric and the prior flat there: the likelihood ratio alone; perturbing
// a resistivity is symmetric, with the prior's ratio of the steps beside it.
// A move out of the prior's support is never taken.
//
// Slide moves an interface and, with it, the resistivities of the layers
// beside it so that each keeps its conductance h / rho or its transverse
// resistance h rho (which of the two, even odds, for each layer apart): a
// thin layer's depth and resistivity trade off along one of these, which the
// moves of one value each follow only in small steps.  With ln z moved by d,
// a layer's ln rho moves by +-(ln h' - ln h), a function of ln z alone: the
// map is a shear, its Jacobian 1, and the step -d with the same choices
// undoes it, so that the proposal is symmetric and it is accepted with the
// likelihood ratio times the prior's: the interfaces' density is the same
// wherever they are apart (a slide nearer a neighbour than the least gap is
// outside), and the resistivities' is that of the steps beside the two
// layers changed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sampler/chains.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

// std::mt19937_64 is specified to the bit; the distributions are not, so
// they are written here: a uniform double in [0, 1) from 53 bits, a normal by
// Marsaglia's polar method on the portable logarithm.
struct generator {
  std::mt19937_64 engine;
  explicit generator(std::uint64_t seed) : engine(seed) {}
  double uniform() { return static_cast<double>(engine() >> 11) * 0x1p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int n) { return static_cast<int>(uniform() * n); }
  double normal() {
    for (;;) {
      const double a = 2 * uniform() - 1, b = 2 * uniform() - 1, s = a * a + b * b;
      if (s > 0 && s < 1) return a * std::sqrt(-2 * portable::log(s) / s);
    }
  }
};

// A replica's state.
struct state {
  std::vector<double> u;   // ln z of the interfaces, increasing
  std::vector<double> lr;  // ln rho of the layers
  double ls = 0;           // ln of the noise factor
  std::vector<double> shifts;  // ln of each segment's shift
  double chi2 = 0;         // with the given errors
  double loglik = 0;       // with the noise factor
  grid_memo memo;          // the curve's kernel levels, for the next proposal
};

// What a move proposes: the change, which the move's apply makes to a copy
// of the state, and the terms of its acceptance.
struct proposal {
  bool inside = true;  // within the prior's support; a proposal outside it is never taken
  double log_q = 0;    // ln of the prior ratio times q(back) / q(there)
  std::size_t at = 0;  // the interface, layer or segment changed (birth: the layer split)
  double z = 0;        // birth's new interface, ln z
  double value = 0;    // the new ln z (move), ln rho (birth's new layer, resistivity), ln noise or ln shift
  double above = 0, below = 0;  // slide's new ln rho of the layers above and below the interface
};

// A move's proposal from x, its steps widen (sqrt T at temperature T) times
// the sampling's, and its change made to y, a copy of x.
using propose_fn = proposal (*)(const state& x, const sampling& s, double widen, generator& g);
using apply_fn = void (*)(const proposal& p, state& y);

// ln (W q(d)), q birth's density of a new ln rho d from the layer it splits:
// half the prior's 1 / W, half a normal of width sb.
double birth_term(const sampling& s, double d, double sb);

// Birth's log q from m interfaces to m + 1, a layer of ln rho b born below
// one of a, above the layer of c (none: b the new basement): the prior's
// ratio, of the layer count, the interfaces and the resistivities (the
// steps a to b and b to c in place of a to c), over q(b) / the density of
// death's choice.  Death's log q is its negative, exactly.
double birth_ratio(const sampling& s, std::size_t m, double a, double b, const double* c, double sb);

// A move as the chain runs it.
struct move_rule {
  const char* name;  // as reported
  double weight;     // chosen with probability weight / the table's total
  bool curve;        // whether its proposals change the curve (the noise factor's do not)
  propose_fn propose;
  apply_fn apply;
  bool delays = false;  // whether a rejected proposal may try once more, nearer (perturb: chains.cpp)
  bool adapts = false;  // whether its step may be scaled in the burn-in (symmetric moves: chains.h)
};

// Perturb's proposal of layer i's ln rho, a normal step of width sd from
// x's: its ratio the prior's, of the steps to the layers above and below.
proposal perturb_at(const state& x, const sampling& s, std::size_t i, double sd, generator& g);

// ln of delayed rejection's second-stage ratio (Tierney and Mira 1999;
// Green and Mira 2001), from x to y2 after y1 was rejected,
//   pi(y2) q1(y2, y1) (1 - a1(y2, y1)) / (pi(x) q1(x, y1) (1 - a1(x, y1))),
// where q1 is the first stage's normal density of width sd1 in the one
// coordinate changed (v0, v1, v2 its values at x, y1, y2) and a1 its
// acceptance, min(1, pi(to) / pi(from)); the second stage's own proposal is
// symmetric and cancels.  px, p1, p2: ln pi at x, y1, y2, each less the
// same constant; p1 minus infinity where y1 is outside the support or has
// no curve (a1 = 0 from either side).  Minus infinity where y1 from y2
// would always be taken, so that the path never comes back.
double delayed_log_ratio(double px, double p1, double p2, double v0, double v1, double v2, double sd1);

// The moves a run makes, built once from its options: birth, death, moving
// an interface, perturbing a resistivity and sliding an interface always; the noise factor where
// sampled and the shifts where the readings have segments.  Every weight is
// 1: a move uniformly among them.  Each move is its entry's propose and
// apply: moves.cpp has them.
std::vector<move_rule> move_table(const sample_options& o, int shifts);

// A move's index in the table, by its weight, from one uniform draw.
std::size_t choose(const std::vector<move_rule>& table, generator& g);

}  // namespace vescurve::stages
