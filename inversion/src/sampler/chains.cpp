// The chains of the reversible-jump sampler: the state's evaluation, a
// proposal's acceptance, the tempered ladder and its swaps.  The moves and
// why their acceptance is what it is are sampler/moves.{h,cpp}'s; the run
// of every chain and when it stops, sampler/run.cpp's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sampler/chains.h"
#include "sampler/moves.h"
#include "sampler/prior.h"
#include "vescurve/arrays.h"
#include "vescurve/formats.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

namespace {

// splitmix64: a chain's seed from the run's seed and the chain's number.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

struct chain_runner::impl {
  impl(const sampling& s, const std::vector<move_rule>& moves, int number)
      : s_(s), moves_(moves), swaps_(moves.size()),
        rng_(mix(s.options.seed ^ mix(static_cast<std::uint64_t>(number) + 1))), number_(number) {
    const int temps = s_.options.temperatures;
    beta_.resize(static_cast<std::size_t>(temps));
    for (int t = 0; t < temps; ++t)
      beta_[static_cast<std::size_t>(t)] =
          s_.sharpen * (temps == 1 ? 1.0 : 1.0 / portable::exp(portable::log(s_.options.max_temperature) *
                                                                static_cast<double>(t) / (temps - 1)));
    for (int t = 0; t < temps; ++t) ladder_.push_back(from_prior());
    out_.proposed.assign(swaps_ + 1, 0);
    out_.accepted.assign(swaps_ + 1, 0);
    out_.best.chi2 = std::numeric_limits<double>::infinity();
    scale_.assign(static_cast<std::size_t>(temps), std::vector<double>(moves_.size(), 0.0));
  }

  void advance(long to, const keeping& k) {
    const int temps = s_.options.temperatures;
    for (long& step = out_.steps; step < to; ++step) {
      for (int t = 0; t < temps; ++t) {
        const std::size_t ti = static_cast<std::size_t>(t);
        step_once(ladder_[ti], beta_[ti], out_, t == 0, scale_[ti]);
      }
      if (temps > 1) {
        const int i = rng_.below(temps - 1);
        const auto a = static_cast<std::size_t>(i), b = a + 1;
        ++out_.proposed[swaps_];
        const double log_ratio = (beta_[a] - beta_[b]) * (ladder_[b].loglik - ladder_[a].loglik);
        if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
          std::swap(ladder_[a], ladder_[b]);
          ++out_.accepted[swaps_];
        }
      }
      const state& cold = ladder_.front();
      if (cold.chi2 < out_.best.chi2) out_.best = recorded(cold);
      if (step >= k.from && (step - k.phase) % k.thin == 0) {
        out_.kept.push_back(recorded(cold));
        out_.kept_step.push_back(step);
      }
    }
  }

  chain_outcome out_;

 private:
  const sampling& s_;
  const std::vector<move_rule>& moves_;
  std::size_t swaps_;  // the swaps' index in the counts, after the moves'
  generator rng_;
  int number_;
  std::vector<double> beta_;
  std::vector<state> ladder_;
  state proposal_;  // reused, so that a proposal allocates nothing it need not
  std::vector<std::vector<double>> scale_;  // by replica and move: ln of its step's factor (adapt_steps)

  const sample_options& o() const { return s_.options; }

  state from_prior() {
    state x;
    if (!s_.start_lr.empty()) {
      x.lr = s_.start_lr;
      x.u = s_.start_u;
      x.shifts = s_.start_shifts;
      evaluate(x);
      return x;
    }
    draw_prior(s_, rng_, x.u, x.lr);
    x.shifts.assign(static_cast<std::size_t>(s_.shifts), 0.0);
    evaluate(x);
    return x;
  }

  void evaluate(state& x) const {
    x.chi2 = s_.prior_only ? 0.0 : misfit(s_, x.lr, x.u, x.shifts, x.memo);
    likelihood(x);
  }

  // The log-likelihood from chi2 and the noise factor; none with the prior alone.
  void likelihood(state& x) const {
    const double f = portable::exp(x.ls);
    x.loglik = s_.prior_only ? 0.0 : -0.5 * x.chi2 / (f * f) - static_cast<double>(s_.data.size()) * x.ls;
  }

  posterior_sample recorded(const state& x) const {
    posterior_sample p;
    p.chain = number_;
    for (double v : x.lr) p.rho.push_back(portable::exp(v));
    for (double v : x.u) p.depth.push_back(portable::exp(v));
    p.chi2 = x.chi2;
    p.noise = portable::exp(x.ls);
    for (double v : x.shifts) p.shifts.push_back(portable::exp(v));
    return p;
  }

  // One proposal at inverse temperature beta; counted into result when cold.
  void step_once(state& x, double beta, chain_outcome& result, bool cold, std::vector<double>& scale) {
    const std::size_t m = choose(moves_, rng_);
    // Hotter replicas take longer steps; an adapted move, by its factor too.
    const bool scaled = moves_[m].adapts && s_.adapt_steps > 0;
    const double widen = std::sqrt(1 / beta) * (scaled ? portable::exp(scale[m]) : 1.0);
    const bool moved = take(x, beta, result, cold, m, widen);
    if (scaled && result.steps < s_.adapt_steps)
      scale[m] = std::clamp(scale[m] + ((moved ? 1.0 : 0.0) - sampling::adapt_target) /
                                           std::sqrt(1 + static_cast<double>(result.steps) / 100),
                            -6.0, 3.0);  // a factor of 1/400 to 20 at most
  }

