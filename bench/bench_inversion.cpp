// Benchmarks of the inversion, beside one forward evaluation and one
// Jacobian of the same model.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vescurve/arrays.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;

// A 4-layer sounding, 32 readings with 3% noise.
const std::vector<float> rho4 = {50, 500, 20, 300}, thk4 = {3, 12, 40};

std::vector<reading> noisy(const std::vector<float>& rho, const std::vector<float>& thk) {
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, rho, thk, spacings, rhoa);
  std::mt19937_64 rng(1);
  std::vector<reading> d;
  for (std::size_t i = 0; i < spacings.size(); ++i) {
    const double u1 = (static_cast<double>(rng() >> 11) + 0.5) * 0x1p-53;
    const double u2 = static_cast<double>(rng() >> 11) * 0x1p-53;
    d.push_back({spacings[i], rhoa[i] * std::exp(0.03 * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2)), 0.03});
  }
  return d;
}

void invert_noisy(benchmark::State& state, invert_options o) {
  const auto data = noisy(rho4, thk4);
  for (auto _ : state) {
    const auto r = invert(data, o);
    benchmark::DoNotOptimize(r->chi2);
  }
}

invert_options layers(int n, bool smooth = false) {
  invert_options o;
  o.layers = n;
  o.smooth = smooth;
  return o;
}

BENCHMARK_CAPTURE(invert_noisy, 4_layers, layers(4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(invert_noisy, auto_layers, layers(0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(invert_noisy, smooth, layers(0, true))->Unit(benchmark::kMillisecond);

void BM_forward_4_layers(benchmark::State& state) {
  const auto grid = make_grid(ym10_filter, spacings);
  std::vector<float> rhoa(spacings.size());
  for (auto _ : state) {
    appres(grid, rho4, thk4, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
  }
}
BENCHMARK(BM_forward_4_layers);

void BM_jacobian_4_layers(benchmark::State& state) {
  const auto grid = make_grid(ym10_filter, spacings);
  std::vector<float> rhoa(spacings.size());
  std::vector<double> jac(spacings.size() * 7);
  for (auto _ : state) {
    appres_jacobian(grid, rho4, thk4, rhoa, jac);
    benchmark::DoNotOptimize(jac.data());
  }
}
BENCHMARK(BM_jacobian_4_layers);

// The sampler on the same sounding: its forward evaluations a second (the
// proposals inside the prior, each a curve), and its proposals a second (one
// a replica a step), on one thread and on as many as chains.  A proposal
// computes only the layers it changes and those above them.
void BM_sampler_4_layers(benchmark::State& state) {
  const auto data = noisy(rho4, thk4);
  sample_options o;
  o.samples = 2000;
  o.chains = static_cast<int>(state.range(0));
  o.threads = static_cast<unsigned>(state.range(1));
  long curves = 0;
  for (auto _ : state) {
    const auto p = sample(data, o);
    benchmark::DoNotOptimize(p->best.chi2);
    curves = p->curves;
  }
  state.counters["forwards_per_s"] =
      benchmark::Counter(static_cast<double>(curves), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["proposals_per_s"] = benchmark::Counter(2.0 * o.samples * o.chains * o.temperatures,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_sampler_4_layers)->Args({4, 1})->Args({4, 4})->Args({8, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

// The sampler's curve rate a core on the same sounding at the same 32
// spacings, read with the ideal array (Arg 0) and with MN/2 = AB/2 / 10
// (Arg 1), whose curves the general model makes: their ratio is what a
// finite MN/2 costs.  4 chains on one thread; the same seed and steps.
void BM_sampler_curve_rate(benchmark::State& state) {
  auto data = noisy(rho4, thk4);
  if (state.range(0)) {
    // The finite array's curve, with the same noise.
    std::vector<double> ab, mn, rhoa(data.size());
    for (const reading& r : data) {
      ab.push_back(r.spacing);
      mn.push_back(r.spacing / 10);
    }
    std::vector<float> ideal(data.size()), abf(ab.begin(), ab.end());
    appres(ym10_filter, rho4, thk4, abf, ideal);
    apparent_resistivity_curve(array_kind::schlumberger, *placements(array_kind::schlumberger, ab, mn),
                               std::vector<double>(rho4.begin(), rho4.end()),
                               std::vector<double>(thk4.begin(), thk4.end()), rhoa);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i].rhoa *= rhoa[i] / ideal[i];
      data[i].second = mn[i];
    }
  }
  sample_options o;
  o.samples = 2000;
  o.threads = 1;
  long curves = 0;
  for (auto _ : state) {
    const auto p = sample(data, o);
    benchmark::DoNotOptimize(p->best.chi2);
    curves = p->curves;
  }
  state.counters["curves_per_s"] = benchmark::Counter(static_cast<double>(curves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_sampler_curve_rate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A profile of n stations 10 m apart, each 25 readings of a 4-layer earth
// whose interfaces undulate along it, with 3% noise; --lateral 5.  1000
// stations run when VESCURVE_BENCH_LARGE is set, since they take a while.
void BM_profile_4_layers(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  if (n >= 1000 && !std::getenv("VESCURVE_BENCH_LARGE")) {
    state.SkipWithError("set VESCURVE_BENCH_LARGE=1 to run 1000 stations");
    return;
  }
  std::vector<float> ab(25);
  for (std::size_t i = 0; i < ab.size(); ++i) ab[i] = static_cast<float>(std::pow(300.0, static_cast<double>(i) / 24));
  std::mt19937_64 rng(7);
  survey s;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = 10.0 * static_cast<double>(k);
    const std::vector<float> rho = {50, 500, 20, 300},
                             thk = {static_cast<float>(3 + std::sin(x / 300)), static_cast<float>(12 + 3 * std::sin(x / 500)), 40};
    std::vector<float> rhoa(ab.size());
    appres(ym10_filter, rho, thk, ab, rhoa);
    station st;
    st.name = std::to_string(k);
    st.x = x;
    for (std::size_t i = 0; i < ab.size(); ++i) {
      const double u1 = (static_cast<double>(rng() >> 11) + 0.5) * 0x1p-53;
      const double u2 = static_cast<double>(rng() >> 11) * 0x1p-53;
      st.readings.push_back({ab[i], rhoa[i] * std::exp(0.03 * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2)), 0.03});
      st.lines.push_back(i + 1);
    }
    s.stations.push_back(std::move(st));
  }
  profile_options o;
  o.layers = 4;
  int iterations = 0;
  for (auto _ : state) {
    const auto r = invert_profile(s, o);
    benchmark::DoNotOptimize(r->chi2);
    iterations = r->iterations;
  }
  state.counters["stations"] = static_cast<double>(n);
  state.counters["iterations"] = iterations;
}
BENCHMARK(BM_profile_4_layers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);


}  // namespace

BENCHMARK_MAIN();
