// The run of every chain: block by block over threads, every chain to the
// same step before the next block, and when to stop.
//
// A fixed run (samples given) takes 2 samples steps a chain and keeps every
// thin-th state after the first half.  A run until converged looks at its
// chains every checkpoint_steps steps (or after an eighth of the steps so
// far, in whole checkpoints, where that is more), the first half of the
// steps so far its burn-in, and stops once tracked_quantities' every split R-hat is at
// most target_rhat and every effective sample size at least target_ess.  The
// look is taken at steps, never at a time, so it stops at the same step on
// any machine and with any number of threads.  The time budget alone is a
// clock's: the chains step on together in slices of a few hundred steps, and
// the run ends at the first slice's end past the budget and says it was cut
// short.
//
// The kept states stay at most max_kept_per_chain a chain: past it the
// thinning doubles and the kept states off the new stride go, which depends
// on the steps alone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/cancellation.h"
#include "sampler/chains.h"
#include "sampler/diagnostics.h"
#include "sampler/moves.h"
#include "sampler/run.h"
#include "vescurve/formats.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// Steps a chain between looks at the clock: the time budget cuts every chain
// at the same one of these.
constexpr long slice_steps = 250;

// The kept states of c that keep k: the others go.
void keep_only(chain_outcome& c, const keeping& k, long before) {
  std::size_t to = 0;
  for (std::size_t i = 0; i < c.kept.size(); ++i) {
    const long s = c.kept_step[i];
    if (s < k.from || s >= before || (s - k.phase) % k.thin != 0) continue;
    if (to != i) {
      c.kept[to] = std::move(c.kept[i]);
      c.kept_step[to] = s;
    }
    ++to;
  }
  c.kept.resize(to);
  c.kept_step.resize(to);
}

// The thinning doubled while any chain keeps more than the cap.
void bound_kept(std::vector<chain_runner>& chains, keeping& k) {
  const auto most = [&] {
    std::size_t n = 0;
    for (auto& c : chains) n = std::max(n, c.outcome().kept.size());
    return n;
  };
  while (most() > static_cast<std::size_t>(max_kept_per_chain)) {
    k.thin *= 2;
    for (auto& c : chains) keep_only(c.outcome(), k, c.outcome().steps);
  }
}

}  // namespace

double log_rho_at(const posterior_sample& s, double d) {
  const auto i = static_cast<std::size_t>(std::upper_bound(s.depth.begin(), s.depth.end(), d) - s.depth.begin());
  return portable::log(s.rho[i]);
}

std::vector<double> posterior_grid(const sampling& s) {
  std::vector<double> depth;
  for (int g = 0; g < posterior_grid_points; ++g)
    depth.push_back(portable::exp(s.lo_z + (s.hi_z - s.lo_z) * g / (posterior_grid_points - 1)));
  return depth;
}

std::vector<std::pair<std::string, draws>> tracked_quantities(const sampling& s,
                                                              const std::vector<std::vector<posterior_sample>>& kept) {
  const auto per_chain = [&](auto f) {
    draws v;
    for (const auto& c : kept) {
      v.emplace_back();
      for (const auto& k : c) v.back().push_back(f(k));
    }
    return v;
  };
  std::vector<std::pair<std::string, draws>> q;
  q.emplace_back("chi2", per_chain([](const posterior_sample& k) { return k.chi2; }));
  q.emplace_back("layers", per_chain([](const posterior_sample& k) { return static_cast<double>(k.rho.size()); }));
  const std::vector<double> grid = posterior_grid(s);
  for (const int g : {posterior_grid_points / 4, posterior_grid_points / 2, 3 * posterior_grid_points / 4}) {
    const double d = grid[static_cast<std::size_t>(g)];
    q.emplace_back("log_rho_at_" + shortest(static_cast<float>(d)),
                   per_chain([d](const posterior_sample& k) { return log_rho_at(k, d); }));
  }
  if (samples_noise(s.options)) q.emplace_back("noise", per_chain([](const posterior_sample& k) { return k.noise; }));
  return q;
}

convergence converged_by(const std::vector<std::pair<std::string, draws>>& quantities) {
  convergence c;
  c.least_ess = std::numeric_limits<double>::infinity();
  c.worst_rhat = 1;
  c.met = !quantities.empty();
  for (const auto& [name, v] : quantities) {
    const double r = rhat(v), e = ess(v);
    c.met = c.met && r <= target_rhat && e >= target_ess;  // a NaN fails both
    if (!std::isnan(c.worst_rhat) && !(r <= c.worst_rhat)) c.worst_rhat = r;  // a NaN stays
    if (!std::isnan(c.least_ess) && !(e >= c.least_ess)) c.least_ess = e;
  }
  return c;
}

