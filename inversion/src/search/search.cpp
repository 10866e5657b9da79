// The search: screening the starts, polishing the best, and the layer count
// by BIC; the library's entry points.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "fit/result.h"
#include "search/search.h"
#include "vescurve/formats.h"
#include "vescurve/options.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using namespace stages;

std::size_t free_count(const invert_options& o, int nl) {
  std::size_t fixed = 0;
  for (const auto& s : o.constraints)
    if (s.constraint.fixed) ++fixed;
  return static_cast<std::size_t>(2 * nl - 1) - fixed;
}

// Every start a few steps, then the most promising ones to the end.
fit best_of(const std::vector<obs>& data, const invert_options& o, int nl,
            const std::vector<std::vector<double>>& starts, problem& best_p, int& tried) {
  constexpr int screen_evaluations = 10;
  constexpr std::size_t kept = 6;
  std::vector<std::pair<fit, problem>> screened;
  // Screening ranks the starts only: every other reading is enough for that.
  // Every segment keeps a reading, so that the shifts are the same parameters.
  std::vector<obs> sub;
  std::vector<char> segment_seen(static_cast<std::size_t>(shifts_of(data)) + 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto& seen = segment_seen[static_cast<std::size_t>(data[i].segment)];
    if (data.size() < 16 || i % 2 == 0 || i + 1 == data.size() || !seen) sub.push_back(data[i]);
    seen = 1;
  }
  const auto sub_grid = grid_of(sub), full_grid = grid_of(data);
  for (std::size_t si = 0; si < starts.size(); ++si) {
    const auto& s = starts[si];
    problem p = make_problem(sub, o, nl, false, s, sub_grid);
    // Constraints can make starts alike (every parameter started by the user).
    bool seen = false;
    for (const auto& [f1, p1] : screened) seen |= p1.x == p.x;
    if (seen) continue;
    poll(o.cancelled);
    fit f = solve(p, screen_evaluations);
    ++tried;
    if (o.progress) o.progress(0.5 * static_cast<double>(si + 1) / static_cast<double>(starts.size()));
    screened.emplace_back(std::move(f), std::move(p));
  }
  std::stable_sort(screened.begin(), screened.end(),
                   [](const auto& a, const auto& b) { return a.first.chi2 < b.first.chi2; });
  fit best;
  for (std::size_t i = 0; i < std::min(kept, screened.size()); ++i) {
    auto& f0 = screened[i].first;
    problem p = make_problem(data, o, nl, false, f0.x, full_grid);
    poll(o.cancelled);
    fit f = solve(p, o.max_evaluations);
    if (o.progress) o.progress(0.5 + 0.5 * static_cast<double>(i + 1) / static_cast<double>(std::min(kept, screened.size())));
    f.iterations += f0.iterations;
    // A misfit that is not a number still leaves a fit to report.
    if (f.chi2 < best.chi2 || best_p.x.empty()) {
      best = f;
      best_p = p;
    }
  }
  return best;
}

// The best fit of nl layers from the data's starting models and, when given,
// those grown from the best fit of nl - 1.
fit layered_fit(const std::vector<obs>& data, const invert_options& o, int nl, const fit* fewer,
                problem& best_p, int& tried) {
  auto starts = data_starts(data, nl);
  const auto spread = spread_starts(data, nl, 24);
  starts.insert(starts.end(), spread.begin(), spread.end());
  if (fewer && nl >= 2) {
    const std::vector<double> model(fewer->x.begin(), fewer->x.begin() + 2 * (nl - 1) - 1);
    const auto grown = grown_starts(model, nl - 1);
    starts.insert(starts.end(), grown.begin(), grown.end());
  }
  fit best = best_of(data, o, nl, starts, best_p, tried);
  if (o.sampled_starts > 0) {
    // The sampler's best models are polished to the end, past the screening.
    problem sampled_p;
    const fit f = best_of(data, o, nl, sampled_models(data, o, nl, 4), sampled_p, tried);
    if (f.chi2 < best.chi2) {
      best = f;
      best_p = std::move(sampled_p);
    }
  }
  return best;
}

// The best fit of nl layers; with a fit of one fewer at hand (the automatic
// count has it), layers grown from it join the starts.
inversion_result layered(const std::vector<obs>& data, const invert_options& o, int nl,
                         const fit* fewer = nullptr, fit* kept = nullptr, problem* kept_p = nullptr) {
  inversion_result r;
  problem best_p;
  int tried = 0;
  const fit best = layered_fit(data, o, nl, fewer, best_p, tried);
  if (kept) *kept = best;
  finish_result(best_p, best, r);
  if (kept_p) *kept_p = best_p;
  r.starts = tried;
  return r;
}

// The equivalence ranges of a fit, when asked for.
void add_equivalence(inversion_result& r, const problem& p, const fit& f, const invert_options& o) {
  if (!o.equivalence) return;
  r.equivalence_dchi2 = *o.equivalence > 0 ? *o.equivalence : default_equivalence * static_cast<double>(p.data.size());
  r.equivalence = equivalence_ranges(p, f, r.equivalence_dchi2, o.max_evaluations, o.cancelled);
  r.equivalence_sampled = sampled_equivalence(p, f, r.equivalence_dchi2, o, r.equivalence);
}

}  // namespace

status check_constraints(const invert_options& o, int layers) { return constraint_problem(o, layers); }