  // Move m's proposal from x, taken or not; whether x moved.
  bool take(state& x, double beta, chain_outcome& result, bool cold, std::size_t m, double widen) {
    const move_rule& move = moves_[m];
    const proposal p = move.propose(x, s_, widen, rng_);
    if (cold) ++result.proposed[m];
    const bool again = s_.delayed_rejection && move.delays;
    if (!p.inside) {
      const bool moved = again && try_again(x, beta, widen, p, false, 0, result);
      if (moved && cold) ++result.accepted[m];
      return moved;
    }
    state& y = proposal_;
    y = x;
    move.apply(p, y);
    if (move.curve) {
      evaluate(y);
      ++result.curves;
    } else {
      likelihood(y);
    }
    const bool fits = std::isfinite(y.loglik) && std::isfinite(y.chi2);
    const double log_ratio = fits ? beta * (y.loglik - x.loglik) + p.log_q : 0;
    if (fits && (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio))) {
      std::swap(x, y);
      if (cold) ++result.accepted[m];
      return true;
    }
    const bool moved = again && try_again(x, beta, widen, p, fits, y.loglik, result);
    if (moved && cold) ++result.accepted[m];
    return moved;
  }

  // Perturb's second stage, after its first proposal y1 (p; its
  // log-likelihood l1 where it fits) was rejected: y2, a step delay_share as
  // wide from x in the same layer, accepted with the second stage's ratio
  // (moves.h: delayed_log_ratio), pi the tempered posterior.  The prior's
  // ratios are perturb's log q from x.  Whether it moved x.
  bool try_again(state& x, double beta, double widen, const proposal& p, bool fits, double l1, chain_outcome& result) {
    const double sd1 = s_.step_rho * widen;
    const proposal p2 = perturb_at(x, s_, p.at, sd1 * sampling::delay_share, rng_);
    if (!p2.inside) return false;
    state& y = proposal_;
    y = x;
    y.lr[p2.at] = p2.value;
    evaluate(y);
    ++result.curves;
    if (!std::isfinite(y.loglik) || !std::isfinite(y.chi2)) return false;
    // ln pi of y1 and y2 over pi(x).
    const double at1 = p.inside && fits ? beta * (l1 - x.loglik) + p.log_q : -std::numeric_limits<double>::infinity();
    const double at2 = beta * (y.loglik - x.loglik) + p2.log_q;
    const double log_ratio = delayed_log_ratio(0, at1, at2, x.lr[p.at], p.value, p2.value, sd1);
    if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
      std::swap(x, y);
      return true;
    }
    return false;
  }
};

chain_runner::chain_runner(const sampling& s, const std::vector<move_rule>& moves, int number)
    : impl_(std::make_unique<impl>(s, moves, number)) {}
chain_runner::chain_runner(chain_runner&&) noexcept = default;
chain_runner& chain_runner::operator=(chain_runner&&) noexcept = default;
chain_runner::~chain_runner() = default;

void chain_runner::advance(long to, const keeping& k) { impl_->advance(to, k); }

chain_outcome& chain_runner::outcome() { return impl_->out_; }

double misfit(const sampling& s, const std::vector<double>& lr, const std::vector<double>& u,
              const std::vector<double>& shifts, grid_memo& memo) {
  const std::size_t k = lr.size(), n = s.data.size();
  // The curve and the model, in the thread's own scratch: no allocation on
  // this path, taken some 10^5 times a second.
  thread_local std::vector<double> depth, rhoa, rho_d, thk_d;
  thread_local std::vector<float> rho_f, thk_f, curve_f;
  rhoa.resize(n);
  depth.resize(k - 1);
  for (std::size_t i = 0; i + 1 < k; ++i) depth[i] = portable::exp(u[i]);
  if (s.grid) {
    std::vector<float>&rho = rho_f, &thk = thk_f, &curve = curve_f;
    rho.resize(k);
    thk.resize(k - 1);
    curve.resize(n);
    for (std::size_t i = 0; i < k; ++i) rho[i] = static_cast<float>(portable::exp(lr[i]));
    thicknesses_of_depths<float>(depth, thk);
    // A thickness not positive in float (depths out of order, or too close
    // for float to part) is no model.
    if (!std::all_of(thk.begin(), thk.end(), [](float h) { return h > 0; })) return std::numeric_limits<double>::infinity();
    appres(*s.grid, rho, thk, curve, memo);
    for (std::size_t i = 0; i < n; ++i) rhoa[i] = curve[i];
  } else {
    std::vector<double>&rho = rho_d, &thk = thk_d;
    rho.resize(k);
    thk.resize(k - 1);
    for (std::size_t i = 0; i < k; ++i) rho[i] = portable::exp(lr[i]);
    thicknesses_of_depths<double>(depth, thk);
    apparent_resistivity_filter(rho, thk, s.at, rhoa);
  }
  // Each segment's factor, once a model rather than once a reading.
  thread_local std::vector<double> factor;
  factor.resize(shifts.size());
  for (std::size_t j = 0; j < shifts.size(); ++j) factor[j] = portable::exp(shifts[j]);
  double chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const obs& d = s.data[i];
    double v = rhoa[i];
    if (d.segment > 0) v *= factor[static_cast<std::size_t>(d.segment - 1)];
    const auto r = residual(d, v);
    if (!r) return std::numeric_limits<double>::infinity();
    chi2 += *r * *r;
  }
  return chi2;
}

std::vector<std::string> move_list(const sample_options& o, int shifts) {
  std::vector<std::string> names;
  for (const auto& m : move_table(o, shifts)) names.emplace_back(m.name);
  return names;
}

int move_index(const sample_options& o, int shifts, const std::string& name) {
  const std::vector<std::string> names = move_list(o, shifts);
  if (name == "swap") return static_cast<int>(names.size());
  const auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

}  // namespace vescurve::stages
