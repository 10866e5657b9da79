// The search, above the fit and the sampler: the layer count, the sampled
// starts, and the equivalence ranges with the sampler's cross-check of them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fit/fit.h"
#include "sampler/chains.h"

namespace vescurve::stages {

// The best distinct models of exactly nl layers a short run finds, as
// starting models (ln rho, then ln thk), the best first; at most count.
std::vector<std::vector<double>> sampled_models(const std::vector<obs>& data, const invert_options& o, int nl,
                                                std::size_t count);

// The noise scale squared of a fit of chi2 over dof degrees of freedom:
// chi2 / dof where that exceeds 1 by more than chance allows (two standard
// deviations of chi2 / dof, sqrt(2 / dof) each), else 1.
double noise_scale2(double chi2, double dof);

// The x below which a chi-square variable of k degrees of freedom lies with
// probability level (0 < level < 1), to 1e-12.
double chi_square_quantile(double level, std::size_t k);
// The equivalence ranges' default threshold: the delta chi2 within which the
// true model of that many free parameters lies at default_equivalence_level,
// when the errors are the stated ones times noise_scale.
double default_dchi2(std::size_t free_parameters, double noise_scale);

// Each free model parameter's range over the fits of best_p's layer count
// whose chi2 is within dchi2 of best's; cancelled is looked at before each
// fit (see core/cancellation.h).
std::vector<equivalence_range> equivalence_ranges(const problem& best_p, const fit& best, double dchi2,
                                                  int evaluations, const std::function<bool()>& cancelled = nullptr);

// The cross-check of the ranges by the sampler: each range's `sampled`, and
// what the ensemble held.  Deterministic (its own seed), on every core.
equivalence_check sampled_equivalence(const problem& best_p, const fit& best, double dchi2, const invert_options& o,
                                      std::vector<equivalence_range>& ranges);

}  // namespace vescurve::stages