namespace {

expected<inversion_result> invert_polled(const std::vector<reading>& readings, const invert_options& o) {
  inversion_result r;
  auto prepared = observations(readings, o.array, o.segment_shift, o.reference_mn2);
  if (!prepared) return prepared.failure();
  const std::vector<obs> data = std::move(*prepared);
  const auto shifts = static_cast<std::size_t>(shifts_of(data));
  const limits free_limits = data.empty() ? limits{0, max_value} : default_limits(data, false);
  const auto free_parameters = [&](int nl) { return free_count(o, nl) + shifts; };
  const auto finish = [&](inversion_result x) -> expected<inversion_result> {
    add_response(x, o.array, readings);
    // A model that is not finite is no answer, converged or not.
    bool finite = std::isfinite(x.chi2);
    // Nor is one with a layer of no thickness (depths out of order).
    bool whole = true;
    for (std::size_t k = 0; k < x.layers.size(); ++k) {
      const auto& l = x.layers[k];
      finite = finite && std::isfinite(l.rho) && std::isfinite(l.thk) && std::isfinite(l.depth);
      whole = whole && (k + 1 == x.layers.size() || l.thk > 0);
    }
    if (!finite) return fault("the fit did not reach a finite model: " + x.reason);
    if (!whole) return fault("the fit did not reach a model whose layers all have a thickness: " + x.reason);
    return x;
  };
  if (auto c = check_options(invert_option_table(), o); !c)
    return c.failure();
  if (o.smooth) {
    if (o.equivalence) return fault("equivalence ranges are of a layer count, not the smooth model");
    if (o.smooth_layers < 2) return fault("the smooth model needs at least 2 layers");
    if (auto e = constraint_problem(o, o.smooth_layers, free_limits); !e) return e.failure();
    if (data.size() < 2) return fault("the smooth model needs at least 2 readings");
    return finish(smooth(data, o));
  }
  if (o.layers > 0) {
    if (auto e = constraint_problem(o, o.layers, free_limits); !e) return e.failure();
    if (data.size() < free_parameters(o.layers))
      return fault(counted(data.size(), "reading") + (data.size() == 1 ? " is" : " are") + " fewer than the " +
                  counted(free_parameters(o.layers), "free parameter") + " of " + counted(o.layers, "layer"));
    if (data.size() == free_parameters(o.layers))
      return fault(counted(data.size(), "reading") + (data.size() == 1 ? " leaves" : " leave") +
                   " no degree of freedom beside the " + counted(free_parameters(o.layers), "free parameter") + " of " +
                   counted(o.layers, "layer"));
    fit best;
    problem best_p;
    inversion_result x = layered(data, o, o.layers, nullptr, &best, &best_p);
    add_equivalence(x, best_p, best, o);
    return finish(std::move(x));
  }
  // Automatic: every count the constraints and readings allow, chosen by BIC.
  // A name that even the largest model lacks names nothing.
  if (auto e = constraint_problem(o, max_auto_layers, free_limits); !e) return e.failure();
  std::vector<candidate> tried;
  std::vector<inversion_result> fits;
  std::vector<std::pair<fit, problem>> kept_fits;
  fit previous;
  bool have_previous = false;
  for (int nl = 1; nl <= max_auto_layers; ++nl) {
    const auto k = free_parameters(nl);
    if (!constraint_problem(o, nl, free_limits) || data.size() <= k) {
      tried.push_back({nl, 0, 0, false});
      have_previous = false;
      continue;
    }
    fit this_fit;
    // Each count's share of the progress.
    invert_options on = o;
    if (o.progress) on.progress = [&o, nl](double f) { o.progress((nl - 1 + f) / max_auto_layers); };
    problem this_p;
    fits.push_back(layered(data, on, nl, have_previous ? &previous : nullptr, &this_fit, &this_p));
    if (o.equivalence) kept_fits.emplace_back(this_fit, std::move(this_p));
    previous = this_fit;
    have_previous = true;
    tried.push_back({nl, fits.back().chi2, 0, true});
  }
  if (fits.empty()) return fault("too few readings for any layer count the constraints allow");
  // The noise scale: where even the best count's misfit per degree of
  // freedom exceeds 1 by more than chance allows (two standard deviations
  // of chi2/dof, sqrt(2/dof) each), the errors were understated; BIC then
  // takes them times sqrt of that least ratio, so that an understated error
  // adds no layers.
  const auto n = static_cast<double>(data.size());
  double scale2 = 1;
  {
    double least = std::numeric_limits<double>::infinity(), dof = 1;
    for (const auto& c : tried) {
      if (!c.fitted) continue;
      const double d = n - static_cast<double>(free_parameters(c.layers)), ratio = c.chi2 / d;
      if (ratio < least) least = ratio, dof = d;
    }
    if (std::isfinite(least) && least > 1 + 2 * std::sqrt(2 / dof)) scale2 = least;
  }
  double best_bic = std::numeric_limits<double>::infinity();
  std::size_t chosen = 0, f = 0;
  for (auto& c : tried) {
    if (!c.fitted) continue;
    c.bic = c.chi2 / scale2 + static_cast<double>(free_parameters(c.layers)) * portable::log(n);
    if (c.bic < best_bic) best_bic = c.bic, chosen = f;
    ++f;
  }
  r = std::move(fits[chosen]);
  r.noise_scale = std::sqrt(scale2);
  if (o.equivalence) add_equivalence(r, kept_fits[chosen].second, kept_fits[chosen].first, o);
  r.candidates = tried;
  return finish(std::move(r));
}

}  // namespace

expected<inversion_result> invert(const std::vector<reading>& readings, const invert_options& o) {
  return cancellable(o, [&readings](const invert_options& x) { return invert_polled(readings, x); });
}

}  // namespace vescurve
