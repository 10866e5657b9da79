// The ties between a profile's stations, as the profile inversions share
// them.
#pragma once

#include <cstddef>
#include <vector>

#include "vescurve/profile.h"

namespace vescurve::stages {

// A tie between stations a and b, of weight w.
struct tie {
  std::size_t a, b;
  double weight;
};

// A profile's ties: each station to the next with the lateral strength,
// neighbours twice as far apart tied half as strongly; stations at one x
// (or a profile of one place) as at the mean spacing.
inline std::vector<tie> chain_ties(const survey& sv, const profile_options& o) {
  const std::size_t ns = sv.stations.size();
  std::vector<tie> ties;
  const double mean_gap = (sv.stations.back().x - sv.stations.front().x) / static_cast<double>(ns - 1);
  for (std::size_t s = 0; s + 1 < ns; ++s) {
    const double gap = sv.stations[s + 1].x - sv.stations[s].x;
    const double gaps = mean_gap > 0 && gap > 0 ? gap / mean_gap : 1.0;
    ties.push_back({s, s + 1, o.lateral / gaps});
  }
  return ties;
}

}  // namespace vescurve::stages
