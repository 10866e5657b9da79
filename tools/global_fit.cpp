// How often the inversion's fit of a fixed layer count is the global one: on
// random noisy 3- and 4-layer soundings, its chi2 against the least of many
// single-start fits from random models (a brute-force multi-start).
//   global_fit [CASES [STARTS [SAMPLED [CHECK]]]]   (defaults 100, 300, 0 and 0: SAMPLED steps a
//                                           chain of the sampler whose best models join the starts;
//                                           CHECK 1: also how often the equivalence ranges' sampled
//                                           cross-check says a deeper minimum was missed)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "noisy_sounding.h"

namespace {

using namespace vescurve;

struct outcome {
  int layers = 0;
  double reported = 0, brute = 0;
  bool flagged = false;  // the sampled cross-check found a deeper minimum
};

outcome one(int c, int starts, int sampled, bool check) {
  std::mt19937_64 rng(5000 + static_cast<unsigned>(c));
  std::uniform_real_distribution<double> u(0, 1);
  const int nl = 3 + c % 2;
  std::vector<float> rho, thk;
  for (int i = 0; i < nl; ++i) rho.push_back(static_cast<float>(std::pow(10.0, 0.7 + 2.3 * u(rng))));
  for (int i = 0; i + 1 < nl; ++i) thk.push_back(static_cast<float>(std::pow(10.0, 0.3 + 1.5 * u(rng))));
  const std::vector<reading> data = noisy_sounding(rho, thk, 0.03, rng);
  invert_options o;
  o.layers = nl;
  o.sampled_starts = sampled;
  outcome out;
  out.layers = nl;
  if (check) o.equivalence = 0.0;
  const auto fit = invert(data, o);
  out.reported = fit->chi2;
  out.flagged = fit->equivalence_sampled.deeper;
  o.equivalence.reset();
  out.brute = out.reported;
  for (int s = 0; s < starts; ++s) {
    invert_options one_start = o;
    one_start.sampled_starts = 0;
    for (int i = 0; i < 2 * nl - 1; ++i) {
      std::string name = i < nl ? "rho" : "h";
      name += std::to_string(i < nl ? i + 1 : i - nl + 1);
      const double start = i < nl ? std::pow(10.0, 4 * u(rng) - 0.5) : std::pow(10.0, 3 * u(rng) - 0.5);
      one_start.constraints.push_back({name, {{}, {}, {}, start}});
    }
    const auto r = invert(data, one_start);
    if (r.ok() && r->chi2 < out.brute) out.brute = r->chi2;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 100;
  const int starts = argc > 2 ? std::atoi(argv[2]) : 300;
  const int sampled = argc > 3 ? std::atoi(argv[3]) : 0;
  const bool check = argc > 4 && std::atoi(argv[4]) != 0;
  std::vector<outcome> out(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    pool.emplace_back([&] {
      for (int c; (c = next++) < cases;) out[static_cast<std::size_t>(c)] = one(c, starts, sampled, check);
    });
  for (auto& t : pool) t.join();
  int within[2] = {}, count[2] = {};
  double worst = 0;
  for (const auto& o : out) {
    const int k = o.layers - 3;
    ++count[k];
    if (o.reported <= o.brute * 1.001) ++within[k];
    worst = std::max(worst, o.reported / o.brute - 1);
    if (o.reported > o.brute * 1.001 && std::getenv("GLOBAL_FIT_LIST")) std::printf("%d layers: %.4g against %.4g\n", o.layers, o.reported, o.brute);
  }
  std::printf("%d random noisy soundings (rho 5 to 1000, thicknesses 2 to 63, 3%% noise), each against %d single-start fits;\n"
              "sampled starts: %d steps a chain\n\n", cases, starts, sampled);
  std::printf("| layers | within 0.1%% of the brute-force chi2 |\n|---|---|\n");
  for (int k = 0; k < 2; ++k) std::printf("| %d | %d of %d |\n", k + 3, within[k], count[k]);
  std::printf("\nworst excess over the brute-force chi2: %.3g%%\n", 100 * worst);
  if (!check) return 0;
  int table[2][2] = {};  // [missed][flagged]
  for (const auto& o : out) ++table[o.reported > o.brute * 1.001][o.flagged];
  std::printf("\nThe equivalence ranges' sampled cross-check (--equivalence):\n\n"
              "| | a deeper minimum reported | none reported |\n|---|---|---|\n"
              "| the fit missed the brute-force chi2 | %d | %d |\n| the fit is within 0.1%% of it | %d | %d |\n",
              table[1][1], table[1][0], table[0][1], table[0][0]);
}
