// The chains of the reversible-jump sampler: the state, the moves and their
// acceptance, the tempered ladder and its swaps.
//
// With a move chosen uniformly among a fixed set whatever the state, birth
// drawing the new interface from its prior, and death removing one of the
// k - 1 interfaces uniformly, the prior and proposal terms of the layer count
// and the interfaces cancel.  Birth draws the new layer's ln rho half the time
// from its prior (uniform over a width W), to find what lies far off, and
// half the time from a normal about the layer it splits, since a draw from
// the prior seldom fits (Bodin and Sambridge 2009); with q that mixture's
// density, birth is accepted with the (tempered) likelihood ratio times
// (1 / W) / q, and death, its reverse, times q / (1 / W).  The other moves are
// symmetric: the likelihood ratio alone.  A move out of the prior's support
// is never taken.
#include <algorithm>
#include <array>
#include <limits>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "sampler/chains.h"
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

// std::mt19937_64 is specified to the bit; the distributions are not, so
// they are written here: a uniform double in [0, 1) from 53 bits, a normal by
// Marsaglia's polar method on the portable logarithm.
struct generator {
  std::mt19937_64 engine;
  explicit generator(std::uint64_t seed) : engine(seed) {}
  double uniform() { return static_cast<double>(engine() >> 11) * 0x1p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  int below(int n) { return static_cast<int>(uniform() * n); }
  double normal() {
    for (;;) {
      const double a = 2 * uniform() - 1, b = 2 * uniform() - 1, s = a * a + b * b;
      if (s > 0 && s < 1) return a * std::sqrt(-2 * portable::log(s) / s);
    }
  }
};

struct state {
  std::vector<double> u;   // ln z of the interfaces, increasing
  std::vector<double> lr;  // ln rho of the layers
  double ls = 0;           // ln of the noise factor
  std::vector<double> shifts;  // ln of each segment's shift
  double chi2 = 0;         // with the given errors
  double loglik = 0;       // with the noise factor
  grid_memo memo;          // the curve's kernel levels, for the next proposal
};

enum move { birth, death, relocate, perturb, noise, shift, moves };
const double root_two_pi = std::sqrt(2 * 3.14159265358979323846);
constexpr const char* move_names[moves] = {"birth", "death", "move", "resistivity", "noise", "shift"};

struct chain_result {
  std::vector<posterior_sample> kept;
  posterior_sample best;
  std::array<long, moves + 1> proposed{}, accepted{};  // the last: swaps
  long curves = 0;  // models whose curve was computed, every replica
  bool cut_short = false;
};

class chain {
 public:
  chain(const sampling& s, int number)
      : s_(s), rng_(mix(s.options.seed ^ mix(static_cast<std::uint64_t>(number) + 1))), number_(number) {}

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
        ++out.proposed[moves];
        const double log_ratio = (beta[a] - beta[b]) * (ladder[b].loglik - ladder[a].loglik);
        if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
          std::swap(ladder[a], ladder[b]);
          ++out.accepted[moves];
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
    const int k = 1 + rng_.below(o().max_layers);
    for (int i = 0; i + 1 < k; ++i) x.u.push_back(rng_.uniform(s_.lo_z, s_.hi_z));
    std::sort(x.u.begin(), x.u.end());
    for (int i = 0; i < k; ++i) x.lr.push_back(rng_.uniform(s_.lo_rho, s_.hi_rho));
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

  // ln (W q(d)), q the birth's density of a new ln rho d from the layer it
  // splits: half the prior's 1 / W, half a normal of width sb.
  double birth_term(double d, double sb) const {
    const double w = s_.hi_rho - s_.lo_rho, g = d / sb;
    return portable::log(0.5 + 0.5 * w * portable::exp(-0.5 * g * g) / (sb * root_two_pi));
  }

