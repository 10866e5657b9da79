// The floor every product of the inversion stands on: the readings checked,
// sorted and segmented, each with its geometry; the limits and the ideal
// path's grid the data set; and a reading's weighted residual, the one
// misfit the fit, the sampler and the profile share.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "vescurve/inversion.h"
#include "vescurve/model.h"
#include "vescurve/portable_math.h"

namespace vescurve::stages {

// A reading as the inversion sees it: its electrodes, its segment (0, or the
// segment whose static shift it carries), and a reach standing for AB/2 where
// starting models and limits need a depth scale.
struct obs {
  double reach;
  double rhoa;
  double error;
  electrodes at;
  int segment;
  double second;  // MN/2 or n as the reading gave it
  double log_rhoa;  // ln rhoa, which every misfit compares with
};

double reach_of(array_kind a, const reading& r);

// The readings checked and sorted (by MN/2 or n, then spacing), each with its
// geometry and its segment: what every product starts from.
expected<std::vector<obs>> observations(const std::vector<reading>& readings, array_kind array, bool segment_shift,
                                        std::optional<double> reference_mn2);

// A reading's weighted residual where the model gives it the value v:
// (ln v - ln rhoa) / error.  Nothing where v is not a positive finite value
// (a model with no curve there); each product says what that costs.
inline std::optional<double> residual(const obs& d, double v) {
  if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
  return (portable::log(v) - d.log_rhoa) / d.error;
}

// Every free parameter stays within limits: those given, or else wide ones the
// data set, outside which a layer only fits the noise of the shortest or
// longest spacings (a sliver of 10^5 ohm-m at the surface, say): resistivities
// from 1/30 of the least to 30 times the greatest apparent resistivity,
// thicknesses from 1/5 of the shortest to the longest AB/2.
struct limits {
  double low, high;
};
limits default_limits(const std::vector<obs>& data, bool is_rho);

// The ideal array (M and N at the centre) takes the 70-point path; any other
// takes the general model.
bool general_of(const std::vector<obs>& data);
int shifts_of(const std::vector<obs>& data);
// The ideal path's abscissae at the readings, shared by every start on them.
std::shared_ptr<const spacing_grid> grid_of(const std::vector<obs>& data);

}  // namespace vescurve::stages
