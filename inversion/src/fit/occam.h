// Occam's search for the roughness weight: the largest (the smoothest model)
// whose fit reaches chi2 = N.  The caller solves; the search chooses.
//
//   occam_options o;                         // the grid, the rule, bisections
//   const occam_choice c = occam_search(o, N, [&](const occam_trial& t) {
//     ... solve at weight 10^t.log10_weight, started from fit t.from ...
//     fits.push_back(f);                      // fit number t.number
//     return f.chi2;                          // its data misfit
//   });
//   fits[c.chosen], 10^c.log10_weight
//
// Down a grid of log10 weights, each solve warm-started from the one before,
// until one reaches N.  Where none does (the errors are understated, or the
// data hold what no layered earth explains) the smoothest within a factor of
// the least misfit reached, as Occam's users choose it, rather than the
// roughest, which fits the noise and runs to the limits.  Then, if asked, the
// step between the chosen weight and the one before it bisected in log weight.
#pragma once

#include <cstddef>
#include <functional>

namespace vescurve::stages {

struct occam_options {
  // The grid of log10 weights: first, first - step, ... down to last.
  double first = 4, last = -4, step = 0.5;
  // Out of reach of N, the smoothest model with chi2 <= within * the least.
  double within = 1.05;
  // Also when N was reached: the smoothest with chi2 <= N or <= within * the
  // least on the grid (the profile's rule), not the first to reach N.
  bool within_also_when_reached = false;
  // Halvings of the step above the chosen weight, each keeping the smoother
  // side while it meets the goal (N, or within * the least).
  int bisections = 0;
};

// A solve the search asks for: the fits are numbered in the order asked.
struct occam_trial {
  double log10_weight = 0;
  std::size_t number = 0;  // this fit's number
  // The fit to start from: the one before on the grid (none for the first,
  // npos), in the bisection the one chosen so far.
  std::size_t from = npos;
  bool bisection = false;
  int step = 0;  // its place on the grid, or in the bisection, from 0
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

struct occam_choice {
  std::size_t chosen = 0;  // the fit's number
  double log10_weight = 0;
  bool reached = false;    // a weight of the grid reached N
};

// solve_at solves at a trial's weight and returns its fit's data misfit.
occam_choice occam_search(const occam_options& o, double target,
                          const std::function<double(const occam_trial&)>& solve_at);

}  // namespace vescurve::stages
