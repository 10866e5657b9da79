// An array's readings by the path that evaluates them: the ideal ones (see
// is_ideal) by the 70-point filter at their AB/2 in float, every other by
// the general model at its electrodes, each list in the readings' order.
#pragma once

#include <span>
#include <vector>

#include "vescurve/arrays.h"

namespace vescurve {

struct split_readings {
  std::vector<float> ab;
  std::vector<electrodes> general;
};
split_readings split_by_path(array_kind a, std::span<const placement> at);

}  // namespace vescurve
