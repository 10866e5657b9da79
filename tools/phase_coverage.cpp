// The phase fit's 68% intervals of each layer's Pelton m over noisy
// synthetic 3-layer soundings at one frequency: how often each holds the
// truth; the automatic count's hits; and the cost of the fit beside the
// resistivity fit of the same readings (wall-clock over the same draws).
// And, for callgrind, one fit of one sounding.  A measurement, not a test.
//   phase_coverage [DRAWS [SEED]]     the table (default 200 draws, seed 1), the
//                                     automatic count's over DRAWS / 2 more
//   phase_coverage --once phase|rhoa|phase-auto|rhoa-auto   one fit of draw 1
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vescurve/complex_resistivity.h"
#include "vescurve/phase_fit.h"

namespace {

using namespace vescurve;

// A chargeable sulphide layer under a cover over a resistive basement, at
// 4 Hz, tau 0.05 s and c 0.5 in every layer; 3% noise in |rhoa*| and
// 1 mrad in the phase, stated as the errors; 21 ideal Schlumberger
// readings, AB/2 1.3 to 700.
const std::vector<double> rho = {100, 15, 400}, thk = {6, 14}, m = {0.01, 0.2, 0.02}, tau = {0.05, 0.05, 0.05},
                          c = {0.5, 0.5, 0.5};
constexpr double frequency = 4, rho_noise = 0.03, phase_noise = 1;

struct sounding {
  std::vector<reading> readings;
  phase_readings phase;
};

sounding draw(std::mt19937_64& g) {
  std::vector<placement> at;
  for (double s = 1.3; s < 700; s *= 1.37) at.push_back({s, 0});
  std::vector<std::complex<double>> z(at.size());
  complex_resistivity_curve(array_kind::schlumberger, at, rho, thk, {m, tau, c}, frequency, z);
  std::normal_distribution<double> n;
  sounding s;
  s.phase.frequency = frequency, s.phase.tau = {tau[0]}, s.phase.c = {c[0]}, s.phase.fallback_error = phase_noise;
  for (std::size_t i = 0; i < at.size(); ++i) {
    s.readings.push_back({at[i].spacing, magnitude(z[i]) * std::exp(rho_noise * n(g)), rho_noise});
    s.phase.phase.push_back(phase_mrad(z[i]) + phase_noise * n(g));
  }
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  invert_options o;
  o.layers = 3;
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    std::mt19937_64 g(1);
    const auto s = draw(g);
    const std::string how = argv[2];
    if (how.ends_with("-auto")) o.layers = 0;
    if (how.starts_with("phase")) return invert_with_phase(s.readings, s.phase, o) ? 0 : 1;
    return invert(s.readings, o) ? 0 : 1;
  }
  const int draws = argc > 1 ? std::atoi(argv[1]) : 200;
  std::mt19937_64 g(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  int held[3] = {0, 0, 0}, fitted = 0, failed = 0;
  double chi2_rhoa = 0, chi2_ip = 0, readings = 0, t_phase = 0, t_rhoa = 0;
  for (int k = 0; k < draws; ++k) {
    const auto s = draw(g);
    auto t = std::chrono::steady_clock::now();
    const auto r = invert_with_phase(s.readings, s.phase, o);
    t_phase += seconds_since(t);
    t = std::chrono::steady_clock::now();
    const auto dc = invert(s.readings, o);
    t_rhoa += seconds_since(t);
    if (!r || !dc) {
      ++failed;
      continue;
    }
    ++fitted;
    chi2_rhoa += r->chi2_rhoa, chi2_ip += r->chi2_ip, readings += static_cast<double>(s.readings.size());
    for (std::size_t l = 0; l < 3; ++l) held[l] += r->chargeability_interval[l].low <= m[l] && m[l] <= r->chargeability_interval[l].high;
  }
  std::printf("%d draws, %d fitted, %d failed; mean chi2 a reading: |rhoa*| %.3f, phase %.3f\n", draws, fitted, failed,
              chi2_rhoa / readings, chi2_ip / readings);
  std::printf("3 layers: %.2f ms a phase fit, %.2f ms a resistivity fit of the same readings: %.2f times\n",
              1000 * t_phase / draws, 1000 * t_rhoa / draws, t_phase / t_rhoa);
  int right = 0, counted = 0;
  const int auto_draws = draws / 2;
  invert_options automatic;
  double a_phase = 0, a_rhoa = 0;
  for (int k = 0; k < auto_draws; ++k) {
    const auto s = draw(g);
    auto t = std::chrono::steady_clock::now();
    const auto r = invert_with_phase(s.readings, s.phase, automatic);
    a_phase += seconds_since(t);
    t = std::chrono::steady_clock::now();
    (void)invert(s.readings, automatic);
    a_rhoa += seconds_since(t);
    if (!r) continue;
    ++counted;
    right += r->fit.layers.size() == 3;
  }
  std::printf("--layers auto: the true count (3) in %d of %d draws (%.1f%%); %.1f ms a phase fit, %.1f ms a "
              "resistivity fit: %.2f times\n",
              right, counted, 100.0 * right / counted, 1000 * a_phase / auto_draws, 1000 * a_rhoa / auto_draws, a_phase / a_rhoa);
  std::printf("| layer | true m (mV/V) | 68%% interval holds it |\n|---|---|---|\n");
  for (std::size_t l = 0; l < 3; ++l)
    std::printf("| %zu | %g | %d of %d (%.1f%%) |\n", l + 1, 1000 * m[l], held[l], fitted, 100.0 * held[l] / fitted);
  return 0;
}
