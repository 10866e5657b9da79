// The sampler's entry and what it reports: the prior from the data, the
// posterior on a depth grid, the layer count, and convergence (split R-hat
// and the effective sample size, sampler/diagnostics.h).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/cancellation.h"
#include "sampler/chains.h"
#include "sampler/diagnostics.h"
#include "sampler/run.h"
#include "vescurve/formats.h"
#include "vescurve/options.h"
#include "vescurve/portable_math.h"

namespace vescurve {

namespace {

using namespace stages;

// The p-quantile of sorted values, by linear interpolation between order
// statistics.
double quantile(const std::vector<double>& sorted, double p) {
  // Empty input has no order statistics, and the size less one below would wrap around, so the
  // answer is NaN.
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  // The position runs from 0 to size - 1: five values at p = 0.16 give 0.64, so the result lies
  // 0.64 of the way from the first value to the second.
  const double at = p * static_cast<double>(sorted.size() - 1);
  const auto i = static_cast<std::size_t>(at);
  // A single value, or p = 1, has no right neighbour to interpolate towards.
  if (i + 1 >= sorted.size()) return sorted.back();
  return sorted[i] + (at - static_cast<double>(i)) * (sorted[i + 1] - sorted[i]);
}

// Pools the chains into one ensemble and derives the reported figures from it. It appends to p's
// vectors, so p must come in fresh, and each chain must have kept a state: finish refuses the run
// otherwise, before the divisions by p.kept here.
void summarise(posterior& p, const std::vector<chain_outcome>& chains, const sampling& s) {
  const auto& o = s.options;
  for (const auto& c : chains)
    for (const auto& k : c.kept) p.ensemble.push_back(k);
  p.kept = p.ensemble.size();
  p.best = chains.front().best;
  // The strict comparison leaves a tie with the chain of the lower number.
  for (const auto& c : chains)
    if (c.best.chi2 < p.best.chi2) p.best = c.best;
  p.layer_probability.assign(static_cast<std::size_t>(o.max_layers), 0.0);
  // A sample of k layers counts at index k - 1, so the entries sum to one up to rounding.
  for (const auto& k : p.ensemble) p.layer_probability[k.rho.size() - 1] += 1.0 / static_cast<double>(p.kept);
  p.depth = posterior_grid(s);
  std::vector<double> column(p.kept);
  for (const double d : p.depth) {
    // Refilled in full for every depth, since the sort below loses which model a value came from.
    // The quantiles are therefore taken depth by depth, and the q50 curve need not be any one
    // model of the ensemble.
    for (std::size_t i = 0; i < p.kept; ++i) column[i] = log_rho_at(p.ensemble[i], d);
    std::sort(column.begin(), column.end());
    // Interpolated in ln rho and only then exponentiated, so between two samples the quantile is a
    // geometric mean, not an arithmetic one.
    p.q05.push_back(portable::exp(quantile(column, 0.05)));
    p.q16.push_back(portable::exp(quantile(column, 0.16)));
    p.q50.push_back(portable::exp(quantile(column, 0.50)));
    p.q84.push_back(portable::exp(quantile(column, 0.84)));
    p.q95.push_back(portable::exp(quantile(column, 0.95)));
  }
  // Cells between the grid's geometric midpoints, the ends at the prior's.
  for (std::size_t g = 0; g < p.depth.size(); ++g) {
    // Grid depths of 1, 4 and 16 give the middle cell the range 2 to 8. Cells are half open, so an
    // interface on a shared edge counts in the lower cell alone; the last cell's end is stretched
    // by a hair so that one at the deepest grid point still counts.
    const double lo = g == 0 ? p.depth.front() : std::sqrt(p.depth[g - 1] * p.depth[g]);
    const double hi = g + 1 == p.depth.size() ? p.depth.back() * (1 + 1e-12) : std::sqrt(p.depth[g] * p.depth[g + 1]);
    double hits = 0;
    // A model counts once in a cell however many interfaces it has there: the figure is the
    // probability of at least one, not the expected number.
    for (const auto& k : p.ensemble)
      if (std::any_of(k.depth.begin(), k.depth.end(), [&](double z) { return z >= lo && z < hi; })) hits += 1;
    p.interface_probability.push_back(hits / static_cast<double>(p.kept));
  }
  for (const auto& c : chains) p.curves += c.curves;
  // Acceptance by move, over the chains' untempered replicas; swaps over all.
  std::vector<std::string> names = move_list(o, s.shifts);
  // Swaps are no entry of move_list; their counters take one slot more, which combine_chains also
  // demands of the chains it is given.
  if (o.temperatures > 1) names.push_back("swap");
  for (const auto& name : names) {
    const auto m = static_cast<std::size_t>(move_index(o, s.shifts, name));
    double tried = 0, taken = 0;
    for (const auto& c : chains) {
      tried += static_cast<double>(c.proposed[m]);
      taken += static_cast<double>(c.accepted[m]);
    }
    // A move that was never tried reports 0 rather than 0 / 0.
    p.acceptance.emplace_back(name, tried > 0 ? taken / tried : 0.0);
  }
  // Convergence (sampler/run.h has the quantities).
  std::vector<std::vector<posterior_sample>> kept;
  // Kept apart by chain, unlike the pooled ensemble, because R-hat compares the chains with each
  // other.
  for (const auto& c : chains) kept.push_back(c.kept);
  const auto quantities = tracked_quantities(s, kept);
  for (const auto& [name, v] : quantities) {
    p.rhat.emplace_back(name, rhat(v));
    p.ess.emplace_back(name, ess(v));
  }
  // The same test that stops a run until converged. A fixed run does not stop on it but still gets
  // its verdict here.
  p.converged = converged_by(quantities).met;
  if (samples_noise(o)) {
    std::vector<double> f;
    for (const auto& k : p.ensemble) f.push_back(k.noise);
    std::sort(f.begin(), f.end());
    p.noise_median = quantile(f, 0.5);
    p.noise_68 = interval{quantile(f, 0.16), quantile(f, 0.84)};
  }
}

status check(const sample_options& o) {
  if (auto c = check_options(sample_option_table(), o); !c)
    return c;
  // The division is of whole numbers: 1000 samples allow a thin up to 500, while a single sample
  // allows none and is refused. With samples at 0, a run until converged, only the next bound
  // applies.
  if (o.samples > 0 && !(o.thin >= 1 && o.thin <= o.samples / 2)) return fault("thin: expected 1 to half the samples");
  if (!(o.thin >= 1 && o.thin <= max_kept_per_chain)) return fault("thin: expected 1 to " + std::to_string(max_kept_per_chain));
  return success();
}

}  // namespace

// Sets what the data and the options decide. The prior's layer_ratio, jump_sd and min_gap and the
// tuning length adapt_steps are set by prepare afterwards, and run_chains must not start before
// that.
stages::sampling stages::make_sampling(std::vector<obs> data, const sample_options& o) {
  sampling s;
  s.options = o;
  s.data = std::move(data);
  s.shifts = shifts_of(s.data);
  // Either the positions of the single observations or a common grid is filled, not both.
  if (general_of(s.data)) {
    for (const auto& d : s.data) s.at.push_back(d.at);
  } else {
    s.grid = grid_of(s.data);
  }
  const limits rho = default_limits(s.data, true), thk = default_limits(s.data, false);
  // An asked range replaces the default as a whole, not end by end.
  const interval rho_range = o.rho_range ? *o.rho_range : interval{rho.low, rho.high};
  const interval depth_range = o.depth_range ? *o.depth_range : interval{thk.low, thk.high};
  s.lo_rho = portable::log(rho_range.low);
  s.hi_rho = portable::log(rho_range.high);
  s.lo_z = portable::log(depth_range.low);
  s.hi_z = portable::log(depth_range.high);
  s.lo_noise = portable::log(sampling::noise_low);
  s.hi_noise = portable::log(sampling::noise_high);
  s.lo_shift = portable::log(sampling::shift_low);
  s.hi_shift = portable::log(sampling::shift_high);
  s.prior_only = o.prior_only;
  // The proposal steps are shares of the ranges' widths in ln, so narrowing a range shortens its
  // steps in proportion.
  s.step_z = sampling::depth_step_share * (s.hi_z - s.lo_z);
  s.step_rho = sampling::rho_step_share * (s.hi_rho - s.lo_rho);
  s.birth_rho = sampling::birth_step_share * (s.hi_rho - s.lo_rho);
  return s;
}

namespace {

// Two or three figures: 17.9, 4.2, 0.12.
std::string figures(double v) {
  // The scale sets the decimals: 0.123 becomes 0.12, 4.23 becomes 4.2, and from 10 up the value is
  // rounded to a whole number, 17.9 to 18.
  const double m = v >= 10 ? 1 : v >= 1 ? 10 : 100;
  return shortest(static_cast<float>(std::round(v * m) / m));
}

// The warning of a misfit far from what the data's own errors promise.
std::optional<std::string> misfit_warning(const posterior& p) {
  // Nothing to warn of where the errors are not the data's own, where a sampled factor already
  // absorbs the misfit, or where the data play no part. The test of n also guards the division
  // below.
  if (!p.options.errors_given || samples_noise(p.options) || p.options.prior_only || p.n == 0) return std::nullopt;
  const double per = p.best.chi2 / static_cast<double>(p.n);
  if (per >= chi2_warning_low && per <= chi2_warning_high) return std::nullopt;
  // chi2 goes with the inverse square of the errors, so the factor is a square root: a chi2/N of 4
  // means errors too small 2 times, one of 0.25 errors too large 2 times.
  return "the best model's chi2/N is " + figures(per) + " with the data's own errors (" +
         (per > 1 ? "they understate the misfit " : "they overstate it ") + figures(std::sqrt(per > 1 ? per : 1 / per)) +
         " times): the posterior is " + (per > 1 ? "too narrow and has too many layers" : "too wide") +
         "; --noise-scale samples a factor on the errors";
}

// The warning where the fit's misfit turned the noise factor on.
std::string noise_warning(double per) {
  return "the best fit's chi2/N is " + figures(per) + " with the data's own errors (" +
         (per > 1 ? "they understate the misfit " : "they overstate it ") + figures(std::sqrt(per > 1 ? per : 1 / per)) +
         " times): a factor on the errors is sampled with the models; --noise-scale off keeps the errors as given";
}

// A run's sampling and its posterior's settings, before any chain steps.
struct prepared_run {
  sampling s;
  posterior p;
  std::optional<std::string> noise_note;  // why the defaults sampled the noise factor
};

// The common set-up of whole, single-chain and combined runs, so that a split run's parts meet the
// same prior and the same resolved defaults. The options are checked before the fit that may cost
// time.
expected<prepared_run> prepare(const std::vector<reading>& readings, const sample_options& asked) {
  if (auto c = check(asked); !c) return c.failure();
  const auto began = std::chrono::steady_clock::now();
  auto resolved = resolve_defaults(readings, asked);
  if (!resolved) return resolved.failure();
  // The resolved options, not the asked ones: segment_shift and noise_scale hold values from here
  // on, and the dereferences below rely on it.
  const sample_options o = resolved->options;
  auto prepared = observations(readings, o.array, *o.segment_shift, o.reference_mn2);
  if (!prepared) return prepared.failure();
  sampling s = make_sampling(std::move(*prepared), o);
  // The time budget holds the fit that decided the defaults too.
  if (const double budget = time_budget(o); budget > 0) {
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // A budget of 60 s after a 5 s fit leaves 55. The floor keeps the rest above zero when the fit
    // spent it all, since run_chains takes a budget of zero as none.
    s.options.max_time = std::max(budget - spent, budget * 1e-6);
  }
  s.layer_ratio = prior_layer_ratio;
  s.jump_sd = prior_jump_sd;
  // Interfaces are compared in ln z, so a least thickness given as a share of the top's depth
  // becomes a constant gap: with a share of 0.1, the interface below one at 10 m must lie deeper
  // than 11 m.
  s.min_gap = portable::log(1 + prior_min_thickness);
  s.adapt_steps = adapt_steps(o);
  posterior p;
  p.rho_range = {portable::exp(s.lo_rho), portable::exp(s.hi_rho)};
  p.depth_range = {portable::exp(s.lo_z), portable::exp(s.hi_z)};
  // The logarithm and back may change the last bits, so an asked range is reported exactly as it
  // was given.
  if (o.rho_range) p.rho_range = *o.rho_range;
  if (o.depth_range) p.depth_range = *o.depth_range;
  p.options = o;
  // The hooks belong to the call, and the posterior outlives it. The sampling's own copy of the
  // options keeps them for run_chains.
  p.options.progress = nullptr;
  p.options.cancelled = nullptr;
  p.n = s.data.size();
  std::optional<std::string> note;
  if (resolved->fit_chi2_n && !asked.noise_scale && *o.noise_scale) note = noise_warning(*resolved->fit_chi2_n);
  return prepared_run{std::move(s), std::move(p), std::move(note)};
}

// The posterior of a run's chains.
expected<posterior> finish(prepared_run&& r, const run_outcome& run, const std::vector<reading>& readings,
                           const sample_options& o) {
  const sampling& s = r.s;
  posterior& p = r.p;
  p.cut_short = run.cut_short;
  p.steps = run.steps;
  p.thin = run.thin;
  // Tested before summarise, which divides by the number kept and needs every chain's draws.
  if (std::any_of(run.chains.begin(), run.chains.end(), [](const chain_outcome& c) { return c.kept.empty(); }))
    return fault("the time budget ran out in the burn-in, before a chain kept a sample");
  if (o.cancelled && o.cancelled()) return cancelled_fault();
  summarise(p, run.chains, s);
  // The depths of investigation at the best sample's model.
  earth best;
  best.rho = p.best.rho;
  // Interface depths become layer thicknesses: 2, 5 and 12 give 2, 3 and 7. The bottom layer has
  // none.
  for (std::size_t k = 0; k < p.best.depth.size(); ++k)
    best.thk.push_back(p.best.depth[k] - (k ? p.best.depth[k - 1] : 0.0));
  // A failed sensitivity only leaves the depths of investigation unset; the posterior is still
  // returned.
  if (auto c = sensitivity(o.array, readings, best, p.best.noise)) p.doi = investigation_depths(*c, thresholds_of(o.array));
  if (auto w = misfit_warning(p)) p.warnings.push_back(*w);
  if (r.noise_note) p.warnings.push_back(*r.noise_note);
  if (run.cut_tuning)
    p.warnings.push_back("the time budget ran out in the first " + std::to_string(s.adapt_steps) +
                         " steps, while the chains still tuned their steps: the models kept are not from one fixed "
                         "sampler; give more time (--max-time)");
  // p is a reference into r, so without the move the whole ensemble would be copied.
  return std::move(p);
}

expected<posterior> sample_polled(const std::vector<reading>& readings, const sample_options& o) {
  auto r = prepare(readings, o);
  if (!r) return r.failure();
  const run_outcome run = run_chains(r->s);
  return finish(std::move(*r), run, readings, o);
}

// A fixed run's chain split from it: what it needs of the options.
status splittable(const sample_options& o, int number) {
  if (!(o.samples > 0)) return fault("a run until converged looks at all its chains together: give samples to split it");
  if (o.max_time > 0) return fault("a run with a time budget cuts every chain at one step: give no max_time to split it");
  if (number < 0 || number >= o.chains)
    return fault("chain " + std::to_string(number) + ": expected 0 to " + std::to_string(o.chains - 1));
  return success();
}

expected<sampled_chain> sample_chain_polled(const std::vector<reading>& readings, const sample_options& o, int number) {
  if (auto e = splittable(o, number); !e) return e.failure();
  auto r = prepare(readings, o);
  if (!r) return r.failure();
  run_outcome run = run_chains(r->s, number);
  // A run of one chain holds it at the front, whatever its number.
  chain_outcome& c = run.chains.front();
  return sampled_chain{number, std::move(c.kept), std::move(c.best), std::move(c.proposed), std::move(c.accepted),
                       c.curves, run.steps, run.thin};
}

}  // namespace

bool shifts_apply(const std::vector<reading>& readings, array_kind a, std::optional<double> reference_mn2) {
  if (a != array_kind::schlumberger) return false;
  if (std::any_of(readings.begin(), readings.end(), [](const reading& r) { return r.at.has_value(); })) return false;
  // Must come before the front reading is taken below.
  if (readings.empty()) return false;
  double reference = readings.front().second;
  for (const auto& r : readings) reference = std::min(reference, r.second);
  if (reference_mn2) reference = *reference_mn2;
  std::vector<double> mn2;
  for (const auto& r : readings)
    if (r.second != reference) mn2.push_back(r.second);
  std::sort(mn2.begin(), mn2.end());
  for (std::size_t i = 0; i < mn2.size();) {
    std::size_t j = i;
    while (j < mn2.size() && mn2[j] == mn2[i]) ++j;
    // After the sort equal values stand together, so each run of them is one segment, and one long
    // enough suffices.
    if (j - i >= min_segment_readings) return true;
    i = j;
  }
  return false;
}

expected<resolved_sample_options> resolve_defaults(const std::vector<reading>& readings, const sample_options& asked) {
  resolved_sample_options r;
  r.options = asked;
  sample_options& o = r.options;
  if (!o.segment_shift) o.segment_shift = shifts_apply(readings, o.array, o.reference_mn2);
  if (!o.noise_scale && o.errors_given && !o.prior_only) {
    invert_options fit;
    fit.array = o.array;
    fit.segment_shift = *o.segment_shift;
    fit.reference_mn2 = o.reference_mn2;
    fit.cancelled = o.cancelled;
    const auto best = invert(readings, fit);
    // A fit the readings refuse leaves the errors as given (the run says why it
    // cannot go on itself); a cancelled one stops the run.
    if (!best && best.failure().kind == fault_kind::cancelled) return best.failure();
    const double per = best ? best->chi2 / static_cast<double>(best->n) : 1;
    if (per < chi2_warning_low || per > chi2_warning_high) {
      o.noise_scale = true;
      r.fit_chi2_n = per;
    }
  }
  // From here noise_scale always holds a value, whether it was asked for, switched on by the fit
  // or left open.
  o.noise_scale = samples_noise(o);
  return r;
}

expected<posterior> sample(const std::vector<reading>& readings, const sample_options& o) {
  return cancellable(o, [&readings](const sample_options& x) { return sample_polled(readings, x); });
}

expected<sampled_chain> sample_chain(const std::vector<reading>& readings, const sample_options& o, int number) {
  return cancellable(o, [&](const sample_options& x) { return sample_chain_polled(readings, x, number); });
}

expected<posterior> combine_chains(const std::vector<reading>& readings, const sample_options& o,
                                   std::vector<sampled_chain> chains) {
  // Chain 0 is valid whenever the run has a chain at all, so with the count checked next,
  // chains.front() below exists.
  if (auto e = splittable(o, 0); !e) return e.failure();
  if (chains.size() != static_cast<std::size_t>(o.chains))
    return fault(std::to_string(chains.size()) + " chains given of a run of " + std::to_string(o.chains));
  auto r = prepare(readings, o);
  if (!r) return r.failure();
  // One counter for each move and one for the swaps, as summarise indexes them.
  const std::size_t moves = move_list(r->p.options, r->s.shifts).size() + 1;
  run_outcome run;
  run.steps = chains.front().steps;
  run.thin = chains.front().thin;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    auto& c = chains[i];
    // Each chain of this run, in order, as the run would have stepped it.
    if (c.number != static_cast<int>(i) || c.steps != run.steps || c.thin != run.thin || c.proposed.size() != moves ||
        c.accepted.size() != moves || c.kept.empty() ||
        std::any_of(c.kept.begin(), c.kept.end(), [&](const posterior_sample& k) { return k.chain != c.number; }))
      return fault("chain " + std::to_string(i) + " is not this run's");
    // The steps of the kept states are not carried over: they serve the trimming inside
    // run_chains, and finish does not read them.
    chain_outcome out;
    out.kept = std::move(c.kept);
    out.best = std::move(c.best);
    out.proposed = std::move(c.proposed);
    out.accepted = std::move(c.accepted);
    out.curves = c.curves;
    run.chains.push_back(std::move(out));
  }
  return finish(std::move(*r), run, readings, o);
}

}  // namespace vescurve
