// The search: screening the starts, polishing the best, and the layer count
// by BIC; the library's entry points.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "fit/doi.h"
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

// A share of the progress, from `from` to `to` of the work.
void report(const invert_options& o, double from, double to, double done) {
  if (o.progress) o.progress(from + (to - from) * done);
}

// Every start a few steps, then the most promising ones of distinct basins
// to the end (at most kept); the progress runs from `from` to `to`.
fit best_of(const std::vector<obs>& data, const invert_options& o, int nl,
            const std::vector<std::vector<double>>& starts, problem& best_p, int& tried, std::size_t kept,
            double from = 0, double to = 1) {
  constexpr int screen_evaluations = 10;
  // Screened fits within this of a better one in every ln parameter (a
  // factor of 1.35) are taken to head for its basin, and are not polished.
  constexpr double same_basin = 0.3;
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
  const double mid = from + 0.5 * (to - from);
  std::vector<std::vector<double>> begun;  // the starts as constrained
  for (std::size_t si = 0; si < starts.size(); ++si) {
    const auto& s = starts[si];
    problem p = make_problem(sub, o, nl, false, s, sub_grid);
    // Constraints can make starts alike (every parameter started by the user).
    if (std::find(begun.begin(), begun.end(), p.x) != begun.end()) continue;
    begun.push_back(p.x);
    poll(o.cancelled);
    fit f = solve(p, screen_evaluations);
    ++tried;
    report(o, from, mid, static_cast<double>(si + 1) / static_cast<double>(starts.size()));
    screened.emplace_back(std::move(f), std::move(p));
  }
  std::stable_sort(screened.begin(), screened.end(),
                   [](const auto& a, const auto& b) { return a.first.chi2 < b.first.chi2; });
  std::vector<const fit*> distinct;
  for (const auto& entry : screened) {
    if (distinct.size() == kept) break;
    const fit& f = entry.first;
    const auto near = [&f](const fit* d) {
      for (std::size_t k = 0; k < f.x.size(); ++k)
        if (!(std::abs(f.x[k] - d->x[k]) < same_basin)) return false;
      return true;
    };
    if (std::none_of(distinct.begin(), distinct.end(), near)) distinct.push_back(&f);
  }
  fit best;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    const fit& f0 = *distinct[i];
    problem p = make_problem(data, o, nl, false, f0.x, full_grid);
    poll(o.cancelled);
    fit f = solve(p, o.max_evaluations);
    report(o, mid, to, static_cast<double>(i + 1) / static_cast<double>(distinct.size()));
    f.iterations += f0.iterations;
    // A misfit that is not a number still leaves a fit to report.
    if (f.chi2 < best.chi2 || best_p.x.empty()) {
      best = f;
      best_p = p;
    }
  }
  return best;
}

// How many screened starts of distinct basins are polished to the end.  A
// count the user fixed has every distinct one polished, up to 20: the
// screening, a few steps on every other reading, ranks the basins only
// roughly, and a deeper minimum often screens below the twelfth (on random
// noisy 4-layer soundings, 12 found the least chi2 of 300 single-start fits
// in 92% of them, 20 in 96%).  The automatic count fits every count from one
// up, each also from the starts grown from the count below, and keeps 12 a
// count so that its time stays within bounds.
constexpr std::size_t polished_fixed = 20, polished_each_count = 12;

// The best fit of nl layers from the data's starting models and, when given,
// those grown from the best fit of nl - 1; then basin hopping from the best:
// each of its parameters moved by a factor e^1.5 up and down, screened, the
// most promising one polished, while that finds a deeper minimum (at most
// twice).  A start the user gave for every parameter is the only one.
fit layered_fit(const std::vector<obs>& data, const invert_options& o, int nl, const fit* fewer,
                std::size_t polished, problem& best_p, int& tried) {
  constexpr int hop_rounds = 2;
  constexpr double hop = 1.5;
  auto starts = data_starts(data, nl);
  const auto spread = spread_starts(data, nl, 24);
  starts.insert(starts.end(), spread.begin(), spread.end());
  if (fewer && nl >= 2) {
    const std::vector<double> model(fewer->x.begin(), fewer->x.begin() + 2 * (nl - 1) - 1);
    const auto grown = grown_starts(model, nl - 1);
    starts.insert(starts.end(), grown.begin(), grown.end());
  }
  const int before = tried;
  const double search_share = o.sampled_starts > 0 ? 0.6 : 0.8;
  fit best = best_of(data, o, nl, starts, best_p, tried, polished, 0, search_share);
  const bool one_start = tried - before == 1;
  for (int round = 0; round < hop_rounds && !one_start; ++round) {
    problem hop_p;
    const double share = (1 - search_share) / hop_rounds / (o.sampled_starts > 0 ? 2 : 1);
    fit f = best_of(data, o, nl, hopped_starts(best.x, nl, hop), hop_p, tried, 1, search_share + round * share,
                    search_share + (round + 1) * share);
    if (!(f.chi2 < best.chi2)) break;
    f.iterations += best.iterations;  // the path to the fit hopped from, then the hop's
    best = f;
    best_p = std::move(hop_p);
  }
  if (o.sampled_starts > 0) {
    // The sampler's best models are polished to the end, past the screening.
    problem sampled_p;
    const fit f = best_of(data, o, nl, sampled_models(data, o, nl, 4), sampled_p, tried, 6, 0.8, 1);
    if (f.chi2 < best.chi2) {
      best = f;
      best_p = std::move(sampled_p);
    }
  }
  report(o, 0, 1, 1);
  return best;
}

