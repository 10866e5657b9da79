// The sampler's calibration, the standard test of its correctness: soundings
// drawn from the default prior itself (sampler.h's constants, drawn here
// independently of the sampler's own code), with noise at the stated level,
// sampled; how often the posterior's 68% and 90% intervals of ln rho at
// fixed depths hold the truth, and the truth's rank in the layer count's
// posterior.
//   sampler_calibration [CASES [SAMPLES [THREADS]]]      (defaults 200, 5000 and 4)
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
constexpr int layers_max = default_max_sample_layers;
constexpr double depths[] = {2, 5, 15, 40, 120};

struct outcome {
  int inside68[std::size(depths)] = {}, inside90[std::size(depths)] = {};
  double rank = 0;  // the truth's randomised rank of k, uniform on [0, 1] when calibrated
  double rhat_chi2 = 0;
  int layers = 0;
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
  // The count: P(k) proportional to r^(k - 1), over the counts whose
  // interfaces fit the range at the least gap in ln z.
  const double lz = std::log(z_hi / z_lo), gap = std::log(1 + prior_min_thickness), w = std::log(rho_hi / rho_lo);
  std::vector<double> weight;
  for (int j = 1; j <= layers_max && (j <= 2 || lz - (j - 2) * gap > 0); ++j) weight.push_back(std::pow(prior_layer_ratio, j - 1));
  std::discrete_distribution<int> count(weight.begin(), weight.end());
  const int k = 1 + count(rng);
  // The interfaces: ordered uniform ln z over the range less the gaps, the
  // i-th moved down by i gaps.
  std::vector<double> z, rho;
  for (int i = 0; i + 1 < k; ++i) z.push_back(u(rng) * (lz - (k - 2) * gap));
  std::sort(z.begin(), z.end());
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = z_lo * std::exp(z[i] + static_cast<double>(i) * gap);
  // The resistivities: the top one uniform in ln rho, each below it a normal
  // step from the one above, folded back into the range.
  std::normal_distribution<double> step(0, prior_jump_sd);
  double lr = u(rng) * w;
  for (int i = 0; i < k; ++i) {
    if (i > 0) {
      lr = std::fmod(std::fabs(lr + step(rng)), 2 * w);
      if (lr > w) lr = 2 * w - lr;
    }
    rho.push_back(rho_lo * std::exp(lr));
  }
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
  out.layers = k;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 200;
  const int samples = argc > 2 ? std::atoi(argv[2]) : 5000;
  const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 4;
  std::vector<outcome> out(static_cast<std::size_t>(cases));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
    pool.emplace_back([&] {
      for (int c; (c = next++) < cases;) out[static_cast<std::size_t>(c)] = one(c, samples);
    });
  for (auto& t : pool) t.join();
  std::printf("%d soundings from the default prior (1 to %d layers, P(k + 1) / P(k) = %g; rho %g to %g, steps of\n"
              "ln rho of sd %g; interfaces %g to %g m, each layer at least %g of its top's depth thick; %g noise),\n"
              "each sampled by 4 chains of %d steps after as many of burn-in.\n\n",
              cases, layers_max, prior_layer_ratio, rho_lo, rho_hi, prior_jump_sd, z_lo, z_hi, prior_min_thickness, noise,
              samples);
  int by_k[layers_max] = {};
  for (const auto& o : out) ++by_k[o.layers - 1];
  std::printf("true layer counts:");
  for (int j = 0; j < layers_max; ++j) std::printf(" %d: %d%s", j + 1, by_k[j], j + 1 < layers_max ? "," : "\n\n");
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
