// A synthetic sounding with chargeability for the IP tools: 21 ideal
// Schlumberger readings, AB/2 1.3 to 700, of a layered earth with each
// layer's m, each rhoa times exp(rho_noise N(0, 1)) and each m_a plus
// ma_noise N(0, 1) from rng, the noise as the stated errors.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "vescurve/chargeability.h"
#include "vescurve/inversion.h"

inline std::vector<vescurve::reading> ip_sounding(const std::vector<double>& rho, const std::vector<double>& thk,
                                                  const std::vector<double>& m, double rho_noise, double ma_noise,
                                                  std::mt19937_64& g) {
  using namespace vescurve;
  std::vector<placement> at;
  for (double s = 1.3; s < 700; s *= 1.37) at.push_back({s, 0});
  std::vector<double> rhoa(at.size()), ma(at.size());
  apparent_resistivity_curve(array_kind::schlumberger, at, rho, thk, rhoa);
  apparent_chargeability_curve(array_kind::schlumberger, at, rho, thk, m, ma);
  std::normal_distribution<double> z;
  std::vector<reading> out;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const double r = rhoa[i] * std::exp(rho_noise * z(g));
    out.push_back({at[i].spacing, r, rho_noise, 0, ma[i] + ma_noise * z(g), ma_noise});
  }
  return out;
}
