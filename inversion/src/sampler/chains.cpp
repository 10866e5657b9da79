// The chains of the reversible-jump sampler: the state's evaluation, a
// proposal's acceptance, the tempered ladder and its swaps.  The moves and
// why their acceptance is what it is are sampler/moves.{h,cpp}'s.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

struct chain_result {
  std::vector<posterior_sample> kept;
  posterior_sample best;
  std::vector<long> proposed, accepted;  // by the table's move, the last: swaps
  long curves = 0;  // models whose curve was computed, every replica
  bool cut_short = false;
};

class chain {
 public:
  chain(const sampling& s, const std::vector<move_rule>& moves, int number)
      : s_(s), moves_(moves), swaps_(moves.size()),
        rng_(mix(s.options.seed ^ mix(static_cast<std::uint64_t>(number) + 1))), number_(number) {}

  chain_result run(const std::function<void(long)>& tick, const std::function<bool()>& out_of_time) {
    const int temps = s_.options.temperatures;
    std::vector<double> beta(static_cast<std::size_t>(temps));
    for (int t = 0; t < temps; ++t)
      beta[static_cast<std::size_t>(t)] =
          s_.sharpen * (temps == 1 ? 1.0 : 1.0 / portable::exp(portable::log(s_.options.max_temperature) *
                                                               static_cast<double>(t) / (temps - 1)));
    std::vector<state> ladder;
    for (int t = 0; t < temps; ++t) ladder.push_back(from_prior());
    chain_result out;
    out.proposed.assign(swaps_ + 1, 0);
    out.accepted.assign(swaps_ + 1, 0);
    out.best.chi2 = std::numeric_limits<double>::infinity();
    const long burn = s_.options.samples, total = 2L * s_.options.samples;
    for (long step = 0; step < total; ++step) {
      if (step % 256 == 0 && out_of_time()) {  // the time budget, looked at every few hundred steps
        out.cut_short = true;
        break;
      }
      for (int t = 0; t < temps; ++t) {
        const std::size_t ti = static_cast<std::size_t>(t);
        step_once(ladder[ti], beta[ti], out, t == 0);
      }
      if (temps > 1) {
        const int i = rng_.below(temps - 1);
        const auto a = static_cast<std::size_t>(i), b = a + 1;
        ++out.proposed[swaps_];
        const double log_ratio = (beta[a] - beta[b]) * (ladder[b].loglik - ladder[a].loglik);
        if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
          std::swap(ladder[a], ladder[b]);
          ++out.accepted[swaps_];
        }
      }
      const state& cold = ladder.front();
      if (cold.chi2 < out.best.chi2) out.best = recorded(cold);
      if (step >= burn && (step - burn) % s_.options.thin == 0) out.kept.push_back(recorded(cold));
      if ((step + 1) % 1000 == 0) tick(1000);
    }
    tick(total % 1000);
    return out;
  }

 private:
  const sampling& s_;
  const std::vector<move_rule>& moves_;
  std::size_t swaps_;  // the swaps' index in the counts, after the moves'
  generator rng_;
  int number_;
  state proposal_;  // reused, so that a proposal allocates nothing it need not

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
  void step_once(state& x, double beta, chain_result& result, bool cold) {
    const std::size_t m = choose(moves_, rng_);
    const move_rule& move = moves_[m];
    const double widen = std::sqrt(1 / beta);  // hotter replicas take longer steps
    const proposal p = move.propose(x, s_, widen, rng_);
    if (cold) ++result.proposed[m];
    if (!p.inside) return;
    state& y = proposal_;
    y = x;
    move.apply(p, y);
    if (move.curve) {
      evaluate(y);
      ++result.curves;
    } else {
      likelihood(y);
    }
    if (!std::isfinite(y.loglik) || !std::isfinite(y.chi2)) return;
    const double log_ratio = beta * (y.loglik - x.loglik) + p.log_q;
    if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
      std::swap(x, y);
      if (cold) ++result.accepted[m];
    }
  }
};

}  // namespace

double misfit(const sampling& s, const std::vector<double>& lr, const std::vector<double>& u,
              const std::vector<double>& shifts, grid_memo& memo) {
  const std::size_t k = lr.size(), n = s.data.size();
  std::vector<double> rhoa(n);
  // The interfaces' depths, in the thread's own scratch: no allocation on
  // this path, taken some 10^5 times a second.
  thread_local std::vector<double> depth;
  depth.resize(k - 1);
  for (std::size_t i = 0; i + 1 < k; ++i) depth[i] = portable::exp(u[i]);
  if (s.grid) {
    std::vector<float> rho(k), thk(k - 1), curve(n);
    for (std::size_t i = 0; i < k; ++i) rho[i] = static_cast<float>(portable::exp(lr[i]));
    thicknesses_of_depths<float>(depth, thk);
    // A thickness not positive in float (depths out of order, or too close
    // for float to part) is no model.
    if (!std::all_of(thk.begin(), thk.end(), [](float h) { return h > 0; })) return std::numeric_limits<double>::infinity();
    appres(*s.grid, rho, thk, curve, memo);
    for (std::size_t i = 0; i < n; ++i) rhoa[i] = curve[i];
  } else {
    std::vector<double> rho(k), thk(k - 1);
    for (std::size_t i = 0; i < k; ++i) rho[i] = portable::exp(lr[i]);
    thicknesses_of_depths<double>(depth, thk);
    apparent_resistivity_filter(rho, thk, s.at, rhoa);
  }
  double chi2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const obs& d = s.data[i];
    double v = rhoa[i];
    if (d.segment > 0) v *= portable::exp(shifts[static_cast<std::size_t>(d.segment - 1)]);
    const auto r = residual(d, v);
    if (!r) return std::numeric_limits<double>::infinity();
    chi2 += *r * *r;
  }
  return chi2;
}

std::vector<chain_outcome> run_chains(const sampling& s) {
  const int count = s.options.chains;
  std::vector<chain_result> results(static_cast<std::size_t>(count));
  const long work = 2L * s.options.samples * count;
  std::atomic<long> done{0};
  std::mutex report;
  const auto tick = [&](long steps) {
    const long now = done += steps;
    if (!s.options.progress) return;
    std::lock_guard<std::mutex> lock(report);
    s.options.progress(static_cast<double>(now) / static_cast<double>(work));
  };
  unsigned threads = s.options.threads ? s.options.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, static_cast<unsigned>(count));
  // The time budget, shared out: chains that wait for a thread get theirs when they start.
  const double share = s.options.max_time * threads / count;
  std::atomic<int> next{0};
  const std::vector<move_rule> moves = move_table(s.options, s.shifts);
  const auto worker = [&] {
    for (int c; (c = next++) < count;) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(share);
      const std::function<bool()> out_of_time = [&] { return share > 0 && std::chrono::steady_clock::now() >= deadline; };
      results[static_cast<std::size_t>(c)] = chain(s, moves, c).run(tick, out_of_time);
    }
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
  std::vector<chain_outcome> out;
  for (auto& r : results) {
    chain_outcome c;
    c.kept = std::move(r.kept);
    c.best = std::move(r.best);
    c.curves = r.curves;
    c.cut_short = r.cut_short;
    c.proposed = std::move(r.proposed);
    c.accepted = std::move(r.accepted);
    out.push_back(std::move(c));
  }
  return out;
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
