// The sampler's convergence, mixing and speed at its defaults (figures for
// the documentation, minutes of work: not a test).
//   sampler_convergence [--array NAME] FIELD_FILE [CASES]      (default 60 cases)
// (the file read as vescurve-invert reads it with that --array)
// 1. split R-hat of every reported quantity on CASES noisy 3- to 5-layer
//    soundings (32 spacings, 3% noise), a case per core;
// 2. the same on a field file, at the default steps and at 4 and 16 times
//    them, with the wall time on 4 threads, and the time of 2, 4 and 8
//    chains on as many threads;
// 3. the two-mode sounding (20/200/40/400/10 over 2/8/20/80 m, 3% noise):
//    the posterior's mass of rho at 60 m in three bands, by seed and ladder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "vescurve/sampler.h"
#include "noisy_sounding.h"
#include "program_data.h"

namespace {

using namespace vescurve;

// The fixed run measured: the former default, 20000 steps a chain (the
// default now runs until converged; tools/sampler_mixing.py measures that).
constexpr int fixed_samples = 20000;

// The quantity's kind: chi2, layers, then ln rho at the first, second and third depth.
std::string kind(const std::string& name, std::size_t index) {
  return name.rfind("log_rho_at", 0) == 0 ? "ln rho at depth " + std::to_string(index - 1) : name;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void rhat_table(const std::map<std::string, std::vector<double>>& by) {
  std::printf("| quantity | median R-hat | 90%% below | worst | cases at or below 1.01 | at or below 1.05 |\n"
              "|---|---|---|---|---|---|\n");
  for (auto [name, v] : by) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double x) { return std::count_if(v.begin(), v.end(), [&](double r) { return r <= x; }); };
    std::printf("| %s | %.4f | %.4f | %.4f | %ld of %zu | %ld of %zu |\n", name.c_str(), v[v.size() / 2],
                v[v.size() * 9 / 10], v.back(), static_cast<long>(at(1.01)), v.size(), static_cast<long>(at(1.05)),
                v.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const array_kind array = array_argument(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: sampler_convergence [--array NAME] FIELD_FILE [CASES]\n");
    return 2;
  }
  const int cases = argc > 2 ? std::atoi(argv[2]) : 60;

  // 1. Synthetic soundings at the defaults.
  std::vector<std::vector<std::pair<std::string, double>>> rhats(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    pool.emplace_back([&] {
      for (int c; (c = next++) < cases;) {
        std::mt19937_64 rng(7000 + static_cast<unsigned>(c));
        std::uniform_real_distribution<double> u(0, 1);
        const int nl = 3 + c % 3;
        std::vector<float> rho, thk;
        for (int i = 0; i < nl; ++i) rho.push_back(static_cast<float>(std::pow(10.0, 0.7 + 2.3 * u(rng))));
        for (int i = 0; i + 1 < nl; ++i) thk.push_back(static_cast<float>(std::pow(10.0, 0.3 + 1.5 * u(rng))));
        sample_options o;
        o.samples = fixed_samples;
        o.threads = 1;
        o.seed = static_cast<std::uint64_t>(c) + 1;
        const auto p = sample(noisy_sounding(rho, thk, 0.03, rng), o);
        if (!p) std::fprintf(stderr, "case %d: %s\n", c, p.failure().what.c_str()), std::exit(1);
        rhats[static_cast<std::size_t>(c)] = p->rhat;
      }
    });
  for (auto& t : pool) t.join();
  std::map<std::string, std::vector<double>> by;
  std::vector<double> worst;
  for (const auto& r : rhats) {
    double w = 0;
    for (std::size_t i = 0; i < r.size(); ++i) by[kind(r[i].first, i)].push_back(r[i].second), w = std::max(w, r[i].second);
    worst.push_back(w);
  }
  by["every quantity of a case (its worst)"] = worst;
  std::printf("%d noisy 3- to 5-layer soundings (32 spacings, 3%% noise), each sampled at the defaults "
              "(4 chains of %d steps after as many of burn-in, 4 replicas to T = %g):\n\n",
              cases, fixed_samples, default_max_temperature);
  rhat_table(by);

  // 2. The field file.
  const auto file = std::make_optional(program_data(argv[1], array));
  std::printf("\n%s, %zu readings, 4 chains on 4 threads:\n\n| steps a chain | wall time (s) | curves a second |",
              argv[1], file->readings.size());
  sample_options o = program_options(*file, array);
  o.threads = 4;
  o.samples = fixed_samples;
  const auto first = sample(file->readings, o);
  for (const auto& [name, v] : first->rhat) std::printf(" R-hat %s |", name.c_str());
  std::printf("\n|---|---|---|");
  for (std::size_t i = 0; i < first->rhat.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const int times : {1, 4, 16}) {
    o.samples = fixed_samples * times;
    const auto t0 = std::chrono::steady_clock::now();
    const auto p = sample(file->readings, o);
    const double s = seconds_since(t0);
    std::printf("| %d | %.2f | %.0f |", o.samples, s, static_cast<double>(p->curves) / s);
    for (const auto& [name, v] : p->rhat) std::printf(" %.3f |", v);
    std::printf("\n");
  }
  std::printf("\nChains on as many threads, the default steps (near-linear scaling keeps the time):\n\n"
              "| chains | wall time (s) | curves a second |\n|---|---|---|\n");
  for (const int k : {2, 4, 8}) {
    sample_options c = program_options(*file, array);
    c.chains = k;
    c.threads = static_cast<unsigned>(k);
    const auto t0 = std::chrono::steady_clock::now();
    const auto p = sample(file->readings, c);
    const double s = seconds_since(t0);
    std::printf("| %d | %.2f | %.0f |\n", k, s, static_cast<double>(p->curves) / s);
  }

  // 3. The two-mode sounding.
  std::mt19937_64 rng(11);
  const auto two = noisy_sounding({20, 200, 40, 400, 10}, {2, 6, 12, 60}, 0.03, rng);
  std::printf("\nThe two-mode sounding (20/200/40/400/10 over interfaces at 2/8/20/80 m, 3%% noise), 40000 steps:\n\n"
              "| ladder | seed | P(rho at 60 m <= 100) | P(100 < rho <= 1000) | P(> 1000) | "
              "P(<= 100), the least and most of the chains |\n|---|---|---|---|---|---|\n");
  for (const auto& [temps, hottest] : std::vector<std::pair<int, double>>{{4, 8}, {8, 50}}) {
    for (const std::uint64_t seed : {1, 2, 3, 4}) {
      sample_options t;
      t.samples = 40000;
      t.seed = seed;
      t.temperatures = temps;
      t.max_temperature = hottest;
      const auto p = sample(two, t);
      double bands[3] = {};
      std::vector<double> low(static_cast<std::size_t>(t.chains)), count(low.size());
      for (const auto& s : p->ensemble) {
        const auto i = static_cast<std::size_t>(std::upper_bound(s.depth.begin(), s.depth.end(), 60.0) - s.depth.begin());
        const double r = s.rho[i];
        bands[r <= 100 ? 0 : r <= 1000 ? 1 : 2] += 1.0 / static_cast<double>(p->ensemble.size());
        low[static_cast<std::size_t>(s.chain)] += r <= 100;
        count[static_cast<std::size_t>(s.chain)] += 1;
      }
      for (std::size_t c = 0; c < low.size(); ++c) low[c] /= count[c];
      std::printf("| %d to T = %g | %llu | %.3f | %.3f | %.3f | %.3f .. %.3f |\n", temps, hottest,
                  static_cast<unsigned long long>(seed), bands[0], bands[1], bands[2],
                  *std::min_element(low.begin(), low.end()), *std::max_element(low.begin(), low.end()));
    }
  }
}
