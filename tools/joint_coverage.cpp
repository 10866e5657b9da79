// The joint fit's 68% intervals of each layer's chargeability over noisy
// synthetic 3-layer soundings: how often each holds the truth.  And, for
// callgrind, one fit of one sounding, joint or resistivity alone, to count
// what the joint fit costs beside it.  A measurement, not a test.
//   joint_coverage [DRAWS [SEED]]        the coverage table (default 200 draws, seed 1), and the
//                                        automatic count's over DRAWS / 2 more
//   joint_coverage --once joint|rhoa|joint-auto|rhoa-auto   one fit of draw 1 (3 layers or auto)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vescurve/chargeability.h"
#include "vescurve/joint.h"
#include "ip_sounding.h"

namespace {

using namespace vescurve;

// A chargeable clay under a dry cover over a resistive basement; 3% noise
// in rhoa and 1 mV/V in m_a, stated as the errors; 21 ideal Schlumberger
// readings, AB/2 1.3 to 700.
const std::vector<double> rho = {100, 15, 400}, thk = {6, 14}, m = {0.005, 0.08, 0.01};
constexpr double rho_noise = 0.03, ma_noise = 0.001;

std::vector<reading> draw(std::mt19937_64& g) { return ip_sounding(rho, thk, m, rho_noise, ma_noise, g); }

}  // namespace

int main(int argc, char** argv) {
  invert_options o;
  o.layers = 3;
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    std::mt19937_64 g(1);
    auto data = draw(g);
    const std::string how = argv[2];
    if (how.ends_with("-auto")) o.layers = 0;
    if (how.starts_with("joint")) return invert_with_chargeability(data, o) ? 0 : 1;
    for (auto& r : data) r.ma = 0, r.ma_error = 0;  // the same readings, resistivity alone
    return invert(data, o) ? 0 : 1;
  }
  const int draws = argc > 1 ? std::atoi(argv[1]) : 200;
  std::mt19937_64 g(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  int held[3] = {0, 0, 0}, fitted = 0, failed = 0;
  double chi2_rhoa = 0, chi2_ip = 0, readings = 0;
  for (int k = 0; k < draws; ++k) {
    const auto data = draw(g);
    const auto r = invert_with_chargeability(data, o);
    if (!r) {
      ++failed;
      continue;
    }
    ++fitted;
    chi2_rhoa += r->chi2_rhoa, chi2_ip += r->chi2_ip, readings += static_cast<double>(data.size());
    for (std::size_t l = 0; l < 3; ++l) held[l] += r->chargeability_interval[l].low <= m[l] && m[l] <= r->chargeability_interval[l].high;
  }
  std::printf("%d draws, %d fitted, %d failed; mean chi2 a reading: rhoa %.3f, ip %.3f\n", draws, fitted, failed,
              chi2_rhoa / readings, chi2_ip / readings);
  // The automatic count, each m a parameter in its BIC, over fresh draws.
  int right = 0, counted = 0;
  const int auto_draws = draws / 2;
  invert_options automatic;
  for (int k = 0; k < auto_draws; ++k) {
    const auto r = invert_with_chargeability(draw(g), automatic);
    if (!r) continue;
    ++counted;
    right += r->fit.layers.size() == 3;
  }
  std::printf("--layers auto: the true count (3) in %d of %d draws (%.1f%%)\n", right, counted, 100.0 * right / counted);
  std::printf("| layer | true m (mV/V) | 68%% interval holds it |\n|---|---|---|\n");
  for (std::size_t l = 0; l < 3; ++l)
    std::printf("| %zu | %g | %d of %d (%.1f%%) |\n", l + 1, 1000 * m[l], held[l], fitted, 100.0 * held[l] / fitted);
  return 0;
}
