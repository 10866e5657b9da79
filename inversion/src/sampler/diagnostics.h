// Convergence over chains of equally many draws of one quantity: split R-hat
// and the effective sample size.
#pragma once

#include <vector>

namespace vescurve::stages {

using draws = std::vector<std::vector<double>>;  // a chain's draws each

// Each chain cut in two halves of n / 2 draws, the first half then the
// second; an odd chain's last draw is left out (Stan leaves out the middle
// one).
draws split_chains(const draws& chains);

// Split R-hat (Gelman et al., Bayesian Data Analysis, 3rd ed., 11.4): the
// square root of var+ / W over the chains' halves, var+ = (n - 1) / n W +
// B / n.  1 where every draw is the same, infinite where each half is
// constant but they differ; NaN with no chains or halves of under 2 draws.
double rhat(const draws& chains);

// The effective sample size over the whole chains: m n / tau, tau = -1 +
// 2 sum of Geyer's initial monotone sequence of pairs of autocorrelations,
// each rho_t = 1 - (W - the mean lag-t autocovariance) / var+ (as Stan
// computes them), and tau at least 1 / log10(m n), Stan's cap on the ESS of
// anticorrelated chains at m n log10(m n).  m n where var+ is 0 (constant
// chains); NaN with no chains or under 4 draws a chain.
double ess(const draws& chains);

}  // namespace vescurve::stages
