// Whether perturb's delayed rejection, or scales adapted in the burn-in, mix
// better per second (minutes of work: not a test).
//   sampler_delayed [--before-after] SECONDS SEEDS FILE ..
// runs the sampler at its defaults (4 chains on 4 threads, until converged
// or SECONDS) on each file, seeds 1 to SEEDS, with no adaptation, with
// delayed rejection (not with --before-after) and with the steps' scales
// adapted as sample() adapts them by default (adapt_steps), and prints a Markdown table: the steps a chain, the curves, the
// wall seconds, the worst split R-hat and the least ESS of the reported
// quantities, and the least ESS a second and a million curves.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/readings.h"
#include "sampler/chains.h"
#include "sampler/run.h"
#include "vescurve/formats.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;
using namespace vescurve::stages;

struct figures {
  long steps = 0, curves = 0;
  double seconds = 0, rhat = 0, ess = 0;
};

figures measure(const data_file& file, int seed, double seconds, bool delayed, long adapt) {
  sample_options o;
  o.seed = static_cast<std::uint64_t>(seed);
  o.max_time = seconds;
  o.threads = 4;
  o.errors_given = file.errors;
  o.noise_scale = samples_noise(o);
  auto data = observations(file.readings, o.array, o.segment_shift, o.reference_mn2);
  if (!data) {
    std::fprintf(stderr, "%s\n", data.failure().what.c_str());
    std::exit(1);
  }
  sampling s = make_sampling(std::move(*data), o);
  s.layer_ratio = prior_layer_ratio;  // as sample() sets them
  s.jump_sd = prior_jump_sd;
  s.min_gap = std::log(1 + prior_min_thickness);
  s.delayed_rejection = delayed;
  s.adapt_steps = adapt;
  const auto t0 = std::chrono::steady_clock::now();
  const run_outcome run = run_chains(s);
  figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::vector<std::vector<posterior_sample>> kept;
  for (const auto& c : run.chains) {
    kept.push_back(c.kept);
    f.curves += c.curves;
    f.steps = std::max(f.steps, c.steps);
  }
  const convergence c = converged_by(tracked_quantities(s, kept));
  f.rhat = c.worst_rhat;
  f.ess = c.least_ess;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // --before-after: only as it was (no adaptation) and at the defaults.
  const bool two = argc > 1 && std::string(argv[1]) == "--before-after";
  if (two) --argc, ++argv;
  if (argc < 4) return std::fprintf(stderr, "usage: sampler_delayed [--before-after] SECONDS SEEDS FILE ..\n"), 2;
  const double seconds = std::atof(argv[1]);
  const int seeds = std::atoi(argv[2]);
  std::printf("| file | seed | change | steps a chain | curves | wall s | worst R-hat | least ESS | ESS a second | ESS a million curves |\n"
              "|---|---|---|---|---|---|---|---|---|---|\n");
  for (int a = 3; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto file = parse_data(text.str(), default_error);
    if (!file) return std::fprintf(stderr, "%s: %s\n", argv[a], file.failure().what.c_str()), 1;
    for (int seed = 1; seed <= seeds; ++seed)
      for (const int how : {0, 1, 2}) {
        if (two && how == 1) continue;
        const figures f = measure(*file, seed, seconds, how == 1, how == 2 ? adapt_steps(sample_options{}) : 0);
        std::printf("| %s | %d | %s | %ld | %ld | %.1f | %.3f | %.0f | %.1f | %.0f |\n", argv[a], seed,
                    how == 0 ? "none" : how == 1 ? "delayed rejection" : "scales adapted (default)", f.steps, f.curves, f.seconds,
                    f.rhat, f.ess, f.ess / f.seconds, f.ess / static_cast<double>(f.curves) * 1e6);
        std::fflush(stdout);
      }
  }
  return 0;
}
