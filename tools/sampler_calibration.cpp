// The sampler's calibration, the standard test of its correctness: soundings
// drawn from the prior itself, with noise at the stated level, sampled; how
// often the posterior's 68% and 90% intervals of ln rho at fixed depths hold
// the truth, and the truth's rank in the layer count's posterior.
//   sampler_calibration [CASES [SAMPLES]]      (defaults 200 and 5000)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "vescurve/model.h"
#include "noisy_sounding.h"
#include "vescurve/sampler.h"

namespace {

using namespace vescurve;

constexpr double rho_lo = 1, rho_hi = 1000, z_lo = 1, z_hi = 300, noise = 0.03;
constexpr int layers_max = 4;
constexpr double depths[] = {2, 5, 15, 40, 120};

struct outcome {
  int inside68[std::size(depths)] = {}, inside90[std::size(depths)] = {};
  double rank = 0;  // the truth's randomised rank of k, uniform on [0, 1] when calibrated
  double rhat_chi2 = 0;
};

double log_rho_at(const std::vector<double>& rho, const std::vector<double>& z, double d) {
  return std::log(rho[static_cast<std::size_t>(std::upper_bound(z.begin(), z.end(), d) - z.begin())]);
}

double quantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double at = p * static_cast<double>(v.size() - 1);
  const auto i = static_cast<std::size_t>(at);
  return i + 1 < v.size() ? v[i] + (at - static_cast<double>(i)) * (v[i + 1] - v[i]) : v.back();
}

outcome one(int c, int samples) {
  std::mt19937_64 rng(1000 + static_cast<unsigned>(c));
  std::uniform_real_distribution<double> u(0, 1);
  const int k = 1 + static_cast<int>(u(rng) * layers_max);
  std::vector<double> z, rho;
  for (int i = 0; i + 1 < k; ++i) z.push_back(z_lo * std::pow(z_hi / z_lo, u(rng)));
  std::sort(z.begin(), z.end());
  for (int i = 0; i < k; ++i) rho.push_back(rho_lo * std::pow(rho_hi / rho_lo, u(rng)));
  std::vector<float> r(rho.begin(), rho.end()), t;
  for (std::size_t i = 0; i < z.size(); ++i) t.push_back(static_cast<float>(z[i] - (i ? z[i - 1] : 0)));
  const std::vector<reading> data = noisy_sounding(r, t, noise, rng);
  sample_options o;
  o.samples = samples;
  o.seed = static_cast<std::uint64_t>(c) + 1;
  o.max_layers = layers_max;
  o.rho_range = interval{rho_lo, rho_hi};
  o.depth_range = interval{z_lo, z_hi};
  o.threads = 1;
  const auto p = sample(data, o);
  outcome out;
  if (!p) {
    std::fprintf(stderr, "case %d: %s\n", c, p.failure().what.c_str());
    std::exit(1);
  }
  for (std::size_t j = 0; j < std::size(depths); ++j) {
    std::vector<double> v;
    for (const auto& s : p->ensemble) v.push_back(log_rho_at(s.rho, s.depth, depths[j]));
    const double truth = log_rho_at(rho, z, depths[j]);
    out.inside68[j] = truth >= quantile(v, 0.16) && truth <= quantile(v, 0.84);
    out.inside90[j] = truth >= quantile(v, 0.05) && truth <= quantile(v, 0.95);
  }
  double below = 0;
  for (int i = 0; i + 1 < k; ++i) below += p->layer_probability[static_cast<std::size_t>(i)];
  out.rank = below + u(rng) * p->layer_probability[static_cast<std::size_t>(k - 1)];
  out.rhat_chi2 = p->rhat.front().second;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 200;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 5000;
  std::vector<outcome> out(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    pool.emplace_back([&] {
      for (int c; (c = next++) < cases;) out[static_cast<std::size_t>(c)] = one(c, samples);
    });
  for (auto& t : pool) t.join();
  std::printf("%d soundings from the prior (1 to %d layers, rho %g to %g, interfaces %g to %g m, %g noise),\n"
              "each sampled by 4 chains of %d steps after as many of burn-in.\n\n",
              cases, layers_max, rho_lo, rho_hi, z_lo, z_hi, noise, samples);
  std::printf("| depth (m) | truth in the 68%% interval | in the 90%% interval |\n|---|---|---|\n");
  int all68 = 0, all90 = 0;
  for (std::size_t j = 0; j < std::size(depths); ++j) {
    int a = 0, b = 0;
    for (const auto& o : out) a += o.inside68[j], b += o.inside90[j];
    all68 += a, all90 += b;
    std::printf("| %g | %.1f%% | %.1f%% |\n", depths[j], 100.0 * a / cases, 100.0 * b / cases);
  }
  const double n = static_cast<double>(cases) * static_cast<double>(std::size(depths));
  std::printf("| all | %.1f%% | %.1f%% |\n\n", 100.0 * all68 / n, 100.0 * all90 / n);
  std::printf("The true layer count's rank in its posterior (uniform when calibrated), in fifths:\n\n| rank | cases |\n|---|---|\n");
  int bins[5] = {};
  for (const auto& o : out) ++bins[std::min(4, static_cast<int>(o.rank * 5))];
  for (int b = 0; b < 5; ++b) std::printf("| %.1f to %.1f | %d |\n", b / 5.0, (b + 1) / 5.0, bins[b]);
  std::vector<double> rh;
  for (const auto& o : out) rh.push_back(o.rhat_chi2);
  std::sort(rh.begin(), rh.end());
  std::printf("\nsplit R-hat of chi2 over the cases: median %.4f, 90%% below %.4f, worst %.4f\n", rh[rh.size() / 2],
              rh[rh.size() * 9 / 10], rh.back());
}
