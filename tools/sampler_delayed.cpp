// Whether perturb's delayed rejection, scales adapted in the burn-in, or the
// default rules for static shifts and the noise factor mix better per second
// (minutes of work: not a test).
//   sampler_delayed [--before-after | --rules] [--array NAME] SECONDS SEEDS FILE ..
// runs the sampler (4 chains on 4 threads, until converged or SECONDS) on
// each file, read as vescurve-invert reads it with that --array, seeds 1 to
// SEEDS:
// - by default with no adaptation, with delayed rejection and with the
//   steps' scales adapted as sample() adapts them by default (adapt_steps);
// - --before-after: only with no adaptation and at the defaults;
// - --rules: at the defaults, with the static shifts and the noise factor as
//   they were (off, and on only where the file gives no errors), with each
//   of resolve_defaults's rules alone (shifts where the MN/2 changes; the
//   noise factor where the best fit's chi2/N is outside [1/4, 4]) and with
//   both (the default); a rule that changes nothing on a file is not run
//   again but named beside the run it equals.
// It prints a Markdown table: the steps a chain, the curves, the wall
// seconds, the worst split R-hat and the least ESS of the reported
// quantities, the least ESS a second and a million curves, and the most
// probable layer count with its probability.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/readings.h"
#include "sampler/chains.h"
#include "sampler/run.h"
#include "program_data.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;
using namespace vescurve::stages;

struct figures {
  long steps = 0, curves = 0;
  double seconds = 0, rhat = 0, ess = 0;
  int layers = 0;  // the most probable count
  double probability = 0;
};

// A run of these resolved options (noise_scale and segment_shift given).
figures measure(const data_file& file, const sample_options& o, bool delayed, long adapt) {
  auto data = observations(file.readings, o.array, *o.segment_shift, o.reference_mn2);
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
  std::vector<long> by_count(static_cast<std::size_t>(o.max_layers), 0);
  long all = 0;
  for (const auto& c : run.chains) {
    kept.push_back(c.kept);
    f.curves += c.curves;
    f.steps = std::max(f.steps, c.steps);
    for (const auto& k : c.kept) ++by_count[k.rho.size() - 1], ++all;
  }
  const auto top = std::max_element(by_count.begin(), by_count.end());
  f.layers = static_cast<int>(top - by_count.begin()) + 1;
  f.probability = all ? static_cast<double>(*top) / static_cast<double>(all) : 0;
  const convergence c = converged_by(tracked_quantities(s, kept));
  f.rhat = c.worst_rhat;
  f.ess = c.least_ess;
  return f;
}

struct variant {
  std::string name;
  sample_options options;
};

// The settings each way of --rules resolves to on this file.
std::vector<variant> rule_variants(const data_file& file, const sample_options& base) {
  sample_options before = base;
  before.segment_shift = false;
  before.noise_scale = !file.errors;
  sample_options shifts = before;
  shifts.segment_shift = shifts_apply(file.readings, base.array);
  sample_options noise = base;
  noise.segment_shift = false;
  sample_options both = base;
  const auto n = resolve_defaults(file.readings, noise), b = resolve_defaults(file.readings, both);
  if (!n || !b) {
    std::fprintf(stderr, "%s\n", (n ? b : n).failure().what.c_str());
    std::exit(1);
  }
  return {{"before: no shifts, noise only without errors", before},
          {"shifts where MN/2 changes", shifts},
          {"noise where chi2/N is outside [1/4, 4]", n->options},
          {"both (default)", b->options}};
}

bool same(const sample_options& a, const sample_options& b) {
  return a.segment_shift == b.segment_shift && a.noise_scale == b.noise_scale;
}

}  // namespace

int main(int argc, char** argv) {
  // --before-after: only as it was (no adaptation) and at the defaults.
  const bool two = argc > 1 && std::string(argv[1]) == "--before-after";
  if (two) --argc, ++argv;
  const bool rules = !two && argc > 1 && std::string(argv[1]) == "--rules";
  if (rules) --argc, ++argv;
  const array_kind array = array_argument(argc, argv);
  if (argc < 4)
    return std::fprintf(stderr, "usage: sampler_delayed [--before-after | --rules] [--array NAME] SECONDS SEEDS FILE ..\n"), 2;
  const double seconds = std::atof(argv[1]);
  const int seeds = std::atoi(argv[2]);
  std::printf("| file | seed | change | steps a chain | curves | wall s | worst R-hat | least ESS | ESS a second | "
              "ESS a million curves | most probable count |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int a = 3; a < argc; ++a) {
    const auto file = std::make_optional(program_data(argv[a], array));
    for (int seed = 1; seed <= seeds; ++seed) {
      sample_options o = program_options(*file, array);
      o.seed = static_cast<std::uint64_t>(seed);
      o.max_time = seconds;
      o.threads = 4;
      std::vector<variant> runs;
      if (rules) {
        runs = rule_variants(*file, o);
      } else {
        o.segment_shift = false;
        o.noise_scale = samples_noise(o);
        runs = {{"none", o}, {"delayed rejection", o}, {"scales adapted (default)", o}};
        if (two) runs.erase(runs.begin() + 1);
      }
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& v = runs[i];
        const auto equal = std::find_if(runs.begin(), runs.begin() + static_cast<long>(i),
                                        [&](const variant& w) { return rules && same(w.options, v.options); });
        if (equal != runs.begin() + static_cast<long>(i)) {
          std::printf("| %s | %d | %s | as \"%s\" | | | | | | | |\n", argv[a], seed, v.name.c_str(), equal->name.c_str());
          continue;
        }
        const bool delayed = v.name == "delayed rejection", adapt = rules || v.name == "scales adapted (default)";
        const figures f = measure(*file, v.options, delayed, adapt ? adapt_steps(v.options) : 0);
        std::printf("| %s | %d | %s | %ld | %ld | %.1f | %.3f | %.0f | %.1f | %.0f | %d (%.2f) |\n", argv[a], seed,
                    v.name.c_str(), f.steps, f.curves, f.seconds, f.rhat, f.ess, f.ess / f.seconds,
                    f.ess / static_cast<double>(f.curves) * 1e6, f.layers, f.probability);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
