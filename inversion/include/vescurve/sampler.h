// The posterior of layered earths behind a sounding, by reversible-jump
// Markov chain Monte Carlo: the layer count is sampled with the layers.
//
// A model is k layers (1 .. max_layers), with P(k) proportional to 0.3^(k-1);
// k - 1 interface depths, uniform in ln z between the depth limits where each
// layer is at least half as thick as its top is deep; and k resistivities,
// the top one uniform in ln rho between the resistivity limits, each below it
// its upper neighbour's times a log-normal factor (sampler/prior.h says it
// exactly).  Moves: birth (a new interface, the layer below it a new
// resistivity), death (an interface and the resistivity below it removed),
// moving an interface, perturbing a resistivity, and perturbing a factor on
// every error (hierarchical noise: by default where no reading gives its own
// error, or where the best fit misses the given errors by more than twice
// either way) and each segment's static shift (by default wherever the
// readings' MN/2 changes).
//
// Each chain is a ladder of tempered replicas, which swap states so that
// separated modes are visited; only the untempered replica is recorded.
// Chains run in parallel, each with its own generator seeded from the seed
// and its number: the same data, options and seed give the same samples, bit
// for bit, on any machine and with any number of threads.
//
// By default a run goes on until it has converged: every few thousand steps
// (the same steps on any machine), with the first half of the steps so far
// the burn-in, it stops once every reported quantity's split R-hat is at most
// target_rhat and its effective sample size at least target_ess, or when the
// time budget runs out (then it says it was cut short; it is converged all
// the same where the samples kept by then meet the targets, which a run cut
// between two looks may: its ranges are trusted, but the step it ended at,
// and so its bits, depend on the machine's speed).
// Given samples, it runs exactly that many steps after as many of burn-in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vescurve/inversion.h"

