// The sampler, as its files share it: the readings and the prior as the
// chains see them, and what each chain returns.  It stands on the readings
// alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/readings.h"
#include "vescurve/sampler.h"

namespace vescurve::stages {

// The readings and the prior, in logs.
struct sampling {
  sample_options options;
  std::vector<obs> data;
  std::shared_ptr<const spacing_grid> grid;  // the ideal path's; none: the general model
  std::vector<electrodes> at;
  int shifts = 0;
  double lo_z = 0, hi_z = 0, lo_rho = 0, hi_rho = 0, lo_noise = 0, hi_noise = 0, lo_shift = 0, hi_shift = 0;
  double step_z = 0, step_rho = 0;  // the proposals' widths at temperature 1
  double birth_rho = 0;             // a born layer's ln rho about the one it splits, at temperature 1
  // The prior's shape (sampler/prior.h): P(k + 1) / P(k), the normal step
  // of ln rho from a layer to the one below (0: independent layers), and
  // the least ln z between neighbouring interfaces.
  double layer_ratio = 1, jump_sd = 0, min_gap = 0;

  // The proposals' widths at temperature 1 (a replica at temperature T
  // steps sqrt(T) times as far), and the prior of the noise factor and of
  // the shifts.  The acceptance rates quoted are the untempered replicas' on
  // the examples (field, segmented and dipole soundings, 2000 to 3000 steps).
  //
  // Moving an interface: a fiftieth of the prior's ln z range, about 0.17 in
  // ln z (a sixth of the depth) for spacings of 1 to 1000 m.  A sounding
  // resolves a depth to some tens of percent, so a moved interface mostly
  // still fits: accepted 19 to 35% of the time.
  static constexpr double depth_step_share = 0.02;
  // Perturbing a resistivity: 3% of the prior's ln rho range, about 0.34 in
  // ln rho for readings of 10 to 1000 ohm m; accepted 22 to 45% of the time.
  static constexpr double rho_step_share = 0.03;
  // A born layer's ln rho, drawn half the time about the layer it splits:
  // wider than a perturbation, since a new layer must differ from its parent
  // to change the curve, yet near enough to fit more often than a draw from
  // the prior (Bodin and Sambridge 2009).
  static constexpr double birth_step_share = 0.05;
  // The noise factor's step in ln: its posterior is about 1 / sqrt(2 N) wide
  // in ln (0.125 for 32 readings), and a step needs no curve, so a small one
  // costs little; accepted 85 to 87% of the time.
  static constexpr double noise_step = 0.05;
  // The noise factor's prior, uniform in ln: errors misjudged by more than
  // ten times either way are a wrong error model, not a factor to sample.
  static constexpr double noise_low = 0.1, noise_high = 10.0;
  // A segment's shift's step in ln, 2%: static shifts between segments are
  // some percent to some tens of percent, and each moves the curve of a
  // whole segment; accepted 39 to 51% of the time.
  static constexpr double shift_step = 0.02;
  // A shift's prior, uniform in ln: a segment off by more than five times is
  // a wrong reading or segment, not a static shift.
  static constexpr double shift_low = 0.2, shift_high = 5.0;
  bool prior_only = false;
  // Delayed rejection (Green and Mira 2001; Tierney and Mira 1999) for the
  // moves that allow it (perturb): a rejected proposal tries once more from
  // the same state, the same layer, a step delay_share as wide, and is
  // accepted with the second stage's ratio, which keeps the chain exact
  // (chains.cpp).  Off by default.
  bool delayed_rejection = false;
  static constexpr double delay_share = 0.2;
  // Scale adaptation in the burn-in: for the first adapt_steps steps (0:
  // none) each replica scales each symmetric move's step (moving an
  // interface, perturb, slide, the noise factor, the shifts) by a factor it
  // tunes towards adapt_target of its proposals taken (Robbins-Monro in
  // ln, Andrieu and Thoms 2008), then keeps it fixed: the chain after is
  // one fixed kernel, exact for its posterior, and the run keeps nothing
  // before (sampler/run.cpp).  Birth and death keep their widths, which
  // their ratios hold.  sample() sets vescurve::adapt_steps (sampler.h);
  // the search's own uses of the chains leave it off.
  long adapt_steps = 0;
  static constexpr double adapt_target = 0.3;
  double sharpen = 1;  // every replica's inverse temperature times this
  // Where given, every replica starts here (ln rho of each layer, ln z of
  // each interface, ln of each shift), not from the prior.
  std::vector<double> start_lr, start_u, start_shifts;
};

// chi^2 of a model (ln rho of each layer, ln z of each interface, ln of each
// segment's shift) with the readings' own errors; infinite where the model
// has no curve.  On the ideal path the curve reuses memo's kernel levels and
// leaves this model's there.
double misfit(const sampling& s, const std::vector<double>& lr, const std::vector<double>& u,
              const std::vector<double>& shifts, grid_memo& memo);

struct chain_outcome {
  std::vector<posterior_sample> kept;
  std::vector<long> kept_step;           // each kept sample's step
  posterior_sample best;
  std::vector<long> proposed, accepted;  // by move index (move_list's order), then swaps
  long curves = 0;                       // models whose curve was computed
  long steps = 0;                        // steps taken, burn-in and all
};

struct move_rule;  // sampler/moves.h

// Which steps a chain keeps: its untempered state after step s where s >=
// from and (s - phase) is a multiple of thin.
struct keeping {
  long from = 0, phase = 0;
  int thin = 1;
};

// One chain: its ladder of replicas and its generator, stepped on by the run
// (sampler/run.cpp) block by block.  Its outcome so far is its own to trim.
class chain_runner {
 public:
  chain_runner(const sampling& s, const std::vector<move_rule>& moves, int number);
  chain_runner(chain_runner&&) noexcept;
  chain_runner& operator=(chain_runner&&) noexcept;
  ~chain_runner();
  // Steps on until `to` steps are taken, keeping what k says.
  void advance(long to, const keeping& k);
  chain_outcome& outcome();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// The sampling of readings already prepared, its prior's ranges from them
// unless the options give them, its shape flat (every count alike, the
// layers independent, no least thickness): the search's own uses of the
// chains take it so; sample() gives it sampler.h's default shape.
sampling make_sampling(std::vector<obs> data, const sample_options& o);

// Every chain, over threads, until the run's end (sampler/run.cpp): the
// outcomes in chain order, each kept sample after the burn-in and in step
// with the others.
struct run_outcome {
  std::vector<chain_outcome> chains;
  long steps = 0;  // recorded steps a chain, after as many of burn-in (a fixed run's: the samples)
  int thin = 1;    // as it ended
  bool cut_short = false;
  bool cut_tuning = false;  // cut short while the steps' scales still adapted
};
// only >= 0: that chain of the run alone (its number), as the whole run
// steps it; a fixed run's chains need nothing of each other, so its
// outcome is the whole run's chain, bit for bit.
run_outcome run_chains(const sampling& s, int only = -1);

// The moves this run makes, by name, in the order of chain_outcome's counts
// (sampler/moves.h has their table), and a name's index there: "swap" after
// the moves, -1 for a move this run does not make.
std::vector<std::string> move_list(const sample_options& o, int shifts);
int move_index(const sample_options& o, int shifts, const std::string& name);

}  // namespace vescurve::stages