  // One proposal at inverse temperature beta; counted into out when given.
  void step_once(state& x, double beta, chain_result& result, bool cold) {
    chain_result* out = cold ? &result : nullptr;
    const int kinds = 4 + (o().noise_scale ? 1 : 0) + (s_.shifts > 0 ? 1 : 0);
    int m = rng_.below(kinds);
    if (m == 4 && !o().noise_scale) m = shift;
    const double widen = std::sqrt(1 / beta);  // hotter replicas take longer steps
    state& y = proposal_;
    y = x;
    bool inside = true;
    double log_q = 0;  // ln of the prior over the proposal, birth's and death's
    switch (m) {
      case birth: {
        if (static_cast<int>(y.lr.size()) >= o().max_layers) {
          inside = false;
          break;
        }
        const double z = rng_.uniform(s_.lo_z, s_.hi_z);
        const auto at = static_cast<std::size_t>(std::upper_bound(y.u.begin(), y.u.end(), z) - y.u.begin());
        if ((at > 0 && y.u[at - 1] == z)) {
          inside = false;
          break;
        }
        y.u.insert(y.u.begin() + static_cast<std::ptrdiff_t>(at), z);
        // The new interface splits layer `at`; the part below it is new, its
        // ln rho drawn from the prior or about the layer it splits, even odds.
        const double sb = s_.birth_rho * widen;
        const double v = rng_.uniform() < 0.5 ? rng_.uniform(s_.lo_rho, s_.hi_rho) : y.lr[at] + sb * rng_.normal();
        inside = v >= s_.lo_rho && v <= s_.hi_rho;
        y.lr.insert(y.lr.begin() + static_cast<std::ptrdiff_t>(at) + 1, v);
        log_q = -birth_term(v - y.lr[at], sb);
        break;
      }
      case death: {
        if (y.u.empty()) {
          inside = false;
          break;
        }
        const auto i = static_cast<std::size_t>(rng_.below(static_cast<int>(y.u.size())));
        // The reverse of the birth that would make layer i + 1 from layer i.
        log_q = birth_term(y.lr[i + 1] - y.lr[i], s_.birth_rho * widen);
        y.u.erase(y.u.begin() + static_cast<std::ptrdiff_t>(i));
        y.lr.erase(y.lr.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
      case relocate: {
        if (y.u.empty()) {
          inside = false;
          break;
        }
        const auto i = static_cast<std::size_t>(rng_.below(static_cast<int>(y.u.size())));
        const double v = y.u[i] + s_.step_z * widen * rng_.normal();
        const double below = i == 0 ? s_.lo_z : y.u[i - 1], above = i + 1 == y.u.size() ? s_.hi_z : y.u[i + 1];
        inside = v > below && v < above && v >= s_.lo_z && v <= s_.hi_z;
        y.u[i] = v;
        break;
      }
      case perturb: {
        const auto i = static_cast<std::size_t>(rng_.below(static_cast<int>(y.lr.size())));
        y.lr[i] += s_.step_rho * widen * rng_.normal();
        inside = y.lr[i] >= s_.lo_rho && y.lr[i] <= s_.hi_rho;
        break;
      }
      case noise: {
        y.ls += 0.05 * widen * rng_.normal();
        inside = y.ls >= s_.lo_noise && y.ls <= s_.hi_noise;
        break;
      }
      case shift: {
        const auto i = static_cast<std::size_t>(rng_.below(s_.shifts));
        y.shifts[i] += 0.02 * widen * rng_.normal();
        inside = y.shifts[i] >= portable::log(0.2) && y.shifts[i] <= portable::log(5.0);
        break;
      }
      default: break;
    }
    if (out) ++out->proposed[static_cast<std::size_t>(m)];
    if (!inside) return;
    if (m == noise) {
      likelihood(y);
    } else {
      evaluate(y);
      ++result.curves;
    }
    if (!std::isfinite(y.loglik) || !std::isfinite(y.chi2)) return;
    const double log_ratio = beta * (y.loglik - x.loglik) + log_q;
    if (log_ratio >= 0 || rng_.uniform() < portable::exp(log_ratio)) {
      std::swap(x, y);
      if (out) ++out->accepted[static_cast<std::size_t>(m)];
    }
  }
};

}  // namespace

double misfit(const sampling& s, const std::vector<double>& lr, const std::vector<double>& u,
              const std::vector<double>& shifts, grid_memo& memo) {
  const std::size_t k = lr.size(), n = s.data.size();
  std::vector<double> rhoa(n);
  if (s.grid) {
    std::vector<float> rho(k), thk(k - 1), curve(n);
    for (std::size_t i = 0; i < k; ++i) rho[i] = static_cast<float>(portable::exp(lr[i]));
    double above = 0;
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const double z = portable::exp(u[i]);
      thk[i] = static_cast<float>(z - above);
      above = z;
      if (!(thk[i] > 0)) return std::numeric_limits<double>::infinity();
    }
    appres(*s.grid, rho, thk, curve, memo);
    for (std::size_t i = 0; i < n; ++i) rhoa[i] = curve[i];
  } else {
    std::vector<double> rho(k), thk(k - 1);
    for (std::size_t i = 0; i < k; ++i) rho[i] = portable::exp(lr[i]);
    double above = 0;
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const double z = portable::exp(u[i]);
      thk[i] = z - above;
      above = z;
    }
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
  const auto worker = [&] {
    for (int c; (c = next++) < count;) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(share);
      const std::function<bool()> out_of_time = [&] { return share > 0 && std::chrono::steady_clock::now() >= deadline; };
      results[static_cast<std::size_t>(c)] = chain(s, c).run(tick, out_of_time);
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
    for (int m = 0; m <= moves; ++m) {
      c.proposed.push_back(r.proposed[static_cast<std::size_t>(m)]);
      c.accepted.push_back(r.accepted[static_cast<std::size_t>(m)]);
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> move_list(const sample_options& o, int shifts) {
  std::vector<std::string> names = {move_names[birth], move_names[death], move_names[relocate], move_names[perturb]};
  if (o.noise_scale) names.push_back(move_names[noise]);
  if (shifts > 0) names.push_back(move_names[shift]);
  return names;
}

int move_index(const std::string& name) {
  if (name == "swap") return moves;
  for (int m = 0; m < moves; ++m)
    if (name == move_names[m]) return m;
  return -1;
}

}  // namespace vescurve::stages
