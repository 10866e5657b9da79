// Benchmarks of the forward model, the answer reader and the rendering.
#include <array>
#include <functional>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "dialogue.h"
#include "filter_record.h"
#include "reference_model.h"
#include "vescurve/formats.h"
#include "vescurve/arrays.h"
#include "vescurve/model.h"

namespace {

using vescurve::nab;
constexpr auto& table = vescurve::spacings;

// nl layers alternating between 10 and 100 ohm-m, 5 m thick, on a 1000 ohm-m basement.
void model(int nl, std::vector<float>& rho, std::vector<float>& thk) {
  rho.assign(nl, 0.0f);
  thk.assign(nl - 1, 5.0f);
  for (int i = 0; i < nl - 1; ++i) rho[i] = i % 2 ? 100.0f : 10.0f;
  rho[nl - 1] = 1000.0f;
}

void BM_appres_per_spacing(benchmark::State& state) {
  vescurve::ym10();
  std::vector<float> rho, thk;
  model(static_cast<int>(state.range(0)), rho, thk);
  std::array<float, nab> rhoa;
  for (auto _ : state) {
    vescurve::appres(rho, thk, table, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
    benchmark::ClobberMemory();
  }
  state.counters["exp/s"] = benchmark::Counter(2240.0 * (state.range(0) - 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_appres_per_spacing)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(100);

// The curve and its full Jacobian together, against BM_appres_per_spacing.
void BM_appres_jacobian(benchmark::State& state) {
  std::vector<float> rho, thk;
  model(static_cast<int>(state.range(0)), rho, thk);
  std::array<float, nab> rhoa;
  std::vector<double> jac(nab * (2 * rho.size() - 1));
  for (auto _ : state) {
    vescurve::appres_jacobian(vescurve::ym10_filter, rho, thk, table, rhoa, jac);
    benchmark::DoNotOptimize(jac.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_appres_jacobian)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(100);

// Over abscissae made once, as an inversion evaluates.
void BM_appres_grid(benchmark::State& state) {
  std::vector<float> rho, thk;
  model(static_cast<int>(state.range(0)), rho, thk);
  const auto grid = vescurve::make_grid(vescurve::ym10_filter, table);
  std::array<float, nab> rhoa;
  for (auto _ : state) {
    vescurve::appres(grid, rho, thk, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_appres_grid)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(100);

void BM_appres_jacobian_grid(benchmark::State& state) {
  std::vector<float> rho, thk;
  model(static_cast<int>(state.range(0)), rho, thk);
  const auto grid = vescurve::make_grid(vescurve::ym10_filter, table);
  std::array<float, nab> rhoa;
  std::vector<double> jac(nab * (2 * rho.size() - 1));
  for (auto _ : state) {
    vescurve::appres_jacobian(grid, rho, thk, rhoa, jac);
    benchmark::DoNotOptimize(jac.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_appres_jacobian_grid)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(100);

// 100,000 five-layer models through one call over a number of threads; the
// counter is curves per second, in wall time.
void BM_appres_many(benchmark::State& state) {
  constexpr std::size_t count = 100000;
  std::vector<std::vector<float>> rhos(count), thks(count);
  std::vector<vescurve::layered_model> models;
  for (std::size_t k = 0; k < count; ++k) {
    rhos[k] = {10.0f + static_cast<float>(k % 97), 100, 20, 300, 1000};
    thks[k] = {2, 5.0f + static_cast<float>(k % 13), 20, 60};
    models.push_back({rhos[k], thks[k]});
  }
  std::vector<float> rhoa(count * nab);
  for (auto _ : state) {
    vescurve::appres_many(vescurve::ym10_filter, models, table, rhoa, static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(rhoa.data());
  }
  state.counters["curves/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_appres_many)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 32-reading Schlumberger curve with a finite MN/2 by the general model's
// fast path, 5 layers: reading by reading, and as one curve.
const std::vector<double> rho5 = {10, 100, 20, 300, 1000}, thk5 = {2, 5, 20, 60};

std::vector<vescurve::electrodes> readings(const std::function<vescurve::electrodes(double)>& at) {
  std::vector<vescurve::electrodes> e;
  for (float s : table) e.push_back(at(s));
  return e;
}

void BM_array_readings_5_layers(benchmark::State& state) {
  const auto e = readings([](double s) { return vescurve::schlumberger(s, s / 10); });
  double sum = 0;
  for (auto _ : state) {
    for (const auto& x : e) sum += vescurve::apparent_resistivity_filter(rho5, thk5, x);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_array_readings_5_layers);

// Arg: 0 Schlumberger MN/2 = AB/2 / 10, 1 Wenner, 2 dipole-dipole n = 1 .. 4, 3 pole-pole.
void BM_array_curve_5_layers(benchmark::State& state) {
  const std::function<vescurve::electrodes(double)> forms[] = {
      [](double s) { return vescurve::schlumberger(s, s / 10); },
      [](double s) { return vescurve::wenner(s); },
      [](double s) { return vescurve::dipole_dipole(s, 1 + static_cast<int>(s) % 4); },
      [](double s) { return vescurve::pole_pole(s); }};
  const auto e = readings(forms[state.range(0)]);
  std::vector<double> rhoa(e.size());
  for (auto _ : state) {
    vescurve::apparent_resistivity_filter(rho5, thk5, e, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
  }
}
BENCHMARK(BM_array_curve_5_layers)->DenseRange(0, 3);

void BM_array_jacobian_5_layers(benchmark::State& state) {
  const auto e = readings([](double s) { return vescurve::schlumberger(s, s / 10); });
  std::vector<double> rhoa(e.size()), jac(e.size() * 9);
  for (auto _ : state) {
    vescurve::apparent_resistivity_jacobian(rho5, thk5, e, rhoa, jac);
    benchmark::DoNotOptimize(jac.data());
  }
}
BENCHMARK(BM_array_jacobian_5_layers);

// A finite-MN/2 curve (the program's 32 spacings, MN/2 = AB/2 / 10) of a
// 4-layer earth with a contrast of 10 (Arg 0) and of 1e5 (Arg 1), which a
// sampler's prior draws: the readings short of the depth times the contrast
// take the long filter.  Each call a new basement, so that no curve takes
// up a recent model's kernel levels (their exponentials it does, as a
// sampler's proposals do).
void BM_high_contrast_curve(benchmark::State& state) {
  const auto e = readings([](double s) { return vescurve::schlumberger(s, s / 10); });
  const double c = state.range(0) ? 1e5 : 10;
  std::vector<double> rho = {50, 50 * c, 20, 300}, thk = {3, 40, 100}, rhoa(e.size());
  int k = 0;
  for (auto _ : state) {
    rho[3] = 300 + 1e-6 * (k++ % 1000000);
    vescurve::apparent_resistivity_filter(rho, thk, e, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
  }
}
BENCHMARK(BM_high_contrast_curve)->Arg(0)->Arg(1);


// The same evaluation as the plain C loop with the C library's expf.
void BM_reference_per_spacing(benchmark::State& state) {
  ref_ym10();
  std::vector<float> rho, thk;
  const int nl = static_cast<int>(state.range(0));
  model(nl, rho, thk);
  std::array<float, nab> rhoa;
  for (auto _ : state) {
    ref_appres(rho.data(), thk.data(), nl, table.data(), rhoa.data(), nab);
    benchmark::DoNotOptimize(rhoa.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_reference_per_spacing)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(100);

void BM_appres_shared_grid(benchmark::State& state) {
  vescurve::ym10();
  std::vector<float> rho, thk;
  model(static_cast<int>(state.range(0)), rho, thk);
  std::array<float, nab> rhoa;
  for (auto _ : state) {
    vescurve::appres_filter_grid(vescurve::fltr, rho, thk, table, rhoa);
    benchmark::DoNotOptimize(rhoa.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_appres_shared_grid)->Arg(2)->Arg(100);

void BM_ym10(benchmark::State& state) {
  for (auto _ : state) {
    vescurve::ym10();
    benchmark::DoNotOptimize(&vescurve::fltr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ym10);

void BM_dialogue_large_answer_file(benchmark::State& state) {
  // A 100-layer answer file with long numbers and comments, through the dialogue.
  std::string text = "100 layers\n";
  for (int i = 1; i < 100; ++i) text += "12.5000000000000000000001e+00 ohm-m\n  0.3750D1 m\n";
  text += "1000\n'result file.txt'\n";
  const int null_fd = open("/dev/null", O_WRONLY);
  vescurve::console out;
  vescurve::console_open(out, null_fd);
  for (auto _ : state) {
    vescurve::input in;
    vescurve::open_text(in, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    const auto d = vescurve::run_dialogue(in, out);
    benchmark::DoNotOptimize(d.a.fname.data());
  }
  close(null_fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_dialogue_large_answer_file);

void BM_render_result_lines(benchmark::State& state) {
  vescurve::ym10();
  std::array<float, nab> rhoa;
  const std::vector<float> rho = {10, 100}, thk = {10};
  vescurve::appres(rho, thk, table, rhoa);
  char text[nab * vescurve::line_length];
  for (auto _ : state) {
    vescurve::render_result(table, rhoa, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_render_result_lines);

}  // namespace

BENCHMARK_MAIN();