namespace vescurve {

inline constexpr int default_chains = 4;
inline constexpr int default_samples = 0;         // until converged; else recorded steps a chain, after as many of burn-in
inline constexpr double target_rhat = 1.01;       // converged: every split R-hat at most this
inline constexpr double target_ess = 400;         // and every effective sample size at least this
inline constexpr int checkpoint_steps = 2000;     // steps a chain between looks at convergence
inline constexpr double default_sample_seconds = 30;  // the time budget of a run until converged
inline constexpr int max_kept_per_chain = 4000;   // past it, the thinning doubles and every other kept sample goes
inline constexpr int default_max_sample_layers = 8;
inline constexpr int default_temperatures = 4;    // replicas a chain, from 1 to default_max_temperature
inline constexpr double default_max_temperature = 8;
inline constexpr int default_thin = 10;           // every tenth recorded step is kept
inline constexpr int max_chains = 64;
inline constexpr int max_samples = 10000000;
inline constexpr int max_temperatures = 32;          // replicas a chain
inline constexpr double hottest_temperature = 1e6;   // the most max_temperature may be
inline constexpr double max_sample_seconds = 1e9;    // the most max_time may be

// The prior's shape, chosen on the field example and on 3- and 4-layer
// synthetics with 3 and 5% noise, caps of 8 and 16 layers
// (tools/sampler_layer_count.py):
// - P(k + 1 layers) / P(k) = 0.3: a layer more must raise the likelihood
//   3.3 times (chi^2 lower by 2.4) to be as probable, less than AIC asks
//   (a decaying prior on the count, as Green 1995 puts on change points).
//   With a flat count the invisible layers (too deep, too thin, or like
//   their neighbours) cost nothing and the count followed the cap.
// - The step in ln rho from a layer to the one below normal with a
//   standard deviation of 1.5 (a factor 4.5; 95% of contrasts within 20):
//   a prior on the jumps as GeoBIPy's on resistivity gradients; it keeps
//   contrasts from the 10^3-10^4 that a flat prior draws (most drawn: some
//   hundreds), which data seldom need and the forward model pays for.
// - A layer at least half as thick as the depth of its top (h >= z / 2, an
//   interface at least 1.5 times as deep as the one above): thinner ones
//   a sounding cannot resolve from equivalent thicker ones.
inline constexpr double prior_layer_ratio = 0.3;
inline constexpr double prior_jump_sd = 1.5;
inline constexpr double prior_min_thickness = 0.5;

struct sample_options {
  int chains = default_chains;
  int samples = default_samples;  // 0: until converged, or the time budget
  std::uint64_t seed = 1;
  int max_layers = default_max_sample_layers;
  // Sample a factor on every error; none: where the readings' errors are
  // not their own (errors_given false), or where the best fit's chi^2 / N
  // lies outside [chi2_warning_low, chi2_warning_high] (resolve_defaults).
  std::optional<bool> noise_scale;
  bool errors_given = true;  // the readings' errors are the data's own (data_file::errors), not a fallback
  bool prior_only = false;   // the readings ignored: the prior itself, to see what it says (or to check a sampler)
  int temperatures = default_temperatures;
  double max_temperature = default_max_temperature;
  int thin = default_thin;
  array_kind array = array_kind::schlumberger;
  // One static shift a segment of MN/2 but the reference; none: wherever
  // the readings have a segment of min_segment_readings or more at an MN/2
  // other than the reference's (shifts_apply).
  std::optional<bool> segment_shift;
  std::optional<double> reference_mn2;
  std::optional<interval> rho_range;    // none: 1/30 of the least to 30 times the greatest rhoa
  std::optional<interval> depth_range;  // none: 1/5 of the shortest to the longest spacing's reach
  unsigned threads = 0;                 // 0: one per core
  // A time budget in seconds (0: default_sample_seconds until converged,
  // none for a fixed run): the chains stop where it runs out, every chain at
  // a step the others reached too, and the posterior says so.
  double max_time = 0;
  // The fraction done, 0 to 1: of the steps in a fixed run; until converged,
  // the most of the budget's share spent and the convergence's (the least
  // ESS over target_ess, with every R-hat in).
  std::function<void(double)> progress;
  std::function<bool()> cancelled;  // as invert_options's: true stops the work, a failure of kind cancelled
};

// One kept state of an untempered replica.
struct posterior_sample {
  int chain = 0;
  std::vector<double> rho;    // top down, the basement last
  std::vector<double> depth;  // of the interfaces, top down
  double chi2 = 0;            // with the given errors
  double noise = 1;           // the factor on the errors
  std::vector<double> shifts;
};

// Whether a run samples the noise factor: as asked, or by default where the
// readings' errors are not their own (resolve_defaults adds the fit's test).
inline bool samples_noise(const sample_options& o) { return o.noise_scale.value_or(!o.errors_given); }

// The steps during which each chain tunes its symmetric moves' step sizes
// towards 30% of proposals taken (Andrieu and Thoms 2008), then fixes them:
// until converged, the first look's steps, which lie in the burn-in of the
// first comparison (at twice as many steps, its first half) and so cost no
// kept step; a fixed run, half its burn-in (at most as many), so that the
// fixed kernel runs the other half before anything is kept.
inline long adapt_steps(const sample_options& o) {
  const long look = checkpoint_steps;
  return o.samples > 0 ? std::min(look, static_cast<long>(o.samples) / 2) : look;
}

// Where the data give their own errors and the best model's chi^2 / N lies
// outside [1 / 4, 4] (its errors misjudged by more than twice either way), a
// warning that says so and names --noise-scale; none otherwise.
inline constexpr double chi2_warning_low = 0.25, chi2_warning_high = 4;

// Whether static shifts apply to these readings: Schlumberger readings by
// MN/2 (none placed by its electrodes) with a segment of
// min_segment_readings or more at an MN/2 other than the reference's (the
// one given, else the shortest).  A sounding whose MN/2 was moved carries
// the jumps of near-surface changes at each move; unshifted, a posterior
// takes them for layers.
bool shifts_apply(const std::vector<reading>& readings, array_kind a, std::optional<double> reference_mn2 = std::nullopt);

// The options as a run takes them, segment_shift and noise_scale decided
// where left unset: the shifts where shifts_apply; the noise factor where
// the errors are not the data's own, or where they are but the best fit
// (invert() at the automatic count, with the same array and shifts) has a
// chi^2 / N outside [chi2_warning_low, chi2_warning_high] (then fit_chi2_n
// holds it, and the posterior warns).
struct resolved_sample_options {
  sample_options options;
  std::optional<double> fit_chi2_n;  // the best fit's chi^2 / N, where it was computed
};
expected<resolved_sample_options> resolve_defaults(const std::vector<reading>& readings, const sample_options& o);

struct posterior {
  // The run's settings, as resolved (noise_scale and segment_shift given).
  sample_options options;
  interval rho_range{}, depth_range{};
  std::size_t n = 0;  // readings
  std::size_t kept = 0;  // samples kept over all chains
  long curves = 0;       // forward evaluations, every replica of every chain
  bool cut_short = false;  // the time budget ran out before the chains' steps did: not the same bits on every machine
  // Every R-hat at most target_rhat and every ESS at least target_ess, of the
  // samples kept: true with cut_short where they met the targets when the
  // budget ran out.
  bool converged = false;
  long steps = 0;          // recorded steps a chain, after as many of burn-in
  int thin = 0;            // every thin-th recorded step kept, as it ended