// A static shift at its limit of max_shift (or its inverse) is given room to
// widened_shift and fitted again from there, and a note says so.
void widen_shifts(problem& p, fit& f, int max_evaluations, std::vector<std::string>& notes) {
  p.set_x(f.x);
  const auto np = static_cast<std::size_t>(p.np());
  std::vector<std::size_t> widened;
  for (std::size_t j = 0; j < p.free.size(); ++j) {
    const auto k = static_cast<std::size_t>(p.free[j]);
    const double span = p.hi[j] - p.lo[j], u = p.u[k];
    if (k < np || !(u - p.lo[j] < 0.01 * span || p.hi[j] - u < 0.01 * span)) continue;
    p.low[j] = 1 / widened_shift;
    p.high[j] = widened_shift;
    p.lo[j] = portable::log(p.low[j]);
    p.hi[j] = portable::log(p.high[j]);
    widened.push_back(k - np);
  }
  if (widened.empty()) return;
  fit g = solve(p, max_evaluations);
  g.iterations += f.iterations;
  if (g.chi2 <= f.chi2) f = std::move(g);
  p.set_x(f.x);
  for (const std::size_t s : widened)
    notes.push_back("the static shift of segment " + std::to_string(s + 2) + " reached its limit of " +
                    shortest(max_shift) + " (or 1/" + shortest(max_shift) + "): it was given room to " +
                    shortest(widened_shift) + " and fitted again");
}

// The best fit of nl layers; with a fit of one fewer at hand (the automatic
// count has it), layers grown from it join the starts.
inversion_result layered(const std::vector<obs>& data, const invert_options& o, int nl, std::size_t polished,
                         const fit* fewer = nullptr, fit* kept = nullptr, problem* kept_p = nullptr) {
  inversion_result r;
  problem best_p;
  int tried = 0;
  fit best = layered_fit(data, o, nl, fewer, polished, best_p, tried);
  std::vector<std::string> notes;
  widen_shifts(best_p, best, o.max_evaluations, notes);
  if (kept) *kept = best;
  finish_result(best_p, best, r);
  r.notes = std::move(notes);
  if (kept_p) *kept_p = best_p;
  r.starts = tried;
  return r;
}

// A shift still at its widened limit is not a static shift: the segments'
// curves differ by more than one, and the fit is refused.
status shifts_within_reason(const inversion_result& r) {
  for (std::size_t k = 0; k < r.shifts.size(); ++k)
    if (shift_verdict(r, k) == verdict::at_limit)
      return fault("the static shift of segment " + std::to_string(k + 2) + " (MN/2 " + shortest(r.shifts[k].mn2) +
                   ") reaches its limit even when given room to " + shortest(widened_shift) + " (or 1/" +
                   shortest(widened_shift) + "): the segments' curves differ by more than a shift; check each "
                   "segment's MN/2 and readings, or fit without --segment-shift");
  return success();
}

// The fit's intervals with the errors scaled by the noise it shows.
void apply_noise(inversion_result& r, double scale2) {
  r.noise_scale = std::sqrt(scale2);
  r.intervals_scaled = scale2 > 1;
  if (r.intervals_scaled) scale_uncertainties(r, r.noise_scale);
}

// The equivalence ranges of a fit, when asked for.
void add_equivalence(inversion_result& r, const problem& p, const fit& f, const invert_options& o) {
  if (!o.equivalence) return;
  r.equivalence_dchi2 = *o.equivalence > 0 ? *o.equivalence : default_dchi2(p.free.size(), r.noise_scale);
  r.equivalence = equivalence_ranges(p, f, r.equivalence_dchi2, o.max_evaluations, o.cancelled);
  r.equivalence_sampled = sampled_equivalence(p, f, r.equivalence_dchi2, o, r.equivalence);
}

