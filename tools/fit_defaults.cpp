// The layered fit's defaults on noisy synthetics (figures, not a test).
//
//   fit_defaults coverage [DRAWS [THREADS]]   (defaults 100 and 4)
//     How often each parameter's equivalence range holds the true value, at
//     the default threshold and at a given one (0.05 N, the old default), on
//     3- and 4-layer truths: readings drawn at the stated error (5%), and
//     field-like ones drawn at 10% and stated as 3%; and how often the 68%
//     interval does (the errors scaled by the noise scale where it exceeds
//     1).  Counts of DRAWS each.
//   fit_defaults scan [CASES [THREADS]]   (defaults 200 and 4)
//     The automatic count on random field-like 3- to 5-layer soundings
//     (10% noise, 3% stated; Schlumberger and Wenner by turns): how often the
//     least BIC's count has layers at a limit or resolved in nothing, and how
//     often the count shown has, with the counts against the truth's.
//   fit_defaults write DIR [RANDOM]
//     Field-like soundings (10% noise, 3% stated: no error column) of the
//     same truths as data files, and RANDOM of the scan's Schlumberger ones,
//     for the programs' choices (the automatic count, the smooth model)
//     before and after a change of default.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "noisy_sounding.h"

namespace {

using namespace vescurve;

struct truth {
  const char* name;
  std::vector<float> rho, thk;
};

const std::vector<truth> truths = {
    {"H 100/10/300", {100, 10, 300}, {5, 20}},      {"K 20/200/10", {20, 200, 10}, {3, 15}},
    {"A 10/60/400", {10, 60, 400}, {4, 30}},        {"Q 300/60/8", {300, 60, 8}, {2, 25}},
    {"KH 50/200/20/500", {50, 200, 20, 500}, {2, 10, 30}},
    {"HK 300/30/150/5", {300, 30, 150, 5}, {3, 8, 40}},
};

struct noise_case {
  const char* name;
  double drawn, stated;
};
const std::vector<noise_case> noises = {{"5% as stated", 0.05, 0.05}, {"10% stated 3%", 0.10, 0.03}};

// held[t][n][threshold][parameter]: draws whose range held the truth.
struct tally {
  std::vector<int> held_default, held_old, held_interval;
  double dchi2_default = 0, noise_scale = 0;
  int draws = 0;
};

std::vector<reading> draw(const truth& t, const noise_case& n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto d = noisy_sounding(t.rho, t.thk, n.drawn, rng);
  for (auto& r : d) r.error = n.stated;
  return d;
}

// Which 68% intervals hold the truth's parameter (rho1..rhoN, h1..h(N-1)).
std::vector<int> intervals_hold(const inversion_result& r, const truth& t) {
  std::vector<int> out;
  for (std::size_t k = 0; k < t.rho.size(); ++k) out.push_back(r.layers[k].rho_i.low <= t.rho[k] && t.rho[k] <= r.layers[k].rho_i.high);
  for (std::size_t k = 0; k < t.thk.size(); ++k) out.push_back(r.layers[k].thk_i.low <= t.thk[k] && t.thk[k] <= r.layers[k].thk_i.high);
  return out;
}

// Which ranges hold the truth's parameter (rho1..rhoN, h1..h(N-1)).
std::vector<int> holds(const inversion_result& r, const truth& t) {
  std::vector<int> out;
  for (const auto& e : r.equivalence) {
    const std::size_t i = static_cast<std::size_t>(std::stoi(e.name.substr(e.name[0] == 'r' ? 3 : 1))) - 1;
    const double v = e.name[0] == 'r' ? t.rho[i] : t.thk[i];
    out.push_back(e.range.low <= v && v <= e.range.high);
  }
  return out;
}

int coverage(int draws, int threads) {
  std::vector<tally> tallies(truths.size() * noises.size());
  std::atomic<std::size_t> next{0};
  std::mutex m;
  const std::size_t jobs = tallies.size() * static_cast<std::size_t>(draws);
  const auto work = [&] {
    for (std::size_t j; (j = next++) < jobs;) {
      const std::size_t c = j / static_cast<std::size_t>(draws), d = j % static_cast<std::size_t>(draws);
      const truth& t = truths[c / noises.size()];
      const noise_case& n = noises[c % noises.size()];
      const auto data = draw(t, n, 1000 * c + d + 1);
      invert_options o;
      o.layers = static_cast<int>(t.rho.size());
      o.equivalence_samples = 0;
      o.equivalence = 0.0;
      const auto def = invert(data, o);
      o.equivalence = 0.05 * static_cast<double>(data.size());
      const auto old = invert(data, o);
      if (!def || !old) continue;
      const auto a = holds(*def, t), b = holds(*old, t), i68 = intervals_hold(*def, t);
      std::lock_guard lock(m);
      auto& y = tallies[c];
      y.held_default.resize(a.size());
      y.held_old.resize(b.size());
      y.held_interval.resize(i68.size());
      for (std::size_t i = 0; i < i68.size(); ++i) y.held_interval[i] += i68[i];
      for (std::size_t i = 0; i < a.size(); ++i) y.held_default[i] += a[i];
      for (std::size_t i = 0; i < b.size(); ++i) y.held_old[i] += b[i];
      y.dchi2_default += def->equivalence_dchi2;
      y.noise_scale += def->noise_scale;
      ++y.draws;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& p : pool) p.join();
  std::printf("equivalence ranges holding the truth, of the draws (default threshold | 0.05 N | the 68%% interval)\n");
  int worst = draws;
  for (std::size_t c = 0; c < tallies.size(); ++c) {
    const auto& y = tallies[c];
    const truth& t = truths[c / noises.size()];
    std::printf("%-18s %-14s draws %3d  mean dchi2 %6.2f  mean noise scale %5.2f\n", t.name,
                noises[c % noises.size()].name, y.draws, y.dchi2_default / y.draws, y.noise_scale / y.draws);
    const std::size_t nl = t.rho.size();
    std::string line = "   ";
    for (std::size_t i = 0; i < y.held_default.size(); ++i) {
      char cell[64];
      std::snprintf(cell, sizeof cell, " %s%zu %d|%d|%d", i < nl ? "rho" : "h", i < nl ? i + 1 : i - nl + 1,
                    y.held_default[i], y.held_old[i], y.held_interval[i]);
      line += cell;
      worst = std::min(worst, y.held_default[i] * draws / std::max(y.draws, 1));
    }
    std::printf("%s\n", line.c_str());
  }
  std::printf("least count at the default threshold: %d of %d (%.0f%%)\n", worst, draws, 100.0 * worst / draws);
  return 0;
}

// A layer above the basement resolved in no quantity, or a model parameter
// at a limit.
bool flawed(const inversion_result& r) {
  for (const auto& n : r.at_limit)
    if (!n.starts_with("shift")) return true;
  for (std::size_t k = 0; k + 1 < r.layers.size(); ++k) {
    bool seen = false;
    for (const quantity q : {quantity::resistivity, quantity::thickness, quantity::conductance,
                             quantity::transverse_resistance})
      seen = seen || verdict_of(r, k, q) != verdict::not_resolved;
    if (!seen) return true;
  }
  return false;
}

// Case c of the scan: a random 3- to 5-layer earth, Schlumberger or Wenner
// by turns, its readings drawn at 10% and stated as 3%.
struct scan_case {
  int layers;
  bool wenner;
  std::vector<double> rho, thk;
  std::vector<reading> data;
};

scan_case scan_sounding(int c) {
  scan_case x;
  std::mt19937_64 rng(9000 + static_cast<unsigned>(c));
  std::uniform_real_distribution<double> u(0, 1);
  x.layers = 3 + c % 3;
  x.wenner = c % 2 == 1;
  for (int i = 0; i < x.layers; ++i) x.rho.push_back(std::pow(10.0, 0.5 + 2.5 * u(rng)));
  for (int i = 0; i + 1 < x.layers; ++i) x.thk.push_back(std::pow(10.0, 0.0 + 1.7 * u(rng)));
  std::normal_distribution<double> g;
  for (const float ab : spacings) {
    if (ab > 1000) break;
    const double a = x.wenner ? 2.0 * ab / 3.0 : ab;
    const double v = apparent_resistivity_filter(
        x.rho, x.thk, general_geometry(x.wenner ? array_kind::wenner : array_kind::schlumberger, {a, 0}));
    x.data.push_back({a, v * std::exp(0.10 * g(rng)), 0.03, 0});
  }
  return x;
}

int scan(int cases, int threads) {
  struct row {
    int truth = 0, shown = 0, least_bic = 0;
    bool overridden = false, shown_flawed = false, ok = false;
  };
  std::vector<row> rows(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int c; (c = next++) < cases;) {
      const scan_case x = scan_sounding(c);
      const int nl = x.layers;
      const bool wenner = x.wenner;
      const std::vector<reading>& data = x.data;
      invert_options o;
      o.array = wenner ? array_kind::wenner : array_kind::schlumberger;
      const auto r = invert(data, o);
      auto& y = rows[static_cast<std::size_t>(c)];
      y.truth = nl;
      if (!r) continue;
      y.ok = true;
      y.shown = static_cast<int>(r->layers.size());
      double least = 1e300;
      for (const auto& k : r->candidates)
        if (k.fitted && k.bic < least) least = k.bic, y.least_bic = k.layers;
      y.overridden = y.least_bic != y.shown;
      if (y.overridden)
        std::printf("case %d (%s, %d layers): %s\n", c, wenner ? "wenner" : "schlumberger", nl, r->notes.front().c_str());
      y.shown_flawed = flawed(*r);
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& p : pool) p.join();
  int ok = 0, over = 0, flawed_shown = 0, right_bic = 0, right_shown = 0, fewer = 0;
  for (const auto& y : rows) {
    if (!y.ok) continue;
    ++ok;
    over += y.overridden;
    flawed_shown += y.shown_flawed;
    right_bic += y.least_bic == y.truth;
    right_shown += y.shown == y.truth;
    fewer += y.shown < y.least_bic;
  }
  std::printf("automatic count on %d field-like soundings (10%% noise, 3%% stated), %d fitted:\n", cases, ok);
  std::printf("  the least BIC's count flawed (layers at a limit or resolved in nothing) and replaced: %d\n", over);
  std::printf("  (by fewer layers: %d)\n", fewer);
  std::printf("  the count shown flawed: %d (before the rule: %d)\n", flawed_shown, flawed_shown + over);
  std::printf("  the truth's count: by the least BIC %d, shown %d\n", right_bic, right_shown);
  return 0;
}

int write(const std::string& dir, int random) {
  const auto put = [&](const std::string& name, const std::string& about, const std::vector<reading>& data) {
    std::string text = "# " + about + ": 10% noise, the errors left to the default 3%\nab2 rhoa\n";
    for (const auto& r : data) text += shortest(r.spacing) + " " + shortest(r.rhoa) + "\n";
    std::ofstream(dir + "/" + name) << text;
  };
  for (std::size_t c = 0; c < truths.size(); ++c)
    put("field-like-" + std::to_string(c + 1) + ".dat", truths[c].name, draw(truths[c], noises[1], 77 + c));
  // The scan's soundings, Schlumberger ones only (the file has no array).
  for (int c = 0, n = 0; n < random; ++c) {
    const scan_case x = scan_sounding(c);
    if (x.wenner) continue;
    put("scan-" + std::to_string(c) + ".dat", std::to_string(x.layers) + " layers", x.data);
    ++n;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "coverage") return coverage(argc > 2 ? std::atoi(argv[2]) : 100, argc > 3 ? std::atoi(argv[3]) : 4);
  if (mode == "scan") return scan(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 4);
  if (mode == "write" && argc > 2) return write(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
  std::fprintf(stderr, "usage: fit_defaults coverage [DRAWS [THREADS]] | scan [CASES [THREADS]] | write DIR [RANDOM]\n");
  return 2;
}
