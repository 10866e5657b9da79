// What the run (sampler/run.cpp) and the posterior's summary share: the
// depth grid, the quantities whose convergence is tracked, and the test of
// convergence.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sampler/chains.h"
#include "sampler/diagnostics.h"

namespace vescurve::stages {

inline constexpr int posterior_grid_points = 60;

// The posterior's depths: log-spaced over the prior's.
std::vector<double> posterior_grid(const sampling& s);

// ln rho at depth d of a sample.
double log_rho_at(const posterior_sample& s, double d);

// The quantities reported and tracked, each chain's kept values: the misfit,
// the layer count, ln rho at a quarter, half and three quarters of the grid,
// and the noise factor when sampled.
std::vector<std::pair<std::string, draws>> tracked_quantities(const sampling& s,
                                                              const std::vector<std::vector<posterior_sample>>& kept);

struct convergence {
  bool met = false;     // every R-hat at most target_rhat and every ESS at least target_ess
  double worst_rhat = 1, least_ess = 0;  // NaN where a quantity's is
};
convergence converged_by(const std::vector<std::pair<std::string, draws>>& quantities);

}  // namespace vescurve::stages