// What makes a fit's layering one an interpreter rejects, in words (empty:
// nothing): model parameters at a limit, and layers above the basement that
// the data resolve in no quantity (resistivity, thickness, S or T).
std::string flaws(const inversion_result& r) {
  std::vector<std::string> limit, open;
  for (const auto& n : r.at_limit)
    if (!n.starts_with("shift")) limit.push_back(n);
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) {
    bool seen = false;
    for (const quantity q : {quantity::resistivity, quantity::thickness, quantity::conductance,
                             quantity::transverse_resistance})
      seen = seen || verdict_of(r, k, q) != verdict::not_resolved;
    if (!seen) open.push_back(std::to_string(k + 1));
  }
  const auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + v[i];
    return s;
  };
  std::string s;
  if (!limit.empty()) s = list(limit) + " at a limit";
  if (!open.empty())
    s += (s.empty() ? "" : ", and ") + std::string(open.size() == 1 ? "layer " : "layers ") + list(open) +
         " resolved in no quantity";
  return s;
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
    x.doi = doi_of(data, x);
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
    // The noise scale the layered fits estimate sets the smooth model's
    // target: chi2 = N at the scaled errors, within reach where the stated
    // ones understate the noise.
    invert_options layered_o = o;
    layered_o.smooth = false;
    layered_o.layers = 0;
    layered_o.constraints.clear();
    layered_o.equivalence.reset();
    if (o.progress) layered_o.progress = [&o](double f) { o.progress(0.5 * f); };
    invert_options smooth_o = o;
    if (o.progress) smooth_o.progress = [&o](double f) { o.progress(0.5 + 0.5 * f); };
    const auto scaled = invert(readings, layered_o);
    inversion_result x = smooth(data, smooth_o, scaled ? scaled->noise_scale * scaled->noise_scale : 1.0);
    apply_noise(x, x.noise_scale * x.noise_scale);
    return finish(std::move(x));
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
    inversion_result x = layered(data, o, o.layers, polished_fixed, nullptr, &best, &best_p);
    if (auto e = shifts_within_reason(x); !e) return e.failure();
    apply_noise(x, noise_scale2(x.chi2, static_cast<double>(data.size() - free_parameters(o.layers))));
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
    fits.push_back(layered(data, on, nl, polished_each_count, have_previous ? &previous : nullptr, &this_fit, &this_p));
    if (o.equivalence) kept_fits.emplace_back(this_fit, std::move(this_p));
    previous = this_fit;
    have_previous = true;
    tried.push_back({nl, fits.back().chi2, 0, true});
  }
  if (fits.empty()) return fault("too few readings for any layer count the constraints allow");
  // The noise scale: the least chi2 per degree of freedom over the counts,
  // where it exceeds 1 by more than chance allows; BIC takes the errors
  // times its square root, so that an understated error adds no layers, and
  // so do every count's intervals.
  const auto n = static_cast<double>(data.size());
  const auto dof = [&](const candidate& c) { return n - static_cast<double>(free_parameters(c.layers)); };
  double scale2 = 1;
  {
    double least = std::numeric_limits<double>::infinity(), least_dof = 1;
    for (const auto& c : tried)
      if (c.fitted && c.chi2 / dof(c) < least) least = c.chi2 / dof(c), least_dof = dof(c);
    scale2 = noise_scale2(least * least_dof, least_dof);
  }
  for (auto& x : fits) apply_noise(x, scale2);
  double best_bic = std::numeric_limits<double>::infinity();
  std::size_t chosen = 0, f = 0;
  std::vector<const candidate*> fitted;
  for (auto& c : tried) {
    if (!c.fitted) continue;
    c.bic = c.chi2 / scale2 + static_cast<double>(free_parameters(c.layers)) * portable::log(n);
    if (c.bic < best_bic) best_bic = c.bic, chosen = f;
    fitted.push_back(&c);
    ++f;
  }
  // A least-BIC count with layers at a limit or resolved in nothing gives
  // way to the fewest layers that fit within the noise (chi2 / scale2 within
  // two standard deviations of its degrees of freedom) without either.
  if (const std::string why = flaws(fits[chosen]); !why.empty()) {
    for (std::size_t i = 0; i < fits.size(); ++i) {
      const candidate& c = *fitted[i];
      if (!flaws(fits[i]).empty() || c.chi2 / scale2 > dof(c) + 2 * std::sqrt(2 * dof(c))) continue;
      fits[i].notes.insert(fits[i].notes.begin(),
                           counted(fitted[chosen]->layers, "layer") + ", the least BIC, had " + why + "; " +
                               counted(c.layers, "layer") + ", the fewest that fit within the noise without either, " +
                               (c.layers == 1 ? "is" : "are") + " shown");
      chosen = i;
      break;
    }
  }
  r = std::move(fits[chosen]);
  if (o.equivalence) add_equivalence(r, kept_fits[chosen].second, kept_fits[chosen].first, o);
  r.candidates = tried;
  if (auto e = shifts_within_reason(r); !e) return e.failure();
  return finish(std::move(r));
}

}  // namespace

expected<inversion_result> invert(const std::vector<reading>& readings, const invert_options& o) {
  // Chargeability would be dropped here unseen: its fit is another's.
  for (std::size_t i = 0; i < readings.size(); ++i)
    if (readings[i].ma_error > 0)
      return fault("the readings carry chargeability, which this fit would leave out: fit it jointly "
                   "(invert_with_chargeability, --layers N)");
  return cancellable(o, [&readings](const invert_options& x) { return invert_polled(readings, x); });
}

double stages::noise_scale2(double chi2, double dof) {
  const double ratio = chi2 / dof;
  return dof > 0 && std::isfinite(ratio) && ratio > 1 + 2 * std::sqrt(2 / dof) ? ratio : 1;
}

}  // namespace vescurve
