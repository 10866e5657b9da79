// Benchmarks of the inversion, beside one forward evaluation and one
// Jacobian of the same model.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vescurve/inversion.h"
#include "vescurve/model.h"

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

}  // namespace

BENCHMARK_MAIN();
