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
  double lo_z = 0, hi_z = 0, lo_rho = 0, hi_rho = 0, lo_noise = 0, hi_noise = 0;
  double step_z = 0, step_rho = 0;  // the proposals' widths at temperature 1
  double birth_rho = 0;             // a born layer's ln rho about the one it splits, at temperature 1
  bool prior_only = false;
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
  posterior_sample best;
  std::vector<long> proposed, accepted;  // by move index, then swaps
  long curves = 0;                       // models whose curve was computed
  bool cut_short = false;                // the time budget ran out first
};

// The sampling of readings already prepared, its prior from them unless the
// options give it.
sampling make_sampling(std::vector<obs> data, const sample_options& o);

// Every chain, over threads; the outcomes in chain order.
std::vector<chain_outcome> run_chains(const sampling& s);

// The moves this run makes, by name, and a name's index in chain_outcome.
std::vector<std::string> move_list(const sample_options& o, int shifts);
int move_index(const std::string& name);

}  // namespace vescurve::stages
