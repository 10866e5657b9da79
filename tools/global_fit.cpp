// How often the inversion's fit of a fixed layer count is the global one: on
// random noisy 3- and 4-layer soundings, its chi2 against the least of many
// single-start fits from random models (a brute-force multi-start, within the
// fit's own default limits and evaluation cap, as every start is an
// invert call at the defaults).
//   global_fit [CASES [STARTS [SAMPLED [CHECK]]]]   (defaults 400, 300, 0 and 0: SAMPLED steps a
//                                           chain of the sampler whose best models join the starts;
//                                           CHECK 1: also how often the equivalence ranges' sampled
//                                           cross-check says a deeper minimum was missed)
// Environment: GLOBAL_FIT_THREADS, the threads (default 4); GLOBAL_FIT_FIRST,
// the first case's number (default 0: cases 0 .. CASES - 1); GLOBAL_FIT_AUTO,
// when set, runs the default fit with the automatic count and takes its fit
// of the true count (its candidate) to the comparison; GLOBAL_FIT_LIST,
// each miss a line; GLOBAL_FIT_REFERENCE, a file of the brute-force chi2s,
// one a line: read when it exists (the cases it holds are not searched
// again), else written, so that two builds of the fit meet one reference.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
  double seconds = 0;    // the default fit's CPU time, its thread's
  bool flagged = false;  // the sampled cross-check found a deeper minimum
};

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

outcome one(int c, int starts, int sampled, bool check, bool automatic, const double* known) {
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
  const double t0 = thread_seconds();
  invert_options as_run = o;
  if (automatic) as_run.layers = 0;
  const auto fit = invert(data, as_run);
  out.seconds = thread_seconds() - t0;
  out.reported = fit->chi2;
  if (automatic)
    for (const auto& k : fit->candidates)
      if (k.layers == nl) out.reported = k.chi2;
  out.flagged = fit->equivalence_sampled.deeper;
  o.equivalence.reset();
  if (known) {
    out.brute = std::min(*known, out.reported);
    return out;
  }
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
  const int cases = argc > 1 ? std::atoi(argv[1]) : 400;
  const int starts = argc > 2 ? std::atoi(argv[2]) : 300;
  const int sampled = argc > 3 ? std::atoi(argv[3]) : 0;
  const bool check = argc > 4 && std::atoi(argv[4]) != 0;
  const char* threads_env = std::getenv("GLOBAL_FIT_THREADS");
  const int threads = std::max(1, threads_env ? std::atoi(threads_env) : 4);
  const char* reference = std::getenv("GLOBAL_FIT_REFERENCE");
  std::vector<double> known;
  if (reference)
    if (std::ifstream in(reference); in)
      for (std::string line; std::getline(in, line);) known.push_back(std::strtod(line.c_str(), nullptr));
  const bool write_reference = reference && known.empty();
  const bool automatic = std::getenv("GLOBAL_FIT_AUTO") != nullptr;
  const char* first_env = std::getenv("GLOBAL_FIT_FIRST");
  const int first = first_env ? std::atoi(first_env) : 0;
  std::vector<outcome> out(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int c; (c = next++) < cases;) {
        const auto k = static_cast<std::size_t>(c);
        out[k] = one(first + c, starts, sampled, check, automatic, k < known.size() ? &known[k] : nullptr);
      }
    });
  for (auto& t : pool) t.join();
  if (write_reference) {
    std::ofstream file(reference);
    for (const auto& o : out) file << std::hexfloat << o.brute << '\n';
  }
  int within[2] = {}, count[2] = {};
  double worst = 0, seconds[2] = {};
  for (std::size_t c = 0; c < out.size(); ++c) {
    const auto& o = out[c];
    const int k = o.layers - 3;
    ++count[k];
    seconds[k] += o.seconds;
    if (o.reported <= o.brute * 1.001) ++within[k];
    worst = std::max(worst, o.reported / o.brute - 1);
    if (o.reported > o.brute * 1.001 && std::getenv("GLOBAL_FIT_LIST"))
      std::printf("case %zu, %d layers: %.6g against %.6g\n", c + static_cast<std::size_t>(first), o.layers, o.reported, o.brute);
  }
  std::printf("%d random noisy soundings (cases %d to %d; rho 5 to 1000, thicknesses 2 to 63, 3%% noise), each against %d single-start fits;\n"
              "sampled starts: %d steps a chain\n\n", cases, first, first + cases - 1, starts, sampled);
  // The fraction's 95% interval: Wilson's score interval.
  const auto wilson = [](int x, int n) {
    const double z = 1.959963984540054, p = static_cast<double>(x) / n, d = 1 + z * z / n;
    const double mid = (p + z * z / (2.0 * n)) / d, half = z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n)) / d;
    return std::pair{mid - half, mid + half};
  };
  std::printf("| layers | within 0.1%% of the brute-force chi2 | 95%% interval | default fit, CPU ms a set |\n|---|---|---|---|\n");
  for (int k = 0; k < 2; ++k) {
    const auto [lo, hi] = wilson(within[k], count[k]);
    std::printf("| %d | %d of %d | %.1f%% to %.1f%% | %.1f |\n", k + 3, within[k], count[k], 100 * lo, 100 * hi,
                1e3 * seconds[k] / count[k]);
  }
  const auto [lo, hi] = wilson(within[0] + within[1], cases);
  std::printf("| both | %d of %d | %.1f%% to %.1f%% | %.1f |\n", within[0] + within[1], cases, 100 * lo, 100 * hi,
              1e3 * (seconds[0] + seconds[1]) / cases);
  std::printf("\nworst excess over the brute-force chi2: %.3g%%\n", 100 * worst);
  if (!check) return 0;
  int table[2][2] = {};  // [missed][flagged]
  for (const auto& o : out) ++table[o.reported > o.brute * 1.001][o.flagged];
  std::printf("\nThe equivalence ranges' sampled cross-check (--equivalence):\n\n"
              "| | a deeper minimum reported | none reported |\n|---|---|---|\n"
              "| the fit missed the brute-force chi2 | %d | %d |\n| the fit is within 0.1%% of it | %d | %d |\n",
              table[1][1], table[1][0], table[0][1], table[0][0]);
}
