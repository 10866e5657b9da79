// A synthetic sounding for the figures' tools: the curve of a layered earth
// at the 32 spacings, each reading times exp(noise N(0, 1)) from rng, with
// the noise as its stated error.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/model.h"

inline std::vector<vescurve::reading> noisy_sounding(const std::vector<float>& rho, const std::vector<float>& thk,
                                                     double noise, std::mt19937_64& rng) {
  using namespace vescurve;
  std::vector<float> rhoa(spacings.size());
  appres(ym10_filter, rho, thk, spacings, rhoa);
  std::normal_distribution<double> g;
  std::vector<reading> d;
  for (std::size_t i = 0; i < rhoa.size(); ++i) d.push_back({spacings[i], rhoa[i] * std::exp(noise * g(rng)), noise, 0});
  return d;
}