  std::vector<double> layer_probability;  // [k - 1]: P(k layers)
  std::vector<double> depth;              // the grid, in the spacings' unit
  std::vector<double> q05, q16, q50, q84, q95;  // of rho at the grid's depths
  std::vector<double> interface_probability;    // an interface within each grid cell
  std::vector<std::pair<std::string, double>> acceptance;  // by move
  std::vector<std::pair<std::string, double>> rhat, ess;   // by quantity
  std::optional<interval> noise_68;                         // the noise factor's 16..84%, when sampled
  std::optional<double> noise_median;
  posterior_sample best;                                    // the least chi2 seen
  // The depth of investigation at the best sample's model, the errors times
  // its noise factor (as depth_of_investigation, its array's thresholds).
  depth_of_investigation doi;
  std::vector<std::string> warnings;                        // for the interpreter, a sentence each
  std::vector<posterior_sample> ensemble;                   // the kept samples, chain by chain
};

// The time budget in seconds a run of these options has (0: none).
double time_budget(const sample_options& o);

// The posterior, or what is wrong with the readings or the options.
expected<posterior> sample(const std::vector<reading>& readings, const sample_options& o);

// A fixed run (samples given, no time budget) split by its chains: each
// chain has its own generator, seeded from the seed and its number, and
// needs nothing of the others, so that each may run apart (a worker each)
// and combine_chains then gives sample()'s posterior of the same options,
// bit for bit.  The options are the whole run's, chains included; number
// is the chain's, 0 to chains - 1.
struct sampled_chain {
  int number = 0;
  std::vector<posterior_sample> kept;  // its kept samples, in order
  posterior_sample best;               // the least chi2 it saw
  std::vector<long> proposed, accepted;  // by move, then swaps
  long curves = 0;                     // forward evaluations, every replica
  long steps = 0;                      // recorded steps, as posterior::steps
  int thin = 0;                        // as posterior::thin
};
expected<sampled_chain> sample_chain(const std::vector<reading>& readings, const sample_options& o, int number);
// The posterior of the run's chains, each given once, in order of number.
expected<posterior> combine_chains(const std::vector<reading>& readings, const sample_options& o,
                                   std::vector<sampled_chain> chains);
// A chain as numbers, to pass between processes or workers (every count
// and integer exact in a double), and back; a list that is not one is
// refused.
std::vector<double> chain_values(const sampled_chain& c);
expected<sampled_chain> chain_of_values(const std::vector<double>& v);

// A posterior asked for as JSON, as the page does:
//   {"chains": 4, "samples": 20000, "seed": 1, "max_layers": 8, "noise_scale": true,
//    "temperatures": 4, "max_temperature": 8, "rho_range": [1, 1000], "depth_range": [1, 300],
//    "array": "wenner", "segment_shift": false,
//    "error": 0.03, "columns": "ab2,mn2,rhoa"}
// every member optional; error and columns are the data file's.
struct sample_request {
  sample_options options;
  double default_error = vescurve::default_error;
  std::vector<std::string> columns;
};
expected<sample_request> sample_request_from_json(std::string_view json);

// The JSON of vescurve-invert --sample --json: the settings and "posterior".
std::string to_json(const posterior& p);
// An interpreter's summary.
std::string human_report(const posterior& p);
// The kept samples as CSV: chain, layers, chi2, noise, then rho1..rhoK and
// z1..z(K-1) (empty cells past a sample's own count).
std::string ensemble_csv(const posterior& p);

}  // namespace vescurve