run_outcome run_chains(const sampling& s, int only) {
  const sample_options& o = s.options;
  const int count = only >= 0 ? 1 : o.chains;
  const bool fixed = o.samples > 0;
  const double budget = time_budget(o);
  // A fixed run's end, and the most steps a run until converged may take.
  const long end = fixed ? 2L * o.samples : 2L * max_samples;
  // What a chain records (until converged: from the start, the burn-in cut
  // at each look), and the burn-in's end.
  // Nothing is kept while the steps' scales adapt (sampling::adapt_steps).
  const long burn = fixed ? std::max(static_cast<long>(o.samples), s.adapt_steps) : 0;
  keeping k{burn, burn, o.thin};
  long from = burn;

  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Progress: a fixed run's share of its steps; until converged, the most of
  // the budget's share spent and how near the last look came.
  double shown = 0, nearness = 0;
  const auto show = [&](double f) {
    if (!o.progress || !(f > shown)) return;
    shown = std::min(f, 1.0);
    o.progress(shown);
  };

  unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, static_cast<unsigned>(count));
  const std::vector<move_rule> moves = move_table(o, s.shifts);
  std::vector<chain_runner> chains;
  for (int c = 0; c < count; ++c) chains.emplace_back(s, moves, only >= 0 ? only : c);

  // Every chain to step `to`, over the threads.
  const auto slice = [&](long to) {
    std::atomic<int> next{0};
    const auto worker = [&] {
      for (int c; (c = next++) < count;) chains[static_cast<std::size_t>(c)].advance(to, k);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // what the system will not start, this thread does
      }
    }
    worker();
    for (auto& t : pool) t.join();
  };
  const auto keep_to = [&](long at) {
    for (auto& c : chains) keep_only(c.outcome(), keeping{from, k.phase, k.thin}, at);
  };

  // Until converged, the burn-in at step `at`: its first half, and the
  // tuning steps once they are over; while they last, the first half alone,
  // which a later look trims to the tuning's end (nothing is compared
  // before then) unless the budget ends the run first.
  const auto burn_in = [&](long at) { return at <= s.adapt_steps ? at / 2 : std::max(at / 2, s.adapt_steps); };
  run_outcome out;
  long at = 0;
  // The looks: every checkpoint_steps steps, then, once the run is longer,
  // after an eighth more (in whole checkpoints), so that looking costs a
  // few percent of the steps however long the run.
  long next_look = checkpoint_steps;
  while (at < end) {
    if (at > 0 && budget > 0 && elapsed() >= budget) {
      // Every chain is at this step: the run ends here, its burn-in the
      // first half (a fixed run's, its own).
      out.cut_short = true;
      // Cut short before the scales were fixed, it keeps the second half
      // of its tuning steps (not one fixed kernel's: the posterior says so)
      // rather than nothing.
      out.cut_tuning = !fixed && at <= s.adapt_steps;
      if (!fixed) from = burn_in(at);
      keep_to(at);
      break;
    }
    const long checkpoint = next_look;
    at = std::min({end, at + slice_steps, checkpoint});
    slice(at);
    // The caller's hook, heard on its own thread between slices.
    poll(o.cancelled);
    show(fixed ? static_cast<double>(at) / static_cast<double>(end)
               : std::max(nearness, budget > 0 ? elapsed() / budget : 0.0));
    if (at != checkpoint && at != end) continue;
    if (!fixed) {
      from = burn_in(at);
      keep_to(at);
    }
    bound_kept(chains, k);
    next_look = at + std::max(1L, at / (8L * checkpoint_steps)) * checkpoint_steps;
    if (fixed || at < 2 * checkpoint_steps) continue;
    std::vector<std::vector<posterior_sample>> kept;
    for (auto& c : chains) kept.push_back(c.outcome().kept);
    const convergence c = converged_by(tracked_quantities(s, kept));
    if (c.met) break;
    // How near: the least ESS's share of its target, a tenth held back
    // while an R-hat is out.
    nearness = std::max(nearness, std::min(c.least_ess / target_ess, 1.0) * (c.worst_rhat <= target_rhat ? 1.0 : 0.9));
  }
  show(1);
  out.steps = std::max(0L, at - from);
  out.thin = k.thin;
  for (auto& c : chains) out.chains.push_back(std::move(c.outcome()));
  return out;
}

}  // namespace vescurve::stages
